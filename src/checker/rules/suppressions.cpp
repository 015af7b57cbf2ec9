#include "checker/rules/suppressions.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "checker/core/text_utf.h"

namespace checker {

namespace {

constexpr char kMarker[] = "launcher-check:";

struct Suppression {
  std::size_t line = 0;
  bool wholeFile = false;
  std::vector<std::string> ids;  // the known ones
  std::string reason;
  bool honoured = true;    // false: refused or without a reason
  std::size_t target = 0;  // the line it suppresses on
};

std::string Trimmed(const std::string& text) {
  std::size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(start, end - start);
}

bool IsKnownId(const std::string& id) {
  return std::find(KnownIds().begin(), KnownIds().end(), id) != KnownIds().end();
}

// The line as written, from the reader's parse: name, "=" and value.
std::string LineText(const sim::IniLine& line) {
  return Utf8(line.name) + (line.hasValue ? "=" + Utf8(line.value) : "");
}

// The comment after ";" when it is meant for the checker, else "".
bool DirectiveOf(const sim::IniLine& line, std::string* rest) {
  if (line.isHeader || line.name.empty() || line.name[0] != u';') return false;
  const std::string text = Trimmed(LineText(line).substr(1));
  if (text.compare(0, sizeof kMarker - 1, kMarker) != 0) return false;
  *rest = Trimmed(text.substr(sizeof kMarker - 1));
  return true;
}

}  // namespace

void ApplySuppressions(const std::vector<sim::IniLine>& lines,
                       const std::set<std::u16string>& sectionsReadWhole,
                       std::vector<Finding>* findings, std::vector<SuppressedFinding>* suppressed) {
  std::vector<Finding> about;  // the findings about the suppressions
  const auto add = [&](std::size_t line, RuleId rule, const std::string& message) {
    about.push_back({RuleOf(rule).id, Severity::kWarning, line, 0, message});
  };

  std::vector<Suppression> suppressions;
  std::set<std::size_t> directiveLines;
  for (const sim::IniLine& line : lines) {
    std::string rest;
    if (!DirectiveOf(line, &rest)) continue;
    directiveLines.insert(line.line);
    Suppression s;
    s.line = line.line;
    const std::size_t dashes = rest.find("--");
    if (dashes != std::string::npos) {
      s.reason = Trimmed(rest.substr(dashes + 2));
      rest = Trimmed(rest.substr(0, dashes));
    }
    const std::size_t space = rest.find_first_of(" \t");
    const std::string verb = rest.substr(0, space);
    const std::string list = space == std::string::npos ? "" : Trimmed(rest.substr(space));
    if (verb != "ignore" && verb != "ignore-file") {
      add(s.line, RuleId::kSuppressionInvalid,
          "\"" + verb +
              "\" is no suppression: write \"; launcher-check: ignore ID -- reason\" "
              "(the next line) or \"; launcher-check: ignore-file ID -- reason\" (the whole file)");
      continue;
    }
    s.wholeFile = verb == "ignore-file";
    std::size_t at = 0;
    while (at <= list.size()) {
      const std::size_t comma = std::min(list.find(',', at), list.size());
      const std::string id = Trimmed(list.substr(at, comma - at));
      at = comma + 1;
      if (id.empty()) continue;
      if (IsKnownId(id) && id.rfind("suppression-", 0) != 0) {
        s.ids.push_back(id);
      } else {
        add(s.line, RuleId::kSuppressionInvalid,
            "no finding that can be suppressed has the id \"" + id + "\"");
      }
    }
    if (s.ids.empty()) {
      if (list.empty()) add(s.line, RuleId::kSuppressionInvalid, "the suppression names no finding id");
      continue;
    }
    if (sectionsReadWhole.count(sim::IniFoldedName(line.sectionName)) != 0) {
      add(s.line, RuleId::kSuppressionRead,
          "this suppression is not honoured: it stands inside [" + Utf8(line.sectionName) +
              "], which the launcher reads whole for its uninstall keys, and there Windows' "
              "reader may hand the comment over as a key; put it before the section's header");
      s.honoured = false;
    } else if (s.reason.empty()) {
      add(s.line, RuleId::kSuppressionNoReason,
          "this suppression gives no reason and is not honoured: end it with \"-- \" and why the "
          "finding is accepted");
      s.honoured = false;
    }
    suppressions.push_back(s);
  }
  // A suppression of the next line skips the suppressions written under it.
  for (Suppression& s : suppressions) {
    s.target = s.line + 1;
    while (directiveLines.count(s.target) != 0) ++s.target;
  }

  std::map<std::pair<std::size_t, std::string>, bool> used;
  std::vector<Finding> kept;
  for (const Finding& finding : *findings) {
    const Suppression* by = nullptr;
    for (const Suppression& s : suppressions) {
      if (!s.honoured || std::find(s.ids.begin(), s.ids.end(), finding.id) == s.ids.end()) continue;
      if (s.wholeFile || (finding.line != 0 && finding.line == s.target)) {
        by = &s;
        used[{s.line, finding.id}] = true;
        break;
      }
    }
    if (by == nullptr) {
      kept.push_back(finding);
    } else {
      suppressed->push_back({finding, by->line, by->reason});
    }
  }
  for (const Suppression& s : suppressions) {
    if (!s.honoured) continue;
    for (const std::string& id : s.ids) {
      if (used.count({s.line, id}) != 0) continue;
      add(s.line, RuleId::kSuppressionUnused,
          "this suppression of \"" + id + "\" suppresses nothing: " +
              (s.wholeFile ? "the file" : "line " + std::to_string(s.target)) +
              " gives no such finding; remove it");
    }
  }
  kept.insert(kept.end(), about.begin(), about.end());
  *findings = std::move(kept);
}

}  // namespace checker
