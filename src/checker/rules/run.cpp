// The run list of each architecture, and each entry of it: its parameters,
// its application and the tests the launcher makes before it starts it.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "launcher/running_apps.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "probes/installed.h"
#include "support/text.h"
#include "vocabulary/installer_codes.h"
#include "vocabulary/names.h"

namespace checker {

namespace {

// Whether an __TEMP__ stands outside quotes as the patch's command line is
// split into arguments (CommandLineToArgvW and the C runtime): 2n
// backslashes before a quote are n backslashes and the quote opens or
// closes, 2n+1 are n and a literal quote; inside quotes, a quote right
// after a closing one is literal.
bool TempOutsideQuotes(const std::u16string& parameters) {
  bool inQuotes = false;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const char16_t c = parameters[i];
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      if (backslashes % 2 == 0) {
        if (inQuotes && i + 1 < parameters.size() && parameters[i + 1] == u'"') {
          ++i;  // "" inside quotes: one literal quote
        } else {
          inQuotes = !inQuotes;
        }
      }
    } else if (!inQuotes && parameters.compare(i, 8, u"__TEMP__") == 0) {
      return true;
    }
    backslashes = 0;
  }
  return false;
}

}  // namespace

void Checker::CheckArch(const ArchReads& arch) {
  const WindowsBits windows = WindowsOf(arch.os64);
  const std::u16string archSection = arch.os64 ? kSectionRun64 : kSectionRun32;
  const std::string windowsName = arch.os64 ? "64-bit Windows" : "32-bit Windows";
  PlanArch planArch;
  planArch.windows = windows;
  if (arch.entries.empty()) {
    planArch.runSection = "";
    planArch.why = "neither [" + Utf8(archSection) + "] nor [Run] lists a key";
    const bool other = !(arch.os64 ? reads_.arch32 : reads_.arch64).entries.empty();
    // The section that lists nothing, where one is written: its own, or [Run].
    std::size_t line = lines_.HeaderLine(archSection);
    if (line == 0) line = lines_.HeaderLine(u"Run");
    const std::string quiet =
        options_.unattended
            ? " (a quiet run: exit code " +
                  std::to_string(Code(InstallerCode::PackageInvalid)) + ")"
            : "";
    if (other) {
      Add(RuleId::kRunEmpty, Severity::kWarning, line, windows,
          "neither [" + Utf8(archSection) +
              "] nor [Run] lists a key: the launcher ends at "
              "once, without any box" + quiet + " (if the bundle is not meant for " +
              windowsName + ", check it with --windows " + (arch.os64 ? "32" : "64") + ")");
    } else {
      // Both architectures point at the same header: [Run], else the first
      // architecture's section written.
      std::size_t first = lines_.HeaderLine(u"Run");
      for (const char16_t* name : {u"Run64", u"Run32"}) {
        if (first == 0) first = lines_.HeaderLine(name);
      }
      Add(RuleId::kRunEmpty, Severity::kError, first, windows,
          "none of [Run64], [Run32] and [Run] lists a key: the launcher ends at once, without "
          "any box" + quiet);
    }
    plan_.arches.push_back(planArch);
    return;
  }
  if (arch.fromArchSection) {
    planArch.runSection = Utf8(archSection);
    planArch.why = "[" + Utf8(archSection) + "] lists " + std::to_string(arch.entries.size()) +
                   " key(s), so [Run] is not listed (it only gives parameters)";
    std::set<std::u16string> listed;
    for (const EntryReads& entry : arch.entries) listed.insert(Folded(entry.key));
    for (const std::u16string& runKey : reads_.runKeys) {
      if (listed.count(Folded(runKey)) != 0) continue;
      const sim::IniLine* line = lines_.Entry(kSectionRun, runKey);
      Add(RuleId::kRunHidden, Severity::kWarning, line != nullptr ? line->line : 0, windows,
          Q(runKey) + " of [Run] is not started: [" + Utf8(archSection) +
              "] has keys, and then [Run] is not listed at all; to start it there too, add " +
              Q(Utf8(runKey) + "=") + " to [" + Utf8(archSection) +
              "] (it takes its parameters from [Run])");
    }
  } else {
    planArch.runSection = Utf8(kSectionRun);
    planArch.why = "[" + Utf8(archSection) + "] lists no key, so the keys of [Run] are taken";
  }
  const std::u16string listSection = arch.fromArchSection ? archSection : kSectionRun;
  // A key listed again reads as it read before, so it runs as planned
  // before and gives the same findings: each is given once.
  std::unordered_map<std::u16string, std::size_t> checkedBefore;
  for (const EntryReads& entry : arch.entries) {
    const auto before = checkedBefore.find(entry.key);
    if (before != checkedBefore.end()) {
      planArch.entries.push_back(planArch.entries[before->second]);
      continue;
    }
    checkedBefore.emplace(entry.key, planArch.entries.size());
    planArch.entries.push_back(CheckEntry(arch, entry, listSection, windows));
  }
  CheckSummaryHeight(planArch, listSection);
  plan_.arches.push_back(std::move(planArch));
}

