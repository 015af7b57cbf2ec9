// The platform operations on the real Windows API.  The only place where the
// launcher's wide texts become wchar_t.
//
// platform.h comes first: <windows.h> defines macros of the same names as its
// constants.
#include "platform/platform.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstring>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");
static_assert(sizeof(platform::SYSTEM_INFO) == sizeof(::SYSTEM_INFO), "SYSTEM_INFO layout");
static_assert(offsetof(platform::SYSTEM_INFO, wProcessorArchitecture) ==
                  offsetof(::SYSTEM_INFO, wProcessorArchitecture),
              "SYSTEM_INFO layout");
static_assert(offsetof(platform::SYSTEM_INFO, wProcessorRevision) ==
                  offsetof(::SYSTEM_INFO, wProcessorRevision),
              "SYSTEM_INFO layout");
static_assert(sizeof(platform::MSG::storage) >= sizeof(::MSG), "MSG storage");
static_assert(sizeof(platform::SYSTEMTIME) == sizeof(::SYSTEMTIME), "SYSTEMTIME layout");
static_assert(sizeof(platform::PROCESSENTRY32W) == sizeof(::PROCESSENTRY32W), "PROCESSENTRY32W");
static_assert(offsetof(platform::PROCESSENTRY32W, szExeFile) ==
                  offsetof(::PROCESSENTRY32W, szExeFile),
              "PROCESSENTRY32W layout");

// The image's load configuration.  Its one setting that is not zero makes the
// loader resolve the launcher's own imports (and theirs) from the system
// folder only, never from the folder the executable lies in: a bundle often
// lies in a downloads folder that others can write to, and the launcher runs
// elevated.  The linker points the load-configuration entry of the image at
// this symbol by its name.  The header calls DependentLoadFlags "Reserved1".
// Built by a constant expression, so that it lies in the file as it is: the
// loader reads it before any code of the program runs.
namespace {
constexpr IMAGE_LOAD_CONFIG_DIRECTORY MakeLoadConfig() {
  IMAGE_LOAD_CONFIG_DIRECTORY config{};
  config.Size = sizeof(config);
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}
}  // namespace
extern "C" {
extern const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used;
__attribute__((used)) constexpr IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = MakeLoadConfig();
}

