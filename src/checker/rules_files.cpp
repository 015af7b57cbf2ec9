// The file each run key names: where it lies, what it is, and how Windows
// starts it.
#include "checker/check_run.h"
#include "checker/check_text.h"
#include "checker/text_utf.h"
#include "platform/platform.h"

namespace checker {

// A link in the bundle that leads out of it: the checker never reads what it
// points to, and on the customer's machine it points elsewhere or nowhere.
void Checker::CheckLinks() {
  for (const BundleFile& file : bundle_.files) {
    if (!file.leavesBundle) continue;
    Add("link-leaves-bundle", Severity::kError, 0, 0,
        Q(file.name) +
            " is a link to outside the bundle folder: the checker does not follow it, and a "
            "copy of the bundle on another machine holds whatever lies there, or nothing; put "
            "the file itself into the bundle");
  }
}

void Checker::CheckFile(const ArchReads& arch, const EntryReads& entry, std::size_t line,
                        int windows, PlanEntry* plan) {
  const std::string key = Utf8(entry.key);
  std::string relative;
  if (!ResolveKey(key, &relative)) {
    plan->file = "outside the bundle folder";
    plan->fileKind = "outside";
    Add("key-leaves-bundle", Severity::kError, line, windows,
        Q(key) +
            " reaches outside the bundle folder: the launcher starts whatever lies there "
            "on the customer's machine, elevated; keep every patch in the bundle");
    return;
  }
  const std::size_t room =
      entry.key.size() < platform::MAX_PATH ? platform::MAX_PATH - 1 - entry.key.size() : 0;
  if (room < 3) {
    Add("path-too-long", Severity::kError, line, windows,
        Q(key) + " is " + std::to_string(entry.key.size()) +
            " characters long: with any folder before it the patch's path reaches 260 "
            "characters, and the launcher passes it over as missing");
  } else if (room < 100) {
    Add("path-too-long", Severity::kWarning, line, windows,
        Q(key) + " is " + std::to_string(entry.key.size()) +
            " characters long: when the bundle folder's path (with its final backslash) is "
            "longer than " +
            std::to_string(room) +
            " characters, the patch's path reaches 260 and the launcher passes it over as "
            "missing");
  }
  const BundleFile* file = bundle_.Find(relative);
  if (file == nullptr) {
    plan->file = "missing";
    plan->fileKind = "missing";
    Add("patch-missing", Severity::kError, line, windows,
        "no file " + Q(relative) + " in the bundle: the launcher passes " + Q(key) +
            " over (only its two log lines), and the summary does not mention it");
    return;
  }
  if (file->leavesBundle) {
    plan->file = "a link to outside the bundle folder (not followed)";
    plan->fileKind = "outside";
    return;
  }
  if (file->isDirectory) {
    plan->file = "a folder";
    plan->fileKind = "folder";
    Add("patch-not-program", Severity::kError, line, windows,
        Q(relative) +
            " is a folder: the shell opens it in a window, no patch process is "
            "started, and the run stops there without a box");
    return;
  }
  const std::string ext = LowerExtension(relative);
  if (ext == "bat" || ext == "cmd") {
    plan->file = "a batch file, run by cmd.exe";
    plan->fileKind = "batch";
    return;
  }
  if (ext != "exe" && ext != "com") {
    const std::string what =
        ext == "msi" || ext == "msp" ? "Windows Installer (msiexec.exe)" : "that program";
    plan->fileKind = "document";
    plan->file = ext.empty() ? "a file without extension, opened by association"
                             : "a ." + ext + " file, opened by association";
    Add("association", Severity::kWarning, line, windows,
        Q(relative) + " is no program: Windows opens it with the program associated with " +
            (ext.empty() ? std::string("its type") : "." + ext + " files") + ", " + what +
            ", and whether the parameters reach " +
            (ext == "msi" || ext == "msp" ? "it" : "that program") +
            " depends on the association; where none is registered the start fails (error "
            "1155) and the run stops; name an executable instead");
    return;
  }
  if (!file->readable) {
    plan->file = "a program that cannot be read here (not judged)";
    plan->fileKind = "unreadable";
    return;
  }
  if (ext == "com" && file->pe.kind == PeKind::kNotPe) {
    plan->file = "a .com file (not a Windows program)";
    plan->fileKind = "com";
    return;
  }
  if (file->pe.kind != PeKind::kProgram) {
    const std::string what =
        file->pe.kind == PeKind::kLibrary ? "a library (DLL), not a program" : file->pe.problem;
    plan->file = "not a Windows program (" + what + ")";
    plan->fileKind = "not-program";
    Add("patch-not-program", Severity::kError, line, windows,
        Q(relative) + " is not a Windows program (" + what +
            "): Windows refuses to start it (error 193) and the run stops there without a box");
    return;
  }
  const std::uint16_t machine = file->pe.machine;
  plan->fileKind = file->pe.is64 ? "program64" : "program32";
  if (machine != 0x014c && machine != 0x8664) plan->fileKind = "program-other";
  plan->file =
      "a " + MachineName(machine) + " Windows " + SubsystemName(file->pe.subsystem) + " program";
  if (file->pe.subsystem != 2 && file->pe.subsystem != 3) {
    Add("patch-not-program", Severity::kError, line, windows,
        Q(relative) + " is a " + SubsystemName(file->pe.subsystem) +
            " image, not a GUI or console program: the shell cannot start it and the run stops "
            "there without a box");
    return;
  }
  if (arch.os64 && machine != 0x014c && machine != 0x8664) {
    Add("patch-architecture", Severity::kError, line, windows,
        Q(relative) + " is an " + MachineName(machine) +
            " program: x64 Windows does not start it, and the run stops there without a box");
  } else if (!arch.os64 && machine != 0x014c) {
    Add("patch-architecture", Severity::kError, line, windows,
        Q(relative) + " is a " + MachineName(machine) +
            " program in the list for 32-bit Windows: 32-bit x86 Windows does not start it "
            "(error 216), and the run stops there without a box; ARM64 Windows, which the "
            "launcher also counts as 32-bit, may start it");
  }
}

}  // namespace checker
