// Names written almost as the launcher reads them: a section or key whose
// name differs from one the launcher reads by a letter or two, by case or by
// blanks, while that one is missing.  The launcher reads nothing of it, and
// what it looks for is not there.
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "checker/rules/check_run.h"
#include "vocabulary/texts.h"

namespace checker {

namespace {

// A name as the comparison sees it: case folded, blanks left out.
std::u16string Bare(const std::u16string& name) {
  std::u16string bare;
  for (char16_t c : Folded(name)) {
    if (c != u' ' && c != u'\t') bare += c;
  }
  return bare;
}

}  // namespace

std::u16string NearName(const std::u16string& written, const std::vector<std::u16string>& wanted) {
  const std::u16string bare = Bare(written);
  const std::u16string* best = nullptr;
  std::size_t bestDistance = 0;
  for (const std::u16string& name : wanted) {
    if (SameName(written, name)) return u"";  // the name itself
    const std::u16string target = Bare(name);
    // Two letters apart in a name of five or more, one in a shorter one;
    // lengths further apart than that are never near.
    const std::size_t limit = target.size() >= 5 ? 2 : 1;
    const std::size_t apart =
        bare.size() > target.size() ? bare.size() - target.size() : target.size() - bare.size();
    if (apart > limit) continue;
    const std::size_t distance = EditDistance(bare, target);
    if (distance > limit || (best != nullptr && distance >= bestDistance)) continue;
    best = &name;
    bestDistance = distance;
  }
  return best != nullptr ? *best : u"";
}

void Checker::CheckNearNames() {
  // Sections: the fixed ones the launcher reads, those not written.
  std::vector<std::u16string> missingSections;
  for (const char16_t* name :
       {kSectionMain, kSectionRun64, kSectionRun32, kSectionRun, kSectionApps, kSectionProcesses}) {
    std::size_t index = 0;
    if (!lines_.FirstSection(name, &index)) missingSections.emplace_back(name);
  }
  for (const sim::IniLine* header : lines_.Headers()) {
    if (IsReadSection(header->name)) continue;
    const std::u16string near = NearName(header->name, missingSections);
    if (near.empty()) continue;
    Add(RuleId::kNameNear, Severity::kError, header->line, WindowsBits::kBoth,
        "[" + Utf8(header->name) + "] is no section the launcher reads: did you mean [" +
            Utf8(near) + "]? There is no [" + Utf8(near) +
            "], so nothing below this header is "
            "read");
  }
  // Keys of [Main]: those the launcher reads there and that are missing.
  std::vector<std::u16string> missingKeys;
  for (const char16_t* key : {u"PatchBranding", u"Branding", kKeyBundleId}) {
    if (lines_.Entry(kSectionMain, key) == nullptr) missingKeys.emplace_back(key);
  }
  // Keys of [Apps]: the keys of the run lists without an application line;
  // a key of [Apps] that names an entry is read.
  // The names the launcher reads, matched as the reader matches them.
  using NameSet = std::unordered_set<std::u16string_view, sim::IniNameHash, sim::IniNameEqual>;
  std::vector<std::u16string> unnamedEntries;
  NameSet runKeys, unnamedSeen;
  for (const ArchReads* arch : {&reads_.arch64, &reads_.arch32}) {
    for (const EntryReads& entry : arch->entries) {
      runKeys.insert(entry.key);
      if (lines_.Entry(kSectionApps, entry.key) == nullptr && unnamedSeen.insert(entry.key).second) {
        unnamedEntries.push_back(entry.key);
      }
    }
  }
  const auto checkKeys = [&](const char16_t* section, const std::vector<std::u16string>& wanted,
                             const NameSet& read) {
    if (wanted.empty()) return;
    for (const sim::IniLine* entry : lines_.EntriesOf(section)) {
      if (!entry->hasValue || entry->name.empty() || entry->name[0] == u';') continue;
      if (read.count(entry->name) != 0) continue;
      const std::u16string near = NearName(entry->name, wanted);
      if (near.empty()) continue;
      Add(RuleId::kNameNear, Severity::kError, entry->line, WindowsBits::kBoth,
          Q(entry->name) + " is no key the launcher reads in [" + Utf8(section) +
              "]: did you mean " + Utf8(near) + "=? There is no " + Utf8(near) + "= in [" +
              Utf8(section) + "], so this line is never read");
    }
  };
  // Keys of [Processes]: the application names without a line there.
  NameSet applications, unlistedSeen;
  std::vector<std::u16string> unlisted;
  for (const ArchReads* arch : {&reads_.arch64, &reads_.arch32}) {
    for (const EntryReads& entry : arch->entries) {
      if (entry.applicationName.empty()) continue;
      applications.insert(entry.applicationName);
      if (lines_.Entry(kSectionProcesses, entry.applicationName) == nullptr &&
          unlistedSeen.insert(entry.applicationName).second) {
        unlisted.push_back(entry.applicationName);
      }
    }
  }
  checkKeys(kSectionMain, missingKeys, NameSet{u"PatchBranding", u"Branding", kKeyBundleId});
  checkKeys(kSectionApps, unnamedEntries, runKeys);
  checkKeys(kSectionProcesses, unlisted, applications);
}

}  // namespace checker
