// Util.dll: whether the launcher can load it and call it.
#include <algorithm>

#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/bundle/file_model.h"
#include "checker/bundle/system_dlls.h"
#include "checker/core/text_utf.h"
#include "launcher/running_apps.h"
#include "support/text.h"
#include "vocabulary/names.h"

namespace checker {

void Checker::CheckUtil() {
  const BundleFile* util = bundle_.Find("Util.dll");
  if (util == nullptr) {
    plan_.util = "not in the bundle: the Harborlens check is skipped";
    return;
  }
  const std::string needed = plan_.launcher64 ? "64-bit (x64)" : "32-bit (x86)";
  const std::string launcherName =
      plan_.launcher64 ? "the 64-bit Launcher.exe" : "the 32-bit Launcher.exe";
  const bool marrowfen = HasMarrowfenEntry();
  const Severity severity = marrowfen ? Severity::kError : Severity::kWarning;
  const std::string off = marrowfen ? "the Harborlens check is silently skipped"
                                    : "the Harborlens check (of Marrowfen entries) would be "
                                      "silently skipped";
  if (util->isDirectory || util->pe.kind != PeKind::kLibrary) {
    const std::string what = util->isDirectory                 ? "a folder"
                             : util->pe.kind == PeKind::kNotPe ? util->pe.problem
                                                               : "a program, not a library";
    plan_.util = "unusable (" + what + ")";
    Add(RuleId::kUtilNotLibrary, severity, 0, 0,
        "Util.dll is no Windows library (" + what + "): the launcher cannot load it, and " + off);
    return;
  }
  if (util->pe.machine != (plan_.launcher64 ? 0x8664 : 0x014c)) {
    plan_.util = "a " + MachineName(util->pe.machine) + " library, unusable by " + launcherName;
    Add(RuleId::kUtilArchitecture, severity, 0, 0,
        "Util.dll is a " + MachineName(util->pe.machine) + " library: " + launcherName +
            " loads only a " + needed + " one, so " + off);
    return;
  }
  const std::vector<std::string> imports = MissingImports(bundle_, *util);
  if (!imports.empty()) {
    std::string list;
    for (std::size_t i = 0; i < imports.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == imports.size() ? " and " : ", ") + Q(imports[i]);
    }
    plan_.util = "a " + needed + " library that Windows cannot load: " + list +
                 (imports.size() == 1 ? " is" : " are") + " missing";
    Add(RuleId::kUtilImportMissing, severity, 0, 0,
        "Util.dll imports " + list + ", which " + (imports.size() == 1 ? "lies" : "lie") +
            " neither beside it nor among Windows' own DLLs: Windows' loader refuses Util.dll, "
            "and " +
            off + "; put " + (imports.size() == 1 ? "it" : "them") +
            " beside Util.dll, or build Util.dll with its runtime linked in statically");
    return;
  }
  std::vector<std::string> missing;
  for (const char* name : {kUtilIsRunningExport, kUtilTerminateExport}) {
    if (std::find(util->pe.exports.begin(), util->pe.exports.end(), name) ==
        util->pe.exports.end()) {
      missing.push_back(name);
    }
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : " and ") + name;
    plan_.util = "a " + needed + " library without " + list + ": never called";
    Add(RuleId::kUtilExports, severity, 0, 0,
        "Util.dll does not export " + list + ": the launcher calls neither export, and " + off);
    return;
  }
  plan_.util = "a " + needed + " library with " + std::string(kUtilIsRunningExport) + " and " +
               kUtilTerminateExport + ": asked about Harborlens for Marrowfen entries";
  plan_.utilUsable = true;
}

bool Checker::HasMarrowfenEntry() const {
  for (const ArchReads* arch : {&reads_.arch64, &reads_.arch32}) {
    if (!Wants(arch->os64 ? 64 : 32)) continue;
    for (const EntryReads& entry : arch->entries) {
      if (FindProductFamily(ToLowerAscii(entry.applicationName)) == ProductFamily::Marrowfen) {
        return true;
      }
    }
  }
  return false;
}

// A DLL named like one of Windows' own: a program or DLL beside it that
// imports that name may take this copy, Util.dll inside the elevated
// launcher included.
void Checker::CheckSystemDllNames() {
  for (const BundleFile& file : bundle_.files) {
    const std::size_t slash = file.name.rfind('\\');
    const std::string name = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    if (file.isDirectory || !IsWindowsSystemDll(name)) continue;
    Add(RuleId::kSystemDllName, Severity::kError, 0, 0,
        Q(file.name) + " bears the name of a Windows system DLL: a program or DLL beside it "
        "that imports " + Q(name) + " may load this copy instead of Windows' own, elevated" +
            (slash == std::string::npos
                 ? " (a DLL that Util.dll imports is looked for beside it first, and then runs "
                   "inside the launcher)"
                 : "") +
            "; remove it from the bundle");
  }
}

}  // namespace checker