namespace platform {
namespace {

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* W(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
::MSG* M(MSG* msg) { return reinterpret_cast<::MSG*>(msg->storage); }
const ::MSG* M(const MSG* msg) { return reinterpret_cast<const ::MSG*>(msg->storage); }

// The launcher imports only kernel32 (and the C run-time library, msvcrt);
// the other system libraries are loaded when first needed, from the system
// folder.  Imports are resolved before the program's first instruction, when
// the search for the libraries they pull in (version, imm32, shcore, ...)
// would still begin in the folder the executable lies in; by the time of the
// first call here the launcher has restricted the search to the system
// folder.  Where the system does not know LOAD_LIBRARY_SEARCH_SYSTEM32, the
// library is loaded by name as an import would have been.
::HMODULE LoadSystemLibrary(const wchar_t* name) {
  ::HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    module = ::LoadLibraryW(name);
  }
  return module;
}

// The entry point of a system function, looked up once; null when the
// library or the export is missing, and the caller then answers as the
// function does when it fails.
template <typename Function>
Function* SystemFunction(const wchar_t* library, const char* name) {
  const ::HMODULE module = LoadSystemLibrary(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

#define PLATFORM_SYSTEM_FUNCTION(library, function)                                      \
  static const auto function##Entry =                                                    \
      SystemFunction<decltype(::function)>(library, #function)

// --- Appending to a file that may have been planted ---------------------------
//
// The launcher runs elevated, and its log lies where others may create files
// (C:\Windows\Temp, for one, when it runs as SYSTEM).  So it writes only to a
// file that is no link of any kind: had it followed one, anybody could make
// it append to, and cut the end-of-file mark of, any file of the machine.

constexpr DWORD kAppendShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Room for a path and for a final path: the longest the system takes.
constexpr DWORD kPathRoom = 32768;

// What the appends learnt of the path they were last given, kept while the
// path is the same string, so that a line costs as few calls as it can.
wchar_t g_given[kPathRoom];       // the path as given
bool g_givenNoFolderLinks;
wchar_t g_fullRoom[kPathRoom + 8];  // its full form, behind room for a prefix
wchar_t* g_full;                  // \\?\C:\..., \\?\UNC\..., a device's own form
wchar_t* g_name;                  // where its own name begins in g_full
// The final path the file must have (its folder's, then its own name), in
// capitals; 0: the folder to be asked.
wchar_t g_expected[kPathRoom];
DWORD g_expectedLength;
wchar_t g_accepted[kPathRoom];    // the final path last accepted, as given
DWORD g_acceptedLength;
std::uint64_t g_end;              // where the last append ended
wchar_t g_actual[kPathRoom];
wchar_t g_long[kPathRoom];

DWORD Fits(DWORD length) { return length < kPathRoom ? length : 0; }

// In capitals, in place: names compare without regard to case, as the file
// system's do.  0 on failure.
DWORD Fold(wchar_t* text, DWORD length) {
  const int n = static_cast<int>(length);
  return ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, n, text, n) == n ? length : 0;
}

bool Same(const wchar_t* a, DWORD aLength, const wchar_t* b, DWORD bLength) {
  if (aLength != bLength) return false;
  while (aLength != 0 && a[aLength - 1] == b[aLength - 1]) --aLength;
  return aLength == 0;
}

// Since Windows Vista; before it files had no symbolic links.
decltype(::GetFinalPathNameByHandleW)* FinalPathFunction() {
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetFinalPathNameByHandleW);
  return GetFinalPathNameByHandleWEntry;
}

struct {
  DWORD length;  // in bytes
  wchar_t name[kPathRoom];
} g_nameInfo;

// Since Windows Vista; missing, it answers as a failed call does, and the
// file is refused.
bool InformationByHandle(::HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetFileInformationByHandleEx);
  return GetFileInformationByHandleExEntry != nullptr &&
         GetFileInformationByHandleExEntry(handle, kind, info, size);
}

// The handle's final path, or where the system gives none for a path on a
// drive (Wine, past MAX_PATH characters), the drive of g_full and the name
// the file has on its volume.
DWORD FinalPath(::HANDLE handle, wchar_t* buffer) {
  const DWORD length = FinalPathFunction() == nullptr
                           ? 0
                           : Fits(FinalPathFunction()(handle, buffer, kPathRoom, 0));
  if (length != 0 || g_full[5] != L':' ||
      !InformationByHandle(handle, FileNameInfo, &g_nameInfo, sizeof g_nameInfo)) {
    return length;
  }
  std::memcpy(buffer, g_full, 6 * sizeof(wchar_t));
  std::memcpy(buffer + 6, g_nameInfo.name, g_nameInfo.length);
  return Fits(6 + g_nameInfo.length / sizeof(wchar_t));
}

// The path's long form (its short 8.3 names written out) in g_long.
DWORD LongPath() {
  // Always there, but looked up by name all the same: the import's table
  // entries would cost the executable more than the name does.
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetLongPathNameW);
  return GetLongPathNameWEntry == nullptr ? 0
                                          : Fits(GetLongPathNameWEntry(g_full, g_long, kPathRoom));
}

// Takes the path for the appends and the folders that follow, unless it is
// the one they had.  False when the system gives it no full form.
bool TakePath(const char16_t* path, bool noFolderLinks) {
  DWORD at = 0;
  while (at + 1 < kPathRoom && g_given[at] == static_cast<wchar_t>(path[at]) && path[at] != 0) ++at;
  if (g_given[at] == 0 && path[at] == 0 && g_givenNoFolderLinks == noFolderLinks) {
    return g_name != nullptr;
  }
  g_expectedLength = g_acceptedLength = 0;
  g_end = 0;
  g_givenNoFolderLinks = noFolderLinks;
  g_given[0] = 0;
  g_name = nullptr;
  // Paths of any length: the full form, with \\?\ before it.
  wchar_t* full = g_fullRoom + 8;
  if (Fits(::GetFullPathNameW(W(path), kPathRoom, full, &g_name)) == 0 || g_name == nullptr) {
    return g_name = nullptr, false;
  }
  g_full = full;
  if (full[1] == L':') {
    g_full = full - 4;
    std::memcpy(g_full, L"\\\\?\\", 4 * sizeof(wchar_t));
  } else if (full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.') {
    g_full = full - 6;
    std::memcpy(g_full, L"\\\\?\\UNC", 7 * sizeof(wchar_t));
  }
  for (at = 0; path[at] != 0 && at + 1 < kPathRoom; ++at) g_given[at] = static_cast<wchar_t>(path[at]);
  g_given[at] = 0;
  return true;
}

// The final path of the folder of g_full that ends before end (every link
// and drive mapping followed, \\?\C:\...), in capitals, ending in a
// backslash, into out; 0 when it cannot be opened, or with noLinks when it
// is not the folder's own long form (a link lies on the way).  With create,
// the folder is made first where it is missing.
DWORD FolderFinalPath(wchar_t* end, bool create, bool noLinks, wchar_t* out) {
  const wchar_t cut = *end;
  *end = 0;
  // Looked up by name, as DeleteFileW below: the import's table entries
  // would cost the executable more than the name does.
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", CreateDirectoryW);
  if (create && CreateDirectoryWEntry != nullptr) CreateDirectoryWEntry(g_full, nullptr);
  ::HANDLE folder = ::CreateFileW(g_full, FILE_READ_ATTRIBUTES, kAppendShare | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD length = 0;
  if (folder != INVALID_HANDLE_VALUE) {
    length = FinalPath(folder, out);
    ::CloseHandle(folder);
  }
  if (length != 0 && out[length - 1] != L'\\') out[length++] = L'\\';
  length = Fold(out, length);
  if (noLinks && length != 0) {
    DWORD own = Fold(g_long, LongPath());
    if (own != 0 && g_long[own - 1] != L'\\') g_long[own++] = L'\\';
    if (!Same(out, length, g_long, own)) length = 0;
  }
  *end = cut;
  return length;
}

// Opens the file for appending only, so that every write lands at its end
// whole, also while other processes append; the read access is for its last
// byte.  A link at the path is opened itself, not what it leads to.  The file
// is created only where no name stands at all, not even a link that leads
// nowhere: creating through a link would make a file wherever it points.
// With onlyNew, only a file created now is opened.  *created tells.
::HANDLE OpenForAppend(const wchar_t* path, bool onlyNew, bool* created) {
  constexpr DWORD kAccess = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  for (int tries = 0; tries < 3; ++tries) {
    ::HANDLE file = INVALID_HANDLE_VALUE;
    if (!onlyNew) {
      file = ::CreateFileW(path, kAccess, kAppendShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
      if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    }
    file = ::CreateFileW(path, kAccess, kAppendShare, nullptr, CREATE_NEW, kFlags, nullptr);
    *created = file != INVALID_HANDLE_VALUE;
    // Another process may have created it meanwhile: then it is opened.
    if (onlyNew || *created || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// True when the opened file lies in the folder of the path under the path's
// own name: a link the system followed (a Unix one under Wine, say) shows by
// its final path, which is then where the link leads.  The folder's final
// path (short 8.3 names, folder links and drive mappings on the way are no
// fault, unless noFolderLinks) is asked once for the path, and again before
// a file is refused.
bool LiesWhereNamed(::HANDLE file) {
  const DWORD length = FinalPath(file, g_actual);
  // Where the system gives no final paths, links are refused by the file's
  // attributes alone.
  if (length == 0) return FinalPathFunction() == nullptr;
  if (Same(g_actual, length, g_accepted, g_acceptedLength)) return true;
  wchar_t* folded = g_accepted;
  std::memcpy(folded, g_actual, length * sizeof(wchar_t));
  g_acceptedLength = 0;
  if (Fold(folded, length) == 0) return false;
  for (int asked = 0; asked < 2; ++asked) {
    if (asked > 0 || g_expectedLength == 0) {
      DWORD at = FolderFinalPath(g_name, false, g_givenNoFolderLinks, g_expected);
      // The own name in its long form, where a short one was given.
      const wchar_t* name = g_name;
      for (DWORD i = 0, n = LongPath(); i < n; ++i) {
        if (g_long[i] == L'\\') name = g_long + i + 1;
      }
      while (at != 0 && *name != 0 && at + 1 < kPathRoom) g_expected[at++] = *name++;
      g_expectedLength = Fold(g_expected, at);
      if (g_expectedLength == 0) return false;
    }
    if (Same(folded, length, g_expected, g_expectedLength)) {
      std::memcpy(g_accepted, g_actual, length * sizeof(wchar_t));
      g_acceptedLength = length;
      return true;
    }
  }
  return false;
}

// A byte far beyond the end of any log.  Every launcher holds it locked while
// it appends: from before it looks at the file's last byte until its chunk is
// written.  So no two appends meet (Wine's append-only writes are not whole
// on their own), and an end-of-file mark is cut only while it still ends the
// file.  A lock beyond the end hinders no one else's reading or writing.  It
// is unlocked before the file is closed: Windows frees a lock left to the
// close only when its resources allow, and meanwhile the next launcher would
// wait for it.
constexpr DWORD kAppendLockOffsetHigh = 0x40000000u;
// How often an append tries for another launcher's lock: first yielding the
// processor, then sleeping a tick of the system's clock (a millisecond to
// 16) each time; far longer than one append holds it, and short enough that
// a process holding it for ever delays each line by under two seconds.
// Then the chunk is appended without it.
constexpr int kAppendLockYields = 16;
constexpr int kAppendLockSleeps = 100;

bool LockAppends(::HANDLE file) {
  for (int tries = 0; tries < kAppendLockYields + kAppendLockSleeps; ++tries) {
    if (::LockFile(file, 0, kAppendLockOffsetHigh, 1, 0)) return true;
    if (::GetLastError() != ERROR_LOCK_VIOLATION) return false;
    ::Sleep(tries < kAppendLockYields ? 0 : 1);
  }
  return false;
}

// Like the C run-time library's "a+", drops one end-of-file mark (0x1A) that
// ends the file.  The append-only handle cannot cut: a second handle does,
// once it has shown itself to be the very file already checked.
void DropTrailingEndOfFileMark(::HANDLE file, std::uint64_t size) {
  --size;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(size);
  at.OffsetHigh = static_cast<DWORD>(size >> 32);
  char byte = 0;
  DWORD read = 0;
  if (!::ReadFile(file, &byte, 1, &read, &at) || read != 1 || byte != 0x1A) return;
  ::HANDLE cutter = ::CreateFileW(g_full, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                                  kAppendShare, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (cutter == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION checked{}, opened{};
  LARGE_INTEGER cut{};
  cut.QuadPart = static_cast<LONGLONG>(size);
  if (::GetFileInformationByHandle(file, &checked) &&
      ::GetFileInformationByHandle(cutter, &opened) &&
      checked.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
      checked.nFileIndexHigh == opened.nFileIndexHigh &&
      checked.nFileIndexLow == opened.nFileIndexLow &&
      ::SetFilePointerEx(cutter, cut, nullptr, FILE_BEGIN)) {
    ::SetEndOfFile(cutter);
  }
  ::CloseHandle(cutter);
}

}  // namespace

HKEY HkeyLocalMachine() { return reinterpret_cast<HKEY>(HKEY_LOCAL_MACHINE); }

std::uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                                       const char16_t* defaultValue, char16_t* buffer,
                                       std::uint32_t size, const char16_t* path) {
  return ::GetPrivateProfileStringW(W(section), W(key), W(defaultValue), W(buffer), size, W(path));
}

std::uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer,
                                        std::uint32_t size, const char16_t* path) {
  return ::GetPrivateProfileSectionW(W(section), W(buffer), size, W(path));
}

std::int32_t RegOpenKeyExW(HKEY root, const char16_t* subKey, std::uint32_t options,
                           std::uint32_t samDesired, HKEY* result) {
  PLATFORM_SYSTEM_FUNCTION(L"advapi32.dll", RegOpenKeyExW);
  ::HKEY opened = nullptr;
  const LONG status = RegOpenKeyExWEntry == nullptr
                          ? ERROR_FILE_NOT_FOUND
                          : RegOpenKeyExWEntry(reinterpret_cast<::HKEY>(root), W(subKey), options,
                                               samDesired, &opened);
  *result = status == ERROR_SUCCESS ? reinterpret_cast<HKEY>(opened) : nullptr;
  return status;
}

std::int32_t RegCloseKey(HKEY key) {
  PLATFORM_SYSTEM_FUNCTION(L"advapi32.dll", RegCloseKey);
  return RegCloseKeyEntry == nullptr ? ERROR_INVALID_HANDLE
                                     : RegCloseKeyEntry(reinterpret_cast<::HKEY>(key));
}

std::int32_t RegCreateKeyExW(HKEY root, const char16_t* subKey, std::uint32_t samDesired,
                             HKEY* result) {
  PLATFORM_SYSTEM_FUNCTION(L"advapi32.dll", RegCreateKeyExW);
  ::HKEY created = nullptr;
  const LONG status =
      RegCreateKeyExWEntry == nullptr
          ? ERROR_PROC_NOT_FOUND
          : RegCreateKeyExWEntry(reinterpret_cast<::HKEY>(root), W(subKey), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, samDesired, nullptr, &created, nullptr);
  *result = status == ERROR_SUCCESS ? reinterpret_cast<HKEY>(created) : nullptr;
  return status;
}

std::int32_t RegSetValueExW(HKEY key, const char16_t* valueName, std::uint32_t type,
                            const void* data, std::uint32_t size) {
  PLATFORM_SYSTEM_FUNCTION(L"advapi32.dll", RegSetValueExW);
  return RegSetValueExWEntry == nullptr
             ? ERROR_PROC_NOT_FOUND
             : RegSetValueExWEntry(reinterpret_cast<::HKEY>(key), W(valueName), 0, type,
                                   static_cast<const BYTE*>(data), size);
}

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  PLATFORM_SYSTEM_FUNCTION(L"user32.dll", FindWindowW);
  return FindWindowWEntry == nullptr
             ? nullptr
             : reinterpret_cast<HWND>(FindWindowWEntry(W(className), W(windowName)));
}

std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t filterMin,
                          std::uint32_t filterMax, std::uint32_t removeFlags) {
  PLATFORM_SYSTEM_FUNCTION(L"user32.dll", PeekMessageW);
  return PeekMessageWEntry == nullptr
             ? 0
             : PeekMessageWEntry(M(msg), reinterpret_cast<::HWND>(window), filterMin, filterMax,
                                 removeFlags);
}

std::int32_t TranslateMessage(const MSG* msg) {
  PLATFORM_SYSTEM_FUNCTION(L"user32.dll", TranslateMessage);
  return TranslateMessageEntry == nullptr ? 0 : TranslateMessageEntry(M(msg));
}

std::intptr_t DispatchMessageW(const MSG* msg) {
  PLATFORM_SYSTEM_FUNCTION(L"user32.dll", DispatchMessageW);
  return DispatchMessageWEntry == nullptr ? 0 : DispatchMessageWEntry(M(msg));
}

std::int32_t ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  SHELLEXECUTEINFOW& request = *info;
  ::SHELLEXECUTEINFOW real{};
  real.cbSize = sizeof(real);
  real.fMask = request.fMask;
  real.hwnd = reinterpret_cast<::HWND>(request.hwnd);
  real.lpVerb = W(request.lpVerb);
  real.lpFile = W(request.lpFile);
  real.lpParameters = W(request.lpParameters);
  real.lpDirectory = W(request.lpDirectory);
  real.nShow = request.nShow;
  PLATFORM_SYSTEM_FUNCTION(L"shell32.dll", ShellExecuteExW);
  if (ShellExecuteExWEntry == nullptr) {
    request.hProcess = nullptr;
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  const BOOL started = ShellExecuteExWEntry(&real);
  request.hProcess = reinterpret_cast<HANDLE>(real.hProcess);
  return started;
}

std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  return ::WaitForSingleObject(reinterpret_cast<::HANDLE>(handle), milliseconds);
}

std::int32_t GetExitCodeProcess(HANDLE process, std::uint32_t* exitCode) {
  DWORD code = 0;
  const BOOL read = ::GetExitCodeProcess(reinterpret_cast<::HANDLE>(process), &code);
  *exitCode = code;
  return read;
}

std::int32_t CloseHandle(HANDLE handle) { return ::CloseHandle(reinterpret_cast<::HANDLE>(handle)); }

std::uint32_t GetLastError() { return ::GetLastError(); }

namespace {
// A kernel32 function looked up where it is called, as SetDefaultDllDirectories
// is: kernel32 is always loaded, so asking for its handle loads nothing, and
// nothing is kept.  Null where the system lacks it.
template <typename Function>
Function* Kernel32Function(const char* name) {
  const ::HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  return kernel32 == nullptr ? nullptr
                             : reinterpret_cast<Function*>(
                                   reinterpret_cast<void*>(::GetProcAddress(kernel32, name)));
}

std::int32_t StepSnapshot(const char* name, HANDLE snapshot, PROCESSENTRY32W* entry) {
  const auto step = Kernel32Function<decltype(::Process32FirstW)>(name);
  return step != nullptr &&
         step(reinterpret_cast<::HANDLE>(snapshot), reinterpret_cast<::PROCESSENTRY32W*>(entry));
}
}  // namespace

HANDLE CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t processId) {
  const auto create = Kernel32Function<decltype(::CreateToolhelp32Snapshot)>(
      "CreateToolhelp32Snapshot");
  const ::HANDLE snapshot = create == nullptr ? INVALID_HANDLE_VALUE : create(flags, processId);
  return snapshot == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<HANDLE>(snapshot);
}

std::int32_t Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return StepSnapshot("Process32FirstW", snapshot, entry);
}

