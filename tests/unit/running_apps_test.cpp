#include "launcher/running_apps.h"

#include "launcher/driver.h"
#include "machine_test.h"

namespace {

class RunningAppsTest : public MachineTest {
 protected:
  RunState StateWith(const std::vector<std::u16string>& keys) {
    RunState state;
    state.launcherDirectory = u"C:\\Patches\\";
    state.iniPath = u"C:\\Patches\\Launcher.ini";
    state.patchBranding = u"Caption";
    for (const auto& key : keys) state.pendingEntries.push_back(key);
    return state;
  }
  void Installed(const std::string& keyName) {
    machine().registry32.insert(
        sim::U("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName));
  }
  platform::HMODULE LoadUtil(sim::UtilLibrary library) {
    machine().libraries[u"c:\\patches\\util.dll"] = library;
    return platform::LoadLibraryW(u"C:\\Patches\\Util.dll");
  }
};

using List = std::vector<std::u16string>;
List ToVector(const StringList& list) { return List(list.begin(), list.end()); }

TEST_F(RunningAppsTest, WalkDropsNotInstalledEntriesWithoutSkippingAny) {
  sim::AddIni(
      "[Apps]\r\n"
      "a.exe=Marrowfen 9\r\nb.exe=Tessaline 17\r\nc.exe=Tessaline 17\r\nd.exe=Notes\r\n"
      "e.exe=PDF Writer 5\r\nf.exe=\r\n"
      "[marrowfen 9]\r\nMf9\r\n[Tessaline 17]\r\nTess17\r\n[pdf writer 5]\r\nPdf5\r\n");
  Installed("Mf9");  // marrowfen installed; tessaline not (both of its entries go); pdf not
  RunState state = StateWith({u"a.exe", u"b.exe", u"c.exe", u"d.exe", u"e.exe", u"f.exe", u"g.exe"});
  CheckRunningApplications(state);
  EXPECT_EQ((List{u"a.exe", u"d.exe", u"f.exe", u"g.exe"}), ToVector(state.pendingEntries));
  EXPECT_TRUE(state.runningApplications.empty());
  // Each marked entry is asked about once; unmarked ones never.
  EXPECT_EQ((List{u"class:FENWARD$MAIN", u"class:Tessaline17_MainWnd_Class",
                  u"class:Tessaline17_MainWnd_Class", u"title:Glyphmill Enterprise 7.3"}),
            machine().windowQueries);
  const std::vector<std::string> arch = {"   >> GetArch", "         64 bit OS", "   << GetArch"};
  std::vector<std::string> expected;
  for (const auto& [name, found] : std::vector<std::pair<std::string, bool>>{
           {"marrowfen 9", true}, {"tessaline 17", false}, {"tessaline 17", false},
           {"pdf writer 5", false}}) {
    expected.push_back(">> IsInstalled");
    expected.push_back("      Ini file path : C:\\Patches\\Launcher.ini");
    expected.insert(expected.end(), arch.begin(), arch.end());
    expected.push_back("      " + name + (found ? " installed - TRUE" : " installed - FALSE"));
    expected.push_back("<< IsInstalled");
  }
  ExpectTrace(expected);
}

TEST_F(RunningAppsTest, RunningWindowsAreListedInEntryOrderInTheCaseOfTheFile) {
  sim::AddIni(
      "[Apps]\r\na.exe=Marrowfen Desktop 12\r\nb.exe=Glyphmill PDF\r\nc.exe=TessalinePDF\r\n");
  machine().windows = {{u"FENWARD$MAIN", u""}, {u"Other", u"Glyphmill Enterprise 7.3"}};
  RunState state = StateWith({u"a.exe", u"b.exe", u"c.exe"});
  CheckRunningApplications(state);
  // c.exe carries "tessaline" and "pdf": only its window class is tested.
  EXPECT_EQ((List{u"Marrowfen Desktop 12", u"Glyphmill PDF"}), ToVector(state.runningApplications));
  EXPECT_EQ(u"class:Tessaline17_MainWnd_Class", machine().windowQueries.back());
  // Running entries stay pending and are not asked about their installation.
  EXPECT_EQ((List{u"a.exe", u"b.exe"}), ToVector(state.pendingEntries));
  ExpectTrace({">> IsInstalled", "      Ini file path : C:\\Patches\\Launcher.ini",
               "      No section or No entries for this section: tessalinepdf", "<< IsInstalled"});
}

TEST_F(RunningAppsTest, TheFirstMarkerInTableOrderDecidesTheFamily) {
  // Where a name carries two markers, the order of the markers decides, not
  // their order in the name: one window test per entry, of that family.
  struct Case {
    const char* name;
    const char16_t* query;
  };
  // Read together, the rows fix the order marrowfen, tessaline, pdf. PDF for Marrowfen, for
  // example, is tested by the FENWARD$MAIN class even though pdf comes first in the name.
  const Case cases[] = {
      {"Marrowfen Tessaline Bridge", u"class:FENWARD$MAIN"},
      {"Tessaline Marrowfen Bridge", u"class:FENWARD$MAIN"},
      {"PDF for Marrowfen", u"class:FENWARD$MAIN"},
      {"Tessaline PDF Studio", u"class:Tessaline17_MainWnd_Class"},
      {"PDF Tessaline", u"class:Tessaline17_MainWnd_Class"},
      {"Glyphmill PDF", u"title:Glyphmill Enterprise 7.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetMachine();
    sim::AddIni(std::string("[Apps]\r\na.exe=") + c.name + "\r\n");
    RunState state = StateWith({u"a.exe"});
    CheckRunningApplications(state);
    // Comparing the whole list also proves that a failed window test is not followed by that of
    // another family: no window is open here, yet one query is all there is.
    EXPECT_EQ(List{c.query}, machine().windowQueries);
  }
}

TEST_F(RunningAppsTest, HarborlensBranches) {
  struct Case {
    const char* what;
    bool dll;
    sim::UtilLibrary library;
    bool windowOpen;
    std::vector<std::string> calls;
    List running;
  };
  const Case cases[] = {
      {"no library", false, {}, true, {}, {u"Marrowfen 9"}},
      {"not running", true, {true, true, true, 0, 0}, true, {"fnIsRunInsofHL"}, {u"Marrowfen 9"}},
      {"ended", true, {true, true, true, 1, 1}, true, {"fnIsRunInsofHL", "fnTerminateHL"},
       {u"Marrowfen 9"}},
      {"runs on", true, {true, true, true, 7, 0}, true, {"fnIsRunInsofHL", "fnTerminateHL"},
       {u"Marrowfen 9", u"Harborlens 11"}},
      {"runs on, installed entry", true, {true, true, true, 1, 0}, false,
       {"fnIsRunInsofHL", "fnTerminateHL"}, {u"Harborlens 11"}},
      {"installed, ended", true, {true, true, true, 1, 1}, false, {"fnIsRunInsofHL", "fnTerminateHL"},
       {}},
      {"no terminate export", true, {true, true, false, 1, 0}, true, {}, {u"Marrowfen 9"}},
      {"no is-running export", true, {true, false, true, 1, 0}, true, {}, {u"Marrowfen 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    sim::AddIni("[Apps]\r\na.exe=Marrowfen 9\r\n[marrowfen 9]\r\nMf9\r\n");
    Installed("Mf9");
    if (c.windowOpen) machine().windows = {{u"FENWARD$MAIN", u"whatever"}};
    RunState state = StateWith({u"a.exe"});
    if (c.dll) state.utilDll = LoadUtil(c.library);
    CheckRunningApplications(state);
    EXPECT_EQ(c.calls, machine().libraryCalls);
    EXPECT_EQ(c.running, ToVector(state.runningApplications));
  }
}

TEST_F(RunningAppsTest, BothExportsAreLookedUpBeforeEitherIsCalledAndAnewEachTime) {
  sim::AddIni("[Apps]\r\na.exe=Marrowfen 9\r\nb.exe=marrowfen x\r\n");
  machine().windows = {{u"FENWARD$MAIN", u""}};
  RunState state = StateWith({u"a.exe", u"b.exe"});
  state.utilDll = LoadUtil({true, true, true, 1, 0});
  machine().calls.clear();
  CheckRunningApplications(state);
  std::vector<std::string> lookups;
  for (const std::string& call : machine().calls) {
    if (call.rfind("GetProcAddress:", 0) == 0) lookups.push_back(call);
  }
  EXPECT_EQ((std::vector<std::string>{"GetProcAddress:fnIsRunInsofHL", "GetProcAddress:fnTerminateHL",
                                      "GetProcAddress:fnIsRunInsofHL", "GetProcAddress:fnTerminateHL"}),
            lookups);
  EXPECT_EQ(4u, machine().libraryCalls.size());
  EXPECT_EQ((List{u"Marrowfen 9", u"Harborlens 11", u"marrowfen x", u"Harborlens 11"}),
            ToVector(state.runningApplications));
}

TEST_F(RunningAppsTest, NotInstalledMarrowfenNeverAsksTheLibrary) {
  sim::AddIni("[Apps]\r\na.exe=Marrowfen 9\r\n[marrowfen 9]\r\nMf9\r\n");
  RunState state = StateWith({u"a.exe"});
  state.utilDll = LoadUtil({true, true, true, 1, 0});
  CheckRunningApplications(state);
  EXPECT_TRUE(machine().libraryCalls.empty());
  EXPECT_TRUE(state.pendingEntries.empty());
}

// A line break and a dash precede each name, so the text ends with the last name and no line
// break.
TEST_F(RunningAppsTest, CloseBoxListsEachNameOnItsOwnLine) {
  StringList running = {u"Marrowfen 9", u"Harborlens 11"};
  ReportRunningApplications(running, u"Marrowfen 9 Update");
  ASSERT_EQ(1u, machine().boxes.size());
  const sim::Box& box = machine().boxes[0];
  EXPECT_EQ(u"Please close the following applications, then apply the patch again: "
            u"\n- Marrowfen 9\n- Harborlens 11",
            box.text);
  EXPECT_EQ(u"Marrowfen 9 Update", box.caption);
  EXPECT_EQ(platform::MB_OK | platform::MB_ICONWARNING, box.flags);
  EXPECT_FALSE(box.hasOwner);
  EXPECT_TRUE(sim::LogBytes().empty());
}

TEST_F(RunningAppsTest, WayOutCStartsNoPatch) {
  sim::AddIni(
      "[Main]\r\nPatchBranding=\r\n[Run64]\r\na.exe=\r\nb.exe=\r\n"
      "[Apps]\r\na.exe=Notes\r\nb.exe=Tessaline 17\r\n");
  // The program for a.exe exists, so the empty launch list shows that the run stopped early and
  // not that a file was absent. One running application holds back the whole patch, including the
  // unrelated Notes entry.
  sim::AddProgram(u"C:\\Patches\\a.exe", {});
  machine().windows = {{u"Tessaline17_MainWnd_Class", u""}};
  EXPECT_EQ(0, RunLauncher());
  EXPECT_TRUE(machine().launches.empty());
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(u"", machine().boxes[0].caption);
  // No IsInstalled for the running application, no line of the patch phase.
  ExpectTrace({">> wWinMain", "      Ini file path : C:\\Patches\\Launcher.ini",
               "      Util dll file path : C:\\Patches\\Util.dll", "   >> GetArch",
               "         64 bit OS", "   << GetArch", "<< wWinMain"});
}

}  // namespace
