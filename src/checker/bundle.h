// A bundle folder read from disk: its files, the bytes of its Launcher.ini and
// what each file is (PeInfo).  The bundle check and the run preview both read
// bundles through this, and both put what it found on the simulated machine.
// Reading never runs or loads anything, and never follows a folder link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checker/pe_reader.h"

struct BundleFile {
  // Path relative to the bundle folder, its parts joined by "\" as on
  // Windows, in UTF-8 and in the case of the file system.
  std::string name;
  bool isDirectory = false;
  std::uintmax_t size = 0;
  bool readable = true;  // false: it could not be opened or read
  // What the file is.  Libraries (.dll) and Launcher.exe are read whole (up
  // to kBundleWholeFileLimit), so that their exports are known; every other
  // file only as far as its headers (the first kBundleHeaderBytes).
  PeInfo pe;
};

inline constexpr std::uintmax_t kBundleIniLimit = 1u << 20;         // 1 MiB
inline constexpr std::uintmax_t kBundleWholeFileLimit = 64u << 20;  // 64 MiB
inline constexpr std::size_t kBundleHeaderBytes = 64u << 10;        // 64 KiB
inline constexpr std::size_t kBundleFileLimit = 20000;  // files and folders listed, at most

struct BundleFolder {
  std::string folder;        // as given (UTF-8)
  bool hasIni = false;       // Launcher.ini is a file and was read
  bool iniIsDirectory = false;
  std::string iniBytes;      // its bytes, when hasIni
  std::vector<BundleFile> files;  // every file and folder below, by name (byte order)
  bool listCut = false;           // more than kBundleFileLimit entries: the rest is not listed

  // The file at a path relative to the folder as Windows finds it: "\" or
  // "/" between parts, "." and ".." resolved, final periods and blanks
  // dropped, letters in either case (sim::FileKey).  Null when none.
  const BundleFile* Find(const std::string& relativePath) const;
};

// Reads the folder.  False, with a one-line reason in *error, when the folder
// is missing or is no folder, cannot be listed, or its Launcher.ini cannot be
// read or is larger than kBundleIniLimit.  A missing Launcher.ini is no
// failure here (hasIni stays false): the launcher has a way out for it.
bool LoadBundleFolder(const std::string& folderUtf8, BundleFolder* bundle, std::string* error);
