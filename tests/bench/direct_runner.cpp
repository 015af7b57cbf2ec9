// The yardstick of the benchmark: starts patches one after another the
// plainest way there is, with ShellExecuteExW as the launcher does, and
// waits for each without doing anything else.
//   direct_runner.exe PATCH PARAMETERS [PATCH PARAMETERS ...]
// A windowed program like the launcher, so that both start their patches
// from the same kind of process.  Exit code 0, or 1 when a patch could not
// be started.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 1;
  int result = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.lpVerb = L"open";
    request.lpFile = argv[i];
    request.lpParameters = argv[i + 1];
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request) || request.hProcess == nullptr) {
      result = 1;
      break;
    }
    WaitForSingleObject(request.hProcess, INFINITE);
    CloseHandle(request.hProcess);
  }
  LocalFree(argv);
  return result;
}
