// A bundle folder read from disk: its files, the bytes of its Launcher.ini and
// what each file is (PeInfo).  The bundle check and the run preview both read
// bundles through this, and both put what it found on the simulated machine.
// Reading never runs or loads anything, opens nothing but regular files,
// never enters a folder link and never reads through a link that leaves the
// bundle folder; every bound below is one that no real bundle reaches, and
// reaching one fails the read with a line that says so.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "checker/bundle/pe_reader.h"

struct BundleFile {
  // Path relative to the bundle folder, its parts joined by "\" as on
  // Windows, in UTF-8 and in the case of the file system.
  std::string name;
  bool isDirectory = false;
  std::uintmax_t size = 0;
  bool readable = true;   // false: it could not be opened or read
  std::string readError;  // why not, when the system said
  // A link (or junction) to something outside the bundle folder: listed,
  // never read or entered.
  bool leavesBundle = false;
  // What the file is.  Util.dll and Launcher.exe beside Launcher.ini are
  // read whole (up to kBundleWholeFileLimit), so that their tables are
  // known; every other file only as far as its headers (the first
  // kBundleHeaderBytes).
  PeInfo pe;
};

// Well above what the launcher reads of a file (its bound is per answer, not
// per file).
inline constexpr std::uintmax_t kBundleIniLimit = 16u << 20;        // 16 MiB
inline constexpr std::uintmax_t kBundleWholeFileLimit = 64u << 20;  // 64 MiB
inline constexpr std::size_t kBundleHeaderBytes = 64u << 10;        // 64 KiB
inline constexpr std::size_t kBundleFileLimit = 20000;  // files and folders listed, at most
inline constexpr int kBundleDepthLimit = 64;            // folders within folders, at most

struct BundleFolder {
  std::string folder;        // as given (UTF-8)
  bool hasIni = false;       // Launcher.ini is a file and was read
  bool iniIsDirectory = false;
  std::string iniBytes;      // its bytes, when hasIni
  std::vector<BundleFile> files;  // every file and folder below, by name (byte order)

  // The file at a path relative to the folder as Windows finds it: "\" or
  // "/" between parts, "." and ".." resolved, final periods and blanks
  // dropped, letters in either case (sim::FileKey).  Null when none.
  const BundleFile* Find(const std::string& relativePath) const;

 private:
  // The first file of each folded name, made afresh whenever files changed.
  mutable std::unordered_map<std::u16string, const BundleFile*> byFoldedName_;
  mutable const BundleFile* indexedData_ = nullptr;
  mutable std::size_t indexedSize_ = 0;
};

// Reads the folder.  False, with a one-line reason in *error, when the folder
// is missing or is no folder, a folder in it cannot be listed, it holds more
// than kBundleFileLimit entries or folders deeper than kBundleDepthLimit, its
// Util.dll or Launcher.exe is larger than kBundleWholeFileLimit, or its
// Launcher.ini cannot be read, is a link that leaves the folder, or is
// larger than kBundleIniLimit.  A missing Launcher.ini is no failure here
// (hasIni stays false): the launcher has a way out for it.
bool LoadBundleFolder(const std::string& folderUtf8, BundleFolder* bundle, std::string* error);

// A path given to LauncherCheck.exe as Windows itself reads it: "\\?\C:\x"
// and "\\.\C:\x" are "C:\x", "\\?\UNC\server\share" is
// "\\server\share", and blanks and dots that end a path without the
// "\\?\" prefix are dropped ("C:\wb " is "C:\wb").  launcher-check takes
// its paths as they are.
// Whether a real path (links resolved) is a folder's real path or lies inside it.
bool PathWithin(const std::string& real, const std::string& folderReal);

std::string WindowsArgumentPath(const std::string& path);
std::string ToolArgumentPath(const std::string& path);
