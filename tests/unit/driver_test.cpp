/*
 * Runs the whole launcher against a simulated Windows machine and checks what it leaves behind. A
 * test first arranges the machine (ini text, programs, libraries, windows, mutexes), then calls
 * RunLauncher, then compares the log trace, the recorded system calls, the message boxes and the
 * launches. That machine is one shared state reached through sim::Machine(), so a test that runs
 * the launcher more than once resets it before arranging the next run. Many checks are about
 * order: which step must not have happened yet when the launcher ends early.
 */
#include "launcher/driver.h"

#include <algorithm>
#include <map>

#include "machine_test.h"
#include "support/log.h"

namespace {

using DriverTest = MachineTest;

// The trace of a run that gets past the mutex check, up to the search for the ini file. Tests
// whose module path is missing, or that end at the mutex, spell out their own trace.
const std::vector<std::string> kHead = {
    ">> wWinMain",
    "      Ini file path : C:\\Patches\\Launcher.ini",
    "      Util dll file path : C:\\Patches\\Util.dll",
};

// Takes the first list by value, so appending to it leaves the shared kHead as it was.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Matches the whole recorded call, flags included: "LoadLibraryW:kernel32.dll" does not match
// "LoadLibraryExW:kernel32.dll:0x800".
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
  // The library can be found here, so the absence of a load below comes from the launcher's order
  // of steps and not from a missing file.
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
    // Without the reset the second pass would still hold the first one's calls and log, and the
    // checks on both would mix two runs.
    sim::ResetMachine();
    machine().nativeArchitecture = os64 ? 9 : 0;
    machine().libraries[u"c:\\patches\\util.dll"] = {};
    // The section for either bitness and the common [Run] are all present but hold no keys, so the
    // fallback to [Run] finds nothing either.
    sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run64]\r\n[Run32]\r\n[Run]\r\n");
    EXPECT_EQ(0, RunLauncher());
    const std::string arch = os64 ? "         64 bit OS" : "         32 bit OS";
    // GetArch is traced twice before the verdict. Keeping its first answer for later use would
    // shorten the log and fail here.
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
  // The path exists, so the launcher does not report a missing ini file. Reading it yields no
  // keys, which leads to the same end as empty run sections.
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
  // With no module path there is no folder to put in front of the names, so the ini file is looked
  // for as plain "Launcher.ini" and is not found.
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
  // This folder is not on the machine, so the log has nowhere to go.
  machine().tempPath = u"C:\\Gone\\";
  sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  EXPECT_EQ(0, RunLauncher());
  EXPECT_TRUE(sim::LogBytes().empty());
  EXPECT_EQ(1u, machine().launches.size());
  ASSERT_EQ(1u, machine().boxes.size());
  // The indent must come back to 0 even when no line could be written, so entering and leaving a
  // function have to stay paired regardless of the log file.
  EXPECT_EQ(0, CurrentLog().indent);
}

TEST_F(DriverTest, LoadsUtilDllOnceEntriesWereFound) {
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  EXPECT_EQ(0, RunLauncher());
  // From its full path, with its own folder and the system folder for what
  // it needs in turn.
  EXPECT_TRUE(Called("LoadLibraryExW:C:\\Patches\\Util.dll:0x900"));
  // The plain load must not be tried as well, since it would search for the library's own
  // dependencies without the restriction.
  EXPECT_FALSE(Called("LoadLibraryW:C:\\Patches\\Util.dll"));
}

// Both cases get as far as loading the library and then end differently, so a release added to
// just one of the ways out would show up.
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
    // The open window is what sends the first case to way out C. The second case has none and runs
    // on to way out D.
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
  // 1602 is Windows Installer's code for an installation cancelled by the user. It brings up the
  // cancel question before the summary, hence two boxes in that case.
  cancelled.exitCode = 1602;
  // The caption is empty in both ways it can be: the first and last case have no [Main] section at
  // all, the middle one has PatchBranding with nothing after the equals sign.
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
    // The count comes first because the loop below would pass without checking anything if no box
    // had been shown.
    ASSERT_EQ(c.boxes, machine().boxes.size());
    for (const sim::Box& box : machine().boxes) {
      // Presence is checked apart from the text, because an empty text alone does not tell an
      // empty caption from a null one.
      EXPECT_TRUE(box.captionPresent);
      EXPECT_EQ(u"", box.caption);
    }
  }
}

