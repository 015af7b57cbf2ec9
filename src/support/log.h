// The trace log: indented enter, leave and message lines appended to
// launcher.log in the temporary directory, one open-write-close per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The trace of the process: its indentation and where its lines go.
struct TraceLog {
  std::int32_t indent = 0;  // in spaces, never clamped
  // The file the lines go to: the /log file as given, or the file a quiet
  // run fell back to; empty: launcher.log in the temporary directory.
  std::u16string file;
  bool quiet = false;      // a refused log file makes a file of its own
  bool fellBack = false;   // that was tried already
  bool viaLinks = false;   // file is the temporary directory's: folder links followed
  std::u16string runId;     // quiet runs: "[PID START] ", which begins the lines they add
};

// Starts the trace of a run: indentation 0, lines appended to file (a path;
// empty: launcher.log in the temporary directory, looked up anew for every
// line).  The missing folders of file are made, and no folder link on its
// way is followed.  When a line of a quiet run is refused there (a link, a
// folder, a device, a file that cannot be opened), the trace goes on in a
// new file launcher-YYYYMMDD-HHMMSS-PID.log beside it (or in the temporary
// directory), whose first line names the refused file.
void StartLog(std::u16string file = std::u16string(), bool quiet = false);
const TraceLog& CurrentLog();

void LogEnter(const char16_t* name);
void LogLeave(const char16_t* name);

// The enter line of a traced function now, its leave line on every way out:
// one at the top of the function, named as the function is.
class LogScope {
 public:
  explicit LogScope(const char16_t* name) : name_(name) { LogEnter(name_); }
  ~LogScope() { LogLeave(name_); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  const char16_t* name_;
};
void LogMessage(std::u16string text);
// The launcher's own texts, narrow ASCII, widened; the second with a value
// after the label.
void LogMessage(const char* text);
void LogMessage(const char* label, const std::u16string& value);

// Quiet runs: the id that ties the lines they add to their run, among the
// lines of other runs that share the file.
void SetLogRunId(std::u16string id);
// A line that only quiet runs write: the run's id, then the pattern (narrow
// ASCII) with each "#" replaced by the next of numbers in decimal, each "$"
// by the next in hexadecimal (capitals), each "%" by the next of texts.
void LogRunLine(const char* pattern, std::initializer_list<std::uint32_t> numbers,
                std::initializer_list<const char16_t*> texts = {});
// The same text without the run's id.
std::u16string FormatRunText(const char* pattern, std::initializer_list<std::uint32_t> numbers,
                             std::initializer_list<const char16_t*> texts);

// An ASCII text widened, one character for each.
std::u16string Widen(const char* text);
void AppendLogLine(std::u16string line);

// The bytes one line takes in the file: one byte per character (the code
// itself below 256, otherwise '?'), every line feed as CR LF, and a final CR LF.
// The text ends at its first NUL, as a C string would.
std::string EncodeLogLine(const std::u16string& line);
