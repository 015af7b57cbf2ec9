#include "platform/sim/sim_ini.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "platform/code_pages.h"

// Parsing follows the platform's reader line for line (tests/inidiff holds
// the evidence); the layout of values and lists follows the launcher's
// contract, which parts from that reader in three corners: a list that fits
// the buffer exactly counts whole, a cut list always ends in two NULs, and a
// quoted value one unit shorter than the buffer keeps its last character.
// A key list whose first name is empty counts its names in the Windows
// dialect; Wine's reader hands out the default instead, and so does the
// Wine dialect.

namespace sim {
namespace {

// Names and values are views of the file's text, which the parse keeps.
struct Entry {
  std::u16string_view name;  // up to a NUL the line may hold: what lookups see
  bool hasValue = false;
  std::u16string_view value;
};

struct Section {
  std::u16string_view name;
  std::size_t fileIndex = 0;  // among the file's sections, headers written again counted
  std::vector<Entry> entries;
};

// The sections a read can reach, in file order: the first of each name (a
// section written again is never read), and the nameless one of the lines
// before the first header, which a file of any bytes at all starts with
// (none for a file of no bytes).
using Profile = std::vector<Section>;

// ASCII white space and the end-of-file mark 0x1A; no other character, not
// even U+00A0 or U+3000.
bool IsSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

char16_t FoldCase(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// The units from `from` to `to`, up to a NUL among them.
std::u16string_view UpToNul(std::u16string_view text, std::size_t from, std::size_t to) {
  std::size_t end = from;
  while (end < to && text[end] != u'\0') ++end;
  return text.substr(from, end - from);
}

void AppendCodePoint(std::uint32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// One sequence from `lead` on; `at` moves past the bytes it takes.  An invalid
// sequence gives U+FFFD and takes its lead and every continuation byte up to
// the one that shows it invalid (not that one); a sequence cut by the end of
// the file takes the rest of the file.
std::uint32_t DecodeUtf8Sequence(const std::string& bytes, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(bytes[at++]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 0;
  if (length == 0) return 0xFFFD;
  if (at + length > bytes.size()) {
    at = bytes.size();
    return 0xFFFD;
  }
  std::uint32_t cp = lead & (0x7Fu >> (length + 1));
  for (std::size_t left = length; left > 0; --left) {
    const unsigned trail = static_cast<unsigned char>(bytes[at]) ^ 0x80u;
    if (trail >= 0x40) return 0xFFFD;
    cp = (cp << 6) | trail;
    ++at;
    // Checked as soon as the bits so far decide it: overlong forms, beyond
    // U+10FFFF, surrogates.
    if (left == 3 && (cp < 0x10 || cp >= 0x110)) return 0xFFFD;
    if (left == 2 && (cp < 0x20 || (cp >= 0x360 && cp < 0x380))) return 0xFFFD;
  }
  return cp;
}

// Windows-1252, the ANSI code page of the machine modelled, for 0x80 to 0x9F;
// the other bytes are their own code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A code page's characters as the platform's converter reads them, asked
// for once: the character of each single byte, and of each pair that begins
// with a lead byte (0: no character).
struct CodePageTable {
  char16_t single[256] = {};
  bool valid[256] = {};
  bool lead[256] = {};
  std::vector<char16_t> pairs;  // 256 for each byte, for the lead bytes only
};

const CodePageTable& TableOf(unsigned codePage) {
  // Made on the tool's one thread (std::mutex is not in every MinGW build).
  static std::map<unsigned, CodePageTable> tables;
  const auto found = tables.find(codePage);
  if (found != tables.end()) return found->second;
  CodePageTable& table = tables[codePage];
  table.pairs.assign(256 * 256, 0);
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned char one[1] = {static_cast<unsigned char>(b)};
    const platform::CodePageCharacter c = platform::DecodeCodePageCharacter(codePage, one, 1);
    if (c.length == platform::kLeadByte) {
      table.lead[b] = true;
      for (unsigned t = 0; t < 256; ++t) {
        const unsigned char two[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(t)};
        const platform::CodePageCharacter p = platform::DecodeCodePageCharacter(codePage, two, 2);
        if (p.length == 2) table.pairs[b * 256 + t] = p.unit;
      }
    } else if (c.length == 1) {
      table.single[b] = c.unit;
      table.valid[b] = true;
    }
  }
  return table;
}

// Whether some characters of the code page take two bytes.
bool HasLeadBytes(unsigned codePage) {
  if (codePage == 1252 || !platform::IsWindowsAnsiCodePage(codePage)) return false;
  const CodePageTable& table = TableOf(codePage);
  return std::find(std::begin(table.lead), std::end(table.lead), true) != std::end(table.lead);
}

// The offset in the bytes of each unit of a text, and of its end: a unit
// every `stride` bytes from `first` on where every character takes as many
// bytes, else a table.
struct UnitOffsets {
  std::size_t first = 0;
  std::size_t stride = 1;
  std::size_t units = 0;
  std::size_t end = 0;              // of the bytes
  std::vector<std::size_t> table;   // one for each unit, where the widths vary

  std::size_t operator[](std::size_t unit) const {
    if (unit >= units) return end;
    return table.empty() ? first + stride * unit : table[unit];
  }
};

// The file's text: UTF-16 LE with a byte-order mark; in the Wine dialect
// also UTF-16 BE and UTF-8 with theirs; otherwise the ANSI code page.
// Windows reads nothing of a UTF-16 BE file, and a UTF-8 one as ANSI text,
// mark included.  Where offsets is given, it receives where each unit of the
// text lies in the bytes.
std::u16string DecodeText(const IniOptions& options, const std::string& bytes,
                          UnitOffsets* offsets = nullptr) {
  std::u16string text;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::vector<std::size_t>* table = offsets != nullptr ? &offsets->table : nullptr;
  const auto mark = [&](std::size_t from) {
    while (table->size() < text.size()) table->push_back(from);
  };
  text.reserve(bytes.size());
  const bool wine = options.dialect == IniDialect::kWine;
  const auto utf8 = [&](std::size_t i) {
    if (table != nullptr) table->reserve(bytes.size());
    while (i < bytes.size()) {
      const std::size_t from = i;
      AppendCodePoint(DecodeUtf8Sequence(bytes, i), text);
      if (table != nullptr) mark(from);
    }
  };
  std::size_t first = 0, stride = 1;
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(at(i) | (at(i + 1) << 8));
    }
    first = 2, stride = 2;
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    for (std::size_t i = 2; wine && i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>((at(i) << 8) | at(i + 1));
    }
    first = 2, stride = 2;
  } else if (wine && bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    utf8(3);
  } else if (options.ansiCodePage == 65001) {
    utf8(0);
  } else if (table != nullptr && HasLeadBytes(options.ansiCodePage)) {
    text = IniAnsiText(options.ansiCodePage, bytes, table, nullptr);
    table->pop_back();
  } else {
    text = IniAnsiText(options.ansiCodePage, bytes, nullptr, nullptr);
  }
  if (offsets != nullptr) {
    offsets->first = first;
    offsets->stride = stride;
    offsets->units = text.size();
    offsets->end = bytes.size();
  }
  return text;
}

// By name, the index of the first of that name; the names are views of the
// parse's own text.  An open-addressing table that keeps each name's hash:
// a file of a million sections is indexed without a million allocations.
using NameIndex =
    tsl::robin_map<std::u16string_view, std::size_t, IniNameHash, IniNameEqual,
                   std::allocator<std::pair<std::u16string_view, std::size_t>>, true>;

// The first entry of each name in one section, made when the section gets
// its first entry: a file of many sections mostly has few entries in each.
struct EntryIndex {
  std::unique_ptr<NameIndex> names;
};

}  // namespace

// A parse with the first section of each name and the first entry of each
// name in a section found by name; names match without regard to the case
// of the letters a to z.  Windows finds neither the lines before the first
// header nor a ";" key.  Made once and never moved: the profile and the
// indexes are views of the text.
struct IniProfile {
  IniOptions options;
  std::u16string text;
  Profile profile;
  NameIndex sections;               // by name, the section's place in the profile
  std::vector<EntryIndex> entries;  // for each section of the profile
};

namespace {

// Lines end at CR or LF; white space around a line, a name and a value does
// not count.  A header names its section by what lies between "[" and the
// first "]" of its line on Windows, the last under Wine; a "[" line without
// "]" is a header on Windows (up to the line's end), an ordinary line under
// Wine.  The rest is name=value, or a name alone.  Where lines is given, it
// receives what became of each line that is not blank.
void Parse(const std::string& bytes, IniProfile& parsed, std::vector<IniLine>* lines) {
  const IniOptions& options = parsed.options;
  UnitOffsets offsets;
  parsed.text = DecodeText(options, bytes, lines != nullptr ? &offsets : nullptr);
  const std::u16string_view text = parsed.text;
  Profile& profile = parsed.profile;
  if (lines != nullptr) {
    // A line for each line end at most: the list is never moved as it grows.
    std::size_t ends = 1;
    for (const char16_t c : text) ends += c == u'\n' || c == u'\r' ? 1 : 0;
    lines->reserve(lines->size() + ends);
  }
  const bool windows = options.dialect == IniDialect::kWindows;
  // The section the lines belong to: its name, its index in the file
  // (headers written again included), and where its entries go: none for a
  // section written again.
  std::u16string_view sectionName;
  std::size_t fileSection = 0;
  std::vector<Entry>* store = nullptr;
  std::size_t entryCount = 0;  // in the current section
  bool lastNameEmpty = false;  // of the last entry kept in the current section
  std::size_t firstSection = 0;  // the file index of the section reads of the name find
  const auto open = [&](std::u16string_view name, bool findable) {
    sectionName = name;
    entryCount = 0;
    lastNameEmpty = false;
    firstSection = fileSection;
    if (findable) {
      const auto first = parsed.sections.try_emplace(name, profile.size());
      if (!first.second) {
        firstSection = profile[first.first->second].fileIndex;
        store = nullptr;
        return;
      }
    }
    profile.push_back(Section{name, fileSection, {}});
    parsed.entries.emplace_back();
    store = &profile.back().entries;
  };
  // Tables that take a good many names before they grow.
  parsed.sections.max_load_factor(0.85f);
  if (!bytes.empty()) open(u"", !windows);
  std::size_t next = 0;
  // Line numbers as editors count them: CR LF, CR and LF each end one line.
  std::size_t lineNumber = 0;
  std::size_t counted = 0;  // text before this offset is counted
  const auto lineAt = [&](std::size_t offset) {
    for (; counted < offset; ++counted) {
      if (text[counted] == u'\n' && (counted == 0 || text[counted - 1] != u'\r')) ++lineNumber;
      if (text[counted] == u'\r') ++lineNumber;
    }
    return lineNumber + 1;
  };
  std::size_t lineStart = 0, lineEnd = 0;  // of the current line, untrimmed
  const auto describe = [&](std::size_t start, bool isHeader, std::u16string_view name,
                            bool hasValue, std::u16string_view value, bool kept) {
    const std::size_t from = offsets[lineStart];
    lines->push_back(IniLine{lineAt(start), from, offsets[lineEnd] - from, fileSection,
                             firstSection, std::u16string(name), std::u16string(value), isHeader,
                             hasValue, kept});
  };
  while (next < text.size()) {
    std::size_t start = next;
    while (next < text.size() && text[next] != u'\n' && text[next] != u'\r') ++next;
    std::size_t end = next;
    lineStart = start;
    lineEnd = end;
    if (next < text.size()) ++next;

    while (start < end && IsSpace(text[start])) ++start;
    while (end > start && IsSpace(text[end - 1])) --end;
    if (start >= end) continue;

    if (text[start] == u'[') {
      std::size_t close = start + 1;
      if (windows) {
        while (close < end && text[close] != u']') ++close;
      } else {
        close = end - 1;
        while (close > start && text[close] != u']') --close;
      }
      if (close > start) {
        std::size_t nameStart = start + 1;
        std::size_t nameEnd = close;
        while (nameStart < nameEnd && IsSpace(text[nameStart])) ++nameStart;
        while (nameEnd > nameStart && IsSpace(text[nameEnd - 1])) --nameEnd;
        ++fileSection;
        open(UpToNul(text, nameStart, nameEnd), true);
        if (lines != nullptr) describe(start, true, sectionName, false, u"", true);
        continue;
      }
    }

    Entry entry;
    std::size_t nameEnd = start;
    while (nameEnd < end && text[nameEnd] != u'=') ++nameEnd;
    if (nameEnd < end) {
      std::size_t valueStart = nameEnd + 1;
      while (nameEnd > start && IsSpace(text[nameEnd - 1])) --nameEnd;
      while (valueStart < end && IsSpace(text[valueStart])) ++valueStart;
      entry.hasValue = true;
      entry.value = UpToNul(text, valueStart, end);
    }
    entry.name = UpToNul(text, start, nameEnd);
    // A line with an empty name is dropped when the entry before it in the
    // section had an empty name too; a name that only a NUL makes empty
    // still counts as written.
    const bool dropped = nameEnd == start && entryCount != 0 && lastNameEmpty;
    if (lines != nullptr) describe(start, false, entry.name, entry.hasValue, entry.value, !dropped);
    if (dropped) continue;
    lastNameEmpty = entry.name.empty();
    ++entryCount;
    if (store == nullptr) continue;
    // Windows finds no ";" key.
    if (!(windows && !entry.name.empty() && entry.name[0] == u';')) {
      std::unique_ptr<NameIndex>& names = parsed.entries.back().names;
      if (names == nullptr) {
        names = std::make_unique<NameIndex>();
        names->max_load_factor(0.85f);
      }
      names->try_emplace(entry.name, store->size());
    }
    store->push_back(entry);
  }
}

}  // namespace

std::u16string IniFoldedName(const std::u16string& name) {
  std::u16string folded = name;
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

std::size_t IniNameHash::operator()(std::u16string_view name) const {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char16_t c : name) hash = (hash ^ FoldCase(c)) * 1099511628211ull;
  // Then mixed through (the finalizer of MurmurHash3): tables that take the
  // low bits of a hash see every unit of the name in them, not only the last.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

bool IniNameEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes) {
  return IniParse(options, bytes, nullptr);
}

bool IniFindSection(const IniProfile& profile, std::u16string_view name, std::size_t* fileIndex) {
  const auto found = profile.sections.find(name);
  if (found == profile.sections.end()) return false;
  *fileIndex = profile.profile[found->second].fileIndex;
  return true;
}

bool IniFindEntry(const IniProfile& profile, std::u16string_view section, std::u16string_view key,
                  std::size_t* fileIndex, std::size_t* place) {
  const auto found = profile.sections.find(section);
  if (found == profile.sections.end()) return false;
  const NameIndex* names = profile.entries[found->second].names.get();
  if (names == nullptr) return false;
  const auto entry = names->find(key);
  if (entry == names->end()) return false;
  *fileIndex = profile.profile[found->second].fileIndex;
  *place = entry->second;
  return true;
}

std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes,
                                           std::vector<IniLine>* lines) {
  auto parsed = std::make_shared<IniProfile>();
  parsed->options = options;
  Parse(bytes, *parsed, lines);
  return parsed;
}

