#include "checker/core/check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#if defined(_GLIBCXX_HAS_GTHREADS)
#include <thread>
#endif
#include <unordered_map>
#include <set>
#include <utility>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/bundle/walk.h"
#include "checker/core/baseline.h"
#include "checker/core/check_text.h"
#include "checker/core/config_file.h"
#include "checker/core/text_utf.h"
#include "checker/rules/check_run.h"
#include "checker/fix/fix.h"
#include "checker/rules/ini_dialects.h"
#include "checker/rules/reads.h"
#include "checker/report/report.h"
#include "checker/rules/suppressions.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"

namespace checker {

void Checker::Run() {
  DescribeBundle();
  CheckLinks();
  CheckMain();
  CheckTools();
  CheckBundleId();
  CheckProcessesNameNoLauncher();
  CheckEncoding();
  CheckSections();
  CheckNearNames();
  CheckUtil();
  CheckSystemDllNames();
  if (options_.windows != WindowsBits::k32) CheckArch(reads_.arch64);
  if (options_.windows != WindowsBits::k64) CheckArch(reads_.arch32);
  for (const IniDialectDifference& d :
       FindIniDialectDifferences(bundle_.iniBytes, options_.codepage, options_.windows,
                                 options_.iniDialect, reads_,
                                 otherDialectParse_ ? otherDialectParse_() : nullptr)) {
    Add(RuleId::kIniDialect, Severity::kError, d.line, d.windows, d.message);
  }
  // Suppressions see every finding, those --ignore leaves out as well.
  findings_ = MergeFindings(findings_, {}, &ignored_);
  std::set<std::u16string> readWhole;
  for (const auto& section : reads_.uninstallKeys) readWhole.insert(Folded(section.first));
  ApplySuppressions(lines_.All(), readWhole, &findings_, &suppressed_);
  findings_ = MergeFindings(findings_, options_.ignore, &ignored_);
  ApplyRuleSettings(options_.ruleSettings, &findings_, &ignored_);
}

int BundleResult::Errors() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
    return f.severity == Severity::kError;
  }));
}

int BundleResult::Warnings() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
    return f.severity == Severity::kWarning;
  }));
}

int BundleResult::Infos() const {
  return static_cast<int>(findings.size()) - Errors() - Warnings();
}

std::string ShownPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  const bool backslash =
      folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
  return folder + (backslash ? "\\" : "/") + name;
}

}  // namespace checker

namespace {

// Where the simulated machine keeps the bundle: the launcher's own default.
constexpr char16_t kIniPath[] = u"C:\\Patches\\Launcher.ini";

// A parse of the file's bytes made on a thread of its own where the build
// has threads and the code page is one the reader decodes without a table
// (tables are made on first use, by one thread), else when asked for.
class BackgroundIniParse {
 public:
  BackgroundIniParse(const sim::IniOptions& options, const std::string& bytes)
      : options_(options), bytes_(bytes) {
#if defined(_GLIBCXX_HAS_GTHREADS)
    if (options.ansiCodePage == 1252 || options.ansiCodePage == 65001) {
      thread_ = std::thread([this] { parse_ = sim::IniParse(options_, bytes_); });
    }
#endif
  }
  ~BackgroundIniParse() { Wait(); }
  BackgroundIniParse(const BackgroundIniParse&) = delete;
  BackgroundIniParse& operator=(const BackgroundIniParse&) = delete;

  std::shared_ptr<const sim::IniProfile> Get() {
    Wait();
    if (parse_ == nullptr) parse_ = sim::IniParse(options_, bytes_);
    return parse_;
  }

 private:
  void Wait() {
#if defined(_GLIBCXX_HAS_GTHREADS)
    if (thread_.joinable()) thread_.join();
#endif
  }

  const sim::IniOptions options_;
  const std::string& bytes_;
  std::shared_ptr<const sim::IniProfile> parse_;
#if defined(_GLIBCXX_HAS_GTHREADS)
  std::thread thread_;
#endif
};

bool CodePageModelled(const CheckOptions& options, std::ostream& err) {
  if (sim::IsModelledAnsiCodePage(options.codepage)) return true;
  err << options.tool << ": --codepage " << options.codepage
      << ": only 65001 (UTF-8) and the Windows ANSI code pages (874, 932, 936, 949, 950, "
         "1250 to 1258) are modelled\n";
  return false;
}

std::vector<std::string> FolderList(const CheckOptions& options) {
  std::vector<std::string> given = {options.bundleFolder};
  given.insert(given.end(), options.moreFolders.begin(), options.moreFolders.end());
  return given;
}

// A Launcher.ini named on the command line stands for its bundle folder.
std::string BundleOfArgument(const std::string& argument) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path = fs::u8path(argument);
  if (!fs::is_regular_file(path, ec)) return argument;
  std::string name = path.filename().u8string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name != "launcher.ini") return argument;
  const std::size_t cut = argument.find_last_of(
#ifdef _WIN32
      "/\\"
#else
      "/"
#endif
  );
  if (cut == std::string::npos) return ".";
  return cut == 0 ? argument.substr(0, 1) : argument.substr(0, cut);
}

