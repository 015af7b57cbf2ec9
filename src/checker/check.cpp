#include "checker/check.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "checker/bundle.h"
#include "checker/reads.h"
#include "checker/text_utf.h"
#include "launcher/running_apps.h"
#include "platform/platform.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"
#include "probes/installed.h"
#include "support/text.h"

namespace {

using Json = nlohmann::ordered_json;

// Where the simulated machine keeps the bundle: the launcher's own default.
constexpr char16_t kIniPath[] = u"C:\\Patches\\Launcher.ini";

// ---------------------------------------------------------------------------
// Findings.

enum class Severity { kWarning, kError };

struct Finding {
  std::string id;
  Severity severity = Severity::kWarning;
  std::size_t line = 0;  // 0: no line of Launcher.ini fits
  int windows = 0;       // 0: both, else 64 or 32
  std::string message;
};

// Every id the check can give, in the order of the guide.
const std::vector<std::string>& KnownIds() {
  static const std::vector<std::string> ids = {
      "main-missing",       "run-empty",          "run-hidden",
      "patch-missing",      "patch-not-program",  "patch-architecture",
      "path-too-long",      "association",        "key-leaves-bundle",
      "duplicate-key",      "duplicate-section",  "hash-line",
      "comment-in-section", "quotes-stripped",    "temp-unquoted",
      "temp-case",          "no-application",     "uninstall-section-missing",
      "two-markers",        "marker-in-word",     "encoding",
      "util-not-library",   "util-architecture",  "util-exports",
      "launcher-architecture"};
  return ids;
}

// ---------------------------------------------------------------------------
// The plan.

struct PlanEntry {
  std::string key;
  std::string file;             // what lies at the path
  std::string fileKind;         // the same as one word, for the JSON document
  std::string parameters;       // __TEMP__ shown as %TEMP%
  std::string parametersFrom;   // "Run64", "Run32", "Run" or "" (none)
  std::string application;      // display form; "" when none
  std::string family;           // the deciding marker, "" for none
  std::string windowClass;      // the running test: a class ...
  std::string windowTitle;      // ... or a title
  std::string uninstallSection;
  std::vector<std::string> uninstallKeys;
  std::string registryView;
  bool asksUtil = false;
  std::string whenRunning;
  std::string whenNotInstalled;
};

struct PlanArch {
  int windows = 64;
  std::string runSection;
  std::string why;
  std::vector<PlanEntry> entries;
};

struct Plan {
  std::string encoding;
  std::string caption;
  std::string familyName;
  std::string launcher;
  bool launcher64 = false;
  std::string util;
  bool utilUsable = false;
  std::vector<PlanArch> arches;
};

// ---------------------------------------------------------------------------
// Lines of Launcher.ini as the reader parsed them.

// Names match as the reader matches them.
std::u16string Folded(const std::u16string& name) { return sim::IniFoldedName(name); }

bool SameName(const std::u16string& a, const std::u16string& b) { return Folded(a) == Folded(b); }

// The lines with indexes for the lookups the reader makes: the first section
// of a name, and in it the first line of a key.
class IniLines {
 public:
  explicit IniLines(std::vector<sim::IniLine> lines) : lines_(std::move(lines)) {
    for (const sim::IniLine& line : lines_) {
      if (line.isHeader) {
        firstSection_.emplace(Folded(line.name), line.section);
        headerLine_.emplace(line.section, line.line);
      } else if (line.kept) {
        entries_[line.section].push_back(&line);
        firstEntry_.emplace(std::make_pair(line.section, Folded(line.name)), &line);
      }
    }
  }

  const std::vector<sim::IniLine>& All() const { return lines_; }

  // The section the reader reads for a name: the first of that name.
  bool FirstSection(const std::u16string& name, std::size_t* index) const {
    const auto found = firstSection_.find(Folded(name));
    if (found == firstSection_.end()) return false;
    *index = found->second;
    return true;
  }

  std::size_t HeaderLine(const std::u16string& name) const {
    std::size_t index = 0;
    return FirstSection(name, &index) ? headerLine_.at(index) : 0;
  }

  // The line the reader takes a key's value from, or null.
  const sim::IniLine* Entry(const std::u16string& section, const std::u16string& key) const {
    std::size_t index = 0;
    if (!FirstSection(section, &index)) return nullptr;
    const auto found = firstEntry_.find(std::make_pair(index, Folded(key)));
    return found == firstEntry_.end() ? nullptr : found->second;
  }

  std::vector<const sim::IniLine*> EntriesOf(const std::u16string& section) const {
    std::size_t index = 0;
    if (!FirstSection(section, &index)) return {};
    const auto found = entries_.find(index);
    return found == entries_.end() ? std::vector<const sim::IniLine*>() : found->second;
  }

 private:
  std::vector<sim::IniLine> lines_;
  std::map<std::u16string, std::size_t> firstSection_;
  std::map<std::size_t, std::size_t> headerLine_;
  std::map<std::size_t, std::vector<const sim::IniLine*>> entries_;
  std::map<std::pair<std::size_t, std::u16string>, const sim::IniLine*> firstEntry_;
};

// ---------------------------------------------------------------------------
// Helpers.

std::string Q(const std::u16string& text) { return "\"" + Utf8(text) + "\""; }
std::string Q(const std::string& text) { return "\"" + text + "\""; }

std::u16string ShownParameters(std::u16string parameters) {
  ReplaceAll(parameters, u"__TEMP__", u"%TEMP%");
  return parameters;
}

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x014c:
      return "32-bit (x86)";
    case 0x8664:
      return "64-bit (x64)";
    case 0xAA64:
      return "ARM64";
    case 0x01c4:
      return "ARM";
    case 0x0200:
      return "IA-64";
    default:
      break;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(machine >> shift) & 0xF];
  return "machine 0x" + hex;
}

