// An in-memory Windows machine behind the platform operations.  The unit
// tests arrange it through Machine(), run the launcher's logic, then read what
// the logic asked of it; the bundle checker's preview fills it from a bundle
// folder and a machine description.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_ini.h"

namespace sim {

// A patch program as the simulated shell starts it.
struct ProgramBehaviour {
  std::uint32_t exitCode = 0;
  int waitsBeforeExit = 0;          // 100 ms slices the process runs for
  bool startFails = false;          // ShellExecuteExW answers 0
  std::uint32_t startError = 0;     // GetLastError after a failed start
  bool startsNoProcess = false;     // success, but no process handle
  bool waitFails = false;           // WaitForSingleObject answers WAIT_FAILED
  bool exitCodeUnreadable = false;  // GetExitCodeProcess answers 0
  std::function<void()> whileRunning;  // called once after the start
  // Shown by the shell, as its own error box, when the start fails; empty:
  // no box (the tests that do not care about the shell's box).
  std::u16string shellErrorText;
};

struct Launch {
  std::uint32_t fMask;
  bool hasOwner;
  std::u16string verb, file, parameters;
  bool parametersPresent;
  bool directoryPresent;
  std::int32_t show;
  // The folder the program starts in: the one asked for, else the caller's
  // current folder, which it inherits.
  std::u16string directory;
  // Failed whatever the program: a device name, or a command line longer
  // than Windows takes; with its error.
  bool refused = false;
  std::uint32_t refusedError = 0;
};

struct Box {
  std::u16string text;
  std::u16string caption;
  std::uint32_t flags;
  bool hasOwner;
  std::int32_t result = 0;  // what MessageBoxW answered
  bool byShell = false;     // the shell's error box after a failed start
  bool captionPresent = true;  // false: a null caption (Windows then shows its own, "Error")
};

// One append: open, write and close.
struct FileAppend {
  std::u16string path;
  std::string bytes;
  bool written = false;  // false: the file could not be opened, or was refused
};

struct Window {
  std::u16string className;
  std::u16string title;
};

struct RegistryOpen {
  std::u16string subKey;
  std::uint32_t access;
};

// A value the logic wrote into the registry.
struct RegistryValue {
  std::uint32_t type;
  std::string bytes;
};

struct UtilLibrary {
  bool loadable = true;
  bool exportsIsRunning = true;
  bool exportsTerminate = true;
  std::int32_t isRunningAnswer = 0;
  std::int32_t terminateAnswer = 1;
};

// Paths as the machine files them, hashed even in a small set: libstdc++
// compares a key with every element of a small set of strings instead, and
// the machine's few folders, all alike for their first letters
// ("c:\\users\\u\\..."), are looked up for every line of the log.  Not
// noexcept (see IniNameHash): each element keeps its hash.
struct PathKeyHash {
  std::size_t operator()(const std::u16string& key) const {
    return std::hash<std::u16string>{}(key);
  }
};
using PathKeySet = std::unordered_set<std::u16string, PathKeyHash>;

// The files of the machine by lowercased path.  Every write gives the file
// a new version, so that what was made of its bytes (the INI reader's parse)
// is known to be current without comparing them.
class FileStore {
 public:
  // Null when there is no such file; else its bytes, and its version in
  // *version when asked.
  const std::string* Find(const std::u16string& key, std::uint64_t* version = nullptr) const;
  std::uint64_t Version(const std::u16string& key) const;  // 0: no such file
  bool Contains(const std::u16string& key) const { return files_.count(key) != 0; }
  std::uint64_t LastVersion() const { return lastVersion_; }  // changes with every write
  void Put(const std::u16string& key, std::string bytes);
  void Erase(const std::u16string& key);
  // A file's bytes to change in place (an empty file first when missing):
  // the file counts as changed, and the reference holds until the next call.
  std::string& Change(const std::u16string& key);

