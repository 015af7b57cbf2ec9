// One check of one bundle: what the rules share (the options, the bundle,
// the launcher's reads, Launcher.ini's lines) and what they make (the plan
// and the findings).  Each file of rules/ holds the rules of one area.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/core/check.h"
#include "checker/core/findings.h"
#include "checker/rules/ini_lines.h"
#include "checker/core/plan.h"
#include "checker/rules/reads.h"
#include "checker/core/results.h"
#include "launcher/running_apps.h"

namespace checker {

// Of the names wanted, the one a name is written almost as: the same but
// for blanks and case, or two letters apart in a name of five or more, one
// in a shorter one; "" when none is, or the name is one of them.
std::u16string NearName(const std::u16string& written, const std::vector<std::u16string>& wanted);

class Checker {
 public:
  // otherDialectParse, where given, hands over the other dialect's parse of
  // Launcher.ini when the comparison of the dialects needs it.
  Checker(const CheckOptions& options, const BundleFolder& bundle, const LauncherReads& reads,
          IniLines lines,
          std::function<std::shared_ptr<const sim::IniProfile>()> otherDialectParse = {})
      : options_(options),
        bundle_(bundle),
        reads_(reads),
        lines_(std::move(lines)),
        otherDialectParse_(std::move(otherDialectParse)) {}

  // Every rule, then the findings merged.
  void Run();

  const Plan& plan() const { return plan_; }
  Plan TakePlan() { return std::move(plan_); }  // the plan, handed over once the run is done
  const std::vector<Finding>& findings() const { return findings_; }
  int ignored() const { return ignored_; }
  const std::vector<SuppressedFinding>& suppressed() const { return suppressed_; }

 private:
  void Add(RuleId rule, Severity severity, std::size_t line, WindowsBits windows,
           const std::string& message) {
    findings_.push_back({RuleOf(rule).id, severity, line, windows, message});
  }

  bool Wants(WindowsBits windows) const {
    return options_.windows == WindowsBits::kBoth || options_.windows == windows;
  }

  // main_section.cpp: the bundle as a whole.
  void DescribeBundle();
  void CheckMain();
  void CheckTools();

  // encoding.cpp
  void CheckEncoding();
  std::size_t LineOfOffset(std::size_t offset) const;
  std::string LineAsRead(std::size_t lineNumber) const;
  std::string RawLineUtf8(std::size_t lineNumber) const;
  std::string OtherReadingCodePages() const;

  // sections.cpp
  void CheckSections();
  bool IsRunSection(const std::u16string& name) const;
  bool IsUsedApplicationSection(const std::u16string& name) const;
  bool IsReadSection(const std::u16string& name) const;

  // unattended.cpp: what quiet runs add.
  void CheckBundleId();
  void CheckProcesses(const EntryReads& entry, std::size_t line, WindowsBits windows);
  void CheckProcessesNameNoLauncher();

  // names.cpp: names written almost as the launcher reads them.
  void CheckNearNames();

  // util.cpp
  void CheckUtil();
  bool HasMarrowfenEntry() const;
  void CheckSystemDllNames();

  // run.cpp: one architecture and its entries.
  void CheckArch(const ArchReads& arch);
  PlanEntry CheckEntry(const ArchReads& arch, const EntryReads& entry,
                       const std::u16string& listSection, WindowsBits windows);
  void CheckMarkers(const EntryReads& entry, const std::u16string& testName, ProductFamily family,
                    std::size_t line, WindowsBits windows);
  void CheckParameters(const EntryReads& entry, const sim::IniLine& valueLine, WindowsBits windows);
  void CheckSummaryHeight(const PlanArch& arch, const std::u16string& listSection);
  void CheckUnusedSection(const EntryReads& entry, const std::u16string& testName,
                          WindowsBits windows);
  std::string SectionNearHint(const std::u16string& wanted) const;

  // files.cpp
  void CheckLinks();
  void CheckFile(const ArchReads& arch, const EntryReads& entry, std::size_t line,
                 WindowsBits windows, PlanEntry* plan);
  std::string TwiceNamedHint(const std::string& relative) const;

  const CheckOptions& options_;
  const BundleFolder& bundle_;
  const LauncherReads& reads_;
  IniLines lines_;
  std::function<std::shared_ptr<const sim::IniProfile>()> otherDialectParse_;
  Plan plan_;
  std::vector<Finding> findings_;
  int ignored_ = 0;
  std::vector<SuppressedFinding> suppressed_;
  mutable std::set<std::u16string> usedSections_;
  // SectionNearHint's answers, and how many headers its looks went through.
  mutable std::unordered_map<std::u16string, std::string> sectionHints_;
  mutable std::size_t headerVisits_ = 0;
  mutable std::size_t hintComparisons_ = 0;
};

}  // namespace checker
