// The bundle folders below a root: every folder that holds a Launcher.ini,
// for a check of all the bundles a repository keeps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace checker {

// The walk never follows a link, enters no folder whose name begins with "."
// (.git and the like), goes at most this deep below the root and looks at no
// more than this many entries.
inline constexpr int kWalkDepthLimit = 12;
inline constexpr std::size_t kWalkEntryLimit = 100000;

// The root itself when it holds a Launcher.ini, and every folder below that
// does, each as the root joined with the path below it, in byte order.
// False, with a one-line reason in *error, when the root is no folder or
// cannot be listed, or the walk meets its limits (*folders then holds what
// it found so far).
bool FindBundleFolders(const std::string& rootUtf8, std::vector<std::string>* folders,
                       std::string* error);

}  // namespace checker
