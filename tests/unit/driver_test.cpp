#include "launcher/driver.h"

#include <algorithm>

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

TEST_F(DriverTest, WayOutAWithoutIni) {
  machine().libraries[u"c:\\patches\\util.dll"] = {};
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace(With(kHead, {
      "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini",
      "<< wWinMain",
  }));
  EXPECT_TRUE(machine().boxes.empty());
  EXPECT_FALSE(Called("LoadLibraryW:C:\\Patches\\Util.dll"));
}

TEST_F(DriverTest, WayOutBWhenNoSectionHasKeys) {
  for (const bool os64 : {true, false}) {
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
    EXPECT_FALSE(Called("LoadLibraryW:C:\\Patches\\Util.dll")) << "loaded only once entries exist";
  }
}

TEST_F(DriverTest, IniThatIsADirectoryEndsByWayOutB) {
  machine().directories.insert(u"c:\\patches\\launcher.ini");
  EXPECT_EQ(0, RunLauncher());
  const auto lines = sim::LogLines();
  ASSERT_EQ(11u, lines.size());
  EXPECT_EQ("      No section or No entries for this section: [Run/Run64]", lines[9]);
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
  EXPECT_EQ(0, LogIndent);
}

TEST_F(DriverTest, LoadsUtilDllOnceEntriesWereFound) {
  sim::AddIni("[Run]\r\nx.exe=\r\n");
  EXPECT_EQ(0, RunLauncher());
  EXPECT_TRUE(Called("LoadLibraryW:C:\\Patches\\Util.dll"));
  // The library stays loaded: the driver never frees it.
  EXPECT_EQ(0, machine().loadedSystemLibraries);
}

}  // namespace
