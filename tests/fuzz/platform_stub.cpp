// The platform operations for the fuzz targets: every one answers "nothing"
// (0 or null).  The targets call only pure functions of the logic library;
// the library's other objects merely need these symbols to link, and if a
// target ever strayed into them, the answers would be those of a machine
// where every call fails.
#include "platform/platform.h"

// Undefined behaviour is a finding: stop at the first report instead of
// printing it and going on, also in the library, which is built to recover.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace platform {

HKEY HkeyLocalMachine() { return nullptr; }

std::uint32_t GetPrivateProfileStringW(const char16_t*, const char16_t*, const char16_t*,
                                       char16_t* buffer, std::uint32_t size, const char16_t*) {
  if (buffer != nullptr && size > 0) buffer[0] = u'\0';
  return 0;
}

std::uint32_t GetPrivateProfileSectionW(const char16_t*, char16_t* buffer, std::uint32_t size,
                                        const char16_t*) {
  if (buffer != nullptr && size > 0) buffer[0] = u'\0';
  return 0;
}

std::int32_t RegOpenKeyExW(HKEY, const char16_t*, std::uint32_t, std::uint32_t, HKEY* result) {
  if (result != nullptr) *result = nullptr;
  return 2;  // ERROR_FILE_NOT_FOUND
}

std::int32_t RegCloseKey(HKEY) { return 0; }

std::int32_t RegCreateKeyExW(HKEY, const char16_t*, std::uint32_t, HKEY* result) {
  if (result != nullptr) *result = nullptr;
  return 5;  // ERROR_ACCESS_DENIED
}

std::int32_t RegSetValueExW(HKEY, const char16_t*, std::uint32_t, const void*, std::uint32_t) {
  return 6;  // ERROR_INVALID_HANDLE
}

HANDLE CreateToolhelp32Snapshot(std::uint32_t, std::uint32_t) { return nullptr; }

std::int32_t Process32FirstW(HANDLE, PROCESSENTRY32W*) { return 0; }

std::int32_t Process32NextW(HANDLE, PROCESSENTRY32W*) { return 0; }

void Sleep(std::uint32_t) {}

const char16_t* GetCommandLineW() { return u""; }

void GetSystemTime(SYSTEMTIME* time) {
  if (time != nullptr) *time = SYSTEMTIME{};
}

std::uint32_t GetTickCount() { return 0; }

std::uint32_t GetCurrentProcessId() { return 1; }

HWND FindWindowW(const char16_t*, const char16_t*) { return nullptr; }

std::int32_t PeekMessageW(MSG*, HWND, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }

std::int32_t TranslateMessage(const MSG*) { return 0; }

std::intptr_t DispatchMessageW(const MSG*) { return 0; }

std::int32_t ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info != nullptr) info->hProcess = nullptr;
  return 0;
}

std::uint32_t WaitForSingleObject(HANDLE, std::uint32_t) { return WAIT_FAILED; }

std::int32_t GetExitCodeProcess(HANDLE, std::uint32_t*) { return 0; }

std::int32_t CloseHandle(HANDLE) { return 0; }

std::uint32_t GetLastError() { return 0; }

std::uint32_t GetModuleFileNameW(HMODULE, char16_t*, std::uint32_t) { return 0; }

std::uint32_t GetTempPathW(std::uint32_t, char16_t*) { return 0; }

std::uint32_t GetWindowsDirectoryW(char16_t*, std::uint32_t) { return 0; }

std::uint32_t GetFileAttributesW(const char16_t*) { return INVALID_FILE_ATTRIBUTES; }

bool AppendToFile(const char16_t*, const std::string&, std::uint32_t) { return false; }

void CreateFolders(const char16_t*) {}

std::int32_t SetDefaultDllDirectories(std::uint32_t) { return 0; }

HMODULE LoadLibraryW(const char16_t*) { return nullptr; }

HMODULE LoadLibraryExW(const char16_t*, HANDLE, std::uint32_t) { return nullptr; }

HANDLE CreateMutexW(const void*, std::int32_t, const char16_t*) { return nullptr; }

std::int32_t LCMapStringW(std::uint32_t, std::uint32_t, const char16_t*, std::int32_t, char16_t*,
                          std::int32_t) {
  return 0;
}

FARPROC GetProcAddress(HMODULE, const char*) { return nullptr; }

std::int32_t FreeLibrary(HMODULE) { return 0; }

std::int32_t MessageBoxW(HWND, const char16_t*, const char16_t*, std::uint32_t) { return 0; }

bool Is64BitProcess() { return false; }

}  // namespace platform
