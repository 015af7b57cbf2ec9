// Stands in for a patch executable.  Its behaviour comes from its own
// parameters, so that a Launcher.ini entry says what the patch does:
//   /exit:N    exit with code N (default 0)
//   /sleep:MS  stay alive that long before exiting
//   /wait:PATH stay alive until a file exists at PATH (at most 60 s)
//   /crash     die of a real access violation (exit code 0xC0000005)
// Every other parameter is ignored.  Each start appends a "start" line with
// the full command line, the parameters and the show state it was started
// with (wShowWindow of its start-up information, "none" when not given), and
// an "end" (or "crash") line to <exe>.record beside the executable, with
// precise wall-clock times.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "helper_common.h"

namespace {

// The parameters as the program received them: the command line without the
// program name, following the rule the C run-time applies to the first word.
std::wstring ParametersOf(const std::wstring& commandLine) {
  std::size_t i = 0;
  if (i < commandLine.size() && commandLine[i] == L'"') {
    ++i;
    while (i < commandLine.size() && commandLine[i] != L'"') ++i;
    if (i < commandLine.size()) ++i;
  } else {
    while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

void Record(const std::wstring& recordPath, const std::string& kind, const std::string& detail) {
  const std::string line = kind + "\t" + std::to_string(helper::PreciseNow()) + "\t" +
                           std::to_string(GetCurrentProcessId()) + "\t" + detail + "\n";
  helper::AppendBytes(recordPath, line);
}

LONG WINAPI EndAtOnce(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring recordPath = helper::ModulePath(nullptr) + L".record";
  const std::wstring commandLine = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                               ? std::to_string(startup.wShowWindow)
                               : std::string("none");
  Record(recordPath, "start",
         helper::Escape(helper::ToUtf8(commandLine)) + "\t" +
             helper::Escape(helper::ToUtf8(ParametersOf(commandLine))) + "\t" + show);

  unsigned long exitCode = 0;
  unsigned long sleepMs = 0;
  bool crash = false;
  std::wstring waitFor;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    std::wstring value;
    if (helper::TakeOption(argument, L"exit", &value)) {
      exitCode = std::wcstoul(value.c_str(), nullptr, 10);
    } else if (helper::TakeOption(argument, L"sleep", &value)) {
      sleepMs = std::wcstoul(value.c_str(), nullptr, 10);
    } else if (helper::TakeOption(argument, L"wait", &value)) {
      waitFor = value;
    } else if (argument == L"/crash") {
      crash = true;
    }
  }

  if (sleepMs > 0) Sleep(sleepMs);
  for (int slice = 0; !waitFor.empty() && !helper::Exists(waitFor) && slice < 6000; ++slice) {
    Sleep(10);
  }

  if (crash) {
    Record(recordPath, "crash", "");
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

  Record(recordPath, "end", std::to_string(exitCode));
  ExitProcess(static_cast<UINT>(exitCode));
}
