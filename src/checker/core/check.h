// The bundle check: the plan of a bundle for 64-bit and 32-bit Windows and
// the findings that tell its author what will go wrong, before shipping.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/sim_ini.h"

enum class ReportFormat { kText, kJson, kSarif, kGithub };

struct CheckOptions {
  std::string bundleFolder;         // as given on the command line (UTF-8)
  std::vector<std::string> moreFolders;  // the folders given after the first
  bool recursive = false;           // each folder given is a root to search for bundles
  int windows = 0;                  // 0: both, else 64 or 32
  bool json = false;                // the same as format kJson
  ReportFormat format = ReportFormat::kText;
  std::string base;                 // what SARIF and GitHub paths are relative to; "": here
  bool showSuppressed = false;
  bool fix = false;                 // rewrite Launcher.ini with the safe fixes
  bool diff = false;                // print those fixes as a unified diff, change nothing
  std::vector<std::string> ignore;  // finding ids left out
  bool werror = false;
  unsigned codepage = 1252;         // ANSI code page of the machines modelled
  std::string tool = "launcher-check";  // the name the tool's messages begin with
  sim::IniDialect iniDialect = sim::IniDialect::kWindows;  // whose INI reader the plan follows
  bool quiet = false;               // the bundle is shipped for quiet runs (/quiet)
};

// Exit status: 0 no error, 1 at least one error (or a warning with werror),
// 2 the bundle could not be read; of several bundles, the worst.
int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

// The same on a bundle already read (its Launcher.ini bytes, its files).
struct BundleFolder;
int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err);
