// The command line: split by CommandLineToArgvW's rules and read as switches.
//
// Input: a flags byte, then the rest.
//   flags bit 0  the rest is a list of arguments, one a line, which are
//                quoted the way programs quote them for CommandLineToArgvW;
//                the split must give them back unchanged
//         bit 1  the rest is UTF-16LE instead of one byte a character
// Otherwise the rest is a raw command line; whatever it holds, the parser
// either takes every argument as a switch of its own list (checked against
// a plain reference) or names the first one it does not take.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "launcher/command_line.h"

namespace {

// Backslashes doubled before a quote and at the end, quotes escaped, and the
// whole in quotes when it is empty or holds a blank, a tab or a quote.
std::u16string Quote(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  return out + u"\"";
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

// True when the argument is a switch the launcher knows, its value good;
// *takesNext when it is /log.
bool IsKnownSwitch(const std::u16string& argument, bool* takesNext) {
  *takesNext = false;
  if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) return false;
  const std::u16string name = Lower(argument.substr(1));
  if (name == u"quiet" || name == u"silent" || name == u"s" || name == u"q" || name == u"qn" ||
      name == u"verysilent" || name == u"suppressmsgboxes" || name == u"norestart" ||
      name == u"?" || name == u"closeapps=fail") {
    return true;
  }
  if (name == u"log") {
    *takesNext = true;
    return true;
  }
  const std::u16string prefix = u"closeapps=wait:";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::u16string digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 6) return false;
  std::uint32_t seconds = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return false;
    seconds = seconds * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  return seconds <= kMaxCloseAppsWait;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const std::uint8_t flags = in.TakeByte();
  const bool utf16 = (flags & 0x02) != 0;

  if ((flags & 0x01) != 0) {
    std::vector<std::u16string> arguments{u"L"};
    std::u16string commandLine = u"L";
    while (!in.AtEnd()) {
      std::u16string argument = fuzz::DecodeText(in.TakeLine(), utf16);
      argument = argument.substr(0, argument.find(u'\0'));
      arguments.push_back(argument);
      commandLine += u' ' + Quote(argument);
    }
    FUZZ_CHECK(SplitCommandLine(commandLine) == arguments, "quoted arguments come back as they were");
    return 0;
  }

  const std::u16string commandLine = fuzz::DecodeText(in.TakeRest(), utf16);
  const std::vector<std::u16string> arguments = SplitCommandLine(commandLine);
  FUZZ_CHECK(!arguments.empty(), "the program's name is always there");

  // The reference: the first argument that is no known switch, or a /log
  // without a FILE after it; an empty one is named as "".
  std::u16string firstBad;
  bool quiet = false;
  for (std::size_t i = 1; i < arguments.size() && firstBad.empty(); ++i) {
    bool takesNext = false;
    if (!IsKnownSwitch(arguments[i], &takesNext) ||
        (takesNext && (i + 1 >= arguments.size() || arguments[i + 1].empty()))) {
      firstBad = arguments[i].empty() ? u"\"\"" : arguments[i];
      break;
    }
    const std::u16string name = Lower(arguments[i].substr(1));
    quiet = quiet || name == u"quiet" || name == u"silent" || name == u"s" || name == u"q" ||
            name == u"qn" || name == u"verysilent";
    if (takesNext) ++i;
  }
  const CommandLineOptions options = ParseCommandLine(commandLine);
  FUZZ_CHECK(options.error == firstBad, "the first argument not understood is named, and only then");
  if (firstBad.empty()) FUZZ_CHECK(options.quiet == quiet, "quiet when /quiet or one of its other names is given");
  return 0;
}
