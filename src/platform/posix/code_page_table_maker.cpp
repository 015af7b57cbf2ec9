// Writes the tables of src/platform/posix/code_pages_table.cpp: every Windows
// ANSI code page as the build machine's iconv reads it, byte by byte and pair
// by pair.  Run at build time, so that launcher-check, linked statically,
// carries the tables and needs no converter modules where it runs.
#include <cstdio>

#include "platform/code_pages.h"

namespace {

using platform::CodePageCharacter;
using platform::DecodeCodePageCharacter;
using platform::kLeadByte;

// kind: 0 no character, 1 a character of one byte, 2 a lead byte.
void WriteCodePage(unsigned codePage) {
  unsigned leads = 0;
  std::printf("// Code page %u.\n", codePage);
  std::printf("constexpr Single kSingle%u[256] = {\n", codePage);
  unsigned leadIndex[256] = {};
  for (unsigned byte = 0; byte < 256; ++byte) {
    const unsigned char bytes[1] = {static_cast<unsigned char>(byte)};
    const CodePageCharacter c = DecodeCodePageCharacter(codePage, bytes, 1);
    unsigned kind = 0;
    unsigned value = c.unit;
    if (c.length == 1) {
      kind = 1;
    } else if (c.length == kLeadByte) {
      kind = 2;
      value = leads;
      leadIndex[byte] = leads++;
    }
    std::printf("{%u,%u},", kind, value);
    if (byte % 8 == 7) std::printf("\n");
  }
  std::printf("};\n");
  // Per lead byte, the character each trail byte makes with it (0: none).
  std::printf("constexpr char16_t kPairs%u[%u][256] = {\n", codePage, leads == 0 ? 1 : leads);
  if (leads == 0) std::printf("{},\n");
  for (unsigned lead = 0; lead < 256; ++lead) {
    const unsigned char probe[1] = {static_cast<unsigned char>(lead)};
    if (DecodeCodePageCharacter(codePage, probe, 1).length != kLeadByte) continue;
    std::printf("{ // lead 0x%02X (%u)\n", lead, leadIndex[lead]);
    for (unsigned trail = 0; trail < 256; ++trail) {
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)};
      const CodePageCharacter c = DecodeCodePageCharacter(codePage, bytes, 2);
      std::printf("%u,", c.length == 2 ? static_cast<unsigned>(c.unit) : 0u);
      if (trail % 16 == 15) std::printf("\n");
    }
    std::printf("},\n");
  }
  std::printf("};\n");
}

}  // namespace

int main() {
  std::printf("// Written by code_page_table_maker at build time; do not edit.\n");
  std::printf("struct Single { unsigned char kind; char16_t value; };\n");
  for (const unsigned codePage : platform::kWindowsAnsiCodePages) WriteCodePage(codePage);
  std::printf("struct Table { unsigned codePage; const Single* single; const char16_t (*pairs)[256]; };\n");
  std::printf("constexpr Table kTables[] = {\n");
  for (const unsigned codePage : platform::kWindowsAnsiCodePages) {
    std::printf("{%u, kSingle%u, kPairs%u},\n", codePage, codePage, codePage);
  }
  std::printf("};\n");
  return 0;
}
