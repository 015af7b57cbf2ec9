// Where the launcher's files are: its own directory and the temporary one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// The directory of the running executable with its trailing backslash, or the
// empty text when the executable's path cannot be had.
std::u16string GetModuleDirectory();

// The temporary directory without trailing backslash; falls back to the
// Windows directory's "temp" and last to "c:\temp", so it always yields a path.
std::u16string ResolveTempDirectory();

// Cuts every backslash off the end of the text.
void TrimTrailingBackslashes(std::u16string& text);

// LoadLibraryExW with the LOAD_LIBRARY_SEARCH_* flags given; where the system
// does not know those flags, LoadLibraryW as on such systems before.
platform::HMODULE LoadLibraryRestricted(const std::u16string& fileName, std::uint32_t searchFlags);
