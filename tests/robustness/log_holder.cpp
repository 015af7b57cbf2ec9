// Holds a file open the way another program might, so that a run of the
// launcher meets it locked:
//   log_holder.exe /file:PATH /share:none|read|all /ready:FILE /stop:FILE [/timeout:MS]
// It opens PATH for reading and writing (the file must exist) with the
// sharing asked for, writes FILE of /ready: once the file is open, keeps it
// open until the /stop: file appears or the time-out (default 60 s) has
// passed, and only then closes it.  Exit code 0 when it held the file, 3 when
// the file could not be opened, 2 for a bad command line.
#include <windows.h>

#include <string>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::End);
  const std::wstring path = options.Text(L"file");
  const std::wstring share = options.Text(L"share");
  const std::wstring readyPath = options.Text(L"ready");
  const std::wstring stopPath = options.Text(L"stop");
  const unsigned long timeoutMs = options.Number(L"timeout", 60000);
  DWORD shareMode = 0;
  if (share == L"read") {
    shareMode = FILE_SHARE_READ;
  } else if (share == L"all") {
    shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (share != L"none") {
    return 2;
  }
  if (path.empty() || readyPath.empty() || stopPath.empty()) return 2;

  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, shareMode, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    helper::WriteWholeFile(readyPath, "error " + std::to_string(GetLastError()) + "\n");
    return 3;
  }
  helper::WriteWholeFile(readyPath, "held\n");

  helper::WaitForStop(stopPath, timeoutMs, [] { Sleep(10); });
  CloseHandle(file);
  return 0;
}
