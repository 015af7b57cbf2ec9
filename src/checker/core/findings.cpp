#include "checker/core/findings.h"

#include <algorithm>
#include <deque>
#include <sstream>
#include <unordered_map>

namespace checker {

// One row per finding, from rules.def.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
#define RULE(name, id, levels, fix, summary, description, guide, example, mended) \
  {RuleId::k##name, id, Levels::levels, FixClass::fix, summary, description, guide, #name, \
   example, mended},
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
           SeverityName(f.severity) + '\0' + f.message;
  };
  std::unordered_map<std::string, std::deque<std::size_t>> later32;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].windows == WindowsBits::k32) later32[keyOf(findings[i])].push_back(i);
  }
  std::vector<Finding> merged;
  std::vector<bool> used(findings.size(), false);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (used[i]) continue;
    Finding finding = findings[i];
    if (finding.windows == WindowsBits::k64) {
      const auto match = later32.find(keyOf(finding));
      if (match != later32.end()) {
        std::deque<std::size_t>& places = match->second;
        while (!places.empty() && places.front() < i) places.pop_front();
        if (!places.empty()) {
          used[places.front()] = true;
          places.pop_front();
          finding.windows = WindowsBits::kBoth;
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
      rows.push_back({rule.id, level, rule.summary, rule.description, HelpLink(rule), rule.title,
                      rule.fix, rule.example, rule.mended, rule.levels});
    }
    return rows;
  }();
  return rules;
}

const FindingRule* FindFindingRule(const std::string& id) {
  for (const FindingRule& rule : FindingRules()) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kInfo:
      return "info";
    case Severity::kWarning:
      break;
  }
  return "warning";
}

const char* FixClassName(FixClass fix) {
  return fix == FixClass::kSafe ? "safe" : fix == FixClass::kUnsafe ? "unsafe" : "none";
}

namespace {

// The severity a rule is given at, as the explanation tells it.
std::string DefaultSeverityText(const FindingRule& rule) {
  if (rule.levels == Levels::kErrorOrWarning) {
    return "error, or warning where the case is milder";
  }
  return SeverityName(rule.level);
}

std::string FixText(const FindingRule& rule) {
  switch (rule.fix) {
    case FixClass::kSafe:
      return "safe: --fix makes it";
    case FixClass::kUnsafe:
      return "unsafe: where it may change what the author meant, only --fix --unsafe-fixes "
             "makes it";
    case FixClass::kNone:
      break;
  }
  return "none";
}

// An example indented as a block of lines; one in words stays a sentence.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += indent + line + "\n";
  return out;
}

bool IsIniExample(const std::string& example) {
  return !example.empty() && (example[0] == '[' || example[0] == ';');
}

}  // namespace

std::string RuleHelpText(const FindingRule& rule) {
  std::string text = rule.id + " (" + rule.name + "): " + rule.summary + "\n\n" +
                     rule.description + "\n\n";
  text += IsIniExample(rule.example) ? "Launcher.ini that gives it:\n"
                                      : "A bundle that gives it:\n";
  text += Indented(rule.example, "    ");
  text += "Mended:\n" + Indented(rule.mended, "    ");
  text += "\nDefault severity: " + DefaultSeverityText(rule) + "\nFix: " + FixText(rule) +
"\n";
  return text;
}

std::string RuleHelpMarkdown(const FindingRule& rule) {
  const auto block = [](const std::string& example) {
    return IsIniExample(example) ? "```ini\n" + example + "\n```\n" : example + "\n";
  };
  return "**" + rule.id + "** (" + rule.name + "): " + rule.summary + "\n\n" +
         rule.description + "\n\n" +
         (IsIniExample(rule.example) ? "Launcher.ini that gives it:\n\n"
                                     : "A bundle that gives it:\n\n") +
         block(rule.example) + "\nMended:\n\n" + block(rule.mended) +
         "\nDefault severity: " + DefaultSeverityText(rule) + ". Fix: " + FixText(rule) +
".\n";
}

bool ParseRuleSetting(const std::string& word, RuleSetting* setting) {
  static const std::pair<const char*, RuleSetting> kWords[] = {{"error", RuleSetting::kError},
                                                               {"warning", RuleSetting::kWarning},
                                                               {"info", RuleSetting::kInfo},
                                                               {"off", RuleSetting::kOff}};
  for (const auto& known : kWords) {
    if (word == known.first) {
      *setting = known.second;
      return true;
    }
  }
  return false;
}

void ApplyRuleSettings(const std::vector<std::pair<std::string, RuleSetting>>& settings,
                       std::vector<Finding>* findings, int* ignored) {
  if (settings.empty()) return;
  std::vector<Finding> kept;
  for (Finding& finding : *findings) {
    // The last setting of an id holds: the command line's come after the
    // configuration's.
    const auto setting = std::find_if(
        settings.rbegin(), settings.rend(),
        [&](const std::pair<std::string, RuleSetting>& s) { return s.first == finding.id; });
    if (setting == settings.rend()) {
      kept.push_back(std::move(finding));
      continue;
    }
    switch (setting->second) {
      case RuleSetting::kOff:
        ++*ignored;
        continue;
      case RuleSetting::kError:
        finding.severity = Severity::kError;
        break;
      case RuleSetting::kWarning:
        finding.severity = Severity::kWarning;
        break;
      case RuleSetting::kInfo:
        finding.severity = Severity::kInfo;
        break;
    }
    kept.push_back(std::move(finding));
  }
  *findings = std::move(kept);
}

}  // namespace checker
