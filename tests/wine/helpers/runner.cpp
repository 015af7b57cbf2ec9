// Starts a Windows program, waits for it with a time-out and reports its full
// 32-bit exit code (the exit status that wine hands back to Linux keeps only
// its low 8 bits).
//   runner.exe /out:FILE /timeout:MS PROGRAM [ARGUMENTS...]
// FILE receives "exit N" or, when the time-out passed and the program was
// ended, "hang"; "error N" when it could not be started.
#include <windows.h>

#include <string>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::FirstOther);
  const std::wstring outPath = options.Text(L"out");
  const unsigned long timeoutMs = options.Number(L"timeout", 60000);
  const int first = options.Rest();
  if (outPath.empty() || first >= argc) return 2;

  std::wstring commandLine = helper::JoinArguments(argc, argv, first);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[first], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    helper::WriteWholeFile(outPath, "error " + std::to_string(GetLastError()) + "\n");
    return 3;
  }
  CloseHandle(process.hThread);

  std::string result;
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result = "exit " + std::to_string(code) + "\n";
  } else {
    TerminateProcess(process.hProcess, 0xDEAD);
    WaitForSingleObject(process.hProcess, 5000);
    result = "hang\n";
  }
  CloseHandle(process.hProcess);
  helper::WriteWholeFile(outPath, result);
  return 0;
}
