/*
 * Pins the exact bytes the trace log writes and the file they go to, run against the simulated
 * machine. The fixture resets that machine and calls StartLog before each test, so the depth
 * starts at zero. The tests drive LogEnter, LogMessage and LogLeave, which share one depth in
 * CurrentLog(), and read back raw bytes or split lines; one calls EncodeLogLine directly. The
 * later tests put links, folders and refused files in the way, reset the machine for each row, and
 * check which file took the line.
 */
#include "support/log.h"

#include "machine_test.h"

namespace {

using LogTest = MachineTest;

// The depth moves in steps of three. LogEnter writes at the current depth and then goes deeper,
// LogLeave comes back first and then writes, and a message stands three further in than the depth:
// at depth 3 "a" gets six spaces, at depth 6 "b" gets nine.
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

TEST_F(LogTest, UnbalancedCallsDriftBelowZeroWithoutSpaces) {
  LogLeave(u"X");
  // The depth is not held at zero. At -3 the message gets -3 + 3 = 0 spaces, and ">> Y" gets none
  // because a negative count writes no spaces; that enter brings the depth back to 0.
  EXPECT_EQ(-3, CurrentLog().indent);
  LogMessage(u"m");
  LogEnter(u"Y");
  EXPECT_EQ(0, CurrentLog().indent);
  // A null name writes the bare arrow and still moves the depth: from 0 to -3 here, to -6 after Z,
  // and back to -3 with the last enter.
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
  // The last character lies outside the 16-bit range, so it is two UTF-16 units and gives two
  // question marks.
  LogMessage(u"%s %d %n \u00E9\u0416\u20AC\u00FF \U0001F600");
  // Every line feed becomes CR LF whatever stands before it, so the CR LF in the input comes out
  // as CR CR LF.
  LogMessage(u"one\ntwo\r\nthree");
  EXPECT_EQ(
      ">> f\r\n"
      "      %s %d %n \xE9??\xFF ??\r\n"
      "      one\r\ntwo\r\r\nthree\r\n",
      sim::LogBytes());
}

TEST_F(LogTest, EncodeLogLineStopsAtNul) {
  // The count of 5 keeps the NUL and "cd" inside the string. Without it the string constructor
  // would stop at the NUL itself, and the test would prove nothing about EncodeLogLine.
  EXPECT_EQ(std::string("ab\r\n"), EncodeLogLine(std::u16string(u"ab\0cd", 5)));
}

TEST_F(LogTest, AppendsAfterEarlierRunsAndDropsATrailingCtrlZ) {
  sim::AddFile(u"C:\\Users\\u\\Temp\\launcher.log", "old\r\n\x1A");
  LogMessage(u"new");
  EXPECT_EQ("old\r\n   new\r\n", sim::LogBytes());
  sim::AddFile(u"C:\\Users\\u\\Temp\\launcher.log", "x\x1A\x1A");
  LogMessage(u"y");
  EXPECT_EQ("x\x1A   y\r\n", sim::LogBytes());  // one mark only
}

TEST_F(LogTest, UnwritableLogIsSilentAndKeepsTheDepth) {
  // This folder does not exist, so the first two lines are lost, yet LogEnter still raises the
  // depth to 3. That is why "kept" has six spaces. The path is looked up again for later lines, so
  // logging resumes once the folder is good.
  machine().tempPath = u"C:\\Missing\\";
  LogEnter(u"f");
  LogMessage(u"lost");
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
  // Ends in the mark that an append drops, so even a write that only removed the mark would show.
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
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\windows";
       },
       ""},
      {"the temporary directory reached through a link",
       [](sim::MachineState& m) {
         m.links[u"c:\\tmp"] = u"c:\\users\\u\\temp";
         m.tempPath = u"C:\\tmp\\";
       },
       "   line\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No StartLog is needed after this reset, since LogMessage leaves the depth at the 0 that
    // SetUp gave it.
    sim::ResetMachine();
    sim::AddFile(u"C:\\Windows\\win.ini", other);
    c.arrange(machine());
    LogMessage(u"line");
    EXPECT_EQ(other, sim::ReadFile(u"C:\\Windows\\win.ini"));
    EXPECT_EQ(c.log, sim::LogBytes());
    // A refused line still counts as one append attempt; the written flag tells it from a line
    // that reached the file.
    ASSERT_EQ(1u, machine().appends.size());
    EXPECT_EQ(c.log == "   line\r\n", machine().appends[0].written);
  }
}

