#include "checker/preview/setup.h"

#include <set>

#include "checker/bundle/file_model.h"
#include "checker/bundle/pe_reader.h"
#include "config/launcher_ini.h"
#include "launcher/driver.h"
#include "platform/sim/sim_machine.h"

#include "vocabulary/names.h"

namespace preview {

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

std::u16string FromBytes(const std::string& bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

namespace {

constexpr std::uint16_t kMachineI386 = 0x014c;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

std::u16string WithoutTrailingBackslashes(std::u16string path) {
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

void AddDirectoryWithParents(const std::u16string& path) {
  std::u16string current = WithoutTrailingBackslashes(path);
  while (!current.empty()) {
    sim::Machine().directories.insert(sim::FileKey(current));
    const std::size_t slash = current.rfind(u'\\');
    if (slash == std::u16string::npos) break;
    current = current.substr(0, slash);
  }
}

sim::ProgramBehaviour FailingStart(std::uint32_t error, const std::u16string& path) {
  sim::ProgramBehaviour behaviour;
  behaviour.startFails = true;
  behaviour.startError = error;
  switch (error) {
    case 193:
      behaviour.shellErrorText = path + u" is not a valid Win32 application.";
      break;
    case 216:
      behaviour.shellErrorText = u"This version of " + path +
                                 u" is not compatible with the version of Windows you're "
                                 u"running. Check your computer's system information and then "
                                 u"contact the software publisher.";
      break;
    case 5:
      behaviour.shellErrorText = u"Access is denied.";
      break;
    case 2:
      behaviour.shellErrorText = u"Windows cannot find '" + path +
                                 u"'. Make sure you typed the name correctly, and then try again.";
      break;
    default:
      behaviour.shellErrorText =
          u"No application is associated with the specified file for this operation.";
      break;
  }
  return behaviour;
}

// How the shell treats a file of the bundle that a run section may name:
// as the one model of how Windows meets a bundle file says.
void AddPatchFile(const std::u16string& path, const BundleFile& entry, int windows,
                  const checker::Associations& associations, Setting* setting) {
  sim::MachineState& m = sim::Machine();
  const std::u16string key = sim::FileKey(path);
  const checker::FileStart start =
      checker::HowWindowsStarts(entry, entry.name, windows == 64, &associations);
  std::string note = start.what;
  switch (start.outcome) {
    case checker::StartOutcome::kStarts:
      m.programs[key] = sim::ProgramBehaviour{};
      break;
    case checker::StartOutcome::kFails:
      m.programs[key] = FailingStart(start.error, path);
      note += ": the start fails (error " + std::to_string(start.error) + ") with the shell's box";
      break;
    case checker::StartOutcome::kNoProcess: {
      sim::ProgramBehaviour behaviour;
      behaviour.startsNoProcess = true;
      m.programs[key] = behaviour;
      note += ": no process to wait for";
      break;
    }
  }
  setting->programNotes[key] = note;
}

// Every uninstall key name that the bundle's application sections list for
// the keys of its run sections: the sections named by their [Apps] values,
// in small letters, read with the launcher's own reads from the simulated
// machine's Launcher.ini.
std::vector<std::u16string> ListedUninstallKeys(const std::u16string& iniPath) {
  std::vector<std::u16string> names;
  std::set<std::u16string> keysSeen, sectionsSeen, namesSeen;
  for (const char16_t* run : {kSectionRun64, kSectionRun32, kSectionRun}) {
    std::uint32_t count = 0;
    // A long list at once, not grown from the launcher's first buffer.
    for (const std::u16string& key : ReadSectionKeys(iniPath, run, &count, 1u << 16)) {
      if (!keysSeen.insert(Lower(key)).second) continue;
      const std::u16string section = Lower(ReadApplicationName(iniPath, key));
      if (section.empty() || !sectionsSeen.insert(section).second) continue;
      // Most applications have no section at all: a small first buffer.
      for (const std::u16string& name : ReadUninstallKeyNames(iniPath, section, 256)) {
        if (IsPossibleKeyName(name) && namesSeen.insert(Lower(name)).second) names.push_back(name);
      }
    }
  }
  return names;
}

// Fills the one simulated machine; false with a problem when the run cannot

// The launcher's command line, its program's name quoted as the shell
// writes it, and the processes that run in any session.
void FillCommandLineAndProcesses(const MachineDescription& d, const std::u16string& folder,
                                 sim::MachineState& m) {
  m.commandLine = u"\"" + folder + u"Launcher.exe\"";
  if (!d.commandLine.empty()) m.commandLine += u" " + d.commandLine;
  m.processes = d.processes;
  // The launcher itself runs, under its own image name.
  m.processes.push_back(u"Launcher.exe");
}

// The folders every Windows has, the current folder, and what the machine
// description adds; its files start as programs do.
void FillFileSystem(const MachineDescription& d, const std::u16string& folder, bool windows64,
                    sim::MachineState& m, Setting* setting) {
  for (const char16_t* path : {u"C:\\Windows", u"C:\\Windows\\Temp", u"C:\\Windows\\System32",
                               u"C:\\ProgramData", u"C:\\Program Files",
                               u"C:\\Users\\Pat\\AppData\\Local", u"C:\\Users\\Public"}) {
    AddDirectoryWithParents(path);
  }
  if (windows64) AddDirectoryWithParents(u"C:\\Program Files (x86)");
  for (const std::u16string& path : d.folders) AddDirectoryWithParents(path);
  for (const std::u16string& path : d.files) {
    const std::u16string full = sim::FullPath(path);
    AddDirectoryWithParents(full.substr(0, full.rfind(u'\\')));
    sim::AddFile(full, "MZ");
    m.programs[sim::FileKey(full)] = sim::ProgramBehaviour{};
    setting->programNotes[sim::FileKey(full)] = "a file of the machine description";
  }
  m.currentDirectory = WithoutTrailingBackslashes(d.currentFolder.empty() ? folder : d.currentFolder);
  AddDirectoryWithParents(m.currentDirectory);
}

// A run key that climbs out of the bundle folder: the launcher joins it to
// its folder and starts whatever lies there.
void NoteKeysOutsideTheBundle(const std::u16string& folder, const sim::MachineState& m,
                              Setting* setting) {
  const std::u16string bundleKey = sim::FileKey(folder);
  std::set<std::u16string> seen;
  for (const char16_t* run : {u"Run64", u"Run32", u"Run"}) {
    std::uint32_t count = 0;
    for (const std::u16string& key :
         ReadSectionKeys(folder + u"Launcher.ini", run, &count, 1u << 16)) {
      const std::u16string path = sim::FullPath(folder + key);
      const std::u16string fileKey = sim::FileKey(path);
      if (fileKey.compare(0, bundleKey.size(), bundleKey) == 0 || !seen.insert(fileKey).second) {
        continue;
      }
      setting->notes.push_back(
          Utf8(key) + " leaves the bundle for " + Utf8(path) +
          (m.files.Contains(fileKey) ? ": a file of the machine description, started as it is"
                                     : ": outside the bundle: the preview cannot know"));
    }
  }
}

}  // namespace

bool FillMachine(const BundleFolder& bundle, const MachineDescription& d, Setting* setting,
                 std::string* problem) {
  sim::ClearMachine();
  sim::MachineState& m = sim::Machine();
  // The run's record needs the loading calls, not the thousands of reads.
  m.listReads = false;

  const std::u16string folder = d.folder;
  const BundleFile* launcherExe = bundle.Find("Launcher.exe");
  if (launcherExe != nullptr && launcherExe->isDirectory) launcherExe = nullptr;
  const BundleFile* ini = bundle.hasIni ? bundle.Find("Launcher.ini") : nullptr;
  const BundleFile* util = bundle.Find("Util.dll");
  if (util != nullptr && util->isDirectory) util = nullptr;

  // The build of the launcher.
  if (d.launcher != 0) {
    setting->launcherBits = d.launcher;
    setting->launcherFrom = "as the machine description says";
  } else if (launcherExe != nullptr) {
    const PeInfo& pe = launcherExe->pe;
    if (pe.kind == PeKind::kProgram && pe.machine == kMachineAmd64) {
      setting->launcherBits = 64;
      setting->launcherFrom = "the bundle's Launcher.exe";
    } else if (pe.kind == PeKind::kProgram && pe.machine == kMachineI386) {
      setting->launcherFrom = "the bundle's Launcher.exe";
    } else {
      setting->launcherFrom =
          "the shipped build; the bundle's Launcher.exe is no 32- or 64-bit program";
    }
  } else {
    setting->launcherFrom = "the shipped build; the bundle has no Launcher.exe";
  }
  if (setting->launcherBits == 64 && d.windows == 32) {
    *problem = "a 64-bit Launcher.exe does not start on 32-bit Windows";
    return false;
  }

  m.modulePath = folder + u"Launcher.exe";
  m.nativeArchitecture = d.windows == 64 ? platform::PROCESSOR_ARCHITECTURE_AMD64
                                         : platform::PROCESSOR_ARCHITECTURE_INTEL;
  m.process64 = setting->launcherBits == 64;
  m.tempPath = d.temp;
  AddDirectoryWithParents(folder);
  AddDirectoryWithParents(u"C:\\Windows");
  if (d.tempExists) AddDirectoryWithParents(d.temp);
  // The launcher's own file lies in its folder whatever the bundle holds.
  sim::AddFile(m.modulePath, "MZ");

  for (const BundleFile& entry : bundle.files) {
    const std::u16string path = folder + FromUtf8(entry.name);
    if (entry.isDirectory) {
      AddDirectoryWithParents(path);
    } else {
      AddDirectoryWithParents(path.substr(0, path.rfind(u'\\')));
      // The INI reader reads Launcher.ini; every other file only has to be there.
      sim::AddFile(path, &entry == ini ? bundle.iniBytes : std::string());
    }
    if (&entry != launcherExe) AddPatchFile(path, entry, d.windows, d.associations, setting);
  }

  // Util.dll: loadable when it is a library for the launcher's machine.
  setting->utilPath = folder + u"Util.dll";
  if (util != nullptr) {
    setting->utilPresent = true;
    const PeInfo& pe = util->pe;
    sim::UtilLibrary library;
    const std::uint16_t wanted = setting->launcherBits == 64 ? kMachineAmd64 : kMachineI386;
    if (pe.kind == PeKind::kLibrary) {
      const std::string bits = pe.machine == kMachineAmd64  ? "64-bit"
                               : pe.machine == kMachineI386 ? "32-bit"
                                                            : "other-machine";
      setting->utilKind = bits + " library";
      library.loadable = pe.machine == wanted;
      // The loader refuses a library whose imports it cannot find.
      const std::vector<std::string> missing = checker::MissingImports(bundle, *util);
      for (std::size_t i = 0; i < missing.size(); ++i) {
        setting->utilKind += (i == 0 ? " importing " : ", ") + missing[i];
      }
      if (!missing.empty()) {
        setting->utilKind += ", which Windows cannot find";
        library.loadable = false;
      }
    } else {
      setting->utilKind =
          pe.kind == PeKind::kProgram ? "a program, no library" : "no library (" + pe.problem + ")";
      library.loadable = false;
    }
    setting->utilExports = pe.exports;
    library.exportsIsRunning = false;
    library.exportsTerminate = false;
    for (const std::string& name : pe.exports) {
      if (name == kUtilIsRunningExport) library.exportsIsRunning = true;
      if (name == kUtilTerminateExport) library.exportsTerminate = true;
    }
    library.isRunningAnswer = d.utilIsRunning;
    library.terminateAnswer = d.utilTerminate;
    setting->utilLoadable = library.loadable;
    m.libraries[sim::FileKey(setting->utilPath)] = library;
  }

  // Registry: the description's keys, or every key the bundle lists.
  if (d.installed) {
    setting->installed = *d.installed;
  } else {
    setting->defaultInstalled = true;
    if (ini != nullptr) {
      for (const std::u16string& name : ListedUninstallKeys(folder + u"Launcher.ini")) {
        setting->installed.push_back({name, 32});
        if (d.windows == 64) setting->installed.push_back({name, 64});
      }
    }
  }
  for (const InstalledKey& key : setting->installed) {
    const std::u16string subKey = kUninstallKeyRoot + key.name;
    if (d.windows == 32 || key.view == 32) {
      m.registry32.insert(subKey);
    } else {
      m.registry64.insert(subKey);
    }
  }

  for (const OpenWindow& window : d.openWindows)
    m.windows.push_back({window.className, window.title});
  FillCommandLineAndProcesses(d, folder, m);
  FillFileSystem(d, folder, d.windows == 64, m, setting);
  if (ini != nullptr) NoteKeysOutsideTheBundle(folder, m, setting);
  // Another launcher of this bundle folder holds the folder's mutex.
  if (d.anotherLauncher) {
    m.heldMutexes.insert(BundleMutexName(folder, true));
    m.heldMutexes.insert(BundleMutexName(folder, false));
  }

  for (const PatchExitCode& code : d.exitCodes) {
    // A key of the bundle's run section, or the full path of a file of the
    // machine description.
    const bool full = code.key.size() >= 2 && code.key[1] == u':';
    const auto program = m.programs.find(sim::FileKey(full ? code.key : folder + code.key));
    if (program == m.programs.end()) {
      setting->notes.push_back("[ExitCodes] names " + Utf8(code.key) +
                               ", which is no file of the bundle");
      continue;
    }
    program->second.exitCode = code.code;
  }
  for (bool ok : d.answers) m.boxAnswers.push_back(ok ? platform::IDOK : platform::IDCANCEL);

  if (d.hasExistingLog) {
    if (!d.tempExists) {
      *problem = "ExistingLog needs a temporary directory (TempExists=0)";
      return false;
    }
    sim::AddFile(WithoutTrailingBackslashes(d.temp) + u"\\launcher.log", d.existingLog);
  }
  // What the set-up asked of the machine is not part of the run's record.
  m.calls.clear();
  return true;
}

}  // namespace preview
