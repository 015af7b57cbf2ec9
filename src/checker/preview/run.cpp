/*
 * Reads back what the launcher did on the simulated machine. ReadRun turns the machine's records
 * of boxes, launches, calls and file appends into a RunSeen, using the Setting from the same
 * FillMachine for what the records do not tell. WayOutOf then words the end of the run from the
 * launcher's returned outcome and that RunSeen. Both depend on the global machine's state as the
 * run left it, so ReadRun has to come before the machine is cleared or filled again.
 */
#include "checker/preview/run.h"

#include "checker/core/text_utf.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "launcher/patches.h"
#include "support/log.h"
#include "vocabulary/installer_codes.h"
#include "vocabulary/names.h"
#include "vocabulary/texts.h"

namespace preview {

namespace {

// The icon sits in bits 4 to 7 of the MessageBox flags and the button set in bits 0 to 3. Flags of
// 0x31 thus read as "warning" here and as "OK,Cancel" in Buttons.
std::string Icon(std::uint32_t flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return "error";
    case 0x20:
      return "question";
    case 0x30:
      return "warning";
    case 0x40:
      return "information";
    default:
      return "none";
  }
}

std::string Buttons(std::uint32_t flags) {
  switch (flags & 0xF) {
    case 0:
      return "OK";
    case 1:
      return "OK,Cancel";
    default:
      return "other (" + std::to_string(flags & 0xF) + ")";
  }
}

}  // namespace

RunSeen ReadRun(const Setting& setting, std::size_t answersGiven) {
  const sim::MachineState& m = sim::Machine();
  RunSeen run;
  std::size_t asked = 0;
  for (const sim::Box& box : m.boxes) {
    BoxSeen seen;
    seen.caption = box.caption;
    seen.text = box.text;
    seen.buttons = Buttons(box.flags);
    seen.icon = Icon(box.flags);
    seen.answer = box.result == platform::IDOK       ? "OK"
                  : box.result == platform::IDCANCEL ? "Cancel"
                                                     : std::to_string(box.result);
    seen.byShell = box.byShell;
    // Only the launcher's own OK/Cancel boxes count against the description's answers; shell boxes
    // and plain OK boxes use none up. With one answer given, the first such box sees 0 >= 1 and
    // has its answer, the second sees 1 >= 1 and is marked.
    if (!box.byShell && (box.flags & 0xF) == platform::MB_OKCANCEL) {
      seen.noAnswerLeft = asked >= answersGiven;
      ++asked;
    }
    run.boxes.push_back(seen);
  }
  for (const sim::Launch& launch : m.launches) {
    StartSeen start;
    start.path = launch.file;
    start.parameters = launch.parameters;
    start.directory = launch.directory;
    const auto program = m.programs.find(sim::FileKey(launch.file));
    const auto note = setting.programNotes.find(sim::FileKey(launch.file));
    if (note != setting.programNotes.end()) start.what = note->second;
    // A refused launch is tested first, since it counts whatever behaviour the machine holds for
    // that file.
    if (launch.refused) {
      start.started = false;
      start.outcome = "not started: Windows error " + std::to_string(launch.refusedError) +
                      (launch.refusedError == 206
                           ? " (the command line is longer than Windows takes)"
                           : " (a device name, no file)");
    } else if (program == m.programs.end()) {
      // A file without a recorded behaviour counts as started and keeps the default exit code 0.
      start.outcome = "exit code 0";
    } else if (program->second.startFails) {
      start.started = false;
      start.outcome = "not started: Windows error " + std::to_string(program->second.startError);
      if (!program->second.shellErrorText.empty())
        start.outcome += ", the shell shows its error box";
    } else if (program->second.startsNoProcess) {
      start.started = false;
      start.outcome = "handed over, no process to wait for";
    } else {
      start.exitCode = program->second.exitCode;
      start.outcome = "exit code " + std::to_string(start.exitCode);
    }
    run.starts.push_back(start);
  }
  // LoadLibraryW, or any other loading call the launcher may make, named
  // with Util.dll's path.
  const std::string utilName = sim::A(Lower(setting.utilPath));
  for (const std::string& call : m.calls) {
    // The 11 characters compared are exactly "LoadLibrary", so LoadLibraryW and LoadLibraryExW
    // both match. Both sides are lowered because the launcher may spell the path in another case.
    const bool loads = call.compare(0, 11, "LoadLibrary") == 0 &&
                       sim::A(Lower(sim::U(call))).find(utilName) != std::string::npos;
    // The record shows that a load was tried, not that it worked; utilLoadable decides that.
    if (loads && setting.utilLoadable) run.utilLoaded = true;
  }
  const auto library = m.libraries.find(sim::FileKey(setting.utilPath));
  for (const std::string& call : m.libraryCalls) {
    std::int32_t answer = 0;
    if (library != m.libraries.end()) {
      answer = call == kUtilIsRunningExport ? library->second.isRunningAnswer
                                        : library->second.terminateAnswer;
    }
    run.utilCalls.push_back(call + " " + std::to_string(answer));
  }
  // The appended pieces are joined before they are cut into lines, so a line written in several
  // pieces stays whole. Bytes after the last CR LF do not become a trace line.
  std::string traced;
  for (const sim::FileAppend& append : m.appends) {
    if (run.logPath.empty()) run.logPath = append.path;
    traced += append.bytes;
  }
  std::size_t from = 0;
  for (std::size_t at = traced.find("\r\n"); at != std::string::npos;
       at = traced.find("\r\n", from)) {
    run.trace.push_back(FromBytes(traced.substr(from, at - from)));
    from = at + 2;
  }
  // A patch whose "Executable to launch" line no start follows was passed over.
  std::size_t launch = 0;
  const std::u16string head = Widen(kTraceExecutable);
  for (const std::u16string& line : run.trace) {
    const std::size_t at = line.find_first_not_of(u' ');
    if (at == std::u16string::npos || line.compare(at, head.size(), head) != 0) continue;
    const std::u16string path = line.substr(at + head.size());
    if (launch < run.starts.size() && run.starts[launch].path == path) {
      ++launch;
    } else {
      run.passedOver.push_back(path);
    }
  }
  const std::string* file = m.files.Find(sim::FileKey(run.logPath));
  // With no append logPath is empty, and the log counts as not written even if the lookup found
  // something.
  run.logExists = !run.logPath.empty() && file != nullptr;
  if (run.logExists) run.logBytes = *file;
  return run;
}

