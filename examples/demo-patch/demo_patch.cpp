// A demo patch installer for the example bundle.  It does what the launcher
// expects of a real patch: it runs without asking anything, writes a log of
// its own where /log tells it to (the launcher puts the temporary directory
// in place of __TEMP__ in its parameters), and ends with a Windows Installer
// result code.  Like the stand-in patch of the tests it keeps a record of
// its run beside itself (<exe>.record), from which `make demo` learns which
// patches ran, with which parameters and exit codes.
//
//   demo_patch.exe [/quiet | /silent] [/norestart] [/log FILE]
//
// Which product it patches and whether that needs a restart is built in (see
// examples/windows.cmake): the application patch checks that its product is
// installed and ends with 0 (applied) or 1642 (product not found); the
// runtime patch finds its files in use and ends with 3010 (applied, a
// restart completes it).  It never restarts anything itself.
#include <windows.h>

#include <cstdio>
#include <string>

#include "helper_common.h"

#ifndef DEMO_PATCH_TITLE
#error "DEMO_PATCH_TITLE names the patch"
#endif

namespace {

constexpr DWORD kSuccess = 0;
constexpr DWORD kProductNotFound = 1642;
constexpr DWORD kRestartRequired = 3010;
constexpr DWORD kStepMilliseconds = 250;

// The log stays open for the patch's whole run, as an installer's does.
FILE* patchLog = nullptr;

void LogLine(const std::wstring& text) {
  if (patchLog == nullptr) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::fwprintf(patchLog, L"[%04u-%02u-%02u %02u:%02u:%02u.%03u] %ls\n", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, text.c_str());
  std::fflush(patchLog);
}

#ifdef DEMO_PATCH_UNINSTALL_KEY
// The product is installed when its uninstall key exists in the 32-bit
// registry view, where a 32-bit product's installer puts it.
bool IsProductInstalled() {
  HKEY key = nullptr;
  const LONG status = RegOpenKeyExW(
      HKEY_LOCAL_MACHINE,
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" DEMO_PATCH_UNINSTALL_KEY, 0,
      KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key);
  if (status != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
#endif

void Work(const std::wstring& step) {
  LogLine(step);
  Sleep(kStepMilliseconds);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  helper::RecordStart();
  std::wstring logPath;
  bool quiet = false;
  bool noRestart = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"/quiet" || argument == L"/silent") {
      quiet = true;
    } else if (argument == L"/norestart") {
      noRestart = true;
    } else if (argument == L"/log" && i + 1 < argc) {
      logPath = argv[++i];
    }
  }

  if (!logPath.empty()) patchLog = _wfopen(logPath.c_str(), L"a");
  LogLine(L"=== " DEMO_PATCH_TITLE L" started ===");
  LogLine(std::wstring(L"Command line: ") + GetCommandLineW());
  LogLine(std::wstring(L"Mode: ") + (quiet ? L"unattended" : L"unattended (no /quiet given)") +
           (noRestart ? L", no restart" : L""));

  DWORD result = kSuccess;
#ifdef DEMO_PATCH_UNINSTALL_KEY
  if (!IsProductInstalled()) {
    LogLine(L"Product not found: no uninstall key " DEMO_PATCH_UNINSTALL_KEY);
    result = kProductNotFound;
  }
#endif
  if (result == kSuccess) {
    Work(L"Checking the installed files");
    Work(L"Replacing files (3 of 3)");
    Work(L"Updating the registration");
#ifdef DEMO_PATCH_NEEDS_RESTART
    LogLine(L"Files in use: the update completes at the next restart");
    result = kRestartRequired;
#endif
  }

  switch (result) {
    case kSuccess:
      LogLine(L"Patch applied. Exit code 0");
      break;
    case kRestartRequired:
      LogLine(L"Patch applied, restart required. Exit code 3010");
      break;
    default:
      LogLine(L"Nothing was patched. Exit code " + std::to_wstring(result));
      break;
  }
  if (patchLog != nullptr) std::fclose(patchLog);
  helper::RecordRun("end", std::to_string(result));
  return static_cast<int>(result);
}
