#include "platform/sim/sim_ini.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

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

struct Entry {
  std::u16string name;  // up to a NUL the line may hold: what lookups see
  bool hasValue = false;
  std::u16string value;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

// Sections in file order.  A file of any bytes at all starts with a nameless
// section for the lines before the first header; a file of none has no
// section.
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
std::u16string UpToNul(const std::u16string& text, std::size_t from, std::size_t to) {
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

// The file's text: UTF-16 LE with a byte-order mark; in the Wine dialect
// also UTF-16 BE and UTF-8 with theirs; otherwise the ANSI code page.
// Windows reads nothing of a UTF-16 BE file, and a UTF-8 one as ANSI text,
// mark included.  Where offsets is given, it receives the offset in the
// bytes of each unit of the text, and one more for the end.
std::u16string DecodeText(const IniOptions& options, const std::string& bytes,
                          std::vector<std::size_t>* offsets = nullptr) {
  std::u16string text;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto mark = [&](std::size_t from) {
    if (offsets == nullptr) return;
    while (offsets->size() < text.size()) offsets->push_back(from);
  };
  if (offsets != nullptr) offsets->reserve(bytes.size() + 1);
  text.reserve(bytes.size());
  const bool wine = options.dialect == IniDialect::kWine;
  const auto utf8 = [&](std::size_t i) {
    while (i < bytes.size()) {
      const std::size_t from = i;
      AppendCodePoint(DecodeUtf8Sequence(bytes, i), text);
      mark(from);
    }
  };
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(at(i) | (at(i + 1) << 8));
      mark(i);
    }
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    for (std::size_t i = 2; wine && i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>((at(i) << 8) | at(i + 1));
      mark(i);
    }
  } else if (wine && bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    utf8(3);
  } else if (options.ansiCodePage == 65001) {
    utf8(0);
  } else {
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = at(i);
      text[i] = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    if (offsets != nullptr) {
      offsets->resize(bytes.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) (*offsets)[i] = i;
    }
  }
  if (offsets != nullptr) offsets->push_back(bytes.size());
  return text;
}

// Lines end at CR or LF; white space around a line, a name and a value does
// not count.  A header names its section by what lies between "[" and the
// first "]" of its line on Windows, the last under Wine; a "[" line without
// "]" is a header on Windows (up to the line's end), an ordinary line under
// Wine.  The rest is name=value, or a name alone.  Where lines is given, it
// receives what became of each line that is not blank.
Profile Parse(const IniOptions& options, const std::string& bytes,
              std::vector<IniLine>* lines = nullptr) {
  std::vector<std::size_t> offsets;
  const std::u16string text = DecodeText(options, bytes, lines != nullptr ? &offsets : nullptr);
  const bool windows = options.dialect == IniDialect::kWindows;
  Profile profile(bytes.empty() ? 0 : 1);
  bool lastNameEmpty = false;  // of the last entry kept in the current section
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
  const auto describe = [&](std::size_t start, bool isHeader, std::u16string name, bool hasValue,
                            std::u16string value, bool kept) {
    const std::size_t from = offsets[lineStart];
    lines->push_back(IniLine{lineAt(start), from, bytes.substr(from, offsets[lineEnd] - from),
                             isHeader, profile.size() - 1, profile.back().name, std::move(name),
                             hasValue, std::move(value), kept});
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
        profile.push_back(Section{UpToNul(text, nameStart, nameEnd), {}});
        lastNameEmpty = false;
        if (lines != nullptr) describe(start, true, profile.back().name, false, u"", true);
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
    // A line with an empty name is dropped when the entry before it in the
    // section had an empty name too; a name that only a NUL makes empty
    // still counts as written.
    std::vector<Entry>& entries = profile.back().entries;
    const bool dropped = nameEnd == start && !entries.empty() && lastNameEmpty;
    if (lines != nullptr) {
      describe(start, false, UpToNul(text, start, nameEnd), entry.hasValue,
               entry.value, !dropped);
    }
    if (dropped) continue;
    entry.name = UpToNul(text, start, nameEnd);
    lastNameEmpty = entry.name.empty();
    entries.push_back(std::move(entry));
  }
  return profile;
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
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool IniNameEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

namespace {

// By name, the index of the first of that name; the names are the parse's own.
using NameIndex = std::unordered_map<std::u16string_view, std::size_t, IniNameHash, IniNameEqual>;

}  // namespace

// A parse with the first section of each name and the first entry of each
// name in a section found by name; names match without regard to the case
// of the letters a to z.  Windows finds neither the lines before the first
// header nor a ";" key.  Made once and never moved: the indexes point into
// the parse.
struct IniProfile {
  IniOptions options;
  Profile profile;
  NameIndex sections;
  std::vector<NameIndex> entries;
};

std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes) {
  return IniParse(options, bytes, nullptr);
}

std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes,
                                           std::vector<IniLine>* lines) {
  auto parsed = std::make_shared<IniProfile>();
  parsed->options = options;
  parsed->profile = Parse(options, bytes, lines);
  const bool windows = options.dialect == IniDialect::kWindows;
  parsed->entries.resize(parsed->profile.size());
  for (std::size_t i = 0; i < parsed->profile.size(); ++i) {
    if (!(windows && i == 0)) parsed->sections.emplace(parsed->profile[i].name, i);
    NameIndex& names = parsed->entries[i];
    const std::vector<Entry>& list = parsed->profile[i].entries;
    names.reserve(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (windows && !list[k].name.empty() && list[k].name[0] == u';') continue;
      names.emplace(list[k].name, k);
    }
  }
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
std::size_t HandedOutLength(const IniOptions& options, const std::u16string& value) {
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
  // Written as it is made: as much as the buffer holds, and the length of
  // the whole.
  std::size_t length = 0;
  const auto put = [&](const std::u16string& text) {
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

bool IsModelledAnsiCodePage(unsigned codePage) { return codePage == 1252 || codePage == 65001; }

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
    const auto& names = profile->entries[found];
    const auto entry = names.find(LookupName(profile->options, key, true));
    if (entry != names.end()) {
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
  Parse(options, fileBytes, &lines);
  return lines;
}

}  // namespace sim
