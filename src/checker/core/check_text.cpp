/*
 * Prepares text for messages and compares names. Two functions escape characters that would be
 * invisible or break a line, one on raw bytes and the other on finished JSON, where the result
 * must still decode to the same text. The rest put header codes into words, take names and keys
 * apart, and measure how far two names differ. No state is kept between calls, so they can be
 * called in any order.
 */
#include "checker/core/check_text.h"

#include <algorithm>
#include <vector>

#include "checker/core/text_utf.h"
#include "platform/sim/sim_machine.h"
#include "support/text.h"

namespace checker {

std::string Q(const std::u16string& text) {
  return "\"" + Utf8(text) + "\"";
}
// Adds the quotes only; quotes or control characters inside the text stay as they are.
std::string Q(const std::string& text) {
  return "\"" + text + "\"";
}

namespace {

// The length of the UTF-8 sequence at text[at], 0 where none begins there.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  // The caller must pass an index inside the text.
  const unsigned char b = static_cast<unsigned char>(text[at]);
  // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could begin only overlong ones, and
  // 0xF5 upward would exceed Unicode's range.
  std::size_t length = b < 0x80                ? 1
                       : b >= 0xC2 && b < 0xE0 ? 2
                       : b >= 0xE0 && b < 0xF0 ? 3
                       : b >= 0xF0 && b < 0xF5 ? 4
                                               : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  // At the end of the text this falls back to the byte itself. That happens only for one-byte
  // sequences, which none of the tests below concern.
  const unsigned char next = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
  if ((b == 0xE0 && next < 0xA0) || (b == 0xED && next >= 0xA0) || (b == 0xF0 && next < 0x90) ||
      (b == 0xF4 && next >= 0x90)) {
    return 0;  // overlong, a surrogate, beyond U+10FFFF
  }
  return length;
}

// Writes the highest digit first and pads with zeros: 0x85 with 4 digits uses shifts 12, 8, 4 and
// 0 and gives "0085".
void AddHex(std::string* out, const char* prefix, unsigned value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out += kHex[(value >> shift) & 0xF];
}

}  // namespace

// Meant for reading, not for decoding: a backslash in the text is copied as it is, so it looks the
// same as one that begins an escape.
std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++at;
      continue;
    }
    const std::size_t length = SequenceLength(text, at);
    // Only the bad byte is consumed, so reading resumes at the next one: 0xC3 followed by "A"
    // gives "\xC3A", and the "A" is not lost.
    if (length == 0) {
      AddHex(&out, "\\x", b, 2);
      ++at;
      continue;
    }
    if (length == 1) {
      if (b == '\n') {
        out += "\\n";
      } else if (b == '\r') {
        out += "\\r";
      } else if (b == '\t') {
        out += "\\t";
      } else {
        AddHex(&out, "\\x", b, 2);
      }
      ++at;
      continue;
    }
    const unsigned char b1 = static_cast<unsigned char>(text[at + 1]);
    const bool c1 = length == 2 && b == 0xC2 && b1 < 0xA0;
    // E2 80 A8 and E2 80 A9 are the line and paragraph separators, which some readers take for
    // line ends.
    const bool separator = length == 3 && b == 0xE2 && b1 == 0x80 &&
                           (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
    if (c1) {
      AddHex(&out, "\\u", 0x80u + (b1 - 0x80u), 4);
    } else if (separator) {
      AddHex(&out, "\\u", text[at + 2] == '\xA8' ? 0x2028u : 0x2029u, 4);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string JsonVisible(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t at = 0; at < json.size(); ++at) {
    const unsigned char b = static_cast<unsigned char>(json[at]);
    // Past the end the bytes read as 0, which no pattern below accepts, so a cut sequence is
    // copied unchanged.
    const unsigned char b1 = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0;
    const unsigned char b2 = at + 2 < json.size() ? static_cast<unsigned char>(json[at + 2]) : 0;
    if (b == 0x7F) {
      out += "\\u007f";
    } else if (b == 0xC2 && b1 >= 0x80 && b1 < 0xA0) {
      AddHex(&out, "\\u", b1, 4);
      ++at;
    } else if (b == 0xE2 && b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9)) {
      AddHex(&out, "\\u", b2 == 0xA8 ? 0x2028u : 0x2029u, 4);
      at += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::u16string ShownParameters(std::u16string parameters) {
  ReplaceAll(parameters, u"__TEMP__", u"%TEMP%");
  return parameters;
}

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x014c:
      return "32-bit (x86)";
    case 0x8664:
      return "64-bit (x64)";
    case 0xAA64:
      return "ARM64";
    case 0x01c4:
      return "ARM";
    case 0x0200:
      return "IA-64";
    default:
      break;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(machine >> shift) & 0xF];
  return "machine 0x" + hex;
}

std::string SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 2:
      return "GUI";
    case 3:
      return "console";
    case 1:
      return "native";
    default:
      return "subsystem " + std::to_string(subsystem);
  }
}

std::string LowerExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder: "v1.2\setup" has no extension, while
  // "Setup.EXE" gives "exe".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    // Only ASCII letters are lowered, independent of the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ext;
}

// The key as a path below the bundle folder, as Windows resolves the
// launcher directory followed by the key: "/" and "\" separate, "." stays,
// ".." goes up.  False when it climbs out of the folder.
bool ResolveKey(const std::string& key, std::string* relative) {
  std::size_t climbed = 0;
  *relative = Utf8(sim::NormalizedPath(FromUtf8(key), &climbed));
  // A key that leaves no path at all is refused as well. *relative is written even when the result
  // is false.
  return climbed == 0 && !relative->empty();
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The least number of insertions, deletions and substitutions between the names, exact up to
// bound; bound + 1 means only "more than bound".
std::size_t EditDistance(const std::u16string& a, const std::u16string& b, std::size_t bound) {
  // The lengths are unsigned, so the smaller is subtracted from the larger. Each unit of
  // difference costs at least one edit, which settles distant names without a table.
  const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (apart > bound) return bound + 1;
  // One row of the table, on the stack for the names of a bundle.
  std::size_t shortRow[64];
  // Stays empty, without an allocation, while b has at most 63 units.
  std::vector<std::size_t> longRow(b.size() + 1 > 64 ? b.size() + 1 : 0);
  std::size_t* row = longRow.empty() ? shortRow : longRow.data();
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The single row is overwritten from left to right, so the previous row's value at j - 1 has
    // to be carried along here.
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      // With bound 1, "abcd" against "wxyz" has a least value of 1 after the first row and 2 after
      // the second, so the work stops there.
      least = std::min(least, row[j]);
    }
    // A row never gets smaller from one to the next.
    if (least > bound) return bound + 1;
  }
  return std::min(row[b.size()], bound + 1);
}

}  // namespace checker
