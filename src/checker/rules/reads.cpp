/*
 * Takes a snapshot of what the launcher reads from one Launcher.ini and turns it into comparable
 * text. GatherReads collects the [Main] values and the [Run] keys, has GatherArch walk the 64-bit
 * and then the 32-bit run list, and reads uninstall keys last, because they depend on the
 * application names those walks found. FormatReads writes the snapshot in a fixed order, so equal
 * reads give equal text.
 */
#include "checker/rules/reads.h"

#include <unordered_map>
#include <utility>

#include "config/launcher_ini.h"
#include "launcher/running_apps.h"
#include "support/text.h"
#include "vocabulary/names.h"

namespace {

ArchReads GatherArch(const std::u16string& iniPath, bool os64) {
  ArchReads arch;
  arch.os64 = os64;
  // A key listed again reads as it read the first time: the file does not
  // change between the reads.
  std::unordered_map<std::u16string, std::size_t> readBefore;
  for (std::u16string& key : ReadRunKeys(iniPath, os64, &arch.fromArchSection)) {
    // Matched by exact spelling, so keys that differ only in case are read separately. The lookup
    // must come before the key is moved from below.
    const auto before = readBefore.find(key);
    if (before != readBefore.end()) {
      arch.entries.push_back(arch.entries[before->second]);
      continue;
    }
    EntryReads entry;
    entry.key = std::move(key);
    entry.parameters =
        ReadPatchParameters(iniPath, os64, entry.key, &entry.parametersFromArchSection);
    entry.applicationName = ReadApplicationName(iniPath, entry.key);
    // The size before the push is the place this entry is about to take. The key is copied here,
    // before the entry is moved away.
    readBefore.emplace(entry.key, arch.entries.size());
    arch.entries.push_back(std::move(entry));
  }
  return arch;
}

std::string Escaped(const std::u16string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c <= 0x7E && c != u'\\' && c != u'|') {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
    }
  }
  return out;
}

void FormatArch(const ArchReads& arch, std::string& out) {
  const std::string label = arch.os64 ? "64" : "32";
  out += label + "|keys-from|" + (arch.fromArchSection ? "arch" : "Run") + "\n";
  for (const EntryReads& entry : arch.entries) {
    out += label + "|entry|" + Escaped(entry.key) + "|" + Escaped(entry.parameters) + "|" +
           (entry.parametersFromArchSection ? "arch" : "Run") + "|" +
           Escaped(entry.applicationName) + "\n";
  }
}

}  // namespace

LauncherReads GatherReads(const std::u16string& iniPath) {
  LauncherReads reads;
  reads.patchBranding = ReadIniValue(iniPath, kSectionMain, kKeyPatchBranding);
  reads.branding = ReadIniValue(iniPath, kSectionMain, kKeyBranding);
  std::uint32_t count = 0;
  // Kept apart from the run lists because keys in [Run64] or [Run32] hide [Run]; CheckArch
  // compares the two to report keys that are not started.
  reads.runKeys = ReadSectionKeys(iniPath, kSectionRun, &count);
  reads.arch64 = GatherArch(iniPath, true);
  reads.arch32 = GatherArch(iniPath, false);
  for (const ArchReads* arch : {&reads.arch64, &reads.arch32}) {
    for (const EntryReads& entry : arch->entries) {
      const std::u16string testName = ToLowerAscii(entry.applicationName);
      if (FindProductFamily(testName) == ProductFamily::None) continue;
      // Application names that differ only in ASCII case share one lowercased section, read once
      // for both architectures. An empty key list is stored too, so it still gets its line in
      // FormatReads.
      if (reads.uninstallKeys.count(testName) != 0) continue;
      reads.uninstallKeys[testName] = ReadUninstallKeyNames(iniPath, testName);
    }
  }
  return reads;
}

std::string FormatReads(const LauncherReads& reads) {
  std::string out;
  out += "PatchBranding|" + Escaped(reads.patchBranding) + "\n";
  out += "Branding|" + Escaped(reads.branding) + "\n";
  out += "Run|keys";
  for (const std::u16string& key : reads.runKeys) out += "|" + Escaped(key);
  out += "\n";
  FormatArch(reads.arch64, out);
  FormatArch(reads.arch32, out);
  for (const auto& [section, keys] : reads.uninstallKeys) {
    out += "uninstall|" + Escaped(section);
    for (const std::u16string& key : keys) out += "|" + Escaped(key);
    out += "\n";
  }
  return out;
}
