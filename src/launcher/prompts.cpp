#include "launcher/prompts.h"

#include "vocabulary/texts.h"
#include "support/log.h"
#include "support/text.h"

std::int32_t ShowMessageBox(const std::u16string& text, const std::u16string& caption,
                            std::uint32_t flags, bool quiet) {
  if (!quiet) return platform::MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
  // One line: a line feed becomes a blank, none after a blank or at the end.
  std::u16string line = Widen(kTraceBoxNotShown);
  for (char16_t c : text) {
    if (c != u'\n') {
      line += c;
    } else if (line.back() != u' ') {
      line += u' ';
    }
  }
  if (line.back() == u' ') line.pop_back();
  LogMessage(line);
  return 0;
}

// Texts from Launcher.ini are put into the wordings by concatenation, never
// used as a format, so a "%s" in them is shown as it stands.

CancelAnswer ConfirmCancel(std::int32_t patchedCount, const std::u16string& branding,
                           const std::u16string& patchBranding, bool quiet) {
  const std::u16string text =
      patchedCount == 0
          ? Widen(kBoxCancelNone) + branding + Widen(kBoxCancelNoneEnd)
          : Widen(kBoxCancelRest) + branding + Widen(kBoxCancelRestEnd);
  const std::int32_t answer = ShowMessageBox(
      text, patchBranding, platform::MB_OKCANCEL | platform::MB_ICONWARNING, quiet);
  if (answer == platform::IDOK) {
    LogMessage(kTraceUserStopped);
    return CancelAnswer::Stop;
  }
  LogMessage(kTraceUserGoesOn);
  return CancelAnswer::GoOn;
}

void ShowRunSummary(std::int32_t patchedCount, const StringList& patchedComponents,
                    const std::u16string& branding, const std::u16string& patchBranding,
                    bool quiet) {
  const std::u16string text =
      patchedCount == 0
          ? Widen(kBoxNothingFound) + branding + Widen(kBoxNothingFoundEnd)
          : Widen(kBoxPatched) + ToDecimal(patchedCount) + Widen(kBoxPatchedCount) +
                BuildNameList(patchedComponents) + u"\n";
  ShowMessageBox(text, patchBranding, platform::MB_OK | platform::MB_ICONWARNING, quiet);
}
