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

// Whether --fix may make a finding's fix: none, a fix that keeps what the
// author meant (made by --fix and --diff), or one that may change it.
enum class FixClass { kNone, kSafe, kUnsafe };

// Every rule's name, from the one list (rules.def).
enum class RuleId {
#define RULE(name, id, levels, fix, summary, description, guide) k##name,
#include "checker/core/rules.def"
#undef RULE
};

struct Rule {
  RuleId name;
  const char* id;
  Levels levels;
  FixClass fix;
  const char* summary;      // one line, as the guide's table shows it
  const char* description;  // in full: what goes wrong and what to do
  const char* guide;        // the guide's section of the case, a link from docs/checking.md
};

// Where docs/checking.md explains a rule, as reports link to it:
// "docs/checking.md#ID".
std::string HelpLink(const Rule& rule);

// Every rule, in the order of the guide's table.
const std::vector<Rule>& Rules();

// The rule of a name.
const Rule& RuleOf(RuleId name);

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
// document): one default level, and where the rule is explained.
struct FindingRule {
  std::string id;
  Severity level;           // the level it is given at unless its case is milder
  std::string summary;      // one line
  std::string description;  // what it means for the bundle
  std::string help;         // HelpLink
};

// One row for each of KnownIds(), in that order, made from Rules().
const std::vector<FindingRule>& FindingRules();

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
