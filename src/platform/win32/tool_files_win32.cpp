// The tools' file access on Windows (see platform/tool_files.h).  A path is
// first opened without any access right, which never blocks, even on a pipe
// or a device; only a file on a disk is then opened for reading.  The final
// path of that handle has every link and junction resolved.
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/tool_files.h"

namespace platform {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
  return out;
}

std::string Reason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = length != 0 ? Narrow(text, length) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] + 32);
  return out;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (ok()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  const std::wstring wide = Wide(path);
  const Handle handle(OpenForQuery(wide));
  if (!handle.ok()) {
    const DWORD error = GetLastError();
    info.error = Reason(error);
    // A link that leads nowhere is there, but is nothing that can be read.
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) info.kind = PathKind::kOther;
    return info;
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle.get(), &data)) {
    info.kind = PathKind::kOther;
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = PathKind::kFolder;
  } else {
    info.kind = PathKind::kFile;
    info.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  wchar_t buffer[1024];
  const DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer, 1024, FILE_NAME_NORMALIZED);
  if (length > 0 && length < 1024) info.realPath = Narrow(buffer, length);
  return info;
}

PathInfo InspectFolderEntry(const std::string& folderPath, const std::string&,
                            const std::string& name) {
  // A junction or a symbolic link looks like what it points to until it is
  // opened: every entry is opened, and its final path asked for.
  if (!folderPath.empty() && (folderPath.back() == '\\' || folderPath.back() == '/')) {
    return InspectPath(folderPath + name);
  }
  return InspectPath(folderPath + '\\' + name);
}

ReadStatus ReadRegularFile(const std::string& path, std::uintmax_t limit, std::string* bytes,
                           std::string* error) {
  bytes->clear();
  const std::wstring wide = Wide(path);
  {
    const Handle probe(OpenForQuery(wide));
    if (!probe.ok()) {
      *error = Reason(GetLastError());
      return ReadStatus::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (GetFileType(probe.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(probe.get(), &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return ReadStatus::kNotRegular;
    }
  }
  const Handle file(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.ok()) {
    *error = Reason(GetLastError());
    return ReadStatus::kFailed;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return ReadStatus::kNotRegular;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    const std::uintmax_t known = static_cast<std::uintmax_t>(size.QuadPart);
    bytes->reserve(static_cast<std::size_t>(known < limit ? known : limit));
  }
  char chunk[1 << 16];
  while (true) {
    const std::uintmax_t room = limit - bytes->size();
    // One byte more than the bound tells a file that holds more.
    const DWORD want = static_cast<DWORD>(room < sizeof chunk ? room + 1 : sizeof chunk);
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, want, &got, nullptr)) {
      *error = Reason(GetLastError());
      return ReadStatus::kFailed;
    }
    if (got == 0) return ReadStatus::kRead;
    if (got > room) {
      bytes->append(chunk, static_cast<std::size_t>(room));
      return ReadStatus::kTooLarge;
    }
    bytes->append(chunk, got);
  }
}

bool ListFolder(const std::string& folder, std::size_t max, std::vector<std::string>* names,
                std::string* error) {
  names->clear();
  std::wstring pattern = Wide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return true;  // not even "." and ".."
    *error = Reason(failure);
    return false;
  }
  bool ok = true;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names->push_back(Narrow(name.data(), name.size()));
    if (names->size() > max) break;
    if (!FindNextFileW(find, &data)) {
      const DWORD failure = GetLastError();
      if (failure != ERROR_NO_MORE_FILES) {
        *error = Reason(failure);
        ok = false;
      }
      break;
    }
  } while (true);
  FindClose(find);
  return ok;
}

namespace {

// What the path itself is (a link not followed): false when it cannot be
// opened.
bool LookAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* data) {
  const Handle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  return handle.ok() && GetFileType(handle.get()) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(handle.get(), data);
}

ReplaceStatus Judge(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* target,
                    std::string* error) {
  if (!LookAt(path, target)) {
    *error = Reason(GetLastError());
    return ReplaceStatus::kFailed;
  }
  const DWORD attributes = target->dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ReplaceStatus::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ReplaceStatus::kNotRegular;
  if (target->nNumberOfLinks != 1) return ReplaceStatus::kHardLinks;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return ReplaceStatus::kReadOnly;
  return ReplaceStatus::kReplaced;
}

}  // namespace

ReplaceStatus LookBeforeReplacing(const std::string& path, std::string* error) {
  BY_HANDLE_FILE_INFORMATION target{};
  return Judge(Wide(path), &target, error);
}

ReplaceStatus ReplaceRegularFile(const std::string& path, const std::string& bytes,
                                 std::string* error) {
  const std::wstring wide = Wide(path);
  BY_HANDLE_FILE_INFORMATION target{};
  const ReplaceStatus looked = Judge(wide, &target, error);
  if (looked != ReplaceStatus::kReplaced) return looked;
  const std::size_t slash = wide.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : wide.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
  const DWORD kept =
      target.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  std::random_device random;
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD failure = 0;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".launcher-check-%08x%08x", random() ^ GetCurrentProcessId(),
                  random() ^ GetTickCount());
    temporary = folder + L"." + name + suffix;
    // CREATE_NEW fails on anything already there, a link included.
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          (kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept) | FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr);
    failure = GetLastError();
    if (created == INVALID_HANDLE_VALUE && failure != ERROR_FILE_EXISTS &&
        failure != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (created == INVALID_HANDLE_VALUE) {
    *error = "the new file could not be made (" + Reason(failure) + ")";
    return ReplaceStatus::kFailed;
  }
  bool own = false, written = false;
  {
    const Handle file(created);
    BY_HANDLE_FILE_INFORMATION made{};
    own =
        GetFileType(file.get()) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(file.get(), &made) &&
        (made.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        made.nNumberOfLinks == 1 && made.dwVolumeSerialNumber == target.dwVolumeSerialNumber;
    written = own;
    for (std::size_t done = 0; written && done < bytes.size();) {
      const std::size_t left = bytes.size() - done;
      const DWORD want = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
      DWORD wrote = 0;
      written = WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr) && wrote > 0;
      done += wrote;
    }
    written = written && FlushFileBuffers(file.get());
    failure = GetLastError();
  }
  // The file is still the one looked at: nothing put a link in its place.
  BY_HANDLE_FILE_INFORMATION again{};
  const bool same = LookAt(wide, &again) &&
                    (again.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    again.nFileIndexHigh == target.nFileIndexHigh &&
                    again.nFileIndexLow == target.nFileIndexLow && again.nNumberOfLinks == 1;
  if (!own || !written || !same ||
      !MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (own && written && same) failure = GetLastError();
    DeleteFileW(temporary.c_str());
    *error = !own       ? "the new file is not the one made"
             : !same    ? "Launcher.ini changed while it was fixed"
             : !written ? "the new file could not be written (" + Reason(failure) + ")"
                        : "the new file could not replace it (" + Reason(failure) + ")";
    return ReplaceStatus::kFailed;
  }
  return ReplaceStatus::kReplaced;
}

char PathSeparator() {
  return '\\';
}

}  // namespace platform
