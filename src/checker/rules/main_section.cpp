// The bundle as a whole: Launcher.ini's [Main] and the build of Launcher.exe.
#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_machine.h"
#include "vocabulary/names.h"

namespace checker {

// Fills the plan's heading and judges Launcher.exe in four cases: absent, an x64 program, a
// program for another machine, or no program at all. CheckEntry reads plan_.launcher64 to choose
// the registry view, so this has to run before CheckArch.
void Checker::DescribeBundle() {
  plan_.caption = Utf8(reads_.patchBranding);
  plan_.familyName = Utf8(reads_.branding);
  const BundleFile* launcher = bundle_.Find("Launcher.exe");
  if (launcher == nullptr) {
    plan_.launcher = "not in the bundle: judged as the shipped 32-bit Launcher.exe";
    Add(RuleId::kLauncherMissing, Severity::kError, 0, 0,
        "the bundle holds no Launcher.exe: nothing starts its patches, and a deployment engine "
        "that runs Launcher.exe fails at once; put the shipped 32-bit Launcher.exe beside "
        "Launcher.ini");
  } else if (launcher->pe.kind == PeKind::kProgram && launcher->pe.machine == 0x8664) {
    // 0x8664 is the PE machine value for x64. Of the four cases only this one sets launcher64, and
    // the finding depends on Wants(32), because the build does start on 64-bit Windows.
    plan_.launcher = "a 64-bit (x64) build";
    plan_.launcher64 = true;
    if (Wants(32)) {
      Add(RuleId::kLauncherArchitecture, Severity::kWarning, 0, 32,
          "Launcher.exe is a 64-bit program: it does not start on 32-bit Windows, and nothing "
          "of the bundle runs there; ship the 32-bit Launcher.exe for both");
    }
  } else if (launcher->pe.kind == PeKind::kProgram) {
    plan_.launcher = "a " + MachineName(launcher->pe.machine) + " build";
  } else {
    plan_.launcher = "not a Windows program (" + launcher->pe.problem +
                     "): judged as the shipped 32-bit Launcher.exe";
  }
}

// The checker's own programs, wherever they lie in the bundle.
void Checker::CheckTools() {
  for (const BundleFile& file : bundle_.files) {
    if (file.isDirectory) continue;
    // The name is UTF-8, where a backslash byte is never part of a longer character, so a byte
    // search finds the last separator. In bin\launcher-check it is at 3, and substr(4) leaves
    // launcher-check.
    const std::size_t slash = file.name.rfind('\\');
    const std::u16string name = sim::FileKey(
        FromUtf8(slash == std::string::npos ? file.name : file.name.substr(slash + 1)));
    if (name == u"launchercheck.exe" || name == u"launcher-check") {
      Add(RuleId::kToolInBundle, Severity::kWarning, 0, 0,
          Q(file.name) +
              " is the bundle checker: it belongs on the machine that builds the "
              "bundle, not in the bundle the customers get; take it out");
    }
  }
}

void Checker::CheckMain() {
  // 0 when no [Main] header exists, which also picks the wording of the first finding.
  const std::size_t mainLine = lines_.HeaderLine(kSectionMain);
  if (reads_.patchBranding.empty()) {
    Add(RuleId::kMainMissing, Severity::kWarning, mainLine, 0,
        mainLine == 0 ? "no [Main] section: every message box has an empty caption "
                        "(PatchBranding) and the family name (Branding) is empty"
                      : "[Main] gives no PatchBranding: every message box has an empty caption");
  }
  // Without the mainLine test, a file with no [Main] would get a second finding for what the first
  // one already says.
  if (reads_.branding.empty() && mainLine != 0) {
    Add(RuleId::kMainMissing, Severity::kWarning, mainLine, 0,
        "[Main] gives no Branding: the cancel question reads \"None of the  components will "
        "be patched.\", with the family name missing");
  }
}

}  // namespace checker
