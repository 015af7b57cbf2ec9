/*
 * Runs the whole launcher on a simulated bundle and checks how it starts each listed patch, waits
 * for it and acts on its exit code. A test writes the INI, registers programs with a scripted
 * behaviour and calls RunLauncher. It then reads back the launches, message boxes, system calls,
 * open handles and log trace. An exit code settles three things: the line logged, whether the
 * component is counted in the summary, and whether the run goes on to the next entry. The runs
 * here are plain ones, with boxes shown.
 */
#include "launcher/patches.h"

#include "launcher/driver.h"
#include "machine_test.h"

namespace {

class PatchesTest : public MachineTest {
 protected:
  // A run on 64-bit Windows whose entries carry no product marker, so the
  // patch phase follows the three lines of GetArch directly.
  void Bundle(const std::string& run64, const std::string& more = "") {
    // The added text comes after the [Run64] entries, so it can open new sections such as [Apps].
    // PatchBranding becomes the caption of the boxes and Branding the family name in the question
    // about cancelling.
    sim::AddIni("[Main]\r\nPatchBranding=Caption\r\nBranding=Family\r\n[Run64]\r\n" + run64 + more);
  }
  // The lines of one entry, before its outcome.
  static std::vector<std::string> Entry(const std::string& key, const std::string& parameters) {
    // The outcome line is left out because a patch that is not on disk has none; callers append it
    // where there is one.
    return {"   >> GetArch", "         64 bit OS", "   << GetArch",
            "      Executable to launch: C:\\Patches\\" + key,
            "      With command-line parameters: " + parameters};
  }
  // What every run here logs before its first entry, with no application open. The function is
  // left open: callers add "<< wWinMain" themselves.
  static std::vector<std::string> Head() {
    return {">> wWinMain",
            "      Ini file path : C:\\Patches\\Launcher.ini",
            "      Util dll file path : C:\\Patches\\Util.dll",
            "   >> GetArch",
            "         64 bit OS",
            "   << GetArch",
            "      No running applications have been found!"};
  }
};

// Puts expected blocks together in the order given, for log traces as well as for lists of system
// calls.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(PatchesTest, ExitCodeTable) {
  struct Case {
    std::uint32_t code;
    const char* line;  // null: none
    bool counts;
    bool stops;
  };
  // Three groups: 0, 3010 and 3011 count as patched; 1604 and 1642 are not counted but let the run
  // go on; the rest end it at once. The codes are unsigned 32-bit values, so 0xFFFFFFFF must
  // arrive as it is and not as -1.
  const Case cases[] = {
      {0, "Execution was successful", true, false},
      {3010, "Reboot required", true, false},
      {3011, "Reboot required", true, false},
      {1604, "Execution failed for the actual component", false, false},
      {1642,
       "The actual component being upgraded may be missing or the patch updates a different "
       "version of the program.",
       false, false},
      {1603, "Error occured, exiting...", false, true},
      {1641, "Error occured, exiting...", false, true},
      {1, "Error occured, exiting...", false, true},
      {3221225477u, "Error occured, exiting...", false, true},  // a crash
      {0xFFFFFFFFu, "Error occured, exiting...", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("exit code " + std::to_string(c.code));
    sim::ResetMachine();
    // The second entry shows whether the run went on. The names in [Apps] are what the summary
    // lists, so a counted patch appears as "App P" and not as p.exe.
    Bundle("p.exe=/q\r\nnext.exe=\r\n", "[Apps]\r\np.exe=App P\r\nnext.exe=App N\r\n");
    sim::ProgramBehaviour patch;
    patch.exitCode = c.code;
    sim::AddProgram(u"C:\\Patches\\p.exe", patch);
    sim::AddProgram(u"C:\\Patches\\next.exe", {});
    // A plain run returns 0 whatever its patches ended with, even for the codes that stop it.
    EXPECT_EQ(0, RunLauncher());
    std::vector<std::string> expected = Join({Head(), Entry("p.exe", "/q"), {"      " + std::string(c.line)}});
    if (!c.stops) expected = Join({expected, Entry("next.exe", ""), {"      Execution was successful"}});
    expected.push_back("<< wWinMain");
    ExpectTrace(expected);
    EXPECT_EQ(c.stops ? 1u : 2u, machine().launches.size());
    if (c.stops) {
      EXPECT_TRUE(machine().boxes.empty()) << "a stopped run shows no summary";
    } else {
      ASSERT_EQ(1u, machine().boxes.size());
      // With 3010 both components are listed and the number is 2. With 1604 only App N is listed,
      // because next.exe was still started and succeeded.
      EXPECT_EQ(c.counts ? u"Patch has been applied successfully for 2 component(s): \n- App P\n- App N\n"
                         : u"Patch has been applied successfully for 1 component(s): \n- App N\n",
                machine().boxes[0].text);
    }
    EXPECT_EQ(0, machine().openProcessHandles) << "handle released";
  }
}

// Exit code 1602 makes the launcher ask whether to cancel. The question says "None" until a patch
// has succeeded, so 1604, 1604, 1602 still gives "None", while 0, 1602 gives "remaining".
TEST_F(PatchesTest, CancelledPatchAsksAndTheWordingDependsOnSuccessesOnly) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> codes;
    // IDOK agrees to cancel and ends the run without a summary. IDCANCEL declines, so the
    // remaining entries are started and the summary follows.
    std::int32_t answer;
    const char16_t* question;
    std::size_t launches;
    bool summary;
  };
  const char16_t* none = u"Do you agree to cancel the installation? None of the Family components will be patched.";
  const char16_t* remaining =
      u"Do you agree to cancel the installation? The remaining Family components will not be patched.";
  const Case cases[] = {
      {"first cancelled, Cancel", {1602, 0, 0}, platform::IDCANCEL, none, 3, true},
      {"first cancelled, OK", {1602, 0, 0}, platform::IDOK, none, 1, false},
      {"after failures, Cancel", {1604, 1604, 1602}, platform::IDCANCEL, none, 3, true},
      {"after a success, OK", {0, 1602, 0}, platform::IDOK, remaining, 2, false},
      {"the last entry asks too", {0, 0, 1602}, platform::IDCANCEL, remaining, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    Bundle("a.exe=\r\nb.exe=\r\nc.exe=\r\n");
    const char16_t* names[] = {u"C:\\Patches\\a.exe", u"C:\\Patches\\b.exe", u"C:\\Patches\\c.exe"};
    for (int i = 0; i < 3; ++i) {
      sim::ProgramBehaviour patch;
      patch.exitCode = c.codes[i];
      sim::AddProgram(names[i], patch);
    }
    // One answer is queued, and the question is the first box to appear, so it takes it.
    machine().boxAnswers = {c.answer};
    RunLauncher();
    EXPECT_EQ(c.launches, machine().launches.size());
    // Where the run goes on, a second box is shown even if nothing was patched, as in the row
    // 1604, 1604, 1602.
    ASSERT_EQ(c.summary ? 2u : 1u, machine().boxes.size());
    EXPECT_EQ(c.question, machine().boxes[0].text);
    EXPECT_EQ(u"Caption", machine().boxes[0].caption);
    EXPECT_EQ(platform::MB_OKCANCEL | platform::MB_ICONWARNING, machine().boxes[0].flags);
    const auto lines = sim::LogLines();
    const std::string said = c.answer == platform::IDOK
                                 ? "      User pressed OK. Exiting..."
                                 : "      User pressed CANCEL. Installation process will continue "
                                   "with the remaining components...";
    // The answer's line is searched for anywhere in the trace because its position shifts with the
    // number of entries run before it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
  }
}