std::string SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 2:
      return "GUI";
    case 3:
      return "console";
    case 1:
      return "native";
    default:
      return "subsystem " + std::to_string(subsystem);
  }
}

std::string LowerExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ext;
}

// The key as a path below the bundle folder, as Windows resolves the
// launcher directory followed by the key: "/" and "\" separate, "." stays,
// ".." goes up.  False when it climbs out of the folder.
bool ResolveKey(const std::string& key, std::string* relative) {
  std::vector<std::string> parts;
  std::string part;
  const auto flush = [&]() {
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : key) {
    if (c == '\\' || c == '/') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  if (!flush()) return false;
  relative->clear();
  for (const std::string& p : parts) *relative += (relative->empty() ? "" : "\\") + p;
  return !relative->empty();
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ---------------------------------------------------------------------------
// The check.

class Checker {
 public:
  Checker(const CheckOptions& options, const BundleFolder& bundle, const LauncherReads& reads,
          IniLines lines)
      : options_(options), bundle_(bundle), reads_(reads), lines_(std::move(lines)) {}

  void Run() {
    DescribeBundle();
    CheckMain();
    CheckEncoding();
    CheckSections();
    CheckUtil();
    if (options_.windows != 32) CheckArch(reads_.arch64);
    if (options_.windows != 64) CheckArch(reads_.arch32);
    MergeFindings();
  }

  const Plan& plan() const { return plan_; }
  const std::vector<Finding>& findings() const { return findings_; }

 private:
  void Add(const std::string& id, Severity severity, std::size_t line, int windows,
           const std::string& message) {
    findings_.push_back({id, severity, line, windows, message});
  }

  bool Wants(int windows) const { return options_.windows == 0 || options_.windows == windows; }

  // ---- the bundle as a whole ----------------------------------------------

  void DescribeBundle() {
    plan_.caption = Utf8(reads_.patchBranding);
    plan_.familyName = Utf8(reads_.branding);
    const BundleFile* launcher = bundle_.Find("Launcher.exe");
    if (launcher == nullptr) {
      plan_.launcher = "not in the bundle: judged as the shipped 32-bit Launcher.exe";
    } else if (launcher->pe.kind == PeKind::kProgram && launcher->pe.machine == 0x8664) {
      plan_.launcher = "a 64-bit (x64) build";
      plan_.launcher64 = true;
      if (Wants(32)) {
        Add("launcher-architecture", Severity::kWarning, 0, 32,
            "Launcher.exe is a 64-bit program: it does not start on 32-bit Windows, and nothing "
            "of the bundle runs there; ship the 32-bit Launcher.exe for both");
      }
    } else if (launcher->pe.kind == PeKind::kProgram) {
      plan_.launcher = "a " + MachineName(launcher->pe.machine) + " build";
    } else {
      plan_.launcher = "not a Windows program (" + launcher->pe.problem +
                       "): judged as the shipped 32-bit Launcher.exe";
    }
  }

  void CheckMain() {
    const std::size_t mainLine = lines_.HeaderLine(u"Main");
    if (reads_.patchBranding.empty()) {
      Add("main-missing", Severity::kWarning, mainLine, 0,
          mainLine == 0 ? "no [Main] section: every message box has an empty caption "
                          "(PatchBranding) and the family name (Branding) is empty"
                        : "[Main] gives no PatchBranding: every message box has an empty caption");
    }
    if (reads_.branding.empty() && mainLine != 0) {
      Add("main-missing", Severity::kWarning, mainLine, 0,
          "[Main] gives no Branding: the cancel question reads \"None of the  components will "
          "be patched.\", with the family name missing");
    }
  }

  std::size_t LineOfOffset(std::size_t offset) const {
    const std::string& bytes = bundle_.iniBytes;
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
      if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) ++line;
    }
    return line;
  }

  // The text of a line as the reader parsed it.
  std::string LineAsRead(std::size_t lineNumber) const {
    for (const sim::IniLine& line : lines_.All()) {
      if (line.line != lineNumber) continue;
      if (line.isHeader) return "[" + Utf8(line.name) + "]";
      return Utf8(line.name) + (line.hasValue ? "=" + Utf8(line.value) : "");
    }
    return "";
  }

  void CheckEncoding() {
    const std::string& bytes = bundle_.iniBytes;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::string codepage = std::to_string(options_.codepage);
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
      plan_.encoding = "UTF-16 LE with a byte-order mark";
      return;
    }
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
      plan_.encoding = "UTF-16 BE with a byte-order mark";
      Add("encoding", Severity::kWarning, 1, 0,
          "Launcher.ini is UTF-16 big-endian: Wine's reader decodes it, Windows' reader may not; "
          "save it as UTF-16 LE with a byte-order mark");
      return;
    }
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
      plan_.encoding = "UTF-8 with a byte-order mark";
      Add("encoding", Severity::kWarning, 1, 0,
          "Launcher.ini is UTF-8 with a byte-order mark: Wine's reader decodes it, Windows' "
          "reader may not; save it as UTF-16 LE with a byte-order mark");
      return;
    }
    plan_.encoding = "ANSI (code page " + codepage + ")";
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
      Add("encoding", Severity::kError, LineOfOffset(nul), 0,
          "Launcher.ini holds NUL bytes (UTF-16 without a byte-order mark?): the reader takes it "
          "as ANSI text and finds no sections or keys there; save it as UTF-16 LE with a "
          "byte-order mark");
      return;
    }
    std::size_t high = 0;
    while (high < bytes.size() && at(high) < 0x80) ++high;
    if (high == bytes.size()) return;
    const std::size_t line = LineOfOffset(high);
    const std::string asRead = LineAsRead(line);
    if (IsValidUtf8(bytes) && options_.codepage != 65001) {
      Add("encoding", Severity::kError, line, 0,
          "Launcher.ini is UTF-8 without a byte-order mark: the reader takes it as ANSI (code "
          "page " + codepage + "), so this line reads as " + Q(asRead) +
              " (written " + Q(RawLineUtf8(line)) +
              "); save it as UTF-16 LE with a byte-order mark");
    } else if (!IsValidUtf8(bytes) || options_.codepage != 65001) {
      Add("encoding", Severity::kWarning, line, 0,
          "Launcher.ini holds characters beyond ASCII without a byte-order mark: they are read in "
          "the machine's ANSI code page, here " + codepage + " (" + Q(asRead) +
              "), and machines with another code page may read other characters; save it as "
              "UTF-16 LE with a byte-order mark");
    }
  }

  // The raw bytes of a line, as UTF-8 (what the author's editor shows).
  std::string RawLineUtf8(std::size_t lineNumber) const {
    const std::string& bytes = bundle_.iniBytes;
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i < bytes.size() && line < lineNumber; ++i) {
      if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) {
        ++line;
        start = i + 1;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') start = i + 2;
      }
    }
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::string text = bytes.substr(start, end - start);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::size_t lead = 0;
    while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
    return text.substr(lead);
  }

  bool IsRunSection(const std::u16string& name) const {
    return SameName(name, u"Run64") || SameName(name, u"Run32") || SameName(name, u"Run");
  }

  bool IsUsedApplicationSection(const std::u16string& name) const {
    if (usedSections_.empty()) {
      for (const auto& entry : reads_.uninstallKeys) usedSections_.insert(Folded(entry.first));
    }
    return usedSections_.count(Folded(name)) != 0;
  }

  bool IsReadSection(const std::u16string& name) const {
    return IsRunSection(name) || SameName(name, u"Main") || SameName(name, u"Apps") ||
           IsUsedApplicationSection(name);
  }

  void CheckSections() {
    // Sections written twice: only the first is ever read.
    std::vector<const sim::IniLine*> headers;
    std::map<std::u16string, const sim::IniLine*> firstHeader;
    for (const sim::IniLine& line : lines_.All()) {
      if (!line.isHeader) continue;
      const auto earlier = firstHeader.emplace(Folded(line.name), &line);
      if (earlier.second) {
        headers.push_back(&line);
        continue;
      }
      const sim::IniLine* first = earlier.first->second;
      const bool read = IsReadSection(line.name);
      Add("duplicate-section", read ? Severity::kError : Severity::kWarning, line.line, 0,
          "[" + Utf8(line.name) + "] is written again (first at line " +
              std::to_string(first->line) +
              "): the reader only reads the first, so nothing below this header is seen");
    }

    for (const sim::IniLine* header : headers) {
      const std::u16string& section = header->name;
      const bool run = IsRunSection(section);
      const bool application = IsUsedApplicationSection(section);
      const std::vector<const sim::IniLine*> entries = lines_.EntriesOf(section);
      // Keys written twice.
      if (run || SameName(section, u"Main") || SameName(section, u"Apps")) {
        std::map<std::u16string, const sim::IniLine*> firstOfName;
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (!entries[i]->hasValue || entries[i]->name.empty()) continue;
          const auto earlier = firstOfName.emplace(Folded(entries[i]->name), entries[i]);
          if (earlier.second) continue;
          {
            const std::string first = std::to_string(earlier.first->second->line);
            if (run) {
              Add("duplicate-key", Severity::kError, entries[i]->line, 0,
                  Q(entries[i]->name) + " is written twice in [" + Utf8(section) +
                      "] (first at line " + first +
                      "): where this section is the run list, the patch runs twice, both times "
                      "with the value of line " + first + ", and is counted twice");
            } else {
              Add("duplicate-key", Severity::kWarning, entries[i]->line, 0,
                  Q(entries[i]->name) + " is written twice in [" + Utf8(section) +
                      "] (first at line " + first + "): the reader takes line " + first +
                      ", and this line is never read");
            }
          }
        }
      }
      if (!run && !application) continue;
      for (const sim::IniLine* entry : entries) {
        if (entry->name.empty()) continue;
        if (entry->name[0] == u';') {
          Add("comment-in-section", Severity::kWarning, entry->line, 0,
              "a comment inside [" + Utf8(section) + "]: Wine's reader skips it, but Windows' "
              "reader may list it as " + (run ? "a patch" : "an uninstall key") +
              "; keep comments before the first section, in [Main] or in [Apps]");
        } else if (entry->name[0] == u'#' && (entry->hasValue || application)) {
          if (run) {
            Add("hash-line", Severity::kError, entry->line, 0,
                "a line that begins with \"#\" is no comment: the reader lists " +
                    Q(entry->name) + " as a key of [" + Utf8(section) +
                    "] and the launcher tries to start it; comments begin with \";\" (and "
                    "belong before the first section, in [Main] or in [Apps])");
          } else {
            Add("hash-line", Severity::kWarning, entry->line, 0,
                "a line that begins with \"#\" is no comment: " + Q(entry->name) +
                    " is probed as an uninstall key of [" + Utf8(section) +
                    "]; comments begin with \";\" (and belong before the first section, in "
                    "[Main] or in [Apps])");
          }
        }
      }
    }
  }

  void CheckUtil() {
    const BundleFile* util = bundle_.Find("Util.dll");
    if (util == nullptr) {
      plan_.util = "not in the bundle: the Harborlens check is skipped";
      return;
    }
    const std::string needed = plan_.launcher64 ? "64-bit (x64)" : "32-bit (x86)";
    const std::string launcherName =
        plan_.launcher64 ? "the 64-bit Launcher.exe" : "the 32-bit Launcher.exe";
    const bool marrowfen = HasMarrowfenEntry();
    const Severity severity = marrowfen ? Severity::kError : Severity::kWarning;
    const std::string off = marrowfen ? "the Harborlens check is silently skipped"
                                      : "the Harborlens check (of Marrowfen entries) would be "
                                        "silently skipped";
    if (util->isDirectory || util->pe.kind != PeKind::kLibrary) {
      const std::string what = util->isDirectory               ? "a folder"
                               : util->pe.kind == PeKind::kNotPe ? util->pe.problem
                                                                 : "a program, not a library";
      plan_.util = "unusable (" + what + ")";
      Add("util-not-library", severity, 0, 0,
          "Util.dll is no Windows library (" + what + "): the launcher cannot load it, and " +
              off);
      return;
    }
    if (util->pe.machine != (plan_.launcher64 ? 0x8664 : 0x014c)) {
      plan_.util = "a " + MachineName(util->pe.machine) + " library, unusable by " + launcherName;
      Add("util-architecture", severity, 0, 0,
          "Util.dll is a " + MachineName(util->pe.machine) + " library: " + launcherName +
              " loads only a " + needed + " one, so " + off);
      return;
    }
    std::vector<std::string> missing;
    for (const char* name : {kUtilIsRunningExport, kUtilTerminateExport}) {
      if (std::find(util->pe.exports.begin(), util->pe.exports.end(), name) ==
          util->pe.exports.end()) {
        missing.push_back(name);
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (const std::string& name : missing) list += (list.empty() ? "" : " and ") + name;
      plan_.util = "a " + needed + " library without " + list + ": never called";
      Add("util-exports", severity, 0, 0,
          "Util.dll does not export " + list + ": the launcher calls neither export, and " + off);
      return;
    }
    plan_.util = "a " + needed + " library with " + std::string(kUtilIsRunningExport) + " and " +
                 kUtilTerminateExport + ": asked about Harborlens for Marrowfen entries";
    plan_.utilUsable = true;
  }

  bool HasMarrowfenEntry() const {
    for (const ArchReads* arch : {&reads_.arch64, &reads_.arch32}) {
      if (!Wants(arch->os64 ? 64 : 32)) continue;
      for (const EntryReads& entry : arch->entries) {
        if (FindProductFamily(ToLowerAscii(entry.applicationName)) == ProductFamily::Marrowfen) {
          return true;
        }
      }
    }
    return false;
  }

  // ---- one architecture ----------------------------------------------------

  void CheckArch(const ArchReads& arch) {
    const int windows = arch.os64 ? 64 : 32;
    const std::u16string archSection = arch.os64 ? u"Run64" : u"Run32";
    const std::string windowsName = arch.os64 ? "64-bit Windows" : "32-bit Windows";
    PlanArch planArch;
    planArch.windows = windows;
    if (arch.entries.empty()) {
      planArch.runSection = "";
      planArch.why = "neither [" + Utf8(archSection) + "] nor [Run] lists a key";
      const bool other = !(arch.os64 ? reads_.arch32 : reads_.arch64).entries.empty();
      if (other) {
        Add("run-empty", Severity::kWarning, lines_.HeaderLine(archSection), windows,
            "neither [" + Utf8(archSection) + "] nor [Run] lists a key: the launcher ends at "
            "once, without any box (if the bundle is not meant for " + windowsName +
                ", check it with --windows " + (arch.os64 ? "32" : "64") + ")");
      } else {
        Add("run-empty", Severity::kError, 0, windows,
            "none of [Run64], [Run32] and [Run] lists a key: the launcher ends at once, without "
            "any box");
      }
      plan_.arches.push_back(planArch);
      return;
    }
    if (arch.fromArchSection) {
      planArch.runSection = Utf8(archSection);
      planArch.why = "[" + Utf8(archSection) + "] lists " + std::to_string(arch.entries.size()) +
                     " key(s), so [Run] is not listed (it only gives parameters)";
      for (const std::u16string& runKey : reads_.runKeys) {
        bool listed = false;
        for (const EntryReads& entry : arch.entries) listed = listed || SameName(entry.key, runKey);
        if (listed) continue;
        const sim::IniLine* line = lines_.Entry(u"Run", runKey);
        Add("run-hidden", Severity::kWarning, line != nullptr ? line->line : 0, windows,
            Q(runKey) + " of [Run] is not started: [" + Utf8(archSection) +
                "] has keys, and then [Run] is not listed at all; to start it there too, add " +
                Q(Utf8(runKey) + "=") + " to [" + Utf8(archSection) +
                "] (it takes its parameters from [Run])");
      }
    } else {
      planArch.runSection = "Run";
      planArch.why = "[" + Utf8(archSection) + "] lists no key, so the keys of [Run] are taken";
    }
    const std::u16string listSection = arch.fromArchSection ? archSection : u"Run";
    for (const EntryReads& entry : arch.entries) {
      planArch.entries.push_back(CheckEntry(arch, entry, listSection, windows));
    }
    plan_.arches.push_back(planArch);
  }

  PlanEntry CheckEntry(const ArchReads& arch, const EntryReads& entry,
                       const std::u16string& listSection, int windows) {
    const std::u16string archSection = arch.os64 ? u"Run64" : u"Run32";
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
      plan.parametersFrom = "Run";
      valueLine = lines_.Entry(u"Run", entry.key);
    }
    if (valueLine != nullptr) CheckParameters(entry, *valueLine, windows);

    // Application and its tests.
    plan.application = Utf8(entry.applicationName);
    const sim::IniLine* appLine = lines_.Entry(u"Apps", entry.key);
    const std::size_t appLineNumber = appLine != nullptr ? appLine->line : line;
    if (entry.applicationName.empty()) {
      Add("no-application", Severity::kWarning, appLineNumber, windows,
          Q(entry.key) + " has no application name in [Apps]: its patch runs without any test, "
                         "and the summary lists it as an empty line \"- \"");
    }
    const std::u16string testName = ToLowerAscii(entry.applicationName);
    const ProductFamily family = FindProductFamily(testName);
    CheckMarkers(entry, testName, family, appLineNumber, windows);
    if (family == ProductFamily::None) {
      plan.whenRunning = "none: the patch starts whether the application is installed, running "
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
    plan.whenRunning = "the close-applications box lists " + Q(entry.applicationName) +
                       " and no patch of the bundle starts";
    if (family == ProductFamily::Marrowfen) {
      plan.whenRunning += plan.asksUtil ? "; Util.dll is asked about Harborlens (also when "
                                          "installed), which is listed too if it cannot be ended"
                                        : "; Harborlens is not checked (no usable Util.dll)";
    }
    plan.whenNotInstalled = "the entry is dropped: not started, not counted";
    if (plan.uninstallKeys.empty()) {
      plan.whenNotInstalled = "always: no uninstall key is listed, so the entry is always dropped";
      Add("uninstall-section-missing", Severity::kError, appLineNumber, windows,
          Q(entry.applicationName) + " carries the marker " + Q(plan.family) +
              ", but no section [" + Utf8(testName) +
              "] lists an uninstall key: the launcher always drops " + Q(entry.key) +
              " as not installed");
    }
    return plan;
  }

  void CheckMarkers(const EntryReads& entry, const std::u16string& testName,
                    ProductFamily family, std::size_t line, int windows) {
    if (family == ProductFamily::None) return;
    std::vector<std::string> markers;
    for (ProductFamily f : kProductFamilies) {
      if (Contains(testName, ProductMarker(f))) markers.push_back(Utf8(ProductMarker(f)));
    }
    if (markers.size() > 1) {
      std::string others;
      for (std::size_t i = 1; i < markers.size(); ++i) others += (i > 1 ? ", " : "") + Q(markers[i]);
      Add("two-markers", Severity::kWarning, line, windows,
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
      Add("marker-in-word", Severity::kWarning, line, windows,
          "the marker " + Q(marker) + " stands inside the word " +
              Q(testName.substr(start, end - start)) + " of " + Q(entry.applicationName) +
              ": the launcher still takes it for a " + Utf8(marker) +
              " application, tests it and drops it when not installed");
    }
  }

  void CheckFile(const ArchReads& arch, const EntryReads& entry, std::size_t line, int windows,
                 PlanEntry* plan) {
    const std::string key = Utf8(entry.key);
    std::string relative;
    if (!ResolveKey(key, &relative)) {
      plan->file = "outside the bundle folder";
      plan->fileKind = "outside";
      Add("key-leaves-bundle", Severity::kError, line, windows,
          Q(key) + " reaches outside the bundle folder: the launcher starts whatever lies there "
                   "on the customer's machine, elevated; keep every patch in the bundle");
      return;
    }
    const std::size_t room = entry.key.size() < platform::MAX_PATH
                                 ? platform::MAX_PATH - 1 - entry.key.size()
                                 : 0;
    if (room < 3) {
      Add("path-too-long", Severity::kError, line, windows,
          Q(key) + " is " + std::to_string(entry.key.size()) +
              " characters long: with any folder before it the patch's path reaches 260 "
              "characters, and the launcher passes it over as missing");
    } else if (room < 100) {
      Add("path-too-long", Severity::kWarning, line, windows,
          Q(key) + " is " + std::to_string(entry.key.size()) +
              " characters long: when the bundle folder's path (with its final backslash) is "
              "longer than " + std::to_string(room) +
              " characters, the patch's path reaches 260 and the launcher passes it over as "
              "missing");
    }
    const BundleFile* file = bundle_.Find(relative);
    if (file == nullptr) {
      plan->file = "missing";
      plan->fileKind = "missing";
      Add("patch-missing", Severity::kError, line, windows,
          "no file " + Q(relative) + " in the bundle: the launcher passes " + Q(key) +
              " over (only its two log lines), and the summary does not mention it");
      return;
    }
    if (file->isDirectory) {
      plan->file = "a folder";
      plan->fileKind = "folder";
      Add("patch-not-program", Severity::kError, line, windows,
          Q(relative) + " is a folder: the shell opens it in a window, no patch process is "
                        "started, and the run stops there without a box");
      return;
    }
    const std::string ext = LowerExtension(relative);
    if (ext == "bat" || ext == "cmd") {
      plan->file = "a batch file, run by cmd.exe";
      plan->fileKind = "batch";
      return;
    }
    if (ext != "exe" && ext != "com") {
      const std::string what =
          ext == "msi" || ext == "msp" ? "Windows Installer (msiexec.exe)" : "that program";
      plan->fileKind = "document";
      plan->file = ext.empty() ? "a file without extension, opened by association"
                               : "a ." + ext + " file, opened by association";
      Add("association", Severity::kWarning, line, windows,
          Q(relative) + " is no program: Windows opens it with the program associated with " +
              (ext.empty() ? std::string("its type") : "." + ext + " files") + ", " + what +
              ", and whether the parameters reach " +
              (ext == "msi" || ext == "msp" ? "it" : "that program") +
              " depends on the association; where none is registered the start fails (error "
              "1155) and the run stops; name an executable instead");
      return;
    }
    if (!file->readable) {
      plan->file = "a program that cannot be read here (not judged)";
      plan->fileKind = "unreadable";
      return;
    }
    if (ext == "com" && file->pe.kind == PeKind::kNotPe) {
      plan->file = "a .com file (not a Windows program)";
      plan->fileKind = "com";
      return;
    }
    if (file->pe.kind != PeKind::kProgram) {
      const std::string what =
          file->pe.kind == PeKind::kLibrary ? "a library (DLL), not a program" : file->pe.problem;
      plan->file = "not a Windows program (" + what + ")";
      plan->fileKind = "not-program";
      Add("patch-not-program", Severity::kError, line, windows,
          Q(relative) + " is not a Windows program (" + what +
              "): Windows refuses to start it (error 193) and the run stops there without a box");
      return;
    }
    const std::uint16_t machine = file->pe.machine;
    plan->fileKind = file->pe.is64 ? "program64" : "program32";
    if (machine != 0x014c && machine != 0x8664) plan->fileKind = "program-other";
    plan->file = "a " + MachineName(machine) + " Windows " + SubsystemName(file->pe.subsystem) +
                 " program";
    if (file->pe.subsystem != 2 && file->pe.subsystem != 3) {
      Add("patch-not-program", Severity::kError, line, windows,
          Q(relative) + " is a " + SubsystemName(file->pe.subsystem) +
              " image, not a GUI or console program: the shell cannot start it and the run stops "
              "there without a box");
      return;
    }
    if (arch.os64 && machine != 0x014c && machine != 0x8664) {
      Add("patch-architecture", Severity::kError, line, windows,
          Q(relative) + " is an " + MachineName(machine) +
              " program: x64 Windows does not start it, and the run stops there without a box");
    } else if (!arch.os64 && machine != 0x014c) {
      Add("patch-architecture", Severity::kError, line, windows,
          Q(relative) + " is a " + MachineName(machine) +
              " program in the list for 32-bit Windows: 32-bit x86 Windows does not start it "
              "(error 216), and the run stops there without a box; ARM64 Windows, which the "
              "launcher also counts as 32-bit, may start it");
    }
  }

  void CheckParameters(const EntryReads& entry, const sim::IniLine& valueLine, int windows) {
    const std::u16string& raw = valueLine.value;
    const std::string shown = Utf8(ShownParameters(entry.parameters));
    const std::u16string& read = entry.parameters;
    const bool stillQuoted = read.size() >= 2 && read[0] == raw[0] && read.back() == raw[0];
    if (raw.size() >= 2 && (raw[0] == u'"' || raw[0] == u'\'') && raw.back() == raw[0] &&
        read != raw && !stillQuoted) {
      const bool broken = entry.parameters.find(u'"') != std::u16string::npos;
      Add("quotes-stripped", broken ? Severity::kError : Severity::kWarning, valueLine.line,
          windows,
          "the reader drops the quotes at both ends of the value, and the patch gets: " + shown +
              " (to keep them, put one more pair of quotes around the whole value, or begin or "
              "end it with another parameter)");
    }
    std::size_t inQuotes = 0;
    bool unquoted = false;
    for (std::size_t i = 0; i < entry.parameters.size(); ++i) {
      if (entry.parameters[i] == u'"') ++inQuotes;
      if (entry.parameters.compare(i, 8, u"__TEMP__") == 0 && inQuotes % 2 == 0) unquoted = true;
    }
    if (unquoted) {
      Add("temp-unquoted", Severity::kWarning, valueLine.line, windows,
          "__TEMP__ stands outside quotes: where the temporary directory holds a space (a user "
          "name such as \"Alex Smith\") the patch gets its path in pieces; write it in quotes, "
          "as in /log \"__TEMP__\\patch.log\"");
    }
    const std::u16string folded = ToLowerAscii(entry.parameters);
    for (std::size_t at = folded.find(u"__temp__"); at != std::u16string::npos;
         at = folded.find(u"__temp__", at + 1)) {
      if (entry.parameters.compare(at, 8, u"__TEMP__") != 0) {
        Add("temp-case", Severity::kWarning, valueLine.line, windows,
            Q(entry.parameters.substr(at, 8)) +
                " is not replaced: only __TEMP__, in capitals, becomes the temporary directory");
        break;
      }
    }
    if (raw.find(u" ;") != std::u16string::npos || raw.find(u"\t;") != std::u16string::npos) {
      Add("comment-in-section", Severity::kWarning, valueLine.line, windows,
          "there are no comments at the end of a line: the text after \";\" is part of the "
          "parameters, and the patch gets: " + shown);
    }
  }

  // ---- merging -------------------------------------------------------------

  void MergeFindings() {
    std::vector<Finding> merged;
    std::vector<bool> used(findings_.size(), false);
    for (std::size_t i = 0; i < findings_.size(); ++i) {
      if (used[i]) continue;
      Finding finding = findings_[i];
      if (finding.windows == 64) {
        for (std::size_t j = i + 1; j < findings_.size(); ++j) {
          const Finding& other = findings_[j];
          if (!used[j] && other.windows == 32 && other.id == finding.id &&
              other.line == finding.line && other.message == finding.message &&
              other.severity == finding.severity) {
            used[j] = true;
            finding.windows = 0;
            break;
          }
        }
      }
      if (std::find(options_.ignore.begin(), options_.ignore.end(), finding.id) ==
          options_.ignore.end()) {
        merged.push_back(finding);
      } else {
        ++ignored_;
      }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Finding& a, const Finding& b) {
      if (a.line != b.line) return a.line < b.line;
      if (a.windows != b.windows) return a.windows > b.windows;
      if (a.id != b.id) return a.id < b.id;
      return a.message < b.message;
    });
    findings_ = merged;
  }

 public:
  int ignored() const { return ignored_; }

 private:
  const CheckOptions& options_;
  const BundleFolder& bundle_;
  const LauncherReads& reads_;
  IniLines lines_;
  Plan plan_;
  std::vector<Finding> findings_;
  int ignored_ = 0;
  mutable std::set<std::u16string> usedSections_;
};

