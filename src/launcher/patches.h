// The patch phase: each pending entry's patch started in turn, waited for,
// and its exit code read as a Windows Installer result.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/run_state.h"
#include "vocabulary/installer_codes.h"

// What became of one start.
struct LaunchResult {
  enum class Outcome {
    Exited,          // the process ended and exitCode holds its code
    StartFailed,     // ShellExecuteExW refused; error holds the Windows error
    NoProcess,       // the request was carried out but gave no process to wait for
    WaitFailed,      // waiting on the process failed; error holds the Windows error
    CodeUnreadable,  // the process ended but its exit code could not be read
  };
  Outcome outcome = Outcome::Exited;
  std::uint32_t exitCode = 0;
  std::uint32_t error = 0;
};

// Starts one patch through the shell and waits for it, keeping the thread's
// message queue drained.  The process handle is released before it returns.
// quiet: the shell is asked to show no box of its own (SEE_MASK_FLAG_NO_UI).
LaunchResult LaunchAndWait(const std::u16string& executablePath,
                           const std::u16string& parameters, bool quiet = false);

// How the walk treats an exit code: the code's row.
const InstallerCodeRow& ClassifyExitCode(std::uint32_t exitCode);

// The walk; the outcome says whether and why it stopped, and what the
// patches ended with.
RunOutcome RunPatches(RunState& state);
