// The findings of the bundle check: the one table of every finding the check
// can give (its id, its severity, what it tells in one line and in full, and
// the section of the bundle guide that explains it), what one finding says,
// and how the findings of both architectures become one list.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "checker/core/windows_bits.h"

namespace checker {

enum class Severity { kWarning, kError, kInfo };

// The word a report gives a severity by: "error", "warning" or "info".
const char* SeverityName(Severity severity);

// The severities a rule gives: one, or either as the case is worse or not.
enum class Levels { kWarning, kError, kErrorOrWarning };

// Whether --fix may make a finding's fix: none, a fix that keeps what the
// author meant (made by --fix and --diff), or one that may change it.
enum class FixClass { kNone, kSafe, kUnsafe };

// "none", "safe" or "unsafe".
const char* FixClassName(FixClass fix);

// Every rule's name, from the one list (rules.def).
enum class RuleId {
#define RULE(name, id, levels, fix, summary, description, guide, example, mended) k##name,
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
  const char* title;        // the name as text ("RunEmpty"), as SARIF's rules name them
  const char* example;      // a bundle that gives it: Launcher.ini's lines, or in words
  const char* mended;       // the same bundle mended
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
  WindowsBits windows = WindowsBits::kBoth;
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
  std::string name;         // CamelCase
  FixClass fix = FixClass::kNone;
  std::string example;
  std::string mended;
  Levels levels = Levels::kWarning;
};

// One row for each of KnownIds(), in that order, made from Rules().
const std::vector<FindingRule>& FindingRules();

// The row of an id, or null.
const FindingRule* FindFindingRule(const std::string& id);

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

// One finding for both architectures where each gave the same one; the ids
// in ignore left out (counted in *ignored); sorted by line, then 64 before
// 32 before both, then id and message.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored);

}  // namespace checker
