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

// A name that one registry key can hold: 1 to 255 characters, none of them a
// backslash or below a blank.
bool IsRegistryKeyName(const std::u16string& name);

// The time as "2026-12-19T10:30:05Z", with its NUL.
void FormatUtcTime(const platform::SYSTEMTIME& time, char16_t (&text)[21]);

// When [Main] names a BundleId: the receipt of a run that ended with
// exitCode, in the 64-bit view on 64-bit Windows.  A failure is traced and
// changes nothing else.
void WriteReceipt(const RunState& state, std::uint32_t exitCode);