namespace {

// A name as lookups compare it: for a value read without the white space
// around it (only spaces on Windows, any white space under Wine).
std::u16string_view LookupName(const IniOptions& options, const char16_t* text, bool trimmed) {
  const auto blank = [&](char16_t c) {
    if (!trimmed) return false;
    return options.dialect == IniDialect::kWindows ? c == u' ' : IsSpace(c);
  };
  std::size_t end = 0;
  while (text[end] != u'\0') ++end;
  std::size_t start = 0;
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return std::u16string_view(text + start, end - start);
}

// Only the first section of a name counts.  Single values look the name up
// without its surrounding white space, lists with it.  npos: none.
std::size_t FindSection(const IniProfile& indexed, const char16_t* name, bool trimmed) {
  const auto found = indexed.sections.find(LookupName(indexed.options, name, trimmed));
  return found == indexed.sections.end() ? std::u16string::npos : found->second;
}

// How much of a value Windows hands out: the length wraps at 65,536
// characters, so a value of n characters reads as its first n mod 65,536.
std::size_t HandedOutLength(const IniOptions& options, std::u16string_view value) {
  if (options.dialect != IniDialect::kWindows) return value.size();
  return value.size() % 0x10000;
}

// A text cut to size - 1 units and a NUL; the count is its length.
std::uint32_t CopyCut(char16_t* buffer, const char16_t* text, std::size_t length,
                      std::uint32_t size) {
  const std::size_t n = std::min<std::size_t>(length, size - 1);
  std::copy(text, text + n, buffer);
  buffer[n] = u'\0';
  return static_cast<std::uint32_t>(n);
}

std::uint32_t CopyCut(char16_t* buffer, const std::u16string& text, std::uint32_t size) {
  return CopyCut(buffer, text.data(), text.size(), size);
}

// A value (or default) as handed out, its first `length` units: one pair of
// the same quotes around the whole is taken off, and where the closing quote
// would have fitted, its place is cleared as well.
std::uint32_t CopyEntry(char16_t* buffer, const char16_t* text, std::size_t length,
                        std::uint32_t size) {
  if (length < 2 || (text[0] != u'"' && text[0] != u'\'') || text[length - 1] != text[0]) {
    return CopyCut(buffer, text, length, size);
  }
  const std::uint32_t count = CopyCut(buffer, text + 1, length - 2, size);
  if (length - 1 < size) buffer[length - 1] = u'\0';
  return count;
}

std::uint32_t CopyEntry(char16_t* buffer, const std::u16string& text, std::uint32_t size) {
  return CopyEntry(buffer, text.data(), text.size(), size);
}

// A default for a single value loses the spaces that end it (all but a first
// one); a default for a key list is used as given.
std::u16string WithoutTrailingSpaces(const char16_t* text) {
  std::u16string s = text;
  while (s.size() > 1 && s.back() == u' ') s.pop_back();
  return s;
}

// Whether the section lists any key name.
bool HasNames(const Section& section) {
  for (const Entry& entry : section.entries) {
    if (entry.hasValue && (entry.name.empty() || entry.name[0] != u';')) return true;
  }
  return false;
}

// The key names (or, withValues, the name=value texts) of the section, each
// ended by a NUL, and one more NUL; cut to fit and ended by two NULs where
// they do not fit.  A found section without any entry to list leaves only a
// NUL at the start.
std::uint32_t ListSection(const Section& section, char16_t* buffer, std::uint32_t size,
                          bool withValues) {
  // Written as it is made, as much as the buffer holds: once it is full the
  // rest changes nothing.
  std::size_t length = 0;
  const auto put = [&](std::u16string_view text) {
    if (length < size) {
      const std::size_t n = std::min<std::size_t>(text.size(), size - length);
      std::copy(text.data(), text.data() + n, buffer + length);
    }
    length += text.size();
  };
  const auto putUnit = [&](char16_t c) {
    if (length < size) buffer[length] = c;
    ++length;
  };
  for (const Entry& entry : section.entries) {
    if (length >= size) break;
    if (entry.name.empty() && !entry.hasValue) continue;
    if (!entry.name.empty() && entry.name[0] == u';') continue;
    if (!withValues && !entry.hasValue) continue;
    put(entry.name);
    if (withValues && entry.hasValue) {
      putUnit(u'=');
      put(entry.value);
    }
    putUnit(u'\0');
  }
  if (length < size) {
    buffer[length] = u'\0';
    return static_cast<std::uint32_t>(length);
  }
  if (size < 2) {
    buffer[0] = u'\0';
    return 0;
  }
  buffer[size - 2] = u'\0';
  buffer[size - 1] = u'\0';
  return size - 2;
}

}  // namespace

