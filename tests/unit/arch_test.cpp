#include "probes/arch.h"

#include "machine_test.h"

namespace {

using ArchTest = MachineTest;

TEST_F(ArchTest, OnlyAmd64IsSixtyFourBit) {
  const std::pair<std::uint16_t, bool> cases[] = {{0, false}, {6, false}, {9, true}, {12, false}, {5, false}};
  for (const auto& [architecture, expected] : cases) {
    SCOPED_TRACE("architecture " + std::to_string(architecture));
    sim::ResetMachine();
    machine().nativeArchitecture = architecture;
    EXPECT_EQ(expected, IsNativeAmd64());
    ExpectTrace({">> GetArch", expected ? "      64 bit OS" : "      32 bit OS", "<< GetArch"});
    EXPECT_TRUE(machine().loadedModules.empty()) << "kernel32 released";
  }
}

TEST_F(ArchTest, NoExportOrNoLibraryMeansThirtyTwoBit) {
  machine().noGetNativeSystemInfo = true;
  EXPECT_FALSE(IsNativeAmd64());
  EXPECT_TRUE(machine().loadedModules.empty());
  machine().noGetNativeSystemInfo = false;
  machine().kernel32LoadFails = true;
  EXPECT_FALSE(IsNativeAmd64());
  ExpectTrace({">> GetArch", "      32 bit OS", "<< GetArch", ">> GetArch", "      32 bit OS",
               "<< GetArch"});
}

TEST_F(ArchTest, AsksAgainAtEveryCall) {
  EXPECT_TRUE(IsNativeAmd64());
  machine().nativeArchitecture = 0;
  EXPECT_FALSE(IsNativeAmd64());
  EXPECT_EQ(6u, sim::LogLines().size());
}

}  // namespace
