// The findings of the bundle check: the one table of every finding the check
// can give (its id, its severity, what it tells in one line and in full, and
// the section of the bundle guide that explains it), what one finding says,
// and how the findings of both architectures become one list.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace checker {

enum class Severity { kWarning, kError, kInfo };

// The word a report gives a severity by: "error", "warning" or "info".
const char* SeverityName(Severity severity);

// What a rule's fix may do: none, one that keeps what the author meant
// (--fix makes it), or one that may not (--unsafe-fixes as well).
enum class FixClass { kNone, kSafe, kUnsafe };

// "none", "safe" or "unsafe".
const char* FixClassName(FixClass fix);

// The severities a rule gives: one, or either as the case is worse or not.
enum class Levels { kWarning, kError, kErrorOrWarning };

struct Rule {
  const char* id;
  Levels levels;
  const char* summary;      // one line, as the README's table shows it
  const char* description;  // in full: what goes wrong and what to do
  const char* anchor;       // the bundle guide's section, "#..." in README.md
  const char* name;         // a short CamelCase name, as SARIF's rules name them
  FixClass fix;
  const char* example;      // a bundle that gives it: Launcher.ini's lines, or in words
  const char* mended;       // the same bundle mended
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
  std::string name;
  FixClass fix = FixClass::kNone;
  std::string example;
  std::string mended;
};

// The explanation of a rule as --explain prints it and as the SARIF and
// JSON reports give it as help: what it finds, why it matters, a bundle
// that gives it and the same mended, its default severity, its fix.
std::string RuleHelpText(const FindingRule& rule);
std::string RuleHelpMarkdown(const FindingRule& rule);

// What a rule is made, by --error, --warning, --info, or the
// configuration's [severity]: off leaves its findings out.
enum class RuleSetting { kError, kWarning, kInfo, kOff };

// The setting of a word ("error", "warning", "info", "off"); false if none.
bool ParseRuleSetting(const std::string& word, RuleSetting* setting);

// The findings with the severities set by id; those set off left out and
// counted in *ignored.
void ApplyRuleSettings(const std::vector<std::pair<std::string, RuleSetting>>& settings,
                       std::vector<Finding>* findings, int* ignored);

// One row for each of KnownIds(), in that order, made from Rules().
const std::vector<FindingRule>& FindingRules();

// The row of an id, or null.
const FindingRule* FindFindingRule(const std::string& id);

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
