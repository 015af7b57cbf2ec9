// Quiet runs, as deployment engines start them: no box, an exit code for
// every way out, a trace that says which, and the receipt.
#include <map>

#include "launcher/driver.h"
#include "launcher/unattended.h"
#include "machine_test.h"

namespace {

constexpr char16_t kQuiet[] = u"\"C:\\Patches\\Launcher.exe\" /quiet";

class QuietRunTest : public MachineTest {
 public:
  // One entry per code, in order, none with a marker: key pN.exe.
  void Patches(const std::vector<std::uint32_t>& codes, const std::string& main = "") {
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
    sim::AddIni(
        "[Main]\r\nPatchBranding=Cap\r\nBranding=Marrowfen\r\n[Run64]\r\nmf.exe=\r\n"
        "[Apps]\r\nmf.exe=Marrowfen 9\r\n[Marrowfen 9]\r\nMf9\r\n" + more);
    machine().registry32.insert(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mf9");
    sim::AddProgram(u"C:\\Patches\\mf.exe", {});
  }
  int Run(const char16_t* commandLine = kQuiet) {
    machine().commandLine = commandLine;
    return RunLauncher();
  }
  std::vector<std::string> Trace() { return sim::LogLines(); }
  // Only the patch-phase lines that tell the outcome, with the quiet run's
  // own first and last lines.
  std::vector<std::string> Marked() {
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
       {">> wWinMain", "      Command line: /quiet /passive", "      Bad switch: /passive",
        "      Exit code: 1639 (bad command line)", "<< wWinMain"}},
      {"another launcher",
       [](QuietRunTest& t) {
         t.Patches({0});
         sim::Machine().heldMutexes.insert(BundleMutexName(u"C:\\Patches\\", true));
       },
       kQuiet, 1618,
       {">> wWinMain", "      Command line: /quiet",
        "      Another launcher is running for this bundle, exiting...",
        "      Exit code: 1618 (retry later)", "<< wWinMain"}},
      {"no Launcher.ini", [](QuietRunTest&) {}, kQuiet, 1619,
       {">> wWinMain", "      Command line: /quiet",
        "      Ini file path : C:\\Patches\\Launcher.ini",
        "      Util dll file path : C:\\Patches\\Util.dll",
        "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini",
        "      Exit code: 1619 (no Launcher.ini)", "<< wWinMain"}},
      {"no run keys", [](QuietRunTest&) { sim::AddIni("[Main]\r\nPatchBranding=P\r\n"); }, kQuiet,
       1620,
       {">> wWinMain", "      Command line: /quiet",
        "      Ini file path : C:\\Patches\\Launcher.ini",
        "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch", "         64 bit OS",
        "   << GetArch", "   >> GetArch", "         64 bit OS", "   << GetArch",
        "      No section or No entries for this section: [Run/Run64]",
        "      Exit code: 1620 (no patch listed)", "<< wWinMain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    c.arrange(*this);
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    ExpectTrace(c.trace);
    EXPECT_TRUE(machine().boxes.empty());
    EXPECT_TRUE(machine().launches.empty());
  }
}

TEST_F(QuietRunTest, ABadCommandLineComesBeforeAnythingElse) {
  Patches({0});
  EXPECT_EQ(1639, Run(u"L /closeapps=wait:soon /quiet"));
  EXPECT_TRUE(machine().mutexNames.empty());
  EXPECT_EQ((std::vector<std::string>{"      Command line: /closeapps=wait:soon /quiet",
                                      "      Bad switch: /closeapps=wait:soon",
                                      "      Exit code: 1639 (bad command line)"}),
            Marked());
}

TEST_F(QuietRunTest, ExitCodeFromWhatThePatchesEndedWith) {
  struct Case {
    std::vector<std::uint32_t> codes;
    int exitCode;
    std::size_t started;
  };
  const Case cases[] = {
      {{0}, 0, 1},
      {{3010}, 3010, 1},
      {{3011}, 3010, 1},
      {{0, 3010}, 3010, 2},
      {{1602}, 1602, 1},
      {{1604}, 1603, 1},
      {{1642}, 1642, 1},
      {{0, 1642}, 1642, 2},
      {{3010, 1602}, 1602, 2},
      {{1602, 1604}, 1603, 2},
      {{1641, 0}, 1641, 1},
      {{1618, 0}, 1618, 1},
      {{1603, 0}, 1603, 1},
      {{0, 5}, 1603, 2},
      {{1604, 1641}, 1641, 2},
      {{0xC0000005u}, 1603, 1},
  };
  for (const Case& c : cases) {
    std::string row;
    for (std::uint32_t code : c.codes) row += std::to_string(code) + " ";
    SCOPED_TRACE("row: " + row);
    sim::ResetMachine();
    Patches(c.codes);
    EXPECT_EQ(c.exitCode, Run());
    EXPECT_EQ(c.started, machine().launches.size());
    EXPECT_TRUE(machine().boxes.empty());
    const std::vector<std::string> trace = Trace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ("      Command line: /quiet", trace[1]);
    EXPECT_EQ("      Exit code: " + std::to_string(c.exitCode) +
                  sim::A(Widen(ExitCodeMeaning(static_cast<std::uint32_t>(c.exitCode)))),
              trace[trace.size() - 2]);
    EXPECT_EQ("<< wWinMain", trace.back());
  }
}

TEST_F(QuietRunTest, TheTraceIsThePlainRunsWithAFirstAndALastLine) {
  Patches({1602, 0});
  EXPECT_EQ(0, Run(u"L"));
  std::vector<std::string> plain = Trace();
  ASSERT_EQ(2u, machine().boxes.size());
  sim::ResetMachine();
  Patches({1602, 0});
  EXPECT_EQ(1602, Run());
  plain.insert(plain.begin() + 1, "      Command line: /quiet");
  // Each box not shown leaves its text, on one line.
  plain.insert(plain.end() - 8,
               "      Box: Do you agree to cancel the installation? None of the Fam components "
               "will be patched.");
  plain.insert(plain.end() - 1,
               "      Box: Patch has been applied successfully for 1 component(s): - App 1");
  plain.insert(plain.end() - 1, "      Exit code: 1602 (cancelled)");
  ExpectTrace(plain);
  EXPECT_TRUE(machine().boxes.empty());
}

TEST_F(QuietRunTest, NothingInstalledIs1642) {
  sim::AddIni("[Main]\r\nBranding=Tessaline\r\n[Run64]\r\nt.exe=\r\n[Apps]\r\nt.exe=Tessaline 17\r\n"
              "[tessaline 17]\r\nTess17\r\n");
  EXPECT_EQ(1642, Run());
  EXPECT_EQ((std::vector<std::string>{
                "      Command line: /quiet",
                "      Box: The patch did not find any component of Tessaline on the computer.",
                "      Exit code: 1642 (nothing to patch)"}),
            Marked());
}

TEST_F(QuietRunTest, AMissingPatchOrAFailedStartIs1603AndTheShellShowsNoBox) {
  Patches({0});
  sim::ProgramBehaviour fails;
  fails.startFails = true;
  fails.startError = 193;
  fails.shellErrorText = u"The file cannot be run.";
  sim::AddProgram(u"C:\\Patches\\p0.exe", fails);
  EXPECT_EQ(1603, Run());
  EXPECT_TRUE(machine().boxes.empty());
  ASSERT_EQ(1u, machine().launches.size());
  EXPECT_EQ(platform::SEE_MASK_NOCLOSEPROCESS | platform::SEE_MASK_FLAG_NO_UI,
            machine().launches[0].fMask);

  sim::ResetMachine();
  Patches({0, 0});
  machine().files.Erase(u"c:\\patches\\p1.exe");
  EXPECT_EQ(1603, Run());
  EXPECT_EQ(1u, machine().launches.size());

  sim::ResetMachine();
  Patches({0});
  sim::AddProgram(u"C:\\Patches\\p0.exe", fails);
  EXPECT_EQ(0, Run(u"L"));
  EXPECT_EQ(platform::SEE_MASK_NOCLOSEPROCESS, machine().launches[0].fMask);
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_TRUE(machine().boxes[0].byShell);
}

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

TEST_F(QuietRunTest, HelpIsABoxOrInAQuietRunItsTraceLine) {
  Patches({0});
  EXPECT_EQ(0, Run(u"L /?"));
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(Widen(kHelpText), machine().boxes[0].text);
  EXPECT_EQ(platform::MB_OK | platform::MB_ICONINFORMATION, machine().boxes[0].flags);
  EXPECT_TRUE(machine().launches.empty());
  ExpectTrace({">> wWinMain", "<< wWinMain"});

  sim::ResetMachine();
  Patches({0});
  EXPECT_EQ(0, Run(u"L /? /quiet"));
  EXPECT_TRUE(machine().boxes.empty());
  ExpectTrace({">> wWinMain", "      Command line: /? /quiet", "      Box: " + sim::A(Widen(kHelpText)),
               "      Exit code: 0 (success)", "<< wWinMain"});
}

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
    sim::AddFile(c.file, "earlier\r\n");
    Patches({0});
    Run(c.commandLine);
    EXPECT_TRUE(sim::LogBytes().empty());
    const std::string log = sim::ReadFile(c.file);
    EXPECT_EQ(0u, log.find("earlier\r\n>> wWinMain\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Execution was successful\r\n"));
    for (const sim::FileAppend& append : machine().appends) EXPECT_EQ(c.file, append.path);
  }
}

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
    machine().windows.push_back({u"FENWARD$MAIN", u""});
    const std::uint32_t closesAfter = c.closesAfter;
    machine().whileSleeping = [closesAfter](std::uint32_t slept) {
      if (closesAfter != 0 && slept >= closesAfter) sim::Machine().windows.clear();
    };
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    std::vector<std::string> sleeps;
    for (const std::string& call : machine().calls) {
      if (call.compare(0, 6, "Sleep:") == 0) sleeps.push_back(call);
    }
    EXPECT_EQ(c.sleeps, sleeps);
    EXPECT_EQ(c.started, machine().launches.size());
    EXPECT_TRUE(machine().boxes.empty());
  }
}

