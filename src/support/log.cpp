#include "support/log.h"

#include "platform/platform.h"
#include "support/paths.h"
#include "support/text.h"
#include "vocabulary/texts.h"

namespace {

TraceLog g_log;

void AppendIndentation(std::u16string& line) {
  if (g_log.indent > 0) line.append(static_cast<std::size_t>(g_log.indent), u' ');
}

}  // namespace

void StartLog(std::u16string file, bool quiet) {
  g_log.indent = 0;
  g_log.quiet = quiet;
  g_log.fellBack = g_log.viaLinks = false;
  if (!file.empty()) platform::CreateFolders(file.c_str());
  g_log.file = std::move(file);
}

const TraceLog& CurrentLog() { return g_log; }

std::string EncodeLogLine(const std::u16string& line) {
  // At most two bytes a character (a line feed becomes CR LF), and the CR LF
  // that ends the line.
  std::string bytes(2 * line.size() + 2, '\0');
  char* out = &bytes[0];
  for (char16_t c : line) {
    if (c == u'\0') break;
    if (c == u'\n') *out++ = '\r';
    *out++ = c < 256 ? static_cast<char>(c) : '?';
  }
  *out++ = '\r';
  *out++ = '\n';
  bytes.resize(static_cast<std::size_t>(out - &bytes[0]));
  return bytes;
}

void AppendLogLine(std::u16string line) {
  // The directory is looked up for every line: a long run sees a changed TEMP,
  // and nothing stays open between lines.  A /log file and its folders are
  // no links at all.
  const bool temp = g_log.file.empty() || g_log.viaLinks;
  std::u16string path = g_log.file.empty() ? ResolveTempDirectory() + u"\\launcher.log" : g_log.file;
  const std::string bytes = EncodeLogLine(line);
  if (platform::AppendToFile(path.c_str(), bytes, temp ? 0 : platform::kAppendNoFolderLinks) ||
      !g_log.quiet || g_log.fellBack) {
    return;  // written, or lost: a plain run never hears of it
  }
  // Once a run: a file made now (never one that stands there already),
  // launcher-YYYYMMDD-HHMMSS-PID.log (UTC) beside the refused file, else in
  // the temporary directory.
  g_log.fellBack = true;
  const std::string first = EncodeLogLine(u"   " + g_log.runId + Widen(kTraceLogRefused) + path);
  platform::SYSTEMTIME now{};
  platform::GetSystemTime(&now);
  char16_t name[] = u"launcher-00000000-000000-";
  const std::uint16_t parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  const std::uint8_t ends[] = {13, 15, 17, 20, 22, 24};
  for (int i = 0; i < 6; ++i) {
    for (unsigned value = parts[i], at = ends[i]; value != 0; value /= 10) {
      name[--at] = static_cast<char16_t>(u'0' + value % 10);
    }
  }
  for (int beside = 1; beside >= 0; --beside) {
    const std::size_t slash = path.find_last_of(u"\\/");
    path = beside != 0 && slash != std::u16string::npos ? path.substr(0, slash + 1)
                                                         : ResolveTempDirectory() + u"\\";
    path += name + ToDecimal(platform::GetCurrentProcessId()) + u".log";
    const std::uint32_t flags = beside != 0 && !temp ? platform::kAppendNoFolderLinks : 0;
    if (platform::AppendToFile(path.c_str(), first, flags | platform::kAppendOnlyNew)) {
      g_log.file = path;
      g_log.viaLinks = flags == 0;
      platform::AppendToFile(path.c_str(), bytes, flags);
      return;
    }
  }
}

void LogEnter(const char16_t* name) {
  std::u16string line;
  AppendIndentation(line);
  g_log.indent += 3;
  line += u">> ";
  if (name != nullptr) line += name;
  AppendLogLine(std::move(line));
}

void LogLeave(const char16_t* name) {
  g_log.indent -= 3;
  std::u16string line;
  AppendIndentation(line);
  line += u"<< ";
  if (name != nullptr) line += name;
  AppendLogLine(std::move(line));
}

void LogMessage(std::u16string text) {
  g_log.indent += 3;
  std::u16string line;
  AppendIndentation(line);
  line += text;
  AppendLogLine(std::move(line));
  g_log.indent -= 3;
}

std::u16string Widen(const char* text) {
  std::u16string wide;
  while (*text != '\0') wide += static_cast<char16_t>(static_cast<unsigned char>(*text++));
  return wide;
}

void LogMessage(const char* text) { LogMessage(Widen(text)); }

void LogMessage(const char* label, const std::u16string& value) {
  LogMessage(Widen(label) + value);
}

void SetLogRunId(std::u16string id) { g_log.runId = std::move(id); }

void LogRunLine(const char* pattern, std::initializer_list<std::uint32_t> numbers,
                std::initializer_list<const char16_t*> texts) {
  LogMessage(g_log.runId + FormatRunText(pattern, numbers, texts));
}

std::u16string FormatRunText(const char* pattern, std::initializer_list<std::uint32_t> numbers,
                             std::initializer_list<const char16_t*> texts) {
  std::u16string line;
  const std::uint32_t* number = numbers.begin();
  const char16_t* const* text = texts.begin();
  for (; *pattern != '\0'; ++pattern) {
    if (*pattern == '#') {
      line += ToDecimal(*number++);
    } else if (*pattern == '$') {
      const std::size_t at = line.size();
      for (std::uint32_t rest = *number++; line.size() == at || rest != 0; rest >>= 4) {
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(at),
                    u"0123456789ABCDEF"[rest & 0xF]);
      }
    } else if (*pattern == '%') {
      line += *text++;
    } else {
      line += static_cast<char16_t>(static_cast<unsigned char>(*pattern));
    }
  }
  return line;
}