// The folders to check: those given (a Launcher.ini named stands for its
// bundle folder), or with recursive what the walk finds below each, the
// folders it could not search included.
std::vector<checker::WalkItem> FoldersToCheck(const CheckOptions& options) {
  std::vector<std::string> given;
  for (const std::string& named : FolderList(options)) {
    const std::string folder = BundleOfArgument(named);
    // Two names of one bundle's Launcher.ini (as a hook may hand them over)
    // check it once.
    if (folder == named || std::find(given.begin(), given.end(), folder) == given.end()) {
      given.push_back(folder);
    }
  }
  std::vector<checker::WalkItem> items;
  for (const std::string& root : given) {
    if (!options.recursive) {
      items.push_back({root, ""});
      continue;
    }
    std::vector<checker::WalkItem> found = checker::FindBundleFolders(root);
    items.insert(items.end(), found.begin(), found.end());
  }
  return items;
}

}  // namespace

checker::BundleResult CheckFolder(const CheckOptions& options, const std::string& folder) {
  checker::BundleResult result;
  result.folder = folder;
  result.status = 2;
  BundleFolder bundle;
  if (!LoadBundleFolder(folder, &bundle, &result.error)) return result;
  if (bundle.iniIsDirectory) {
    result.error = folder +
                   ": Launcher.ini is a folder: the launcher would read nothing and end without a "
                   "box";
    return result;
  }
  if (!bundle.hasIni) {
    result.error = folder + ": no Launcher.ini: the launcher would end at once, without a box";
    return result;
  }
  return CheckLoadedFolder(options, bundle);
}

checker::BundleResult CheckLoadedFolder(const CheckOptions& options, const BundleFolder& bundle) {
  checker::BundleResult result;
  result.folder = bundle.folder;
  const BundleFile* ini = bundle.Find("Launcher.ini");
  result.iniName = ini != nullptr ? ini->name : "Launcher.ini";
  const sim::IniOptions reader{options.iniDialect, options.codepage};
  // The other dialect's parse, for the comparison of the two readers, is
  // made meanwhile on a thread of its own.
  BackgroundIniParse otherParse({OtherIniDialect(options.iniDialect), options.codepage},
                                bundle.iniBytes);
  sim::ResetMachine();
  sim::Machine().ini = reader;
  sim::Machine().listReads = false;
  // One parse for the launcher's reads and for the lines the findings point at.
  std::vector<sim::IniLine> lines;
  const std::shared_ptr<const sim::IniProfile> parse =
      sim::AddIniFile(kIniPath, bundle.iniBytes, &lines);
  // A baseline knows a finding by its line's text: the text as the launcher
  // reads it, kept for each line number before the lines are handed over.
  std::unordered_map<std::size_t, std::string> texts;
  if (!options.baseline.empty() || !options.writeBaseline.empty()) {
    for (const sim::IniLine& line : lines) {
      texts.emplace(line.line, line.isHeader ? "[" + Utf8(line.name) + "]"
                                             : Utf8(line.name) +
                                                   (line.hasValue ? "=" + Utf8(line.value) : ""));
    }
  }
  const LauncherReads reads = GatherReads(kIniPath);
  checker::Checker check(options, bundle, reads, checker::IniLines(std::move(lines), parse),
                         [&otherParse] { return otherParse.Get(); });
  check.Run();
  result.plan = check.TakePlan();
  result.findings = check.findings();
  result.suppressed = check.suppressed();
  result.ignored = check.ignored();
  if (!texts.empty()) {
    for (const checker::Finding& finding : result.findings) {
      const auto found = texts.find(finding.line);
      result.lineTexts.push_back(found != texts.end() ? found->second : "");
    }
  }
  result.werror = options.werror;
  result.status = result.Errors() > 0 || (options.werror && result.Warnings() > 0) ? 1 : 0;
  return result;
}

namespace {

// The options for one folder: the command line's, and where it left them,
// those of the configuration file that holds for the folder.  False, with
// the line on err, when that file is at fault.
bool OptionsForFolder(const CheckOptions& given, const std::string& folder, CheckOptions* options,
                      std::ostream& err) {
  *options = given;
  if (given.noConfig) return true;
  const std::string file =
      !given.configFile.empty() ? given.configFile : checker::FindConfigFile(folder);
  if (file.empty()) return true;
  std::string error;
  if (!checker::ApplyConfigFile(file, options, &error)) {
    err << given.tool << ": " << error << "\n";
    return false;
  }
  return true;
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::u8path(path), ec);
}

}  // namespace

