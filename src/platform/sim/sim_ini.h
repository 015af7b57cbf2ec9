// The INI reader of the simulated machine.  It honours the contract the launcher
// relies on and follows the platform's reader wherever the contract leaves a
// choice; tests/inidiff compares it with the real reader under Wine.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace sim
