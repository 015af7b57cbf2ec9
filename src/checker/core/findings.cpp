#include "checker/core/findings.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace checker {

// One row per finding, from rules.def.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
#define RULE(name, id, levels, fix, summary, description, guide) \
  {RuleId::k##name, id, Levels::levels, FixClass::fix, summary, description, guide},
#include "checker/core/rules.def"
#undef RULE
  };
  return rules;
}

const Rule& RuleOf(RuleId name) { return Rules()[static_cast<std::size_t>(name)]; }

std::string HelpLink(const Rule& rule) { return std::string("docs/checking.md#") + rule.id; }

const Rule* FindRule(const std::string& id) {
  for (const Rule& rule : Rules()) {
    if (id == rule.id) return &rule;
  }
  return nullptr;
}

const std::vector<std::string>& KnownIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> all;
    for (const Rule& rule : Rules()) all.push_back(rule.id);
    return all;
  }();
  return ids;
}

std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored) {
  // The 32-bit findings by what must be equal, each with the places it
  // was given at, in order: a 64-bit finding takes the first later one.
  const auto keyOf = [](const Finding& f) {
    return f.id + '\0' + std::to_string(f.line) + '\0' +
           (f.severity == Severity::kError ? "e" : "w") + '\0' + f.message;
  };
  std::unordered_map<std::string, std::deque<std::size_t>> later32;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].windows == 32) later32[keyOf(findings[i])].push_back(i);
  }
  std::vector<Finding> merged;
  std::vector<bool> used(findings.size(), false);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (used[i]) continue;
    Finding finding = findings[i];
    if (finding.windows == 64) {
      const auto match = later32.find(keyOf(finding));
      if (match != later32.end()) {
        std::deque<std::size_t>& places = match->second;
        while (!places.empty() && places.front() < i) places.pop_front();
        if (!places.empty()) {
          used[places.front()] = true;
          places.pop_front();
          finding.windows = 0;
        }
      }
    }
    if (std::find(ignore.begin(), ignore.end(), finding.id) == ignore.end()) {
      merged.push_back(finding);
    } else {
      ++*ignored;
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Finding& a, const Finding& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.windows != b.windows) return a.windows > b.windows;
    if (a.id != b.id) return a.id < b.id;
    return a.message < b.message;
  });
  return merged;
}

const std::vector<FindingRule>& FindingRules() {
  static const std::vector<FindingRule> rules = [] {
    std::vector<FindingRule> rows;
    for (const Rule& rule : Rules()) {
      // A rule of either severity is an error unless its case is milder.
      const Severity level =
          rule.levels == Levels::kWarning ? Severity::kWarning : Severity::kError;
      rows.push_back({rule.id, level, rule.summary, rule.description, HelpLink(rule)});
    }
    return rows;
  }();
  return rules;
}

}  // namespace checker
