// One check of one bundle: what the rules share (the options, the bundle,
// the launcher's reads, Launcher.ini's lines) and what they make (the plan
// and the findings).  Each file of rules/ holds the rules of one area.
#pragma once

#include <cstddef>
#include <set>
#include <string>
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

class Checker {
 public:
  Checker(const CheckOptions& options, const BundleFolder& bundle, const LauncherReads& reads,
          IniLines lines)
      : options_(options), bundle_(bundle), reads_(reads), lines_(std::move(lines)) {}

  // Every rule, then the findings merged.
  void Run();

  const Plan& plan() const { return plan_; }
  Plan TakePlan() { return std::move(plan_); }  // the plan, handed over once the run is done
  const std::vector<Finding>& findings() const { return findings_; }
  int ignored() const { return ignored_; }
  const std::vector<SuppressedFinding>& suppressed() const { return suppressed_; }

 private:
  void Add(RuleId rule, Severity severity, std::size_t line, int windows,
           const std::string& message) {
    findings_.push_back({RuleOf(rule).id, severity, line, windows, message});
  }

  bool Wants(int windows) const { return options_.windows == 0 || options_.windows == windows; }

  // main_section.cpp: the bundle as a whole.
  void DescribeBundle();
  void CheckMain();
  void CheckTools();

  // encoding.cpp
  void CheckEncoding();
  std::size_t LineOfOffset(std::size_t offset) const;
  std::string LineAsRead(std::size_t lineNumber) const;
  std::string RawLineUtf8(std::size_t lineNumber) const;

  // sections.cpp
  void CheckSections();
  bool IsRunSection(const std::u16string& name) const;
  bool IsUsedApplicationSection(const std::u16string& name) const;
  bool IsReadSection(const std::u16string& name) const;

  // unattended.cpp: what quiet runs add.
  void CheckBundleId();
  void CheckProcesses(const EntryReads& entry, std::size_t line, int windows);
  void CheckProcessesNameNoLauncher();

  // util.cpp
  void CheckUtil();
  bool HasMarrowfenEntry() const;
  void CheckSystemDllNames();

  // run.cpp: one architecture and its entries.
  void CheckArch(const ArchReads& arch);
  PlanEntry CheckEntry(const ArchReads& arch, const EntryReads& entry,
                       const std::u16string& listSection, int windows);
  void CheckMarkers(const EntryReads& entry, const std::u16string& testName, ProductFamily family,
                    std::size_t line, int windows);
  void CheckParameters(const EntryReads& entry, const sim::IniLine& valueLine, int windows);
  void CheckSummaryHeight(const PlanArch& arch, const std::u16string& listSection);
  void CheckUnusedSection(const EntryReads& entry, const std::u16string& testName, int windows);
  std::string SectionNearHint(const std::u16string& wanted) const;

  // files.cpp
  void CheckLinks();
  void CheckFile(const ArchReads& arch, const EntryReads& entry, std::size_t line, int windows,
                 PlanEntry* plan);
  std::string TwiceNamedHint(const std::string& relative) const;

  const CheckOptions& options_;
  const BundleFolder& bundle_;
  const LauncherReads& reads_;
  IniLines lines_;
  Plan plan_;
  std::vector<Finding> findings_;
  int ignored_ = 0;
  std::vector<SuppressedFinding> suppressed_;
  mutable std::set<std::u16string> usedSections_;
};

}  // namespace checker
