#include "checker/preview.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "checker/bundle.h"
#include "checker/machine_description.h"
#include "checker/pe_reader.h"
#include "config/launcher_ini.h"
#include "launcher/driver.h"
#include "platform/sim/sim_machine.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char16_t kUninstallRoot[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::uint16_t kMachineI386 = 0x014c;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

std::u16string WithoutTrailingBackslashes(std::u16string path) {
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

std::u16string Extension(const std::u16string& path) {
  const std::size_t dot = path.rfind(u'.');
  const std::size_t slash = path.rfind(u'\\');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
  return Lower(path.substr(dot));
}

// Latin-1 bytes (the log's one byte per character) as text.
std::u16string FromBytes(const std::string& bytes) {
  std::u16string text;
  for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text;
}

// What the preview set up, for its report.
struct Setting {
  int launcherBits = 32;
  std::string launcherFrom;  // why that build
  bool defaultInstalled = false;
  std::vector<InstalledKey> installed;
  std::u16string utilPath;
  bool utilPresent = false;
  std::string utilKind;  // what the file is, for the report
  bool utilLoadable = false;
  std::vector<std::string> utilExports;
  std::vector<std::string> notes;
  std::map<std::u16string, std::string> programNotes;  // by lowered path: how the shell starts it
};

void AddDirectoryWithParents(const std::u16string& path) {
  std::u16string current = WithoutTrailingBackslashes(path);
  while (!current.empty()) {
    sim::Machine().directories.insert(Lower(current));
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
    default:
      behaviour.shellErrorText =
          u"No application is associated with the specified file for this operation.";
      break;
  }
  return behaviour;
}

// How the shell treats a file of the bundle that a run section may name.
void AddPatchFile(const std::u16string& path, const BundleFile& entry, int windows,
                  Setting* setting) {
  sim::MachineState& m = sim::Machine();
  const std::u16string key = Lower(path);
  if (entry.isDirectory) {
    sim::ProgramBehaviour behaviour;
    behaviour.startsNoProcess = true;
    m.programs[key] = behaviour;
    setting->programNotes[key] = "a folder: the shell opens it in a window, no process to wait for";
    return;
  }
  if (!entry.readable) {
    m.programs[key] = FailingStart(5, path);
    setting->programNotes[key] = "a file that cannot be read: the start is denied (error 5)";
    return;
  }
  const PeInfo& pe = entry.pe;
  const std::u16string extension = Extension(path);
  if (pe.kind == PeKind::kProgram) {
    const bool runs = pe.machine == kMachineI386 || (pe.machine == kMachineAmd64 && windows == 64);
    if (runs) {
      m.programs[key] = sim::ProgramBehaviour{};
      setting->programNotes[key] =
          std::string(pe.machine == kMachineAmd64 ? "64" : "32") + "-bit Windows program";
    } else {
      m.programs[key] = FailingStart(216, path);
      setting->programNotes[key] =
          "a program for another machine: the start fails (error 216) with the shell's box";
    }
    return;
  }
  if (extension == u".msi" || extension == u".msp" || extension == u".bat" ||
      extension == u".cmd") {
    m.programs[key] = sim::ProgramBehaviour{};
    setting->programNotes[key] =
        "started by the program associated with " + Utf8(extension) + " files";
    return;
  }
  if (extension == u".exe" || extension == u".com" || extension == u".scr") {
    m.programs[key] = FailingStart(193, path);
    setting->programNotes[key] =
        "no Windows program: the start fails (error 193) with the shell's box";
    return;
  }
  m.programs[key] = FailingStart(1155, path);
  setting->programNotes[key] =
      "no program is associated with it here: the start fails (error 1155) with the shell's box";
}

// Every uninstall key name that the bundle's application sections list for
// the keys of its run sections: the sections named by their [Apps] values,
// in small letters, read with the launcher's own reads from the simulated
// machine's Launcher.ini.
std::vector<std::u16string> ListedUninstallKeys(const std::u16string& iniPath) {
  std::vector<std::u16string> names;
  std::set<std::u16string> keysSeen, sectionsSeen, namesSeen;
  for (const char16_t* run : {u"Run64", u"Run32", u"Run"}) {
    std::uint32_t count = 0;
    for (const std::u16string& key : ReadSectionKeys(iniPath, run, &count)) {
      if (!keysSeen.insert(Lower(key)).second) continue;
      const std::u16string section = Lower(ReadApplicationName(iniPath, key));
      if (section.empty() || !sectionsSeen.insert(section).second) continue;
      for (const std::u16string& name : ReadUninstallKeyNames(iniPath, section)) {
        if (IsPossibleKeyName(name) && namesSeen.insert(Lower(name)).second) names.push_back(name);
      }
    }
  }
  return names;
}

// Fills the one simulated machine; false with a problem when the run cannot
// be had on that machine.
bool FillMachine(const BundleFolder& bundle, const MachineDescription& d, Setting* setting,
                 std::string* problem) {
  sim::ResetMachine();
  sim::MachineState& m = sim::Machine();
  m.directories.clear();
  m.files.clear();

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
    if (&entry != launcherExe) AddPatchFile(path, entry, d.windows, setting);
  }
  if (bundle.listCut)
    setting->notes.push_back("the bundle folder holds more files than the preview takes");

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
    } else {
      setting->utilKind =
          pe.kind == PeKind::kProgram ? "a program, no library" : "no library (" + pe.problem + ")";
      library.loadable = false;
    }
    setting->utilExports = pe.exports;
    library.exportsIsRunning = false;
    library.exportsTerminate = false;
    for (const std::string& name : pe.exports) {
      if (name == "fnIsRunInsofHL") library.exportsIsRunning = true;
      if (name == "fnTerminateHL") library.exportsTerminate = true;
    }
    library.isRunningAnswer = d.utilIsRunning;
    library.terminateAnswer = d.utilTerminate;
    setting->utilLoadable = library.loadable;
    m.libraries[Lower(setting->utilPath)] = library;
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
    const std::u16string subKey = kUninstallRoot + key.name;
    if (d.windows == 32 || key.view == 32) {
      m.registry32.insert(subKey);
    } else {
      m.registry64.insert(subKey);
    }
  }

  for (const OpenWindow& window : d.openWindows)
    m.windows.push_back({window.className, window.title});
  // Another launcher of this bundle folder holds the folder's mutex.
  if (d.anotherLauncher) {
    m.heldMutexes.insert(BundleMutexName(folder, true));
    m.heldMutexes.insert(BundleMutexName(folder, false));
  }

  for (const PatchExitCode& code : d.exitCodes) {
    const auto program = m.programs.find(Lower(folder + code.key));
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

// --- What the run did ----------------------------------------------------------

struct BoxSeen {
  std::u16string caption, text;
  std::string buttons, icon, answer;
  bool noAnswerLeft = false;
  bool byShell = false;
};

struct StartSeen {
  std::u16string path, parameters;
  bool started = true;  // a process ran and gave an exit code
  std::uint32_t exitCode = 0;
  std::string outcome;  // what became of the start
  std::string what;     // what the file is
};

struct WayOut {
  std::string id;  // A, B, C, D
  bool stopped = false;
  std::string why;
};

struct RunSeen {
  std::vector<BoxSeen> boxes;
  std::vector<StartSeen> starts;
  bool utilLoaded = false;
  std::vector<std::string> utilCalls;      // "fnIsRunInsofHL 1"
  std::vector<std::u16string> trace;       // every line the launcher wrote or tried to
  std::vector<std::u16string> passedOver;  // patches logged but not started: no file there
  WayOut wayOut;
  std::u16string logPath;
  bool logExists = false;
  std::string logBytes;
  int exitCode = 0;
};

std::string Icon(std::uint32_t flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return "error";
    case 0x20:
      return "question";
    case 0x30:
      return "warning";
    case 0x40:
      return "information";
    default:
      return "none";
  }
}