// A file that is not there is passed over: no outcome line, no launch and no stop, so the next
// entry runs as usual.
TEST_F(PatchesTest, MissingPatchLeavesItsTwoLinesOnly) {
  Bundle("gone.exe=/x\r\nok.exe=\r\n", "[Apps]\r\nok.exe=Ok\r\n");
  sim::AddProgram(u"C:\\Patches\\ok.exe", {});
  RunLauncher();
  ExpectTrace(Join({Head(), Entry("gone.exe", "/x"), Entry("ok.exe", ""),
                    {"      Execution was successful", "<< wWinMain"}}));
  EXPECT_EQ(1u, machine().launches.size());
}

TEST_F(PatchesTest, StartRequestAndTempPlaceholder) {
  // Each __TEMP__ is replaced, in upper case only; the lower-case one is passed on unchanged. The
  // value put in has no trailing backslash, so "__TEMP__\a.log" gets exactly one.
  Bundle("p.exe=/log __TEMP__\\a.log /dir=__TEMP__ __temp__\r\n");
  sim::AddProgram(u"C:\\Patches\\p.exe", {});
  RunLauncher();
  ASSERT_EQ(1u, machine().launches.size());
  const sim::Launch& launch = machine().launches[0];
  // This flag makes ShellExecuteExW hand back the process handle, without which there is nothing
  // to wait on or read an exit code from. The launcher then has to close that handle itself.
  EXPECT_EQ(platform::SEE_MASK_NOCLOSEPROCESS, launch.fMask);
  EXPECT_FALSE(launch.hasOwner);
  EXPECT_EQ(u"open", launch.verb);
  EXPECT_EQ(u"C:\\Patches\\p.exe", launch.file);
  EXPECT_EQ(u"/log C:\\Users\\u\\Temp\\a.log /dir=C:\\Users\\u\\Temp __temp__", launch.parameters);
  EXPECT_FALSE(launch.directoryPresent);
  EXPECT_EQ(platform::SW_SHOWNORMAL, launch.show);
}