std::int32_t Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return StepSnapshot("Process32NextW", snapshot, entry);
}

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

const char16_t* GetCommandLineW() {
  return reinterpret_cast<const char16_t*>(::GetCommandLineW());
}

void GetSystemTime(SYSTEMTIME* time) { ::GetSystemTime(reinterpret_cast<::SYSTEMTIME*>(time)); }

std::uint32_t GetTickCount() { return ::GetTickCount(); }

std::uint32_t GetCurrentProcessId() {
  // Looked up by name: the import's table entries would cost the executable
  // more than the name does.
  const auto id = Kernel32Function<decltype(::GetCurrentProcessId)>("GetCurrentProcessId");
  return id == nullptr ? 0 : id();
}

std::uint32_t GetModuleFileNameW(HMODULE module, char16_t* buffer, std::uint32_t size) {
  return ::GetModuleFileNameW(reinterpret_cast<::HMODULE>(module), W(buffer), size);
}

std::uint32_t GetTempPathW(std::uint32_t size, char16_t* buffer) {
  return ::GetTempPathW(size, W(buffer));
}

std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
  return ::GetWindowsDirectoryW(W(buffer), size);
}

std::uint32_t GetFileAttributesW(const char16_t* path) { return ::GetFileAttributesW(W(path)); }

bool AppendToFile(const char16_t* path, const std::string& bytes, std::uint32_t flags) {
  if (!TakePath(path, (flags & kAppendNoFolderLinks) != 0)) return false;
  bool created = false;
  ::HANDLE file = OpenForAppend(g_full, (flags & kAppendOnlyNew) != 0, &created);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool locked = LockAppends(file);
  // Every check before any change: a symbolic link or another reparse point
  // opened itself shows as a reparse point, a hard link as a second name.
  // Not GetFileInformationByHandle, which would give both in one call: it
  // also asks for the volume's serial number, which costs Wine a call to
  // another process at every line.
  // Before Windows Vista (no symbolic links yet), GetFileInformationByHandle.
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = InformationByHandle(file, FileStandardInfo, &standard, sizeof standard) &&
               InformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  if (!known && ::GetFileInformationByHandle(file, &info)) {
    known = true;
    basic.FileAttributes = info.dwFileAttributes;
    standard.NumberOfLinks = info.nNumberOfLinks;
    standard.EndOfFile.LowPart = info.nFileSizeLow;
    standard.EndOfFile.HighPart = static_cast<LONG>(info.nFileSizeHigh);
  }
  const bool own =
      known && (basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
      standard.NumberOfLinks == 1 && LiesWhereNamed(file);
  DWORD written = 0;
  if (own) {
    const std::uint64_t size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    // A file that ends where this process's last line did ends in a line feed.
    if (locked && size > 0 && size != g_end) DropTrailingEndOfFileMark(file, size);
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    g_end = size + written;
  }
  if (locked) ::UnlockFile(file, 0, kAppendLockOffsetHigh, 1, 0);
  ::CloseHandle(file);
  // A file made now and refused, or left empty, is taken away again.
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", DeleteFileW);
  if (created && written == 0 && DeleteFileWEntry != nullptr) DeleteFileWEntry(g_full);
  return own;
}

void CreateFolders(const char16_t* path) {
  if (!TakePath(path, true)) return;
  // From the first folder below the drive or the share on, each checked
  // before anything is made in it: a link on the way would have the folders
  // made wherever it leads.
  int root = g_full[5] == L':' ? 4 : 6;
  for (wchar_t* at = g_full; at < g_name; ++at) {
    if (*at == L'\\' && --root < 0 && FolderFinalPath(at + 1, true, true, g_actual) == 0) return;
  }
}

bool GetFolderIdentity(const char16_t* path, FileIdentity* identity) {
  ::HANDLE folder = ::CreateFileW(W(path), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(folder, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(folder);
  if (!known) return false;
  identity->volumeSerialNumber = info.dwVolumeSerialNumber;
  identity->fileIndex = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

std::int32_t SetDefaultDllDirectories(std::uint32_t directoryFlags) {
  // Missing before the update that brought the LOAD_LIBRARY_SEARCH_* flags.
  // kernel32 is always loaded, so asking for its handle loads nothing.
  using Proc = BOOL(WINAPI*)(DWORD);
  const ::HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  const auto proc = kernel32 == nullptr ? nullptr
                                        : reinterpret_cast<Proc>(reinterpret_cast<void*>(
                                              ::GetProcAddress(kernel32, "SetDefaultDllDirectories")));
  if (proc == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return proc(directoryFlags);
}

HMODULE LoadLibraryExW(const char16_t* fileName, HANDLE file, std::uint32_t flags) {
  // A damaged library must fail quietly: the launcher's only dialogs are its
  // own boxes, and a system error box would hold the run until someone sees it.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ::SetErrorMode(previous | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ::HMODULE module = ::LoadLibraryExW(W(fileName), reinterpret_cast<::HANDLE>(file), flags);
  const DWORD error = ::GetLastError();
  ::SetErrorMode(previous);
  ::SetLastError(error);
  return reinterpret_cast<HMODULE>(module);
}

HMODULE LoadLibraryW(const char16_t* fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  return reinterpret_cast<FARPROC>(::GetProcAddress(reinterpret_cast<::HMODULE>(module), procName));
}

std::int32_t FreeLibrary(HMODULE module) { return ::FreeLibrary(reinterpret_cast<::HMODULE>(module)); }

HANDLE CreateMutexW(const void* attributes, std::int32_t initialOwner, const char16_t* name) {
  // The caller reads ERROR_ALREADY_EXISTS afterwards; an earlier call (the
  // log's open of an existing file, say) may have left that very code.
  ::SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(::CreateMutexW(
      static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(attributes)), initialOwner, W(name)));
}

std::int32_t LCMapStringW(std::uint32_t locale, std::uint32_t mapFlags, const char16_t* source,
                          std::int32_t sourceLength, char16_t* destination,
                          std::int32_t destinationLength) {
  return ::LCMapStringW(locale, mapFlags, W(source), sourceLength, W(destination),
                        destinationLength);
}

std::int32_t MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption,
                         std::uint32_t type) {
  PLATFORM_SYSTEM_FUNCTION(L"user32.dll", MessageBoxW);
  return MessageBoxWEntry == nullptr
             ? 0
             : MessageBoxWEntry(reinterpret_cast<::HWND>(owner), W(text), W(caption), type);
}

bool Is64BitProcess() { return sizeof(void*) == 8; }

}  // namespace platform
