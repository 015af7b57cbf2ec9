// Where the launcher's files are: its own directory and the temporary one.
#pragma once

#include <string>

// The directory of the running executable with its trailing backslash, or the
// empty text when the executable's path cannot be had.
std::u16string GetModuleDirectory();

// The temporary directory without trailing backslash; falls back to the
// Windows directory's "temp" and last to "c:\temp", so it always yields a path.
std::u16string ResolveTempDirectory();

// Cuts every backslash off the end of the text.
void TrimTrailingBackslashes(std::u16string& text);
