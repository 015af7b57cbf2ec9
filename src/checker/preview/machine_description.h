// The machine a preview runs on, as its author describes it in an INI file:
//
//   [Machine]    Windows=64|32, Launcher=32|64, Temp=DIR, TempExists=1|0,
//                Folder=DIR, ExistingLog=FILE, AnotherLauncher=0|1,
//                CommandLine=SWITCHES (what follows the program's name),
//                CurrentFolder=DIR (the launcher's current folder; the bundle
//                folder when not given, as when it is started from Explorer)
//   [Installed]  uninstall key name=32|64 (the registry view it lies in)
//   [Windows]    class name=class, or title=title (an open top-level window)
//   [Util]       IsRunning=N, Terminate=N (what Util.dll's functions answer)
//   [ExitCodes]  patch key=N
//   [Answers]    1=OK|Cancel, 2=..., the answers to the boxes that ask
//   [Associations] .ext=command ("%1" the file, "%*" the parameters)
//   [Processes]  image name=1 (a process of that image runs, in any session)
//   [Folders]    full path=1 (a folder of the machine, with the folders above it)
//   [Files]      full path=1 (a file of the machine; started, it runs and
//                ends with its [ExitCodes] code, named by its full path)
//
// Every section and key may be left out.  The file is UTF-8, with or without
// a byte-order mark, or UTF-16 with one; it is read with the simulated
// machine's INI reader, the one the launcher's reads run on; a ";" after a
// blank starts a comment, so that a value can carry its note.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checker/core/text_utf.h"

struct InstalledKey {
  std::u16string name;
  int view = 32;  // 32 or 64; on 32-bit Windows both name its one view
};

struct OpenWindow {
  std::u16string className;  // empty: the window is described by its title
  std::u16string title;
};

struct PatchExitCode {
  std::u16string key;  // as the bundle's run section names the patch
  std::uint32_t code = 0;
};

struct MachineDescription {
  int windows = 64;  // native architecture
  int launcher = 0;  // 32 or 64: the build of Launcher.exe; 0: as the bundle's file says
  std::u16string temp = u"C:\\Users\\Pat\\AppData\\Local\\Temp\\";
  bool tempExists = true;
  std::u16string folder = u"C:\\Patches\\";  // ends in a backslash
  std::string existingLog;                   // launcher.log's bytes before the run
  bool hasExistingLog = false;
  bool anotherLauncher = false;  // a launcher of the same bundle folder runs
  // Absent: every uninstall key the bundle lists is present, in both views.
  std::optional<std::vector<InstalledKey>> installed;
  std::vector<OpenWindow> openWindows;
  std::int32_t utilIsRunning = 0;
  std::int32_t utilTerminate = 0;
  std::vector<PatchExitCode> exitCodes;
  std::vector<bool> answers;  // true: OK, false: Cancel
  // The "open" command of a file type, by extension in small letters
  // (".msp"); "%1" the file, "%*" the parameters; empty: none associated.
  // Types not named have Windows' own associations.
  std::map<std::u16string, std::u16string> associations;
  std::u16string commandLine;            // the launcher's switches
  std::vector<std::u16string> processes;  // image names of running processes
  std::u16string currentFolder;           // empty: the bundle folder
  std::vector<std::u16string> folders;    // beyond the ones every Windows has
  std::vector<std::u16string> files;
};

struct DescriptionError {
  int line = 0;  // 0: no line fits
  std::string message;
};

// Reads a description from its file's bytes; baseFolder is where a relative
// ExistingLog path is looked for.  On failure, false and the error.
bool ParseMachineDescription(const std::string& bytes, const std::string& baseFolder,
                             MachineDescription* description, DescriptionError* error);

inline constexpr std::uintmax_t kDescriptionLimit = 1u << 20;   // 1 MiB
inline constexpr std::uintmax_t kExistingLogLimit = 16u << 20;  // 16 MiB

// The same for a file on disk: a file that cannot be read, or that is no
// regular file or larger than kDescriptionLimit, is an error too.
bool ReadMachineDescription(const std::string& path, MachineDescription* description,
                            DescriptionError* error);

// A key name that a registry can hold: no empty part between backslashes and
// no part longer than 255 characters.
bool IsPossibleKeyName(const std::u16string& name);
