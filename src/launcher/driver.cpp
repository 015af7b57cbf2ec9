#include "launcher/driver.h"

#include <vector>

#include "config/launcher_ini.h"
#include "launcher/patches.h"
#include "launcher/running_apps.h"
#include "probes/arch.h"
#include "support/log.h"
#include "support/paths.h"

int RunLauncher() {
  LogEnter(u"wWinMain");
  {
    RunState state;
    DriveRun(state);
  }
  LogLeave(u"wWinMain");
  return 0;
}

void DriveRun(RunState& state) {
  state.launcherDirectory = GetModuleDirectory();
  state.iniPath = state.launcherDirectory + u"Launcher.ini";
  LogMessage(u"Ini file path : " + state.iniPath);
  state.utilDllPath = state.launcherDirectory + u"Util.dll";
  LogMessage(u"Util dll file path : " + state.utilDllPath);

  // Way out A.
  if (platform::GetFileAttributesW(state.iniPath.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
    LogMessage(u"There is no INI-file, or the program cannot access it: " + state.iniPath);
    return;
  }

  state.patchBranding = ReadIniValue(state.iniPath, u"Main", u"PatchBranding");
  state.branding = ReadIniValue(state.iniPath, u"Main", u"Branding");

  for (std::u16string& key : ReadRunKeys(state.iniPath, GetArch())) {
    state.PendingEntries.push_back(std::move(key));
  }

  // Way out B.
  if (state.PendingEntries.empty()) {
    LogMessage(GetArch() ? u"No section or No entries for this section: [Run/Run64]"
                         : u"No section or No entries for this section: [Run/Run32]");
    return;
  }

  // Loaded only once there is something to check; it stays loaded until the
  // process ends.
  state.utilDll = platform::LoadLibraryW(state.utilDllPath.c_str());

  CheckRunningApplications(state);

  // Way out C.
  if (!state.RunningApplications.empty()) {
    ReportRunningApplications(state.RunningApplications, state.patchBranding);
    state.RunningApplications.clear();
    return;
  }

  // Way out D.
  RunPatches(state);
}
