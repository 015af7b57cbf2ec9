// Times one program from its start to its end, on the Windows side, so that
// the time Wine needs to start the stopwatch itself stays out of the figure.
//   stopwatch.exe /out:FILE [/memory:MS] PROGRAM [ARGUMENTS...]
// FILE receives "seconds S" and "exit N" lines; with /memory: the program's
// memory is read every MS milliseconds while it runs, and the largest peak
// working set and peak private bytes seen follow as "peak_working_set B" and
// "peak_private B".  Exit code 0, 2 for a bad command line, 3 when the
// program could not be started.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::FirstOther);
  const std::wstring outPath = options.Text(L"out");
  const unsigned long memoryMs = options.Number(L"memory", 0);
  const int first = options.Rest();
  if (outPath.empty() || first >= argc) return 2;

  std::wstring commandLine = helper::JoinArguments(argc, argv, first);

  LARGE_INTEGER frequency{};
  LARGE_INTEGER began{};
  LARGE_INTEGER ended{};
  QueryPerformanceFrequency(&frequency);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  QueryPerformanceCounter(&began);
  if (!CreateProcessW(argv[first], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    helper::WriteWholeFile(outPath, "error " + std::to_string(GetLastError()) + "\n");
    return 3;
  }
  CloseHandle(process.hThread);

  SIZE_T peakWorkingSet = 0;
  SIZE_T peakPrivate = 0;
  if (memoryMs == 0) {
    WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    // The counters of a process that has ended can no longer be read, so
    // they are read while it runs.
    do {
      PROCESS_MEMORY_COUNTERS counters{};
      counters.cb = sizeof counters;
      if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
        if (counters.PeakWorkingSetSize > peakWorkingSet) peakWorkingSet = counters.PeakWorkingSetSize;
        if (counters.PeakPagefileUsage > peakPrivate) peakPrivate = counters.PeakPagefileUsage;
      }
    } while (WaitForSingleObject(process.hProcess, memoryMs) == WAIT_TIMEOUT);
  }
  QueryPerformanceCounter(&ended);

  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.6f",
                static_cast<double>(ended.QuadPart - began.QuadPart) /
                    static_cast<double>(frequency.QuadPart));
  std::string report = std::string("seconds ") + seconds + "\nexit " + std::to_string(code) + "\n";
  if (memoryMs != 0) {
    report += "peak_working_set " + std::to_string(peakWorkingSet) + "\npeak_private " +
              std::to_string(peakPrivate) + "\n";
  }
  helper::WriteWholeFile(outPath, report);
  return 0;
}
