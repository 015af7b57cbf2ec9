// Small texts the check's rules share: quoting, machine and subsystem
// names, the key resolved as a path below the bundle folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace checker {

// A name in double quotes, as the findings quote names.
std::string Q(const std::u16string& text);
std::string Q(const std::string& text);

// The text with every character that a terminal or a CI log could take for
// a command shown visibly instead: C0 controls and DEL as \n, \r, \t or
// \x1B, C1 controls and the line and paragraph separators as \u0085,
// \u2028, \u2029, and a byte that is no part of UTF-8 as \xFF.  Every
// name and text of a bundle goes through it on its way into a text report.
std::string Visible(std::string_view text);

// A JSON document with DEL, the C1 controls and the line and paragraph
// separators in its strings written as \u escapes, as the control
// characters below U+0020 already are: the same document, and nothing in it
// that a terminal could take for a command.
std::string JsonVisible(const std::string& json);

// The parameters with __TEMP__ shown as %TEMP%.
std::u16string ShownParameters(std::u16string parameters);

std::string MachineName(std::uint16_t machine);
std::string SubsystemName(std::uint16_t subsystem);

// How many letters must be inserted, deleted or replaced to turn one text
// into the other (Levenshtein's distance), unit by unit; a distance beyond
// bound is given as bound + 1, found without computing it whole.
std::size_t EditDistance(const std::u16string& a, const std::u16string& b,
                         std::size_t bound = static_cast<std::size_t>(-1) - 1);

// The extension of a file name after its last dot, lower case; "" for none.
std::string LowerExtension(const std::string& name);

// The key as a path below the bundle folder, as Windows resolves the
// launcher directory followed by the key (sim::NormalizedPath: "." and ".."
// resolved, final periods and blanks dropped).  False when it climbs out of
// the folder.
bool ResolveKey(const std::string& key, std::string* relative);

bool IsAsciiLetter(char16_t c);

}  // namespace checker
