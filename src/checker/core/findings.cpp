#include "checker/core/findings.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace checker {

// One row per finding.  A new finding is one more row here, a fixture that
// shows it in tests/checker, and a line of the README's table.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {"launcher-missing", Levels::kError, "no `Launcher.exe` in the bundle: nothing runs at all",
       "The bundle folder holds no Launcher.exe: double-clicking the bundle starts nothing, and a "
       "deployment engine that runs Launcher.exe fails at once. Put the shipped 32-bit "
       "Launcher.exe beside Launcher.ini.",
       "#1-what-goes-into-a-bundle"},
      {"launcher-architecture", Levels::kWarning,
       "a 64-bit `Launcher.exe`, which 32-bit Windows cannot start",
       "Launcher.exe is the 64-bit build: 32-bit Windows does not start it, and nothing of the "
       "bundle runs there. Ship the 32-bit Launcher.exe, which runs on both.",
       "#1-what-goes-into-a-bundle"},
      {"tool-in-bundle", Levels::kWarning, "the checker's own programs inside the bundle",
       "LauncherCheck.exe or launcher-check lies in the bundle: the checker belongs to the build "
       "machine, not to the customer's. Take it out of the bundle.",
       "#10-checking-a-bundle"},
      {"main-missing", Levels::kWarning, "no `PatchBranding` (empty captions) or no `Branding`",
       "[Main] is missing, or gives no PatchBranding (every message box has an empty caption) or "
       "no Branding (the cancel question and the no-component notice miss the family name). Write "
       "both in [Main].",
       "#sections-and-keys"},
      {"encoding", Levels::kErrorOrWarning,
       "UTF-8 without a byte-order mark, ANSI text beyond ASCII, UTF-16 without a mark, ...",
       "Launcher.ini is saved in an encoding that the reader reads otherwise than its author wrote "
       "it: UTF-8 without a byte-order mark is read as ANSI text, ANSI text beyond ASCII changes "
       "with each machine's code page, UTF-16 without a mark is no text at all to the reader. Save "
       "it as UTF-16 LE with a byte-order mark.",
       "#the-file"},
      {"run-empty", Levels::kErrorOrWarning,
       "no run list on an architecture: the launcher ends without a box",
       "Neither the architecture's run section nor [Run] lists a key: on that Windows the launcher "
       "ends at once, without any box. An error when no architecture has a run list.",
       "#sections-and-keys"},
      {"run-hidden", Levels::kWarning,
       "a `[Run]` key that is not started, because `[Run64]` or `[Run32]` has keys",
       "The keys of [Run] are taken only when the architecture's run section lists none; one key "
       "there hides all of [Run]. Add the key, with an empty value, to that section to start it "
       "there too.",
       "#sections-and-keys"},
      {"patch-missing", Levels::kError, "no file for a key: passed over, only two log lines",
       "No file of the bundle answers to the key, as Windows resolves file names: the launcher "
       "passes the entry over with two log lines, and the summary does not mention it.",
       "#sections-and-keys"},
      {"patch-not-program", Levels::kError,
       "a folder, a library or no program where a program is named: the run stops",
       "The key names a folder, a library or a file that is no Windows program though its "
       "extension says so: Windows refuses to start it and the run stops there without a summary.",
       "#sections-and-keys"},
      {"patch-architecture", Levels::kError,
       "a 64-bit (or ARM64) program where that Windows cannot start it",
       "The program is built for a machine that this Windows cannot run (a 64-bit program on "
       "32-bit Windows, an ARM64 program on x64 Windows): the start fails and the run stops there "
       "without a summary.",
       "#sections-and-keys"},
      {"path-too-long", Levels::kErrorOrWarning,
       "a key so long that the patch's path reaches 260 characters: passed over as missing",
       "The bundle folder's path and the key together reach 260 characters, where the launcher "
       "takes the patch for missing and passes it over. Use shorter names.",
       "#9-limits"},
      {"association", Levels::kErrorOrWarning,
       "a file that Windows opens through its file association, not as a patch of its own",
       "The key names no program but a file that Windows hands to the program associated with its "
       "type: a script opened in Notepad, a .reg file that asks for confirmation, an update "
       "package run by its own installer, a shortcut to whatever it points to. What the text says "
       "is what Windows does with that type by default.",
       "#sections-and-keys"},
      {"key-leaves-bundle", Levels::kError, "a key whose `..` reaches outside the bundle folder",
       "The key climbs out of the bundle folder with \"..\": the launcher starts whatever lies "
       "there on the customer's machine, elevated. Keep every patch in the bundle.",
       "#sections-and-keys"},
      {"duplicate-key", Levels::kErrorOrWarning, "a key written twice",
       "A key written twice in a run section is listed twice: its patch runs twice, with the first "
       "line's value, and is counted twice (an error). Elsewhere the second line is never read.",
       "#the-file"},
      {"duplicate-section", Levels::kErrorOrWarning, "a section written twice",
       "Of a section written twice only the first is read: nothing below the second header is ever "
       "seen. An error when the launcher reads that section.",
       "#the-file"},
      {"hash-line", Levels::kErrorOrWarning, "a `#` line taken for a key",
       "A line that begins with \"#\" is no comment: in a run section it is a key the launcher "
       "tries to start (an error), in an application section an uninstall key that is probed. "
       "Comments begin with \";\".",
       "#the-file"},
      {"comment-in-section", Levels::kWarning, "a `;` after a value, which is part of the value",
       "There are no comments at the end of a line: the text after \";\" is part of the parameters "
       "the patch gets. Write the comment on a line of its own.",
       "#the-file"},
      {"quotes-stripped", Levels::kErrorOrWarning,
       "quotes at both ends of the parameters, which the reader drops",
       "The reader drops one pair of quotes around the whole value, also when they belong to two "
       "different parameters; what is left can be broken (an error). Put one more pair around the "
       "value, or begin or end it with another parameter.",
       "#the-file"},
      {"temp-unquoted", Levels::kWarning, "`__TEMP__` outside quotes",
       "__TEMP__ stands outside quotes, as the patch's command line is split into arguments: where "
       "the temporary directory holds a space the patch gets its path in pieces. Write it in "
       "quotes.",
       "#sections-and-keys"},
      {"temp-case", Levels::kWarning, "`__temp__` that is not replaced",
       "Only __TEMP__, in capitals, is replaced by the temporary directory; any other spelling "
       "reaches the patch as it stands.",
       "#sections-and-keys"},
      {"summary-too-tall", Levels::kWarning,
       "so many entries that the summary box is taller than the screen",
       "The summary box has one line per patched component and one more: past what a "
       "768-pixel-high screen holds, its end and its OK button lie below the screen. Split the "
       "bundle.",
       "#7-the-message-boxes"},
      {"no-application", Levels::kWarning, "an entry without an application name",
       "The entry has no application name in [Apps]: its patch runs without any test, and the "
       "summary lists it as an empty line \"- \".",
       "#3-which-entries-are-tested"},
      {"uninstall-section-missing", Levels::kError,
       "a marked application without uninstall keys: always dropped",
       "The application carries a product marker, so it is tested, but no section of its name "
       "lists an uninstall key: the launcher always drops the entry as not installed. A section "
       "whose name is almost the one needed is named.",
       "#4-uninstall-keys-and-registry-views"},
      {"uninstall-section-unused", Levels::kWarning,
       "an application section that is never read: the application carries no marker",
       "A section of uninstall keys is written for an application that carries no product marker: "
       "such entries are never tested, so the section is never read and the patch starts whether "
       "the application is installed or not.",
       "#3-which-entries-are-tested"},
      {"two-markers", Levels::kWarning, "a name with two product markers",
       "The application name carries two product markers: only the first counts, and the "
       "application is never tested as the other.",
       "#3-which-entries-are-tested"},
      {"marker-in-word", Levels::kWarning, "a name with a product marker inside a word",
       "A product marker stands inside a longer word of the application name: the launcher still "
       "takes it for that product, tests it and drops it when not installed.",
       "#3-which-entries-are-tested"},
      {"util-not-library", Levels::kErrorOrWarning, "a `Util.dll` that is no Windows library",
       "Util.dll is no Windows library: the launcher cannot load it, and the Harborlens check is "
       "silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application"},
      {"util-architecture", Levels::kErrorOrWarning,
       "a `Util.dll` of another architecture than `Launcher.exe`",
       "Util.dll is built for another machine than Launcher.exe: the launcher cannot load it, and "
       "the Harborlens check is silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application"},
      {"util-exports", Levels::kErrorOrWarning,
       "a `Util.dll` without the two functions the launcher calls",
       "Util.dll does not export both functions the launcher calls: neither is called, and the "
       "Harborlens check is silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application"},
      {"util-import-missing", Levels::kErrorOrWarning,
       "a DLL that `Util.dll` imports, neither beside it nor part of Windows",
       "Util.dll imports a DLL that lies neither beside it nor among Windows' own (a build linked "
       "against a runtime DLL that the bundle lacks): Windows' loader refuses Util.dll, and the "
       "Harborlens check is silently skipped (an error when an entry needs it). Put the DLL beside "
       "Util.dll, or link the runtime statically.",
       "#which-dlls-the-launcher-loads"},
      {"system-dll-name", Levels::kError,
       "a DLL in the bundle named like a Windows system DLL (`version.dll`, ...)",
       "A DLL in the bundle bears the name of a Windows system DLL: whatever imports that name "
       "beside it, Util.dll inside the elevated launcher included, may load this copy instead of "
       "Windows' own. Take it out of the bundle.",
       "#which-dlls-the-launcher-loads"},
      {"link-leaves-bundle", Levels::kError,
       "a link (or junction) in the bundle to a file or folder outside it, which the checker never "
       "follows",
       "A symbolic link or junction in the bundle leads outside the bundle folder: the checker does "
       "not follow it, and a copy of the bundle on another machine holds whatever lies there, or "
       "nothing. Put the file itself into the bundle.",
       "#10-checking-a-bundle"},
      {"ini-dialect", Levels::kError,
       "Windows' reader and Wine's give the launcher different answers",
       "Windows' INI reader and Wine's read this line differently (a UTF-8 byte-order mark, a "
       "header with a second \"]\" or none, a value of 65,536 characters or more, ...): the caption, "
       "family name, run list, parameters, application or uninstall keys that a test under Wine "
       "shows are not what customers' Windows machines read. Write the line so that both read it "
       "alike.",
       "#the-file"},
      {"bundle-id", Levels::kError,
       "a `BundleId` that no registry key can be named: no receipt is written",
       "The BundleId of [Main] holds a backslash or a control character, or is longer than 255 "
       "characters: no registry key can bear that name, so a quiet run writes no receipt and a "
       "detection rule on it never finds the bundle installed.",
       "#12-deploying-to-many-machines"},
      {"processes-missing", Levels::kWarning,
       "with `--quiet`: a tested application without a `[Processes]` line",
       "A quiet run as SYSTEM sees no window of a user's session: it finds a tested application "
       "open only by the image names [Processes] lists for it. Without them the patch runs while "
       "the application is open.",
       "#12-deploying-to-many-machines"},
      {"suppression-invalid", Levels::kWarning, "a suppression comment the checker cannot use",
       "A \"; launcher-check:\" comment names an unknown id, no id, or neither \"ignore\" nor "
       "\"ignore-file\": it suppresses nothing.",
       "#accepting-a-finding"},
      {"suppression-no-reason", Levels::kWarning, "a suppression without a reason",
       "A suppression is not honoured until it ends with \"-- \" and a reason.",
       "#accepting-a-finding"},
      {"suppression-unused", Levels::kWarning, "a suppression that suppresses nothing",
       "Its line, or the file, gives no finding of that id: the comment is stale.",
       "#accepting-a-finding"},
      {"suppression-read", Levels::kWarning, "a suppression comment the launcher may read",
       "Inside a section the launcher reads whole, Windows' reader may read the comment as an "
       "entry; it is not honoured there.",
       "#accepting-a-finding"},
  };
  return rules;
}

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
      std::string anchor = rule.anchor;
      if (!anchor.empty() && anchor[0] == '#') anchor.erase(0, 1);
      rows.push_back({rule.id, level, rule.summary, rule.description, anchor});
    }
    return rows;
  }();
  return rules;
}

}  // namespace checker
