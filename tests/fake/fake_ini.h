// The INI reader of the fake machine.  It honours the contract the launcher
// relies on and follows the platform's reader wherever the contract leaves a
// choice; tests/inidiff compares it with the real reader under Wine.
#pragma once

#include <cstdint>
#include <string>

namespace fake {

// GetPrivateProfileStringW over the file's bytes: key given, one value; key
// null, the section's key list.
std::uint32_t IniGetString(const std::string& fileBytes, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size);

// GetPrivateProfileSectionW over the file's bytes.
std::uint32_t IniGetSection(const std::string& fileBytes, const char16_t* section,
                            char16_t* buffer, std::uint32_t size);

}  // namespace fake
