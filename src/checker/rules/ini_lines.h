// Launcher.ini's lines as the reader parsed them, with the lookups the
// reader makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sim/sim_ini.h"

namespace checker {

// Names match as the reader matches them.
inline std::u16string Folded(const std::u16string& name) {
  return sim::IniFoldedName(name);
}

inline bool SameName(std::u16string_view a, std::u16string_view b) {
  return sim::IniNameEqual{}(a, b);
}

// The lines with the lookups the reader makes, through the reader's own
// indexes of the same parse: the first section of a name, and in it the
// first line of a key.
class IniLines {
 public:
  IniLines(std::vector<sim::IniLine> lines, std::shared_ptr<const sim::IniProfile> profile)
      : lines_(std::move(lines)), profile_(std::move(profile)) {
    // A section written again is never read: only the first of each name
    // has its entries listed.
    sections_.resize(lines_.empty() ? 0 : lines_.back().section + 1);
    for (const sim::IniLine& line : lines_) {
      Section& section = sections_[line.section];
      if (line.isHeader) {
        section.headerLine = line.line;
        section.header = &line;
        headers_.push_back(&line);
      } else if (line.kept && line.firstSection == line.section) {
        section.entries.push_back(&line);
      }
    }
  }

  IniLines(const IniLines&) = delete;
  IniLines& operator=(const IniLines&) = delete;
  IniLines(IniLines&&) = default;
  IniLines& operator=(IniLines&&) = default;

  const std::vector<sim::IniLine>& All() const { return lines_; }
  const std::vector<const sim::IniLine*>& Headers() const { return headers_; }

  // The section the reader reads for a name: the first of that name.
  bool FirstSection(const std::u16string& name, std::size_t* index) const {
    return profile_ != nullptr && sim::IniFindSection(*profile_, name, index);
  }

  std::size_t HeaderLine(const std::u16string& name) const {
    std::size_t index = 0;
    return FirstSection(name, &index) ? sections_[index].headerLine : 0;
  }

  // The line the reader takes a key's value from, or null.
  const sim::IniLine* Entry(const std::u16string& section, const std::u16string& key) const {
    std::size_t index = 0, place = 0;
    if (profile_ == nullptr || !sim::IniFindEntry(*profile_, section, key, &index, &place)) {
      return nullptr;
    }
    return sections_[index].entries[place];
  }

  // The first header of the name a header gives, which may be itself.
  const sim::IniLine* FirstHeaderOf(const sim::IniLine& header) const {
    return sections_[header.firstSection].header;
  }

  const std::vector<const sim::IniLine*>& EntriesOf(const std::u16string& section) const {
    static const std::vector<const sim::IniLine*> kNone;
    std::size_t index = 0;
    if (!FirstSection(section, &index)) return kNone;
    return sections_[index].entries;
  }

 private:
  struct Section {
    std::size_t headerLine = 0;
    const sim::IniLine* header = nullptr;  // null before the first header
    std::vector<const sim::IniLine*> entries;  // kept lines of a section read, in file order
  };
  std::vector<sim::IniLine> lines_;
  std::shared_ptr<const sim::IniProfile> profile_;  // the parse the lines come from
  std::vector<const sim::IniLine*> headers_;
  std::vector<Section> sections_;  // by index in the file
};

}  // namespace checker
