// The tools' file access on Windows (see platform/tool_files.h).  A path is
// first opened without any access right, which never blocks, even on a pipe
// or a device; only a file on a disk is then opened for reading.  The final
// path of that handle has every link and junction resolved.
#include <windows.h>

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

char PathSeparator() {
  return '\\';
}

}  // namespace platform
