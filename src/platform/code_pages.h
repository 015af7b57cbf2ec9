// The Windows ANSI code pages, as the system's own converter reads them: the
// tools read a Launcher.ini written in one of them with the code page that
// their user names.  launcher-check has tables that the build machine's
// iconv fills at build time (src/platform/posix/code_page_table_maker.cpp,
// code_pages_table.cpp), LauncherCheck.exe Windows' own (MultiByteToWideChar,
// src/platform/win32/code_pages_win32.cpp).
#pragma once

#include <cstddef>

namespace platform {

// Every Windows ANSI code page, in increasing order.
inline constexpr unsigned kWindowsAnsiCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                                     1252, 1253, 1254, 1255, 1256, 1257, 1258};

inline bool IsWindowsAnsiCodePage(unsigned codePage) {
  for (const unsigned c : kWindowsAnsiCodePages) {
    if (c == codePage) return true;
  }
  return false;
}

struct CodePageCharacter {
  // 1 or 2: the bytes the character takes; 0: these bytes are no character
  // of the code page; kLeadByte: the byte begins a character of two.
  std::size_t length = 0;
  char16_t unit = 0;
};
inline constexpr std::size_t kLeadByte = static_cast<std::size_t>(-1);

// The character that one byte (count 1) or two bytes (count 2, the first a
// lead byte) make in a code page of IsWindowsAnsiCodePage.
CodePageCharacter DecodeCodePageCharacter(unsigned codePage, const unsigned char* bytes,
                                          std::size_t count);

}  // namespace platform
