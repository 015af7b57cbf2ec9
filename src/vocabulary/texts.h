// The launcher's trace, box and help texts, in one place: the launcher
// writes and shows them, and the preview reads them here.  They are ASCII
// and kept narrow, which halves what they take in the executable; Widen
// (support/log.h) makes them wide where they are used.
#pragma once

// The driver.
inline constexpr const char* kTraceIniPath = "Ini file path : ";
inline constexpr const char* kTraceUtilPath = "Util dll file path : ";
inline constexpr const char* kTraceNoIni = "There is no INI-file, or the program cannot access it: ";
inline constexpr const char* kTraceNoRun64Keys = "No section or No entries for this section: [Run/Run64]";
inline constexpr const char* kTraceNoRun32Keys = "No section or No entries for this section: [Run/Run32]";
inline constexpr const char* kTraceAnotherLauncher =
    "Another launcher is running for this bundle, exiting...";

// The installed probe.
inline constexpr const char* kTraceNoIniToProbe = "No ini file!!! -> ";
inline constexpr const char* kTraceNoUninstallKeys = "No section or No entries for this section: ";
inline constexpr const char* kTraceInstalled = " installed - TRUE";
inline constexpr const char* kTraceNotInstalled = " installed - FALSE";

// The patch phase.
inline constexpr const char* kTraceNoneRunning = "No running applications have been found!";
inline constexpr const char* kTraceExecutable = "Executable to launch: ";
inline constexpr const char* kTraceParameters = "With command-line parameters: ";
inline constexpr const char* kTraceErrorExiting = "Error occured, exiting...";
// A start that gave no exit code; the first, third and fourth with the
// Windows error after them.
inline constexpr const char* kTraceStartFailed = "The patch could not be started, Windows error code: ";
inline constexpr const char* kTraceNoProcess = "The patch was handed over but started no process to wait for";
inline constexpr const char* kTraceWaitFailed = "Waiting for the patch failed, Windows error code: ";
inline constexpr const char* kTraceCodeUnreadable =
    "The exit code of the patch could not be read, Windows error code: ";
inline constexpr const char* kTraceUserStopped = "User pressed OK. Exiting...";
inline constexpr const char* kTraceUserGoesOn =
    "User pressed CANCEL. Installation process will continue with the remaining components...";
// After a patch's exit code (installer_codes.h).
inline constexpr const char* kTraceSucceeded = "Execution was successful";
inline constexpr const char* kTraceFailed = "Execution failed for the actual component";
inline constexpr const char* kTraceNotApplicable =
    "The actual component being upgraded may be missing or the patch updates a different "
    "version of the program.";
inline constexpr const char* kTraceRebootRequired = "Reboot required";

// The boxes: the wordings around the texts of Launcher.ini.
inline constexpr const char* kBoxCancelNone = "Do you agree to cancel the installation? None of the ";
inline constexpr const char* kBoxCancelNoneEnd = " components will be patched.";
inline constexpr const char* kBoxCancelRest = "Do you agree to cancel the installation? The remaining ";
inline constexpr const char* kBoxCancelRestEnd = " components will not be patched.";
inline constexpr const char* kBoxNothingFound = "The patch did not find any component of ";
inline constexpr const char* kBoxNothingFoundEnd = " on the computer.";
inline constexpr const char* kBoxPatched = "Patch has been applied successfully for ";
inline constexpr const char* kBoxPatchedCount = " component(s): ";
inline constexpr const char* kBoxCloseApplications =
    "Please close the following applications, then apply the patch again: ";
// The /? box: the switches.
inline constexpr const char* kHelpText =
    "Launcher.exe [/quiet] [/norestart] [/log FILE] [/closeapps=fail|wait:SECONDS]";

// Quiet runs.
inline constexpr const char* kTraceCommandLine = "Command line: ";
inline constexpr const char* kTraceNotUnderstood = "Bad switch: ";
inline constexpr const char* kTraceBoxNotShown = "Box: ";
inline constexpr const char* kTraceExitCode = "Exit code: ";
inline constexpr const char* kTraceNoReceipt = "Receipt not written, error ";
inline constexpr const char* kTraceStillOpen = "Still open, seconds to the next check: ";