std::string Buttons(std::uint32_t flags) {
  switch (flags & 0xF) {
    case 0:
      return "OK";
    case 1:
      return "OK,Cancel";
    default:
      return "other (" + std::to_string(flags & 0xF) + ")";
  }
}

std::u16string TrimLeft(const std::u16string& line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == u' ') ++i;
  return line.substr(i);
}

bool StartsWith(const std::u16string& text, const std::u16string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The way out, read from the trace and the records, as the launcher left them.
WayOut ReadWayOut(const RunSeen& run) {
  WayOut way;
  const std::vector<std::u16string>& trace = run.trace;
  bool patchPhase = false;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const std::u16string line = trace[i];
    const std::u16string text = TrimLeft(line);
    if (StartsWith(text, u"There is no INI-file, or the program cannot access it: ")) {
      return {"A", false, "no Launcher.ini: " + Utf8(text)};
    }
    // The driver's own line, three columns in from its enter line.
    if (line == u"      No section or No entries for this section: [Run/Run64]" ||
        line == u"      No section or No entries for this section: [Run/Run32]") {
      return {"B", false, "no key in the run sections: " + Utf8(text)};
    }
    if (text == u"No running applications have been found!") patchPhase = true;
    if (!patchPhase) continue;
    if (text == u"User pressed OK. Exiting...") {
      std::string after;
      if (!run.starts.empty())
        after = " after " + Utf8(run.starts.back().path) + " ended with 1602";
      return {"D", true, "OK to the cancel question" + after + "; no summary"};
    }
    if (text == u"Error occured, exiting...") {
      way = {"D", true, ""};
      const std::u16string before = i > 0 ? TrimLeft(trace[i - 1]) : u"";
      const std::string patch =
          run.starts.empty() ? std::string("a patch") : Utf8(run.starts.back().path);
      if (StartsWith(before, u"With command-line parameters: ") && !run.starts.empty()) {
        way.why = patch + " ended with exit code " + std::to_string(run.starts.back().exitCode) +
                  ", which is outside the exit-code table; no summary";
      } else {
        way.why = patch + ": " + Utf8(before) + "; no summary";
      }
      return way;
    }
  }
  if (patchPhase) {
    return {"D", false, "every pending entry was handled; the summary box"};
  }
  bool launcherBox = false;
  for (const BoxSeen& box : run.boxes) launcherBox = launcherBox || !box.byShell;
  if (launcherBox)
    return {"C", false,
            "an application concerned is running: the close-applications box, no patch"};
  return {"?", false, "the trace shows no way out"};
}

