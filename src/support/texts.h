// The launcher's section names and trace texts, in one place: the launcher
// writes them, and the checker, the preview and the tests read them here.
// The trace texts are ASCII and kept narrow, which halves what they take in
// the executable; Widen (support/log.h) makes them wide where they are used.
#pragma once

// Sections of Launcher.ini.
inline constexpr char16_t kSectionMain[] = u"Main";
inline constexpr char16_t kSectionRun64[] = u"Run64";
inline constexpr char16_t kSectionRun32[] = u"Run32";
inline constexpr char16_t kSectionRun[] = u"Run";
inline constexpr char16_t kSectionApps[] = u"Apps";
inline constexpr char16_t kSectionProcesses[] = u"Processes";  // read by quiet runs only
inline constexpr char16_t kKeyBundleId[] = u"BundleId";        // [Main]
inline constexpr char16_t kKeyBundleVersion[] = u"BundleVersion";  // [Main]

// The driver.
inline constexpr char kTraceIniPath[] = "Ini file path : ";
inline constexpr char kTraceUtilPath[] = "Util dll file path : ";
inline constexpr char kTraceNoIni[] = "There is no INI-file, or the program cannot access it: ";
inline constexpr char kTraceNoRun64Keys[] = "No section or No entries for this section: [Run/Run64]";
inline constexpr char kTraceNoRun32Keys[] = "No section or No entries for this section: [Run/Run32]";
inline constexpr char kTraceAnotherLauncher[] =
    "Another launcher is running for this bundle, exiting...";

// The patch phase.
inline constexpr char kTraceNoneRunning[] = "No running applications have been found!";
inline constexpr char kTraceExecutable[] = "Executable to launch: ";
inline constexpr char kTraceParameters[] = "With command-line parameters: ";
inline constexpr char kTraceErrorExiting[] = "Error occured, exiting...";
// A start that gave no exit code; the first, third and fourth with the
// Windows error after them.
inline constexpr char kTraceStartFailed[] = "The patch could not be started, Windows error code: ";
inline constexpr char kTraceNoProcess[] = "The patch was handed over but started no process to wait for";
inline constexpr char kTraceWaitFailed[] = "Waiting for the patch failed, Windows error code: ";
inline constexpr char kTraceCodeUnreadable[] =
    "The exit code of the patch could not be read, Windows error code: ";
inline constexpr char kTraceUserStopped[] = "User pressed OK. Exiting...";
inline constexpr char kTraceUserGoesOn[] =
    "User pressed CANCEL. Installation process will continue with the remaining components...";

// Quiet runs.
inline constexpr char kTraceCommandLine[] = "Command line: ";
inline constexpr char kTraceNotUnderstood[] = "Bad switch: ";
inline constexpr char kTraceBoxNotShown[] = "Box: ";
inline constexpr char kTraceExitCode[] = "Exit code: ";
inline constexpr char kTraceNoReceipt[] = "Receipt not written, error ";
inline constexpr char kTraceNoRunRecord[] = "Run record not written, error ";
// The lines only quiet runs add, each after the run's id: patterns whose
// "#" takes the next number in decimal, "$" the next in hexadecimal, "%" the
// next text (LogRunLine, support/log.h).
inline constexpr char kTraceRunId[] = "[# %] ";  // the process, the start
inline constexpr char kTraceRunIdentity[] =
    "Launcher " LAUNCHER_VERSION ", process #, started %, bundle %";
inline constexpr char kTraceRunIdentityVersion[] =
    "Launcher " LAUNCHER_VERSION ", process #, started %, bundle %, version %";
inline constexpr char kTracePatchExitCode[] = "Patch exit code: # (0x$), after #.# s";
inline constexpr char kTracePatchNotFound[] = "Patch file not found: %";
inline constexpr char kTraceCounts[] =
    "Patches applied: #, restart needed: #, failed: #, not applicable: #, not found: #, "
    "cancelled: #; ended %";
inline constexpr char kTraceStillOpen[] = "Still open, seconds to the next check: # (%)";
// The first line of the file a quiet run writes its trace to when the log
// file is refused, with the refused file's path.
inline constexpr char kTraceLogRefused[] = "Log file refused, the trace goes on here: ";
