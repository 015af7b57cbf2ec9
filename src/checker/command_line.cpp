#include "checker/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>

#include "checker/core/check.h"
#include "checker/core/findings.h"
#include "checker/preview/preview.h"

namespace {

struct OptionSpec {
  const char* name;
  bool takesValue;
};

// What each side of the tool knows; CLI11 reads the values, these lists tell
// which argument is at fault when an option stands on the wrong side.
const OptionSpec kCheckOptions[] = {
    {"--windows", true},   {"--json", false},        {"--format", true},
    {"--base", true},      {"--ignore", true},       {"--show-suppressed", false},
    {"--fix", false},      {"--diff", false},        {"--werror", false},
    {"--codepage", true},  {"--ini-dialect", true},  {"--recursive", false},
    {"--quiet", false},    {"--help", false},        {"-h", false}};
const OptionSpec kPreviewOptions[] = {
    {"--machine", true}, {"--log", true},   {"--json", false},      {"--ini-dialect", true},
    {"--quiet", false},  {"--switches", true}, {"--help", false},   {"-h", false}};

// --ini-dialect: whose INI reader the simulated machine has.
const std::map<std::string, sim::IniDialect> kIniDialects = {
    {"windows", sim::IniDialect::kWindows}, {"wine", sim::IniDialect::kWine}};
constexpr char kIniDialectHelp[] =
    "windows (default) or wine: read Launcher.ini as that INI reader does";

template <std::size_t N>
const OptionSpec* Find(const OptionSpec (&specs)[N], const std::string& name) {
  for (const OptionSpec& option : specs) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// A name on Windows holds no quote; one there was made by a backslash before
// the closing quote, which the command line takes as a quote of the name.
std::string QuoteHint(const std::string& argument, const ToolStyle& style) {
  if (!style.windows || argument.find('"') == std::string::npos) return "";
  return ": no Windows name holds a quote; a backslash before the closing quote (\"...\\\") makes "
         "the quote part of the name: leave that backslash out or double it (\"C:\\Bundle\" or "
         "\"C:\\Bundle\\\\\")";
}

// The arguments read the way the parser will read them: the error of the
// first that stands where it does not belong, or "".  CLI11 then reads the
// values of those that do.
std::string MisplacedArgument(const std::vector<std::string>& arguments, const ToolStyle& style) {
  const std::string& tool = style.name;
  bool inPreview = false;
  std::vector<std::string> checkOptionsSeen;
  std::string folder;
  std::string previous;  // the option just before this argument and its value
  bool folderAfterIgnore = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") break;  // the rest are names, whatever they look like
    if (argument.size() > 1 && argument[0] == '-') {
      const std::string name = argument.substr(0, argument.find('='));
      const OptionSpec* known = inPreview ? Find(kPreviewOptions, name) : Find(kCheckOptions, name);
      if (known == nullptr) {
        if (inPreview && Find(kCheckOptions, name) != nullptr) {
          return name + ": an option of the check, not of the preview (the preview takes "
                        "--machine, --log, --json, --ini-dialect, --quiet and --switches; the "
                        "machine description sets its Windows)";
        }
        if (!inPreview && Find(kPreviewOptions, name) != nullptr) {
          return name + ": an option of the preview: write it after \"preview\" (" + tool +
                 " preview " + name + " ... BUNDLE_FOLDER)";
        }
        return argument + ": no such option (see --help)";
      }
      if (!inPreview && name != "--help" && name != "-h") checkOptionsSeen.push_back(name);
      previous = name;
      if (known->takesValue && argument.find('=') == std::string::npos) {
        if (i + 1 == arguments.size()) return name + ": needs a value (see --help)";
        ++i;
      }
      continue;
    }
    if (!inPreview && argument == "preview" && folder.empty()) {
      inPreview = true;
      if (!checkOptionsSeen.empty()) {
        const std::string& name = checkOptionsSeen.front();
        if (name == "--json") {
          return "--json: written before \"preview\": write " + tool +
                 " preview --json BUNDLE_FOLDER";
        }
        if (const OptionSpec* both = Find(kPreviewOptions, name)) {
          return name + ": written before \"preview\": write " + tool + " preview " + name +
                 (both->takesValue ? " VALUE" : "") + " BUNDLE_FOLDER";
        }
        return name + ": written before \"preview\", and an option of the check only";
      }
      continue;
    }
    if (!folder.empty()) {
      // "--ignore A B FOLDER": B, an id taken for a folder, is the one at fault.
      if (folderAfterIgnore && checker::FindRule(folder) != nullptr) {
        return folder + ": a second id after one --ignore, or a bundle folder before " +
               argument + "; --ignore takes one id: write --ignore A --ignore B, or --ignore A,B";
      }
      // The check takes many folders; the preview one.
      if (inPreview) return argument + ": a second bundle folder (the first is " + folder + ")";
    }
    if (!inPreview && i + 1 < arguments.size() && arguments[i + 1] == "preview") {
      return argument + ": a bundle folder before \"preview\": write " + tool +
             " preview [options] BUNDLE_FOLDER";
    }
    if (folder.empty()) {
      folder = argument;
      folderAfterIgnore = previous == "--ignore";
    }
    previous.clear();
  }
  return "";
}

}  // namespace

