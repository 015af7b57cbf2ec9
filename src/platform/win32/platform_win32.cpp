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
// Room for each path of the append; a longer one is not written to.
constexpr DWORD kPathRoom = 1024;

// Opens the file for appending only, so that every write lands at its end
// whole, also while other processes append; the read access is for its last
// byte.  A link at the path is opened itself, not what it leads to.  The file
// is created only where no name stands at all, not even a link that leads
// nowhere: creating through a link would make a file wherever it points.
::HANDLE OpenForAppend(const wchar_t* path) {
  constexpr DWORD kAccess = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  for (int tries = 0; tries < 3; ++tries) {
    ::HANDLE file = ::CreateFileW(path, kAccess, kAppendShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    file = ::CreateFileW(path, kAccess, kAppendShare, nullptr, CREATE_NEW, kFlags, nullptr);
    // Another process may have created it meanwhile: then it is opened.
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// True when the opened file is a plain file of one name that lies in the
// folder of the full path under the path's own name (name points into it).
// A symbolic link or another reparse point opened itself shows as a reparse
// point; a hard link as a second name; a link the system followed all the
// same (a Unix one under Wine, say) by its final path, which is then where
// the link leads.
bool IsOwnPlainFile(::HANDLE file, wchar_t* fullPath, wchar_t* name) {
  // Both since Windows Vista; before it files had no symbolic links.
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetFileInformationByHandleEx);
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetFinalPathNameByHandleW);
  // Always there, but looked up by name all the same: the import's table
  // entries would cost the executable more than the name does.  Missing, it
  // answers as a failed call does, and the file is refused.
  PLATFORM_SYSTEM_FUNCTION(L"kernel32.dll", GetLongPathNameW);
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  if (GetFileInformationByHandleExEntry == nullptr || GetFinalPathNameByHandleWEntry == nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & kNotPlain) == 0 &&
           info.nNumberOfLinks == 1;
  }
  // Not GetFileInformationByHandle: it also asks for the volume's serial
  // number, which costs Wine a call to another process at every line.
  FILE_STANDARD_INFO standard{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleExEntry(file, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleExEntry(file, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & kNotPlain) != 0 || standard.Directory || standard.NumberOfLinks != 1) {
    return false;
  }
  // The folder's final path (every link and drive mapping followed,
  // \\?\C:\...), not the one written: short (8.3) names, folder links and
  // drive mappings on the way are no fault.  Then the own name, and if that
  // is not the file's final path, its long form (a short name given).
  wchar_t expected[kPathRoom];
  const wchar_t first = *name;
  *name = L'\0';
  ::HANDLE folder = ::CreateFileW(fullPath, FILE_READ_ATTRIBUTES, kAppendShare | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  *name = first;
  if (folder == INVALID_HANDLE_VALUE) return false;
  DWORD folderLength = GetFinalPathNameByHandleWEntry(folder, expected, kPathRoom, 0);
  ::CloseHandle(folder);
  if (folderLength == 0 || folderLength >= kPathRoom) return false;
  if (expected[folderLength - 1] != L'\\') expected[folderLength++] = L'\\';
  wchar_t actual[kPathRoom];
  const DWORD length = GetFinalPathNameByHandleWEntry(file, actual, kPathRoom, 0);
  if (length == 0 || length >= kPathRoom) return false;
  // Names compare without regard to case, as the file system's do.
  ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, actual, static_cast<int>(length), actual,
                 static_cast<int>(length));
  wchar_t longPath[kPathRoom];
  const wchar_t* ownName = name;
  for (int form = 0; form < 2; ++form) {
    DWORD at = folderLength;
    while (*ownName != L'\0' && at + 1 < kPathRoom) expected[at++] = *ownName++;
    ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, expected, static_cast<int>(at), expected,
                   static_cast<int>(at));
    DWORD same = 0;
    while (same < at && same < length && expected[same] == actual[same]) ++same;
    if (same == at && same == length) return true;
    const DWORD longLength = GetLongPathNameWEntry == nullptr
                                 ? 0
                                 : GetLongPathNameWEntry(fullPath, longPath, kPathRoom);
    if (longLength == 0 || longLength >= kPathRoom) return false;
    for (const wchar_t* c = longPath; *c != L'\0'; ++c) {
      if (*c == L'\\') ownName = c + 1;
    }
  }
  return false;
}

// A byte far beyond the end of any log.  Every launcher holds it locked while
// it appends: from before it looks at the file's last byte until its chunk is
// written.  So no two appends meet (Wine's append-only writes are not whole
// on their own), and an end-of-file mark is cut only while it still ends the
// file.  A lock beyond the end hinders no one else's reading or writing.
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
void DropTrailingEndOfFileMark(::HANDLE file, const wchar_t* path) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart <= 0) return;
  --size.QuadPart;
  OVERLAPPED at{};
  at.Offset = size.LowPart;
  at.OffsetHigh = static_cast<DWORD>(size.HighPart);
  char byte = 0;
  DWORD read = 0;
  if (!::ReadFile(file, &byte, 1, &read, &at) || read != 1 || byte != 0x1A) return;
  ::HANDLE cutter = ::CreateFileW(path, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES, kAppendShare,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (cutter == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION checked{}, opened{};
  if (::GetFileInformationByHandle(file, &checked) &&
      ::GetFileInformationByHandle(cutter, &opened) &&
      checked.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
      checked.nFileIndexHigh == opened.nFileIndexHigh &&
      checked.nFileIndexLow == opened.nFileIndexLow &&
      ::SetFilePointerEx(cutter, size, nullptr, FILE_BEGIN)) {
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

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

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

bool AppendToFile(const char16_t* path, const std::string& bytes) {
  // The folder and the own name of the path, whatever form it was given in.
  wchar_t fullPath[kPathRoom];
  wchar_t* name = nullptr;
  const DWORD length = ::GetFullPathNameW(W(path), kPathRoom, fullPath, &name);
  if (length == 0 || length >= kPathRoom || name == nullptr) return false;
  ::HANDLE file = OpenForAppend(fullPath);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Every check before any change.
  const bool own = IsOwnPlainFile(file, fullPath, name);
  if (own) {
    const bool locked = LockAppends(file);
    if (locked) DropTrailingEndOfFileMark(file, fullPath);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (locked) ::UnlockFile(file, 0, kAppendLockOffsetHigh, 1, 0);
  }
  ::CloseHandle(file);
  return own;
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
