// The bundle folder as the preview needs it: every file and folder below it,
// with the bytes that matter.  A small reader of its own, kept behind one
// function so that the bundle checker's reader can take its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PreviewBundleEntry {
  std::u16string relativePath;  // below the bundle folder, with backslashes
  bool directory = false;
  bool readable = true;
  std::uint64_t size = 0;
  std::string bytes;  // whole for Launcher.ini and Util.dll, else the head (PE headers)
};

struct PreviewBundle {
  std::vector<PreviewBundleEntry> entries;
  bool cut = false;  // more entries than the preview takes
};

// False with a one-line problem when the folder cannot be listed.
bool ReadPreviewBundle(const std::string& folder, PreviewBundle* bundle, std::string* problem);
