// The run preview: the launcher's own logic run once on the simulated
// machine, filled from a bundle folder and a machine description.
#pragma once

#include <ostream>
#include <string>

#include "platform/sim/sim_ini.h"

struct PreviewOptions {
  std::string bundleFolder;  // as given on the command line (UTF-8)
  std::string machineFile;   // empty: the default machine
  std::string logFile;       // empty: launcher.log is shown only
  bool json = false;
  std::string tool = "launcher-check";  // the name the tool's messages begin with
  sim::IniDialect iniDialect = sim::IniDialect::kWindows;  // whose INI reader the machine has
  bool quiet = false;    // the run is started with /quiet
  std::string switches;  // more of the launcher's switches, as one command line
};

// Exit status: 0 the preview ran, 2 the bundle or the machine description
// could not be read.
int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err);
