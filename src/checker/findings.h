// The findings of the bundle check: what one finding says, the ids the check
// can give, and how the findings of both architectures become one list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace checker {

enum class Severity { kWarning, kError };

struct Finding {
  std::string id;
  Severity severity = Severity::kWarning;
  std::size_t line = 0;  // 0: no line of Launcher.ini fits
  int windows = 0;       // 0: both, else 64 or 32
  std::string message;
};

// Every id the check can give, in the order of the guide.
const std::vector<std::string>& KnownIds();

// What the reports tell of each id: the rules of the SARIF document.
struct FindingRule {
  std::string id;
  Severity level;           // the level it is given at unless its case is milder
  std::string summary;      // one line
  std::string description;  // what it means for the bundle
  std::string anchor;       // the section of the guide that explains it
};

// One row for each of KnownIds(), in that order.
const std::vector<FindingRule>& FindingRules();

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
