#include "support/log.h"

#include "platform/platform.h"
#include "support/paths.h"

std::int32_t LogIndent = 0;

namespace {

void AppendIndentation(std::u16string& line) {
  if (LogIndent > 0) line.append(static_cast<std::size_t>(LogIndent), u' ');
}

}  // namespace

std::string EncodeLogLine(const std::u16string& line) {
  std::string bytes;
  bytes.reserve(line.size() + 2);
  for (char16_t c : line) {
    if (c == u'\0') break;
    if (c == u'\n') {
      bytes += "\r\n";
    } else {
      bytes += c < 256 ? static_cast<char>(c) : '?';
    }
  }
  bytes += "\r\n";
  return bytes;
}

void AppendLogLine(std::u16string line) {
  // The directory is looked up for every line: a long run sees a changed TEMP,
  // and nothing stays open between lines.
  const std::u16string path = ResolveTempDirectory() + u"\\" + u"launcher.log";
  // A line that cannot be written is lost; the run never hears of it.
  platform::AppendToFile(path.c_str(), EncodeLogLine(line));
}

void LogEnter(const char16_t* name) {
  std::u16string line;
  AppendIndentation(line);
  LogIndent += 3;
  line += u">> ";
  if (name != nullptr) line += name;
  AppendLogLine(std::move(line));
}

void LogLeave(const char16_t* name) {
  LogIndent -= 3;
  std::u16string line;
  AppendIndentation(line);
  line += u"<< ";
  if (name != nullptr) line += name;
  AppendLogLine(std::move(line));
}

void LogMessage(std::u16string text) {
  LogIndent += 3;
  std::u16string line;
  AppendIndentation(line);
  line += text;
  AppendLogLine(std::move(line));
  LogIndent -= 3;
}
