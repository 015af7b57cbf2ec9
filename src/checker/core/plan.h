// The plan of a bundle: what the launcher will do with it on each
// architecture, as the check shows it before the findings.
#pragma once

#include <string>
#include <vector>

namespace checker {

struct PlanEntry {
  std::string key;
  std::string file;            // what lies at the path
  std::string fileKind;        // the same as one word, for the JSON document
  std::string parameters;      // __TEMP__ shown as %TEMP%
  std::string parametersFrom;  // "Run64", "Run32", "Run" or "" (none)
  std::string application;     // display form; "" when none
  std::string family;          // the deciding marker, "" for none
  std::string windowClass;     // the running test: a class ...
  std::string windowTitle;     // ... or a title
  std::string uninstallSection;
  std::vector<std::string> uninstallKeys;
  std::string registryView;
  bool asksUtil = false;
  std::string whenRunning;
  std::string whenNotInstalled;
};

struct PlanArch {
  int windows = 64;
  std::string runSection;
  std::string why;
  std::vector<PlanEntry> entries;
};

struct Plan {
  std::string encoding;
  std::string caption;
  std::string familyName;
  std::string launcher;
  bool launcher64 = false;
  std::string util;
  bool utilUsable = false;
  std::vector<PlanArch> arches;
};

}  // namespace checker
