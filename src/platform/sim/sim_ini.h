// The INI reader of the simulated machine.  It honours the contract the launcher
// relies on and follows the platform's reader wherever the contract leaves a
// choice, in two dialects: Windows' reader, as the public test suite run
// against Windows' profile API shows it, and Wine's, which tests/inidiff
// compares with the real reader under Wine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Where the two readers part (each also in the bundle guide):
// - UTF-8 with a byte-order mark: Wine decodes it; Windows reads the file as
//   ANSI text, so the first line begins with the mark's bytes (a header
//   there is no header) and the rest is ANSI.
// - UTF-16 big-endian with a byte-order mark: Wine decodes it; Windows reads
//   nothing from it.
// - A header's name ends at its first "]" on Windows (the rest of the line
//   is ignored), at its last under Wine; "[Name" without "]" is a header on
//   Windows, an ordinary line under Wine.
// - A value of n characters reads on Windows as its first n mod 65,536 (the
//   length wraps, with no error): 65,536 characters read as none.
// - Windows drops only spaces around the section and key names a value read
//   is given (a tab stays and the name is not found), Wine all white space.
// - Windows finds no value under a ";" key and none in the lines before the
//   first header; Wine does.
enum class IniDialect { kWindows, kWine };

struct IniOptions {
  IniDialect dialect = IniDialect::kWindows;
  // The ANSI code page files without a byte-order mark are read in: 65001
  // (UTF-8) or a Windows ANSI code page (platform/code_pages.h).
  unsigned ansiCodePage = 1252;
};

const char* IniDialectName(IniDialect dialect);  // "Windows", "Wine"
bool IsModelledAnsiCodePage(unsigned codePage);  // 65001, the Windows ANSI code pages

// Bytes as text in a Windows ANSI code page, with the offset in the bytes of
// each unit and one more for the end where offsets is given; *valid (if
// given) false where a byte is no character of the code page (read as
// U+FFFD).
std::u16string IniAnsiText(unsigned codePage, const std::string& bytes,
                           std::vector<std::size_t>* offsets, bool* valid);

// What the reader made of one file's bytes, for any number of reads.
struct IniProfile;
std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes);

// GetPrivateProfileStringW over a parsed file: key given, one value; key
// null, the section's key list.  A null profile stands for a path the reader
// cannot open at all (a directory, or a path whose directory is missing):
// nothing is listed and only the default, if any, is handed out; unlike an
// absent file (the parse of no bytes), this leaves the unit after the first
// NUL as it was.
std::uint32_t IniGetString(const IniProfile* profile, const char16_t* section,
                           const char16_t* key, const char16_t* defaultValue, char16_t* buffer,
                           std::uint32_t size);

// GetPrivateProfileSectionW over a parsed file.
std::uint32_t IniGetSection(const IniProfile* profile, const char16_t* section, char16_t* buffer,
                            std::uint32_t size);

// The same over the file's bytes, parsed for this one read.  An empty string
// is a file of no bytes, which is also what the reader makes of a path where
// no file lies; a null fileBytes is a path it cannot open.
std::uint32_t IniGetString(const IniOptions& options, const std::string* fileBytes,
                           const char16_t* section, const char16_t* key,
                           const char16_t* defaultValue, char16_t* buffer, std::uint32_t size);
std::uint32_t IniGetSection(const IniOptions& options, const std::string* fileBytes,
                            const char16_t* section, char16_t* buffer, std::uint32_t size);

// The text the reader makes of a file's bytes: UTF-16 LE after its
// byte-order mark; in the Wine dialect also UTF-16 BE and UTF-8 after
// theirs; otherwise the ANSI code page.
std::u16string IniText(const IniOptions& options, const std::string& fileBytes);

// What the reader makes of each line of a file that is not blank, from the
// same parse as the reads above: for tools that point at lines (the bundle
// checker).
struct IniLine {
  std::size_t line;  // from 1, as editors count: CR LF, CR and LF each end one
  std::size_t offset;          // of the line's first byte in the file
  std::size_t length;          // of the line's bytes, without its line end
  std::size_t section;         // index of its section in the file, headers included
  std::size_t firstSection;    // index of the section reads of that name find (maybe itself)
  std::u16string name;         // a header's section name, or an entry's key as lookups see it
  std::u16string value;        // as written, quotes included
  bool isHeader;
  bool hasValue;               // the line holds "="
  bool kept;                   // false: the reader drops the line altogether
};
std::vector<IniLine> IniDescribeLines(const IniOptions& options, const std::string& fileBytes);

// IniParse and IniDescribeLines from one parse.
std::shared_ptr<const IniProfile> IniParse(const IniOptions& options, const std::string& bytes,
                                           std::vector<IniLine>* lines);

// Where reads of a parse find a section and a key, by names as the file
// holds them (nothing taken off): the index of the section in the file, as
// IniLine::section counts, and the place of the key's entry among the kept
// lines of that section (with the section's index as IniFindSection gives
// it).  Windows finds neither the lines before the first header nor a ";"
// key.
bool IniFindSection(const IniProfile& profile, std::u16string_view name, std::size_t* fileIndex);
bool IniFindEntry(const IniProfile& profile, std::u16string_view section, std::u16string_view key,
                  std::size_t* fileIndex, std::size_t* place);

// A section or key name as the reader compares names: the letters a to z
// folded to A to Z, nothing else changed.
std::u16string IniFoldedName(const std::u16string& name);

// Names compared and hashed as the reader compares them, without a folded
// copy: for tables keyed by names.  The hash is not noexcept on purpose:
// libstdc++ then keeps each element's hash, and a lookup in a table of
// thousands of names compares hashes instead of reaching for the names.
struct IniNameHash {
  std::size_t operator()(std::u16string_view name) const;
};
struct IniNameEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
};

}  // namespace sim
