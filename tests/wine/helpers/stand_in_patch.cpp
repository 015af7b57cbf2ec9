// Stands in for a patch executable.  Its behaviour comes from its own
// parameters, so that a Launcher.ini entry says what the patch does:
//   /exit:N    exit with code N (default 0)
//   /sleep:MS  stay alive that long before exiting
//   /wait:PATH stay alive until a file exists at PATH (at most 60 s)
//   /crash     die of a real access violation (exit code 0xC0000005)
//   /locklog   exit with 1603 when the byte beyond the end that a launcher
//              locks while it appends a line of launcher.log (in the
//              temporary directory) cannot be locked at once: a launcher
//              holds the log or its lock between two lines
// Every other parameter is ignored.  Each start appends a "start" line with
// the full command line, the parameters, the show state it was started with
// (wShowWindow of its start-up information, "none" when not given) and its
// current folder, and
// an "end" (or "crash") line to <exe>.record beside the executable, with
// precise wall-clock times.
#include <windows.h>

#include <string>

#include "helper_common.h"

namespace {

LONG WINAPI EndAtOnce(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

bool LogLockFree() {
  wchar_t temp[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, temp) == 0) return false;
  const HANDLE log = CreateFileW((std::wstring(temp) + L"launcher.log").c_str(), FILE_READ_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at{};
  at.OffsetHigh = 0x40000000u;  // the launcher's lock: one byte, far beyond any log's end
  const bool free = LockFileEx(log, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  if (free) UnlockFileEx(log, 0, 1, 0, &at);
  CloseHandle(log);
  return free;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  helper::RecordStart();
  const helper::Options options(argc, argv, helper::Options::Until::End);
  unsigned long exitCode = options.Number(L"exit", 0);
  const unsigned long sleepMs = options.Number(L"sleep", 0);
  const bool crash = options.Has(L"crash");
  const std::wstring waitFor = options.Text(L"wait");

  if (options.Has(L"locklog") && !LogLockFree()) exitCode = 1603;
  if (sleepMs > 0) Sleep(sleepMs);
  if (!waitFor.empty()) helper::WaitForStop(waitFor, 60000, [] { Sleep(10); });

  if (crash) {
    helper::RecordRun("crash", "");
    // No crash dialog and no debugger: the process just dies with the
    // exception's code as its exit code.  Wine ignores the error mode here
    // and starts its debugger for every unhandled exception, which takes
    // seconds on a busy machine; a top-level filter that hands the exception
    // to the default handler ends the process at once, as Windows does
    // without a debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndAtOnce);
    int* volatile nowhere = nullptr;
    *nowhere = 1;
  }

  helper::RecordRun("end", std::to_string(exitCode));
  ExitProcess(static_cast<UINT>(exitCode));
}
