// Every read the launcher makes of Launcher.ini, with its buffer, default and
// splitting rule.  Nothing read here is kept: each phase reads what it needs
// at the moment it needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The size of the first read of each kind.  A bundle whose answers fit reads
// exactly once, with these sizes.
inline constexpr std::uint32_t kIniValueBufferSize = 260;
inline constexpr std::uint32_t kIniSectionBufferSize = 10240;
// The largest read: an answer that does not fit into this many characters is
// taken as the reader hands it out at this size (cut).  No real bundle comes
// near it.
inline constexpr std::uint32_t kIniReadLimit = 1u << 20;

// The reader's answer to one read, after the buffer has grown until the whole
// answer fitted (or reached kIniReadLimit): the buffer of the last read and
// the count it returned.
struct IniAnswer {
  std::vector<char16_t> buffer;
  std::uint32_t count = 0;
};

// A read counts as full, and is repeated with a buffer twice as large, when
// the count comes within two characters of the size.  That covers the
// reader's documented counts of a cut answer (size - 1 for a value, size - 2
// for a list or a section) and the corners where Wine's reader counts one
// less: a list that fits exactly (size - 2) and a quoted value one character
// shorter than the buffer (size - 2).  A value or a list that merely comes
// that close is read once more and gives the same answer.
bool IsFullAnswer(std::uint32_t count, std::uint32_t size);

// GetPrivateProfileStringW (key given: a value; key null: the key list) and
// GetPrivateProfileSectionW, each first with firstSize and then growing as
// IsFullAnswer says.
IniAnswer ReadWholeString(const std::u16string& iniPath, const char16_t* section,
                          const char16_t* key, std::uint32_t firstSize = kIniValueBufferSize);
IniAnswer ReadWholeSection(const std::u16string& iniPath, const char16_t* section,
                           std::uint32_t firstSize = kIniSectionBufferSize);

// One value, no default, read whole (first into 260 characters).  count
// receives the reader's count when asked for.
std::u16string ReadIniValue(const std::u16string& iniPath, const char16_t* section,
                            const std::u16string& key, std::uint32_t* count = nullptr);

// The key names of a run section, read whole as a list (first into
// firstSize, 260 for the launcher; the names are the same for any first size).
// count receives the reader's count (0: the section yields no key).
std::vector<std::u16string> ReadSectionKeys(const std::u16string& iniPath,
                                            const char16_t* section, std::uint32_t* count,
                                            std::uint32_t firstSize = kIniValueBufferSize);

// The keys of "Run64" (os64) or "Run32", or those of "Run" when the first
// yields none.  Only one section's keys are ever taken.  *fromArchSection,
// where given, tells whether the first read counted any character.
std::vector<std::u16string> ReadRunKeys(const std::u16string& iniPath, bool os64,
                                        bool* fromArchSection = nullptr);

// The parameters of one entry: its value in "Run64" (os64) or "Run32" when not
// empty, else its value in "Run", else empty.  *fromArchSection, where given,
// tells whether the first read counted any character.
std::u16string ReadPatchParameters(const std::u16string& iniPath, bool os64,
                                   const std::u16string& key, bool* fromArchSection = nullptr);

// The application name of an entry, from "Apps", in the case of the file.
std::u16string ReadApplicationName(const std::u16string& iniPath, const std::u16string& key);

// The uninstall key names listed in an application's own section, read whole
// (first into firstSize, 10240 for the launcher; the names are the same for
// any first size).
std::vector<std::u16string> ReadUninstallKeyNames(const std::u16string& iniPath,
                                                  const std::u16string& section,
                                                  std::uint32_t firstSize = kIniSectionBufferSize);

// The image names that [Processes] lists for an application (its name as
// [Apps] writes it), from its value split at ";": each name with A to Z in
// small letters and without the blanks around it, empty names left out, and
// each between two ";" (";a.exe;b.exe;", or ";" for none).
std::u16string ReadProcessImageList(const std::u16string& iniPath,
                                    const std::u16string& applicationName);

// Splits a key list: names end at NUL, empty names are dropped, and nothing at
// or after count is looked at, so a name whose NUL lies there is not taken.
std::vector<std::u16string> SplitKeyList(const char16_t* buffer, std::uint32_t count);

// Splits a section's key=value entries into key names: the first "=" ends a
// name, the rest of the entry adds nothing, an entry without "=" counts whole,
// empty names are dropped; bounded by count as above.
std::vector<std::u16string> SplitSectionKeyNames(const char16_t* buffer, std::uint32_t count);