PlanEntry Checker::CheckEntry(const ArchReads& arch, const EntryReads& entry,
                              const std::u16string& listSection, WindowsBits windows) {
  const std::u16string archSection = arch.os64 ? kSectionRun64 : kSectionRun32;
  PlanEntry plan;
  plan.key = Utf8(entry.key);
  const sim::IniLine* keyLine = lines_.Entry(listSection, entry.key);
  const std::size_t line = keyLine != nullptr ? keyLine->line : 0;
  if (!entry.key.empty() && entry.key[0] == u'#') {
    plan.file = "none: a \"#\" line taken for a key";  // told by hash-line
    plan.fileKind = "none";
    plan.parameters = Utf8(ShownParameters(entry.parameters));
    plan.application = Utf8(entry.applicationName);
    return plan;
  }

  CheckFile(arch, entry, line, windows, &plan);

  // Parameters.
  plan.parameters = Utf8(ShownParameters(entry.parameters));
  const sim::IniLine* valueLine = nullptr;
  if (entry.parametersFromArchSection) {
    plan.parametersFrom = Utf8(archSection);
    valueLine = lines_.Entry(archSection, entry.key);
  } else if (!entry.parameters.empty()) {
    plan.parametersFrom = Utf8(kSectionRun);
    valueLine = lines_.Entry(kSectionRun, entry.key);
  }
  if (valueLine != nullptr) CheckParameters(entry, *valueLine, windows);

  // Application and its tests.
  plan.application = Utf8(entry.applicationName);
  const sim::IniLine* appLine = lines_.Entry(kSectionApps, entry.key);
  const std::size_t appLineNumber = appLine != nullptr ? appLine->line : line;
  if (entry.applicationName.empty()) {
    Add(RuleId::kNoApplication, Severity::kWarning, appLineNumber, windows,
        Q(entry.key) +
            " has no application name in [Apps]: its patch runs without any test, "
            "and the summary lists it as an empty line \"- \"");
  }
  const std::u16string testName = ToLowerAscii(entry.applicationName);
  const ProductFamily family = FindProductFamily(testName);
  CheckMarkers(entry, testName, family, appLineNumber, windows);
  if (family != ProductFamily::None) CheckProcesses(entry, appLineNumber, windows);
  if (family == ProductFamily::None) {
    CheckUnusedSection(entry, testName, windows);
    plan.whenRunning =
        "none: the patch starts whether the application is installed, running "
        "or neither";
    return plan;
  }
  plan.family = Utf8(ProductMarker(family));
  const FamilyWindow window = FamilyWindowOf(family);
  if (window.className != nullptr) plan.windowClass = Utf8(window.className);
  if (window.title != nullptr) plan.windowTitle = Utf8(window.title);
  plan.uninstallSection = Utf8(testName);
  const auto keys = reads_.uninstallKeys.find(testName);
  if (keys != reads_.uninstallKeys.end()) {
    for (const std::u16string& key : keys->second) plan.uninstallKeys.push_back(Utf8(key));
  }
  const std::uint32_t access = ChooseUninstallKeyAccess(testName, arch.os64, plan_.launcher64);
  if (!arch.os64) {
    plan.registryView = "the one registry view of 32-bit Windows";
  } else if ((access & platform::KEY_WOW64_64KEY) != 0 ||
             ((access & platform::KEY_WOW64_32KEY) == 0 && plan_.launcher64)) {
    plan.registryView = "the 64-bit registry view";
  } else {
    plan.registryView = "the 32-bit registry view (WOW6432Node)";
  }
  plan.asksUtil = family == ProductFamily::Marrowfen && plan_.utilUsable;
  // A quiet run shows no box: it ends with its exit code.
  plan.whenRunning = options_.unattended
                         ? "a quiet run shows no box: it ends with exit code " +
                               std::to_string(Code(InstallerCode::AlreadyRunning)) +
                               " (after the /closeapps=wait: wait, if any), a trace line names " +
                               Q(entry.applicationName) + ", and no patch of the bundle starts"
                         : "the close-applications box lists " + Q(entry.applicationName) +
                               " and no patch of the bundle starts";
  if (family == ProductFamily::Marrowfen) {
    plan.whenRunning += plan.asksUtil ? "; Util.dll is asked about Harborlens (also when "
                                        "installed), which is listed too if it cannot be ended"
                                      : "; Harborlens is not checked (no usable Util.dll)";
  }
  plan.whenNotInstalled = "the entry is dropped: not started, not counted";
  if (plan.uninstallKeys.empty()) {
    plan.whenNotInstalled = "always: no uninstall key is listed, so the entry is always dropped";
    Add(RuleId::kUninstallSectionMissing, Severity::kError, appLineNumber, windows,
        Q(entry.applicationName) + " carries the marker " + Q(plan.family) + ", but no section [" +
            Utf8(testName) + "] lists an uninstall key: the launcher always drops " + Q(entry.key) +
            " as not installed" + SectionNearHint(testName));
  }
  return plan;
}