const char* IniDialectName(IniDialect dialect) {
  return dialect == IniDialect::kWindows ? "Windows" : "Wine";
}

bool IsModelledAnsiCodePage(unsigned codePage) {
  return codePage == 65001 || platform::IsWindowsAnsiCodePage(codePage);
}

std::u16string IniAnsiText(unsigned codePage, const std::string& bytes,
                           std::vector<std::size_t>* offsets, bool* valid) {
  std::u16string text;
  if (valid != nullptr) *valid = true;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (codePage == 1252 || !platform::IsWindowsAnsiCodePage(codePage)) {
    // Windows-1252 gives every byte a character: those it leaves undefined
    // are their own code points.
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = at(i);
      text[i] = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    if (offsets != nullptr) {
      offsets->resize(bytes.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) (*offsets)[i] = i;
      offsets->push_back(bytes.size());
    }
    return text;
  }
  const CodePageTable& table = TableOf(codePage);
  text.reserve(bytes.size());
  if (offsets != nullptr) offsets->reserve(bytes.size() + 1);
  for (std::size_t i = 0; i < bytes.size();) {
    if (offsets != nullptr) offsets->push_back(i);
    const unsigned char b = at(i);
    char16_t unit = table.single[b];
    std::size_t length = 1;
    bool ok = table.valid[b];
    if (table.lead[b]) {
      unit = i + 1 < bytes.size() ? table.pairs[b * 256 + at(i + 1)] : 0;
      ok = unit != 0;
      length = ok ? 2 : 1;
    }
    // A byte that is no character of the code page reads as U+FFFD.
    text += ok ? unit : u'\uFFFD';
    if (!ok && valid != nullptr) *valid = false;
    i += length;
  }
  if (offsets != nullptr) offsets->push_back(bytes.size());
  return text;
}

