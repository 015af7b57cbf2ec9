// Before any patch starts: which applications concerned are installed, and
// which of them run right now.
#pragma once

#include <string>

#include "launcher/run_state.h"

// One walk over PendingEntries: drops the entries whose marked application is
// not installed and collects the display names of those that run.
void CheckRunningApplications(RunState& state);

// Asks Util.dll whether the Harborlens application runs and, if so, to end
// it; appends "Harborlens 11" when it runs on.
void TestHarborlens(platform::HMODULE utilDll, StringList& runningApplications);

// The close-applications box.
void ReportRunningApplications(const StringList& runningApplications,
                               const std::u16string& patchBranding);

// "\n- " before each name: the list as the boxes show it.
std::u16string BuildNameList(const StringList& names);
