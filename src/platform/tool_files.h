// The files the command-line tools (launcher-check, LauncherCheck.exe) read
// for their user: a bundle folder and a machine description, which anyone
// may have written.  Nothing here opens for reading what is not a regular
// file (a pipe, a device or a folder would block or never end), nothing reads
// past the bound it is given, and every path it reports has each link
// resolved, so that the caller can tell a link from what it points to.
// Paths are UTF-8.  launcher-check has the POSIX version
// (src/platform/posix/tool_files_posix.cpp), LauncherCheck.exe the Windows one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PathKind { kMissing, kFile, kFolder, kOther };

struct PathInfo {
  PathKind kind = PathKind::kMissing;  // of what the path leads to, links followed
  std::uintmax_t size = 0;             // kFile: its size
  std::string realPath;                // every link resolved; empty when kMissing
  std::string error;                   // kMissing: why
};

// Looks at a path without opening it for reading: never blocks.
PathInfo InspectPath(const std::string& path);

// The same for the entry `name` of a folder listed at folderPath, whose own
// real path is folderReal: an entry that is no link is its folder's real
// path and its name, so only a link has to be resolved.
PathInfo InspectFolderEntry(const std::string& folderPath, const std::string& folderReal,
                            const std::string& name);

enum class ReadStatus { kRead, kNotRegular, kTooLarge, kFailed };

// Up to limit bytes of a regular file into *bytes.  kTooLarge when it holds
// more (*bytes then has its first limit bytes); kNotRegular for anything but
// a regular file, never read; kFailed with the system's reason in *error.
ReadStatus ReadRegularFile(const std::string& path, std::uintmax_t limit, std::string* bytes,
                           std::string* error);

// The names in a folder ("." and ".." left out), at most max + 1 of them: one
// more than max says that there are more.  False with the reason in *error.
bool ListFolder(const std::string& folder, std::size_t max, std::vector<std::string>* names,
                std::string* error);

// The separator between the parts of a path on this system.
char PathSeparator();

}  // namespace platform
