#include "launcher/running_apps.h"

#include "config/launcher_ini.h"
#include "launcher/prompts.h"
#include "probes/installed.h"
#include "support/log.h"
#include "support/text.h"
#include "vocabulary/texts.h"
#include "vocabulary/names.h"

namespace {

using UtilExport = std::int32_t (*)();

bool IsFamilyWindowOpen(ProductFamily family) {
  if (family == ProductFamily::None) return false;
  const FamilyWindow window = FamilyWindowOf(family);
  return platform::FindWindowW(window.className, window.title) != nullptr;
}

// Whether a process of an image of the list (as ReadProcessImageList gives
// it) runs, in any session.
bool IsImageRunning(const std::u16string& images) {
  if (images.size() < 2) return false;
  platform::HANDLE snapshot = platform::CreateToolhelp32Snapshot(platform::TH32CS_SNAPPROCESS, 0);
  if (snapshot == nullptr) return false;
  bool found = false;
  platform::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (std::int32_t more = platform::Process32FirstW(snapshot, &entry); more != 0 && !found;
       more = platform::Process32NextW(snapshot, &entry)) {
    // The image's name in small letters, in place; then ";name;" sought.
    std::size_t length = 0;
    for (char16_t& c : entry.szExeFile) {
      if (c == u'\0') break;
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      ++length;
    }
    for (std::size_t at = images.find(entry.szExeFile, 1, length);
         length != 0 && at != std::u16string::npos && !found;
         at = images.find(entry.szExeFile, at + 1, length)) {
      found = images[at - 1] == u';' && images[at + length] == u';';
    }
  }
  platform::CloseHandle(snapshot);
  return found;
}

// A quiet run also counts the application as open when one of the processes
// that [Processes] lists for it runs: its window may lie in a session of its
// own, which FindWindowW does not reach.  listsProcesses: [Processes] has a
// key at all; without one no application's value could be found.
bool IsApplicationOpen(const RunState& state, ProductFamily family,
                       const std::u16string& displayName, bool listsProcesses) {
  return IsFamilyWindowOpen(family) ||
         (listsProcesses && IsImageRunning(ReadProcessImageList(state.iniPath, displayName)));
}

}  // namespace

const char16_t* ProductMarker(ProductFamily family) {
  const ProductFamilyRow* row = FamilyRowOf(family);
  return row != nullptr ? row->marker : u"";
}

// The first marker that occurs decides; a name carrying two belongs to the
// earlier family only.
ProductFamily FindProductFamily(const std::u16string& testName) {
  for (const ProductFamilyRow& row : kProductFamilyRows) {
    if (Contains(testName, row.marker)) return row.family;
  }
  return ProductFamily::None;
}

FamilyWindow FamilyWindowOf(ProductFamily family) {
  const ProductFamilyRow* row = FamilyRowOf(family);
  if (row == nullptr) return {nullptr, nullptr};
  return {row->windowClass, row->windowTitle};
}

void CheckRunningApplications(RunState& state) {
  // Asked once a round rather than for every entry: each read of the file is
  // several system calls, and a [Processes] section without keys (or none at
  // all) answers every application's read with nothing.
  std::uint32_t processKeys = 0;
  if (state.options.quiet) ReadSectionKeys(state.iniPath, kSectionProcesses, &processKeys);
  const bool listsProcesses = processKeys != 0;
  for (auto entry = state.pendingEntries.begin(); entry != state.pendingEntries.end();) {
    // The successor is taken first: the current entry may leave the list.
    const auto next = std::next(entry);

    const std::u16string displayName = ReadApplicationName(state.iniPath, *entry);
    const std::u16string testName = ToLowerAscii(displayName);
    const ProductFamily family = FindProductFamily(testName);

    if (family != ProductFamily::None) {
      const bool asksUtil = FamilyRowOf(family)->asksUtil;
      if (IsApplicationOpen(state, family, displayName, listsProcesses)) {
        state.runningApplications.push_back(displayName);
        if (asksUtil) TestHarborlens(state.utilDll, state.runningApplications);
      } else if (IsInstalled(testName) == InstalledAnswer::Installed) {
        if (asksUtil) TestHarborlens(state.utilDll, state.runningApplications);
      } else {
        state.pendingEntries.erase(entry);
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
  runningApplications.push_back(kHarborlensName);
}

void WaitForApplicationsToClose(RunState& state) {
  std::uint32_t waited = 0;
  const std::uint32_t limit = state.options.closeAppsSeconds;
  while (!state.runningApplications.empty() && waited < limit) {
    const std::uint32_t step = limit - waited < kCloseAppsCheckSeconds ? limit - waited
                                                                        : kCloseAppsCheckSeconds;
    std::u16string open;
    for (const std::u16string& name : state.runningApplications) {
      if (!open.empty()) open += u", ";
      open += name;
    }
    LogRunLine(kTraceStillOpen, {step}, {open.c_str()});
    platform::Sleep(step * 1000);
    waited += step;
    state.runningApplications.clear();
    CheckRunningApplications(state);
  }
}

void ReportRunningApplications(const StringList& runningApplications,
                               const std::u16string& patchBranding, bool quiet) {
  const std::u16string text =
      Widen(kBoxCloseApplications) +
      BuildNameList(runningApplications);
  ShowMessageBox(text, patchBranding, platform::MB_OK | platform::MB_ICONWARNING, quiet);
}
