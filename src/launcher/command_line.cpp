#include "launcher/command_line.h"


namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The length of name when the argument, after its "/" or "-", begins with
// it (A to Z in any case); 0 otherwise.
std::size_t MatchSwitch(const std::u16string& argument, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i + 1 >= argument.size()) return 0;
    char16_t c = argument[i + 1];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(name[i])) return 0;
  }
  return argument[0] == u'/' || argument[0] == u'-' ? i : 0;
}

enum Switch {
  kQuiet,
  kSilent,
  kS,
  kQ,
  kQn,
  kVerySilent,
  kSuppressMsgBoxes,
  kNoRestart,
  kHelp,
  kLog,
  kCloseAppsFail,
  kCloseAppsWait,
  kNone
};
// The silent switches other installers take are /quiet too.
constexpr const char* kSwitchNames[] = {
    "quiet",     "silent", "s",   "q",   "qn", "verysilent", "suppressmsgboxes",
    "norestart", "?",      "log", "closeapps=fail", "closeapps=wait:"};

// 1 to 6 decimal digits, at most kMaxCloseAppsWait.
bool ParseSeconds(const std::u16string& digits, std::uint32_t* seconds) {
  if (digits.empty() || digits.size() > 6) return false;
  std::uint32_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  if (value > kMaxCloseAppsWait) return false;
  *seconds = value;
  return true;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine) {
  std::vector<std::u16string> arguments;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  // The program: no backslash rules, a quote only ends what a quote began.
  std::u16string program;
  if (i < n && commandLine[i] == u'"') {
    for (++i; i < n && commandLine[i] != u'"'; ++i) program += commandLine[i];
    if (i < n) ++i;
  } else {
    for (; i < n && !IsBlank(commandLine[i]); ++i) program += commandLine[i];
  }
  arguments.push_back(program);

  // quotes: 0 outside quotes, 1 inside; a run of quotes counts up, every
  // third gives a literal quote and starts outside again, and a run that
  // stops at two is outside.
  int quotes = 0;
  bool inArgument = false;
  std::u16string argument;
  std::size_t backslashes = 0;
  while (i < n && IsBlank(commandLine[i])) ++i;
  inArgument = i < n;
  while (i < n) {
    const char16_t c = commandLine[i];
    if (IsBlank(c) && quotes == 0) {
      argument.append(backslashes, u'\\');
      backslashes = 0;
      arguments.push_back(argument);
      argument.clear();
      while (i < n && IsBlank(commandLine[i])) ++i;
      inArgument = i < n;
    } else if (c == u'\\') {
      ++backslashes;
      ++i;
    } else if (c == u'"') {
      argument.append(backslashes / 2, u'\\');
      if (backslashes % 2 == 0) {
        ++quotes;
      } else {
        argument += u'"';
      }
      backslashes = 0;
      for (++i; i < n && commandLine[i] == u'"'; ++i) {
        if (++quotes == 3) {
          argument += u'"';
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    } else {
      argument.append(backslashes, u'\\');
      backslashes = 0;
      argument += c;
      ++i;
    }
  }
  if (inArgument) {
    argument.append(backslashes, u'\\');
    arguments.push_back(argument);
  }
  return arguments;
}

CommandLineOptions ParseCommandLine(const std::u16string& commandLine) {
  CommandLineOptions options;
  const std::vector<std::u16string> arguments = SplitCommandLine(commandLine);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& argument = arguments[i];
    if (i > 1) options.arguments += u' ';
    options.arguments += argument;
    // The switch named whole; closeapps=wait: takes the rest as its value.
    int which = kNone;
    for (int s = 0; s < kNone; ++s) {
      const std::size_t length = MatchSwitch(argument, kSwitchNames[s]);
      if (length != 0 && (s == kCloseAppsWait || length + 1 == argument.size())) which = s;
    }
    bool understood = true;
    switch (which) {
      case kQuiet:
      case kSilent:
      case kS:
      case kQ:
      case kQn:
      case kVerySilent:
        options.quiet = true;
        break;
      case kSuppressMsgBoxes:  // accepted: a quiet run shows no box anyway
        break;
      case kNoRestart:
        options.noRestart = true;
        break;
      case kHelp:
        options.help = true;
        break;
      case kLog:
        understood = i + 1 < arguments.size() && !arguments[i + 1].empty();
        if (understood) {
          options.logFile = arguments[i + 1];
          options.arguments += u' ';
          options.arguments += options.logFile;
        }
        ++i;
        break;
      case kCloseAppsFail:
        options.closeAppsWait = false;
        break;
      case kCloseAppsWait:
        understood = ParseSeconds(argument.substr(16), &options.closeAppsSeconds);
        options.closeAppsWait = options.closeAppsWait || understood;
        break;
      default:
        understood = false;
    }
    if (!understood && options.error.empty()) {
      options.error = argument.empty() ? std::u16string(u"\"\"") : argument;
    }
  }
  return options;
}

