// The query files of the INI corpus and the result lines both readers print.
// Shared by the Windows probe (the real reader under Wine) and the host test
// (the fake reader), so that a difference between two lines is a difference
// between the readers and never one between two printers.
//
// A query file `<stem>.queries` beside `<stem>.ini` holds one query a line:
//   value|<section>|<key>[|<size>]   GetPrivateProfileStringW, one value
//   keys|<section>[|<size>]          GetPrivateProfileStringW, null key
//   section|<section>[|<size>]       GetPrivateProfileSectionW
//   valuedefault|<section>|<key>|<default>   a value with a default text
//   keysdefault|<section>|<default>          a key list with a default text
//   whole|<section>|<key>[|<size>]   the launcher's read of a value: first with
//                                    <size> (260), larger while the answer is full
//   wholekeys|<section>[|<size>]     the same for a key list (first 260)
//   wholesection|<section>[|<size>]  the same for a section (first 10240)
//   file|<relative path>             queries below it read this path instead
// Lines starting with "#" and blank lines are skipped.  In names, "\uXXXX"
// stands for one UTF-16 unit and "\\" for a backslash; everything else is
// taken as it stands, spaces included.  Without a size a value is read with
// 260 units, a key list with 260 and with 20, a section with 10240 and with 20,
// so that every list is also seen cut; a read with a default text with 260
// and with 8.  A whole read prints the answer of its last read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace inidiff {

enum class Operation { kValue, kKeys, kSection, kWholeValue, kWholeKeys, kWholeSection };

struct Query {
  std::string id;      // "<target>:<query line>@<size>", unique in the corpus
  std::string target;  // path relative to the corpus directory, "/" separated
  Operation operation = Operation::kValue;
  std::u16string section;
  std::u16string key;
  bool hasDefault = false;
  std::u16string defaultValue;
  std::uint32_t size = 0;
};

// Units the readers' buffers are filled with before each call, so that what a
// reader leaves untouched shows.
constexpr char16_t kFill = 0xFFFF;

struct Result {
  std::string id;
  std::uint32_t count = 0;
  std::u16string shown;  // buffer[0 .. min(count + 2, size))
};

inline bool DecodeHex(const std::string& text, std::size_t at, std::size_t digits,
                      std::uint32_t& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  return true;
}

// "\uXXXX" and "\\" to units; false on a malformed escape.
inline bool UnescapeUnits(const std::string& text, std::u16string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += static_cast<char16_t>(static_cast<unsigned char>(c));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += u'\\';
      ++i;
      continue;
    }
    std::uint32_t unit = 0;
    if (i + 1 >= text.size() || text[i + 1] != 'u' || !DecodeHex(text, i + 2, 4, unit)) {
      return false;
    }
    out += static_cast<char16_t>(unit);
    i += 5;
  }
  return true;
}

// Printable ASCII stays, a backslash doubles, every other unit is "\uXXXX":
// one line per result, whatever the buffer holds.
inline std::string EscapeUnits(const char16_t* units, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t c = units[i];
    if (c == u'\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
    }
  }
  return out;
}

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '|') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

inline bool ParseSize(const std::string& text, std::uint32_t& size) {
  if (text.empty() || text.size() > 6) return false;
  size = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return size > 0;
}

// The queries of one query file.  A malformed line is reported through
// `error` (and no queries), so that a typo in the corpus fails loudly.
inline std::vector<Query> ParseQueries(const std::string& fileName, const std::string& text,
                                       std::string& error) {
  std::vector<Query> queries;
  std::string target = fileName.substr(0, fileName.rfind('.')) + ".ini";
  int lineNumber = 0;
  std::size_t next = 0;
  while (next < text.size()) {
    std::size_t end = text.find('\n', next);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(next, end - next);
    next = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;

    const std::string where = fileName + ":" + std::to_string(lineNumber);
    if (line.find('\t') != std::string::npos) {
      error = where + ": a tab in a query (write \\u0009)";
      return {};
    }
    const std::vector<std::string> fields = SplitFields(line);
    if (fields[0] == "file" && fields.size() == 2 && !fields[1].empty()) {
      target = fields[1];
      continue;
    }
    Operation operation = Operation::kValue;
    std::size_t names = 0;
    std::vector<std::uint32_t> sizes;
    bool hasDefault = false;
    if (fields[0] == "valuedefault" || fields[0] == "keysdefault") {
      operation = fields[0] == "keysdefault" ? Operation::kKeys : Operation::kValue;
      names = fields[0] == "keysdefault" ? 2 : 3;
      sizes = {260, 8};
      hasDefault = true;
    } else if (fields[0] == "value") {
      operation = Operation::kValue;
      names = 2;
      sizes = {260};
    } else if (fields[0] == "keys") {
      operation = Operation::kKeys;
      names = 1;
      sizes = {260, 20};
    } else if (fields[0] == "section") {
      operation = Operation::kSection;
      names = 1;
      sizes = {10240, 20};
    } else if (fields[0] == "whole") {
      operation = Operation::kWholeValue;
      names = 2;
      sizes = {260};
    } else if (fields[0] == "wholekeys") {
      operation = Operation::kWholeKeys;
      names = 1;
      sizes = {260};
    } else if (fields[0] == "wholesection") {
      operation = Operation::kWholeSection;
      names = 1;
      sizes = {10240};
    } else {
      error = where + ": unknown query \"" + line + "\"";
      return {};
    }
    if (fields.size() != names + 1 && (hasDefault || fields.size() != names + 2)) {
      error = where + ": wrong number of fields";
      return {};
    }
    if (fields.size() == names + 2) {
      sizes.assign(1, 0);
      if (!ParseSize(fields.back(), sizes[0])) {
        error = where + ": bad size \"" + fields.back() + "\"";
        return {};
      }
    }
    Query query;
    query.target = target;
    query.operation = operation;
    query.hasDefault = hasDefault;
    const bool withKey = operation == Operation::kValue || operation == Operation::kWholeValue;
    if (!UnescapeUnits(fields[1], query.section) ||
        (withKey && !UnescapeUnits(fields[2], query.key)) ||
        (hasDefault && !UnescapeUnits(fields[names], query.defaultValue))) {
      error = where + ": bad escape";
      return {};
    }
    for (std::uint32_t size : sizes) {
      query.size = size;
      query.id = target + ":" + line + "@" + std::to_string(size);
      queries.push_back(query);
    }
  }
  return queries;
}

// size: the buffer's size, when it is not the query's (a whole read's last).
inline std::string FormatResult(const Query& query, std::uint32_t count, const char16_t* buffer,
                                std::uint32_t size = 0) {
  const std::uint64_t shown =
      std::min<std::uint64_t>(std::uint64_t{count} + 2, size != 0 ? size : query.size);
  return query.id + "\t" + std::to_string(count) + "\t" +
         EscapeUnits(buffer, static_cast<std::size_t>(shown));
}

inline bool ParseResult(const std::string& line, Result& result) {
  const std::size_t tab1 = line.find('\t');
  const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
  if (tab2 == std::string::npos) return false;
  result.id = line.substr(0, tab1);
  const std::string count = line.substr(tab1 + 1, tab2 - tab1 - 1);
  if (count.empty() || count.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : count) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  result.count = static_cast<std::uint32_t>(value);
  return UnescapeUnits(line.substr(tab2 + 1), result.shown);
}

}  // namespace inidiff
