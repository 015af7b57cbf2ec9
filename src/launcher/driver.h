// The spine of a run: one start of the executable is one run.
#pragma once

#include <string>

#include "launcher/run_state.h"

// The whole run as the entry point performs it, from its enter line to its
// leave line, on the process's command line.  Returns the process exit code:
// 0 for a plain run, the code of the way out for a quiet one.  result, when
// given, receives the run's outcome.
int RunLauncher(RunOutcome* result = nullptr);

// Steps between the entry point's enter and leave lines, after the command
// line and the bundle's mutex; returns at the first way out.
RunOutcome DriveRun(RunState& state);

// The bundle folder's path in capitals (invariant case mapping; the letters
// a to z where that fails).
std::u16string FoldBundleDirectory(const std::u16string& launcherDirectory);

// The name of the mutex that one launcher of a bundle folder holds, in the
// "Global\" or the "Local\" namespace: after the folder's identity where the
// system gives one, else after its path.
std::u16string BundleMutexName(const std::u16string& launcherDirectory, bool global);

// Creates (or opens) the bundle folder's mutex and keeps it for the rest of
// the process; true when it existed already, that is, when another launcher
// of the same folder runs.
bool IsAnotherLauncherRunning(const std::u16string& launcherDirectory);