ToolStyle NativeToolStyle() {
#ifdef _WIN32
  return {"LauncherCheck", true};
#else
  return {"launcher-check", false};
#endif
}

int RunCommandLine(const std::vector<std::string>& given, const ToolStyle& style,
                   std::ostream& out, std::ostream& err) {
  std::vector<std::string> arguments = given;
  // "/?" asks a Windows tool for its help, wherever it stands.
  if (style.windows) std::replace(arguments.begin(), arguments.end(), std::string("/?"),
                                  std::string("--help"));

  CLI::App app{"Tells what the launcher will do with a bundle, and what will go wrong."};
  app.name(style.name);

  CheckOptions check;
  check.tool = style.name;
  app.add_option("--windows", check.windows, "64 or 32: the plan for one architecture only")
      ->check(CLI::IsMember({64, 32}));
  std::string formatName = "text";
  CLI::Option* format =
      app.add_option("--format", formatName, "text (default), json, sarif or github")
          ->check(CLI::IsMember({"text", "json", "sarif", "github"}));
  app.add_flag("--json", check.json, "the same as --format json")->excludes(format);
  app.add_option("--base", check.base,
                 "the folder SARIF and GitHub paths are relative to (default: this one)");
  // One id per occurrence, or a comma list, so that the bundle folder is
  // never taken for an id.
  app.add_option("--ignore", check.ignore,
                 "leave out the findings with this id; repeat --ignore, or list the ids with commas")
      ->expected(1)
      ->allow_extra_args(false)
      ->delimiter(',')
      ->option_text("ID[,ID...]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--show-suppressed", check.showSuppressed,
               "list the findings that Launcher.ini's comments suppress");
  CLI::Option* fix =
      app.add_flag("--fix", check.fix, "make the safe fixes in Launcher.ini, then check again");
  app.add_flag("--diff", check.diff, "print the safe fixes as a unified diff; change nothing")
      ->excludes(fix);
  app.add_flag("--werror", check.werror, "a warning fails the check too");
  app.add_flag("--quiet", check.quiet,
               "the bundle is shipped for quiet runs: warn of tested applications without "
               "[Processes]");
  app.add_option("--codepage", check.codepage, "ANSI code page of the target machines");
  app.add_option("--ini-dialect", check.iniDialect, kIniDialectHelp)
      ->transform(CLI::CheckedTransformer(kIniDialects));
  std::vector<std::string> folders;
  app.add_option("BUNDLE_FOLDER", folders, "the folders that hold Launcher.ini (one or more)");
  app.add_flag("--recursive", check.recursive,
               "check every folder below the folders given that holds a Launcher.ini");

  PreviewOptions preview;
  preview.tool = style.name;
  CLI::App* previewCommand =
      app.add_subcommand("preview", "run the launcher's own code on a described machine");
  previewCommand->add_option("--machine", preview.machineFile, "the machine description (INI)");
  previewCommand->add_option("--log", preview.logFile, "write launcher.log's bytes to this file");
  previewCommand->add_flag("--json", preview.json, "the preview as one JSON document");
  previewCommand->add_option("--ini-dialect", preview.iniDialect, kIniDialectHelp)
      ->transform(CLI::CheckedTransformer(kIniDialects));
  previewCommand->add_flag("--quiet", preview.quiet, "the launcher is started with /quiet");
  previewCommand->add_option("--switches", preview.switches,
                             "more of the launcher's switches, as its command line has them");
  previewCommand->add_option("BUNDLE_FOLDER", preview.bundleFolder, "the folder that holds Launcher.ini")
      ->required();

  const bool help = std::find(arguments.begin(), arguments.end(), "--help") != arguments.end() ||
                    std::find(arguments.begin(), arguments.end(), "-h") != arguments.end();
  if (!help) {
    const std::string misplaced = MisplacedArgument(arguments, style);
    if (!misplaced.empty()) {
      err << style.name << ": " << misplaced << "\n";
      return 2;
    }
  }
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help
    // One line, as every failure of the tool.
    err << style.name << ": " << e.what() << " (see --help)\n";
    return 2;
  }
  const std::map<std::string, ReportFormat> formats = {{"text", ReportFormat::kText},
                                                       {"json", ReportFormat::kJson},
                                                       {"sarif", ReportFormat::kSarif},
                                                       {"github", ReportFormat::kGithub}};
  check.format = formats.at(formatName);
  if (!folders.empty()) {
    check.bundleFolder = folders.front();
    check.moreFolders.assign(folders.begin() + 1, folders.end());
  }
  const std::string& folder = previewCommand->parsed() ? preview.bundleFolder : check.bundleFolder;
  if (folder.empty()) {
    err << style.name << ": no bundle folder given (see --help)\n";
    return 2;
  }
  std::vector<const std::string*> paths = {&preview.machineFile, &preview.logFile};
  if (previewCommand->parsed()) {
    paths.push_back(&preview.bundleFolder);
  } else {
    for (const std::string& named : folders) paths.push_back(&named);
  }
  for (const std::string* path : paths) {
    const std::string hint = QuoteHint(*path, style);
    if (!hint.empty()) {
      err << style.name << ": " << *path << hint << "\n";
      return 2;
    }
  }
  if (previewCommand->parsed()) return RunPreview(preview, out, err);
  return RunCheck(check, out, err);
}
