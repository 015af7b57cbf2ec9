// How Windows meets a file of a bundle that a run key names, when the
// launcher hands it to the shell: what starts (the program itself, or the
// program that Windows associates with the file's type), whether the
// parameters reach what starts, whether a box appears, and what that is
// worth to the bundle's author.  The check shows it in the plan and its
// findings; the preview makes the simulated machine's start do the same.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/core/findings.h"

namespace checker {

// Associations a machine declares, by extension in small letters (".msp"):
// the command of the type's "open" verb, "%1" for the file and "%*" for the
// parameters (as in the registry's shell\open\command).  An empty command:
// no program is associated with the type.
using Associations = std::map<std::u16string, std::u16string>;

enum class StartOutcome {
  kStarts,     // a process starts; the launcher waits for it and reads its exit code
  kFails,      // the shell refuses: a Windows error, and the shell's error box
  kNoProcess,  // the shell shows it in a window; no process to wait for
};

struct FileStart {
  StartOutcome outcome = StartOutcome::kStarts;
  std::uint32_t error = 0;      // kFails: the Windows error
  std::string kind;             // one word, the plan's fileKind
  std::string what;             // what the file is and what Windows does with it
  bool parametersReach = true;  // the parameters reach what starts
  std::optional<RuleId> finding;  // the finding it is worth, if any
  Severity severity = Severity::kWarning;
  std::string message;  // the finding's text
};

// name: the file's path below the bundle folder, as the message shows it;
// os64: x64 Windows (else 32-bit x86); declared: the machine's own
// associations, or null for Windows' defaults.
FileStart HowWindowsStarts(const BundleFile& file, const std::string& name, bool os64,
                           const Associations* declared = nullptr);

// The DLLs a library of the bundle imports that Windows' loader finds
// neither beside it (in the same folder of the bundle) nor among Windows' own
// (IsWindowsSystemDll): with one of them missing, loading the library fails.
std::vector<std::string> MissingImports(const BundleFolder& bundle, const BundleFile& library);

}  // namespace checker