std::uint32_t IniGetString(const IniProfile* profile, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const bool hasDefault = defaultValue != nullptr;
  const std::u16string fallback = !hasDefault      ? std::u16string()
                                  : key != nullptr ? WithoutTrailingSpaces(defaultValue)
                                                   : std::u16string(defaultValue);
  if (section == nullptr) {  // the list of section names: never asked for
    buffer[0] = u'\0';
    return 0;
  }
  if (profile == nullptr) {
    // Nothing to read: a single value gets the default with its quotes on.
    return key != nullptr ? CopyCut(buffer, fallback, size) : CopyEntry(buffer, fallback, size);
  }
  if (key == nullptr) {
    const std::size_t found = FindSection(*profile, section, false);
    if (found != std::u16string::npos) {
      const Section& listed = profile->profile[found];
      const std::uint32_t count = ListSection(listed, buffer, size, false);
      // A list cut to nothing: Windows hands out the empty cut list, Wine
      // the default.  Wine also takes a list that starts with an empty name
      // (its first unit a NUL) for none and hands out the default; Windows
      // counts the names.
      if (profile->options.dialect == IniDialect::kWindows) {
        if (count > 0 || HasNames(listed)) return count;
      } else if (count > 0 && buffer[0] != u'\0') {
        return count;
      }
    } else if (size > 1) {
      buffer[1] = u'\0';
    }
    return CopyEntry(buffer, fallback, size);
  }
  const std::size_t found = FindSection(*profile, section, true);
  if (found != std::u16string::npos) {
    const NameIndex* names = profile->entries[found].names.get();
    const auto entry = names != nullptr ? names->find(LookupName(profile->options, key, true))
                                        : NameIndex::const_iterator();
    if (names != nullptr && entry != names->end()) {
      const Entry& first = profile->profile[found].entries[entry->second];
      if (!first.hasValue) return CopyEntry(buffer, fallback, size);
      return CopyEntry(buffer, first.value.data(), HandedOutLength(profile->options, first.value),
                       size);
    }
  }
  return CopyEntry(buffer, fallback, size);
}

