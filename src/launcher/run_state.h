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
  std::u16string launcherDirectory;  // ends in a backslash, or empty
  std::u16string iniPath;
  std::u16string utilDllPath;
  std::u16string patchBranding;  // caption of every message box
  std::u16string branding;       // family name in the wording of the boxes
  platform::HMODULE utilDll = nullptr;
  StringList PendingEntries;
  StringList RunningApplications;
  StringList PatchedComponents;
  std::int32_t PatchedCount = 0;
};
