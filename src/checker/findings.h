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

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