int RunCheck(const CheckOptions& given, std::ostream& out, std::ostream& err) {
  for (const std::string& id : given.ignore) {
    if (checker::FindRule(id) == nullptr) {
      err << given.tool << ": --ignore " << id << ": no finding has this id\n";
      return 2;
    }
  }
  if (!given.base.empty() && !FolderExists(given.base)) {
    err << given.tool << ": --base " << given.base << ": no such folder\n";
    return 2;
  }
  if (!given.configFile.empty() && !std::filesystem::is_regular_file(
                                       std::filesystem::u8path(given.configFile))) {
    err << given.tool << ": --config " << given.configFile << ": no such file\n";
    return 2;
  }
  // What holds for the whole run (the format, the links to the guide, the
  // baseline) is set by the configuration of the first folder given.
  CheckOptions options;
  if (!OptionsForFolder(given, BundleOfArgument(given.bundleFolder), &options, err)) return 2;
  if (!CodePageModelled(options, err)) return 2;
  int status = 0;
  const std::vector<checker::WalkItem> items = FoldersToCheck(options);
  if (options.fix || options.diff) {
    std::vector<std::string> folders;
    for (const checker::WalkItem& item : items) {
      if (item.problem.empty()) {
        folders.push_back(item.folder);
      } else {
        err << options.tool << ": " << checker::Visible(item.problem) << "\n";
        status = 2;
      }
    }
    return std::max(status, checker::RunFixes(options, folders, out, err));
  }
  std::vector<checker::BundleResult> results;
  for (const checker::WalkItem& item : items) {
    if (!item.problem.empty()) {
      results.emplace_back();
      results.back().folder = item.folder;
      results.back().error = item.problem;
      results.back().status = 2;
    } else {
      CheckOptions own;
      if (!OptionsForFolder(given, item.folder, &own, err)) return 2;
      own.format = options.format;
      own.baseline = options.baseline;
      own.writeBaseline = options.writeBaseline;
      if (checker::FolderExcluded(own, item.folder)) continue;
      if (!CodePageModelled(own, err)) return 2;
      results.push_back(CheckFolder(own, item.folder));
    }
    if (!results.back().error.empty()) {
      err << options.tool << ": " << checker::Visible(results.back().error) << "\n";
    }
    status = std::max(status, results.back().status);
  }
  if (!options.writeBaseline.empty()) {
    const std::vector<checker::BaselineEntry> entries =
        checker::BaselineEntries(results, options.writeBaseline);
    std::ofstream file(std::filesystem::u8path(options.writeBaseline), std::ios::binary);
    file << checker::BaselineJson(entries);
    file.close();
    if (!file) {
      err << options.tool << ": " << options.writeBaseline << ": the baseline cannot be written\n";
      return 2;
    }
    err << options.tool << ": " << options.writeBaseline << ": " << entries.size()
        << " finding(s) recorded\n";
    return status == 2 ? 2 : 0;
  }
  if (!options.baseline.empty()) {
    std::vector<checker::BaselineEntry> entries;
    std::string error;
    if (!checker::ReadBaseline(options.baseline, &entries, &error)) {
      err << options.tool << ": " << error << "\n";
      return 2;
    }
    std::vector<checker::BaselineEntry> stale;
    checker::ApplyBaseline(entries, options.baseline, &results, &stale);
    for (const checker::BaselineEntry& entry : stale) {
      err << options.tool << ": note: " << options.baseline << ": " << entry.rule << " in "
          << entry.file << " (" << entry.text
          << ") is no longer found: write the baseline anew to drop it\n";
    }
    status = 0;
    for (const checker::BundleResult& result : results) status = std::max(status, result.status);
  }
  checker::WriteReport(options, results, out);
  const ReportFormat format = options.json ? ReportFormat::kJson : options.format;
  const char* summary = std::getenv("GITHUB_STEP_SUMMARY");
  if (format == ReportFormat::kGithub && summary != nullptr && *summary != 0 &&
      !checker::AppendStepSummary(options, results, summary)) {
    err << options.tool << ": GITHUB_STEP_SUMMARY " << checker::Visible(summary)
        << ": the job summary cannot be written\n";
    status = 2;
  }
  return status;
}

int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err) {
  if (!CodePageModelled(options, err)) return 2;
  const checker::BundleResult result = CheckLoadedFolder(options, bundle);
  checker::WriteReport(options, {result}, out);
  return result.status;
}
