// Whole runs against the simulated machine, compared line by line with the trace
// and the boxes they must leave.
#include "launcher/driver.h"
#include "launcher/prompts.h"
#include "machine_test.h"

namespace {

using WholeRunTest = MachineTest;

// Follows one entry from the ini file to the summary. On a 64-bit system the keys come from
// [Run64], so mf9upd32.exe never becomes pending although [Apps] names it. One of the two names in
// the application's section is in the registry, and that is enough to count as installed.
TEST_F(WholeRunTest, OneInstalledEntryPatchedLeavesTwentyOneLines) {
  sim::AddIni(
      "[Main]\r\nPatchBranding=Marrowfen 9 Update\r\nBranding=Marrowfen\r\n"
      "[Run64]\r\nmf9upd64.exe=/quiet /log __TEMP__\\mf9upd.log\r\n"
      "[Run32]\r\nmf9upd32.exe=/quiet /log __TEMP__\\mf9upd.log\r\n"
      "[Apps]\r\nmf9upd64.exe=Marrowfen 9\r\nmf9upd32.exe=Marrowfen 9\r\n"
      "[Marrowfen 9]\r\nMarrowfenSuite9=1\r\nMarrowfenViewer9\r\n");
  machine().registry32.insert(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MarrowfenSuite9");
  sim::AddProgram(u"C:\\Patches\\mf9upd64.exe", {});
  EXPECT_EQ(0, RunLauncher());
  // Indentation follows the number of open calls: messages directly in wWinMain have six spaces,
  // in IsInstalled nine, and in the GetArch inside it twelve. GetArch appears three times because
  // the choice of the run list, the installation check and the launch each ask anew.
  ExpectTrace({
      ">> wWinMain",
      "      Ini file path : C:\\Patches\\Launcher.ini",
      "      Util dll file path : C:\\Patches\\Util.dll",
      "   >> GetArch",
      "         64 bit OS",
      "   << GetArch",
      "   >> IsInstalled",
      "         Ini file path : C:\\Patches\\Launcher.ini",
      "      >> GetArch",
      "            64 bit OS",
      "      << GetArch",
      "         marrowfen 9 installed - TRUE",
      "   << IsInstalled",
      "      No running applications have been found!",
      "   >> GetArch",
      "         64 bit OS",
      "   << GetArch",
      "      Executable to launch: C:\\Patches\\mf9upd64.exe",
      "      With command-line parameters: /quiet /log C:\\Users\\u\\Temp\\mf9upd.log",
      "      Execution was successful",
      "<< wWinMain",
  });
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(u"Patch has been applied successfully for 1 component(s): \n- Marrowfen 9\n",
            machine().boxes[0].text);
  EXPECT_EQ(u"Marrowfen 9 Update", machine().boxes[0].caption);
  EXPECT_EQ(platform::MB_OK | platform::MB_ICONWARNING, machine().boxes[0].flags);
  EXPECT_FALSE(machine().boxes[0].hasOwner);
}

// There is no [Run32] here, so the 32-bit run falls back to [Run]. viewer.exe is dropped as not
// installed before anything is launched, and the other three start in the order of the file.
TEST_F(WholeRunTest, ThirtyTwoBitRunWithFallbacksDroppedEntriesAndACancel) {
  machine().nativeArchitecture = 0;
  sim::AddIni(
      "[Main]\r\nPatchBranding=Bundle\r\nBranding=Tools\r\n"
      "[Run]\r\nnotes.exe=/n\r\nviewer.exe=/v\r\nmf.exe=\r\nsheet.exe=/s __TEMP__\r\n"
      "[Apps]\r\nnotes.exe=Notes\r\nviewer.exe=PDF Viewer\r\nmf.exe=Marrowfen 9\r\nsheet.exe=Sheet\r\n"
      "[pdf viewer]\r\nPdfViewer\r\n[marrowfen 9]\r\nMf9\r\n");
  machine().registry32.insert(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mf9");
  for (const char16_t* p : {u"C:\\Patches\\notes.exe", u"C:\\Patches\\mf.exe", u"C:\\Patches\\sheet.exe"}) {
    sim::AddProgram(p, {});
  }
  sim::ProgramBehaviour cancelled;
  // An exit code of 1602 makes the launcher ask whether to give up the rest. This second
  // registration of mf.exe has to come after the loop to take the place of the plain one.
  cancelled.exitCode = 1602;
  sim::AddProgram(u"C:\\Patches\\mf.exe", cancelled);
  // The question is whether to cancel the installation, so IDCANCEL declines that and the run goes
  // on with sheet.exe.
  machine().boxAnswers = {platform::IDCANCEL};
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace({
      ">> wWinMain",
      "      Ini file path : C:\\Patches\\Launcher.ini",
      "      Util dll file path : C:\\Patches\\Util.dll",
      "   >> GetArch",
      "         32 bit OS",
      "   << GetArch",
      "   >> IsInstalled",
      "         Ini file path : C:\\Patches\\Launcher.ini",
      "      >> GetArch",
      "            32 bit OS",
      "      << GetArch",
      "         pdf viewer installed - FALSE",
      "   << IsInstalled",
      "   >> IsInstalled",
      "         Ini file path : C:\\Patches\\Launcher.ini",
      "      >> GetArch",
      "            32 bit OS",
      "      << GetArch",
      "         marrowfen 9 installed - TRUE",
      "   << IsInstalled",
      "      No running applications have been found!",
      "   >> GetArch",
      "         32 bit OS",
      "   << GetArch",
      "      Executable to launch: C:\\Patches\\notes.exe",
      "      With command-line parameters: /n",
      "      Execution was successful",
      "   >> GetArch",
      "         32 bit OS",
      "   << GetArch",
      "      Executable to launch: C:\\Patches\\mf.exe",
      "      With command-line parameters: ",
      "      User pressed CANCEL. Installation process will continue with the remaining components...",
      "   >> GetArch",
      "         32 bit OS",
      "   << GetArch",
      "      Executable to launch: C:\\Patches\\sheet.exe",
      "      With command-line parameters: /s C:\\Users\\u\\Temp",
      "      Execution was successful",
      "<< wWinMain",
  });
  ASSERT_EQ(2u, machine().boxes.size());
  // Notes was already patched at this point, hence the wording about the remaining components.
  // With a count of 0 the text says that none will be patched.
  EXPECT_EQ(u"Do you agree to cancel the installation? The remaining Tools components will not be patched.",
            machine().boxes[0].text);
  // The cancelled Marrowfen 9 is neither counted nor listed.
  EXPECT_EQ(u"Patch has been applied successfully for 2 component(s): \n- Notes\n- Sheet\n",
            machine().boxes[1].text);
}

// A dropped entry is not a running one, so the search still reports that none were found and the
// run moves on to the patch phase. With nothing left pending there is no launch and no further
// GetArch, and the summary with a count of 0 names the Branding text.
TEST_F(WholeRunTest, AllEntriesDroppedSaysNoComponentWasFound) {
  sim::AddIni(
      "[Main]\r\nPatchBranding=Cap\r\nBranding=Tessaline\r\n[Run64]\r\nt.exe=\r\n"
      "[Apps]\r\nt.exe=Tessaline 17\r\n[tessaline 17]\r\nTess17\r\n");
  RunLauncher();
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(u"The patch did not find any component of Tessaline on the computer.", machine().boxes[0].text);
  ExpectTrace({">> wWinMain", "      Ini file path : C:\\Patches\\Launcher.ini",
               "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch",
               "         64 bit OS", "   << GetArch", "   >> IsInstalled",
               "         Ini file path : C:\\Patches\\Launcher.ini", "      >> GetArch",
               "            64 bit OS", "      << GetArch", "         tessaline 17 installed - FALSE",
               "   << IsInstalled", "      No running applications have been found!",
               "<< wWinMain"});
}

// Calls the summary directly with counts and names that are awkward to reach through a run. A
// count of 0 selects the text about nothing found; otherwise the names are listed as given, with
// duplicates and empty ones kept. An empty branding leaves two spaces in a row.
TEST_F(WholeRunTest, SummaryWordings) {
  struct Case {
    const char* what;
    std::int32_t count;
    StringList names;
    const char16_t* branding;
    const char16_t* text;
  };
  const Case cases[] = {
      {"none, no Branding", 0, {}, u"", u"The patch did not find any component of  on the computer."},
      {"a name twice", 2, {u"A", u"A"}, u"F",
       u"Patch has been applied successfully for 2 component(s): \n- A\n- A\n"},
      {"an empty name", 1, {u""}, u"F", u"Patch has been applied successfully for 1 component(s): \n- \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh machine the boxes of earlier rows would pile up and break the count of one.
    sim::ResetMachine();
    ShowRunSummary(c.count, c.names, c.branding, u"");
    ASSERT_EQ(1u, machine().boxes.size());
    EXPECT_EQ(c.text, machine().boxes[0].text);
    EXPECT_EQ(u"", machine().boxes[0].caption);
    EXPECT_TRUE(sim::LogBytes().empty()) << "the summary writes no trace line";
  }
}

// MessageBox returns 0 when it cannot show the box. That answer leads to going on, as Cancel does,
// and writes the same trace line; IDOK is what stops the run.
TEST_F(WholeRunTest, ConfirmCancelTreatsAFailedBoxAsGoOn) {
  machine().boxAnswers = {0};
  EXPECT_EQ(CancelAnswer::GoOn, ConfirmCancel(0, u"", u""));
  EXPECT_EQ(u"Do you agree to cancel the installation? None of the  components will be patched.",
            machine().boxes[0].text);
  machine().boxAnswers = {platform::IDOK};
  EXPECT_EQ(CancelAnswer::Stop, ConfirmCancel(3, u"F", u"C"));
  // Both calls add to one trace. No traced function is open around them, so the lines have three
  // spaces instead of the six seen in a whole run.
  ExpectTrace({"   User pressed CANCEL. Installation process will continue with the remaining components...",
               "   User pressed OK. Exiting..."});
}

}  // namespace

namespace {

// There is no [Apps] section, so the entries have no names, carry no marker and reach the launch
// without a window test or an installation check.
TEST_F(WholeRunTest, AHundredEntriesAndLongParametersAreAllApplied) {
  // 100 keys overflow the first read of the key list many times over; each
  // parameter text is longer than 259 characters.
  std::string ini = "[Main]\r\nPatchBranding=P\r\n[Run64]\r\n";
  // Seven characters plus 300 make 307.
  const std::string parameters = "/quiet " + std::string(300, 'q');
  for (int i = 0; i < 100; ++i) ini += "patch" + std::to_string(i) + ".exe=" + parameters + "\r\n";
  sim::AddIni(ini);
  for (int i = 0; i < 100; ++i) {
    sim::AddProgram(sim::U("C:\\Patches\\patch" + std::to_string(i) + ".exe"), {});
  }
  EXPECT_EQ(0, RunLauncher());
  ASSERT_EQ(100u, machine().launches.size());
  // The last launch being patch99.exe, together with the count of 100, shows that the end of the
  // key list was not cut off.
  EXPECT_EQ(u"C:\\Patches\\patch99.exe", machine().launches.back().file);
  EXPECT_EQ(sim::U(parameters), machine().launches.back().parameters);
  const std::vector<std::string> lines = sim::LogLines();
  // Head (3), the run list's GetArch (3), the patch line, 100 entries of
  // six lines, the leave line.
  ASSERT_EQ(3u + 3u + 1u + 600u + 1u, lines.size());
  // The last three lines are the parameters, the success message and the leave line of wWinMain,
  // so the third from the end belongs to patch99.exe. It must show the parameters in full.
  EXPECT_EQ("      With command-line parameters: " + parameters, lines[lines.size() - 3]);
  ASSERT_EQ(1u, machine().boxes.size());
  // Finding the text at position 0 checks just the beginning; the hundred empty names that follow
  // are not spelled out.
  EXPECT_EQ(0u, machine().boxes[0].text.find(u"Patch has been applied successfully for 100 component(s): "));
}

}  // namespace
