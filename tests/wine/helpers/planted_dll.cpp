// A library planted in a bundle folder under the name of a system library
// (version.dll, uxtheme.dll, ...), as an attacker who can write to the folder
// would.  When a process loads it, its DllMain appends "<process file>
// loaded <own file name>" to Planted.calls beside it.  It exports
// GetFileVersionInfoSizeW, as a copy of version.dll made to be taken for the
// real one would, so that a DLL that imports that function from version.dll
// loads with this copy in its place.
#include <windows.h>

#include <string>

#include "helper_common.h"

extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return 0;
}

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
