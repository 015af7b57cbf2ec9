#include "fake_ini.h"

#include <vector>

namespace fake {
namespace {

struct Entry {
  std::u16string name;
  bool hasValue = false;
  std::u16string value;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

struct Profile {
  std::vector<Entry> preamble;  // lines before the first section header
  std::vector<Section> sections;
};

bool IsSpace(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == 0x20; }

char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

void AppendUtf8(const std::string& bytes, std::size_t from, std::u16string& out) {
  for (std::size_t i = from; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < bytes.size()) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < bytes.size()) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((b & 0xF8) == 0xF0 && i + 3 < bytes.size()) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(bytes[i + 3]) & 0x3Fu);
      len = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
}

// The file's text: UTF-16 with a byte-order mark, UTF-8 with one, otherwise
// one character per byte.
std::u16string DecodeText(const std::string& bytes) {
  std::u16string text;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(at(i) | (at(i + 1) << 8));
    }
  } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>((at(i) << 8) | at(i + 1));
    }
  } else if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    AppendUtf8(bytes, 3, text);
  } else {
    for (std::size_t i = 0; i < bytes.size(); ++i) text += static_cast<char16_t>(at(i));
  }
  return text;
}

Profile Parse(const std::string& bytes) {
  const std::u16string text = DecodeText(bytes);
  Profile profile;
  std::vector<Entry>* entries = &profile.preamble;
  std::size_t next = 0;
  while (next < text.size()) {
    std::size_t start = next;
    while (next < text.size() && text[next] != u'\n' && text[next] != u'\r') ++next;
    std::size_t end = next;
    while (next < text.size() && (text[next] == u'\n' || text[next] == u'\r')) ++next;

    while (start < end && IsSpace(text[start])) ++start;
    while (end > start && IsSpace(text[end - 1])) --end;
    if (start >= end) continue;

    if (text[start] == u'[') {
      std::size_t close = start + 1;
      while (close < end && text[close] != u']') ++close;
      if (close < end) {
        profile.sections.push_back(Section{text.substr(start + 1, close - start - 1), {}});
        entries = &profile.sections.back().entries;
        continue;
      }
      // An unterminated header is read as an ordinary line.
    }

    Entry entry;
    std::size_t nameEnd = start;
    while (nameEnd < end && text[nameEnd] != u'=') ++nameEnd;
    if (nameEnd < end) {
      std::size_t valueStart = nameEnd + 1;
      while (nameEnd > start && IsSpace(text[nameEnd - 1])) --nameEnd;
      while (valueStart < end && IsSpace(text[valueStart])) ++valueStart;
      entry.hasValue = true;
      entry.value = text.substr(valueStart, end - valueStart);
    }
    entry.name = text.substr(start, nameEnd - start);
    // A line with an empty name is kept only where the line before it had a name.
    if (!entry.name.empty() || entries->empty() || !entries->back().name.empty()) {
      entries->push_back(std::move(entry));
    }
  }
  return profile;
}

std::u16string Trimmed(const char16_t* text) {
  std::u16string s = text != nullptr ? text : u"";
  std::size_t start = 0;
  while (start < s.size() && IsSpace(s[start])) ++start;
  std::size_t end = s.size();
  while (end > start && IsSpace(s[end - 1])) --end;
  return s.substr(start, end - start);
}

// Only the first section of a name counts, as with the platform's reader.
const Section* FindSection(const Profile& profile, const char16_t* name) {
  const std::u16string wanted = Trimmed(name);
  for (const Section& section : profile.sections) {
    if (EqualsIgnoringCase(section.name, wanted)) return &section;
  }
  return nullptr;
}

std::size_t Length(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != u'\0') ++n;
  return n;
}

// lstrcpyn: at most size-1 characters and a NUL.
void CopyCut(char16_t* buffer, const std::u16string& text, std::uint32_t size) {
  if (size == 0) return;
  std::size_t n = 0;
  while (n + 1 < size && n < text.size() && text[n] != u'\0') {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = u'\0';
}

// A value as the reader hands it out: one pair of matching quotes around the
// whole value is taken off.
void CopyValue(char16_t* buffer, std::u16string value, std::uint32_t size) {
  char16_t quote = 0;
  if (!value.empty() && (value[0] == u'\'' || value[0] == u'"')) {
    const std::size_t len = value.find(u'\0') == std::u16string::npos ? value.size()
                                                                      : value.find(u'\0');
    if (len > 1 && value[len - 1] == value[0]) {
      quote = value[0];
      value.erase(0, 1);
    }
  }
  CopyCut(buffer, value, size);
  if (quote != 0 && size >= Length(value.c_str())) {
    const std::size_t n = Length(buffer);
    if (n > 0) buffer[n - 1] = u'\0';
  }
}

std::uint32_t ListSection(const Section& section, char16_t* buffer, std::uint32_t size,
                          bool withValues) {
  std::uint32_t left = size;
  char16_t* out = buffer;
  for (const Entry& entry : section.entries) {
    if (left <= 2) break;
    if (entry.name.empty() && !entry.hasValue) continue;
    if (!entry.name.empty() && entry.name[0] == u';') continue;
    if (!withValues && !entry.hasValue) continue;
    CopyCut(out, entry.name, left - 1);
    std::uint32_t written = static_cast<std::uint32_t>(Length(out));
    left -= written + 1;
    out += written + 1;
    if (left < 2) break;
    if (withValues && entry.hasValue) {
      out[-1] = u'=';
      CopyCut(out, entry.value, left - 1);
      written = static_cast<std::uint32_t>(Length(out));
      left -= written + 1;
      out += written + 1;
    }
  }
  *out = u'\0';
  if (left <= 1) {
    out[-1] = u'\0';
    return size - 2;
  }
  return size - left;
}

}  // namespace

std::uint32_t IniGetString(const std::string& fileBytes, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::u16string fallback = defaultValue != nullptr ? defaultValue : u"";
  const Profile profile = Parse(fileBytes);
  if (section == nullptr) {
    buffer[0] = u'\0';
    return 0;
  }
  const Section* found = FindSection(profile, section);
  if (key == nullptr) {
    std::uint32_t count = 0;
    buffer[0] = u'\0';
    if (found != nullptr && size > 1) {
      count = ListSection(*found, buffer, size, false);
    } else if (size > 1) {
      buffer[1] = u'\0';
    }
    if (buffer[0] == u'\0') {
      CopyValue(buffer, fallback, size);
      count = static_cast<std::uint32_t>(Length(buffer));
    }
    return count;
  }
  const std::u16string wantedKey = Trimmed(key);
  const Entry* match = nullptr;
  if (found != nullptr) {
    for (const Entry& entry : found->entries) {
      if (EqualsIgnoringCase(entry.name, wantedKey)) {
        match = &entry;
        break;
      }
    }
  }
  CopyValue(buffer, match != nullptr && match->hasValue ? match->value : fallback, size);
  return static_cast<std::uint32_t>(Length(buffer));
}

std::uint32_t IniGetSection(const std::string& fileBytes, const char16_t* section,
                            char16_t* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const Profile profile = Parse(fileBytes);
  const Section* found = section != nullptr ? FindSection(profile, section) : nullptr;
  if (found == nullptr || size < 2) {
    buffer[0] = u'\0';
    if (size > 1) buffer[1] = u'\0';
    return 0;
  }
  return ListSection(*found, buffer, size, true);
}

}  // namespace fake
