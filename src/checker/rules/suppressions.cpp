#include "checker/rules/suppressions.h"

#include <algorithm>
#include <unordered_map>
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

// A comment whose text begins with "launcher", in any case: the only ones
// that can be or look like a directive.  Looked at before any text is made.
bool MayBeDirective(const sim::IniLine& line) {
  if (line.isHeader || line.name.empty() || line.name[0] != u';') return false;
  static const char16_t kWord[] = u"launcher";
  std::size_t at = 1;
  while (at < line.name.size() && (line.name[at] == u' ' || line.name[at] == u'\t')) ++at;
  for (std::size_t i = 0; kWord[i] != 0; ++i, ++at) {
    if (at >= line.name.size()) return false;
    const char16_t c = line.name[at] >= u'A' && line.name[at] <= u'Z'
                           ? static_cast<char16_t>(line.name[at] + 32)
                           : line.name[at];
    if (c != kWord[i]) return false;
  }
  return true;
}

// The comment after ";" when it is meant for the checker, else "".
bool DirectiveOf(const sim::IniLine& line, std::string* rest) {
  if (!MayBeDirective(line)) return false;
  const std::string text = Trimmed(LineText(line).substr(1));
  if (text.compare(0, sizeof kMarker - 1, kMarker) != 0) return false;
  *rest = Trimmed(text.substr(sizeof kMarker - 1));
  return true;
}

// A comment that reads like a directive, in other letters or spelling
// ("LAUNCHER-CHECK:", "launcher_check:", "launchercheck ignore"), but is none.
bool LooksLikeDirective(const sim::IniLine& line) {
  if (!MayBeDirective(line)) return false;
  const std::string text = Trimmed(LineText(line).substr(1));
  std::string letters;
  for (const char c : text.substr(0, 24)) {
    if (c >= 'A' && c <= 'Z') {
      letters += static_cast<char>(c + 32);
    } else if (c >= 'a' && c <= 'z') {
      letters += c;
    } else if (c != '-' && c != '_' && c != ' ' && c != '\t') {
      break;
    }
  }
  return letters.rfind("launchercheck", 0) == 0;
}

// A line that a suppression of the next line passes over on its way to its
// target: a blank line or a comment (a suppression or a plain one).
bool PassedOver(const sim::IniLine& line) {
  if (line.isHeader) return false;
  if (line.name.empty()) return !line.hasValue;
  return line.name[0] == u';';
}

}  // namespace

