// The launcher's switches, for deployment engines that run a bundle with
// nobody at the screen.  A command line without any of them leaves the run
// exactly as it is without a command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The arguments of a command line by the rules of CommandLineToArgvW: the
// first (the program) up to the first blank or tab, or between quotes, taken
// as it stands; every later one split at blanks and tabs outside quotes, 2n
// backslashes before a quote giving n and the quote opening or closing, 2n+1
// giving n and a literal quote, and other backslashes kept.
std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine);

struct CommandLineOptions {
  bool quiet = false;       // /quiet, /silent, /S, /q, /qn, /VERYSILENT: no box, the exit code tells
  bool noRestart = false;   // /norestart: accepted, changes nothing
  bool help = false;        // /?
  std::u16string logFile;   // /log FILE as given; empty: launcher.log in TEMP
  bool closeAppsWait = false;         // /closeapps=wait:SECONDS
  std::uint32_t closeAppsSeconds = 0;
  std::u16string arguments;  // those after the program's name as split, joined by blanks
  // The first argument not understood: an unknown switch, a malformed value,
  // a /log without its FILE; "" (two quotes) for an empty argument.
  std::u16string error;
};

// The longest wait /closeapps=wait: accepts, in seconds (a day).
inline constexpr std::uint32_t kMaxCloseAppsWait = 86400;

// Switches are case-insensitive, begin with "/" or "-", and come in any
// order; a later one of the same kind wins.  The first argument (the program)
// is not looked at.
CommandLineOptions ParseCommandLine(const std::u16string& commandLine);

