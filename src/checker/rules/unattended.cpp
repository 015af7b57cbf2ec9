// What quiet runs add: the receipt's BundleId and the processes that tell an
// application open in a user's session.
#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "launcher/unattended.h"
#include "support/text.h"
#include "vocabulary/texts.h"
#include "vocabulary/names.h"

namespace checker {

// The receipt's key is HKLM\SOFTWARE\PatchLauncher\Bundles\ and the name.
void Checker::CheckBundleId() {
  const sim::IniLine* line = lines_.Entry(kSectionMain, kKeyBundleId);
  if (line == nullptr || line->value.empty() || IsRegistryKeyName(line->value)) return;
  Add(RuleId::kBundleId, Severity::kError, line->line, 0,
      "BundleId " + Q(line->value) +
          " is no registry key name (1 to 255 characters, no backslash, no control "
          "character): a quiet run writes no receipt, and a detection rule that looks for one "
          "never finds it");
}

// A [Processes] line that names the launcher's own image: a quiet run finds
// itself running, always.
void Checker::CheckProcessesNameNoLauncher() {
  for (const sim::IniLine* line : lines_.EntriesOf(kSectionProcesses)) {
    std::u16string image;
    for (char16_t c : line->value + u';') {
      if (c != u';') {
        image += c;
        continue;
      }
      while (!image.empty() && image.back() == u' ') image.pop_back();
      while (!image.empty() && image.front() == u' ') image.erase(0, 1);
      if (ToLowerAscii(image) == u"launcher.exe") {
        Add(RuleId::kProcessesLauncher, Severity::kError, line->line, 0,
            Q(line->name) + " lists " + Q(image) +
                ", the launcher's own image: a quiet run always finds it running and never "
                "patches the application; list the application's own programs");
        break;
      }
      image.clear();
    }
  }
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
