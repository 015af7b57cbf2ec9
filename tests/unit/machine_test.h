// Fixture shared by the unit tests: a fresh simulated machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "support/log.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetMachine();
    StartLog();
  }
  sim::MachineState& machine() { return sim::Machine(); }
};

// A section [big] of 110 entries "KeyNNN=" and 92 characters: each takes 100
// characters with its NUL, so 102 entries fill 10200 of the first read's
// 10240 and the 103rd is cut there: the launcher reads again, larger.
inline std::string OverlongSectionIni() {
  std::string ini = "[big]\r\n";
  for (int i = 0; i < 110; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "Key%03d", i);
    ini += std::string(key) + "=" + std::string(92, 'x') + "\r\n";
  }
  return ini;
}

// A section [Marrowfen 9] of n uninstall keys "MarrowfenUninstallKeyNNNN" with
// a value of 20 characters: 46 characters an entry with its NUL, so 222 fit
// the first read of 10240 and 300 need a second one.
inline std::string UninstallSectionIni(int n) {
  std::string ini = "[Marrowfen 9]\r\n";
  for (int i = 0; i < n; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "MarrowfenUninstallKey%04d", i);
    ini += std::string(key) + "=" + std::string(20, '1') + "\r\n";
  }
  return ini;
}

// Prints a mismatching trace in full, line by line, so a failure shows where
// the run went another way.
inline void ExpectTrace(const std::vector<std::string>& expected) {
  const std::vector<std::string> actual = sim::LogLines();
  std::string diff;
  const std::size_t n = std::max(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string e = i < expected.size() ? expected[i] : "<none>";
    const std::string a = i < actual.size() ? actual[i] : "<none>";
    diff += (e == a ? "  " : "! ") + std::to_string(i + 1) + " expected [" + e + "]\n";
    if (e != a) diff += "  " + std::to_string(i + 1) + " actual   [" + a + "]\n";
  }
  EXPECT_EQ(expected, actual) << diff;
}