RunSeen ReadRun(const Setting& setting, std::size_t answersGiven) {
  const sim::MachineState& m = sim::Machine();
  RunSeen run;
  std::size_t asked = 0;
  for (const sim::Box& box : m.boxes) {
    BoxSeen seen;
    seen.caption = box.caption;
    seen.text = box.text;
    seen.buttons = Buttons(box.flags);
    seen.icon = Icon(box.flags);
    seen.answer = box.result == platform::IDOK       ? "OK"
                  : box.result == platform::IDCANCEL ? "Cancel"
                                                     : std::to_string(box.result);
    seen.byShell = box.byShell;
    if (!box.byShell && (box.flags & 0xF) == platform::MB_OKCANCEL) {
      seen.noAnswerLeft = asked >= answersGiven;
      ++asked;
    }
    run.boxes.push_back(seen);
  }
  for (const sim::Launch& launch : m.launches) {
    StartSeen start;
    start.path = launch.file;
    start.parameters = launch.parameters;
    const auto program = m.programs.find(Lower(launch.file));
    const auto note = setting.programNotes.find(Lower(launch.file));
    if (note != setting.programNotes.end()) start.what = note->second;
    if (program == m.programs.end()) {
      start.outcome = "exit code 0";
    } else if (program->second.startFails) {
      start.started = false;
      start.outcome = "not started: Windows error " + std::to_string(program->second.startError);
      if (!program->second.shellErrorText.empty())
        start.outcome += ", the shell shows its error box";
    } else if (program->second.startsNoProcess) {
      start.started = false;
      start.outcome = "handed over, no process to wait for";
    } else {
      start.exitCode = program->second.exitCode;
      start.outcome = "exit code " + std::to_string(start.exitCode);
    }
    run.starts.push_back(start);
  }
  // LoadLibraryW, or any other loading call the launcher may make, named
  // with Util.dll's path.
  const std::string utilName = sim::A(Lower(setting.utilPath));
  for (const std::string& call : m.calls) {
    const bool loads = call.compare(0, 11, "LoadLibrary") == 0 &&
                       sim::A(Lower(sim::U(call))).find(utilName) != std::string::npos;
    if (loads && setting.utilLoadable) run.utilLoaded = true;
  }
  const auto library = m.libraries.find(Lower(setting.utilPath));
  for (const std::string& call : m.libraryCalls) {
    std::int32_t answer = 0;
    if (library != m.libraries.end()) {
      answer = call == "fnIsRunInsofHL" ? library->second.isRunningAnswer
                                        : library->second.terminateAnswer;
    }
    run.utilCalls.push_back(call + " " + std::to_string(answer));
  }
  std::string traced;
  for (const sim::FileAppend& append : m.appends) {
    if (run.logPath.empty()) run.logPath = append.path;
    traced += append.bytes;
  }
  std::size_t from = 0;
  for (std::size_t at = traced.find("\r\n"); at != std::string::npos;
       at = traced.find("\r\n", from)) {
    run.trace.push_back(FromBytes(traced.substr(from, at - from)));
    from = at + 2;
  }
  // A patch whose "Executable to launch" line no start follows was passed over.
  std::size_t launch = 0;
  for (const std::u16string& line : run.trace) {
    const std::u16string text = TrimLeft(line);
    const std::u16string head = u"Executable to launch: ";
    if (!StartsWith(text, head)) continue;
    const std::u16string path = text.substr(head.size());
    if (launch < run.starts.size() && run.starts[launch].path == path) {
      ++launch;
    } else {
      run.passedOver.push_back(path);
    }
  }
  const auto file = m.files.find(Lower(run.logPath));
  run.logExists = !run.logPath.empty() && file != m.files.end();
  if (run.logExists) run.logBytes = file->second;
  run.wayOut = ReadWayOut(run);
  return run;
}

