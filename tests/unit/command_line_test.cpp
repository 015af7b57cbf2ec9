// The command line: split as CommandLineToArgvW splits it, then read as
// switches.
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace {

// Converts to UTF-16 for the splitter and back again, so the tables below can be written as plain
// strings.
std::vector<std::string> Split(const std::string& commandLine) {
  std::vector<std::string> out;
  for (const std::u16string& argument : SplitCommandLine(sim::U(commandLine))) {
    out.push_back(sim::A(argument));
  }
  return out;
}

TEST(CommandLineTest, SplitsAsCommandLineToArgvW) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  // Backslashes and quotes are escaped once more for C++. The row expecting a\"b really passes
  // three backslashes and a quote: 2n+1 with n = 1, which leaves one backslash and a literal
  // quote.
  const Case cases[] = {
      {"", {""}},
      {"Launcher.exe", {"Launcher.exe"}},
      {"\"C:\\My Patches\\Launcher.exe\" /quiet", {"C:\\My Patches\\Launcher.exe", "/quiet"}},
      // The program's name knows no backslash rule.
      {"\"C:\\x\\\"y /q", {"C:\\x\\", "y", "/q"}},
      {"L  /a \t -b  ", {"L", "/a", "-b"}},
      {"L /log \"C:\\Temp dir\\x.log\"", {"L", "/log", "C:\\Temp dir\\x.log"}},
      {"L a\"b c\"d", {"L", "ab cd"}},
      {"L \"\"", {"L", ""}},
      {"L \"\" x", {"L", "", "x"}},
      {"L a\\\\b", {"L", "a\\\\b"}},        // backslashes before no quote stay
      {"L a\\\\\"b c\"", {"L", "a\\b c"}},   // 2n before a quote: n, and the quote opens
      {"L a\\\"b", {"L", "a\"b"}},           // 2n+1: n and a literal quote
      {"L a\\\\\\\"b", {"L", "a\\\"b"}},
      {"L \"a\"\"b\" c", {"L", "a\"b c"}},   // a doubled quote inside: a quote, then outside
      {"L \"a\"\"b c\"", {"L", "a\"b", "c"}},
      {"L \"\"\"a\"", {"L", "\"a"}},
      {"L \"unclosed arg", {"L", "unclosed arg"}},
      {"L trailing\\", {"L", "trailing\\"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.arguments, Split(c.line)) << "row: " << c.line;
  }
}

TEST(CommandLineTest, SwitchesAndTheirValues) {
  struct Case {
    const char* line;
    bool quiet, noRestart, help;
    const char* logFile;
    bool wait;
    std::uint32_t seconds;
  };
  // Switches start with a slash or a dash and ignore case. When one is repeated the last wins, and
  // a wait may be 0 to 86400 seconds, both ends included.
  const Case cases[] = {
      {"L", false, false, false, "", false, 0},
      {"L /quiet", true, false, false, "", false, 0},
      {"L -SILENT /NoRestart", true, true, false, "", false, 0},
      {"L /?", false, false, true, "", false, 0},
      {"L /log \"C:\\Logs dir\\run.log\" /quiet", true, false, false, "C:\\Logs dir\\run.log", false, 0},
      {"L /LOG a.log /log b.log", false, false, false, "b.log", false, 0},
      {"L /closeapps=fail", false, false, false, "", false, 0},
      {"L /CloseApps=Wait:600 /quiet", true, false, false, "", true, 600},
      {"L /closeapps=wait:0", false, false, false, "", true, 0},
      {"L /closeapps=wait:86400", false, false, false, "", true, 86400},
      {"L /closeapps=wait:30 /closeapps=fail", false, false, false, "", false, 30},
  };
  for (const Case& c : cases) {
    const CommandLineOptions o = ParseCommandLine(sim::U(c.line));
    EXPECT_EQ(c.quiet, o.quiet) << "row: " << c.line;
    EXPECT_EQ(c.noRestart, o.noRestart) << "row: " << c.line;
    EXPECT_EQ(c.help, o.help) << "row: " << c.line;
    EXPECT_EQ(c.logFile, sim::A(o.logFile)) << "row: " << c.line;
    EXPECT_EQ(c.wait, o.closeAppsWait) << "row: " << c.line;
    // The seconds matter only while waiting is on, so the 30 in the last row, where fail overrides
    // wait:30, is not compared.
    if (c.wait) {
      EXPECT_EQ(c.seconds, o.closeAppsSeconds) << "row: " << c.line;
    }
    // An empty error is how the parser reports that it understood the whole line.
    EXPECT_EQ("", sim::A(o.error)) << "row: " << c.line;
  }
}

TEST(CommandLineTest, TheFirstArgumentNotUnderstoodIsNamed) {
  struct Case {
    const char* line;
    const char* error;
  };
  // The error repeats the argument as split, but a /log with a missing or empty value names the
  // switch itself. An empty argument is shown as two quotes, since an empty error would read as
  // success. 4294967296 is 2^32, which would wrap to an acceptable 0 if the number were cut to 32
  // bits before the range check.
  const Case cases[] = {
      {"L /quiet /passive", "/passive"},
      {"L /quiet extra", "extra"},
      {"L /", "/"},
      {"L -", "-"},
      {"L /quietly", "/quietly"},
      {"L /log", "/log"},
      {"L /log \"\"", "/log"},
      {"L /closeapps", "/closeapps"},
      {"L /closeapps=", "/closeapps="},
      {"L /closeapps=never", "/closeapps=never"},
      {"L /closeapps=wait:", "/closeapps=wait:"},
      {"L /closeapps=wait:-5", "/closeapps=wait:-5"},
      {"L /closeapps=wait:10s", "/closeapps=wait:10s"},
      {"L /closeapps=wait:86401", "/closeapps=wait:86401"},
      {"L /closeapps=wait:4294967296", "/closeapps=wait:4294967296"},
      {"L /closeapps=fail:1", "/closeapps=fail:1"},
      {"L /bad1 /bad2", "/bad1"},
      {"L /quiet \"\"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, sim::A(ParseCommandLine(sim::U(c.line)).error)) << "row: " << c.line;
  }
}

// The program's name is dropped and the rest joined with single spaces, without the quotes.
// Splitting the result again would break C:\a b\x.log in two, so it suits display, not parsing.
TEST(CommandLineTest, ArgumentsAreNamedAsSplit) {
  EXPECT_EQ(u"/quiet /log C:\\a b\\x.log -norestart",
            ParseCommandLine(u"L /quiet /log \"C:\\a b\\x.log\" -norestart").arguments);
}

}  // namespace
