// A library planted in a bundle folder under the name of a system library
// (version.dll, uxtheme.dll, ...), as an attacker who can write to the folder
// would.  It exports nothing; when a process loads it, its DllMain appends
// "<process file> loaded <own file name>" to Planted.calls beside it.
#include <windows.h>

#include <string>

#include "helper_common.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    const std::wstring self = helper::ModulePath(instance);
    const std::wstring process = helper::ModulePath(nullptr);
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
    helper::AppendBytes(folder + L"Planted.calls",
                        helper::ToUtf8(process.substr(process.find_last_of(L'\\') + 1)) +
                            " loaded " +
                            helper::ToUtf8(self.substr(self.find_last_of(L'\\') + 1)) + "\n");
  }
  return TRUE;
}