TEST_F(PatchesTest, EmptyParametersAreAnEmptyTextNotAbsent) {
  Bundle("p.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\p.exe", {});
  RunLauncher();
  ASSERT_EQ(1u, machine().launches.size());
  // The request carries a pointer to an empty string rather than null, and the two are recorded
  // separately.
  EXPECT_TRUE(machine().launches[0].parametersPresent);
  EXPECT_EQ(u"", machine().launches[0].parameters);
}

TEST_F(PatchesTest, TempPlaceholderFallsBackWithTheTempDirectory) {
  Bundle("p.exe=__TEMP__\r\n");
  sim::AddProgram(u"C:\\Patches\\p.exe", {});
  machine().tempPathFails = true;
  RunLauncher();
  // When the temporary path cannot be read, "temp" under the Windows directory takes its place.
  EXPECT_EQ(u"C:\\Windows\\temp", machine().launches.at(0).parameters);
  sim::ResetMachine();
  Bundle("p.exe=__TEMP__\r\n");
  sim::AddProgram(u"C:\\Patches\\p.exe", {});
  machine().tempPathFails = true;
  // With the Windows directory failing as well, the last resort is the fixed path c:\temp.
  machine().windowsDirectoryFails = true;
  RunLauncher();
  EXPECT_EQ(u"c:\\temp", machine().launches.at(0).parameters);
}

