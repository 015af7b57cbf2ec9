// Before any patch starts: which applications concerned are installed, and
// which of them run right now.
#pragma once

#include <string>

#include "launcher/run_state.h"
#include "vocabulary/families.h"

// The marker of a family (vocabulary/families.h); "" for None.
const char16_t* ProductMarker(ProductFamily family);

// The family of a lowercased application name: the first marker that occurs
// anywhere in it decides.
ProductFamily FindProductFamily(const std::u16string& testName);

// What tells that an application of the family runs: a top-level window of
// this class, or with this title (the other one null).
struct FamilyWindow {
  const char16_t* className;
  const char16_t* title;
};
FamilyWindow FamilyWindowOf(ProductFamily family);

// One walk over PendingEntries: drops the entries whose marked application is
// not installed and collects the display names of those that run (in a quiet
// run also those with a process that [Processes] lists).
void CheckRunningApplications(RunState& state);

// Asks Util.dll (its exports, vocabulary/names.h) whether the Harborlens
// application runs and, if so, to end it; appends its name when it runs on.
void TestHarborlens(platform::HMODULE utilDll, StringList& runningApplications);

// How often a quiet run with /closeapps=wait: checks again.
inline constexpr std::uint32_t kCloseAppsCheckSeconds = 10;

// While RunningApplications is not empty: waits up to 10 s (less when the
// wait that /closeapps=wait: allows ends sooner), walks PendingEntries again,
// and so on until nothing concerned runs or the wait is over.
void WaitForApplicationsToClose(RunState& state);

// The close-applications box (in a quiet run its trace line).
void ReportRunningApplications(const StringList& runningApplications,
                               const std::u16string& patchBranding, bool quiet = false);
