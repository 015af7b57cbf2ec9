#include "checker/bundle/file_model.h"

#include <vector>

#include "checker/core/check_text.h"
#include "checker/bundle/system_dlls.h"
#include "checker/core/text_utf.h"

namespace checker {

namespace {

constexpr std::uint16_t kMachineI386 = 0x014c;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

// What a stock Windows does with a type of file on "open", as its registry
// holds it, and what that is worth to a bundle.
struct TypeOnWindows {
  const char* extension;  // small letters, without the dot
  const char* kind;       // the plan's fileKind
  const char* what;       // the plan's text
  bool parametersReach;   // the command holds %*
  std::optional<RuleId> finding;
  Severity severity;
  const char* consequence;  // the finding's text after the file's name
};

const std::vector<TypeOnWindows>& StockTypes() {
  static const std::vector<TypeOnWindows> types = {
      {"msi", "package",
       "a Windows Installer package, installed by msiexec.exe /i, which gets "
       "the parameters",
       true, std::nullopt, Severity::kWarning, ""},
      {"msp", "package",
       "a Windows Installer patch, applied by msiexec.exe /p, which gets the "
       "parameters",
       true, std::nullopt, Severity::kWarning, ""},
      {"bat", "batch", "a batch file, run by cmd.exe, which gets the parameters", true, std::nullopt,
       Severity::kWarning, ""},
      {"cmd", "batch", "a batch file, run by cmd.exe, which gets the parameters", true, std::nullopt,
       Severity::kWarning, ""},
      {"ps1", "document", "a PowerShell script, which Windows opens in Notepad: it does not run",
       false, RuleId::kAssociation, Severity::kError,
       " is a PowerShell script: Windows opens .ps1 files in Notepad, so the script never runs; "
       "the launcher waits until Notepad is closed (with nobody at the screen, for ever) and "
       "counts the patch as applied; name a program instead"},
      {"txt", "document", "a text file, which Windows opens in Notepad: nothing is patched", false,
       RuleId::kAssociation, Severity::kError,
       " is a text file: Windows opens it in Notepad; the launcher waits until Notepad is closed "
       "(with nobody at the screen, for ever) and counts the patch as applied; name a program "
       "instead"},
      {"reg", "document",
       "a registration file, which Windows hands to Registry Editor: it asks "
       "for confirmation first",
       false, RuleId::kAssociation, Severity::kError,
       " is a registration file: Windows hands it to Registry Editor (regedit.exe), which first "
       "asks whether to add it to the registry (with nobody at the screen the run waits for "
       "ever), and the parameters do not reach it; name a program instead"},
      {"vbs", "script",
       "a VBScript file, run by Windows Script Host (wscript.exe), which gets the "
       "parameters",
       true, RuleId::kAssociation, Severity::kWarning,
       " is a VBScript file: Windows runs it with Windows Script Host (wscript.exe), which gets "
       "the parameters; its exit code is what the script passes to WScript.Quit (0 without), and "
       "where administrators have turned Windows Script Host off the start fails with a box; "
       "name a program instead"},
      {"msu", "package",
       "a Windows Update package, installed by wusa.exe, which gets the "
       "parameters",
       true, RuleId::kAssociation, Severity::kWarning,
       " is a Windows Update package: Windows installs it with wusa.exe, which gets the "
       "parameters, but whose exit codes are not all Windows Installer results (0x240006, "
       "already installed, ends the run as an error); name a program instead"},
      {"lnk", "shortcut", "a shortcut, which Windows follows to the program it points to", false,
       RuleId::kAssociation, Severity::kError,
       " is a shortcut: Windows starts what it points to, a path of the machine it was made on, "
       "not a file of the bundle; name the program itself"},
  };
  return types;
}

const TypeOnWindows* StockType(const std::string& extension) {
  for (const TypeOnWindows& type : StockTypes()) {
    if (extension == type.extension) return &type;
  }
  return nullptr;
}

// A start that Windows refuses with an error and the shell's error box: an
// error of the bundle, whose text ends in how the run goes on.
void Refused(std::uint32_t error, RuleId finding, const std::string& why, FileStart* start) {
  start->outcome = StartOutcome::kFails;
  start->error = error;
  start->finding = finding;
  start->severity = Severity::kError;
  start->message = why + " (error " + std::to_string(error) +
                   "), the shell shows its error box, and the run stops there without a summary";
}

FileStart NotAProgram(const std::string& name, const std::string& what) {
  FileStart start;
  start.kind = "not-program";
  start.what = "not a Windows program (" + what + ")";
  Refused(193, RuleId::kPatchNotProgram,
          Q(name) + " is not a Windows program (" + what + "): Windows refuses to start it",
          &start);
  return start;
}

// A Windows program: whether this Windows runs it.
FileStart Program(const BundleFile& file, const std::string& name, bool os64) {
  const PeInfo& pe = file.pe;
  FileStart start;
  start.kind = pe.is64 ? "program64" : "program32";
  if (pe.machine != kMachineI386 && pe.machine != kMachineAmd64) start.kind = "program-other";
  start.what =
      "a " + MachineName(pe.machine) + " Windows " + SubsystemName(pe.subsystem) + " program";
  if (pe.subsystem != 2 && pe.subsystem != 3) {
    Refused(193, RuleId::kPatchNotProgram,
            Q(name) + " is a " + SubsystemName(pe.subsystem) +
                " image, not a GUI or console program: Windows refuses to start it",
            &start);
  } else if (os64 && pe.machine != kMachineI386 && pe.machine != kMachineAmd64) {
    Refused(
        216, RuleId::kPatchArchitecture,
        Q(name) + " is an " + MachineName(pe.machine) + " program: x64 Windows does not start it",
        &start);
  } else if (!os64 && pe.machine != kMachineI386) {
    Refused(216, RuleId::kPatchArchitecture,
            Q(name) + " is a " + MachineName(pe.machine) +
                " program in the list for 32-bit Windows: 32-bit x86 Windows does not start it",
            &start);
    start.message += "; ARM64 Windows, which the launcher also counts as 32-bit, may start it";
  }
  return start;
}

// A type the machine declares: its command decides.
FileStart Declared(const std::string& extension, const std::u16string& command) {
  FileStart start;
  start.kind = "document";
  if (command.empty()) {
    start.outcome = StartOutcome::kFails;
    start.error = 1155;
    start.what = "a ." + extension + " file, with which this machine associates no program";
    return start;
  }
  start.parametersReach = command.find(u"%*") != std::u16string::npos;
  start.what = "a ." + extension + " file, opened by the machine's association " + Q(command) +
               (start.parametersReach ? ", which gets the parameters"
                                      : ", which does not get the parameters");
  return start;
}

}  // namespace

FileStart HowWindowsStarts(const BundleFile& file, const std::string& name, bool os64,
                           const Associations* declared) {
  if (file.isDirectory) {
    FileStart start;
    start.outcome = StartOutcome::kNoProcess;
    start.kind = "folder";
    start.what = "a folder, which the shell opens in a window";
    start.parametersReach = false;
    start.finding = RuleId::kPatchNotProgram;
    start.severity = Severity::kError;
    start.message = Q(name) +
                    " is a folder: the shell opens it in a window, no patch process is started, "
                    "and the run stops there without a summary";
    return start;
  }
  const std::string extension = LowerExtension(name);
  if (declared != nullptr) {
    const auto found = declared->find(FromUtf8("." + extension));
    if (found != declared->end()) return Declared(extension, found->second);
  }
  if (extension == "exe" || extension == "com" || extension == "scr") {
    if (!file.readable) {
      FileStart start;
      start.outcome = StartOutcome::kFails;
      start.error = 5;
      start.kind = "unreadable";
      start.what = "a program that cannot be read here (not judged)";
      return start;
    }
    if (file.pe.kind != PeKind::kProgram) {
      return NotAProgram(name, file.pe.kind == PeKind::kLibrary ? "a library (DLL), not a program"
                                                                : file.pe.problem);
    }
    FileStart start = Program(file, name, os64);
    if (extension == "scr" && !start.finding) {
      // A screen saver's "open" is "%1" /S.
      start.what += ", started as a screen saver (/S), which does not get the parameters";
      start.parametersReach = false;
      start.finding = RuleId::kAssociation;
      start.severity = Severity::kWarning;
      start.message = Q(name) +
                      " is a screen saver (.scr): Windows starts it as screen savers start, "
                      "\"%1\" /S, so it runs with /S and the parameters do not reach it; name "
                      "it .exe";
    }
    return start;
  }
  if (const TypeOnWindows* type = StockType(extension)) {
    FileStart start;
    start.kind = type->kind;
    start.what = type->what;
    start.parametersReach = type->parametersReach;
    start.finding = type->finding;
    start.severity = type->severity;
    if (start.finding) start.message = Q(name) + type->consequence;
    if (extension == "lnk") {
      // What a shortcut points to is not in the bundle: taken as missing.
      start.outcome = StartOutcome::kFails;
      start.error = 2;
    }
    return start;
  }
  FileStart start;
  start.outcome = StartOutcome::kFails;
  start.error = 1155;
  start.kind = "document";
  const std::string type =
      extension.empty() ? "files without extension" : "." + extension + " files";
  start.what =
      (extension.empty() ? std::string("a file without extension") : "a ." + extension + " file") +
      ", opened by the program associated with " + type + ", if any";
  start.parametersReach = false;
  start.finding = RuleId::kAssociation;
  start.severity = Severity::kError;
  start.message = Q(name) +
                  " is no program: Windows opens it with the program that the "
                  "customer's machine associates with " +
                  type +
                  ", which patches nothing; where none is, the start fails (error 1155) with the "
                  "shell's box and the run stops; name a program instead";
  return start;
}

std::vector<std::string> MissingImports(const BundleFolder& bundle, const BundleFile& library) {
  const std::size_t slash = library.name.rfind('\\');
  const std::string folder = slash == std::string::npos ? "" : library.name.substr(0, slash + 1);
  std::vector<std::string> missing;
  for (const std::string& name : library.pe.imports) {
    if (IsWindowsSystemDll(name)) continue;
    const BundleFile* beside = bundle.Find(folder + name);
    if (beside == nullptr || beside->isDirectory) missing.push_back(name);
  }
  return missing;
}

}  // namespace checker