void ApplySuppressions(const std::vector<sim::IniLine>& lines,
                       const std::set<std::u16string>& sectionsReadWhole,
                       std::vector<Finding>* findings, std::vector<SuppressedFinding>* suppressed) {
  std::vector<Finding> about;  // the findings about the suppressions
  const auto add = [&](std::size_t line, RuleId rule, const std::string& message) {
    about.push_back({RuleOf(rule).id, Severity::kWarning, line, WindowsBits::kBoth, message});
  };

  std::vector<Suppression> suppressions;
  std::vector<std::size_t> waiting;  // suppressions of the next line without their target yet
  std::u16string sectionName;        // of the lines that follow a header ("" before the first)
  for (const sim::IniLine& line : lines) {
    if (line.isHeader) sectionName = line.name;
    std::string rest;
    if (!DirectiveOf(line, &rest)) {
      if (LooksLikeDirective(line)) {
        add(line.line, RuleId::kSuppressionInvalid,
            "this comment reads like a suppression but is none: a suppression is written in "
            "lower case, as \"; launcher-check: ignore ID -- reason\"");
      }
      if (PassedOver(line)) continue;
      for (const std::size_t i : waiting) suppressions[i].target = line.line;
      waiting.clear();
      continue;
    }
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
        if (std::find(s.ids.begin(), s.ids.end(), id) == s.ids.end()) s.ids.push_back(id);
      } else {
        add(s.line, RuleId::kSuppressionInvalid,
            "no finding that can be suppressed has the id \"" + id + "\"");
      }
    }
    if (s.ids.empty()) {
      if (list.empty())
        add(s.line, RuleId::kSuppressionInvalid, "the suppression names no finding id");
      continue;
    }
    if (sectionsReadWhole.count(sim::IniFoldedName(sectionName)) != 0) {
      add(s.line, RuleId::kSuppressionRead,
          "this suppression is not honoured: it stands inside [" + Utf8(sectionName) +
              "], which the launcher reads whole for its uninstall keys, and there Windows' "
              "reader may hand the comment over as a key; put it before the section's header");
      s.honoured = false;
    } else if (s.reason.empty()) {
      add(s.line, RuleId::kSuppressionNoReason,
          "this suppression gives no reason and is not honoured: end it with \"-- \" and why the "
          "finding is accepted");
      s.honoured = false;
    }
    if (!s.wholeFile) waiting.push_back(suppressions.size());
    suppressions.push_back(s);
  }

  // Indexed once: the honoured suppressions by id for the whole file and by
  // target line for one line, each list in the order of the file.
  std::unordered_map<std::string, std::vector<std::size_t>> wholeFileById;
  std::unordered_map<std::size_t, std::vector<std::size_t>> byTarget;
  for (std::size_t i = 0; i < suppressions.size(); ++i) {
    const Suppression& s = suppressions[i];
    if (!s.honoured) continue;
    if (s.wholeFile) {
      for (const std::string& id : s.ids) wholeFileById[id].push_back(i);
    } else if (s.target != 0) {
      byTarget[s.target].push_back(i);
    }
  }
  std::vector<std::vector<bool>> used(suppressions.size());
  for (std::size_t i = 0; i < suppressions.size(); ++i) {
    used[i].assign(suppressions[i].ids.size(), false);
  }
  // The first suppression in the file that takes a finding: its slot of the id.
  const auto firstTaking = [&](const Finding& finding, std::size_t* slot) -> std::size_t {
    std::size_t best = suppressions.size();
    const auto consider = [&](std::size_t i) {
      const std::vector<std::string>& ids = suppressions[i].ids;
      const auto id = std::find(ids.begin(), ids.end(), finding.id);
      if (id == ids.end() || (best != suppressions.size() && best < i)) return;
      best = i;
      *slot = static_cast<std::size_t>(id - ids.begin());
    };
    const auto file = wholeFileById.find(finding.id);
    if (file != wholeFileById.end()) consider(file->second.front());
    if (finding.line != 0) {
      const auto target = byTarget.find(finding.line);
      if (target != byTarget.end()) {
        for (const std::size_t i : target->second) {
          const std::vector<std::string>& ids = suppressions[i].ids;
          if (std::find(ids.begin(), ids.end(), finding.id) == ids.end()) continue;
          consider(i);
          break;
        }
      }
    }
    return best;
  };

  std::vector<Finding> kept;
  for (const Finding& finding : *findings) {
    std::size_t slot = 0;
    const std::size_t by = firstTaking(finding, &slot);
    if (by == suppressions.size()) {
      kept.push_back(finding);
    } else {
      used[by][slot] = true;
      suppressed->push_back({finding, suppressions[by].line, suppressions[by].reason});
    }
  }
  for (std::size_t i = 0; i < suppressions.size(); ++i) {
    const Suppression& s = suppressions[i];
    if (!s.honoured) continue;
    for (std::size_t k = 0; k < s.ids.size(); ++k) {
      if (used[i][k]) continue;
      const std::string where = s.wholeFile      ? "the file gives no such finding"
                                : s.target == 0 ? "no line follows it"
                                                : "line " + std::to_string(s.target) +
                                                      " gives no such finding";
      add(s.line, RuleId::kSuppressionUnused,
          "this suppression of \"" + s.ids[k] + "\" suppresses nothing: " + where +
              "; remove it");
    }
  }
  kept.insert(kept.end(), about.begin(), about.end());
  *findings = std::move(kept);
}

}  // namespace checker