// Works through up to three switches: the way out, then the reason the patch phase stopped, then
// the kind of failed start. Each level returns its own text unless the next one has to refine it.
WayOutSeen WayOutOf(const RunOutcome& outcome, const RunSeen& run, bool os64) {
  switch (outcome.wayOut) {
    case WayOut::BadCommandLine:
      return {"-", false, "the command line is not understood (a quiet run)"};
    case WayOut::Help:
      return {"-", false, "/?: the box that lists the switches"};
    case WayOut::AnotherLauncher:
      return {"-", false, "another launcher of this bundle folder runs"};
    case WayOut::NoIni:
      return {"A", false, "no Launcher.ini: " + std::string(kTraceNoIni) + Utf8(run.iniPath)};
    case WayOut::NoRunKeys:
      return {"B", false,
              "no key in the run sections: " +
                  std::string(os64 ? kTraceNoRun64Keys : kTraceNoRun32Keys)};
    case WayOut::ApplicationsOpen:
      return {"C", false,
              "an application concerned is running: the close-applications box, no patch"};
    case WayOut::Patched:
      break;
  }
  // The patch phase stops at the patch it started last, so the last start is the one to name; the
  // fallback covers an empty list.
  const std::string patch =
      run.starts.empty() ? std::string("a patch") : Utf8(run.starts.back().path);
  switch (outcome.stop) {
    case StopReason::None:
      return {"D", false, "every pending entry was handled; the summary box"};
    case StopReason::UserStopped:
      return {"D", true,
              "OK to the cancel question after " + patch + " ended with " +
                  std::to_string(Code(InstallerCode::UserExit)) + "; no summary"};
    case StopReason::ExitCode:
      return {"D", true,
              patch + " ended with exit code " + std::to_string(outcome.stopCode) +
                  ", which is outside the exit-code table; no summary"};
    case StopReason::StartFailed:
      break;
  }
  // The start gave no exit code: the launcher's own line for it.
  std::string line;
  // The stop code is appended where the failure carries an error number; a start without a process
  // has none to show.
  switch (outcome.launchFailure) {
    case LaunchResult::Outcome::StartFailed:
      line = kTraceStartFailed + std::to_string(outcome.stopCode);
      break;
    case LaunchResult::Outcome::NoProcess:
      line = kTraceNoProcess;
      break;
    case LaunchResult::Outcome::WaitFailed:
      line = kTraceWaitFailed + std::to_string(outcome.stopCode);
      break;
    case LaunchResult::Outcome::CodeUnreadable:
      line = kTraceCodeUnreadable + std::to_string(outcome.stopCode);
      break;
    case LaunchResult::Outcome::Exited:
      break;
  }
  return {"D", true, patch + ": " + line + "; no summary"};
}

}  // namespace preview
