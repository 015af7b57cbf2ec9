// Starts a Windows program, waits for it with a time-out and reports its full
// 32-bit exit code (the exit status that wine hands back to Linux keeps only
// its low 8 bits).
//   runner.exe /out:FILE /timeout:MS [/copies:N] PROGRAM [ARGUMENTS...]
// FILE receives "exit N" or, when the time-out passed and the program was
// ended, "hang"; "error N" when it could not be started.  With /copies:N it
// starts N copies at once (each created suspended, then all let go together)
// and writes the result of each, in the order they were started, joined by
// ", "; only one when all have the same.
#include <windows.h>

#include <string>
#include <vector>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::FirstOther);
  const std::wstring outPath = options.Text(L"out");
  const unsigned long timeoutMs = options.Number(L"timeout", 60000);
  const unsigned long copies = options.Number(L"copies", 1);
  const int first = options.Rest();
  if (outPath.empty() || first >= argc || copies == 0) return 2;

  std::vector<PROCESS_INFORMATION> processes;
  for (unsigned long copy = 0; copy < copies; ++copy) {
    std::wstring commandLine = helper::JoinArguments(argc, argv, first);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[first], &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &process)) {
      const DWORD error = GetLastError();
      for (PROCESS_INFORMATION& started : processes) {
        TerminateProcess(started.hProcess, 0xDEAD);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
      }
      helper::WriteWholeFile(outPath, "error " + std::to_string(error) + "\n");
      return 3;
    }
    processes.push_back(process);
  }
  for (PROCESS_INFORMATION& process : processes) ResumeThread(process.hThread);

  const DWORD start = GetTickCount();
  std::vector<std::string> results;
  for (PROCESS_INFORMATION& process : processes) {
    CloseHandle(process.hThread);
    const DWORD spent = GetTickCount() - start;
    std::string result;
    if (WaitForSingleObject(process.hProcess, spent < timeoutMs ? timeoutMs - spent : 0) ==
        WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result = "exit " + std::to_string(code);
    } else {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, 5000);
      result = "hang";
    }
    CloseHandle(process.hProcess);
    results.push_back(result);
  }
  std::string text = results[0];
  bool same = true;
  for (const std::string& result : results) same = same && result == results[0];
  if (!same) {
    for (std::size_t i = 1; i < results.size(); ++i) text += ", " + results[i];
  }
  helper::WriteWholeFile(outPath, text + "\n");
  return 0;
}
