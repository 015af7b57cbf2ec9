#include "launcher/driver.h"

#include "machine_test.h"

namespace {

using DriverTest = MachineTest;

TEST_F(DriverTest, WithoutIniLeavesFiveLines) {
  EXPECT_EQ(0, RunLauncher());
  ExpectTrace({
      ">> wWinMain",
      "      Ini file path : C:\\Patches\\Launcher.ini",
      "      Util dll file path : C:\\Patches\\Util.dll",
      "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini",
      "<< wWinMain",
  });
  EXPECT_TRUE(machine().boxes.empty());
}

}  // namespace
