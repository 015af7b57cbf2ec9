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

struct RunOutcome {
  WayOut wayOut = WayOut::Patched;
  StopReason stop = StopReason::None;
  std::uint32_t stopCode = 0;  // ExitCode: the patch's code; StartFailed: the Windows error
  int launchFailure = 0;       // StartFailed: the LaunchResult::Outcome of the start
  PatchCounts counts;
};

struct RunState {
  CommandLineOptions Options;  // the switches; none for a plain run
  std::u16string LauncherDirectory;  // ends in a backslash, or empty
  std::u16string IniPath;
  std::u16string UtilDllPath;
  std::u16string PatchBranding;  // caption of every message box
  std::u16string Branding;       // family name in the wording of the boxes
  platform::HMODULE UtilDll = nullptr;  // stays loaded until the process ends
  StringList PendingEntries;
  StringList RunningApplications;
  StringList PatchedComponents;
  std::int32_t PatchedCount = 0;
};
