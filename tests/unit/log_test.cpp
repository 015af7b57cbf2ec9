/*
 * Pins the exact bytes the log functions write. LogEnter and LogLeave move a shared depth,
 * CurrentLog().indent, in steps of three, and LogMessage writes one step deeper than that depth
 * without changing it. Each line is encoded to single bytes and appended to launcher.log in the
 * temporary directory. The later tests cover what is already in that file, a file that cannot be
 * written, links and the fallback directory.
 */
#include "support/log.h"

#include "machine_test.h"

namespace {

using LogTest = MachineTest;

// LogEnter writes first and then adds 3; LogLeave subtracts 3 and then writes, so a pair lines up.
// At depth 3 the message "a" gets 6 spaces, and inside GetArch, at depth 6, "b" gets 9.
TEST_F(LogTest, IndentationFollowsEnterAndLeave) {
  LogEnter(u"wWinMain");
  LogMessage(u"a");
  LogEnter(u"GetArch");
  LogMessage(u"b");
  LogLeave(u"GetArch");
  LogLeave(u"wWinMain");
  EXPECT_EQ(0, CurrentLog().indent);
  EXPECT_EQ(">> wWinMain\r\n      a\r\n   >> GetArch\r\n         b\r\n   << GetArch\r\n<< wWinMain\r\n",
            sim::LogBytes());
}

// The depth is not clamped at zero, only the number of spaces is. LogLeave takes it to -3, the
// message is written at -3 + 3 = 0, and LogEnter brings it back to 0, so a later matching call
// still balances.
TEST_F(LogTest, UnbalancedCallsDriftBelowZeroWithoutSpaces) {
  LogLeave(u"X");
  EXPECT_EQ(-3, CurrentLog().indent);
  LogMessage(u"m");
  LogEnter(u"Y");
  EXPECT_EQ(0, CurrentLog().indent);
  // A null name is written as empty text: the marker and its blank remain.
  LogLeave(nullptr);
  LogLeave(u"Z");
  LogEnter(nullptr);
  ExpectTrace({"<< X", "m", ">> Y", "<< ", "<< Z", ">> "});
}

TEST_F(LogTest, EmptyMessageIsIndentationOnly) {
  LogMessage(u"");
  EXPECT_EQ("   \r\n", sim::LogBytes());
}

TEST_F(LogTest, BytesPerCharacter) {
  // Below 256 the code itself, otherwise '?'; a line feed starts an
  // unindented second line; formats are written as they stand.
  LogEnter(u"f");
  // U+00E9 and U+00FF fit a byte; the two characters between them do not. U+1F600 is two UTF-16
  // units, so it gives two question marks.
  LogMessage(u"%s %d %n \u00E9\u0416\u20AC\u00FF \U0001F600");
  // Each line feed is written as CR LF, so a CR already in front of it stays and "two" ends in CR
  // CR LF.
  LogMessage(u"one\ntwo\r\nthree");
  EXPECT_EQ(
      ">> f\r\n"
      "      %s %d %n \xE9??\xFF ??\r\n"
      "      one\r\ntwo\r\r\nthree\r\n",
      sim::LogBytes());
}

TEST_F(LogTest, EncodeLogLineStopsAtNul) {
  // The length 5 is given because the literal would otherwise end at its NUL and the test would
  // prove nothing.
  EXPECT_EQ(std::string("ab\r\n"), EncodeLogLine(std::u16string(u"ab\0cd", 5)));
}

TEST_F(LogTest, AppendsAfterEarlierRunsAndDropsATrailingCtrlZ) {
  // The old file ends in 0x1A, an end-of-file mark for text files. It is removed before appending,
  // so that the new line does not land behind it.
  sim::AddFile(u"C:\\Users\\u\\Temp\\launcher.log", "old\r\n\x1A");
  LogMessage(u"new");
  EXPECT_EQ("old\r\n   new\r\n", sim::LogBytes());
  sim::AddFile(u"C:\\Users\\u\\Temp\\launcher.log", "x\x1A\x1A");
  LogMessage(u"y");
  EXPECT_EQ("x\x1A   y\r\n", sim::LogBytes());  // one mark only
}

TEST_F(LogTest, UnwritableLogIsSilentAndKeepsTheDepth) {
  machine().tempPath = u"C:\\Missing\\";
  LogEnter(u"f");
  LogMessage(u"lost");
  // The next line is written at 6 spaces, depth 3 plus one step. The LogEnter whose own line was
  // lost still counted, and the new temporary path takes effect at once.
  machine().tempPath = u"C:\\Users\\u\\Temp\\";
  LogMessage(u"kept");
  machine().readOnlyFiles.insert(u"c:\\users\\u\\temp\\launcher.log");
  LogMessage(u"lost too");
  EXPECT_EQ("      kept\r\n", sim::LogBytes());
  EXPECT_EQ(3, CurrentLog().indent);
}

// A launcher.log planted as a link is never written through: what it leads
// to keeps every byte, its end-of-file mark included.  Links on the way to
// the temporary directory are followed.
TEST_F(LogTest, NeverAppendsThroughALink) {
  using Arrange = void (*)(sim::MachineState&);
  struct Case {
    const char* what;
    Arrange arrange;
    std::string log;  // launcher.log (what its path shows) after one line
  };
  // It ends in the end-of-file mark, so even an append that was refused after dropping that mark
  // would show as a changed file.
  const std::string other = "another file\r\n\x1A";
  const Case cases[] = {
      {"a plain file", [](sim::MachineState&) {}, "   line\r\n"},
      {"a symbolic link to another file",
       [](sim::MachineState& m) {
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\windows\\win.ini";
       },
       other},
      {"a hard link of another file",
       [](sim::MachineState& m) {
         m.files.Put(u"c:\\users\\u\\temp\\launcher.log", *m.files.Find(u"c:\\windows\\win.ini"));
         m.hardLinkedFiles.insert(u"c:\\users\\u\\temp\\launcher.log");
       },
       other},
      {"a link to a folder",
       [](sim::MachineState& m) {
         // Reading the log path then yields no file content, hence the empty expectation.
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\windows";
       },
       ""},
      {"the temporary directory reached through a link",
       [](sim::MachineState& m) {
         // Here the link is in the directory part and not launcher.log itself, so the line is
         // written.
         m.links[u"c:\\tmp"] = u"c:\\users\\u\\temp";
         m.tempPath = u"C:\\tmp\\";
       },
       "   line\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    sim::AddFile(u"C:\\Windows\\win.ini", other);
    // Must follow AddFile: the hard link row dereferences the result of looking up win.ini.
    c.arrange(machine());
    LogMessage(u"line");
    EXPECT_EQ(other, sim::ReadFile(u"C:\\Windows\\win.ini"));
    EXPECT_EQ(c.log, sim::LogBytes());
    ASSERT_EQ(1u, machine().appends.size());
    // A refused append is recorded too, with written false. One entry per row shows that the
    // refusal is not followed by a second try.
    EXPECT_EQ(c.log == "   line\r\n", machine().appends[0].written);
  }
}

TEST_F(LogTest, LogGoesToTheFallbackTempDirectory) {
  machine().tempPathFails = true;
  // The fallback directory has to exist on the simulated machine, or the line would be lost as it
  // is with C:\Missing.
  machine().directories.insert(u"c:\\windows\\temp");
  LogMessage(u"x");
  EXPECT_EQ("   x\r\n", sim::ReadFile(u"C:\\Windows\\temp\\launcher.log"));
}

}  // namespace
