// The INI reader of the simulated machine.  It honours the contract the launcher
// relies on and follows the platform's reader wherever the contract leaves a
// choice; tests/inidiff compares it with the real reader under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// GetPrivateProfileStringW over the file's bytes: key given, one value; key
// null, the section's key list.  An empty string is a file of no bytes, which
// is also what the reader makes of a path where no file lies.
std::uint32_t IniGetString(const std::string& fileBytes, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size);

// GetPrivateProfileSectionW over the file's bytes.
std::uint32_t IniGetSection(const std::string& fileBytes, const char16_t* section, char16_t* buffer,
                            std::uint32_t size);

// The same, where a null fileBytes stands for a path the reader cannot open
// at all (a directory, or a path whose directory is missing): nothing is
// listed and only the default, if any, is handed out.  Unlike an absent file,
// this leaves the unit after the first NUL as it was.
std::uint32_t IniGetString(const std::string* fileBytes, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size);
std::uint32_t IniGetSection(const std::string* fileBytes, const char16_t* section, char16_t* buffer,
                            std::uint32_t size);

// The text the reader makes of a file's bytes: UTF-16 or UTF-8 after a
// byte-order mark, otherwise the ANSI code page.
std::u16string IniText(const std::string& fileBytes);

// What the reader makes of each line of a file that is not blank, from the
// same parse as the reads above: for tools that point at lines (the bundle
// checker).
struct IniLine {
  std::size_t line;  // from 1, as editors count: CR LF, CR and LF each end one
  bool isHeader;
  std::size_t section;         // index of its section in the file, headers included
  std::u16string sectionName;  // of that section ("" before the first header)
  std::u16string name;         // a header's section name, or an entry's key as lookups see it
  bool hasValue;               // the line holds "="
  std::u16string value;        // as written, quotes included
  bool kept;                   // false: the reader drops the line altogether
};
std::vector<IniLine> IniDescribeLines(const std::string& fileBytes);

// A section or key name as the reader compares names: the letters a to z
// folded to A to Z, nothing else changed.
std::u16string IniFoldedName(const std::u16string& name);

// The ANSI code page files without a byte-order mark are read in: 1252 (the
// default) or 65001 (UTF-8).  False, and nothing changes, for any other.
bool SetIniAnsiCodePage(unsigned codePage);

}  // namespace sim