 private:
  struct File {
    std::string bytes;
    std::uint64_t version = 0;
  };
  std::unordered_map<std::u16string, File, PathKeyHash> files_;
  std::uint64_t lastVersion_ = 0;
};

// The INI reader's last parse, of one version of one file.
struct IniParseCache {
  std::u16string path;             // as the reader was given it
  std::u16string key;              // the path's file key
  std::uint64_t version = 0;       // of the file (0: no file there)
  std::uint64_t storeVersion = 0;  // the store's when the parse was last known current
  IniOptions options;
  std::shared_ptr<const IniProfile> profile;
};

// The last path AppendToFile was given, as it resolved it.
struct AppendPath {
  std::u16string given, directory, full, key;
};

struct MachineState {
  // Directories and files; paths compare without regard to case.
  PathKeySet directories;
  FileStore files;
  PathKeySet readOnlyFiles;  // appending to these fails
  // Links, from the path of each (in small letters, no trailing backslash) to
  // where it leads: a folder link or junction, another drive letter for a
  // folder, a symbolic link to a file.  The folder identity, the append and
  // ReadFile follow them, as Windows follows links; the append refuses a path
  // whose last part is one.
  std::map<std::u16string, std::u16string> links;
  std::set<std::u16string> hardLinkedFiles;  // files of more than one name
  // The identity of each folder that can be opened, by its path as the links
  // lead (small letters, no trailing backslash); a folder not listed gives
  // none.
  std::map<std::u16string, platform::FileIdentity> folderIdentities;

  std::u16string modulePath = u"C:\\Patches\\Launcher.exe";
  bool moduleFileNameFails = false;
  std::u16string tempPath = u"C:\\Users\\u\\Temp\\";
  bool tempPathFails = false;
  std::u16string windowsDirectory = u"C:\\Windows";
  bool windowsDirectoryFails = false;

  // How the machine's INI reader reads: Windows' reader by default, Wine's
  // for the twins of the scenarios run under Wine.
  IniOptions ini;
  IniParseCache iniCache;

  std::uint16_t nativeArchitecture = platform::PROCESSOR_ARCHITECTURE_AMD64;
  bool kernel32LoadFails = false;
  bool noGetNativeSystemInfo = false;
  bool process64 = false;  // the build being modelled: false for the shipped 32-bit one

  // Library search: a system without SetDefaultDllDirectories, and one whose
  // LoadLibraryExW does not know the LOAD_LIBRARY_SEARCH_* flags (both before
  // the update that brought them).
  bool noSetDefaultDllDirectories = false;
  bool dllSearchFlagsUnsupported = false;

  // Named mutexes held by other processes (another launcher); free by
  // default.  The launcher's own mutex is not added: a later run on the same
  // machine finds it free again, as after the process has ended.
  std::set<std::u16string> heldMutexes;
  bool globalMutexDenied = false;  // "Global\" names cannot be created

  // Uninstall keys below HKLM, by view.  On 32-bit Windows only view32 exists.
  std::set<std::u16string> registry32;
  std::set<std::u16string> registry64;

  std::vector<Window> windows;
  // Image names of the processes running in any session (Toolhelp's view).
  std::vector<std::u16string> processes;
  std::u16string commandLine = u"\"C:\\Patches\\Launcher.exe\"";
  std::u16string currentDirectory = u"C:\\Users\\u";
  platform::SYSTEMTIME systemTime{2026, 12, 6, 19, 10, 30, 5, 0};  // never moves
  // GetTickCount: moved on by every Sleep and every wait that times out.
  std::uint32_t tickCount = 1000000;
  std::uint32_t processId = 4242;
  bool registryWriteDenied = false;  // RegCreateKeyExW answers ERROR_ACCESS_DENIED
  // Called after every Sleep with the milliseconds slept so far.
  std::function<void(std::uint32_t)> whileSleeping;
  std::map<std::u16string, ProgramBehaviour> programs;  // by executable path
  std::map<std::u16string, UtilLibrary> libraries;      // loadable libraries by path
  std::deque<std::int32_t> boxAnswers;                  // IDCANCEL when none is left
  int queuedMessages = 0;                               // posted before each wait slice

  // What the logic did.
  std::vector<std::string> calls;  // a line per platform call of interest, in order
  // False: the INI reads are left out of calls (the bundle check, which
  // reads a bundle tens of thousands of times and never looks).
  bool listReads = true;
  std::vector<Launch> launches;
  std::vector<Box> boxes;
  std::vector<RegistryOpen> registryOpens;
  std::vector<std::u16string> windowQueries;
  std::vector<std::string> libraryCalls;  // the export names of Util.dll called
  std::vector<FileAppend> appends;        // every append asked for, written or not
  int messagesDispatched = 0;
  int waits = 0;
  int openRegistryKeys = 0;
  int openProcessHandles = 0;
  // Every module the logic holds, by lowercased name: loads less frees.  A
  // module freed as often as it was loaded leaves the map.
  std::map<std::u16string, int> loadedModules;
  std::uint32_t defaultDllDirectories = 0;   // as SetDefaultDllDirectories left it
  std::vector<std::u16string> mutexNames;    // every name CreateMutexW was given

