// What the launcher's own reads of Launcher.ini return, gathered once for
// both architectures through the same functions the launcher calls.  On the
// simulated machine for the check; under Wine, through the real reader, for
// the test that shows both readers give a bundle the same reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct EntryReads {
  std::u16string key;
  std::u16string parameters;        // as the patch phase reads them, before __TEMP__
  bool parametersFromArchSection;   // false: from [Run], or none at all
  std::u16string applicationName;   // from [Apps], in the case of the file
};

struct ArchReads {
  bool os64 = false;
  bool fromArchSection = false;  // the keys are those of [Run64]/[Run32], not [Run]
  std::vector<EntryReads> entries;
};

struct LauncherReads {
  std::u16string patchBranding;
  std::u16string branding;
  std::vector<std::u16string> runKeys;  // the key list of [Run] itself
  ArchReads arch64;
  ArchReads arch32;
  // The uninstall key names by section name (the lowercased application
  // name), for every entry whose application carries a product marker.
  std::map<std::u16string, std::vector<std::u16string>> uninstallKeys;
};

LauncherReads GatherReads(const std::u16string& iniPath);

// One line per read, every unit outside printable ASCII escaped: two readers
// agree on a bundle when these texts are equal.
std::string FormatReads(const LauncherReads& reads);