// ---------------------------------------------------------------------------
// Output.

std::string WindowsLabel(int windows) {
  return windows == 64 ? "64" : windows == 32 ? "32" : "both";
}

std::string FindingText(const Finding& finding, bool bothChecked) {
  std::string where = finding.line == 0 ? "BUNDLE" : "Launcher.ini:" + std::to_string(finding.line);
  std::string prefix;
  if (bothChecked && finding.windows != 0) {
    prefix = (finding.windows == 64 ? "64-bit Windows: " : "32-bit Windows: ");
  }
  return where + ": " + (finding.severity == Severity::kError ? "error" : "warning") + ": " +
         prefix + finding.message + " [" + finding.id + "]";
}

void PrintPlan(const Plan& plan, std::ostream& out) {
  out << "Launcher.ini: " << plan.encoding << "\n";
  out << "caption (PatchBranding): " << Q(plan.caption) << "\n";
  out << "family name (Branding): " << Q(plan.familyName) << "\n";
  out << "Launcher.exe: " << plan.launcher << "\n";
  out << "Util.dll: " << plan.util << "\n";
  for (const PlanArch& arch : plan.arches) {
    out << "\n" << (arch.windows == 64 ? "On 64-bit Windows:" : "On 32-bit Windows (also ARM64):")
        << "\n";
    if (arch.entries.empty()) {
      out << "  no run list: " << arch.why << "; the launcher ends without a box\n";
      continue;
    }
    out << "  run list: [" << arch.runSection << "]: " << arch.why << "\n";
    std::size_t n = 0;
    for (const PlanEntry& e : arch.entries) {
      out << "  " << ++n << ". " << e.key << "\n";
      out << "     file: " << e.file << "\n";
      out << "     parameters: " << (e.parameters.empty() ? "none" : e.parameters);
      if (!e.parametersFrom.empty()) out << " (from [" << e.parametersFrom << "])";
      out << "\n";
      out << "     application: " << (e.application.empty() ? "none" : Q(e.application));
      out << (e.family.empty() ? ", no product marker" : ", family " + Q(e.family)) << "\n";
      if (e.family.empty()) {
        out << "     tests: " << e.whenRunning << "\n";
        continue;
      }
      out << "     running when: a top-level window "
          << (!e.windowClass.empty() ? "of class " + Q(e.windowClass)
                                     : "titled " + Q(e.windowTitle))
          << " exists; then " << e.whenRunning << "\n";
      out << "     installed when: ";
      if (e.uninstallKeys.empty()) {
        out << "never (section [" << e.uninstallSection << "] lists no key)\n";
      } else {
        for (std::size_t i = 0; i < e.uninstallKeys.size(); ++i) {
          out << (i == 0 ? "" : i + 1 == e.uninstallKeys.size() ? " or " : ", ")
              << e.uninstallKeys[i];
        }
        out << " exists (section [" << e.uninstallSection << "]) under HKLM\\"
            << Utf8(kUninstallKeyRoot) << ", in " << e.registryView << "\n";
      }
      out << "     not installed: " << e.whenNotInstalled << "\n";
    }
  }
}

