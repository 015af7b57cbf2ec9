#include "launcher/running_apps.h"

#include "config/launcher_ini.h"
#include "probes/installed.h"
#include "support/text.h"

namespace {

using UtilExport = std::int32_t (*)();

enum class Family { None, Marrowfen, Tessaline, Pdf };

// The first marker that occurs decides; a name carrying two belongs to the
// earlier family only.
Family FamilyOf(const std::u16string& testName) {
  if (Contains(testName, u"marrowfen")) return Family::Marrowfen;
  if (Contains(testName, u"tessaline")) return Family::Tessaline;
  if (Contains(testName, u"pdf")) return Family::Pdf;
  return Family::None;
}

bool IsFamilyWindowOpen(Family family) {
  switch (family) {
    case Family::Marrowfen:
      return platform::FindWindowW(u"FENWARD$MAIN", nullptr) != nullptr;
    case Family::Tessaline:
      return platform::FindWindowW(u"Tessaline17_MainWnd_Class", nullptr) != nullptr;
    case Family::Pdf:
      return platform::FindWindowW(nullptr, u"Glyphmill Enterprise 7.3") != nullptr;
    case Family::None:
      break;
  }
  return false;
}

}  // namespace

void CheckRunningApplications(RunState& state) {
  for (auto entry = state.PendingEntries.begin(); entry != state.PendingEntries.end();) {
    // The successor is taken first: the current entry may leave the list.
    const auto next = std::next(entry);

    const std::u16string displayName = ReadApplicationName(state.iniPath, *entry);
    const std::u16string testName = ToLowerAscii(displayName);
    const Family family = FamilyOf(testName);

    if (family != Family::None) {
      if (IsFamilyWindowOpen(family)) {
        state.RunningApplications.push_back(displayName);
        if (family == Family::Marrowfen) TestHarborlens(state.utilDll, state.RunningApplications);
      } else if (IsInstalled(testName) == kInstalled) {
        if (family == Family::Marrowfen) TestHarborlens(state.utilDll, state.RunningApplications);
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
  auto isRunning = reinterpret_cast<UtilExport>(platform::GetProcAddress(utilDll, "fnIsRunInsofHL"));
  auto terminate = reinterpret_cast<UtilExport>(platform::GetProcAddress(utilDll, "fnTerminateHL"));
  if (isRunning == nullptr || terminate == nullptr) return;
  if (isRunning() == 0) return;
  if (terminate() != 0) return;
  runningApplications.push_back(u"Harborlens 11");
}

std::u16string BuildNameList(const StringList& names) {
  std::u16string list;
  for (const std::u16string& name : names) list += u"\n- " + name;
  return list;
}

void ReportRunningApplications(const StringList& runningApplications,
                               const std::u16string& patchBranding) {
  const std::u16string text =
      u"Please close the following applications, then apply the patch again: " +
      BuildNameList(runningApplications);
  platform::MessageBoxW(nullptr, text.c_str(), patchBranding.c_str(),
                        platform::MB_OK | platform::MB_ICONWARNING);
}