void Checker::CheckMarkers(const EntryReads& entry, const std::u16string& testName,
                           ProductFamily family, std::size_t line, WindowsBits windows) {
  if (family == ProductFamily::None) return;
  std::vector<std::string> markers;
  for (const ProductFamilyRow& row : kProductFamilyRows) {
    if (Contains(testName, row.marker)) markers.push_back(Utf8(row.marker));
  }
  if (markers.size() > 1) {
    std::string others;
    for (std::size_t i = 1; i < markers.size(); ++i) others += (i > 1 ? ", " : "") + Q(markers[i]);
    Add(RuleId::kTwoMarkers, Severity::kWarning, line, windows,
        Q(entry.applicationName) + " carries the markers " + Q(markers[0]) + " and " + others +
            ": only the first counts, so it is tested as a " + markers[0] +
            " application, never as " + others);
  }
  const std::u16string marker = ProductMarker(family);
  const std::size_t at = testName.find(marker);
  if (at != std::u16string::npos && at > 0 && IsAsciiLetter(testName[at - 1])) {
    std::size_t start = at, end = at + marker.size();
    while (start > 0 && IsAsciiLetter(testName[start - 1])) --start;
    while (end < testName.size() && IsAsciiLetter(testName[end])) ++end;
    Add(RuleId::kMarkerInWord, Severity::kWarning, line, windows,
        "the marker " + Q(marker) + " stands inside the word " +
            Q(testName.substr(start, end - start)) + " of " + Q(entry.applicationName) +
            ": the launcher still takes it for a " + Utf8(marker) +
            " application, tests it and drops it when not installed");
  }
}

void Checker::CheckParameters(const EntryReads& entry, const sim::IniLine& valueLine,
                              WindowsBits windows) {
  const std::u16string& raw = valueLine.value;
  // What the patch gets, as findings show it: made only for a finding.
  const auto shown = [&entry] { return Utf8(ShownParameters(entry.parameters)); };
  const std::u16string& read = entry.parameters;
  const bool stillQuoted = read.size() >= 2 && read[0] == raw[0] && read.back() == raw[0];
  if (raw.size() >= 2 && (raw[0] == u'"' || raw[0] == u'\'') && raw.back() == raw[0] &&
      read != raw && !stillQuoted) {
    const bool broken = entry.parameters.find(u'"') != std::u16string::npos;
    Add(RuleId::kQuotesStripped, broken ? Severity::kError : Severity::kWarning, valueLine.line,
        windows,
        "the reader drops the quotes at both ends of the value, and the patch gets: " + shown() +
            " (to keep them, put one more pair of quotes around the whole value, or begin or "
            "end it with another parameter)");
  }
  const bool unquoted = TempOutsideQuotes(entry.parameters);
  if (unquoted) {
    Add(RuleId::kTempUnquoted, Severity::kWarning, valueLine.line, windows,
        "__TEMP__ stands outside quotes: where the temporary directory holds a space (a user "
        "name such as \"Alex Smith\") the patch gets its path in pieces; write it in quotes, "
        "as in /log \"__TEMP__\\patch.log\"");
  }
  const std::u16string folded = ToLowerAscii(entry.parameters);
  for (std::size_t at = folded.find(u"__temp__"); at != std::u16string::npos;
       at = folded.find(u"__temp__", at + 1)) {
    if (entry.parameters.compare(at, 8, u"__TEMP__") != 0) {
      Add(RuleId::kTempCase, Severity::kWarning, valueLine.line, windows,
          Q(entry.parameters.substr(at, 8)) +
              " is not replaced: only __TEMP__, in capitals, becomes the temporary directory");
      break;
    }
  }
  // The quoted path in the shortest folder ("C:\\"), a blank and the
  // parameters must fit the command line's limit.
  const std::size_t commandLine = 2 + 3 + entry.key.size() + 1 + entry.parameters.size() + 1;
  if (commandLine > sim::kCommandLineLimit) {
    Add(RuleId::kCommandLineTooLong, Severity::kError, valueLine.line, windows,
        "with its quoted path the patch's command line is at least " +
            std::to_string(commandLine) + " characters long, and Windows takes " +
            std::to_string(sim::kCommandLineLimit) +
            " (its end included): the start fails and the run stops there; shorten the "
            "parameters");
  }
  if (raw.find(u" ;") != std::u16string::npos || raw.find(u"\t;") != std::u16string::npos) {
    Add(RuleId::kCommentInSection, Severity::kWarning, valueLine.line, windows,
        "there are no comments at the end of a line: the text after \";\" is part of the "
        "parameters, and the patch gets: " +
            shown());
  }
}

