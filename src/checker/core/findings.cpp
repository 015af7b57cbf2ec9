#include "checker/core/findings.h"

#include <algorithm>
#include <deque>
#include <sstream>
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
       "#1-what-goes-into-a-bundle",
       "LauncherMissing", FixClass::kNone,
       "Bundle folder: Launcher.ini, a.exe",
       "Bundle folder: Launcher.exe, Launcher.ini, a.exe"},
      {"launcher-architecture", Levels::kWarning,
       "a 64-bit `Launcher.exe`, which 32-bit Windows cannot start",
       "Launcher.exe is the 64-bit build: 32-bit Windows does not start it, and nothing of the "
       "bundle runs there. Ship the 32-bit Launcher.exe, which runs on both.",
       "#1-what-goes-into-a-bundle",
       "LauncherArchitecture", FixClass::kNone,
       "Launcher.exe: the 64-bit build",
       "Launcher.exe: the 32-bit build"},
      {"tool-in-bundle", Levels::kWarning, "the checker's own programs inside the bundle",
       "LauncherCheck.exe or launcher-check lies in the bundle: the checker belongs to the build "
       "machine, not to the customer's. Take it out of the bundle.",
       "#10-checking-a-bundle",
       "ToolInBundle", FixClass::kNone,
       "Bundle folder: Launcher.exe, Launcher.ini, LauncherCheck.exe",
       "Bundle folder: Launcher.exe, Launcher.ini"},
      {"main-missing", Levels::kWarning, "no `PatchBranding` (empty captions) or no `Branding`",
       "[Main] is missing, or gives no PatchBranding (every message box has an empty caption) or "
       "no Branding (the cancel question and the no-component notice miss the family name). Write "
       "both in [Main].",
       "#sections-and-keys",
       "MainMissing", FixClass::kNone,
       "[Main]\nBranding=Test",
       "[Main]\nPatchBranding=Test Update\nBranding=Test"},
      {"name-near", Levels::kError,
       "a section or key named almost as one the launcher reads, which is missing",
       "A header or a key differs by a letter or two, by case or by blanks from a name the "
       "launcher reads ([Run 64] for [Run64], [App] for [Apps], PatchBrandng= for "
       "PatchBranding=), and that name is nowhere in Launcher.ini: the launcher looks for the one "
       "and never reads the other. Write the name the launcher reads.",
       "#sections-and-keys",
       "NameNear", FixClass::kNone,
       "[Run 64]\na.exe=/quiet",
       "[Run64]\na.exe=/quiet"},
      {"encoding", Levels::kErrorOrWarning,
       "UTF-8 without a byte-order mark, ANSI text beyond ASCII, UTF-16 without a mark, ...",
       "Launcher.ini is saved in an encoding that the reader reads otherwise than its author wrote "
       "it: UTF-8 without a byte-order mark is read as ANSI text, ANSI text beyond ASCII changes "
       "with each machine's code page, UTF-16 without a mark is no text at all to the reader. Save "
       "it as UTF-16 LE with a byte-order mark.",
       "#the-file",
       "Encoding", FixClass::kUnsafe,
       "Launcher.ini saved as UTF-8 without a byte-order mark: PatchBranding=Mise à jour",
       "Launcher.ini saved as UTF-16 LE with a byte-order mark: PatchBranding=Mise à jour"},
      {"run-empty", Levels::kErrorOrWarning,
       "no run list on an architecture: the launcher ends without a box",
       "Neither the architecture's run section nor [Run] lists a key: on that Windows the launcher "
       "ends at once, without any box. An error when no architecture has a run list.",
       "#sections-and-keys",
       "RunEmpty", FixClass::kNone,
       "[Run]\n; a.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"run-hidden", Levels::kWarning,
       "a `[Run]` key that is not started, because `[Run64]` or `[Run32]` has keys",
       "The keys of [Run] are taken only when the architecture's run section lists none; one key "
       "there hides all of [Run]. Add the key, with an empty value, to that section to start it "
       "there too.",
       "#sections-and-keys",
       "RunHidden", FixClass::kNone,
       "[Run64]\na.exe=/quiet\n[Run]\nb.exe=/quiet",
       "[Run64]\na.exe=/quiet\nb.exe=/quiet\n[Run]\nb.exe=/quiet"},
      {"patch-missing", Levels::kError, "no file for a key: passed over, only two log lines",
       "No file of the bundle answers to the key, as Windows resolves file names: the launcher "
       "passes the entry over with two log lines, and the summary does not mention it.",
       "#sections-and-keys",
       "PatchMissing", FixClass::kNone,
       "[Run]\nmissing.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"patch-unreadable", Levels::kWarning,
       "a patch that cannot be read here (a pipe, a device, no permission): not judged",
       "The file the key names is a pipe, a device or a file this build machine may not read: the "
       "checker cannot tell whether Windows starts it, and a copy of the bundle may not hold it. "
       "Make it a regular, readable file.",
       "#sections-and-keys",
       "PatchUnreadable", FixClass::kNone,
       "Bundle folder: a.exe (a named pipe)",
       "Bundle folder: a.exe (the program itself)"},
      {"patch-not-program", Levels::kError,
       "a folder, a library or no program where a program is named: the run stops",
       "The key names a folder, a library or a file that is no Windows program though its "
       "extension says so: Windows refuses to start it and the run stops there without a summary.",
       "#sections-and-keys",
       "PatchNotProgram", FixClass::kNone,
       "[Run]\ntext.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"patch-architecture", Levels::kError,
       "a 64-bit (or ARM64) program where that Windows cannot start it",
       "The program is built for a machine that this Windows cannot run (a 64-bit program on "
       "32-bit Windows, an ARM64 program on x64 Windows): the start fails and the run stops there "
       "without a summary.",
       "#sections-and-keys",
       "PatchArchitecture", FixClass::kNone,
       "[Run32]\na64.exe=/quiet",
       "[Run32]\na.exe=/quiet"},
      {"path-too-long", Levels::kErrorOrWarning,
       "a key so long that the patch's path reaches 260 characters: passed over as missing",
       "The bundle folder's path and the key together reach 260 characters, where the launcher "
       "takes the patch for missing and passes it over. Use shorter names.",
       "#9-limits",
       "PathTooLong", FixClass::kNone,
       "A key of 240 characters in a bundle folder of 30: C:\\Patches\\...\\a-very-long-name.exe=",
       "A key short enough: the folder's path and the key below 260 characters"},
      {"association", Levels::kErrorOrWarning,
       "a file that Windows opens through its file association, not as a patch of its own",
       "The key names no program but a file that Windows hands to the program associated with its "
       "type: a script opened in Notepad, a .reg file that asks for confirmation, an update "
       "package run by its own installer, a shortcut to whatever it points to. What the text says "
       "is what Windows does with that type by default.",
       "#sections-and-keys",
       "Association", FixClass::kNone,
       "[Run]\nfix.reg=",
       "[Run]\na.exe=/s fix.reg"},
      {"key-leaves-bundle", Levels::kError, "a key whose `..` reaches outside the bundle folder",
       "The key climbs out of the bundle folder with \"..\": the launcher starts whatever lies "
       "there on the customer's machine, elevated. Keep every patch in the bundle.",
       "#sections-and-keys",
       "KeyLeavesBundle", FixClass::kNone,
       "[Run]\n..\\a.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"duplicate-key", Levels::kErrorOrWarning, "a key written twice",
       "A key written twice in a run section is listed twice: its patch runs twice, with the first "
       "line's value, and is counted twice (an error). Elsewhere the second line is never read.",
       "#the-file",
       "DuplicateKey", FixClass::kNone,
       "[Run]\na.exe=/quiet\na.exe=/norestart",
       "[Run]\na.exe=/quiet /norestart"},
      {"duplicate-section", Levels::kErrorOrWarning, "a section written twice",
       "Of a section written twice only the first is read: nothing below the second header is ever "
       "seen. An error when the launcher reads that section.",
       "#the-file",
       "DuplicateSection", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Run]\nb.exe=/quiet",
       "[Run]\na.exe=/quiet\nb.exe=/quiet"},
      {"hash-line", Levels::kErrorOrWarning, "a `#` line taken for a key",
       "A line that begins with \"#\" is no comment: in a run section it is a key the launcher "
       "tries to start (an error), in an application section an uninstall key that is probed. "
       "Comments begin with \";\".",
       "#the-file",
       "HashLine", FixClass::kNone,
       "[Run]\n# a.exe=/quiet\nb.exe=/quiet",
       "[Run]\n; a.exe=/quiet\nb.exe=/quiet"},
      {"comment-in-section", Levels::kWarning, "a `;` after a value, which is part of the value",
       "There are no comments at the end of a line: the text after \";\" is part of the parameters "
       "the patch gets. Write the comment on a line of its own.",
       "#the-file",
       "CommentInSection", FixClass::kNone,
       "[Run]\na.exe=/quiet ; silent",
       "[Run]\n; silent\na.exe=/quiet"},
      {"quotes-stripped", Levels::kErrorOrWarning,
       "quotes at both ends of the parameters, which the reader drops",
       "The reader drops one pair of quotes around the whole value, also when they belong to two "
       "different parameters; what is left can be broken (an error). Put one more pair around the "
       "value, or begin or end it with another parameter.",
       "#the-file",
       "QuotesStripped", FixClass::kSafe,
       "[Run]\na.exe=\"C:\\My Data\" \"x\"",
       "[Run]\na.exe=\"\"C:\\My Data\" \"x\"\""},
      {"temp-unquoted", Levels::kWarning, "`__TEMP__` outside quotes",
       "__TEMP__ stands outside quotes, as the patch's command line is split into arguments: where "
       "the temporary directory holds a space the patch gets its path in pieces. Write it in "
       "quotes.",
       "#sections-and-keys",
       "TempUnquoted", FixClass::kSafe,
       "[Run]\na.exe=/log __TEMP__\\a.log",
       "[Run]\na.exe=/log \"__TEMP__\\a.log\""},
      {"temp-case", Levels::kWarning, "`__temp__` that is not replaced",
       "Only __TEMP__, in capitals, is replaced by the temporary directory; any other spelling "
       "reaches the patch as it stands.",
       "#sections-and-keys",
       "TempCase", FixClass::kNone,
       "[Run]\na.exe=/log \"__temp__\\a.log\"",
       "[Run]\na.exe=/log \"__TEMP__\\a.log\""},
      {"summary-too-tall", Levels::kWarning,
       "so many entries that the summary box is taller than the screen",
       "The summary box has one line per patched component and one more: past what a "
       "768-pixel-high screen holds, its end and its OK button lie below the screen. Split the "
       "bundle.",
       "#7-the-message-boxes",
       "SummaryTooTall", FixClass::kNone,
       "A [Run] with 60 keys, each of a tested application",
       "Two bundles, each with a [Run] of 30 of the keys"},
      {"no-application", Levels::kWarning, "an entry without an application name",
       "The entry has no application name in [Apps]: its patch runs without any test, and the "
       "summary lists it as an empty line \"- \".",
       "#3-which-entries-are-tested",
       "NoApplication", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Tool A"},
      {"uninstall-section-missing", Levels::kError,
       "a marked application without uninstall keys: always dropped",
       "The application carries a product marker, so it is tested, but no section of its name "
       "lists an uninstall key: the launcher always drops the entry as not installed. A section "
       "whose name is almost the one needed is named.",
       "#4-uninstall-keys-and-registry-views",
       "UninstallSectionMissing", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Marrowfen 9",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Marrowfen 9\n[Marrowfen 9]\nMarrowfenSuite9"},
      {"uninstall-section-unused", Levels::kWarning,
       "an application section that is never read: the application carries no marker",
       "A section of uninstall keys is written for an application that carries no product marker: "
       "such entries are never tested, so the section is never read and the patch starts whether "
       "the application is installed or not.",
       "#3-which-entries-are-tested",
       "UninstallSectionUnused", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Tool A\n[Tool A]\nToolA",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Tool A"},
      {"two-markers", Levels::kWarning, "a name with two product markers",
       "The application name carries two product markers: only the first counts, and the "
       "application is never tested as the other.",
       "#3-which-entries-are-tested",
       "TwoMarkers", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Tessaline PDF Studio\n[Tessaline PDF Studio]\nTessalineStudio",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Tessaline Studio\n[Tessaline Studio]\nTessalineStudio"},
      {"marker-in-word", Levels::kWarning, "a name with a product marker inside a word",
       "A product marker stands inside a longer word of the application name: the launcher still "
       "takes it for that product, tests it and drops it when not installed.",
       "#3-which-entries-are-tested",
       "MarkerInWord", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=UpdFixer\n[UpdFixer]\nUpdFixer1",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Fixer"},
      {"util-not-library", Levels::kErrorOrWarning, "a `Util.dll` that is no Windows library",
       "Util.dll is no Windows library: the launcher cannot load it, and the Harborlens check is "
       "silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application",
       "UtilNotLibrary", FixClass::kNone,
       "Util.dll: a text file",
       "Util.dll: the 32-bit library built for the launcher"},
      {"util-architecture", Levels::kErrorOrWarning,
       "a `Util.dll` of another architecture than `Launcher.exe`",
       "Util.dll is built for another machine than Launcher.exe: the launcher cannot load it, and "
       "the Harborlens check is silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application",
       "UtilArchitecture", FixClass::kNone,
       "Util.dll: a 64-bit library beside the 32-bit Launcher.exe",
       "Util.dll: a 32-bit library beside the 32-bit Launcher.exe"},
      {"util-exports", Levels::kErrorOrWarning,
       "a `Util.dll` without the two functions the launcher calls",
       "Util.dll does not export both functions the launcher calls: neither is called, and the "
       "Harborlens check is silently skipped (an error when an entry needs it).",
       "#5-utildll-and-the-harborlens-application",
       "UtilExports", FixClass::kNone,
       "Util.dll: exports IsRunning only",
       "Util.dll: exports both functions the launcher calls"},
      {"util-import-missing", Levels::kErrorOrWarning,
       "a DLL that `Util.dll` imports, neither beside it nor part of Windows",
       "Util.dll imports a DLL that lies neither beside it nor among Windows' own (a build linked "
       "against a runtime DLL that the bundle lacks): Windows' loader refuses Util.dll, and the "
       "Harborlens check is silently skipped (an error when an entry needs it). Put the DLL beside "
       "Util.dll, or link the runtime statically.",
       "#which-dlls-the-launcher-loads",
       "UtilImportMissing", FixClass::kNone,
       "Util.dll: imports VCRUNTIME140.dll, which the bundle lacks",
       "Util.dll: linked with its runtime statically, or VCRUNTIME140.dll beside it"},
      {"system-dll-name", Levels::kError,
       "a DLL in the bundle named like a Windows system DLL (`version.dll`, ...)",
       "A DLL in the bundle bears the name of a Windows system DLL: whatever imports that name "
       "beside it, Util.dll inside the elevated launcher included, may load this copy instead of "
       "Windows' own. Take it out of the bundle.",
       "#which-dlls-the-launcher-loads",
       "SystemDllName", FixClass::kNone,
       "Bundle folder: Launcher.exe, Launcher.ini, Util.dll, version.dll",
       "Bundle folder: Launcher.exe, Launcher.ini, Util.dll"},
      {"link-leaves-bundle", Levels::kError,
       "a link (or junction) in the bundle to a file or folder outside it, which the checker never "
       "follows",
       "A symbolic link or junction in the bundle leads outside the bundle folder: the checker does "
       "not follow it, and a copy of the bundle on another machine holds whatever lies there, or "
       "nothing. Put the file itself into the bundle.",
       "#10-checking-a-bundle",
       "LinkLeavesBundle", FixClass::kNone,
       "Bundle folder: a.exe -> /srv/builds/a.exe (a symbolic link)",
       "Bundle folder: a.exe (the file itself)"},
      {"ini-dialect", Levels::kError,
       "Windows' reader and Wine's give the launcher different answers",
       "Windows' INI reader and Wine's read this line differently (a UTF-8 byte-order mark, a "
       "header with a second \"]\" or none, a value of 65,536 characters or more, ...): the caption, "
       "family name, run list, parameters, application or uninstall keys that a test under Wine "
       "shows are not what customers' Windows machines read. Write the line so that both read it "
       "alike.",
       "#the-file",
       "IniDialect", FixClass::kNone,
       "[Run64] ; the 64-bit list [draft]\na.exe=/quiet",
       "; the 64-bit list (draft)\n[Run64]\na.exe=/quiet"},
      {"bundle-id", Levels::kError,
       "a `BundleId` that no registry key can be named: no receipt is written",
       "The BundleId of [Main] holds a backslash or a control character, or is longer than 255 "
       "characters: no registry key can bear that name, so a quiet run writes no receipt and a "
       "detection rule on it never finds the bundle installed.",
       "#12-deploying-to-many-machines",
       "BundleId", FixClass::kNone,
       "[Main]\nPatchBranding=Test Update\nBranding=Test\nBundleId=Test\\Update",
       "[Main]\nPatchBranding=Test Update\nBranding=Test\nBundleId=Test-Update"},
      {"processes-missing", Levels::kWarning,
       "with `--unattended`: a tested application without a `[Processes]` line",
       "A quiet run as SYSTEM sees no window of a user's session: it finds a tested application "
       "open only by the image names [Processes] lists for it. Without them the patch runs while "
       "the application is open.",
       "#12-deploying-to-many-machines",
       "ProcessesMissing", FixClass::kNone,
       "With --unattended: [Apps] a.exe=Marrowfen 9, and no [Processes]",
       "With --unattended: [Apps] a.exe=Marrowfen 9, and [Processes] Marrowfen 9=mf9.exe"},
      {"suppression-invalid", Levels::kWarning, "a suppression comment the checker cannot use",
       "A \"; launcher-check:\" comment names an unknown id, no id, or neither \"ignore\" nor "
       "\"ignore-file\": it suppresses nothing.",
       "#accepting-a-finding",
       "SuppressionInvalid", FixClass::kNone,
       "[Run]\n; launcher-check: ignore no-such-rule -- kept\na.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"suppression-no-reason", Levels::kWarning, "a suppression without a reason",
       "A suppression is not honoured until it ends with \"-- \" and a reason.",
       "#accepting-a-finding",
       "SuppressionNoReason", FixClass::kNone,
       "[Run]\n; launcher-check: ignore comment-in-section\na.exe=/quiet ; silent",
       "[Run]\n; launcher-check: ignore comment-in-section -- the patch takes it\na.exe=/quiet ; silent"},
      {"suppression-unused", Levels::kWarning, "a suppression that suppresses nothing",
       "Its line, or the file, gives no finding of that id: the comment is stale.",
       "#accepting-a-finding",
       "SuppressionUnused", FixClass::kNone,
       "[Run]\n; launcher-check: ignore temp-case -- old\na.exe=/quiet",
       "[Run]\na.exe=/quiet"},
      {"suppression-read", Levels::kWarning, "a suppression comment the launcher may read",
       "Inside a section the launcher reads whole, Windows' reader may read the comment as an "
       "entry; it is not honoured there.",
       "#accepting-a-finding",
       "SuppressionRead", FixClass::kNone,
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Marrowfen 9\n[Marrowfen 9]\n; launcher-check: ignore "
       "hash-line -- kept\n#MarrowfenSuite9",
       "[Run]\na.exe=/quiet\n[Apps]\na.exe=Marrowfen 9\n[Marrowfen 9]\nMarrowfenSuite9"},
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
           SeverityName(f.severity) + '\0' + f.message;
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
      rows.push_back({rule.id, level, rule.summary, rule.description, anchor, rule.name, rule.fix,
                      rule.example, rule.mended});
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
  const Rule* row = FindRule(rule.id);
  if (row != nullptr && row->levels == Levels::kErrorOrWarning) {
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
  text += IsIniExample(rule.example) ? "Launcher.ini that gives it:\n" : "A bundle that gives it:\n";
  text += Indented(rule.example, "    ");
  text += "Mended:\n" + Indented(rule.mended, "    ");
  text += "\nDefault severity: " + DefaultSeverityText(rule) + "\nFix: " + FixText(rule) +
          "\nBundle guide: section #" + rule.anchor + "\n";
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
         ". Bundle guide: section `#" + rule.anchor + "`.\n";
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
    const auto setting =
        std::find_if(settings.rbegin(), settings.rend(),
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
