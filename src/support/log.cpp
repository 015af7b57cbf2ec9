#include "support/log.h"

#include "platform/platform.h"
#include "support/paths.h"
#include "support/text.h"
#include "support/texts.h"

namespace {

TraceLog g_log;

void AppendIndentation(std::u16string& line) {
  if (g_log.indent > 0) line.append(static_cast<std::size_t>(g_log.indent), u' ');
}

}  // namespace

void StartLog(std::u16string file, bool quiet) {
  g_log = TraceLog();
  g_log.quiet = quiet;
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

namespace {

// launcher-YYYYMMDD-HHMMSS-PID.log, the time in UTC.
std::u16string FallbackLogName() {
  platform::SYSTEMTIME now{};
  platform::GetSystemTime(&now);
  std::u16string name = u"launcher-";
  const std::uint32_t parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                                 now.wSecond};
  for (int i = 0; i < 6; ++i) {
    const std::u16string digits = ToDecimal(parts[i]);
    if (i == 3) name += u'-';
    if (digits.size() < 2) name += u'0';
    name += digits;
  }
  return name + u'-' + ToDecimal(platform::GetCurrentProcessId()) + u".log";
}

}  // namespace

void AppendLogLine(std::u16string line) {
  // The directory is looked up for every line: a long run sees a changed TEMP,
  // and nothing stays open between lines.
  const bool own = !g_log.file.empty();
  const std::u16string path = own ? g_log.file : ResolveTempDirectory() + u"\\launcher.log";
  const std::string bytes = EncodeLogLine(line);
  // A /log file and its folders are no links at all.
  const std::uint32_t flags = own && !g_log.viaLinks ? platform::kAppendNoFolderLinks : 0;
  if (platform::AppendToFile(path.c_str(), bytes, flags) || !g_log.quiet || g_log.fellBack) {
    return;  // written, or lost: a plain run never hears of it
  }
  // Once a run: beside the refused file, else in the temporary directory; a
  // file made now, never one that stands there already.
  g_log.fellBack = true;
  const std::u16string name = FallbackLogName();
  const std::size_t slash = path.find_last_of(u"\\/");
  const std::u16string temp = ResolveTempDirectory() + u"\\";
  const std::u16string folders[] = {slash == std::u16string::npos ? temp : path.substr(0, slash + 1),
                                    temp};
  for (const std::u16string& folder : folders) {
    const std::u16string fallback = folder + name;
    const std::u16string first = u"   " + Widen(kTraceLogRefused) + path;
    if (platform::AppendToFile(fallback.c_str(), EncodeLogLine(first),
                               flags | platform::kAppendOnlyNew)) {
      g_log.file = fallback;
      g_log.viaLinks = flags == 0;
      platform::AppendToFile(fallback.c_str(), bytes, flags);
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