// The summary box: a line for each component patched and one before them.
// A message box grows with its text and is not cut to the screen: measured
// on Wine's message box under Xvfb at 1024x768, a box is 93 pixels (caption,
// margins, button row) and 12 a line of text, so a 768-pixel-high screen
// holds 56 lines.  Below them the box's end and its OK button are out of
// sight.
void Checker::CheckSummaryHeight(const PlanArch& arch, const std::u16string& listSection) {
  constexpr std::size_t kLinesOnScreen = (768 - 93) / 12;
  std::size_t components = 0;
  for (const PlanEntry& entry : arch.entries) {
    if (entry.fileKind != "missing" && entry.fileKind != "outside" && entry.fileKind != "none") {
      ++components;
    }
  }
  if (components + 1 <= kLinesOnScreen) return;
  Add(RuleId::kSummaryTooTall, Severity::kWarning, lines_.HeaderLine(listSection), arch.windows,
      "[" + Utf8(listSection) + "] lists " + std::to_string(components) +
          " patches: when all are applied, the summary box has " + std::to_string(components + 1) +
          " lines, and a 768-pixel-high screen shows " + std::to_string(kLinesOnScreen) +
          " of them, so its end and its OK button lie below the screen; split the bundle into "
          "bundles of at most " +
          std::to_string(kLinesOnScreen - 1) + " patches");
}

// An application without a product marker is never tested, so a section of
// uninstall keys written for it is never read.
void Checker::CheckUnusedSection(const EntryReads& entry, const std::u16string& testName,
                                 WindowsBits windows) {
  if (testName.empty() || IsRunSection(testName) || SameName(testName, kSectionMain) ||
      SameName(testName, kSectionApps)) {
    return;
  }
  const std::size_t header = lines_.HeaderLine(testName);
  if (header == 0 || lines_.EntriesOf(testName).empty()) return;
  Add(RuleId::kUninstallSectionUnused, Severity::kWarning, header, windows,
      "[" + Utf8(testName) + "] lists uninstall keys for " + Q(entry.applicationName) +
          ", which carries no product marker: the launcher never tests it, so this section is "
          "never read and the patch starts whether the application is installed or not");
}

// The section whose name is nearest the one needed, within a few letters.
// Each name is looked for once; and as every look goes through all the
// headers, looks stop once they have gone through a great many of them or
// compared a great many names (a file of thousands of application names and
// thousands of headers): the hint is left out from then on.
std::string Checker::SectionNearHint(const std::u16string& wanted) const {
  constexpr std::size_t kHeaderVisits = 20000000;
  constexpr std::size_t kComparisons = 500000;
  const auto known = sectionHints_.find(wanted);
  if (known != sectionHints_.end()) return known->second;
  std::string& hint = sectionHints_[wanted];
  if (headerVisits_ + lines_.Headers().size() > kHeaderVisits) return hint;
  headerVisits_ += lines_.Headers().size();
  const std::size_t limit = std::max<std::size_t>(1, std::min<std::size_t>(3, wanted.size() / 4));
  const sim::IniLine* best = nullptr;
  std::size_t bestDistance = limit + 1;
  const std::u16string folded = Folded(wanted);
  for (const sim::IniLine* line : lines_.Headers()) {
    if (line->name.size() > wanted.size() + limit || line->name.size() + limit < wanted.size()) {
      continue;
    }
    if (hintComparisons_ == kComparisons) return hint;
    ++hintComparisons_;
    const std::size_t d = EditDistance(Folded(line->name), folded, bestDistance - 1);
    if (d > 0 && d < bestDistance) {
      best = line;
      bestDistance = d;
    }
  }
  if (best == nullptr) return hint;
  hint = "; did you mean [" + Utf8(best->name) + "] (line " + std::to_string(best->line) +
         "), whose name differs from it by " + std::to_string(bestDistance) + " letter" +
         (bestDistance == 1 ? "" : "s") + "?";
  return hint;
}

}  // namespace checker
