// Sections and keys as written: sections and keys written twice, lines
// taken for comments that are none.
#include <string_view>
#include <unordered_map>

#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "vocabulary/texts.h"
#include "vocabulary/names.h"

namespace checker {

bool Checker::IsRunSection(const std::u16string& name) const {
  return SameName(name, kSectionRun64) || SameName(name, kSectionRun32) || SameName(name, kSectionRun);
}

bool Checker::IsUsedApplicationSection(const std::u16string& name) const {
  if (usedSections_.empty()) {
    for (const auto& entry : reads_.uninstallKeys) usedSections_.insert(Folded(entry.first));
  }
  return usedSections_.count(Folded(name)) != 0;
}

bool Checker::IsReadSection(const std::u16string& name) const {
  return IsRunSection(name) || SameName(name, kSectionMain) || SameName(name, kSectionApps) ||
         SameName(name, kSectionProcesses) || IsUsedApplicationSection(name);
}

void Checker::CheckSections() {
  // Sections written twice: only the first is ever read.
  std::vector<const sim::IniLine*> headers;
  std::unordered_map<std::u16string_view, const sim::IniLine*, sim::IniNameHash, sim::IniNameEqual>
      firstHeader;
  for (const sim::IniLine* header : lines_.Headers()) {
    const sim::IniLine& line = *header;
    const auto earlier = firstHeader.emplace(line.name, &line);
    if (earlier.second) {
      headers.push_back(&line);
      continue;
    }
    const sim::IniLine* first = earlier.first->second;
    const bool read = IsReadSection(line.name);
    Add(RuleId::kDuplicateSection, read ? Severity::kError : Severity::kWarning, line.line, 0,
        "[" + Utf8(line.name) + "] is written again (first at line " + std::to_string(first->line) +
            "): the reader only reads the first, so nothing below this header is seen");
  }

  for (const sim::IniLine* header : headers) {
    const std::u16string& section = header->name;
    const bool run = IsRunSection(section);
    const bool application = IsUsedApplicationSection(section);
    const std::vector<const sim::IniLine*>& entries = lines_.EntriesOf(section);
    // Keys written twice.
    if (run || SameName(section, kSectionMain) || SameName(section, kSectionApps)) {
      std::unordered_map<std::u16string_view, const sim::IniLine*, sim::IniNameHash,
                         sim::IniNameEqual>
          firstOfName;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]->hasValue || entries[i]->name.empty()) continue;
        const auto earlier = firstOfName.emplace(entries[i]->name, entries[i]);
        if (earlier.second) continue;
        {
          const std::string first = std::to_string(earlier.first->second->line);
          if (run) {
            Add(RuleId::kDuplicateKey, Severity::kError, entries[i]->line, 0,
                Q(entries[i]->name) + " is written twice in [" + Utf8(section) +
                    "] (first at line " + first +
                    "): where this section is the run list, the patch runs twice, both times "
                    "with the value of line " +
                    first + ", and is counted twice");
          } else {
            Add(RuleId::kDuplicateKey, Severity::kWarning, entries[i]->line, 0,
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
      // A ";" line is a comment to both Windows' reader and Wine's.
      if (entry->name[0] == u';') continue;
      if (entry->name[0] == u'#' && (entry->hasValue || application)) {
        if (run) {
          Add(RuleId::kHashLine, Severity::kError, entry->line, 0,
              "a line that begins with \"#\" is no comment: the reader lists " + Q(entry->name) +
                  " as a key of [" + Utf8(section) +
                  "] and the launcher tries to start it; comments begin with \";\" (and "
                  "belong before the first section, in [Main] or in [Apps])");
        } else {
          Add(RuleId::kHashLine, Severity::kWarning, entry->line, 0,
              "a line that begins with \"#\" is no comment: " + Q(entry->name) +
                  " is probed as an uninstall key of [" + Utf8(section) +
                  "]; comments begin with \";\" (and belong before the first section, in "
                  "[Main] or in [Apps])");
        }
      }
    }
  }
}

}  // namespace checker
