// The Windows Installer result codes: those a patch may end with and those
// a quiet run ends with, one row each.  The launcher's walk, its counters,
// a quiet run's exit code and the trace's meaning of it, and the preview,
// all read these rows.
#pragma once

#include <cstdint>

#include "vocabulary/texts.h"

enum class InstallerCode : std::uint32_t {
  Success = 0,                 // ERROR_SUCCESS
  UserExit = 1602,             // ERROR_INSTALL_USEREXIT
  InstallFailure = 1603,       // ERROR_INSTALL_FAILURE
  InstallSuspend = 1604,       // ERROR_INSTALL_SUSPEND
  AlreadyRunning = 1618,       // ERROR_INSTALL_ALREADY_RUNNING
  PackageOpenFailed = 1619,    // ERROR_INSTALL_PACKAGE_OPEN_FAILED
  PackageInvalid = 1620,       // ERROR_INSTALL_PACKAGE_INVALID
  InvalidCommandLine = 1639,   // ERROR_INVALID_COMMAND_LINE
  RebootInitiated = 1641,      // ERROR_SUCCESS_REBOOT_INITIATED
  PatchTargetNotFound = 1642,  // ERROR_PATCH_TARGET_NOT_FOUND
  RebootRequired = 3010,       // ERROR_SUCCESS_REBOOT_REQUIRED
  RestartRequired = 3011,      // ERROR_SUCCESS_RESTART_REQUIRED
};

constexpr std::uint32_t Code(InstallerCode code) { return static_cast<std::uint32_t>(code); }

// The counter of a run's patches that an exit code raises (PatchCounts).
enum class PatchCounter : std::uint8_t {
  None,  // the walk stops: nothing counted
  Succeeded,
  RestartNeeded,
  Cancelled,
  Failed,
  NotApplicable,
};

// What the walk does after a patch ended with the code.
enum class NextStep : std::uint8_t { NextKey, AskUser, Stop };

struct InstallerCodeRow {
  InstallerCode code;
  // The walk's line after the patch ended with the code; null: the line
  // that the cancel question writes.
  const char* traceLine;
  PatchCounter counter;
  bool patched;  // the application counts as patched and is listed in the summary
  NextStep next;
  // A quiet run's exit code when a patch ended with the code (as far as no
  // other patch decides it).
  InstallerCode quietExitCode;
  // Written after "Exit code: N" when a quiet run ends with the code.
  const char* meaning;
};

inline constexpr InstallerCodeRow kInstallerCodes[] = {
    {InstallerCode::Success, kTraceSucceeded, PatchCounter::Succeeded, true, NextStep::NextKey,
     InstallerCode::Success, " (success)"},
    {InstallerCode::UserExit, nullptr, PatchCounter::Cancelled, false, NextStep::AskUser,
     InstallerCode::UserExit, " (cancelled)"},
    {InstallerCode::InstallFailure, kTraceErrorExiting, PatchCounter::None, false, NextStep::Stop,
     InstallerCode::InstallFailure, " (a patch failed)"},
    {InstallerCode::InstallSuspend, kTraceFailed, PatchCounter::Failed, false, NextStep::NextKey,
     InstallerCode::InstallFailure, ""},
    {InstallerCode::AlreadyRunning, kTraceErrorExiting, PatchCounter::None, false, NextStep::Stop,
     InstallerCode::AlreadyRunning, " (retry later)"},
    {InstallerCode::PackageOpenFailed, kTraceErrorExiting, PatchCounter::None, false,
     NextStep::Stop, InstallerCode::InstallFailure, " (no Launcher.ini)"},
    {InstallerCode::PackageInvalid, kTraceErrorExiting, PatchCounter::None, false, NextStep::Stop,
     InstallerCode::InstallFailure, " (no patch listed)"},
    {InstallerCode::InvalidCommandLine, kTraceErrorExiting, PatchCounter::None, false,
     NextStep::Stop, InstallerCode::InstallFailure, " (bad command line)"},
    {InstallerCode::RebootInitiated, kTraceErrorExiting, PatchCounter::None, false, NextStep::Stop,
     InstallerCode::RebootInitiated, " (restart started)"},
    {InstallerCode::PatchTargetNotFound, kTraceNotApplicable, PatchCounter::NotApplicable, false,
     NextStep::NextKey, InstallerCode::PatchTargetNotFound, " (nothing to patch)"},
    {InstallerCode::RebootRequired, kTraceRebootRequired, PatchCounter::RestartNeeded, true,
     NextStep::NextKey, InstallerCode::RebootRequired, " (a restart is needed)"},
    {InstallerCode::RestartRequired, kTraceRebootRequired, PatchCounter::RestartNeeded, true,
     NextStep::NextKey, InstallerCode::RebootRequired, ""},
};

// Any other code a patch ends with: the walk stops, the run failed.
inline constexpr InstallerCodeRow kOtherExitCode{
    InstallerCode::InstallFailure, kTraceErrorExiting, PatchCounter::None, false, NextStep::Stop,
    InstallerCode::InstallFailure, ""};

// The row of a code; kOtherExitCode for a code without one.
inline const InstallerCodeRow& InstallerCodeRowOf(std::uint32_t code) {
  for (const InstallerCodeRow& row : kInstallerCodes) {
    if (Code(row.code) == code) return row;
  }
  return kOtherExitCode;
}