// --- Output ---------------------------------------------------------------------

std::string LogText(const std::string& bytes) {
  return Utf8(FromBytes(bytes));
}

Json ToJson(const PreviewOptions& options, const MachineDescription& d, const Setting& setting,
            const RunSeen& run) {
  Json machine;
  machine["windows"] = d.windows;
  machine["launcher"] = setting.launcherBits;
  machine["launcher_from"] = setting.launcherFrom;
  machine["folder"] = Utf8(d.folder);
  machine["temp"] = Utf8(d.temp);
  machine["temp_exists"] = d.tempExists;
  machine["another_launcher"] = d.anotherLauncher;
  Json installed = Json::array();
  for (const InstalledKey& key : setting.installed) {
    installed.push_back({{"key", Utf8(key.name)}, {"view", key.view}});
  }
  machine["installed"] = installed;
  machine["installed_by_default"] = setting.defaultInstalled;
  Json windows = Json::array();
  for (const OpenWindow& w : d.openWindows) {
    if (!w.className.empty())
      windows.push_back({{"class", Utf8(w.className)}});
    else
      windows.push_back({{"title", Utf8(w.title)}});
  }
  machine["windows_open"] = windows;
  Json util;
  util["present"] = setting.utilPresent;
  if (setting.utilPresent) {
    util["kind"] = setting.utilKind;
    util["loadable"] = setting.utilLoadable;
    util["exports"] = setting.utilExports;
  }
  util["is_running"] = d.utilIsRunning;
  util["terminate"] = d.utilTerminate;
  machine["util"] = util;
  Json answers = Json::array();
  for (bool ok : d.answers) answers.push_back(ok ? "OK" : "Cancel");
  machine["answers"] = answers;
  machine["notes"] = setting.notes;

  Json boxes = Json::array();
  for (const BoxSeen& box : run.boxes) {
    boxes.push_back({{"caption", Utf8(box.caption)},
                     {"text", Utf8(box.text)},
                     {"buttons", box.buttons},
                     {"icon", box.icon},
                     {"answer", box.answer},
                     {"no_answer_left", box.noAnswerLeft},
                     {"shown_by", box.byShell ? "shell" : "launcher"}});
  }
  Json starts = Json::array();
  for (const StartSeen& start : run.starts) {
    Json item = {{"path", Utf8(start.path)},
                 {"parameters", Utf8(start.parameters)},
                 {"started", start.started}};
    item["exit_code"] = start.started ? Json(start.exitCode) : Json(nullptr);
    item["outcome"] = start.outcome;
    item["file"] = start.what;
    starts.push_back(item);
  }
  Json log;
  log["path"] = Utf8(run.logPath);
  log["exists"] = run.logExists;
  log["text"] = LogText(run.logBytes);
  Json trace = Json::array();
  for (const std::u16string& line : run.trace) trace.push_back(Utf8(line));

  Json document;
  document["bundle"] = options.bundleFolder;
  document["machine"] = machine;
  document["boxes"] = boxes;
  document["starts"] = starts;
  Json passedOver = Json::array();
  for (const std::u16string& path : run.passedOver) passedOver.push_back(Utf8(path));
  document["passed_over"] = passedOver;
  document["util_dll"] = {{"loaded", run.utilLoaded}, {"calls", run.utilCalls}};
  document["way_out"] = {
      {"id", run.wayOut.id}, {"stopped", run.wayOut.stopped}, {"why", run.wayOut.why}};
  document["exit_code"] = run.exitCode;
  document["trace"] = trace;
  document["log"] = log;
  return document;
}

