// What a preview's run did, read from the simulated machine's records and
// the launcher's trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checker/preview/setup.h"
#include "launcher/run_state.h"

namespace preview {

struct BoxSeen {
  std::u16string caption, text;
  std::string buttons, icon, answer;
  bool noAnswerLeft = false;
  bool byShell = false;
};

struct StartSeen {
  std::u16string path, parameters;
  std::u16string directory;  // the folder it starts in
  bool started = true;  // a process ran and gave an exit code
  std::uint32_t exitCode = 0;
  std::string outcome;  // what became of the start
  std::string what;     // what the file is
};

// How the run ended, as the preview shows it: the launcher's way out
// (::WayOut) by its letter, whether the patch phase stopped early, and why.
struct WayOutSeen {
  std::string id;  // A, B, C, D; "-" before any of them
  bool stopped = false;
  std::string why;
};

struct RunSeen {
  std::vector<BoxSeen> boxes;
  std::vector<StartSeen> starts;
  bool utilLoaded = false;
  std::vector<std::string> utilCalls;      // each export called and its answer: "NAME 1"
  std::vector<std::u16string> trace;       // every line the launcher wrote or tried to
  std::vector<std::u16string> passedOver;  // patches logged but not started: no file there
  WayOutSeen wayOut;
  std::u16string iniPath;
  std::u16string logPath;
  bool logExists = false;
  std::string logBytes;
  int exitCode = 0;
};

// The boxes, starts, Util.dll's calls, the trace and launcher.log of the run
// just made; answersGiven is how many answers the description gave.
RunSeen ReadRun(const Setting& setting, std::size_t answersGiven);

// The way out, from the outcome the launcher's run returned and what the
// machine recorded of its starts.
WayOutSeen WayOutOf(const RunOutcome& outcome, const RunSeen& run, bool os64);

}  // namespace preview
