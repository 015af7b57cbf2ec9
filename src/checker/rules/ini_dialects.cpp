/*
 * Reads one Launcher.ini as Windows' INI reader and as Wine's would, and lists where the launcher
 * would get something else from it. The caller hands in the reads of one dialect; ReadIn makes
 * those of the other, and FindIniDialectDifferences puts the two in order, Windows first.
 * Comparison then goes through the captions, the run lists with their entries, and the uninstall
 * keys. It compares what the launcher reads, not the lines of the file, so a line read differently
 * but never used gives no difference. The file is parsed into line numbers only once a difference
 * needs one.
 */
#include "checker/rules/ini_dialects.h"

#include <set>
#include <unordered_map>
#include <utility>

#include "checker/rules/reads.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"
#include "vocabulary/names.h"

namespace {

constexpr char16_t kIniPath[] = u"C:\\Patches\\Launcher.ini";

// The launcher's reads of the machine's Launcher.ini through the reader in
// this dialect.
LauncherReads ReadIn(sim::IniDialect dialect, unsigned codePage,
                     std::shared_ptr<const sim::IniProfile> parse) {
  // The options hold while this object lives, so it must stand before GatherReads and last until
  // the return. A parse handed over is kept under the same path, dialect and code page as the
  // reads that follow; if one of them differed, it would not belong to those reads.
  const sim::ScopedIniOptions reader({dialect, codePage});
  if (parse != nullptr) sim::KeepIniParse(kIniPath, {dialect, codePage}, std::move(parse));
  return GatherReads(kIniPath);
}

std::string Q(const std::u16string& text) { return "\"" + Utf8(text) + "\""; }

// A list of names as the message shows it: the first few, then how many more.
std::string Names(const std::vector<std::u16string>& names) {
  // No names give "none", and seven give five in quotes and then " and 2 more", which keeps a
  // message short for a long list.
  if (names.empty()) return "none";
  constexpr std::size_t kShown = 5;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    out += (i == 0 ? "" : ", ") + Q(names[i]);
  }
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

// Holds references to both sets of reads and to the file's bytes, so they must outlive it.
// Throughout, the first of two values is Windows' and the second Wine's; swapped, the messages
// would say the reverse.
class Comparison {
 public:
  Comparison(const LauncherReads& windows, const LauncherReads& wine, const std::string& iniBytes,
             unsigned codePage)
      : windows_(windows), wine_(wine), iniBytes_(iniBytes), codePage_(codePage) {}

  // The texts go into the message as they are, so callers add the quotes or brackets themselves.
  void Differ(std::size_t line, WindowsBits windows, const std::string& what,
              const std::string& onWindows, const std::string& underWine) {
    found_.push_back({line, windows,
                      "Windows' INI reader and Wine's read this bundle differently: " + what +
                          " is " + onWindows + " on Windows and " + underWine +
                          " under Wine; tested under Wine, the bundle does otherwise on "
                          "customers' machines"});
  }

  // The line a read comes from, as the author wrote it (Wine's parse), else
  // as Windows parses it: the header of the section when key is null.
  std::size_t LineOf(const std::u16string& section, const char16_t* key) {
    // Both parses are indexed at the first call and kept for later ones, so a bundle without
    // differences never pays for them.
    if (!indexed_) {
      indexed_ = true;
      for (const sim::IniDialect dialect : {sim::IniDialect::kWine, sim::IniDialect::kWindows}) {
        auto& firstLines = dialect == sim::IniDialect::kWine ? wineLines_ : windowsLines_;
        std::u16string sectionName;
        for (const sim::IniLine& line : sim::IniDescribeLines({dialect, codePage_}, iniBytes_)) {
          // The name is taken over before the line is filed, so a header stands under its own
          // section and the keys after it under the same one. Keys the reader does not keep are
          // left out.
          if (line.isHeader) sectionName = line.name;
          if (line.isHeader || line.kept) {
            // emplace leaves an entry that is already there, so a repeated section or key stays
            // with its first line.
            firstLines.emplace(PlaceOf(sectionName, line.isHeader ? nullptr : line.name.c_str()),
                               line.line);
          }
        }
      }
    }
    const std::u16string place = PlaceOf(section, key);
    for (const auto* firstLines : {&wineLines_, &windowsLines_}) {
      const auto found = firstLines->find(place);
      if (found != firstLines->end()) return found->second;
    }
    // Zero means that neither parse has the place; callers fall back to a header, or report the
    // difference without a line.
    return 0;
  }

  // A header, or a key in its section, as names match (a name holds no NUL).
  static std::u16string PlaceOf(const std::u16string& section, const char16_t* key) {
    // The leading letter keeps a header apart from a key, even one with an empty name, and the NUL
    // marks where the section ends: "ab" with "c" and "a" with "bc" would otherwise share one
    // place.
    std::u16string place(1, key == nullptr ? u'h' : u'k');
    place += sim::IniFoldedName(section);
    place += u'\0';
    if (key != nullptr) place += sim::IniFoldedName(key);
    return place;
  }

  void CompareValue(const std::u16string& a, const std::u16string& b, const char16_t* section,
                    const char16_t* key, WindowsBits windows, const std::string& what) {
    if (a == b) return;
    std::size_t line = LineOf(section, key);
    // A key that neither parse has under this section is reported at the section's header.
    if (line == 0) line = LineOf(section, nullptr);
    Differ(line, windows, what, Q(a), Q(b));
  }

