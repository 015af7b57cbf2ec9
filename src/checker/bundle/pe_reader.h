// What the bundle check and the preview need to know of a file in a bundle:
// whether it is a Windows program or library, for which machine and
// subsystem, which names it exports and which DLLs it imports.  Reads headers only; never runs or
// loads anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vocabulary/names.h"

enum class PeKind {
  kNotPe,      // no MZ/PE headers, or headers that do not hold together
  kProgram,    // an executable image
  kLibrary,    // IMAGE_FILE_DLL set
};

struct PeInfo {
  PeKind kind = PeKind::kNotPe;
  std::uint16_t machine = 0;    // IMAGE_FILE_HEADER.Machine (0x14c i386, 0x8664 x64, ...)
  bool is64 = false;            // PE32+ optional header
  std::uint16_t subsystem = 0;  // 2 GUI, 3 console
  // Of the exported names, those the launcher looks up in Util.dll
  // (kLookedUpExports), in the table's order: a library of many thousand
  // names costs no more memory than one of two.
  std::vector<std::string> exports;
  std::vector<std::string> imports;  // the DLLs of the import table, in its order
  std::string problem;          // why kind is kNotPe, for messages
};

inline constexpr const auto& kLookedUpExports = kUtilExports;

// Never throws and never reads outside bytes.
PeInfo ReadPeInfo(const std::string& bytes);
