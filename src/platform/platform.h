// The operating-system operations the launcher's logic relies on.
//
// Each operation keeps its Windows name and takes only what the logic passes;
// the comments say what the caller may rely on and nothing more.  The shipped
// program implements them on the real API (src/platform/win32/); the host
// tests and the bundle checker link the simulated machine instead
// (src/platform/sim/).  Nothing outside
// src/platform/ sees <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opaque handles.  Null (nullptr) always means "none".
struct OpaqueKey;
struct OpaqueWindow;
struct OpaqueModule;
struct OpaqueHandle;
using HKEY = OpaqueKey*;
using HWND = OpaqueWindow*;
using HMODULE = OpaqueModule*;
using HANDLE = OpaqueHandle*;

// An exported entry point as GetProcAddress hands it out; callers cast it to
// the real signature.
using FARPROC = void (*)();

// Calling convention of system entry points on 32-bit Windows.
#if defined(_WIN32) && defined(__i386__)
#define PLATFORM_WINAPI __attribute__((stdcall))
#else
#define PLATFORM_WINAPI
#endif

inline constexpr std::uint32_t MAX_PATH = 260;

// Registry.
HKEY HkeyLocalMachine();
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;
inline constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::int32_t ERROR_SUCCESS = 0;

// Files.
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Waits.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0x00000000u;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x00000102u;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// Messages.
inline constexpr std::uint32_t PM_REMOVE = 0x0001;

// Shell execution.
inline constexpr std::uint32_t SEE_MASK_NOCLOSEPROCESS = 0x00000040u;
inline constexpr std::uint32_t SEE_MASK_FLAG_NO_UI = 0x00000400u;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;

// Library search.
inline constexpr std::uint32_t LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100u;
inline constexpr std::uint32_t LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800u;

// Errors looked at.
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;

// Case mapping.
inline constexpr std::uint32_t LOCALE_INVARIANT = 0x007F;
inline constexpr std::uint32_t LCMAP_UPPERCASE = 0x00000200u;

// Message boxes.
inline constexpr std::uint32_t MB_OK = 0x00000000u;
inline constexpr std::uint32_t MB_OKCANCEL = 0x00000001u;
inline constexpr std::uint32_t MB_ICONWARNING = 0x00000030u;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x00000040u;
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;

// Processor architectures reported by GetNativeSystemInfo.
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;

// Same layout as the system's SYSTEM_INFO record; the Win32 layer checks that
// at compile time, because the record is handed to the real function.
struct SYSTEM_INFO {
  std::uint16_t wProcessorArchitecture;
  std::uint16_t wReserved;
  std::uint32_t dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  std::uintptr_t dwActiveProcessorMask;
  std::uint32_t dwNumberOfProcessors;
  std::uint32_t dwProcessorType;
  std::uint32_t dwAllocationGranularity;
  std::uint16_t wProcessorLevel;
  std::uint16_t wProcessorRevision;
};
using GetNativeSystemInfoProc = void(PLATFORM_WINAPI*)(SYSTEM_INFO*);

// Storage for one queued message; only the Win32 layer looks inside.
struct MSG {
  alignas(8) unsigned char storage[64];
};

// The fields of the system's SYSTEMTIME record, in its layout.
struct SYSTEMTIME {
  std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// One process of a Toolhelp snapshot, in the system's layout (the Win32
// layer checks it); the logic reads szExeFile, its image's file name.
struct PROCESSENTRY32W {
  std::uint32_t dwSize;
  std::uint32_t cntUsage;
  std::uint32_t th32ProcessID;
  std::uintptr_t th32DefaultHeapID;
  std::uint32_t th32ModuleID;
  std::uint32_t cntThreads;
  std::uint32_t th32ParentProcessID;
  std::int32_t pcPriClassBase;
  std::uint32_t dwFlags;
  char16_t szExeFile[MAX_PATH];
};
inline constexpr std::uint32_t TH32CS_SNAPPROCESS = 0x00000002u;

// The start request of a patch: the fields of SHELLEXECUTEINFOW the launcher
// sets.  Everything else of the real structure is zero.
struct SHELLEXECUTEINFOW {
  std::uint32_t fMask = 0;
  HWND hwnd = nullptr;
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  const char16_t* lpDirectory = nullptr;
  std::int32_t nShow = 0;
  HANDLE hProcess = nullptr;  // out: the started process, when there is one
};

// --- INI file --------------------------------------------------------------
// Value read (key given): the value cut to size-1 characters, its length as the
// count; empty text and 0 for a missing section or key.  Key list (key null):
// the key names each ended by NUL, one more NUL after the last; a cut list ends
// in two NULs and counts size-2.  Section names and keys ignore case.
std::uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                                       const char16_t* defaultValue, char16_t* buffer,
                                       std::uint32_t size, const char16_t* path);
// The section's entries as key=value texts, in the same form and with the same
// count and cut rules as a key list.
std::uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer,
                                        std::uint32_t size, const char16_t* path);

// --- Registry --------------------------------------------------------------
// ERROR_SUCCESS: the key exists (and *result must be closed).
std::int32_t RegOpenKeyExW(HKEY root, const char16_t* subKey, std::uint32_t options,
                           std::uint32_t samDesired, HKEY* result);
std::int32_t RegCloseKey(HKEY key);
// Creates the key (and the keys above it) or opens it when it exists, with
// the access given; ERROR_SUCCESS: *result is open and must be closed.
std::int32_t RegCreateKeyExW(HKEY root, const char16_t* subKey, std::uint32_t samDesired,
                             HKEY* result);