TEST_F(QuietRunTest, TheWaitIsTraced) {
  MarrowfenBundle();
  machine().windows.push_back({u"FENWARD$MAIN", u""});
  EXPECT_EQ(1618, Run(u"L /quiet /closeapps=wait:12"));
  EXPECT_EQ((std::vector<std::string>{
                ">> wWinMain", "      Command line: /quiet /closeapps=wait:12",
                "      Ini file path : C:\\Patches\\Launcher.ini",
                "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch",
                "         64 bit OS", "   << GetArch",
                "      Still open, seconds to the next check: 10",
                "      Still open, seconds to the next check: 2",
                "      Box: Please close the following applications, then apply the patch again: - "
                "Marrowfen 9",
                "      Exit code: 1618 (retry later)", "<< wWinMain"}),
            Trace());
}

TEST_F(QuietRunTest, ProcessesCountInQuietRunsOnly) {
  struct Case {
    const char* what;
    const char16_t* commandLine;
    const char* processes;  // the [Processes] line
    std::vector<std::u16string> running;
    int exitCode;
    std::size_t started;
  };
  const Case cases[] = {
      {"listed image runs", kQuiet, "Marrowfen 9=marrowfen.exe;mfhelper.exe", {u"svchost.exe", u"MFHelper.EXE"}, 1618, 0},
      {"blanks around names", kQuiet, "marrowfen 9 = marrowfen.exe ; mfhelper.exe ", {u"mfhelper.exe"}, 1618, 0},
      {"another image", kQuiet, "Marrowfen 9=marrowfen.exe", {u"marrowfen2.exe", u"xmarrowfen.exe"}, 0, 1},
      {"plain run", u"L", "Marrowfen 9=marrowfen.exe", {u"marrowfen.exe"}, 0, 1},
      {"no section", kQuiet, "", {u"marrowfen.exe"}, 0, 1},
      {"the launcher's own image", kQuiet, "Marrowfen 9=mf.exe; LAUNCHER.EXE", {}, 1618, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    MarrowfenBundle(std::string("[Processes]\r\n") + c.processes + "\r\n");
    machine().processes.insert(machine().processes.end(), c.running.begin(), c.running.end());
    EXPECT_EQ(c.exitCode, Run(c.commandLine));
    EXPECT_EQ(c.started, machine().launches.size());
    bool readProcesses = false;
    for (const std::string& call : machine().calls) {
      readProcesses = readProcesses || call.find(":Processes:") != std::string::npos;
    }
    EXPECT_EQ(c.commandLine == kQuiet, readProcesses);
  }
}

TEST_F(QuietRunTest, ReceiptForDetectionRules) {
  const std::u16string key = u"SOFTWARE\\PatchLauncher\\Bundles\\Contoso.Fix-7";
  struct Case {
    const char* what;
    bool os64;
    std::vector<std::uint32_t> codes;
    const char16_t* commandLine;
    const char16_t* writtenAs;  // null: nothing written
  };
  const Case cases[] = {
      {"64-bit Windows", true, {0, 3010}, kQuiet, u"64:"},
      {"32-bit Windows", false, {0}, kQuiet, u"32:"},
      {"a failed run", true, {1603}, kQuiet, nullptr},
      {"nothing patched", true, {1642}, kQuiet, nullptr},
      {"a plain run", true, {0}, u"L", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    machine().nativeArchitecture = c.os64 ? 9 : 0;
    Patches(c.codes, "BundleId=Contoso.Fix-7\r\n");
    Run(c.commandLine);
    if (c.writtenAs == nullptr) {
      EXPECT_TRUE(machine().writtenKeys.empty());
      continue;
    }
    ASSERT_EQ(1u, machine().writtenKeys.size());
    const auto& values = machine().writtenKeys.begin()->second;
    EXPECT_EQ(c.writtenAs + key, machine().writtenKeys.begin()->first);
    const std::uint32_t code = c.codes.size() == 2 ? 3010 : 0;
    EXPECT_EQ(platform::REG_DWORD, values.at(u"ExitCode").type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&code), 4), values.at(u"ExitCode").bytes);
    const char16_t time[] = u"2026-12-19T10:30:05Z";
    EXPECT_EQ(platform::REG_SZ, values.at(u"Time").type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(time), sizeof time), values.at(u"Time").bytes);
    const std::u16string components =
        c.codes.size() == 2 ? std::u16string(u"App 0\0App 1\0\0", 13) : std::u16string(u"App 0\0\0", 7);
    EXPECT_EQ(platform::REG_MULTI_SZ, values.at(u"Components").type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(components.data()), components.size() * 2),
              values.at(u"Components").bytes);
    EXPECT_EQ(0, machine().openRegistryKeys);
  }
}

TEST_F(QuietRunTest, AReceiptThatCannotBeWrittenChangesNoExitCode) {
  struct Case {
    const char* bundleId;
    bool denied;
    const char* line;
  };
  const Case cases[] = {
      {"Good", true, "      Receipt not written, error 5"},
      {"Bad\\Name", false, "      Receipt not written, error 123"},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundleId);
    sim::ResetMachine();
    machine().registryWriteDenied = c.denied;
    Patches({3010}, std::string("BundleId=") + c.bundleId + "\r\n");
    EXPECT_EQ(3010, Run());
    EXPECT_TRUE(machine().writtenKeys.empty());
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(c.line == nullptr ? "      Box: Patch has been applied successfully for 1 component(s): - App 0"
                                : c.line,
              trace[trace.size() - 3]);
  }
}

TEST(FormatUtcTimeTest, PadsEveryField) {
  char16_t text[21];
  FormatUtcTime({2027, 1, 0, 2, 3, 4, 5, 0}, text);
  EXPECT_EQ(std::u16string(u"2027-01-02T03:04:05Z"), text);
}

}  // namespace
