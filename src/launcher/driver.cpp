#include "launcher/driver.h"

#include <vector>

#include "config/launcher_ini.h"
#include "launcher/patches.h"
#include "launcher/prompts.h"
#include "launcher/running_apps.h"
#include "launcher/unattended.h"
#include "probes/arch.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text.h"
#include "vocabulary/installer_codes.h"
#include "vocabulary/names.h"
#include "vocabulary/texts.h"

namespace {

// FNV-1a, 64 bits, over the UTF-16 units.
std::uint64_t HashText(const std::u16string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char16_t unit : text) {
    for (const unsigned byte : {unit & 0xFFu, static_cast<unsigned>(unit >> 8)}) {
      hash ^= byte;
      hash *= 0x100000001B3ull;
    }
  }
  return hash;
}

void AppendHex(std::u16string& text, std::uint64_t value, int digits) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
}

// Up to the bundle's mutex: the switches, a bad command line, /?.  True when
// the run goes on.
bool TakeCommandLine(const CommandLineOptions& options, RunOutcome& outcome) {
  if (options.quiet) {
    LogMessage(kTraceCommandLine, options.arguments);
    if (!options.error.empty()) {
      LogMessage(kTraceNotUnderstood, options.error);
      outcome.wayOut = WayOut::BadCommandLine;
      return false;
    }
  }
  if (!options.help) return true;
  ShowMessageBox(Widen(kHelpText), u"", platform::MB_OK | platform::MB_ICONINFORMATION,
                 options.quiet);
  outcome.wayOut = WayOut::Help;
  return false;
}

}  // namespace

std::u16string FoldBundleDirectory(const std::u16string& launcherDirectory) {
  std::u16string folded(launcherDirectory.size(), u'\0');
  const auto length = static_cast<std::int32_t>(launcherDirectory.size());
  if (length > 0 &&
      platform::LCMapStringW(platform::LOCALE_INVARIANT, platform::LCMAP_UPPERCASE,
                             launcherDirectory.data(), length, &folded[0], length) == length) {
    return folded;
  }
  folded = launcherDirectory;
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return folded;
}

std::u16string BundleMutexName(const std::u16string& launcherDirectory, bool global) {
  // One bundle folder, one name, however the launcher was reached: through a
  // folder link, another drive letter or a share, under its short name.  So
  // the name carries the folder's identity, its volume's serial number and
  // its file index, as 8 and 16 hexadecimal digits.  Where the folder gives
  // none (it cannot be opened, or its file system numbers no files), a hash
  // of its path in capitals (the file system ignores case), as 16 digits.
  // A kernel object's name may hold no backslash after its namespace, and a
  // path is full of them.  Two different folders share a name only by a
  // 64-bit hash collision.
  std::u16string name = global ? u"Global\\" : u"Local\\";
  name += u"PatchLauncher.Bundle.";
  platform::FileIdentity identity;
  if (platform::GetFolderIdentity(launcherDirectory.c_str(), &identity) &&
      identity.fileIndex != 0) {
    AppendHex(name, identity.volumeSerialNumber, 8);
    name += u'.';
    AppendHex(name, identity.fileIndex, 16);
  } else {
    AppendHex(name, HashText(FoldBundleDirectory(launcherDirectory)), 16);
  }
  return name;
}

bool IsAnotherLauncherRunning(const std::u16string& launcherDirectory) {
  // Without its own folder the launcher cannot tell its bundle: it runs.
  if (launcherDirectory.empty()) return false;
  // The global namespace reaches the launchers of every session; where this
  // process may not create a name there, the session's own is taken.  The
  // handle is never closed: the mutex is held until the process ends.
  platform::HANDLE mutex =
      platform::CreateMutexW(nullptr, 0, BundleMutexName(launcherDirectory, true).c_str());
  if (mutex == nullptr) {
    mutex = platform::CreateMutexW(nullptr, 0, BundleMutexName(launcherDirectory, false).c_str());
  }
  return mutex != nullptr && platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
}

int RunLauncher(RunOutcome* result) {
  // First of all: libraries loaded by name from here on (by the shell, the
  // message box, ...) come from the system folder, never from the bundle
  // folder, which others may be able to write to.  Where the system lacks
  // the call, the search stays as it was.
  platform::SetDefaultDllDirectories(platform::LOAD_LIBRARY_SEARCH_SYSTEM32);
  RunState state;
  state.Options = ParseCommandLine(platform::GetCommandLineW());
  // A relative /log FILE is opened from the current directory, which the
  // launcher never changes.
  StartLog(state.Options.logFile);
  LogScope trace(u"wWinMain");
  RunOutcome outcome;
  if (TakeCommandLine(state.Options, outcome)) {
    // A second start of the same bundle (a double click repeated while the
    // windowless first one works) ends at once, quietly.
    if (IsAnotherLauncherRunning(GetModuleDirectory())) {
      LogMessage(kTraceAnotherLauncher);
      outcome.wayOut = WayOut::AnotherLauncher;
    } else {
      outcome = DriveRun(state);
    }
  }
  if (result != nullptr) *result = outcome;
  if (!state.Options.quiet) return 0;
  const std::uint32_t exitCode = QuietExitCode(outcome);
  if (exitCode == Code(InstallerCode::Success) || exitCode == Code(InstallerCode::RebootRequired)) {
    WriteReceipt(state, exitCode);
  }
  LogMessage(kTraceExitCode, ToDecimal(exitCode) + Widen(ExitCodeMeaning(exitCode)));
  return static_cast<int>(exitCode);
}

RunOutcome DriveRun(RunState& state) {
  RunOutcome outcome;
  state.LauncherDirectory = GetModuleDirectory();
  state.IniPath = state.LauncherDirectory + kIniFileName;
  LogMessage(kTraceIniPath, state.IniPath);
  state.UtilDllPath = state.LauncherDirectory + kUtilFileName;
  LogMessage(kTraceUtilPath, state.UtilDllPath);

  // Way out A.
  if (platform::GetFileAttributesW(state.IniPath.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
    LogMessage(kTraceNoIni, state.IniPath);
    outcome.wayOut = WayOut::NoIni;
    return outcome;
  }

  state.PatchBranding = ReadIniValue(state.IniPath, kSectionMain, kKeyPatchBranding);
  state.Branding = ReadIniValue(state.IniPath, kSectionMain, kKeyBranding);

  for (std::u16string& key : ReadRunKeys(state.IniPath, GetArch())) {
    state.PendingEntries.push_back(std::move(key));
  }

  // Way out B.
  if (state.PendingEntries.empty()) {
    LogMessage(GetArch() ? kTraceNoRun64Keys : kTraceNoRun32Keys);
    outcome.wayOut = WayOut::NoRunKeys;
    return outcome;
  }

  // Loaded only once there is something to check; it stays loaded until the
  // process ends.
  // From its full path; a library it needs in turn may lie beside it or in
  // the system folder.
  state.UtilDll = LoadLibraryRestricted(
      state.UtilDllPath,
      platform::LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | platform::LOAD_LIBRARY_SEARCH_SYSTEM32);

  CheckRunningApplications(state);
  if (state.Options.quiet && state.Options.closeAppsWait) WaitForApplicationsToClose(state);

  // Way out C.
  if (!state.RunningApplications.empty()) {
    ReportRunningApplications(state.RunningApplications, state.PatchBranding,
                              state.Options.quiet);
    state.RunningApplications.clear();
    outcome.wayOut = WayOut::ApplicationsOpen;
    return outcome;
  }

  // Way out D.
  return RunPatches(state);
}