Json PlanJson(const Plan& plan) {
  Json json;
  json["encoding"] = plan.encoding;
  json["caption"] = plan.caption;
  json["familyName"] = plan.familyName;
  json["launcher"] = plan.launcher;
  json["launcher64"] = plan.launcher64;
  json["util"] = plan.util;
  json["utilUsable"] = plan.utilUsable;
  Json arches = Json::array();
  for (const PlanArch& arch : plan.arches) {
    Json a;
    a["windows"] = WindowsLabel(arch.windows);
    a["runSection"] = arch.runSection.empty() ? Json() : Json(arch.runSection);
    a["why"] = arch.why;
    Json entries = Json::array();
    for (const PlanEntry& e : arch.entries) {
      Json j;
      j["key"] = e.key;
      j["file"] = e.file;
      j["fileKind"] = e.fileKind;
      j["parameters"] = e.parameters;
      j["parametersFrom"] = e.parametersFrom.empty() ? Json() : Json(e.parametersFrom);
      j["application"] = e.application;
      j["family"] = e.family.empty() ? Json() : Json(e.family);
      if (!e.family.empty()) {
        j["windowClass"] = e.windowClass.empty() ? Json() : Json(e.windowClass);
        j["windowTitle"] = e.windowTitle.empty() ? Json() : Json(e.windowTitle);
        j["uninstallSection"] = e.uninstallSection;
        j["uninstallKeys"] = e.uninstallKeys;
        j["registryView"] = e.registryView;
        j["asksUtil"] = e.asksUtil;
        j["whenNotInstalled"] = e.whenNotInstalled;
      }
      j["whenRunning"] = e.whenRunning;
      entries.push_back(j);
    }
    a["entries"] = entries;
    arches.push_back(a);
  }
  json["windows"] = arches;
  return json;
}

}  // namespace

int RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  for (const std::string& id : options.ignore) {
    if (std::find(KnownIds().begin(), KnownIds().end(), id) == KnownIds().end()) {
      err << "launcher-check: --ignore " << id << ": no finding has this id\n";
      return 2;
    }
  }
  if (!sim::SetIniAnsiCodePage(options.codepage)) {
    err << "launcher-check: --codepage " << options.codepage
        << ": only 1252 and 65001 (UTF-8) are modelled\n";
    return 2;
  }
  BundleFolder bundle;
  std::string error;
  if (!LoadBundleFolder(options.bundleFolder, &bundle, &error)) {
    err << "launcher-check: " << error << "\n";
    return 2;
  }
  if (bundle.iniIsDirectory) {
    err << "launcher-check: " << options.bundleFolder
        << ": Launcher.ini is a folder: the launcher would read nothing and end without a box\n";
    return 2;
  }
  if (!bundle.hasIni) {
    err << "launcher-check: " << options.bundleFolder
        << ": no Launcher.ini: the launcher would end at once, without a box\n";
    return 2;
  }

  return CheckBundleFolder(options, bundle, out, err);
}

int CheckBundleFolder(const CheckOptions& options, const BundleFolder& bundle, std::ostream& out,
                      std::ostream& err) {
  if (!sim::SetIniAnsiCodePage(options.codepage)) {
    err << "launcher-check: --codepage " << options.codepage
        << ": only 1252 and 65001 (UTF-8) are modelled\n";
    return 2;
  }
  sim::ResetMachine();
  sim::AddFile(kIniPath, bundle.iniBytes);
  const LauncherReads reads = GatherReads(kIniPath);
  Checker checker(options, bundle, reads, IniLines(sim::IniDescribeLines(bundle.iniBytes)));
  checker.Run();

  int errors = 0, warnings = 0;
  for (const Finding& finding : checker.findings()) {
    (finding.severity == Severity::kError ? errors : warnings) += 1;
  }
  const bool both = options.windows == 0;
  if (options.json) {
    Json json;
    json["plan"] = PlanJson(checker.plan());
    Json findings = Json::array();
    for (const Finding& finding : checker.findings()) {
      Json f;
      f["id"] = finding.id;
      f["severity"] = finding.severity == Severity::kError ? "error" : "warning";
      f["line"] = finding.line == 0 ? Json() : Json(finding.line);
      f["windows"] = WindowsLabel(finding.windows == 0 && !both ? options.windows : finding.windows);
      f["message"] = finding.message;
      findings.push_back(f);
    }
    json["findings"] = findings;
    json["errors"] = errors;
    json["warnings"] = warnings;
    json["ignored"] = checker.ignored();
    out << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  } else {
    PrintPlan(checker.plan(), out);
    out << "\nFindings:\n";
    for (const Finding& finding : checker.findings()) out << FindingText(finding, both) << "\n";
    out << errors << " error(s), " << warnings << " warning(s)";
    if (checker.ignored() > 0) out << ", " << checker.ignored() << " ignored";
    out << "\n";
  }
  return errors > 0 || (options.werror && warnings > 0) ? 1 : 0;
}
