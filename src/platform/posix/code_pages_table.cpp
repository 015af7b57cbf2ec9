// The Windows ANSI code pages from tables made at build time from the build
// machine's iconv (code_page_table_maker.cpp; see platform/code_pages.h): the
// same characters as iconv gives, with nothing to load where the tools run.
#include "platform/code_pages.h"

namespace platform {

namespace {

#include "code_page_tables.inc"

}  // namespace

CodePageCharacter DecodeCodePageCharacter(unsigned codePage, const unsigned char* bytes,
                                          std::size_t count) {
  CodePageCharacter character;
  if (count < 1 || count > 2) return character;
  for (const Table& table : kTables) {
    if (table.codePage != codePage) continue;
    const Single& first = table.single[bytes[0]];
    if (count == 1) {
      if (first.kind == 1) {
        character.length = 1;
        character.unit = first.value;
      } else if (first.kind == 2) {
        character.length = kLeadByte;
      }
      return character;
    }
    if (first.kind != 2) return character;
    const char16_t unit = table.pairs[first.value][bytes[1]];
    if (unit != 0) {
      character.length = 2;
      character.unit = unit;
    }
    return character;
  }
  return character;
}

}  // namespace platform
