// UtilPart.dll: a library that a test Util.dll (the UTIL_WITH_PART build)
// imports, lying beside it in the bundle folder, as a real Util.dll may need
// a library of its own.  Its load is noted as "part load" in Util.calls
// beside it, before the "load" of Util.dll itself.
#include <windows.h>

#include <string>

#include "helper_common.h"

extern "C" {

__declspec(dllexport) int UtilPartAnswer(int answer) { return answer; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    const std::wstring self = helper::ModulePath(instance);
    helper::AppendBytes(self.substr(0, self.find_last_of(L'\\') + 1) + L"Util.calls", "part load\n");
  }
  return TRUE;
}

}  // extern "C"
