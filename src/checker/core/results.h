// What the check of one bundle folder gives the reports: the folder as the
// reports name it, the plan, the findings left and those its Launcher.ini
// suppresses; or the one line that tells why the folder could not be checked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checker/core/findings.h"
#include "checker/core/plan.h"

namespace checker {

struct SuppressedFinding {
  Finding finding;
  std::size_t commentLine = 0;  // the comment that suppresses it
  std::string reason;
};

struct BundleResult {
  std::string folder;   // as given on the command line, or its root joined with the path below
  std::string iniName;  // Launcher.ini's name in the case of the file system
  std::string error;    // not empty: the folder could not be checked, and why (one line)
  Plan plan;
  std::vector<Finding> findings;
  std::vector<SuppressedFinding> suppressed;
  int ignored = 0;  // left out by --ignore
  int status = 0;   // the exit status this bundle alone gives

  int Errors() const;
  int Warnings() const;
  // Left out by --ignore or suppressed in Launcher.ini.
  int Ignored() const { return ignored + static_cast<int>(suppressed.size()); }
};

// A file of the bundle named as the reports name it: the folder as shown,
// joined by the separator it uses itself.
std::string ShownPath(const std::string& folder, const std::string& name);

}  // namespace checker

struct CheckOptions;
struct BundleFolder;

// The check of one folder, read from disk; of one already read.
checker::BundleResult CheckFolder(const CheckOptions& options, const std::string& folder);
checker::BundleResult CheckLoadedFolder(const CheckOptions& options, const BundleFolder& bundle);
