// Quiet runs, as deployment engines start them: no box, an exit code for
// every way out, a trace that says which, and the receipt.
#include <algorithm>
#include <cstdio>
#include <map>

#include "launcher/driver.h"
#include "launcher/unattended.h"
#include "machine_test.h"

namespace {

// Rows that hold this very pointer can be told from the others by comparing addresses, as the
// [Processes] test does.
constexpr char16_t kQuiet[] = u"\"C:\\Patches\\Launcher.exe\" /quiet";

// The lines a quiet run adds begin with its id: the process and the start.
const std::string kId = "      [4242 2026-12-19T10:30:05Z] ";

// The bundle is named by its folder when the ini file gives no BundleId; a row with an id spells
// its line out instead. The six spaces in kId are those of a message inside wWinMain.
std::string Identity(const std::string& bundle = "C:\\Patches\\") {
  return kId + "Launcher " LAUNCHER_VERSION ", process 4242, started 2026-12-19T10:30:05Z, bundle " +
         bundle;
}

// applied, restart needed, failed, not applicable, not found, cancelled.
std::string Counts(const char* counts) {
  // The text must hold six numbers, since an entry sscanf does not reach stays unset. A patch that
  // needs a restart counts twice: one patch ending with 3010 is "1 1 0 0 0 0". The end time equals
  // the start because the simulated clock stands still, even over a Sleep.
  int n[6];
  std::sscanf(counts, "%d %d %d %d %d %d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
  return kId + "Patches applied: " + std::to_string(n[0]) + ", restart needed: " +
         std::to_string(n[1]) + ", failed: " + std::to_string(n[2]) +
         ", not applicable: " + std::to_string(n[3]) + ", not found: " + std::to_string(n[4]) +
         ", cancelled: " + std::to_string(n[5]) + "; ended 2026-12-19T10:30:05Z";
}

// The helpers are public because the rows' lambdas call them through a QuietRunTest reference,
// which protected access would not allow from the test classes derived from this one.
class QuietRunTest : public MachineTest {
 public:
  // One entry per code, in order, none with a marker: key pN.exe.
  void Patches(const std::vector<std::uint32_t>& codes, const std::string& main = "") {
    // The keys have empty values, so the patches get no parameters. The main text is placed inside
    // [Main] and must be whole lines ending in CR LF, or it would run into the [Run] header. The
    // codes {1602, 0, 0} make p0.exe, p1.exe and p2.exe, named App 0, App 1 and App 2.
    std::string run, apps;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const std::string key = "p" + std::to_string(i) + ".exe";
      run += key + "=\r\n";
      apps += key + "=App " + std::to_string(i) + "\r\n";
      sim::ProgramBehaviour patch;
      patch.exitCode = codes[i];
      sim::AddProgram(u"C:\\Patches\\" + sim::U(key), patch);
    }
    sim::AddIni("[Main]\r\nPatchBranding=Cap\r\nBranding=Fam\r\n" + main + "[Run]\r\n" + run +
                "[Apps]\r\n" + apps);
  }
  // A Marrowfen entry whose application is installed.
  void MarrowfenBundle(const std::string& more = "") {
    // The extra text lands after the uninstall keys of [Marrowfen 9], so it has to open with a
    // section header of its own; otherwise its lines would be read as further keys of that
    // application.
    sim::AddIni(
        "[Main]\r\nPatchBranding=Cap\r\nBranding=Marrowfen\r\n[Run64]\r\nmf.exe=\r\n"
        "[Apps]\r\nmf.exe=Marrowfen 9\r\n[Marrowfen 9]\r\nMf9\r\n" + more);
    // This uninstall key, named in [Marrowfen 9], is what makes the application count as
    // installed.
    machine().registry32.insert(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mf9");
    sim::AddProgram(u"C:\\Patches\\mf.exe", {});
  }
  // Runs the whole launcher inside the test process and returns its exit code. It resets nothing,
  // so a test that runs twice has to call ResetMachine between the runs, or the second sees the
  // files, boxes and launches of the first.
  int Run(const char16_t* commandLine = kQuiet) {
    machine().commandLine = commandLine;
    return RunLauncher();
  }
  std::vector<std::string> Trace() { return sim::LogLines(); }
  // Only the patch-phase lines that tell the outcome, with the quiet run's
  // own first and last lines.
  std::vector<std::string> Marked() {
    // The match is by substring and minds case. The lines with the run's identity and its counts
    // hold none of the four texts and drop out, so tests using this need not spell them out.
    std::vector<std::string> out;
    for (const std::string& line : sim::LogLines()) {
      if (line.find("Command line") != std::string::npos ||
          line.find("Exit code") != std::string::npos || line.find("Box: ") != std::string::npos ||
          line.find("switch") != std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }
};

// Each row leaves at a later point than the one before, so its trace is a little longer. Whatever
// the point, a quiet run closes with the same three lines: the counts, here all zero, the exit
// code with its meaning, and the leave of wWinMain. No box is shown and no patch is started.
TEST_F(QuietRunTest, WaysOutBeforeThePatchPhase) {
  struct Case {
    const char* what;
    void (*arrange)(QuietRunTest&);
    const char16_t* commandLine;
    int exitCode;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"bad switch", [](QuietRunTest& t) { t.Patches({0}); },
       u"L /quiet /passive", 1639,
       {">> wWinMain", "      Command line: /quiet /passive", Identity(), "      Bad switch: /passive",
        Counts("0 0 0 0 0 0"), "      Exit code: 1639 (bad command line)", "<< wWinMain"}},
      {"another launcher",
       [](QuietRunTest& t) {
         t.Patches({0});
         // The name comes from the launcher's own function, so it is the one the run will ask for.
         // The lambda uses sim::Machine() because the fixture's machine() is protected and out of
         // its reach.
         sim::Machine().heldMutexes.insert(BundleMutexName(u"C:\\Patches\\", true));
       },
       kQuiet, 1618,
       {">> wWinMain", "      Command line: /quiet", Identity(),
        "      Another launcher is running for this bundle, exiting...", Counts("0 0 0 0 0 0"),
        "      Exit code: 1618 (retry later)", "<< wWinMain"}},
      {"no Launcher.ini", [](QuietRunTest&) {}, kQuiet, 1619,
       {">> wWinMain", "      Command line: /quiet", Identity(),
        "      Ini file path : C:\\Patches\\Launcher.ini",
        "      Util dll file path : C:\\Patches\\Util.dll",
        "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini",
        Counts("0 0 0 0 0 0"), "      Exit code: 1619 (no Launcher.ini)", "<< wWinMain"}},
      {"no run keys",
       [](QuietRunTest&) {
         // There is neither a [Run] nor a [Run64] section. The BundleId and BundleVersion given
         // here replace the folder in the identity line, which is written even before the path of
         // the ini file is traced.
         sim::AddIni("[Main]\r\nPatchBranding=P\r\nBundleId=Fix-7\r\nBundleVersion=9.0.4\r\n");
       },
       kQuiet, 1620,
       {">> wWinMain", "      Command line: /quiet",
        kId + "Launcher " LAUNCHER_VERSION
              ", process 4242, started 2026-12-19T10:30:05Z, bundle Fix-7, version 9.0.4",
        "      Ini file path : C:\\Patches\\Launcher.ini",
        "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch", "         64 bit OS",
        "   << GetArch", "   >> GetArch", "         64 bit OS", "   << GetArch",
        "      No section or No entries for this section: [Run/Run64]", Counts("0 0 0 0 0 0"),
        "      Exit code: 1620 (no patch listed)", "<< wWinMain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one fixture object, so the machine is cleared by hand; SetUp runs once for
    // the whole test.
    sim::ResetMachine();
    c.arrange(*this);
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    ExpectTrace(c.trace);
    EXPECT_TRUE(machine().boxes.empty());
    EXPECT_TRUE(machine().launches.empty());
  }
}

// The faulty switch stands before /quiet, and the run is still quiet: the line is searched for a
// quiet switch as a whole, not just up to the first error. No mutex name was asked for, which
// shows the run ended before the check for another launcher.
TEST_F(QuietRunTest, ABadCommandLineComesBeforeAnythingElse) {
  Patches({0});
  EXPECT_EQ(1639, Run(u"L /closeapps=wait:soon /quiet"));
  EXPECT_TRUE(machine().mutexNames.empty());
  EXPECT_EQ((std::vector<std::string>{"      Command line: /closeapps=wait:soon /quiet",
                                      "      Bad switch: /closeapps=wait:soon",
                                      "      Exit code: 1639 (bad command line)"}),
            Marked());
}

// The codes 1641, 1618 and 1603 end the run at once and become its exit code, so a patch after
// them is not started. Otherwise the whole run is weighed: a failure gives 1603, then a cancel
// 1602, then a restart 3010, then an applied patch 0, and 1642 is left for runs in which no patch
// applied. For {3010, 1602} that gives 1602, though the restart is still counted.
TEST_F(QuietRunTest, ExitCodeFromWhatThePatchesEndedWith) {
  struct Case {
    std::vector<std::uint32_t> codes;
    int exitCode;
    // Fewer than there are codes when one of them ends the run: {1641, 0} starts only the first
    // patch.
    std::size_t started;
    const char* counts;  // applied, restart needed, failed, not applicable, not found, cancelled
  };
  const Case cases[] = {
      {{0}, 0, 1, "1 0 0 0 0 0"},
      {{3010}, 3010, 1, "1 1 0 0 0 0"},
      {{3011}, 3010, 1, "1 1 0 0 0 0"},
      {{0, 3010}, 3010, 2, "2 1 0 0 0 0"},
      {{1602}, 1602, 1, "0 0 0 0 0 1"},
      {{1604}, 1603, 1, "0 0 1 0 0 0"},
      {{1642}, 1642, 1, "0 0 0 1 0 0"},
      {{1642, 1642}, 1642, 2, "0 0 0 2 0 0"},
      // 1642 beside an applied patch: the applied one decides.
      {{0, 1642}, 0, 2, "1 0 0 1 0 0"},
      {{1642, 0}, 0, 2, "1 0 0 1 0 0"},
      {{3010, 1642}, 3010, 2, "1 1 0 1 0 0"},
      {{1642, 3011}, 3010, 2, "1 1 0 1 0 0"},
      {{3010, 1602}, 1602, 2, "1 1 0 0 0 1"},
      {{1602, 1642}, 1602, 2, "0 0 0 1 0 1"},
      {{1602, 1604}, 1603, 2, "0 0 1 0 0 1"},
      // A failure outranks a restart; the counts keep the restart.
      {{3010, 1604}, 1603, 2, "1 1 1 0 0 0"},
      {{1604, 1642}, 1603, 2, "0 0 1 1 0 0"},
      {{3010, 1603}, 1603, 2, "1 1 1 0 0 0"},
      {{1641, 0}, 1641, 1, "0 0 0 0 0 0"},
      {{1618, 0}, 1618, 1, "0 0 0 0 0 0"},
      {{1603, 0}, 1603, 1, "0 0 1 0 0 0"},
      {{0, 5}, 1603, 2, "1 0 1 0 0 0"},
      {{1604, 1641}, 1641, 2, "0 0 1 0 0 0"},
      {{0xC0000005u}, 1603, 1, "0 0 1 0 0 0"},
  };
  for (const Case& c : cases) {
    // The codes are put into the failure message, as the rows have no names.
    std::string row;
    for (std::uint32_t code : c.codes) row += std::to_string(code) + " ";
    SCOPED_TRACE("row: " + row);
    sim::ResetMachine();
    Patches(c.codes);
    EXPECT_EQ(c.exitCode, Run());
    EXPECT_EQ(c.started, machine().launches.size());
    EXPECT_TRUE(machine().boxes.empty());
    const std::vector<std::string> trace = Trace();
    // Guards the indexing from both ends of the trace below.
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ("      Command line: /quiet", trace[1]);
    // The counts are third from the end only because these bundles have no BundleId; with one,
    // lines about a receipt that could not be written may come between the counts and the exit
    // code.
    EXPECT_EQ(Counts(c.counts), trace[trace.size() - 3]);
    // ExitCodeMeaning brings its own leading space and brackets. Its text is taken from the
    // launcher here, so this row checks the number; the wording is spelled out in the other tests.
    EXPECT_EQ("      Exit code: " + std::to_string(c.exitCode) +
                  sim::A(Widen(ExitCodeMeaning(static_cast<std::uint32_t>(c.exitCode)))),
              trace[trace.size() - 2]);
    EXPECT_EQ("<< wWinMain", trace.back());
  }
}

// The code is traced in decimal and in upper-case hexadecimal without padding, both unsigned, so
// 0xFFFFFFFF is 4294967295 and not -1. The time is the number of waits in tenths of a second: 25
// slices give 2.5 s and 600 give 60.0 s.
TEST_F(QuietRunTest, EachPatchsExitCodeWithItsTime) {
  struct Case {
    std::uint32_t code;
    int waits;           // 100 ms slices
    const char* result;  // the patch's own line, just before
    const char* line;
  };
  const Case cases[] = {
      {0, 0, "Execution was successful", "Patch exit code: 0 (0x0), after 0.0 s"},
      {1707, 3, "Error occured, exiting...", "Patch exit code: 1707 (0x6AB), after 0.3 s"},
      {3010, 25, "Reboot required", "Patch exit code: 3010 (0xBC2), after 2.5 s"},
      {1642, 1,
       "The actual component being upgraded may be missing or the patch updates a different "
       "version of the program.",
       "Patch exit code: 1642 (0x66A), after 0.1 s"},
      {1602, 9,
       "User pressed CANCEL. Installation process will continue with the remaining components...",
       "Patch exit code: 1602 (0x642), after 0.9 s"},
      {0xC0000005u, 0, "Error occured, exiting...",
       "Patch exit code: 3221225477 (0xC0000005), after 0.0 s"},
      {0xFFFFFFFFu, 600, "Error occured, exiting...",
       "Patch exit code: 4294967295 (0xFFFFFFFF), after 60.0 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sim::ResetMachine();
    // Writes the ini file and a first p0.exe; the AddProgram below puts a program with the same
    // code but the row's waiting time in its place.
    Patches({c.code});
    sim::ProgramBehaviour patch;
    patch.exitCode = c.code;
    patch.waitsBeforeExit = c.waits;
    sim::AddProgram(u"C:\\Patches\\p0.exe", patch);
    Run();
    const std::vector<std::string> trace = Trace();
    // Right after the patch's own line.
    const auto at = std::find(trace.begin(), trace.end(), kId + c.line);
    // Must stop the test on failure, because the next check reads the line before this position. A
    // line is there whenever the match is found, as the trace opens with the enter of wWinMain.
    ASSERT_NE(trace.end(), at);
    EXPECT_EQ(std::string("      ") + c.result, *(at - 1));
    // A plain run writes none of it.
    sim::ResetMachine();
    Patches({c.code});
    sim::AddProgram(u"C:\\Patches\\p0.exe", patch);
    Run(u"L");
    // Searches for the start of the id alone, so a line with any text after the id would be
    // caught.
    for (const std::string& line : Trace()) EXPECT_EQ(std::string::npos, line.find("[4242"));
  }
}

// The patch ends with 3010 because that separates the two kinds of run: a quiet one returns 3010
// and shows nothing, a plain one returns 0 and shows a box. Letter case does not matter, and a
// dash serves as well as a slash.
TEST_F(QuietRunTest, SilentSwitchesOfOtherInstallersAreQuiet) {
  for (const char16_t* line : {u"L /S", u"L /s", u"L -q", u"L /Q", u"L /qn", u"L /QN",
                               u"L /VERYSILENT", u"L /verysilent /SUPPRESSMSGBOXES",
                               u"L /SuppressMsgBoxes /silent"}) {
    SCOPED_TRACE(sim::A(line));
    sim::ResetMachine();
    Patches({3010});
    EXPECT_EQ(3010, Run(line));
    EXPECT_TRUE(machine().boxes.empty());
    // Skips the program name "L" and the blank, as the trace shows the arguments alone.
    EXPECT_EQ("      Command line: " + sim::A(line + 2), Trace()[1]);
  }
  // Alone, or as part of a longer word, none makes a run quiet.
  for (const char16_t* line : {u"L /SUPPRESSMSGBOXES", u"L /qb", u"L /sx", u"L /q:a", u"L S"}) {
    SCOPED_TRACE(sim::A(line));
    sim::ResetMachine();
    Patches({3010});
    EXPECT_EQ(0, Run(line));
    EXPECT_EQ(1u, machine().boxes.size());
    EXPECT_EQ(">> wWinMain", Trace()[0]);
    EXPECT_EQ("      Ini file path : C:\\Patches\\Launcher.ini", Trace()[1]);
  }
}

TEST_F(QuietRunTest, TheTraceIsThePlainRunsWithItsOwnLinesAdded) {
  const std::vector<std::string> quiet = {
      ">> wWinMain",
      "      Command line: /quiet",
      Identity(),
      "      Ini file path : C:\\Patches\\Launcher.ini",
      "      Util dll file path : C:\\Patches\\Util.dll",
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "      No running applications have been found!",
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "      Executable to launch: C:\\Patches\\p0.exe",
      "      With command-line parameters: ",
      // Each box not shown leaves its text, on one line.
      "      Box: Do you agree to cancel the installation? None of the Fam components will be "
      "patched.",
      "      User pressed CANCEL. Installation process will continue with the remaining "
      "components...",
      kId + "Patch exit code: 1602 (0x642), after 0.0 s",
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "      Executable to launch: C:\\Patches\\p1.exe",
      "      With command-line parameters: ",
      kId + "Patch file not found: p1.exe",
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "      Executable to launch: C:\\Patches\\p2.exe",
      "      With command-line parameters: ",
      "      Execution was successful",
      kId + "Patch exit code: 0 (0x0), after 0.0 s",
      "      Box: Patch has been applied successfully for 1 component(s): - App 2",
      Counts("1 0 0 0 1 1"),
      "      Exit code: 1603 (a patch failed)",
      "<< wWinMain"};
  // Three outcomes in one run: p0 is cancelled, p1 is missing and p2 is applied. The question
  // about cancelling everything is not shown, and the run goes on as if it had been declined, so
  // p1 and p2 still have their turn.
  Patches({1602, 0, 0});
  // Only the file goes; its key stays in [Run], so the launcher still comes to the entry and finds
  // nothing to start.
  machine().files.Erase(u"c:\\patches\\p1.exe");
  // The missing file makes this 1603 although the count of failed patches is 0: it is counted
  // under not found, and it outranks the cancelled patch, which alone would give 1602.
  EXPECT_EQ(1603, Run());
  ExpectTrace(quiet);
  EXPECT_TRUE(machine().boxes.empty());

  // A plain run writes the same less the quiet run's own lines.
  std::vector<std::string> plain;
  for (const std::string& line : quiet) {
    // The plain trace is derived from the quiet one, so the two cannot drift apart unnoticed. The
    // texts are matched with their capitals: "With command-line parameters: " does not contain
    // "Command line: " and stays in.
    if (line.find("Command line: ") == std::string::npos && line.find("Box: ") == std::string::npos &&
        line.compare(0, kId.size(), kId) != 0 && line.find("Exit code: ") == std::string::npos) {
      plain.push_back(line);
    }
  }
  sim::ResetMachine();
  Patches({1602, 0, 0});
  machine().files.Erase(u"c:\\patches\\p1.exe");
  // A plain run returns 0 even with a patch missing, and really shows the two boxes that the quiet
  // run only traced: the question about cancelling and the list of applied patches.
  EXPECT_EQ(0, Run(u"L"));
  ExpectTrace(plain);
  EXPECT_EQ(2u, machine().boxes.size());
}

TEST_F(QuietRunTest, NothingInstalledIs1642) {
  // No uninstall key Tess17 is put in the registry, so the application is not installed. Its
  // section is written in lower case while [Apps] has a capital, so the lookup has to ignore case;
  // a section not found would be a different situation from an application not installed.
  sim::AddIni("[Main]\r\nBranding=Tessaline\r\n[Run64]\r\nt.exe=\r\n[Apps]\r\nt.exe=Tessaline 17\r\n"
              "[tessaline 17]\r\nTess17\r\n");
  EXPECT_EQ(1642, Run());
  EXPECT_EQ((std::vector<std::string>{
                "      Command line: /quiet",
                "      Box: The patch did not find any component of Tessaline on the computer.",
                "      Exit code: 1642 (nothing to patch)"}),
            Marked());
}

// Three runs: a patch that cannot be started, a patch whose file is missing, and the first again
// as a plain run for comparison.
TEST_F(QuietRunTest, AMissingPatchOrAFailedStartIs1603AndTheShellShowsNoBox) {
  Patches({0});
  sim::ProgramBehaviour fails;
  // The simulated shell refuses to start this program and has an error text of its own to show,
  // unless the caller asks it for no interface.
  fails.startFails = true;
  fails.startError = 193;
  fails.shellErrorText = u"The file cannot be run.";
  sim::AddProgram(u"C:\\Patches\\p0.exe", fails);
  EXPECT_EQ(1603, Run());
  EXPECT_TRUE(machine().boxes.empty());
  // A start that fails is still recorded as a launch, so its flags can be checked.
  // SEE_MASK_FLAG_NO_UI is what keeps ShellExecuteEx from showing its error box on a machine where
  // nobody can close it.
  ASSERT_EQ(1u, machine().launches.size());
  EXPECT_EQ(platform::SEE_MASK_NOCLOSEPROCESS | platform::SEE_MASK_FLAG_NO_UI,
            machine().launches[0].fMask);

  sim::ResetMachine();
  Patches({0, 0});
  machine().files.Erase(u"c:\\patches\\p1.exe");
  EXPECT_EQ(1603, Run());
  // One launch for two entries: p0 ran, and the missing p1 was noticed before the shell was asked
  // to start it.
  EXPECT_EQ(1u, machine().launches.size());

  sim::ResetMachine();
  Patches({0});
  sim::AddProgram(u"C:\\Patches\\p0.exe", fails);
  // Without the flag the shell shows the error itself, and that is the only box; the exit code
  // stays 0.
  EXPECT_EQ(0, Run(u"L"));
  EXPECT_EQ(platform::SEE_MASK_NOCLOSEPROCESS, machine().launches[0].fMask);
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_TRUE(machine().boxes[0].byShell);
}

// The first run, without arguments, is the measure for the others. The code 1641 would be passed
// on by a quiet run, and /passive or /closeapps=wait:x would be a bad switch there, yet here the
// exit code, the trace and the number of boxes stay the same.
TEST_F(QuietRunTest, APlainRunIgnoresItsArguments) {
  Patches({1641});
  EXPECT_EQ(0, Run(u"L"));
  const std::vector<std::string> plain = Trace();
  const std::size_t boxes = machine().boxes.size();
  for (const char16_t* line : {u"L /passive", u"L stray words", u"L /closeapps=wait:x /norestart"}) {
    sim::ResetMachine();
    Patches({1641});
    EXPECT_EQ(0, Run(line));
    ExpectTrace(plain);
    EXPECT_EQ(boxes, machine().boxes.size());
  }
}

// Help is one of the switches a plain run does obey. It ends the run before the bundle is worked
// on: the patch is not launched, and the trace holds nothing but the enter and leave of wWinMain.
TEST_F(QuietRunTest, HelpIsABoxOrInAQuietRunItsTraceLine) {
  Patches({0});
  EXPECT_EQ(0, Run(u"L /?"));
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(Widen(kHelpText), machine().boxes[0].text);
  EXPECT_EQ(u"Cap", machine().boxes[0].caption);
  // Every switch and every other name of one.
  for (const char* name : {"/quiet", "/silent", "/S ", "/q ", "/qn", "/VERYSILENT",
                           "/SUPPRESSMSGBOXES", "/norestart", "/log FILE", "/closeapps=fail",
                           "/closeapps=wait:SECONDS", "/?"}) {
    EXPECT_NE(std::string::npos, std::string(kHelpText).find(name)) << name;
  }
  EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, machine().boxes[0].flags);
  EXPECT_TRUE(machine().launches.empty());
  ExpectTrace({">> wWinMain", "<< wWinMain"});

  // Without a PatchBranding, the launcher's name.
  sim::ResetMachine();
  // [Main] is empty here, so the caption has nothing to come from but the default. The dash form
  // of the switch is covered at the same time.
  sim::AddIni("[Main]\r\n[Run]\r\na.exe=\r\n");
  EXPECT_EQ(0, Run(u"L -?"));
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(u"Launcher", machine().boxes[0].caption);

  // Nothing ran: a deployment engine must not take it for a success.
  sim::ResetMachine();
  Patches({0});
  // The help text goes to the trace as any other box of a quiet run would, and the exit code is
  // that of a bad command line.
  EXPECT_EQ(1639, Run(u"L /? /quiet"));
  EXPECT_TRUE(machine().boxes.empty());
  ExpectTrace({">> wWinMain", "      Command line: /? /quiet", Identity(),
               "      Box: " + sim::A(Widen(kHelpText)), Counts("0 0 0 0 0 0"),
               "      Exit code: 1639 (bad command line)", "<< wWinMain"});
}

// The /log switch works in a plain run too, as the first row shows. That row also needs its
// quotes, for the blank in the folder name, and has letters beyond ASCII in the file name.
TEST_F(QuietRunTest, LogGoesToTheFileGivenAFullOrARelativeOne) {
  struct Case {
    const char16_t* commandLine;
    const char16_t* file;
  };
  machine().directories.insert(u"c:\\logs dir");
  const Case cases[] = {
      {u"L /log \"C:\\Logs dir\\r\u00e9sum\u00e9.log\"", u"C:\\Logs dir\\r\u00e9sum\u00e9.log"},
      {u"L /quiet /log run.log", u"C:\\Users\\u\\run.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::A(c.commandLine));
    sim::ResetMachine();
    machine().directories.insert(u"c:\\logs dir");
    // Text from an earlier run must stay in front: the log is appended to, not started anew.
    sim::AddFile(c.file, "earlier\r\n");
    Patches({0});
    Run(c.commandLine);
    // Nothing may go to launcher.log, not even lines written before the switch was read. The check
    // of each append below says the same for any other file.
    EXPECT_TRUE(sim::LogBytes().empty());
    const std::string log = sim::ReadFile(c.file);
    EXPECT_EQ(0u, log.find("earlier\r\n>> wWinMain\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Execution was successful\r\n"));
    for (const sim::FileAppend& append : machine().appends) EXPECT_EQ(c.file, append.path);
  }
}

// The open application is looked for every 10 seconds, and the last sleep is cut to what is left:
// wait:25 sleeps 10, 10 and 5 seconds before giving up with 1618. With wait:0 there is a single
// check and no sleep, just as with fail, which is also what a quiet run does when /closeapps is
// absent.
TEST_F(QuietRunTest, AnOpenApplicationFailsAtOnceOrIsWaitedFor) {
  struct Case {
    const char* what;
    const char16_t* commandLine;
    std::uint32_t closesAfter;  // milliseconds slept; 0: stays open
    int exitCode;
    std::vector<std::string> sleeps;
    std::size_t started;
  };
  const Case cases[] = {
      {"fail", kQuiet, 0, 1618, {}, 0},
      {"explicit fail", u"L /quiet /closeapps=fail", 1, 1618, {}, 0},
      {"closes after 15 s", u"L /quiet /closeapps=wait:60", 15000, 0, {"Sleep:10000", "Sleep:10000"}, 1},
      {"stays", u"L /quiet /closeapps=wait:25", 0, 1618,
       {"Sleep:10000", "Sleep:10000", "Sleep:5000"}, 0},
      {"no wait", u"L /quiet /closeapps=wait:0", 0, 1618, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    MarrowfenBundle();
    // A window of this class is how the launcher recognises Marrowfen as open.
    machine().windows.push_back({u"FENWARD$MAIN", u""});
    const std::uint32_t closesAfter = c.closesAfter;
    // The hook gets the total time slept so far, not the length of one sleep; otherwise 15000
    // could not be reached in steps of 10000. The local copy is there because a lambda cannot
    // capture a member of c by name.
    machine().whileSleeping = [closesAfter](std::uint32_t slept) {
      if (closesAfter != 0 && slept >= closesAfter) sim::Machine().windows.clear();
    };
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    std::vector<std::string> sleeps;
    for (const std::string& call : machine().calls) {
      // The simulated machine records each call as text with its argument, and the six characters
      // compared are "Sleep:".
      if (call.compare(0, 6, "Sleep:") == 0) sleeps.push_back(call);
    }
    EXPECT_EQ(c.sleeps, sleeps);
    EXPECT_EQ(c.started, machine().launches.size());
    EXPECT_TRUE(machine().boxes.empty());
  }
}

// Each wait is announced before it begins, with its own length: 12 seconds are split into 10 and
// 2. When the time is up, the text of the box asking to close the application is traced and the
// run ends with 1618, before any patch.
TEST_F(QuietRunTest, TheWaitIsTraced) {
  MarrowfenBundle();
  machine().windows.push_back({u"FENWARD$MAIN", u""});
  EXPECT_EQ(1618, Run(u"L /quiet /closeapps=wait:12"));
  EXPECT_EQ((std::vector<std::string>{
                ">> wWinMain", "      Command line: /quiet /closeapps=wait:12", Identity(),
                "      Ini file path : C:\\Patches\\Launcher.ini",
                "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch",
                "         64 bit OS", "   << GetArch",
                kId + "Still open, seconds to the next check: 10 (Marrowfen 9)",
                kId + "Still open, seconds to the next check: 2 (Marrowfen 9)",
                "      Box: Please close the following applications, then apply the patch again: - "
                "Marrowfen 9",
                Counts("0 0 0 0 0 0"), "      Exit code: 1618 (retry later)", "<< wWinMain"}),
            Trace());
}

// An image name must match as a whole and without regard to case: MFHelper.EXE counts for
// mfhelper.exe, while marrowfen2.exe and xmarrowfen.exe do not count for marrowfen.exe. Blanks
// around a name and around the key are ignored, and one running name out of the list is enough for
// 1618.
TEST_F(QuietRunTest, ProcessesCountInQuietRunsOnly) {
  struct Case {
    const char* what;
    const char16_t* commandLine;
    const char* processes;  // the [Processes] line
    std::vector<std::u16string> running;
    int exitCode;
    std::size_t started;
    bool valueRead;  // the application's [Processes] value read
  };
  const Case cases[] = {
      {"listed image runs", kQuiet, "Marrowfen 9=marrowfen.exe;mfhelper.exe", {u"svchost.exe", u"MFHelper.EXE"}, 1618, 0, true},
      {"blanks around names", kQuiet, "marrowfen 9 = marrowfen.exe ; mfhelper.exe ", {u"mfhelper.exe"}, 1618, 0, true},
      {"another image", kQuiet, "Marrowfen 9=marrowfen.exe", {u"marrowfen2.exe", u"xmarrowfen.exe"}, 0, 1, true},
      {"plain run", u"L", "Marrowfen 9=marrowfen.exe", {u"marrowfen.exe"}, 0, 1, false},
      {"no section", kQuiet, "", {u"marrowfen.exe"}, 0, 1, false},
      {"a section without this application", kQuiet, "Other 1=marrowfen.exe", {u"marrowfen.exe"}, 0, 1, true},
      {"the launcher's own image", kQuiet, "Marrowfen 9=mf.exe; LAUNCHER.EXE", {}, 1618, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    MarrowfenBundle(std::string("[Processes]\r\n") + c.processes + "\r\n");
    // Appended and not assigned, because the simulated list already holds the launcher's own
    // process. The last row relies on it: it adds nothing and still finds LAUNCHER.EXE running.
    machine().processes.insert(machine().processes.end(), c.running.begin(), c.running.end());
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    EXPECT_EQ(c.started, machine().launches.size());
    // A quiet run lists the section's keys, and reads the value only where
    // there are any; a plain run reads nothing of it.
    bool keysRead = false;
    bool valueRead = false;
    for (const std::string& call : machine().calls) {
      // A read of the key list is recorded with "<keys>" where a single value's name would stand.
      keysRead = keysRead || call == "GetPrivateProfileStringW:Processes:<keys>";
      valueRead = valueRead || call == "GetPrivateProfileStringW:Processes:Marrowfen 9";
    }
    // Compares pointers, not text; this works because the quiet rows store kQuiet itself. A quiet
    // row with another command line would need a flag of its own.
    EXPECT_EQ(c.commandLine == kQuiet, keysRead);
    EXPECT_EQ(c.valueRead, valueRead);
  }
}

// A REG_SZ value's bytes, its NUL included.
std::string TextBytes(const std::u16string& text) {
  // Two bytes for each UTF-16 unit and two for the NUL, which c_str() guarantees: "9.0.4" gives 12
  // bytes.
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

// The bytes are taken in the host's own order, so on a little-endian machine 3010, which is 0xBC2,
// gives C2 0B 00 00.
std::string DwordBytes(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

TEST_F(QuietRunTest, ReceiptForDetectionRules) {
  const std::u16string key = u"SOFTWARE\\PatchLauncher\\Bundles\\Contoso.Fix-7";
  struct Case {
    const char* what;
    bool os64;
    std::vector<std::uint32_t> codes;
    const char16_t* commandLine;
    const char* version;        // [Main] BundleVersion, or null for none
    // The prefix tells the registry view: the receipt goes to the 64-bit view on 64-bit Windows
    // and to the 32-bit one otherwise.
    const char16_t* writtenAs;  // null: no receipt
    bool versionWritten;
  };
  const Case cases[] = {
      {"64-bit Windows", true, {0, 3010}, kQuiet, "9.0.4", u"64:", true},
      {"32-bit Windows", false, {0}, kQuiet, "9.0.4.17", u"32:", true},
      {"no version", true, {0}, kQuiet, nullptr, u"64:", false},
      {"one number", true, {0}, kQuiet, "9", u"64:", true},
      {"a version no rule can compare", true, {0}, kQuiet, "9.0-beta", u"64:", false},
      {"five parts", true, {0}, kQuiet, "1.2.3.4.5", u"64:", false},
      {"an empty part", true, {0}, kQuiet, "9..4", u"64:", false},
      {"after 1642 beside 0", true, {1642, 0}, kQuiet, "9.0.4", u"64:", true},
      {"a failed run", true, {1603}, kQuiet, "9.0.4", nullptr, false},
      {"nothing patched", true, {1642}, kQuiet, "9.0.4", nullptr, false},
      {"a plain run", true, {0}, u"L", "9.0.4", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    // The processor architecture as GetNativeSystemInfo reports it: 9 is x64 and 0 is 32-bit x86.
    machine().nativeArchitecture = c.os64 ? 9 : 0;
    Patches(c.codes, std::string("BundleId=Contoso.Fix-7\r\n") +
                         (c.version != nullptr ? std::string("BundleVersion=") + c.version + "\r\n"
                                               : std::string()));
    Run(c.commandLine);
    // Both views are searched, so a receipt in the wrong one would not pass for none at all.
    if (c.writtenAs == nullptr) {
      EXPECT_EQ(0u, machine().writtenKeys.count(u"64:" + key));
      EXPECT_EQ(0u, machine().writtenKeys.count(u"32:" + key));
      continue;
    }
    ASSERT_EQ(1u, machine().writtenKeys.count(c.writtenAs + key));
    const auto& values = machine().writtenKeys.at(c.writtenAs + key);
    // Looking at the last code is enough for these rows, as the one with a restart has 3010 at the
    // end. A new row such as {3010, 0} would need more than this.
    const std::uint32_t code = c.codes.back() == 3010 ? 3010 : 0;
    EXPECT_EQ(platform::REG_DWORD, values.at(u"ExitCode").type);
    EXPECT_EQ(DwordBytes(code), values.at(u"ExitCode").bytes);
    EXPECT_EQ(platform::REG_SZ, values.at(u"Time").type);
    EXPECT_EQ(TextBytes(u"2026-12-19T10:30:05Z"), values.at(u"Time").bytes);
    std::u16string components;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      // A patch that was not applicable is not listed. Each name ends in a NUL and one more closes
      // the list, as REG_MULTI_SZ requires: {0, 3010} gives "App 0", NUL, "App 1", NUL, NUL. The
      // NUL is added as a character, since a string literal of it would add nothing.
      if (c.codes[i] != 1642) components += u"App " + sim::U(std::to_string(i)) + u'\0';
    }
    components += u'\0';
    EXPECT_EQ(platform::REG_MULTI_SZ, values.at(u"Components").type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(components.data()), components.size() * 2),
              values.at(u"Components").bytes);
    // ExitCode, Time and Components are there each time; Version is the fourth.
    EXPECT_EQ(c.versionWritten ? 4u : 3u, values.size());
    if (c.versionWritten) {
      EXPECT_EQ(platform::REG_SZ, values.at(u"Version").type);
      EXPECT_EQ(TextBytes(sim::U(c.version)), values.at(u"Version").bytes);
    }
    // Each registry key the run opened must have been closed again.
    EXPECT_EQ(0, machine().openRegistryKeys);
  }
}

// Two keys with different lives: the receipt tells of the last run that applied something, the run
// record of the last quiet run whatever its end. A detection rule can therefore go on finding the
// patch after a later run failed or had nothing to do.
TEST_F(QuietRunTest, EveryQuietRunLeavesItsRecordAndAFailureLeavesTheReceipt) {
  const std::u16string receipt = u"64:SOFTWARE\\PatchLauncher\\Bundles\\Fix-7";
  const std::u16string record = u"64:SOFTWARE\\PatchLauncher\\Runs\\Fix-7";
  struct Case {
    const char* what;
    std::uint32_t code;
    const char16_t* commandLine;
    std::uint32_t exitCode;
    const char16_t* result;
    const char16_t* logFile;
  };
  // One machine: each run after the one before.
  const Case cases[] = {
      {"success", 3010, kQuiet, 3010, u"a restart is needed", u"C:\\Users\\u\\Temp\\launcher.log"},
      {"failure", 1603, u"L /q /log C:\\Logs\\fix.log", 1603, u"a patch failed", u"C:\\Logs\\fix.log"},
      {"nothing to patch", 1642, kQuiet, 1642, u"nothing to patch", u"C:\\Users\\u\\Temp\\launcher.log"},
  };
  machine().directories.insert(u"c:\\logs");
  using Flat = std::map<std::u16string, std::pair<std::uint32_t, std::string>>;
  // Turns the values into pairs of type and bytes, which can be compared and kept as a snapshot.
  const auto flat = [](const std::map<std::u16string, sim::RegistryValue>& values) {
    Flat out;
    for (const auto& value : values) out[value.first] = {value.second.type, value.second.bytes};
    return out;
  };
  Flat firstReceipt;
  // There is no ResetMachine in this loop on purpose: the receipt of the first row has to be in
  // the registry when the second and third run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Patches({c.code}, "BundleId=Fix-7\r\nBundleVersion=9.0.4\r\n");
    // Puts the log back to its default, as a new process would have it, so that the /log file of
    // the second row cannot carry over into the third, which expects launcher.log.
    StartLog();
    EXPECT_EQ(static_cast<int>(c.exitCode), Run(c.commandLine));
    ASSERT_EQ(1u, machine().writtenKeys.count(receipt));
    // The first row's receipt becomes the snapshot; from the second row on, the comparison below
    // shows whether a run touched it.
    if (firstReceipt.empty()) firstReceipt = flat(machine().writtenKeys.at(receipt));
    // The receipt stays as the success left it.
    EXPECT_EQ(firstReceipt, flat(machine().writtenKeys.at(receipt)));
    EXPECT_EQ(4u, firstReceipt.size());
    const auto& values = machine().writtenKeys.at(record);
    // LastExitCode and the five texts checked below, so nothing further may be in the record.
    EXPECT_EQ(6u, values.size());
    EXPECT_EQ(platform::REG_DWORD, values.at(u"LastExitCode").type);
    EXPECT_EQ(DwordBytes(c.exitCode), values.at(u"LastExitCode").bytes);
    for (const auto& text : std::map<std::u16string, std::u16string>{
             {u"LastResult", c.result},
             {u"LastStart", u"2026-12-19T10:30:05Z"},
             {u"LastEnd", u"2026-12-19T10:30:05Z"},
             {u"LastVersion", u"9.0.4"},
             {u"LogFile", c.logFile}}) {
      EXPECT_EQ(platform::REG_SZ, values.at(text.first).type) << sim::A(text.first);
      EXPECT_EQ(TextBytes(text.second), values.at(text.first).bytes) << sim::A(text.first);
    }
  }
  // A plain run records nothing.
  machine().writtenKeys.clear();
  Patches({0}, "BundleId=Fix-7\r\n");
  Run(u"L");
  EXPECT_TRUE(machine().writtenKeys.empty());
}

// A refused log silences no quiet run: the trace goes on in a file made
// beside the refused one (or in the temporary directory), its first line
// names the refused file, and the run record names the file written.
TEST_F(QuietRunTest, ARefusedLogGoesOnInAFileOfItsOwnThatTheRecordNames) {
  using Arrange = void (*)(sim::MachineState&);
  struct Case {
    const char* what;
    const char16_t* commandLine;
    const char* refused;
    Arrange arrange;
    const char16_t* written;
  };
  const Case cases[] = {
      {"launcher.log a symbolic link", kQuiet, "C:\\Users\\u\\Temp\\launcher.log",
       [](sim::MachineState& m) {
         m.links[u"c:\\users\\u\\temp\\launcher.log"] = u"c:\\windows\\win.ini";
       },
       u"C:\\Users\\u\\Temp\\launcher-20261219-103005-4242.log"},
      {"/log a folder", u"L /quiet /log C:\\Logs\\run.log", "C:\\Logs\\run.log",
       [](sim::MachineState& m) { m.directories.insert(u"c:\\logs\\run.log"); },
       u"C:\\Logs\\launcher-20261219-103005-4242.log"},
      {"/log behind a folder link", u"L /quiet /log C:\\Linked\\run.log", "C:\\Linked\\run.log",
       [](sim::MachineState& m) { m.links[u"c:\\linked"] = u"c:\\logs"; },
       u"C:\\Users\\u\\Temp\\launcher-20261219-103005-4242.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Order matters in these lines: the folder and the victim must exist before the row's link or
    // directory is laid over them, and all of it before the run first writes to its log.
    sim::ResetMachine();
    machine().directories.insert(u"c:\\logs");
    sim::AddFile(u"C:\\Windows\\win.ini", "victim");
    c.arrange(machine());
    Patches({0}, "BundleId=Fix-7\r\n");
    StartLog();
    // A refused log does not change the outcome of the run.
    EXPECT_EQ(0, Run(c.commandLine));
    EXPECT_EQ("victim", sim::ReadFile(u"C:\\Windows\\win.ini"));
    const std::string written = sim::ReadFile(c.written);
    // Position 0 means that the notice is the first thing in the file. It is written before
    // wWinMain is entered, at depth 0, so the id's six spaces are cut off and three put in their
    // place.
    EXPECT_EQ(0u, written.find("   " + kId.substr(6) + "Log file refused, the trace goes on here: " +
                               c.refused + "\r\n>> wWinMain\r\n"))
        << written;
    // The trace is complete down to its last line in the new file, and does not merely begin
    // there.
    EXPECT_NE(std::string::npos, written.find("      Exit code: 0 (success)\r\n<< wWinMain\r\n"));
    EXPECT_EQ(TextBytes(c.written),
              machine().writtenKeys.at(u"64:SOFTWARE\\PatchLauncher\\Runs\\Fix-7").at(u"LogFile").bytes);
  }
}

// The receipt and the run record are tried separately, and each failure leaves a line with the
// Windows error: 5 is access denied, 123 an invalid name. The backslash in the second id would
// otherwise make a key within a key. With an empty id neither is tried, so nothing is traced.
TEST_F(QuietRunTest, AReceiptThatCannotBeWrittenChangesNoExitCode) {
  struct Case {
    const char* bundleId;
    bool denied;
    std::vector<std::string> lines;  // between the counts and the exit code
  };
  const Case cases[] = {
      {"Good", true, {"      Receipt not written, error 5", "      Run record not written, error 5"}},
      {"Bad\\Name", false,
       {"      Receipt not written, error 123", "      Run record not written, error 123"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundleId);
    sim::ResetMachine();
    machine().registryWriteDenied = c.denied;
    Patches({3010}, std::string("BundleId=") + c.bundleId + "\r\n");
    // The run keeps the 3010 its patch earned, although in two of the rows nothing could be
    // recorded.
    EXPECT_EQ(3010, Run());
    EXPECT_TRUE(machine().writtenKeys.empty());
    const std::vector<std::string> trace = Trace();
    ASSERT_GE(trace.size(), c.lines.size() + 4);
    // Counted from the end, past the leave, the exit code and the row's own lines: with two such
    // lines the counts are fifth from the end.
    EXPECT_EQ(Counts("1 1 0 0 0 0"), trace[trace.size() - 3 - c.lines.size()]);
    // The slice stops short of the last two lines, the exit code and the leave of wWinMain. For
    // the row without lines it is empty, which shows that the exit code follows the counts
    // directly.
    EXPECT_EQ(c.lines, std::vector<std::string>(trace.end() - 2 - c.lines.size(), trace.end() - 2));
  }
}

TEST(FormatUtcTimeTest, PadsEveryField) {
  // Room for the 20 characters of the text and its NUL, with nothing to spare.
  char16_t text[21];
  // The fields stand in the order of SYSTEMTIME, so the third is the day of the week and the last
  // the milliseconds; neither reaches the text. The others have one digit, the year aside, so a
  // missing zero would show.
  FormatUtcTime({2027, 1, 0, 2, 3, 4, 5, 0}, text);
  EXPECT_EQ(std::u16string(u"2027-01-02T03:04:05Z"), text);
}

}  // namespace
