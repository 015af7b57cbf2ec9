#include "checker/check.h"

#include <algorithm>

#include "checker/bundle.h"
#include "checker/check_run.h"
#include "checker/reads.h"
#include "checker/report.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"

namespace checker {

void Checker::Run() {
  DescribeBundle();
  CheckLinks();
  CheckMain();
  CheckBundleId();
  CheckEncoding();
  CheckSections();
  CheckUtil();
  if (options_.windows != 32) CheckArch(reads_.arch64);
  if (options_.windows != 64) CheckArch(reads_.arch32);
  findings_ = MergeFindings(findings_, options_.ignore, &ignored_);
}

}  // namespace checker

namespace {

// Where the simulated machine keeps the bundle: the launcher's own default.
constexpr char16_t kIniPath[] = u"C:\\Patches\\Launcher.ini";

}  // namespace

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  for (const std::string& id : options.ignore) {
    if (std::find(checker::KnownIds().begin(), checker::KnownIds().end(), id) ==
        checker::KnownIds().end()) {
      err << options.tool << ": --ignore " << id << ": no finding has this id\n";
      return 2;
    }
  }
  if (!sim::SetIniAnsiCodePage(options.codepage)) {
    err << options.tool << ": --codepage " << options.codepage
        << ": only 1252 and 65001 (UTF-8) are modelled\n";
    return 2;
  }
  BundleFolder bundle;
  std::string error;
  if (!LoadBundleFolder(options.bundleFolder, &bundle, &error)) {
    err << options.tool << ": " << error << "\n";
    return 2;
  }
  if (bundle.iniIsDirectory) {
    err << options.tool << ": " << options.bundleFolder
        << ": Launcher.ini is a folder: the launcher would read nothing and end without a box\n";
    return 2;
  }
  if (!bundle.hasIni) {
    err << options.tool << ": " << options.bundleFolder
        << ": no Launcher.ini: the launcher would end at once, without a box\n";
    return 2;
  }

  return CheckBundleFolder(options, bundle, out, err);
}

int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err) {
  if (!sim::SetIniAnsiCodePage(options.codepage)) {
    err << options.tool << ": --codepage " << options.codepage
        << ": only 1252 and 65001 (UTF-8) are modelled\n";
    return 2;
  }
  sim::ResetMachine();
  sim::AddFile(kIniPath, bundle.iniBytes);
  const LauncherReads reads = GatherReads(kIniPath);
  checker::Checker check(options, bundle, reads,
                         checker::IniLines(sim::IniDescribeLines(bundle.iniBytes)));
  check.Run();
  checker::WriteReport(options, check.plan(), check.findings(), check.ignored(), out);
  int errors = 0, warnings = 0;
  for (const checker::Finding& finding : check.findings()) {
    (finding.severity == checker::Severity::kError ? errors : warnings) += 1;
  }
  return errors > 0 || (options.werror && warnings > 0) ? 1 : 0;
}