TEST_F(PatchesTest, WaitsInSlicesAndDrainsTheQueueAfterEveryWaitAndOnceMore) {
  Bundle("p.exe=\r\n");
  sim::ProgramBehaviour patch;
  // Two waits time out and the third sees the exit, which is why the expected list holds three
  // slices.
  patch.waitsBeforeExit = 2;
  sim::AddProgram(u"C:\\Patches\\p.exe", patch);
  machine().queuedMessages = 1;
  RunLauncher();
  std::vector<std::string> calls;
  bool inLaunch = false;
  // Keeps the calls from the start of the patch up to the first CloseHandle, that one included.
  // Calls made before the launch or after the handle is closed do not belong to the wait.
  for (const std::string& call : machine().calls) {
    if (call == "ShellExecuteExW") inLaunch = true;
    if (inLaunch) calls.push_back(call);
    if (call == "CloseHandle") break;
  }
  // One slice waits at most 100 ms, then removes messages until PeekMessageW finds none. Messages
  // are thus handled while the patch runs, and the last drain comes before the exit code is read.
  const std::vector<std::string> slice = {"WaitForSingleObject:100", "PeekMessageW:1", "TranslateMessage",
                                          "DispatchMessageW", "PeekMessageW:0"};
  EXPECT_EQ(Join({{"ShellExecuteExW"}, slice, slice, slice, {"GetExitCodeProcess", "CloseHandle"}}), calls);
}

// Each fault writes its own line and then ends the run like a failing exit code: next.exe is not
// started and no summary is shown.
TEST_F(PatchesTest, StartAndWaitFaultsStopTheRunWithoutCounting) {
  struct Case {
    const char* what;
    sim::ProgramBehaviour patch;
    const char* line;
  };
  sim::ProgramBehaviour startFails;
  startFails.startFails = true;
  startFails.startError = 193;
  sim::ProgramBehaviour noProcess;
  // ShellExecuteExW can succeed without giving a process handle, so success of the call alone does
  // not mean there is an exit code to come.
  noProcess.startsNoProcess = true;
  sim::ProgramBehaviour waitFails;
  waitFails.waitFails = true;
  sim::ProgramBehaviour unreadable;
  unreadable.exitCodeUnreadable = true;
  const Case cases[] = {
      {"start fails", startFails, "      The patch could not be started, Windows error code: 193"},
      {"no process", noProcess, "      The patch was handed over but started no process to wait for"},
      {"wait fails", waitFails, "      Waiting for the patch failed, Windows error code: 6"},
      {"exit code unreadable", unreadable,
       "      The exit code of the patch could not be read, Windows error code: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    Bundle("p.exe=\r\nnext.exe=\r\n");
    sim::AddProgram(u"C:\\Patches\\p.exe", c.patch);
    sim::AddProgram(u"C:\\Patches\\next.exe", {});
    EXPECT_EQ(0, RunLauncher());
    ExpectTrace(Join({Head(), Entry("p.exe", ""), {c.line, "      Error occured, exiting...", "<< wWinMain"}}));
    // A start that fails is still recorded as a launch, hence 1 in every row.
    EXPECT_EQ(1u, machine().launches.size());
    EXPECT_TRUE(machine().boxes.empty());
    // Holds for the failed wait and the unreadable exit code too, where a handle had already been
    // obtained.
    EXPECT_EQ(0, machine().openProcessHandles);
    EXPECT_LE(machine().waits, 1) << "a failed wait is not repeated";
  }
}

// The INI texts contain %s, %d and %n. Used as a format they would make a printf-style function
// read arguments that were not passed, and %n would write through one. They must come out
// unchanged in the box, its caption, the parameters and the log.
TEST_F(PatchesTest, IniTextsAreNeverUsedAsFormats) {
  sim::AddIni(
      "[Main]\r\nPatchBranding=%s%n\r\nBranding=%d%s%n\r\n[Run64]\r\np.exe=/x %s%d%n\r\n"
      "[Apps]\r\np.exe=App %s%n\r\n");
  sim::AddProgram(u"C:\\Patches\\p.exe", {});
  RunLauncher();
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(u"Patch has been applied successfully for 1 component(s): \n- App %s%n\n", machine().boxes[0].text);
  EXPECT_EQ(u"%s%n", machine().boxes[0].caption);
  EXPECT_EQ(u"/x %s%d%n", machine().launches[0].parameters);
  ExpectTrace(Join({Head(), Entry("p.exe", "/x %s%d%n"),
                    {"      Execution was successful", "<< wWinMain"}}));
}

}  // namespace
