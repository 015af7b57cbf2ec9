#include "checker/core/check.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/bundle/walk.h"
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
  CheckUtil();
  CheckSystemDllNames();
  if (options_.windows != 32) CheckArch(reads_.arch64);
  if (options_.windows != 64) CheckArch(reads_.arch32);
  for (const IniDialectDifference& d :
       FindIniDialectDifferences(bundle_.iniBytes, options_.codepage, options_.windows,
                                 options_.iniDialect, reads_)) {
    Add(RuleId::kIniDialect, Severity::kError, d.line, d.windows, d.message);
  }
  // Suppressions see every finding, those --ignore leaves out as well.
  findings_ = MergeFindings(findings_, {}, &ignored_);
  std::set<std::u16string> readWhole;
  for (const auto& section : reads_.uninstallKeys) readWhole.insert(Folded(section.first));
  ApplySuppressions(lines_.All(), readWhole, &findings_, &suppressed_);
  findings_ = MergeFindings(findings_, options_.ignore, &ignored_);
}

int BundleResult::Errors() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
    return f.severity == Severity::kError;
  }));
}

int BundleResult::Warnings() const { return static_cast<int>(findings.size()) - Errors(); }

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

bool CodePageModelled(const CheckOptions& options, std::ostream& err) {
  if (sim::IsModelledAnsiCodePage(options.codepage)) return true;
  err << options.tool << ": --codepage " << options.codepage
      << ": only 1252 and 65001 (UTF-8) are modelled\n";
  return false;
}

// The folders to check: those given, or with recursive the bundle folders
// below each.  A root that cannot be walked is one line on err.
std::vector<std::string> FoldersToCheck(const CheckOptions& options, std::ostream& err,
                                        int* status) {
  std::vector<std::string> given = {options.bundleFolder};
  given.insert(given.end(), options.moreFolders.begin(), options.moreFolders.end());
  if (!options.recursive) return given;
  std::vector<std::string> folders;
  for (const std::string& root : given) {
    std::vector<std::string> found;
    std::string error;
    if (!checker::FindBundleFolders(root, &found, &error)) {
      err << options.tool << ": " << error << "\n";
      *status = 2;
    } else if (found.empty()) {
      err << options.tool << ": " << root << ": no folder below it holds a Launcher.ini\n";
      *status = 2;
    }
    folders.insert(folders.end(), found.begin(), found.end());
  }
  return folders;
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
  sim::ResetMachine();
  sim::Machine().ini = reader;
  sim::Machine().listReads = false;
  // One parse for the launcher's reads and for the lines the findings point at.
  std::vector<sim::IniLine> lines;
  sim::AddIniFile(kIniPath, bundle.iniBytes, &lines);
  const LauncherReads reads = GatherReads(kIniPath);
  checker::Checker check(options, bundle, reads, checker::IniLines(std::move(lines)));
  check.Run();
  result.plan = check.TakePlan();
  result.findings = check.findings();
  result.suppressed = check.suppressed();
  result.ignored = check.ignored();
  result.status = result.Errors() > 0 || (options.werror && result.Warnings() > 0) ? 1 : 0;
  return result;
}

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  for (const std::string& id : options.ignore) {
    if (checker::FindRule(id) == nullptr) {
      err << options.tool << ": --ignore " << id << ": no finding has this id\n";
      return 2;
    }
  }
  if (!CodePageModelled(options, err)) return 2;
  int status = 0;
  const std::vector<std::string> folders = FoldersToCheck(options, err, &status);
  if (options.fix || options.diff) {
    return std::max(status, checker::RunFixes(options, folders, out, err));
  }
  std::vector<checker::BundleResult> results;
  for (const std::string& folder : folders) {
    results.push_back(CheckFolder(options, folder));
    if (!results.back().error.empty()) err << options.tool << ": " << results.back().error << "\n";
    status = std::max(status, results.back().status);
  }
  checker::WriteReport(options, results, out);
  return status;
}

int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err) {
  if (!CodePageModelled(options, err)) return 2;
  const checker::BundleResult result = CheckLoadedFolder(options, bundle);
  checker::WriteReport(options, {result}, out);
  return result.status;
}
