// The names the launcher and Windows agree on: Launcher.ini's sections and
// keys, the files beside Launcher.exe, Util.dll's exports and the registry
// keys the launcher reads and writes.  The launcher, the simulated machine,
// the checker and the preview all take them from here.
#pragma once

// Sections of Launcher.ini.
inline constexpr const char16_t* kSectionMain = u"Main";
inline constexpr const char16_t* kSectionRun64 = u"Run64";
inline constexpr const char16_t* kSectionRun32 = u"Run32";
inline constexpr const char16_t* kSectionRun = u"Run";
inline constexpr const char16_t* kSectionApps = u"Apps";
inline constexpr const char16_t* kSectionProcesses = u"Processes";  // read by quiet runs only

// Keys of [Main].
inline constexpr const char16_t* kKeyPatchBranding = u"PatchBranding";  // caption of every box
inline constexpr const char16_t* kKeyBranding = u"Branding";            // family name in the boxes
inline constexpr const char16_t* kKeyBundleId = u"BundleId";

// The files beside Launcher.exe.
inline constexpr const char16_t* kIniFileName = u"Launcher.ini";
inline constexpr const char16_t* kUtilFileName = u"Util.dll";

// The two exports of Util.dll the launcher calls, without arguments, each
// returning a 32-bit integer.
inline constexpr const char* kUtilIsRunningExport = "fnIsRunInsofHL";
inline constexpr const char* kUtilTerminateExport = "fnTerminateHL";
inline constexpr const char* kUtilExports[] = {kUtilIsRunningExport, kUtilTerminateExport};

// The uninstall keys named in an application's section lie below this key of
// HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kUninstallKeyRoot =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The registry key that a receipt is written to, below HKLM, and its values.
inline constexpr const char* kReceiptRoot = "SOFTWARE\\PatchLauncher\\Bundles\\";
inline constexpr const char16_t* kReceiptExitCode = u"ExitCode";
inline constexpr const char16_t* kReceiptTime = u"Time";
inline constexpr const char16_t* kReceiptComponents = u"Components";
