#include "launcher/running_apps.h"

#include "config/launcher_ini.h"
#include "probes/installed.h"
#include "support/text.h"

namespace {

using UtilExport = std::int32_t (*)();

bool IsFamilyWindowOpen(ProductFamily family) {
  if (family == ProductFamily::None) return false;
  const FamilyWindow window = FamilyWindowOf(family);
  return platform::FindWindowW(window.className, window.title) != nullptr;
}

}  // namespace

const char16_t* ProductMarker(ProductFamily family) {
  switch (family) {
    case ProductFamily::Marrowfen:
      return u"marrowfen";
    case ProductFamily::Tessaline:
      return u"tessaline";
    case ProductFamily::Pdf:
      return u"pdf";
    case ProductFamily::None:
      break;
  }
  return u"";
}

// The first marker that occurs decides; a name carrying two belongs to the
// earlier family only.
ProductFamily FindProductFamily(const std::u16string& testName) {
  for (ProductFamily family : kProductFamilies) {
    if (Contains(testName, ProductMarker(family))) return family;
  }
  return ProductFamily::None;
}

FamilyWindow FamilyWindowOf(ProductFamily family) {
  switch (family) {
    case ProductFamily::Marrowfen:
      return {u"FENWARD$MAIN", nullptr};
    case ProductFamily::Tessaline:
      return {u"Tessaline17_MainWnd_Class", nullptr};
    case ProductFamily::Pdf:
      return {nullptr, u"Glyphmill Enterprise 7.3"};
    case ProductFamily::None:
      break;
  }
  return {nullptr, nullptr};
}

void CheckRunningApplications(RunState& state) {
  for (auto entry = state.PendingEntries.begin(); entry != state.PendingEntries.end();) {
    // The successor is taken first: the current entry may leave the list.
    const auto next = std::next(entry);

    const std::u16string displayName = ReadApplicationName(state.IniPath, *entry);
    const std::u16string testName = ToLowerAscii(displayName);
    const ProductFamily family = FindProductFamily(testName);

    if (family != ProductFamily::None) {
      if (IsFamilyWindowOpen(family)) {
        state.RunningApplications.push_back(displayName);
        if (family == ProductFamily::Marrowfen) TestHarborlens(state.UtilDll, state.RunningApplications);
      } else if (IsInstalled(testName) == InstalledAnswer::Installed) {
        if (family == ProductFamily::Marrowfen) TestHarborlens(state.UtilDll, state.RunningApplications);
      } else {
        state.PendingEntries.erase(entry);
      }
    }
    entry = next;
  }
}

void TestHarborlens(platform::HMODULE utilDll, StringList& runningApplications) {
  if (utilDll == nullptr) return;
  // Both are looked up before either is called, and anew every time.
  auto isRunning = reinterpret_cast<UtilExport>(platform::GetProcAddress(utilDll, kUtilIsRunningExport));
  auto terminate = reinterpret_cast<UtilExport>(platform::GetProcAddress(utilDll, kUtilTerminateExport));
  if (isRunning == nullptr || terminate == nullptr) return;
  if (isRunning() == 0) return;
  if (terminate() != 0) return;
  runningApplications.push_back(u"Harborlens 11");
}

void ReportRunningApplications(const StringList& runningApplications,
                               const std::u16string& patchBranding) {
  const std::u16string text =
      u"Please close the following applications, then apply the patch again: " +
      BuildNameList(runningApplications);
  platform::MessageBoxW(nullptr, text.c_str(), patchBranding.c_str(),
                        platform::MB_OK | platform::MB_ICONWARNING);
}