  void CompareArch(const ArchReads& a, const ArchReads& b) {
    const WindowsBits windows = WindowsOf(a.os64);
    const std::u16string archSection = a.os64 ? kSectionRun64 : kSectionRun32;
    std::vector<std::u16string> keysA, keysB;
    for (const EntryReads& entry : a.entries) keysA.push_back(entry.key);
    for (const EntryReads& entry : b.entries) keysB.push_back(entry.key);
    // Order counts as well as content, and so does the section the list came from. The return is
    // needed: the loop below pairs entries by index, which is sound only once both key lists are
    // equal and so equally long.
    if (keysA != keysB || a.fromArchSection != b.fromArchSection) {
      const auto list = [&](const ArchReads& arch, const std::vector<std::u16string>& keys) {
        if (keys.empty()) return std::string("empty");
        return "[" + Utf8(arch.fromArchSection ? archSection : kSectionRun) + "] (" + Names(keys) +
               ")";
      };
      std::size_t line = LineOf(archSection, nullptr);
      if (line == 0) line = LineOf(kSectionRun, nullptr);
      Differ(line, windows, "the run list", list(a, keysA), list(b, keysB));
      return;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const EntryReads& x = a.entries[i];
      const EntryReads& y = b.entries[i];
      // (The texts are made only for a difference.)
      if (x.parameters != y.parameters) {
        // Wine's side picks the section, in keeping with LineOf, which searches Wine's parse
        // first.
        const std::u16string from = y.parametersFromArchSection ? archSection : kSectionRun;
        CompareValue(x.parameters, y.parameters, from.c_str(), x.key.c_str(), windows,
                     "the parameters of " + Q(x.key));
      }
      if (x.applicationName != y.applicationName) {
        CompareValue(x.applicationName, y.applicationName, kSectionApps, x.key.c_str(), windows,
                     "the application of " + Q(x.key));
      }
    }
  }

  void CompareUninstallKeys() {
    // The set joins the sections of both readers, so one that only a single reader found is
    // compared too and shows "none" on the other side. It also gives the findings a fixed, sorted
    // order.
    std::set<std::u16string> sections;
    for (const auto& [section, keys] : windows_.uninstallKeys) sections.insert(section);
    for (const auto& [section, keys] : wine_.uninstallKeys) sections.insert(section);
    const auto keysIn = [](const LauncherReads& reads, const std::u16string& section) {
      const auto found = reads.uninstallKeys.find(section);
      return found == reads.uninstallKeys.end() ? std::vector<std::u16string>() : found->second;
    };
    for (const std::u16string& section : sections) {
      const std::vector<std::u16string> a = keysIn(windows_, section);
      const std::vector<std::u16string> b = keysIn(wine_, section);
      if (a == b) continue;
      Differ(LineOf(section, nullptr), WindowsBits::kBoth,
             "the uninstall keys of [" + Utf8(section) + "]", Names(a), Names(b));
    }
  }

  // Meant to run once for each Comparison, since found_ is added to and not cleared.
  std::vector<IniDialectDifference> Run(WindowsBits windows) {
    const LauncherReads& a = windows_;
    const LauncherReads& b = wine_;
    CompareValue(a.patchBranding, b.patchBranding, kSectionMain, kKeyPatchBranding,
                 WindowsBits::kBoth, "the caption of every box (PatchBranding)");
    CompareValue(a.branding, b.branding, kSectionMain, kKeyBranding, WindowsBits::kBoth,
                 "the family name (Branding)");
    // Each test excludes only the other architecture, so kBoth passes both, and k64 compares the
    // 64-bit reads alone.
    if (windows != WindowsBits::k32) CompareArch(a.arch64, b.arch64);
    if (windows != WindowsBits::k64) CompareArch(a.arch32, b.arch32);
    CompareUninstallKeys();
    return found_;
  }

 private:
  const LauncherReads& windows_;
  const LauncherReads& wine_;
  const std::string& iniBytes_;
  unsigned codePage_;
  // The first line of each header and key in each reader's parse, made when
  // a difference needs a line.
  bool indexed_ = false;
  std::unordered_map<std::u16string, std::size_t> wineLines_, windowsLines_;
  std::vector<IniDialectDifference> found_;
};

}  // namespace

sim::IniDialect OtherIniDialect(sim::IniDialect known) {
  return known == sim::IniDialect::kWindows ? sim::IniDialect::kWine : sim::IniDialect::kWindows;
}

std::vector<IniDialectDifference> FindIniDialectDifferences(
    const std::string& iniBytes, unsigned ansiCodePage, WindowsBits windows,
    sim::IniDialect knownDialect, const LauncherReads& known,
    std::shared_ptr<const sim::IniProfile> otherParse) {
  // The known reads may be of either dialect; this puts them on the right side, whichever one was
  // parsed first.
  const bool windowsKnown = knownDialect == sim::IniDialect::kWindows;
  const LauncherReads other =
      ReadIn(OtherIniDialect(knownDialect), ansiCodePage, std::move(otherParse));
  // The references to known and other stay good, as Run ends within this statement and returns its
  // list by value.
  return Comparison(windowsKnown ? known : other, windowsKnown ? other : known, iniBytes,
                    ansiCodePage)
      .Run(windows);
}