// A quiet run whose log file is refused writes its trace to a file it makes
// beside it (or, where that cannot be, in the temporary directory), named
// by the run's start and process, and says so on that file's first line.
// A plain run loses the lines as before.
TEST_F(LogTest, QuietRunsFallBackToAFileOfTheirOwn) {
  using Arrange = void (*)(sim::MachineState&);
  struct Case {
    const char* what;
    const char16_t* logFile;  // /log FILE; empty: launcher.log
    Arrange arrange;
    const char16_t* fallback;  // where the trace goes; null: to the log file itself
  };
  // The name is built from the start, 2026-12-19 10:30:05, and process 4242, both of which the
  // simulated machine supplies.
  const char16_t* const temp = u"C:\\Users\\u\\Temp\\launcher-20261219-103005-4242.log";
  const char16_t* const logs = u"C:\\Logs\\launcher-20261219-103005-4242.log";
  const Case cases[] = {
      {"a plain launcher.log", u"", [](sim::MachineState&) {}, nullptr},
      {"launcher.log a symbolic link", u"",
       [](sim::MachineState& m) {
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\users\\u\\temp\\victim.txt";
       },
       temp},
      {"launcher.log a hard link", u"",
       [](sim::MachineState& m) {
         m.files.Put(u"c:\\users\\u\\temp\\launcher.log", "victim");
         m.hardLinkedFiles.insert(u"c:\\users\\u\\temp\\launcher.log");
       },
       temp},
      {"launcher.log a link that leads nowhere", u"",
       [](sim::MachineState& m) {
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\nowhere\\x.txt";
       },
       temp},
      {"launcher.log a folder link", u"",
       [](sim::MachineState& m) { m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\windows"; },
       temp},
      {"launcher.log a folder", u"",
       [](sim::MachineState& m) { m.directories.insert(u"c:\\users\\u\\temp\\launcher.log"); }, temp},
      {"launcher.log cannot be opened", u"",
       [](sim::MachineState& m) { m.readOnlyFiles.insert(u"c:\\users\\u\\temp\\launcher.log"); },
       temp},
      {"/log a plain file", u"C:\\Logs\\run.log", [](sim::MachineState&) {}, nullptr},
      {"/log in folders still missing", u"C:\\Logs\\a\\b\\run.log", [](sim::MachineState&) {},
       nullptr},
      {"/log a symbolic link", u"C:\\Logs\\run.log",
       [](sim::MachineState& m) { m.links[u"c:\\logs\\run.log"] = u"c:\\logs\\victim.txt"; },
       logs},
      // A device's name names the device in any folder.
      {"/log a device", u"C:\\Logs\\nul", [](sim::MachineState&) {}, logs},
      {"/log a folder", u"C:\\Logs\\run.log",
       [](sim::MachineState& m) { m.directories.insert(u"c:\\logs\\run.log"); }, logs},
      {"/log behind a folder link", u"C:\\Linked\\run.log",
       [](sim::MachineState& m) { m.links[u"c:\\linked"] = u"c:\\logs"; }, temp},
      {"/log and its fallback name taken", u"C:\\Logs\\run.log",
       [](sim::MachineState& m) {
         // The log file and the first choice of fallback are both occupied, so the trace moves on
         // to the temporary directory instead of using the file that has the name.
         m.directories.insert(u"c:\\logs\\run.log");
         m.files.Put(u"c:\\logs\\launcher-20261219-103005-4242.log", "victim");
       },
       temp},
  };
  for (const bool quiet : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (quiet ? ", quiet" : ", plain"));
      sim::ResetMachine();
      machine().directories.insert(u"c:\\logs");
      sim::AddFile(u"C:\\Logs\\victim.txt", "victim");
      sim::AddFile(u"C:\\Users\\u\\Temp\\victim.txt", "victim");
      c.arrange(machine());
      // StartLog must set the depth back to zero: the row before left it at 3, as its LogEnter has
      // no LogLeave, and the trace expected here starts without spaces.
      StartLog(c.logFile, quiet);
      LogEnter(u"wWinMain");
      LogMessage(u"line");
      const std::u16string logFile = *c.logFile != 0 ? c.logFile : u"C:\\Users\\u\\Temp\\launcher.log";
      const std::string trace = ">> wWinMain\r\n      line\r\n";
      EXPECT_EQ("victim", sim::ReadFile(u"C:\\Logs\\victim.txt"));
      EXPECT_EQ("victim", sim::ReadFile(u"C:\\Users\\u\\Temp\\victim.txt"));
      if (c.fallback == nullptr) {
        EXPECT_EQ(trace, sim::ReadFile(logFile));
        EXPECT_EQ(c.logFile, CurrentLog().file);
      } else if (quiet) {
        // The notice is written at depth 0, before the first LogEnter, hence its three spaces.
        EXPECT_EQ("   Log file refused, the trace goes on here: " + sim::A(logFile) + "\r\n" + trace,
                  sim::ReadFile(c.fallback));
        EXPECT_EQ(c.fallback, CurrentLog().file);
      } else {
        // ReadFile gives an empty string for a file that is not there, so this checks that a plain
        // run made no fallback in the temporary directory.
        EXPECT_EQ("", sim::ReadFile(temp));
        EXPECT_EQ(c.logFile, CurrentLog().file);
      }
    }
  }
}

TEST_F(LogTest, LogGoesToTheFallbackTempDirectory) {
  // Without a temporary path the log goes to the temp folder under C:\Windows, which has to exist
  // first.
  machine().tempPathFails = true;
  machine().directories.insert(u"c:\\windows\\temp");
  LogMessage(u"x");
  EXPECT_EQ("   x\r\n", sim::ReadFile(u"C:\\Windows\\temp\\launcher.log"));
}

}  // namespace
