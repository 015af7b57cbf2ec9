// Launcher.ini's lines as the reader parsed them, with the lookups the
// reader makes.
#pragma once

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

// The lines with indexes for the lookups the reader makes: the first section
// of a name, and in it the first line of a key.  The indexes point at the
// lines' own names, which stay where they are when the object moves.
class IniLines {
  template <typename T>
  using NameTable = std::unordered_map<std::u16string_view, T, sim::IniNameHash, sim::IniNameEqual>;

 public:
  explicit IniLines(std::vector<sim::IniLine> lines) : lines_(std::move(lines)) {
    for (const sim::IniLine& line : lines_) {
      if (line.section >= sections_.size()) sections_.resize(line.section + 1);
      Section& section = sections_[line.section];
      if (line.isHeader) {
        firstSection_.emplace(line.name, line.section);
        section.headerLine = line.line;
        headers_.push_back(&line);
      } else if (line.kept) {
        section.entries.push_back(&line);
        section.firstEntry.emplace(line.name, &line);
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
    const auto found = firstSection_.find(name);
    if (found == firstSection_.end()) return false;
    *index = found->second;
    return true;
  }

  std::size_t HeaderLine(const std::u16string& name) const {
    std::size_t index = 0;
    return FirstSection(name, &index) ? sections_[index].headerLine : 0;
  }

  // The line the reader takes a key's value from, or null.
  const sim::IniLine* Entry(const std::u16string& section, const std::u16string& key) const {
    std::size_t index = 0;
    if (!FirstSection(section, &index)) return nullptr;
    const auto& entries = sections_[index].firstEntry;
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : found->second;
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
    std::vector<const sim::IniLine*> entries;  // kept lines, in file order
    // The first kept line of each key, by its name as the reader matches it.
    NameTable<const sim::IniLine*> firstEntry;
  };
  std::vector<sim::IniLine> lines_;
  std::vector<const sim::IniLine*> headers_;
  NameTable<std::size_t> firstSection_;
  std::vector<Section> sections_;  // by index in the file
};

}  // namespace checker
