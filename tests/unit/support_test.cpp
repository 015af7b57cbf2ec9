/*
 * Checks the text and path helpers. The text functions are driven by tables of inputs and expected
 * results, which pin down edge cases such as null arguments, overlapping matches and the ends of
 * the integer range. The path functions read the simulated machine, whose failure switches force
 * each fallback in turn.
 */
#include <gtest/gtest.h>

#include "machine_test.h"
#include "support/paths.h"
#include "support/text.h"

namespace {

// ReplaceAll edits the text in place and returns the number of replacements, so a row holds both
// the resulting text and the count.
struct ReplaceCase {
  const char* text;
  const char16_t* search;
  const char16_t* replacement;
  const char* expected;
  int count;
};

// Matches are taken from the left and do not overlap: in aaa the first two letters become b and
// the search goes on behind them, which leaves ba and a count of 1. An empty or null search text
// changes nothing and returns 0.
TEST(ReplaceAllTest, Cases) {
  const ReplaceCase cases[] = {
      {"/log __TEMP__\\a.log /tmp __TEMP__", u"__TEMP__", u"C:\\T", "/log C:\\T\\a.log /tmp C:\\T", 2},
      {"/log __temp__", u"__TEMP__", u"C:\\T", "/log __temp__", 0},
      {"aaa", u"aa", u"b", "ba", 1},
      {"xAx", u"A", u"AA", "xAAx", 1},  // the replacement is never searched again
      {"AAA", u"A", u"AA", "AAAAAA", 3},
      {"abc", u"", u"x", "abc", 0},
      {"abc", nullptr, u"x", "abc", 0},
      {"a-b-c", u"-", nullptr, "abc", 2},  // null replacement deletes
      {"", u"x", u"y", "", 0},
      {"__TEMP____TEMP__", u"__TEMP__", u"", "", 2},
  };
  for (const ReplaceCase& c : cases) {
    std::u16string text = sim::U(c.text);
    // The row number tells apart rows with equal text, such as the two with abc. It relies on c
    // being a reference into the array; a copy would make the pointer difference meaningless.
    SCOPED_TRACE(std::string("row ") + std::to_string(&c - cases) + ": " + c.text);
    EXPECT_EQ(c.count, ReplaceAll(text, c.search, c.replacement));
    EXPECT_EQ(c.expected, sim::A(text));
  }
}

// The whole run of backslashes at the end goes, even if nothing remains, while those inside the
// path stay. A final slash or space ends the trimming at once.
TEST(TrimTrailingBackslashesTest, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Users\\u\\AppData\\Local\\Temp\\", "C:\\Users\\u\\AppData\\Local\\Temp"},
      {"C:\\Temp\\\\", "C:\\Temp"},
      {"C:\\Temp", "C:\\Temp"},
      {"\\\\\\", ""},
      {"", ""},
      {"C:\\Temp/", "C:\\Temp/"},
      {"C:\\Temp\\ ", "C:\\Temp\\ "},
      {"a\\\\b\\", "a\\\\b"},
  };
  for (const auto& [in, out] : cases) {
    std::u16string text = sim::U(in);
    SCOPED_TRACE(in);
    TrimTrailingBackslashes(text);
    EXPECT_EQ(out, sim::A(text));
  }
}

using PathsTest = MachineTest;

TEST_F(PathsTest, ModuleDirectoryKeepsItsBackslash) {
  machine().modulePath = u"C:\\Patch\\setup.exe";
  EXPECT_EQ(u"C:\\Patch\\", GetModuleDirectory());
  machine().modulePath = u"\\\\server\\share\\b\\Launcher.exe";
  EXPECT_EQ(u"\\\\server\\share\\b\\", GetModuleDirectory());
}

TEST_F(PathsTest, ModuleDirectoryIsEmptyWhenThePathCannotBeHad) {
  machine().moduleFileNameFails = true;
  EXPECT_EQ(u"", GetModuleDirectory());
  // The failure has to be switched off again, or it would hide the second cause of an empty
  // result.
  machine().moduleFileNameFails = false;
  machine().modulePath = u"Launcher.exe";  // no backslash: no directory
  EXPECT_EQ(u"", GetModuleDirectory());
}

// The switches add up: the temp path still fails when the Windows directory fails too, and that
// leads to the fixed last resort. None of the results ends in a backslash.
TEST_F(PathsTest, TempDirectoryAndItsFallbacks) {
  machine().tempPath = u"C:\\Users\\u\\AppData\\Local\\Temp\\";
  EXPECT_EQ(u"C:\\Users\\u\\AppData\\Local\\Temp", ResolveTempDirectory());
  machine().tempPathFails = true;
  EXPECT_EQ(u"C:\\Windows\\temp", ResolveTempDirectory());
  machine().windowsDirectoryFails = true;
  EXPECT_EQ(u"c:\\temp", ResolveTempDirectory());
}

// The accented and Cyrillic capitals do have lower-case forms, so a lowering that follows Unicode
// or the locale would fail here.
TEST(TextTest, LowercasesAsciiOnly) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"MarrowFEN 9", u"marrowfen 9"},
      // Both ends of A to Z, and their neighbours, which stay.
      {u"@AZ[", u"@az["},
      {u"`az{", u"`az{"},
      {u"\u00C9\u0416\u00DE", u"\u00C9\u0416\u00DE"},  // no letter beyond ASCII changes
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(sim::A(in));
    EXPECT_EQ(out, ToLowerAscii(in));
  }
}

// INT64_MIN has no positive counterpart in 64 bits, so simply negating it before taking the digits
// would overflow. 3221225786 lies above the signed 32-bit range and would come out negative if it
// were narrowed.
TEST(TextTest, DecimalsOfBothSignsAndTheEnds) {
  const std::pair<std::int64_t, std::u16string> cases[] = {
      {0, u"0"},
      {7, u"7"},
      {1602, u"1602"},
      {-5, u"-5"},
      {3221225786LL, u"3221225786"},
      {INT64_MAX, u"9223372036854775807"},
      {INT64_MIN, u"-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(text, ToDecimal(value));
  }
}

}  // namespace
