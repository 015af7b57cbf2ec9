// How Launcher.ini is encoded, and what the reader makes of it.
#include <algorithm>
#include <string_view>

#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "checker/rules/check_run.h"
#include "platform/code_pages.h"
#include "platform/sim/sim_ini.h"

namespace checker {

// The line that holds a byte of the file.
std::size_t Checker::LineOfOffset(std::size_t offset) const {
  std::size_t line = 1;
  for (const sim::IniLine& l : lines_.All()) {
    if (l.offset > offset) break;
    line = l.line;
  }
  return line;
}

// Rebuilds the line from its parsed name and value, so it shows what the reader made of the bytes,
// not the bytes themselves. A key without "=" comes back as the name alone, and a number that no
// line has gives "".
std::string Checker::LineAsRead(std::size_t lineNumber) const {
  for (const sim::IniLine& line : lines_.All()) {
    if (line.line != lineNumber) continue;
    if (line.isHeader) return "[" + Utf8(line.name) + "]";
    return Utf8(line.name) + (line.hasValue ? "=" + Utf8(line.value) : "");
  }
  return "";
}

// The raw bytes of a line, as UTF-8 (what the author's editor shows).
std::string Checker::RawLineUtf8(std::size_t lineNumber) const {
  for (const sim::IniLine& line : lines_.All()) {
    if (line.line != lineNumber) continue;
    // The bytes are cut out unconverted, and only blanks and tabs at both ends go. They are UTF-8
    // only if the file is, so CheckEncoding asks for this text just after IsValidUtf8 has held.
    std::string text = bundle_.iniBytes.substr(line.offset, line.length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::size_t lead = 0;
    while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
    return text.substr(lead);
  }
  return "";
}

// The Windows ANSI code pages in which the lines beyond ASCII read other
// than in the one modelled, "874, 932, ...".  A code page of one byte a
// character reads other text where it reads one of the bytes beyond ASCII
// otherwise: those bytes are compared one by one; the lines are read whole
// only where a code page of two bytes a character is concerned.
std::string Checker::OtherReadingCodePages() const {
  // Gathers whole lines with at least one byte from 0x80 up, while seen marks which such bytes
  // occur anywhere.
  std::string high;
  bool seen[256] = {};
  for (const sim::IniLine& line : lines_.All()) {
    bool beyond = false;
    const std::string_view raw(bundle_.iniBytes.data() + line.offset, line.length);
    for (const char c : raw) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b >= 0x80) beyond = seen[b] = true;
    }
    // The line break keeps the last byte of one line from pairing with the first byte of the next
    // as a two-byte character.
    if (beyond) (high += raw) += "\n";
  }
  // Each byte beyond ASCII that occurs, once and in ascending order: a file with 0xE9 twice and
  // 0x80 once gives the two bytes 0x80 0xE9.
  std::string bytes;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (seen[b]) bytes += static_cast<char>(b);
  }
  // In these code pages two bytes can make one character, so what a byte reads as depends on its
  // neighbour and the single bytes gathered above would prove nothing.
  const auto wide = [](unsigned codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
  };
  const std::u16string modelled = sim::IniAnsiText(options_.codepage, high, nullptr, nullptr);
  std::string list;
  for (const unsigned codePage : platform::kWindowsAnsiCodePages) {
    if (codePage == options_.codepage) continue;
    bool valid = true;
    // One two-byte code page on either side is enough to need the whole lines; otherwise the short
    // byte list decides, and both sides must then be read from that same list.
    const bool same = wide(codePage) || wide(options_.codepage)
                          ? sim::IniAnsiText(codePage, high, nullptr, &valid) == modelled
                          : sim::IniAnsiText(codePage, bytes, nullptr, &valid) ==
                                sim::IniAnsiText(options_.codepage, bytes, nullptr, nullptr);
    // The same text is not enough: a code page for which the conversion cleared valid is listed as
    // well.
    if (same && valid) continue;
    list += (list.empty() ? "" : ", ") + std::to_string(codePage);
  }
  return list;
}

