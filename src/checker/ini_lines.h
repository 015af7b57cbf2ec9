// Launcher.ini's lines as the reader parsed them, with the lookups the
// reader makes.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_ini.h"

namespace checker {

// Names match as the reader matches them.
inline std::u16string Folded(const std::u16string& name) {
  return sim::IniFoldedName(name);
}

inline bool SameName(const std::u16string& a, const std::u16string& b) {
  return Folded(a) == Folded(b);
}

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

}  // namespace checker
