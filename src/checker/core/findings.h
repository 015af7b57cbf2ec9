// The findings of the bundle check: the one table of every finding the check
// can give (its id, its severity, what it tells in one line and in full, and
// the section of the bundle guide that explains it), what one finding says,
// and how the findings of both architectures become one list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace checker {

enum class Severity { kWarning, kError };

// The severities a rule gives: one, or either as the case is worse or not.
enum class Levels { kWarning, kError, kErrorOrWarning };

struct Rule {
  const char* id;
  Levels levels;
  const char* summary;      // one line, as the README's table shows it
  const char* description;  // in full: what goes wrong and what to do
  const char* anchor;       // the bundle guide's section, "#..." in README.md
};

// Every rule, in the order of the README's table.
const std::vector<Rule>& Rules();

// The rule of an id, or null.
const Rule* FindRule(const std::string& id);

struct Finding {
  std::string id;
  Severity severity = Severity::kWarning;
  std::size_t line = 0;  // 0: no line of Launcher.ini fits
  int windows = 0;       // 0: both, else 64 or 32
  std::string message;
};

// Every id of the table, in its order.
const std::vector<std::string>& KnownIds();

// The table's rows as the reports give them (the rules of the SARIF
// document): one default level, the anchor without its "#".
struct FindingRule {
  std::string id;
  Severity level;           // the level it is given at unless its case is milder
  std::string summary;      // one line
  std::string description;  // what it means for the bundle
  std::string anchor;       // the section of the guide that explains it
};

// One row for each of KnownIds(), in that order, made from Rules().
const std::vector<FindingRule>& FindingRules();

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
