// launcher-check: what the launcher will do with a bundle, before shipping.
//   launcher-check [options] BUNDLE_FOLDER...       the plan and the findings
//   launcher-check preview [options] BUNDLE_FOLDER  one run on a described machine
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "checker/check.h"
#include "checker/preview.h"
#include "checker/text_utf.h"
#ifdef _WIN32
#include "platform/console.h"
#endif

namespace {

// The arguments in UTF-8.
int RunTool(int argc, char** argv) {
  CLI::App app{"Tells what the launcher will do with a bundle, and what will go wrong."};
  app.name("launcher-check");

  CheckOptions check;
  app.add_option("--windows", check.windows, "64 or 32: the plan for one architecture only")
      ->check(CLI::IsMember({64, 32}));
  std::string formatName = "text";
  CLI::Option* format =
      app.add_option("--format", formatName, "text (default), json, sarif or github")
          ->check(CLI::IsMember({"text", "json", "sarif", "github"}));
  app.add_flag("--json", check.json, "the same as --format json")->excludes(format);
  app.add_option("--base", check.base,
                 "the folder SARIF and GitHub paths are relative to (default: this one)");
  // One id per occurrence, so that the bundle folder is never taken for one.
  app.add_option("--ignore", check.ignore, "leave out the findings with this id (repeatable)")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--show-suppressed", check.showSuppressed,
               "list the findings that Launcher.ini's comments suppress");
  CLI::Option* fix =
      app.add_flag("--fix", check.fix, "make the safe fixes in Launcher.ini, then check again");
  app.add_flag("--diff", check.diff, "print the safe fixes as a unified diff; change nothing")
      ->excludes(fix);
  app.add_flag("--werror", check.werror, "a warning fails the check too");
  app.add_option("--codepage", check.codepage, "ANSI code page of the target machines");
  std::vector<std::string> folders;
  app.add_option("BUNDLE_FOLDER", folders, "the folders that hold Launcher.ini (one or more)");
  app.add_flag("--recursive", check.recursive,
               "check every folder below the folders given that holds a Launcher.ini");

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
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    // One line, as every failure of the tool.
    std::cerr << "launcher-check: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (previewCommand->parsed()) return RunPreview(preview, std::cout, std::cerr);
  const std::map<std::string, ReportFormat> formats = {{"text", ReportFormat::kText},
                                                       {"json", ReportFormat::kJson},
                                                       {"sarif", ReportFormat::kSarif},
                                                       {"github", ReportFormat::kGithub}};
  check.format = formats.at(formatName);
  if (!folders.empty()) {
    check.bundleFolder = folders.front();
    check.moreFolders.assign(folders.begin() + 1, folders.end());
  }
  if (check.bundleFolder.empty()) {
    std::cerr << "launcher-check: no bundle folder given (see --help)\n";
    return 2;
  }
  return RunCheck(check, std::cout, std::cerr);
}

int RunGuarded(int argc, char** argv) {
  try {
    const int status = RunTool(argc, argv);
    std::cout.flush();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "launcher-check: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "launcher-check: an unexpected failure\n";
  }
  return 2;
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16; the tool works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  platform::UseUtf8ConsoleOutput();
  platform::UseBinaryStandardStreams();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    std::u16string wide;
    for (const wchar_t* c = argv[i]; *c != 0; ++c) wide += static_cast<char16_t>(*c);
    arguments.push_back(Utf8(wide));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return RunGuarded(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunGuarded(argc, argv); }
#endif
