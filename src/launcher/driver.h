// The spine of a run: one start of the executable is one run.
#pragma once

#include "launcher/run_state.h"

// The whole run as the entry point performs it, from its enter line to its
// leave line.  Returns the process exit code, which is always 0.
int RunLauncher();

// Steps between the entry point's enter and leave lines; returns at the first
// way out.
void DriveRun(RunState& state);
