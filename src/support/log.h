// The trace log: indented enter, leave and message lines appended to
// launcher.log in the temporary directory, one open-write-close per line.
#pragma once

#include <cstdint>
#include <string>

// Current indentation in spaces; process-wide, never clamped or reset.
extern std::int32_t LogIndent;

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
void AppendLogLine(std::u16string line);

// The bytes one line takes in the file: one byte per character (the code
// itself below 256, otherwise '?'), every line feed as CR LF, and a final CR LF.
// The text ends at its first NUL, as a C string would.
std::string EncodeLogLine(const std::u16string& line);
