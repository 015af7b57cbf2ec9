// Every read the launcher makes of Launcher.ini, with its buffer, default and
// splitting rule.  Nothing read here is kept: each phase reads what it needs
// at the moment it needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kIniValueBufferSize = 260;
inline constexpr std::uint32_t kIniSectionBufferSize = 10240;

// One value read into a fresh buffer of 260 characters, no default.  The text
// is cut to 259 characters; count receives the reader's count when asked for.
std::u16string ReadIniValue(const std::u16string& iniPath, const char16_t* section,
                            const std::u16string& key, std::uint32_t* count = nullptr);

// The key names of a run section, read as a list into a buffer of 260.
// count receives the reader's count (0: the section yields no key).
std::vector<std::u16string> ReadSectionKeys(const std::u16string& iniPath,
                                            const char16_t* section, std::uint32_t* count);

// The keys of "Run64" (os64) or "Run32", or those of "Run" when the first
// yields none.  Only one section's keys are ever taken.
std::vector<std::u16string> ReadRunKeys(const std::u16string& iniPath, bool os64);

// The parameters of one entry: its value in "Run64" (os64) or "Run32" when not
// empty, else its value in "Run", else empty.
std::u16string ReadPatchParameters(const std::u16string& iniPath, bool os64,
                                   const std::u16string& key);

// The application name of an entry, from "Apps", in the case of the file.
std::u16string ReadApplicationName(const std::u16string& iniPath, const std::u16string& key);

// The uninstall key names listed in an application's own section, read whole
// into a buffer of 10240.
std::vector<std::u16string> ReadUninstallKeyNames(const std::u16string& iniPath,
                                                  const std::u16string& section);

// Splits a key list: names end at NUL, empty names are dropped, and nothing at
// or after count is looked at, so a name whose NUL lies there is not taken.
std::vector<std::u16string> SplitKeyList(const char16_t* buffer, std::uint32_t count);

// Splits a section's key=value entries into key names: the first "=" ends a
// name, the rest of the entry adds nothing, an entry without "=" counts whole,
// empty names are dropped; bounded by count as above.
std::vector<std::u16string> SplitSectionKeyNames(const char16_t* buffer, std::uint32_t count);
