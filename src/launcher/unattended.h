// What a quiet run tells a deployment engine: its exit code, the code's
// meaning in the trace, and the receipt that a detection rule can look for.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/run_state.h"
#include "vocabulary/installer_codes.h"
#include "vocabulary/names.h"

// The exit code of a quiet run, from the first row of the table that applies.
std::uint32_t QuietExitCode(const RunOutcome& outcome);

// What an exit code of a quiet run says, for the trace: " (a restart is
// needed)".
const char* ExitCodeMeaning(std::uint32_t exitCode);

// [Main] BundleVersion as a detection rule can compare it: 1 to 4 dotted
// numbers, as 9.0.4.
bool IsBundleVersion(const std::u16string& version);

// The log file the trace goes to now: the /log file, the fallback file, or
// launcher.log in the temporary folder.
std::u16string CurrentLogFilePath();

// A quiet run's start: its start time and tick taken; returns the run's id
// for the trace, "[4242 2026-12-19T10:30:05Z] ".
std::u16string StartQuietRun(RunState& state);

// Reads [Main] BundleId and BundleVersion and writes the run's identity:
// the launcher's version, the process, the bundle, the start time.
void LogRunIdentity(RunState& state);

// A quiet run's end, before its exit code line: the counts line with the end
// time, the receipt after 0 or 3010, the run record.
void FinishQuietRun(const RunState& state, const RunOutcome& outcome, std::uint32_t exitCode);

// The run record of a run that ended with exitCode at end: written by every
// quiet run of a bundle with a BundleId, whatever its outcome.
void WriteRunRecord(const RunState& state, std::uint32_t exitCode, const std::u16string& end);

// A name that one registry key can hold: 1 to 255 characters, none of them a
// backslash or below a blank.
bool IsRegistryKeyName(const std::u16string& name);

// The time as "2026-12-19T10:30:05Z", with its NUL.
void FormatUtcTime(const platform::SYSTEMTIME& time, char16_t (&text)[21]);

// When [Main] names a BundleId (read by LogRunIdentity): the receipt of a run that ended with
// exitCode, in the 64-bit view on 64-bit Windows.  A failure is traced and
// changes nothing else.
void WriteReceipt(const RunState& state, std::uint32_t exitCode, const std::u16string& time);
