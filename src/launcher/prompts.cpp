#include "launcher/prompts.h"

#include "support/log.h"
#include "support/text.h"

// Texts from Launcher.ini are put into the wordings by concatenation, never
// used as a format, so a "%s" in them is shown as it stands.

CancelAnswer ConfirmCancel(std::int32_t patchedCount, const std::u16string& branding,
                           const std::u16string& patchBranding) {
  const std::u16string text =
      patchedCount == 0
          ? u"Do you agree to cancel the installation? None of the " + branding +
                u" components will be patched."
          : u"Do you agree to cancel the installation? The remaining " + branding +
                u" components will not be patched.";
  const std::int32_t answer =
      platform::MessageBoxW(nullptr, text.c_str(), patchBranding.c_str(),
                            platform::MB_OKCANCEL | platform::MB_ICONWARNING);
  if (answer == platform::IDOK) {
    LogMessage(u"User pressed OK. Exiting...");
    return CancelAnswer::Stop;
  }
  LogMessage(
      u"User pressed CANCEL. Installation process will continue with the remaining "
      u"components...");
  return CancelAnswer::GoOn;
}

void ShowRunSummary(std::int32_t patchedCount, const StringList& patchedComponents,
                    const std::u16string& branding, const std::u16string& patchBranding) {
  const std::u16string text =
      patchedCount == 0
          ? u"The patch did not find any component of " + branding + u" on the computer."
          : u"Patch has been applied successfully for " + ToDecimal(patchedCount) +
                u" component(s): " + BuildNameList(patchedComponents) + u"\n";
  platform::MessageBoxW(nullptr, text.c_str(), patchBranding.c_str(),
                        platform::MB_OK | platform::MB_ICONWARNING);
}