std::uint32_t IniGetSection(const IniProfile* profile, const char16_t* section, char16_t* buffer,
                            std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (profile == nullptr || section == nullptr) {
    buffer[0] = u'\0';
    return 0;
  }
  const std::size_t found = FindSection(*profile, section, false);
  if (found == std::u16string::npos) {
    buffer[0] = u'\0';
    if (size > 1) buffer[1] = u'\0';
    return 0;
  }
  return ListSection(profile->profile[found], buffer, size, true);
}

std::uint32_t IniGetString(const IniOptions& options, const std::string* fileBytes,
                           const char16_t* section, const char16_t* key,
                           const char16_t* defaultValue, char16_t* buffer, std::uint32_t size) {
  const auto profile = fileBytes != nullptr ? IniParse(options, *fileBytes) : nullptr;
  return IniGetString(profile.get(), section, key, defaultValue, buffer, size);
}

std::uint32_t IniGetSection(const IniOptions& options, const std::string* fileBytes,
                            const char16_t* section, char16_t* buffer, std::uint32_t size) {
  const auto profile = fileBytes != nullptr ? IniParse(options, *fileBytes) : nullptr;
  return IniGetSection(profile.get(), section, buffer, size);
}

std::u16string IniText(const IniOptions& options, const std::string& fileBytes) {
  return DecodeText(options, fileBytes);
}

std::vector<IniLine> IniDescribeLines(const IniOptions& options, const std::string& fileBytes) {
  std::vector<IniLine> lines;
  IniParse(options, fileBytes, &lines);
  return lines;
}

}  // namespace sim
