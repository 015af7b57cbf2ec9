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
  return SameName(name, kSectionRun64) || SameName(name, kSectionRun32) ||
         SameName(name, kSectionRun);
}

bool Checker::IsUsedApplicationSection(const std::u16string& name) const {
  if (usedSections_.empty()) {
    for (const auto& entry : reads_.uninstallKeys) usedSections_.insert(Folded(entry.first));
  }
  return !usedSections_.empty() && usedSections_.count(Folded(name)) != 0;
}

bool Checker::IsReadSection(const std::u16string& name) const {
  return IsRunSection(name) || SameName(name, kSectionMain) || SameName(name, kSectionApps) ||
         SameName(name, kSectionProcesses) || IsUsedApplicationSection(name);
}

namespace {

// A name written more than once: where first and again, and how often in all.
struct Copies {
  const sim::IniLine* first;
  const sim::IniLine* again = nullptr;
  std::size_t count = 1;
};

// "first at line F", and the further copies beyond the second counted.
std::string CopiesText(const Copies& copies) {
  std::string text = "first at line " + std::to_string(copies.first->line);
  if (copies.count > 2) {
    text += "; again at lines " + std::to_string(copies.again->line) + " and " +
            std::to_string(copies.count - 2) + " more";
  }
  return text;
}

}  // namespace

void Checker::CheckSections() {
  // Sections written twice: only the first is ever read.  Each name is one
  // finding, at its second header, however often it is written.
  std::vector<const sim::IniLine*> headers;
  std::vector<Copies*> copied;
  // Only names written again are counted, by their first header.
  std::unordered_map<const sim::IniLine*, Copies> again;
  for (const sim::IniLine* header : lines_.Headers()) {
    const sim::IniLine* first = lines_.FirstHeaderOf(*header);
    if (first == header) {
      headers.push_back(header);
      continue;
    }
    const auto copies = again.emplace(first, Copies{first});
    if (++copies.first->second.count == 2) {
      copies.first->second.again = header;
      copied.push_back(&copies.first->second);
    }
  }
  for (const Copies* copies : copied) {
    const sim::IniLine& line = *copies->again;
    const bool read = IsReadSection(line.name);
    Add(RuleId::kDuplicateSection, read ? Severity::kError : Severity::kWarning, line.line, WindowsBits::kBoth,
        copies->count == 2
            ? "[" + Utf8(line.name) + "] is written again (first at line " +
                  std::to_string(copies->first->line) +
                  "): the reader only reads the first, so nothing below this header is seen"
            : "[" + Utf8(line.name) + "] is written " + std::to_string(copies->count) +
                  " times (" + CopiesText(*copies) +
                  "): the reader only reads the first, so nothing below the other headers is "
                  "seen");
  }

  for (const sim::IniLine* header : headers) {
    const std::u16string& section = header->name;
    const bool run = IsRunSection(section);
    const bool mainOrApps = SameName(section, kSectionMain) || SameName(section, kSectionApps);
    const bool application = !run && !mainOrApps && IsUsedApplicationSection(section);
    if (!run && !mainOrApps && !application) continue;  // a section the launcher never reads
    const std::vector<const sim::IniLine*>& entries = lines_.EntriesOf(section);
    // Keys written twice: one finding for each name, at its second line.
    if (run || mainOrApps) {
      std::unordered_map<std::u16string_view, Copies, sim::IniNameHash, sim::IniNameEqual>
          firstOfName;
      std::vector<Copies*> keys;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]->hasValue || entries[i]->name.empty()) continue;
        const auto earlier = firstOfName.emplace(entries[i]->name, Copies{entries[i]});
        if (earlier.second) continue;
        Copies& copies = earlier.first->second;
        if (++copies.count == 2) {
          copies.again = entries[i];
          keys.push_back(&copies);
        }
      }
      for (const Copies* copies : keys) {
        const sim::IniLine& line = *copies->again;
        const std::string first = std::to_string(copies->first->line);
        const std::string times = std::to_string(copies->count);
        if (run && copies->count == 2) {
          Add(RuleId::kDuplicateKey, Severity::kError, line.line, WindowsBits::kBoth,
              Q(line.name) + " is written twice in [" + Utf8(section) + "] (first at line " +
                  first +
                  "): where this section is the run list, the patch runs twice, both times "
                  "with the value of line " +
                  first + ", and is counted twice");
        } else if (run) {
          Add(RuleId::kDuplicateKey, Severity::kError, line.line, WindowsBits::kBoth,
              Q(line.name) + " is written " + times + " times in [" + Utf8(section) + "] (" +
                  CopiesText(*copies) +
                  "): where this section is the run list, the patch runs as often as it is "
                  "written (within the bound of a key list, see the limits), each time with the "
                  "value of line " +
                  first + ", and is counted as often");
        } else if (copies->count == 2) {
          Add(RuleId::kDuplicateKey, Severity::kWarning, line.line, WindowsBits::kBoth,
              Q(line.name) + " is written twice in [" + Utf8(section) + "] (first at line " +
                  first + "): the reader takes line " + first + ", and this line is never read");
        } else {
          Add(RuleId::kDuplicateKey, Severity::kWarning, line.line, WindowsBits::kBoth,
              Q(line.name) + " is written " + times + " times in [" + Utf8(section) + "] (" +
                  CopiesText(*copies) + "): the reader takes line " + first +
                  ", and the other lines are never read");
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
          Add(RuleId::kHashLine, Severity::kError, entry->line, WindowsBits::kBoth,
              "a line that begins with \"#\" is no comment: the reader lists " + Q(entry->name) +
                  " as a key of [" + Utf8(section) +
                  "] and the launcher tries to start it; comments begin with \";\" (and "
                  "belong before the first section, in [Main] or in [Apps])");
        } else {
          Add(RuleId::kHashLine, Severity::kWarning, entry->line, WindowsBits::kBoth,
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
