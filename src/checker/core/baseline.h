// A baseline: the findings a repository had when it adopted the checker,
// recorded so that later checks report only the new ones.  Each entry is a
// finding's id, its Launcher.ini (relative to the baseline file's folder)
// and the text of its line as the launcher reads it, not the line's number:
// lines added above it do not make it new.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "checker/core/results.h"

namespace checker {

struct BaselineEntry {
  std::string rule;
  std::string file;  // relative to the baseline's folder, "/" between parts
  std::string text;  // the line's text; for a finding without a line, its message
};

// The entries of the findings of these results, in their order.
std::vector<BaselineEntry> BaselineEntries(const std::vector<BundleResult>& results,
                                           const std::string& baselinePath);

// The baseline as JSON bytes; read back.  False, with one line in *error,
// when the file cannot be read or is not a baseline.
std::string BaselineJson(const std::vector<BaselineEntry>& entries);
bool ReadBaseline(const std::string& path, std::vector<BaselineEntry>* entries, std::string* error);

// Leaves out of the results every finding the baseline holds (each entry
// answers for one finding); the entries that answered for none are left in
// *stale.
void ApplyBaseline(const std::vector<BaselineEntry>& entries, const std::string& baselinePath,
                   std::vector<BundleResult>* results, std::vector<BaselineEntry>* stale);

}  // namespace checker
