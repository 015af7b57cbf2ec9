// What quiet runs add: the receipt's BundleId and BundleVersion, and the processes that tell an
// application open in a user's session.
#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "launcher/unattended.h"
#include "vocabulary/texts.h"
#include "vocabulary/names.h"

namespace checker {

// The receipt's key is HKLM\SOFTWARE\PatchLauncher\Bundles\ and the name.
void Checker::CheckBundleId() {
  const sim::IniLine* version = lines_.Entry(kSectionMain, kKeyBundleVersion);
  if (version != nullptr && !IsBundleVersion(version->value)) {
    Add(RuleId::kBundleVersion, Severity::kError, version->line, 0,
        "BundleVersion " + Q(version->value) +
            " is no version of 1 to 4 dotted numbers (as 9.0.4): the receipt gets no Version, "
            "and a detection rule \"Version greater than or equal to\" never finds the bundle "
            "installed");
  }
  const sim::IniLine* line = lines_.Entry(kSectionMain, kKeyBundleId);
  if ((line == nullptr || line->value.empty()) && options_.quiet) {
    Add(RuleId::kBundleIdMissing, Severity::kWarning, lines_.HeaderLine(kSectionMain), 0,
        "[Main] gives no BundleId: a quiet run writes neither a receipt nor a run record, so "
        "no detection rule or inventory tool can tell that the bundle ran; add one, as in "
        "BundleId=Contoso.MarrowfenFix-7");
  }
  if (line == nullptr || line->value.empty() || IsRegistryKeyName(line->value)) return;
  Add(RuleId::kBundleId, Severity::kError, line->line, 0,
      "BundleId " + Q(line->value) +
          " is no registry key name (1 to 255 characters, no backslash, no control "
          "character): a quiet run writes no receipt, and a detection rule that looks for one "
          "never finds it");
}

// A quiet run also finds an open application by its processes, in every
// session; without a [Processes] line it sees only windows on its own
// desktop, which a run as SYSTEM, in session 0, never shares with a user.
void Checker::CheckProcesses(const EntryReads& entry, std::size_t line, int windows) {
  if (!options_.quiet || lines_.Entry(kSectionProcesses, entry.applicationName) != nullptr) return;
  Add(RuleId::kProcessesMissing, Severity::kWarning, line, windows,
      Q(entry.applicationName) + " has no line in [" + Utf8(kSectionProcesses) +
          "]: a quiet run started as SYSTEM finds it open only by a window on its own "
          "desktop, never in a user's session; list its programs, as in " +
          Utf8(entry.applicationName) + "=program.exe;helper.exe");
}

}  // namespace checker
