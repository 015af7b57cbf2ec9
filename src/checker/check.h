// The bundle check: the plan of a bundle for 64-bit and 32-bit Windows and
// the findings that tell its author what will go wrong, before shipping.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct CheckOptions {
  std::string bundleFolder;         // as given on the command line (UTF-8)
  int windows = 0;                  // 0: both, else 64 or 32
  bool json = false;
  std::vector<std::string> ignore;  // finding ids left out
  bool werror = false;
  unsigned codepage = 1252;         // ANSI code page of the machines modelled
  std::string tool = "launcher-check";  // the name the tool's messages begin with
  bool quiet = false;               // the bundle is shipped for quiet runs (/quiet)
};

// Exit status: 0 no error, 1 at least one error (or a warning with werror),
// 2 the bundle could not be read.
int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err);

// The same on a bundle already read (its Launcher.ini bytes, its files).
struct BundleFolder;
int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err);