void PrintIndented(std::ostream& out, const std::string& head, const std::u16string& text) {
  std::string body = Utf8(text);
  out << head;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = body.find('\n', from);
    out << body.substr(from, at == std::string::npos ? std::string::npos : at - from) << "\n";
    if (at == std::string::npos) break;
    from = at + 1;
    // A text that ends in a line feed shows it as an empty last line.
    if (from < body.size()) out << std::string(head.size(), ' ');
  }
}

void PrintText(std::ostream& out, const PreviewOptions& options, const MachineDescription& d,
               const Setting& setting, const RunSeen& run) {
  out << "Preview of " << options.bundleFolder << "\n\n";
  out << "Machine\n";
  out << "  Windows:             " << d.windows << "-bit\n";
  out << "  Launcher.exe:        " << setting.launcherBits << "-bit (" << setting.launcherFrom
      << ")\n";
  out << "  bundle folder:       " << Utf8(d.folder) << "\n";
  out << "  temporary directory: " << Utf8(d.temp) << (d.tempExists ? "" : " (missing)") << "\n";
  out << "  installed:           ";
  if (setting.installed.empty()) {
    out << "no uninstall key\n";
  } else if (setting.defaultInstalled) {
    out << "every uninstall key the bundle lists" << (d.windows == 64 ? ", in both views:" : ":");
    for (const InstalledKey& key : setting.installed) {
      if (key.view == 32) out << " " << Utf8(key.name);
    }
    out << "\n";
  } else {
    out << setting.installed.size() << " uninstall key"
        << (setting.installed.size() == 1 ? "" : "s") << "\n";
    for (const InstalledKey& key : setting.installed) {
      out << "    " << Utf8(key.name)
          << (d.windows == 32  ? " (the only view)"
              : key.view == 64 ? " (64-bit view)"
                               : " (32-bit view)")
          << "\n";
    }
  }
  if (d.anotherLauncher) out << "  another launcher:    of this bundle folder, running\n";
  out << "  open windows:        ";
  if (d.openWindows.empty()) out << "none";
  for (std::size_t i = 0; i < d.openWindows.size(); ++i) {
    const OpenWindow& w = d.openWindows[i];
    out << (i ? ", " : "")
        << (w.className.empty() ? "title \"" + Utf8(w.title) + "\""
                                : "class \"" + Utf8(w.className) + "\"");
  }
  out << "\n";
  out << "  Util.dll:            ";
  if (!setting.utilPresent) {
    out << "none\n";
  } else {
    out << setting.utilKind
        << (setting.utilLoadable ? ", loadable" : ", not loadable by this launcher");
    out << "; exports";
    if (setting.utilExports.empty()) out << " nothing";
    for (std::size_t i = 0; i < setting.utilExports.size(); ++i)
      out << (i ? ", " : " ") << setting.utilExports[i];
    out << "; answers IsRunning=" << d.utilIsRunning << ", Terminate=" << d.utilTerminate << "\n";
  }
  out << "  answers:             ";
  if (d.answers.empty()) out << "none (a box that asks gets Cancel)";
  for (std::size_t i = 0; i < d.answers.size(); ++i)
    out << (i ? ", " : "") << i + 1 << "=" << (d.answers[i] ? "OK" : "Cancel");
  out << "\n";
  for (const std::string& note : setting.notes) out << "  note: " << note << "\n";

  out << "\nMessage boxes (" << run.boxes.size() << ")\n";
  if (run.boxes.empty()) out << "  none\n";
  for (std::size_t i = 0; i < run.boxes.size(); ++i) {
    const BoxSeen& box = run.boxes[i];
    out << "  " << i + 1 << ". " << (box.byShell ? "the shell's error box, " : "") << "caption \""
        << Utf8(box.caption) << "\", buttons " << box.buttons << ", " << box.icon << " icon\n";
    PrintIndented(out, "     text: ", box.text);
    out << "     answer: " << (box.noAnswerLeft ? "Cancel (no answer left)" : box.answer) << "\n";
  }
  out << "\nPatches started (" << run.starts.size() << ")\n";
  if (run.starts.empty()) out << "  none\n";
  for (std::size_t i = 0; i < run.starts.size(); ++i) {
    const StartSeen& start = run.starts[i];
    out << "  " << i + 1 << ". " << Utf8(start.path) << "\n";
    out << "     parameters: " << Utf8(start.parameters) << "\n";
    if (!start.what.empty()) out << "     file: " << start.what << "\n";
    out << "     " << start.outcome << "\n";
  }
  for (const std::u16string& path : run.passedOver) {
    out << "  passed over, no such file: " << Utf8(path) << "\n";
  }
  out << "\nUtil.dll: " << (run.utilLoaded ? "loaded" : "not loaded");
  for (std::size_t i = 0; i < run.utilCalls.size(); ++i)
    out << (i ? ", " : "; calls: ") << run.utilCalls[i];
  out << "\n";
  out << "\nWay out: " << run.wayOut.id << (run.wayOut.stopped ? ", stopped: " : ": ")
      << run.wayOut.why << "\n";

  out << "\n";
  if (!run.logExists) {
    out << "launcher.log: not written (" << Utf8(run.logPath) << " cannot be opened)\n";
    return;
  }
  out << "launcher.log (" << Utf8(run.logPath) << ", " << run.logBytes.size() << " bytes):\n";
  const std::string text = LogText(run.logBytes);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = text.find("\r\n", from);
    if (at == std::string::npos) {
      out << text.substr(from) << "   <- no line end\n";
      break;
    }
    out << text.substr(from, at - from) << "\n";
    from = at + 2;
  }
}

}  // namespace

