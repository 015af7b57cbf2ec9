// The preview's set-up: the one simulated machine filled from a bundle
// folder and a machine description, and what it set up, for the report.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/preview/machine_description.h"

namespace preview {

// The letters A to Z in small letters.
std::u16string Lower(std::u16string text);

// Latin-1 bytes (the log's one byte per character) as text.
std::u16string FromBytes(const std::string& bytes);

// What the preview set up, for its report.
struct Setting {
  int launcherBits = 32;
  std::string launcherFrom;  // why that build
  bool defaultInstalled = false;
  std::vector<InstalledKey> installed;
  std::u16string utilPath;
  bool utilPresent = false;
  std::string utilKind;  // what the file is, for the report
  bool utilLoadable = false;
  std::vector<std::string> utilExports;
  std::vector<std::string> notes;
  std::map<std::u16string, std::string> programNotes;  // by sim::FileKey: how the shell starts it
};

// Fills the one simulated machine; false with a problem when the run cannot
// be had on that machine.
bool FillMachine(const BundleFolder& bundle, const MachineDescription& d, Setting* setting,
                 std::string* problem);

}  // namespace preview
