// The bundle check: the plan of a bundle for 64-bit and 32-bit Windows and
// the findings that tell its author what will go wrong, before shipping.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "checker/core/findings.h"
#include "checker/core/windows_bits.h"
#include "platform/sim/sim_ini.h"

enum class ReportFormat { kText, kJson, kSarif, kGithub, kConcise, kGitlab, kJunit };

struct CheckOptions {
  std::string bundleFolder;         // as given on the command line (UTF-8)
  std::vector<std::string> moreFolders;  // the folders given after the first
  bool recursive = false;           // each folder given is a root to search for bundles
  WindowsBits windows = WindowsBits::kBoth;  // the plan and findings for these only
  bool json = false;                // the same as format kJson
  ReportFormat format = ReportFormat::kText;
  std::string base;                 // what SARIF and GitHub paths are relative to; "": here
  bool showSuppressed = false;
  bool fix = false;                 // rewrite Launcher.ini with the safe fixes
  bool diff = false;                // print those fixes as a unified diff, change nothing
  std::vector<std::string> ignore;  // finding ids left out
  bool werror = false;
  unsigned codepage = 1252;         // ANSI code page of the machines modelled
  bool codepageGiven = false;       // --codepage: ANSI text may be re-encoded from it
  std::string tool = "launcher-check";  // the name the tool's messages begin with
  sim::IniDialect iniDialect = sim::IniDialect::kWindows;  // whose INI reader the plan follows
  bool unattended = false;          // the bundle is shipped for quiet runs (/quiet)
  // --error, --warning, --info and the configuration's [severity], in the
  // order given: the last for an id holds.
  std::vector<std::pair<std::string, checker::RuleSetting>> ruleSettings;
  std::string helpUri;              // the bundle guide's address the reports link rules to
  bool unsafeFixes = false;         // --fix and --diff make the unsafe fixes too
  // The configuration file: given with --config, none with noConfig, else
  // .launcher-check.toml found by walking up from each folder checked.
  std::string configFile;
  bool noConfig = false;
  std::vector<std::string> exclude;  // folders left out (patterns, "/" between parts)
  std::string excludeBase;          // the folder the patterns are relative to
  std::vector<std::string> given;   // the options the command line gave, by name
  std::string baseline;             // report only the findings not in this file
  std::string writeBaseline;        // record the findings in this file
};

// Exit status: 0 no error, 1 at least one error (or a warning with werror),
// 2 the bundle could not be read; of several bundles, the worst.
int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

// The same on a bundle already read (its Launcher.ini bytes, its files).
struct BundleFolder;
int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err);
