// The checker's configuration file, .launcher-check.toml: the options a
// repository's bundles are always checked with, so that no CI step or hook
// repeats them.  Found by walking up from each folder checked to the
// repository's root (the folder that holds .git), or named with --config.
//
//   windows = 64                 # 64 or 32
//   codepage = 1252
//   unattended = true            # shipped for quiet runs
//   format = "sarif"
//   werror = true
//   help-uri = "https://example.org/bundle-guide.html"
//   exclude = ["vendor/**", "old"]   # folders left out, relative to this file
//   baseline = "launcher-check-baseline.json"
//   [severity]
//   run-hidden = "error"         # error, warning, info or off
//
// The command line's options come first: the file sets only what it leaves.
#pragma once

#include <string>

#include "checker/core/check.h"

namespace checker {

inline constexpr char kConfigFileName[] = ".launcher-check.toml";

// The configuration file that holds for a folder: the nearest
// .launcher-check.toml from the folder up to the folder that holds .git
// (or the file system's root); "" when there is none.
std::string FindConfigFile(const std::string& folderUtf8);

// The options with the file's settings applied where the command line
// (options->given) left them.  False, with one line "FILE:LINE: ..." in
// *error, when the file cannot be read, is no TOML, or holds a key or a
// value the checker does not know.
bool ApplyConfigFile(const std::string& pathUtf8, CheckOptions* options, std::string* error);

// Whether a folder is left out by the exclude patterns of the options
// ("*" and "?" within one part of a path, "**" any parts; a pattern that
// matches a folder leaves out everything below it).
bool FolderExcluded(const CheckOptions& options, const std::string& folderUtf8);

// One pattern against a path relative to the patterns' folder ("/" between
// its parts).
bool PathMatchesPattern(const std::string& pattern, const std::string& path);

}  // namespace checker
