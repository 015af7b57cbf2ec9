#include "checker/rules/ini_dialects.h"

#include <set>
#include <utility>

#include "checker/rules/reads.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"
#include "vocabulary/names.h"

namespace {

constexpr char16_t kIniPath[] = u"C:\\Patches\\Launcher.ini";

LauncherReads ReadIn(sim::IniDialect dialect, const std::string& iniBytes, unsigned codePage) {
  sim::ResetMachine();
  sim::Machine().ini = sim::IniOptions{dialect, codePage};
  sim::Machine().listReads = false;
  sim::AddFile(kIniPath, iniBytes);
  return GatherReads(kIniPath);
}

std::string Q(const std::u16string& text) { return "\"" + Utf8(text) + "\""; }

// A list of names as the message shows it: the first few, then how many more.
std::string Names(const std::vector<std::u16string>& names) {
  if (names.empty()) return "none";
  constexpr std::size_t kShown = 5;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    out += (i == 0 ? "" : ", ") + Q(names[i]);
  }
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

class Comparison {
 public:
  Comparison(const LauncherReads& windows, const LauncherReads& wine, const std::string& iniBytes,
             unsigned codePage)
      : windows_(windows), wine_(wine), iniBytes_(iniBytes), codePage_(codePage) {}

  void Differ(std::size_t line, int windows, const std::string& what, const std::string& onWindows,
              const std::string& underWine) {
    found_.push_back({line, windows,
                      "Windows' INI reader and Wine's read this bundle differently: " + what +
                          " is " + onWindows + " on Windows and " + underWine +
                          " under Wine; tested under Wine, the bundle does otherwise on "
                          "customers' machines"});
  }

  // The line a read comes from, as the author wrote it (Wine's parse), else
  // as Windows parses it: the header of the section when key is null.
  std::size_t LineOf(const std::u16string& section, const char16_t* key) {
    if (wineLines_.empty() && windowsLines_.empty()) {
      wineLines_ = sim::IniDescribeLines({sim::IniDialect::kWine, codePage_}, iniBytes_);
      windowsLines_ = sim::IniDescribeLines({sim::IniDialect::kWindows, codePage_}, iniBytes_);
    }
    for (const std::vector<sim::IniLine>* lines : {&wineLines_, &windowsLines_}) {
      for (const sim::IniLine& line : *lines) {
        if (sim::IniFoldedName(line.sectionName) != sim::IniFoldedName(section)) continue;
        if (key == nullptr ? line.isHeader
                           : !line.isHeader && line.kept &&
                                 sim::IniFoldedName(line.name) == sim::IniFoldedName(key)) {
          return line.line;
        }
      }
    }
    return 0;
  }

  void CompareValue(const std::u16string& a, const std::u16string& b, const char16_t* section,
                    const char16_t* key, int windows, const std::string& what) {
    if (a == b) return;
    std::size_t line = LineOf(section, key);
    if (line == 0) line = LineOf(section, nullptr);
    Differ(line, windows, what, Q(a), Q(b));
  }

  void CompareArch(const ArchReads& a, const ArchReads& b) {
    const int windows = a.os64 ? 64 : 32;
    const std::u16string archSection = a.os64 ? kSectionRun64 : kSectionRun32;
    std::vector<std::u16string> keysA, keysB;
    for (const EntryReads& entry : a.entries) keysA.push_back(entry.key);
    for (const EntryReads& entry : b.entries) keysB.push_back(entry.key);
    if (keysA != keysB || a.fromArchSection != b.fromArchSection) {
      const auto list = [&](const ArchReads& arch, const std::vector<std::u16string>& keys) {
        if (keys.empty()) return std::string("empty");
        return "[" + Utf8(arch.fromArchSection ? archSection : kSectionRun) + "] (" + Names(keys) + ")";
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
      Differ(LineOf(section, nullptr), 0, "the uninstall keys of [" + Utf8(section) + "]",
             Names(a), Names(b));
    }
  }

  std::vector<IniDialectDifference> Run(int windows) {
    const LauncherReads& a = windows_;
    const LauncherReads& b = wine_;
    CompareValue(a.patchBranding, b.patchBranding, kSectionMain, kKeyPatchBranding, 0,
                 "the caption of every box (PatchBranding)");
    CompareValue(a.branding, b.branding, kSectionMain, kKeyBranding, 0, "the family name (Branding)");
    if (windows != 32) CompareArch(a.arch64, b.arch64);
    if (windows != 64) CompareArch(a.arch32, b.arch32);
    CompareUninstallKeys();
    return found_;
  }

 private:
  const LauncherReads& windows_;
  const LauncherReads& wine_;
  const std::string& iniBytes_;
  unsigned codePage_;
  std::vector<sim::IniLine> wineLines_, windowsLines_;  // made when a difference needs a line
  std::vector<IniDialectDifference> found_;
};

}  // namespace

std::vector<IniDialectDifference> FindIniDialectDifferences(const std::string& iniBytes,
                                                            unsigned ansiCodePage, int windows,
                                                            sim::IniDialect knownDialect,
                                                            const LauncherReads& known) {
  const bool windowsKnown = knownDialect == sim::IniDialect::kWindows;
  sim::MachineState saved = std::move(sim::Machine());
  const LauncherReads other = ReadIn(windowsKnown ? sim::IniDialect::kWine
                                                  : sim::IniDialect::kWindows,
                                     iniBytes, ansiCodePage);
  sim::Machine() = std::move(saved);
  return Comparison(windowsKnown ? known : other, windowsKnown ? other : known, iniBytes,
                    ansiCodePage)
      .Run(windows);
}
