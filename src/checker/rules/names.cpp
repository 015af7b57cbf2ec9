// Names written almost as the launcher reads them: a section or key whose
// name differs from one the launcher reads by a letter or two, by case or by
// blanks, while that one is missing.  The launcher reads nothing of it, and
// what it looks for is not there.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "checker/rules/check_run.h"
#include "vocabulary/texts.h"

namespace checker {

namespace {

// A name as the comparison sees it: case folded, blanks left out.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

void BareInto(const std::u16string& name, std::u16string& bare) {
  bare.clear();
  for (char16_t c : name) {
    if (!IsBlank(c)) bare += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
}

std::u16string Bare(const std::u16string& name) {
  std::u16string bare;
  BareInto(name, bare);
  return bare;
}

std::size_t BareLength(const std::u16string& name) {
  return name.size() - static_cast<std::size_t>(std::count_if(name.begin(), name.end(), IsBlank));
}

// Two letters apart in a name of five or more, one in a shorter one.
std::size_t LimitFor(std::size_t bareLength) { return bareLength >= 5 ? 2 : 1; }

using NameSet = std::unordered_set<std::u16string_view, sim::IniNameHash, sim::IniNameEqual>;

// Names wanted, grouped by length for the names written to be held against:
// only those of a length near enough are compared.  A hostile file can make
// every pair near in length: the comparisons stop after a great many, and
// no further name is taken for near from then on.
class NearNames {
 public:
  explicit NearNames(const std::vector<std::u16string>& wanted) {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      names_.insert(wanted[i]);
      const std::u16string bare = Bare(wanted[i]);
      byLength_[bare.size()].push_back({i, &wanted[i], bare});
    }
  }

  // The one the name is written almost as, "" when none is or it is one of them.
  std::u16string Near(const std::u16string& written) {
    if (names_.count(written) != 0) return u"";  // the name itself
    const std::size_t length = BareLength(written);
    bool bareMade = false;  // once a name comes near enough in length
    const Wanted* best = nullptr;
    std::size_t bestDistance = 0;
    const std::size_t from = length > 2 ? length - 2 : 0;
    for (std::size_t targetLength = from; targetLength <= length + 2; ++targetLength) {
      const auto group = byLength_.find(targetLength);
      if (group == byLength_.end()) continue;
      const std::size_t limit = LimitFor(targetLength);
      const std::size_t apart = length > targetLength ? length - targetLength : targetLength - length;
      if (apart > limit) continue;
      if (!bareMade) BareInto(written, bare_);
      bareMade = true;
      for (const Wanted& target : group->second) {
        if (comparisons_ == kComparisons) return best != nullptr ? *best->name : u"";
        ++comparisons_;
        const std::size_t distance = EditDistance(bare_, target.bare, limit);
        if (distance > limit) continue;
        // The nearest; of those as near, the first wanted.
        if (best != nullptr && (distance > bestDistance ||
                                (distance == bestDistance && target.order > best->order))) {
          continue;
        }
        best = &target;
        bestDistance = distance;
      }
    }
    return best != nullptr ? *best->name : u"";
  }

 private:
  static constexpr std::size_t kComparisons = 2000000;
  struct Wanted {
    std::size_t order;
    const std::u16string* name;
    std::u16string bare;
  };
  NameSet names_;
  std::unordered_map<std::size_t, std::vector<Wanted>> byLength_;
  std::size_t comparisons_ = 0;
  std::u16string bare_;  // the name written, as compared, kept for its room
};

}  // namespace

std::u16string NearName(const std::u16string& written, const std::vector<std::u16string>& wanted) {
  return NearNames(wanted).Near(written);
}

void Checker::CheckNearNames() {
  // Sections: the fixed ones the launcher reads, those not written.
  std::vector<std::u16string> missingSections;
  for (const char16_t* name :
       {kSectionMain, kSectionRun64, kSectionRun32, kSectionRun, kSectionApps, kSectionProcesses}) {
    std::size_t index = 0;
    if (!lines_.FirstSection(name, &index)) missingSections.emplace_back(name);
  }
  NearNames nearSections(missingSections);
  for (const sim::IniLine* header : lines_.Headers()) {
    if (IsReadSection(header->name)) continue;
    const std::u16string near = nearSections.Near(header->name);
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
    NearNames near(wanted);
    for (const sim::IniLine* entry : lines_.EntriesOf(section)) {
      if (!entry->hasValue || entry->name.empty() || entry->name[0] == u';') continue;
      if (read.count(entry->name) != 0) continue;
      const std::u16string name = near.Near(entry->name);
      if (name.empty()) continue;
      Add(RuleId::kNameNear, Severity::kError, entry->line, WindowsBits::kBoth,
          Q(entry->name) + " is no key the launcher reads in [" + Utf8(section) +
              "]: did you mean " + Utf8(name) + "=? There is no " + Utf8(name) + "= in [" +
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
