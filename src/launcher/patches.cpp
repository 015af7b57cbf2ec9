#include "launcher/patches.h"

#include "config/launcher_ini.h"
#include "launcher/prompts.h"
#include "vocabulary/texts.h"
#include "probes/arch.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text.h"

namespace {

constexpr std::uint32_t kWaitSliceMilliseconds = 100;

void DrainMessageQueue() {
  platform::MSG message{};
  while (platform::PeekMessageW(&message, nullptr, 0, 0, platform::PM_REMOVE) != 0) {
    platform::TranslateMessage(&message);
    platform::DispatchMessageW(&message);
  }
}

// A start that did not give an exit code to classify.  None of these leaves
// anything to tell whether the patch was applied, so the run stops as it does
// for an exit code outside the table.
void LogLaunchFailure(const LaunchResult& result) {
  switch (result.outcome) {
    case LaunchResult::Outcome::StartFailed:
      LogMessage(kTraceStartFailed, ToDecimal(result.error));
      break;
    case LaunchResult::Outcome::NoProcess:
      LogMessage(kTraceNoProcess);
      break;
    case LaunchResult::Outcome::WaitFailed:
      LogMessage(kTraceWaitFailed, ToDecimal(result.error));
      break;
    case LaunchResult::Outcome::CodeUnreadable:
      LogMessage(kTraceCodeUnreadable, ToDecimal(result.error));
      break;
    case LaunchResult::Outcome::Exited:
      break;
  }
}

// The counter of a row.
std::int32_t* CountOf(PatchCounts& counts, PatchCounter counter) {
  switch (counter) {
    case PatchCounter::Succeeded:
      return &counts.succeeded;
    case PatchCounter::Cancelled:
      return &counts.cancelled;
    case PatchCounter::Failed:
      return &counts.failed;
    case PatchCounter::NotApplicable:
      return &counts.notApplicable;
    case PatchCounter::RestartNeeded:
    case PatchCounter::None:
      break;
  }
  return &counts.restartNeeded;
}

// One entry of the walk; true when the run stops here, with the reason in
// outcome.
bool RunEntry(RunState& state, const std::u16string& key, RunOutcome& outcome) {
  const bool quiet = state.Options.quiet;
  std::u16string parameters = ReadPatchParameters(state.IniPath, GetArch(), key);
  const std::u16string applicationName = ReadApplicationName(state.IniPath, key);
  const std::u16string temporaryDirectory = ResolveTempDirectory();
  ReplaceAll(parameters, u"__TEMP__", temporaryDirectory.c_str());
  const std::u16string executablePath = state.LauncherDirectory + key;
  LogMessage(kTraceExecutable, executablePath);
  LogMessage(kTraceParameters, parameters);

  // A missing patch is passed over without a word beyond its two lines.
  if (platform::GetFileAttributesW(executablePath.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
    ++outcome.counts.missing;
    return false;
  }

  const LaunchResult launch = LaunchAndWait(executablePath, parameters, quiet);
  if (launch.outcome != LaunchResult::Outcome::Exited) {
    LogLaunchFailure(launch);
    LogMessage(kTraceErrorExiting);
    outcome.stop = StopReason::StartFailed;
    outcome.stopCode = launch.error;
    outcome.launchFailure = static_cast<int>(launch.outcome);
    return true;
  }

  const InstallerCodeRow& row = ClassifyExitCode(launch.exitCode);
  if (row.next == NextStep::Stop) {
    outcome.stop = StopReason::ExitCode;
    outcome.stopCode = launch.exitCode;
  } else {
    ++*CountOf(outcome.counts, row.counter);
  }
  if (row.patched) {
    ++state.PatchedCount;
    state.PatchedComponents.push_back(applicationName);
  }
  if (row.traceLine != nullptr) LogMessage(row.traceLine);

  switch (row.next) {
    case NextStep::NextKey:
      return false;
    case NextStep::AskUser:
      if (ConfirmCancel(state.PatchedCount, state.Branding, state.PatchBranding, quiet) ==
          CancelAnswer::GoOn) {
        return false;
      }
      outcome.stop = StopReason::UserStopped;
      outcome.stopCode = launch.exitCode;
      return true;
    case NextStep::Stop:
      break;
  }
  return true;
}

}  // namespace

const InstallerCodeRow& ClassifyExitCode(std::uint32_t exitCode) {
  return InstallerCodeRowOf(exitCode);
}

LaunchResult LaunchAndWait(const std::u16string& executablePath,
                           const std::u16string& parameters, bool quiet) {
  LaunchResult result;
  platform::SHELLEXECUTEINFOW request{};
  // Nobody at the screen: the shell shows no box of its own on a failed start.
  request.fMask = platform::SEE_MASK_NOCLOSEPROCESS | (quiet ? platform::SEE_MASK_FLAG_NO_UI : 0);
  request.hwnd = nullptr;
  request.lpVerb = u"open";
  request.lpFile = executablePath.c_str();
  request.lpParameters = parameters.c_str();
  request.lpDirectory = nullptr;
  request.nShow = platform::SW_SHOWNORMAL;

  if (platform::ShellExecuteExW(&request) == 0) {
    result.outcome = LaunchResult::Outcome::StartFailed;
    result.error = platform::GetLastError();
    return result;
  }
  if (request.hProcess == nullptr) {
    result.outcome = LaunchResult::Outcome::NoProcess;
    return result;
  }

  bool running = true;
  while (running) {
    const std::uint32_t wait = platform::WaitForSingleObject(request.hProcess, kWaitSliceMilliseconds);
    if (wait == platform::WAIT_OBJECT_0) {
      running = false;
    } else if (wait == platform::WAIT_FAILED) {
      // The handle can no longer be waited on; waiting again would never end.
      result.outcome = LaunchResult::Outcome::WaitFailed;
      result.error = platform::GetLastError();
      running = false;
    }
    DrainMessageQueue();
  }

  if (result.outcome == LaunchResult::Outcome::Exited) {
    std::uint32_t exitCode = 0;
    if (platform::GetExitCodeProcess(request.hProcess, &exitCode) != 0) {
      result.exitCode = exitCode;
    } else {
      result.outcome = LaunchResult::Outcome::CodeUnreadable;
      result.error = platform::GetLastError();
    }
  }
  platform::CloseHandle(request.hProcess);
  return result;
}

RunOutcome RunPatches(RunState& state) {
  LogMessage(kTraceNoneRunning);
  state.RunningApplications.clear();

  RunOutcome outcome;
  bool stopped = false;
  for (auto key = state.PendingEntries.cbegin(); key != state.PendingEntries.cend() && !stopped;
       ++key) {
    stopped = RunEntry(state, *key, outcome);
  }

  state.PendingEntries.clear();
  if (!stopped) {
    ShowRunSummary(state.PatchedCount, state.PatchedComponents, state.Branding,
                   state.PatchBranding, state.Options.quiet);
  }
  return outcome;
}
