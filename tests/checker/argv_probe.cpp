// What a patch receives: started with any command line, it appends to
// <exe>.args beside itself one line of its arguments as the C run-time
// splits them (argv), and one as CommandLineToArgvW splits the command line,
// each argument as "length:text" (UTF-8 bytes).  Given
//   /argv-probe-launch TEMP PROGRAM [ARGUMENTS...]
// it starts PROGRAM with TEMP and TMP set to TEMP instead, waits for it and
// exits with its exit code: the launcher then has that temporary folder.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "helper_common.h"

namespace {

std::string Listed(const char* kind, int count, wchar_t** arguments) {
  std::string line = kind;
  // The program's own path is left out.
  for (int i = 1; i < count; ++i) {
    const std::string text = helper::ToUtf8(arguments[i]);
    line += " " + std::to_string(text.size()) + ":" + text;
  }
  return line + "\n";
}

std::wstring Quoted(const std::wstring& argument) {
  return L"\"" + argument + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"/argv-probe-launch") {
    SetEnvironmentVariableW(L"TEMP", argv[2]);
    SetEnvironmentVariableW(L"TMP", argv[2]);
    std::wstring commandLine = Quoted(argv[3]);
    for (int i = 4; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(argv[3], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      return 255;
    }
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string record = Listed("argv", argc, argv);
  record += split != nullptr ? Listed("split", count, split) : "split failed\n";
  if (split != nullptr) LocalFree(split);
  helper::AppendBytes(helper::ModulePath(nullptr) + L".args", record);
  return 0;
}
