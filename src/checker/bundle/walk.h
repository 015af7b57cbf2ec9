// The bundle folders below a root: every folder that holds a Launcher.ini,
// for a check of all the bundles a repository keeps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace checker {

// The walk never follows a link to a folder, enters no folder whose name
// begins with "." (.git and the like), finds bundles at most this many
// folders below the root and looks at no more than this many entries.
inline constexpr int kWalkDepthLimit = 12;
inline constexpr std::size_t kWalkEntryLimit = 100000;

// What the walk found: a folder to check, or one it could not search (or
// could search no further) with the one-line reason.
struct WalkItem {
  std::string folder;   // the root joined with the path below it
  std::string problem;  // empty: a bundle folder to check
};

// The root itself when it holds a Launcher.ini (a file, a link or anything
// else of that name: the check tells what it is), every folder below that
// does, and every folder that the walk did not search: one it cannot list,
// one beyond the depth bound that holds a bundle or more folders, the rest
// of the walk once the entry bound is met, the root when it is no folder or
// holds no bundle at all.  In byte order of the folders.
std::vector<WalkItem> FindBundleFolders(const std::string& rootUtf8);

}  // namespace checker
