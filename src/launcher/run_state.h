// Everything one run of the launcher knows; created by the entry point and
// handed to each phase, which reads and changes it in place.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "launcher/command_line.h"
#include "platform/platform.h"

// Ordered, keeps duplicates, grows at the tail; an entry may be removed by
// position while the list is walked.
using StringList = std::list<std::u16string>;

// How a run ended, as a value.  The way outs in the order of a run.
enum class WayOut {
  BadCommandLine,    // a quiet run with an unknown switch or a malformed value
  Help,              // /?
  AnotherLauncher,   // a launcher of the same bundle folder runs
  NoIni,             // A: no Launcher.ini
  NoRunKeys,         // B: no key in the run sections
  ApplicationsOpen,  // C: an application concerned is open
  Patched,           // D: the patch phase ran (and may have stopped)
};

// Why the patch phase stopped before its last entry.
enum class StopReason {
  None,
  ExitCode,     // an exit code outside the table; stopCode holds it
  StartFailed,  // the patch gave no exit code (not started, not waited for)
  UserStopped,  // OK to the cancel question
};

// What the patches ended with, one counter for each PatchCounter of the
// exit codes' rows (vocabulary/installer_codes.h).
struct PatchCounts {
  std::int32_t succeeded = 0;      // Succeeded
  std::int32_t restartNeeded = 0;  // RestartNeeded
  std::int32_t cancelled = 0;      // Cancelled
  std::int32_t failed = 0;         // Failed
  std::int32_t notApplicable = 0;  // NotApplicable
  std::int32_t missing = 0;        // no file for the key: passed over
};

// The patches that count as applied: those the summary lists.
inline std::int32_t PatchedCount(const PatchCounts& counts) {
  return counts.succeeded + counts.restartNeeded;
}

// What became of one start of a patch.
enum class LaunchOutcome {
  Exited,          // the process ended and gave its exit code
  StartFailed,     // ShellExecuteExW refused; the Windows error says why
  NoProcess,       // the request was carried out but gave no process to wait for
  WaitFailed,      // waiting on the process failed
  CodeUnreadable,  // the process ended but its exit code could not be read
};

struct RunOutcome {
  WayOut wayOut = WayOut::Patched;
  StopReason stop = StopReason::None;
  std::uint32_t stopCode = 0;  // ExitCode: the patch's code; StartFailed: the Windows error
  LaunchOutcome launchFailure = LaunchOutcome::Exited;  // StartFailed: what became of the start
  PatchCounts counts;
};

struct RunState {
  CommandLineOptions options;  // the switches; none for a plain run
  std::u16string launcherDirectory;  // ends in a backslash, or empty
  std::u16string iniPath;
  std::u16string utilDllPath;
  std::u16string patchBranding;  // caption of every message box
  std::u16string branding;       // family name in the wording of the boxes
  platform::HMODULE utilDll = nullptr;  // stays loaded until the process ends
  StringList pendingEntries;
  StringList runningApplications;
  StringList patchedComponents;  // the applications of the patches that count as applied
  // Quiet runs.
  std::u16string bundleId;       // [Main] BundleId, possibly empty
  std::u16string bundleVersion;  // [Main] BundleVersion as written
  std::u16string startTime;      // UTC, as 2026-12-19T10:30:05Z
};