int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  MachineDescription description;
  if (!options.machineFile.empty()) {
    DescriptionError error;
    if (!ReadMachineDescription(options.machineFile, &description, &error)) {
      err << "launcher-check: " << options.machineFile;
      if (error.line > 0) err << ":" << error.line;
      err << ": error: " << error.message << "\n";
      return 2;
    }
  }
  BundleFolder bundle;
  std::string problem;
  if (!LoadBundleFolder(options.bundleFolder, &bundle, &problem)) {
    err << "launcher-check: " << problem << "\n";
    return 2;
  }
  Setting setting;
  if (!FillMachine(bundle, description, &setting, &problem)) {
    err << "launcher-check: " << problem << "\n";
    return 2;
  }

  const int exitCode = RunLauncher();

  RunSeen run = ReadRun(setting, description.answers.size());
  run.exitCode = exitCode;
  if (!options.logFile.empty()) {
    std::ofstream log(options.logFile, std::ios::binary | std::ios::trunc);
    log << run.logBytes;
    if (!log) {
      err << "launcher-check: " << options.logFile << ": cannot be written\n";
      return 2;
    }
  }
  if (options.json) {
    out << ToJson(options, description, setting, run).dump(2) << "\n";
  } else {
    PrintText(out, options, description, setting, run);
  }
  return 0;
}