// ERROR_SUCCESS: the value was written.
std::int32_t RegSetValueExW(HKEY key, const char16_t* valueName, std::uint32_t type,
                            const void* data, std::uint32_t size);

// --- Windows and messages --------------------------------------------------
// Non-null: a top-level window with that class (or title) exists.
HWND FindWindowW(const char16_t* className, const char16_t* windowName);
// Nonzero: a message was taken off the thread's queue.
std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t filterMin,
                          std::uint32_t filterMax, std::uint32_t removeFlags);
std::int32_t TranslateMessage(const MSG* msg);
std::intptr_t DispatchMessageW(const MSG* msg);

// --- Processes -------------------------------------------------------------
// Nonzero when the request was carried out; hProcess is then set when a new
// process was started.
std::int32_t ShellExecuteExW(SHELLEXECUTEINFOW* info);
std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds);
// Nonzero when the exit code could be read into *exitCode.
std::int32_t GetExitCodeProcess(HANDLE process, std::uint32_t* exitCode);
std::int32_t CloseHandle(HANDLE handle);
std::uint32_t GetLastError();
// Every process of the machine, of every session; null when no snapshot can
// be taken.  Process32FirstW and Process32NextW are nonzero while they give a
// process (entry->dwSize set by the caller); the snapshot is closed with
// CloseHandle.
HANDLE CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t processId);
std::int32_t Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
std::int32_t Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
void Sleep(std::uint32_t milliseconds);
// The process's command line as it was started, never null.
const char16_t* GetCommandLineW();
// The current time in UTC.
void GetSystemTime(SYSTEMTIME* time);
// Milliseconds since the system started, wrapping every 49.7 days: the
// difference of two readings is the time between them.
std::uint32_t GetTickCount();
std::uint32_t GetCurrentProcessId();

// --- Files and directories -------------------------------------------------
// 0: failure; otherwise the length written.
std::uint32_t GetModuleFileNameW(HMODULE module, char16_t* buffer, std::uint32_t size);
std::uint32_t GetTempPathW(std::uint32_t size, char16_t* buffer);
std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size);
// Anything but INVALID_FILE_ATTRIBUTES: a file or a directory exists there.
std::uint32_t GetFileAttributesW(const char16_t* path);
// Appends one chunk to a file at any path, as the run-time library's "a+"
// open, write and close would, but never through a link: the file is created
// when missing (never through a link either), shared for reading and writing
// while open, and a single 0x1A byte at the end of an existing file is dropped,
// so the chunk lands where it stood.  The chunk lands at the end whole, also
// while other processes append to the same file.  Nothing is written, and
// nothing changed, when the file cannot be opened for appending, or when what
// the path names is a link (symbolic or hard: a file of more than one name) or
// lies elsewhere than in the path's own folder under its own name.  Returns
// false then, and a file made by the call is taken away again.  Paths of any
// length.  Links on the way to the folder are followed, unless flags hold
// kAppendNoFolderLinks; with kAppendOnlyNew, the file is written only when
// the call creates it.
constexpr std::uint32_t kAppendNoFolderLinks = 1;
constexpr std::uint32_t kAppendOnlyNew = 2;
bool AppendToFile(const char16_t* path, const std::string& bytes, std::uint32_t flags = 0);
// Creates the missing folders on the way to the file at path, one after
// another, and stops at the first that is missing still or a link of any
// kind (nothing is made in it).
void CreateFolders(const char16_t* path);

// What tells a file or folder apart from every other on the machine, however
// its path reaches it (a folder link, another drive letter, a share).
struct FileIdentity {
  std::uint32_t volumeSerialNumber = 0;
  std::uint64_t fileIndex = 0;
};
// The identity of the folder at path (a trailing backslash may end it); false
// when the folder cannot be opened or the system gives no identity.
bool GetFolderIdentity(const char16_t* path, FileIdentity* identity);

// --- Loading ---------------------------------------------------------------
// Restricts where the process's later loads by name look.  Looked up in
// kernel32 at run time: 0 where the system does not have it (nothing changes
// then) or refuses the flags.
std::int32_t SetDefaultDllDirectories(std::uint32_t directoryFlags);
HMODULE LoadLibraryW(const char16_t* fileName);
// With LOAD_LIBRARY_SEARCH_* flags: null, and GetLastError() ==
// ERROR_INVALID_PARAMETER, where the system does not know them.  file is
// always null.
HMODULE LoadLibraryExW(const char16_t* fileName, HANDLE file, std::uint32_t flags);
FARPROC GetProcAddress(HMODULE module, const char* procName);
std::int32_t FreeLibrary(HMODULE module);

// --- Synchronisation -------------------------------------------------------
// Creates the named mutex, or opens it when it exists already; then
// GetLastError() == ERROR_ALREADY_EXISTS.  Null on failure (for one, a
// "Global\" name the process may not create).  attributes is always null.
HANDLE CreateMutexW(const void* attributes, std::int32_t initialOwner, const char16_t* name);

// --- Text ------------------------------------------------------------------
// Maps sourceLength characters of source into destination (room for
// destinationLength); returns the characters written, 0 on failure.
std::int32_t LCMapStringW(std::uint32_t locale, std::uint32_t mapFlags, const char16_t* source,
                          std::int32_t sourceLength, char16_t* destination,
                          std::int32_t destinationLength);

// --- Message boxes ---------------------------------------------------------
// With MB_OKCANCEL, IDOK means OK was chosen.
std::int32_t MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption,
                         std::uint32_t type);

// --- Build -----------------------------------------------------------------
// True for a 64-bit build of the launcher, whose default registry view on
// 64-bit Windows is the 64-bit one.
bool Is64BitProcess();

}  // namespace platform