  // What the platform calls keep between them.
  struct Process {
    ProgramBehaviour behaviour;
    int waitsLeft = 0;
    bool callbackDone = false;
  };
  std::uint32_t lastError = 0;
  int pendingMessages = 0;
  std::uintptr_t nextHandle = 0x1000;
  std::map<std::uintptr_t, Process> startedProcesses;    // started patches by handle
  std::map<std::uintptr_t, std::u16string> libraryHandles;  // loaded util libraries
  std::u16string currentUtil;  // the library whose export was looked up last
  std::map<std::uintptr_t, std::size_t> snapshots;  // the next process of each snapshot
  std::map<std::uintptr_t, std::u16string> openKeys;  // keys opened for writing
  AppendPath appendPath;
  std::uint32_t sleptMilliseconds = 0;
  // Keys written, as "64:" or "32:" (the view) and the path below HKLM; each
  // with its values by name.
  std::map<std::u16string, std::map<std::u16string, RegistryValue>> writtenKeys;
};

inline constexpr platform::FileIdentity kPatchesIdentity{0x1A2B3C4Du, 0x000300000000A5F1u};

// The one machine of the test process.
MachineState& Machine();

// A fresh machine: C:\Patches with Launcher.exe and its identity
// (kPatchesIdentity), a temporary directory and a Windows directory; the
// launcher among the running processes.
void ResetMachine();

// An empty machine: no folder and no file at all, every other setting as in
// a fresh one; for whoever lays out a machine of its own (the run preview).
void ClearMachine();

// The INI reader of the same machine in other options (another dialect or
// code page) for as long as the object lives; then as it was.  Its files and
// everything else stay as they are.
class ScopedIniOptions {
 public:
  explicit ScopedIniOptions(const IniOptions& options) : kept_(Machine().ini) {
    Machine().ini = options;
  }
  ~ScopedIniOptions() { Machine().ini = kept_; }
  ScopedIniOptions(const ScopedIniOptions&) = delete;
  ScopedIniOptions& operator=(const ScopedIniOptions&) = delete;

 private:
  IniOptions kept_;
};

// Helpers for arranging the machine.
void AddFile(const std::u16string& path, const std::string& bytes);
void AddIni(const std::string& text);  // C:\Patches\Launcher.ini
// A file for the INI reader, parsed at once with the machine's reader
// options and the parse kept for the reads that follow; *lines, when given,
// receives what the parse made of each line (IniDescribeLines).  The parse
// is returned too.
std::shared_ptr<const IniProfile> AddIniFile(const std::u16string& path, const std::string& bytes,
                                             std::vector<IniLine>* lines);
// A parse of the file that lies at path now, made elsewhere with options,
// kept for the reads that follow with those options (as AddIniFile keeps its
// own).
void KeepIniParse(const std::u16string& path, const IniOptions& options,
                  std::shared_ptr<const IniProfile> profile);
void AddProgram(const std::u16string& path, ProgramBehaviour behaviour);
std::string ReadFile(const std::u16string& path);  // through links
// launcher.log of the default temporary directory, split at CR LF.
std::vector<std::string> LogLines();
std::string LogBytes();

// A path as Windows' path normalization leaves it: "/" read as "\", runs
// of separators as one, "." and ".." resolved (never above a drive), one
// final period dropped from a folder's name and every final period and blank
// from the last name ("sub\..\a.exe..." is "a.exe").  *climbed, when
// given, counts the ".." that had nothing left to go up from.
std::u16string NormalizedPath(const std::u16string& path, std::size_t* climbed);

// The key the simulated file system files a path under: the normalized path
// in capitals of the machine's one case table (sim_case.h), with the ASCII
// and Latin-1 capitals written as their small letters ("c:\\users").  Two
// names Windows takes for one file have one key.
std::u16string FileKey(const std::u16string& path);

// A path as the machine's file functions take it, as GetFullPathNameW gives
// it: a relative one from the current directory, "." and ".." folded, a
// drive's root ending in its backslash.
std::u16string FullPath(const std::u16string& path);

// Whether the last name of a path names a device rather than a file, as
// Windows reads it: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (the
// digits also as superscripts), in any case, before any extension and
// blanks ("nul.exe", "Com1 .txt").
bool IsDeviceName(const std::u16string& path);

// The longest command line CreateProcessW takes, its NUL included.
inline constexpr std::size_t kCommandLineLimit = 32767;

std::u16string U(const std::string& ascii);
std::string A(const std::u16string& text);  // below 256 as is, else '?'

}  // namespace sim
