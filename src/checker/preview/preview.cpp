/*
 * Carries one preview from its input files to its report. The machine description is read first,
 * since its folder, command line and answers shape the simulated machine; the bundle is loaded
 * next, and both fill that one global machine. The launcher then runs on it, and what the machine
 * recorded goes into a RunSeen, which feeds the log file and the report. A failure along the way
 * returns 2 before any report is written.
 */
#include "checker/preview/preview.h"

#include <fstream>

#include "checker/bundle/bundle.h"
#include "checker/preview/machine_description.h"
#include "checker/preview/report.h"
#include "checker/preview/run.h"
#include "checker/preview/setup.h"
#include "checker/core/text_utf.h"
#include "launcher/driver.h"
#include "platform/sim/sim_machine.h"

using preview::RunSeen;
using preview::Setting;

int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  MachineDescription description;
  if (!options.machineFile.empty()) {
    DescriptionError error;
    if (!ReadMachineDescription(options.machineFile, &description, &error)) {
      err << options.tool << ": " << options.machineFile;
      if (error.line > 0) err << ":" << error.line;
      err << ": error: " << error.message << "\n";
      return 2;
    }
  }
  // The preview's own switches follow those of the description.
  for (const std::string& given : {std::string(options.quiet ? "/quiet" : ""), options.switches}) {
    if (given.empty()) continue;
    // The space goes in only between two parts, so /quiet on an empty description gives "/quiet"
    // with no leading blank.
    if (!description.commandLine.empty()) description.commandLine += u' ';
    description.commandLine += FromUtf8(given);
  }
  BundleFolder bundle;
  std::string problem;
  if (!LoadBundleFolder(options.bundleFolder, &bundle, &problem)) {
    err << options.tool << ": " << problem << "\n";
    return 2;
  }
  Setting setting;
  if (!preview::FillMachine(bundle, description, &setting, &problem)) {
    err << options.tool << ": " << problem << "\n";
    return 2;
  }
  sim::Machine().ini.dialect = options.iniDialect;

  RunOutcome outcome;
  const int exitCode = RunLauncher(&outcome);

  RunSeen run = preview::ReadRun(setting, description.answers.size());
  // WayOutOf reads run.iniPath and run.starts, so both have to be filled before it is called.
  run.iniPath = description.folder + u"Launcher.ini";
  run.wayOut = preview::WayOutOf(outcome, run, description.windows == 64);
  run.exitCode = exitCode;
  if (!options.logFile.empty()) {
    std::ofstream log(options.logFile, std::ios::binary | std::ios::trunc);
    log << run.logBytes;
    // A full disk shows only when the last bytes leave the buffer.
    log.close();
    if (log.fail()) {
      err << options.tool << ": " << options.logFile << ": cannot be written\n";
      return 2;
    }
  }
  if (options.json) {
    preview::WriteJson(out, options, description, setting, run);
  } else {
    preview::PrintText(out, options, description, setting, run);
  }
  // The launcher's own exit code is only reported; it does not become the tool's status.
  return 0;
}
