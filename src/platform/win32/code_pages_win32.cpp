// The Windows ANSI code pages through Windows' own converter (see
// platform/code_pages.h).
#include <windows.h>

#include "platform/code_pages.h"

namespace platform {

CodePageCharacter DecodeCodePageCharacter(unsigned codePage, const unsigned char* bytes,
                                          std::size_t count) {
  CodePageCharacter character;
  if (!IsWindowsAnsiCodePage(codePage)) return character;
  if (count == 1 && IsDBCSLeadByteEx(codePage, bytes[0])) {
    character.length = kLeadByte;
    return character;
  }
  wchar_t out[4];
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS,
                                    reinterpret_cast<const char*>(bytes), static_cast<int>(count),
                                    out, 4);
  if (n != 1) return character;
  character.length = count;
  character.unit = static_cast<char16_t>(out[0]);
  return character;
}

}  // namespace platform
