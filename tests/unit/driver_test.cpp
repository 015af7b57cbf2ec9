#include "launcher/driver.h"

#include <algorithm>
#include <map>

#include "machine_test.h"
#include "support/log.h"

namespace {

using DriverTest = MachineTest;

const std::vector<std::string> kHead = {
    ">> wWinMain",
    "      Ini file path : C:\\Patches\\Launcher.ini",
    "      Util dll file path : C:\\Patches\\Util.dll",
};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

bool Called(const std::string& call) {
  const auto& calls = sim::Machine().calls;
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Any call that names the text (a load of a library, say).
bool CalledFor(const std::string& text) {
  for (const std::string& call : sim::Machine().calls) {
    if (call.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(DriverTest, WayOutAWithoutIni) {
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace(With(kHead, {
      "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini",
      "<< wWinMain",
  }));
  EXPECT_TRUE(machine().boxes.empty());
  EXPECT_FALSE(CalledFor("C:\\Patches\\Util.dll"));
}

TEST_F(DriverTest, WayOutBWhenNoSectionHasKeys) {
  for (const bool os64 : {true, false}) {
    SCOPED_TRACE(os64 ? "64-bit Windows" : "32-bit Windows");
    sim::ResetMachine();
    machine().nativeArchitecture = os64 ? 9 : 0;
    machine().libraries[u"c:\\patches\\util.dll"] = {};
    sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run64]\r\n[Run32]\r\n[Run]\r\n");
    EXPECT_EQ(0, RunLauncher());
    const std::string arch = os64 ? "         64 bit OS" : "         32 bit OS";
    ExpectTrace(With(kHead, {
        "   >> GetArch", arch, "   << GetArch",
        "   >> GetArch", arch, "   << GetArch",
        os64 ? "      No section or No entries for this section: [Run/Run64]"
             : "      No section or No entries for this section: [Run/Run32]",
        "<< wWinMain",
    }));
    EXPECT_TRUE(machine().boxes.empty());
    EXPECT_FALSE(CalledFor("C:\\Patches\\Util.dll")) << "loaded only once entries exist";
  }
}

TEST_F(DriverTest, IniThatIsADirectoryEndsByWayOutB) {
  machine().directories.insert(u"c:\\patches\\launcher.ini");
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace(With(kHead, {
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "   >> GetArch", "         64 bit OS", "   << GetArch",
      "      No section or No entries for this section: [Run/Run64]",
      "<< wWinMain",
  }));
}

TEST_F(DriverTest, WithoutModulePathTheFilesAreBareNames) {
  machine().moduleFileNameFails = true;
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace({
      ">> wWinMain",
      "      Ini file path : Launcher.ini",
      "      Util dll file path : Util.dll",
      "      There is no INI-file, or the program cannot access it: Launcher.ini",
      "<< wWinMain",
  });
}

TEST_F(DriverTest, NothingIsWrittenWithoutTempDirectoryAndTheRunGoesOn) {
  machine().tempPath = u"C:\\Gone\\";
  sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  EXPECT_EQ(0, RunLauncher());
  EXPECT_TRUE(sim::LogBytes().empty());
  EXPECT_EQ(1u, machine().launches.size());
  ASSERT_EQ(1u, machine().boxes.size());
  EXPECT_EQ(0, CurrentLog().indent);
}

TEST_F(DriverTest, LoadsUtilDllOnceEntriesWereFound) {
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  EXPECT_EQ(0, RunLauncher());
  // From its full path, with its own folder and the system folder for what
  // it needs in turn.
  EXPECT_TRUE(Called("LoadLibraryExW:C:\\Patches\\Util.dll:0x900"));
  EXPECT_FALSE(Called("LoadLibraryW:C:\\Patches\\Util.dll"));
}

TEST_F(DriverTest, UtilDllStaysLoadedOnEveryWayOutThatLoadsIt) {
  struct Case {
    const char* what;
    const char* ini;
    bool windowOpen;
  };
  const Case cases[] = {
      {"way out C", "[Run]\r\nx.exe=\r\n[Apps]\r\nx.exe=Marrowfen 9\r\n", true},
      {"way out D", "[Run]\r\nx.exe=\r\n[Apps]\r\nx.exe=Notes\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    machine().libraries[u"c:\\patches\\util.dll"] = {};
    sim::AddIni(c.ini);
    sim::AddProgram(u"C:\\Patches\\x.exe", {});
    if (c.windowOpen) machine().windows = {{u"FENWARD$MAIN", u""}};
    EXPECT_EQ(0, RunLauncher());
    // Loaded once and never freed; every kernel32 that GetArch loaded was.
    EXPECT_EQ((std::map<std::u16string, int>{{u"c:\\patches\\util.dll", 1}}),
              machine().loadedModules);
  }
}

TEST_F(DriverTest, EmptyPatchBrandingIsAnEmptyCaptionNeverANullOne) {
  // Windows shows "Error" for a null caption; the launcher passes its empty
  // text as it stands.
  struct Case {
    const char* what;
    const char* ini;
    sim::ProgramBehaviour patch;
    bool windowOpen;
    std::size_t boxes;
  };
  sim::ProgramBehaviour cancelled;
  cancelled.exitCode = 1602;
  const Case cases[] = {
      {"close box", "[Run]\r\nx.exe=\r\n[Apps]\r\nx.exe=Tessaline 17\r\n", {}, true, 1},
      {"cancel question and summary", "[Main]\r\nPatchBranding=\r\n[Run]\r\nx.exe=\r\n",
       cancelled, false, 2},
      {"summary", "[Run]\r\nx.exe=\r\n", {}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    sim::AddIni(c.ini);
    sim::AddProgram(u"C:\\Patches\\x.exe", c.patch);
    if (c.windowOpen) machine().windows = {{u"Tessaline17_MainWnd_Class", u""}};
    RunLauncher();
    ASSERT_EQ(c.boxes, machine().boxes.size());
    for (const sim::Box& box : machine().boxes) {
      EXPECT_TRUE(box.captionPresent);
      EXPECT_EQ(u"", box.caption);
    }
  }
}

TEST_F(DriverTest, RestrictsTheLibrarySearchFirstOfAll) {
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  EXPECT_EQ(0, RunLauncher());
  ASSERT_FALSE(machine().calls.empty());
  EXPECT_EQ("SetDefaultDllDirectories:0x800", machine().calls.front());
  EXPECT_EQ(0x800u, machine().defaultDllDirectories);
  EXPECT_TRUE(Called("LoadLibraryExW:kernel32.dll:0x800"));
  EXPECT_FALSE(Called("LoadLibraryW:kernel32.dll"));
}

TEST_F(DriverTest, SystemsWithoutTheSearchFlagsLoadAsBefore) {
  // Without SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_* flags the
  // libraries are loaded as they were, and the run is the same.
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  EXPECT_EQ(0, RunLauncher());
  const std::vector<std::string> restricted = sim::LogLines();
  const std::vector<sim::Box> boxes = machine().boxes;

  sim::ResetMachine();
  machine().noSetDefaultDllDirectories = true;
  machine().dllSearchFlagsUnsupported = true;
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace(restricted);
  ASSERT_EQ(boxes.size(), machine().boxes.size());
  EXPECT_EQ(boxes[0].text, machine().boxes[0].text);
  EXPECT_EQ(0u, machine().defaultDllDirectories);
  EXPECT_TRUE(Called("LoadLibraryW:C:\\Patches\\Util.dll"));
  EXPECT_TRUE(Called("LoadLibraryW:kernel32.dll"));
}

TEST_F(DriverTest, ASecondLauncherOfTheBundleEndsAtOnce) {
  sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  machine().heldMutexes.insert(BundleMutexName(u"C:\\Patches\\", true));
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace({">> wWinMain", "      Another launcher is running for this bundle, exiting...",
               "<< wWinMain"});
  EXPECT_TRUE(machine().boxes.empty());
  EXPECT_TRUE(machine().launches.empty());
  EXPECT_FALSE(CalledFor("Util.dll"));
  EXPECT_FALSE(CalledFor("GetPrivateProfile"));
}

TEST_F(DriverTest, TheMutexIsOneAFolderWhateverTheCase) {
  struct Case {
    const char* what;
    std::u16string held;  // the folder of the launcher that runs already
    bool global;          // its namespace
    bool globalDenied;    // this launcher may create no global name
    bool runs;            // this one, in C:\Patches\, runs
  };
  const Case cases[] = {
      {"same folder", u"C:\\Patches\\", true, false, false},
      {"same folder in other letters", u"c:\\PATCHES\\", true, false, false},
      {"another folder", u"C:\\Patches2\\", true, false, true},
      {"a folder inside", u"C:\\Patches\\Sub\\", true, false, true},
      {"same folder, session namespace", u"C:\\Patches\\", false, true, false},
      {"session namespace, but global allowed", u"C:\\Patches\\", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    sim::AddIni("[Run]\r\nx.exe=\r\n");
    machine().heldMutexes.insert(BundleMutexName(c.held, c.global));
    machine().globalMutexDenied = c.globalDenied;
    EXPECT_EQ(0, RunLauncher());
    EXPECT_EQ(c.runs, !machine().boxes.empty());
  }
  sim::ResetMachine();
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  machine().globalMutexDenied = true;
  EXPECT_EQ(0, RunLauncher());
  ASSERT_EQ(2u, machine().mutexNames.size());
  EXPECT_EQ(u"Global\\", machine().mutexNames[0].substr(0, 7));
  EXPECT_EQ(u"Local\\", machine().mutexNames[1].substr(0, 6));
  // No backslash after the namespace.
  EXPECT_EQ(std::u16string::npos, machine().mutexNames[1].find(u'\\', 6));
  EXPECT_EQ(BundleMutexName(u"C:\\Patches\\", false), machine().mutexNames[1]);
}

TEST_F(DriverTest, MutexNamesFoldTheCaseOfLettersBeyondAscii) {
  EXPECT_EQ(u"C:\\ÖKONOM\\", FoldBundleDirectory(u"c:\\ökonom\\"));
  EXPECT_EQ(BundleMutexName(u"C:\\Ökonom\\", true), BundleMutexName(u"c:\\ÖKONOM\\", true));
  EXPECT_NE(BundleMutexName(u"C:\\Okonom\\", true), BundleMutexName(u"C:\\Ökonom\\", true));
}

}  // namespace
