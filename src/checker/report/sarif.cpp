// The findings as a SARIF 2.1.0 log, which code scanning services read: one
// run, every finding id as a rule, each finding a result at its file and line.
#include <nlohmann/json.hpp>

#include "checker/report/report.h"

namespace checker {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kBaseId[] = "SRCROOT";

// Severity has just two levels here: kError gives "error", and whatever else it may hold gives
// "warning". The rules' default level and the results' own level both go through this, so the two
// agree in wording.
const char* Level(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

// Rows follow the order of FindingRules(), and RuleIndex counts in that same order. Sorting or
// filtering the rows here would make each result's ruleIndex point at another rule.
Json SarifRules() {
  Json rules = Json::array();
  for (const FindingRule& rule : FindingRules()) {
    Json row;
    row["id"] = rule.id;
    // The double braces matter: a list of pairs that start with a string becomes a JSON object,
    // here {"text": ...}, while single braces would make a two-element array.
    row["shortDescription"] = {{"text", rule.summary}};
    row["fullDescription"] = {{"text", rule.description}};
    row["defaultConfiguration"] = {{"level", Level(rule.level)}};
    row["help"] = {{"text", rule.summary + ". " + rule.description +
                                " See the bundle guide: " + rule.help},
                   {"markdown", rule.summary + ". " + rule.description +
                                    " See [the bundle guide](" + rule.help + ")."}};
    rules.push_back(row);
  }
  return rules;
}

Json Location(const CheckOptions& options, const std::string& path, std::size_t line) {
  std::string relative;
  // PathBelowBase fills relative either way. When it returns false the string holds the absolute
  // path, so PathUri must be told which of the two it gets.
  const bool below = PathBelowBase(options, path, &relative);
  Json artifact;
  artifact["uri"] = PathUri(relative, below);
  // Only a relative URI is resolved against the base; an absolute "file:" URI goes without
  // uriBaseId.
  if (below) artifact["uriBaseId"] = kBaseId;
  Json physical;
  physical["artifactLocation"] = artifact;
  if (line != 0) physical["region"] = {{"startLine", line}};
  return Json{{"physicalLocation", physical}};
}

// Returns the number of rules when no rule has the id; callers must compare with that size and
// then leave ruleIndex out.
std::size_t RuleIndex(const std::string& id) {
  const std::vector<FindingRule>& rules = FindingRules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].id == id) return i;
  }
  return rules.size();
}

}  // namespace

void WriteSarif(const CheckOptions& options, const std::vector<BundleResult>& results,
                std::ostream& out) {
  Json driver;
  driver["name"] = "launcher-check";
  driver["version"] = LAUNCHER_VERSION;
  driver["rules"] = SarifRules();
  Json run;
  run["tool"] = {{"driver", driver}};
  run["originalUriBaseIds"] = {{kBaseId, {{"uri", BaseUri(options)}}}};
  Json notifications = Json::array();
  Json list = Json::array();
  for (const BundleResult& result : results) {
    // A bundle with an error gives one notification and no results, and it alone turns
    // executionSuccessful to false below. Findings, even of error level, leave the run successful.
    if (!result.error.empty()) {
      notifications.push_back({{"level", "error"}, {"message", {{"text", result.error}}}});
      continue;
    }
    // A finding without a line is about the bundle as a whole; it is shown
    // on its Launcher.ini, the file the author changes.
    const std::string ini = ShownPath(result.folder, result.iniName);
    for (const Finding& finding : result.findings) {
      const std::string text = FindingMessage(options, finding);
      Json item;
      item["ruleId"] = finding.id;
      const std::size_t index = RuleIndex(finding.id);
      if (index < FindingRules().size()) item["ruleIndex"] = index;
      item["level"] = Level(finding.severity);
      item["message"] = {{"text", text}};
      item["locations"] = Json::array({Location(options, ini, finding.line)});
      list.push_back(item);
    }
    // Suppressed findings are written only on request, and then as ordinary results with a
    // suppressions entry that carries the reason, so a reader can tell them from open ones.
    if (!options.showSuppressed) continue;
    for (const SuppressedFinding& s : result.suppressed) {
      Json item;
      item["ruleId"] = s.finding.id;
      const std::size_t index = RuleIndex(s.finding.id);
      if (index < FindingRules().size()) item["ruleIndex"] = index;
      item["level"] = Level(s.finding.severity);
      item["message"] = {{"text", FindingMessage(options, s.finding)}};
      item["locations"] = Json::array({Location(options, ini, s.finding.line)});
      item["suppressions"] = Json::array({{{"kind", "inSource"}, {"justification", s.reason}}});
      list.push_back(item);
    }
  }
  Json invocation;
  invocation["executionSuccessful"] = notifications.empty();
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = notifications;
  run["invocations"] = Json::array({invocation});
  run["results"] = list;
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({run});
  // The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler would
  // throw and the whole log would be lost. Other characters beyond ASCII are written as they are,
  // not escaped.
  out << log.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

}  // namespace checker