TEST_F(DriverTest, RestrictsTheLibrarySearchFirstOfAll) {
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  EXPECT_EQ(0, RunLauncher());
  // front() on an empty list is undefined, so the test has to stop here if nothing was recorded.
  ASSERT_FALSE(machine().calls.empty());
  // Being first matters: a library loaded before this call would still be looked up in the default
  // search order. 0x800 limits the search to the system folder.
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
  // The log and the boxes are copied before the reset, which clears them. They are what the second
  // run is measured against.
  const std::vector<std::string> restricted = sim::LogLines();
  const std::vector<sim::Box> boxes = machine().boxes;

  sim::ResetMachine();
  // Both switches are needed: one takes away the function that sets the search for the process,
  // the other makes a load with search flags fail. Together they force the plain LoadLibraryW.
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

// The mutex of the default machine's C:\Patches, by its identity
// (sim::kPatchesIdentity).
constexpr char16_t kPatchesMutex[] = u"Global\\PatchLauncher.Bundle.1A2B3C4D.000300000000A5F1";

TEST_F(DriverTest, ASecondLauncherOfTheBundleEndsAtOnce) {
  sim::AddIni("[Main]\r\nPatchBranding=P\r\n[Run]\r\nx.exe=\r\n");
  sim::AddProgram(u"C:\\Patches\\x.exe", {});
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  // Stands for a launcher already running from the same folder.
  machine().heldMutexes.insert(kPatchesMutex);
  EXPECT_EQ(0, RunLauncher());
  // The two path lines of kHead are missing because the mutex is checked before them. The later
  // checks confirm that neither the ini file nor the library was touched.
  ExpectTrace({">> wWinMain", "      Another launcher is running for this bundle, exiting...",
               "<< wWinMain"});
  EXPECT_TRUE(machine().boxes.empty());
  EXPECT_TRUE(machine().launches.empty());
  EXPECT_FALSE(CalledFor("Util.dll"));
  EXPECT_FALSE(CalledFor("GetPrivateProfile"));
}

// The names are worked out by hand: the identity's volume serial number and
// file index in hexadecimal, or FNV-1a (64 bits) over the UTF-16 LE bytes of
// the path in capitals, each unit's low byte first.
TEST_F(DriverTest, TheMutexIsOneABundleFolderHoweverItIsReached) {
  using Arrange = void (*)(sim::MachineState&);
  struct Case {
    const char* what;
    std::u16string launcher;  // the path the launcher was started from
    // A plain function pointer, so the lambdas in the table must not capture anything.
    Arrange arrange;
    std::u16string name;      // the mutex it holds
  };
  // Without any identity the name falls back to the hash of the folder's path.
  const auto noIdentity = [](sim::MachineState& m) { m.folderIdentities.clear(); };
  // An identity is written as 8 and 16 hexadecimal digits with leading zeros, so {0x1A2B3C4D,
  // 0x000300000000A5F2} gives "1A2B3C4D.000300000000A5F2". A hashed path gives a single group of
  // 16.
  const Case cases[] = {
      {"the folder's identity", u"C:\\Patches\\Launcher.exe", [](sim::MachineState&) {},
       kPatchesMutex},
      {"through a folder link", u"C:\\Link Bundle\\Launcher.exe",
       [](sim::MachineState& m) { m.links[u"c:\\link bundle"] = u"c:\\patches"; }, kPatchesMutex},
      {"through another drive letter", u"Z:\\home\\pat\\drive_c\\Patches\\Launcher.exe",
       [](sim::MachineState& m) { m.links[u"z:\\home\\pat\\drive_c"] = u"c:"; }, kPatchesMutex},
      {"a copy in another folder", u"C:\\Patches2\\Launcher.exe",
       [](sim::MachineState& m) {
         m.directories.insert(u"c:\\patches2");
         m.folderIdentities[u"c:\\patches2"] = {0x1A2B3C4Du, 0x000300000000A5F2u};
       },
       u"Global\\PatchLauncher.Bundle.1A2B3C4D.000300000000A5F2"},
      {"a folder without identity: its path", u"C:\\Patches\\Launcher.exe", noIdentity,
       u"Global\\PatchLauncher.Bundle.24B2289FE150E20C"},
      {"its path in other letters", u"c:\\PATCHES\\Launcher.exe", noIdentity,
       u"Global\\PatchLauncher.Bundle.24B2289FE150E20C"},
      {"a file index of 0 tells nothing", u"C:\\Patches\\Launcher.exe",
       [](sim::MachineState& m) { m.folderIdentities[u"c:\\patches"] = {0x1A2B3C4Du, 0}; },
       u"Global\\PatchLauncher.Bundle.24B2289FE150E20C"},
      {"another folder's path", u"C:\\Patches2\\Launcher.exe",
       [](sim::MachineState& m) { m.directories.insert(u"c:\\patches2"); },
       u"Global\\PatchLauncher.Bundle.CC5981BEFBC849FE"},
      // Two folders whose names differ only in the high byte of a character.
      {"a path of ASCII", u"C:\\Bundles\\A\\Launcher.exe", noIdentity,
       u"Global\\PatchLauncher.Bundle.8299356C5D629456"},
      {"a path beyond Latin-1", u"C:\\Bundles\\\u0141\\Launcher.exe", noIdentity,
       u"Global\\PatchLauncher.Bundle.89E1406C611E4A59"},
      {"a path folded beyond ASCII", u"C:\\\u00f6konom\\Launcher.exe", noIdentity,
       u"Global\\PatchLauncher.Bundle.8C246AC911B19F42"},
      {"only the session's namespace", u"C:\\Patches\\Launcher.exe",
       [](sim::MachineState& m) { m.globalMutexDenied = true; },
       u"Local\\PatchLauncher.Bundle.1A2B3C4D.000300000000A5F1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs with the mutex free and with it held. The held run proves that the name in
    // the table is the one that really stops a second launcher.
    for (const bool held : {false, true}) {
      sim::ResetMachine();
      machine().modulePath = c.launcher;
      c.arrange(machine());
      if (held) machine().heldMutexes.insert(c.name);
      EXPECT_EQ(0, RunLauncher());
      ASSERT_FALSE(machine().mutexNames.empty());
      // The last name asked for counts, which leaves room for a refused Global name before the
      // Local one.
      EXPECT_EQ(c.name, machine().mutexNames.back());
      // Checks both directions: a held mutex must give exactly the three-line trace, a free one
      // must not. The size is tested first, so the second line is read only when it exists.
      EXPECT_EQ(held, sim::LogLines().size() == 3 &&
                          sim::LogLines()[1] ==
                              "      Another launcher is running for this bundle, exiting...")
          << (held ? "held" : "free");
    }
  }
}

}  // namespace
