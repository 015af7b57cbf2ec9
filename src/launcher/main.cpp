// Entry point of Launcher.exe.  None of the four arguments is read: the
// switches come from GetCommandLineW, which keeps the program's own name.
#include "launcher/driver.h"

extern "C" int PLATFORM_WINAPI wWinMain(void* /*instance*/, void* /*previousInstance*/,
                                       wchar_t* /*commandLine*/, int /*showCommand*/) {
  return RunLauncher();
}
