// Everything one run of the launcher knows; created by the entry point and
// handed to each phase, which reads and changes it in place.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/platform.h"

// Ordered, keeps duplicates, grows at the tail; an entry may be removed by
// position while the list is walked.
using StringList = std::list<std::u16string>;

struct RunState {
  std::u16string LauncherDirectory;  // ends in a backslash, or empty
  std::u16string IniPath;
  std::u16string UtilDllPath;
  std::u16string PatchBranding;  // caption of every message box
  std::u16string Branding;       // family name in the wording of the boxes
  platform::HMODULE UtilDll = nullptr;  // stays loaded until the process ends
  StringList PendingEntries;
  StringList RunningApplications;
  StringList PatchedComponents;
  std::int32_t PatchedCount = 0;
};
