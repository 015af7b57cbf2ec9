// launcher-check: what the launcher will do with a bundle, before shipping.
//   launcher-check [options] BUNDLE_FOLDER          the plan and the findings
//   launcher-check preview [options] BUNDLE_FOLDER  one run on a described machine
#include <CLI/CLI.hpp>

#include <iostream>

#include "checker/check.h"
#include "checker/preview.h"

int main(int argc, char** argv) {
  CLI::App app{"Tells what the launcher will do with a bundle, and what will go wrong."};
  app.name("launcher-check");

  CheckOptions check;
  app.add_option("--windows", check.windows, "64 or 32: the plan for one architecture only")
      ->check(CLI::IsMember({64, 32}));
  app.add_flag("--json", check.json, "the plan and the findings as one JSON document");
  app.add_option("--ignore", check.ignore, "leave out the findings with this id (repeatable)");
  app.add_flag("--werror", check.werror, "a warning fails the check too");
  app.add_option("--codepage", check.codepage, "ANSI code page of the target machines");
  app.add_option("BUNDLE_FOLDER", check.bundleFolder, "the folder that holds Launcher.ini");

  PreviewOptions preview;
  CLI::App* previewCommand =
      app.add_subcommand("preview", "run the launcher's own code on a described machine");
  previewCommand->add_option("--machine", preview.machineFile, "the machine description (INI)");
  previewCommand->add_option("--log", preview.logFile, "write launcher.log's bytes to this file");
  previewCommand->add_flag("--json", preview.json, "the preview as one JSON document");
  previewCommand->add_option("BUNDLE_FOLDER", preview.bundleFolder, "the folder that holds Launcher.ini")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  if (previewCommand->parsed()) return RunPreview(preview, std::cout, std::cerr);
  if (check.bundleFolder.empty()) {
    std::cerr << "launcher-check: no bundle folder given (see --help)\n";
    return 2;
  }
  return RunCheck(check, std::cout, std::cerr);
}
