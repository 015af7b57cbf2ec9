// The yardstick of the benchmark: starts patches one after another the
// plainest way there is, with ShellExecuteExW as the launcher does, and
// waits for each without doing anything else.
//   direct_runner.exe [/box] PATCH PARAMETERS [PATCH PARAMETERS ...]
// A windowed program like the launcher, so that both start their patches
// from the same kind of process.  With /box it ends, as the launcher does,
// with one message box, so that the memory of the two compares like with
// like.  Exit code 0, or 1 when a patch could not be started.
#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 1;
  int result = 0;
  int first = 1;
  const bool box = argc > 1 && lstrcmpW(argv[1], L"/box") == 0;
  if (box) first = 2;
  for (int i = first; i + 1 < argc; i += 2) {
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
  if (box) MessageBoxW(nullptr, L"Done.", L"Benchmark", MB_OK | MB_ICONWARNING);
  return result;
}
