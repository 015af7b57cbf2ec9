// Small texts the check's rules share: quoting, machine and subsystem
// names, the key resolved as a path below the bundle folder.
#pragma once

#include <cstdint>
#include <string>

namespace checker {

// A name in double quotes, as the findings quote names.
std::string Q(const std::u16string& text);
std::string Q(const std::string& text);

// The parameters with __TEMP__ shown as %TEMP%.
std::u16string ShownParameters(std::u16string parameters);

std::string MachineName(std::uint16_t machine);
std::string SubsystemName(std::uint16_t subsystem);

// The extension of a file name after its last dot, lower case; "" for none.
std::string LowerExtension(const std::string& name);

// The key as a path below the bundle folder, as Windows resolves the
// launcher directory followed by the key (sim::NormalizedPath: "." and ".."
// resolved, final periods and blanks dropped).  False when it climbs out of
// the folder.
bool ResolveKey(const std::string& key, std::string* relative);

bool IsAsciiLetter(char16_t c);

}  // namespace checker