// Each path sets plan_.encoding and adds at most one finding. The order counts: byte-order marks
// come first, since their bytes are themselves beyond ASCII and UTF-16 text is full of NUL bytes,
// so the later tests would misjudge such files.
void Checker::CheckEncoding() {
  const std::string& bytes = bundle_.iniBytes;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::string codepage = std::to_string(options_.codepage);
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    plan_.encoding = "UTF-16 LE with a byte-order mark";
    return;
  }
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    plan_.encoding = "UTF-16 BE with a byte-order mark";
    Add(RuleId::kEncoding, Severity::kError, 1, WindowsBits::kBoth,
        "Launcher.ini is UTF-16 big-endian: Wine's reader decodes it, Windows' reader reads "
        "nothing from it, so on Windows the launcher finds no run list and ends without a box; "
        "save it as UTF-16 LE with a byte-order mark");
    return;
  }
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    plan_.encoding = "UTF-8 with a byte-order mark";
    Add(RuleId::kEncoding, Severity::kError, 1, WindowsBits::kBoth,
        "Launcher.ini is UTF-8 with a byte-order mark: Wine's reader decodes it, Windows' "
        "reader does not: it loses the first line (the mark makes it no header) and reads the "
        "rest as ANSI text; save it as UTF-16 LE with a byte-order mark");
    return;
  }
  plan_.encoding = "ANSI (code page " + codepage + ")";
  // ASCII text in UTF-16 has a zero in every second byte ("[" is 5B 00), so the first NUL lies
  // near the start of such a file. Returning here keeps the test for bytes beyond ASCII from
  // adding a second finding.
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string::npos) {
    Add(RuleId::kEncoding, Severity::kError, LineOfOffset(nul), WindowsBits::kBoth,
        "Launcher.ini holds NUL bytes (UTF-16 without a byte-order mark?): the reader takes it "
        "as ANSI text and finds no sections or keys there; save it as UTF-16 LE with a "
        "byte-order mark");
    return;
  }
  // Only the first byte beyond ASCII is looked for, and its line stands as the example for the
  // whole file. A file of plain ASCII ends here without a finding.
  std::size_t high = 0;
  while (high < bytes.size() && at(high) < 0x80) ++high;
  if (high == bytes.size()) return;
  const std::size_t line = LineOfOffset(high);
  const std::string asRead = LineAsRead(line);
  // Text beyond ASCII in another encoding is seldom valid UTF-8 by chance, hence an error and not
  // a warning. An "é" saved as C3 A9, for one, reads as "Ã©" in code page 1252. Valid UTF-8 under
  // code page 65001 reads as written and meets neither branch.
  if (IsValidUtf8(bytes) && options_.codepage != 65001) {
    Add(RuleId::kEncoding, Severity::kError, line, WindowsBits::kBoth,
        "Launcher.ini is UTF-8 without a byte-order mark: the reader takes it as ANSI (code "
        "page " +
            codepage + "), so this line reads as " + Q(asRead) + " (written " +
            Q(RawLineUtf8(line)) + "); save it as UTF-16 LE with a byte-order mark");
  } else if (!IsValidUtf8(bytes) || options_.codepage != 65001) {
    // With a code page given in the options, the warning names that one alone; otherwise it also
    // lists the code pages that would read other text, which costs a conversion for each of them.
    if (options_.codepageGiven) {
      Add(RuleId::kEncoding, Severity::kWarning, line, WindowsBits::kBoth,
          "Launcher.ini holds characters beyond ASCII without a byte-order mark: they are read "
          "in the machine's ANSI code page, here " +
              codepage + " (" + Q(asRead) +
              "), and machines with another code page may read other characters; save it as "
              "UTF-16 LE with a byte-order mark");
      return;
    }
    Add(RuleId::kEncoding, Severity::kWarning, line, WindowsBits::kBoth,
        "Launcher.ini holds characters beyond ASCII without a byte-order mark: they are read in "
        "the machine's ANSI code page, here " +
            codepage + " (" + Q(asRead) + "), and code pages " + OtherReadingCodePages() +
            " read other text from these bytes; which one the file is written in, --codepage "
            "says (then --fix saves it as UTF-16 LE with a byte-order mark, every character "
            "kept)");
  }
}

}  // namespace checker
