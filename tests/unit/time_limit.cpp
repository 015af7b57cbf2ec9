// A time limit for every test of the program: a test that waits for ever
// (a wait loop that never sees its process end, say) fails by name instead
// of holding the whole run.  ctest has a time-out of its own for each test;
// this one also holds when the program is run by hand.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr unsigned kSecondsPerTest = 45;

char g_running[512] = "";

void OnAlarm(int) {
  static const char kText[] = "\ntime limit passed: the test ran longer than 45 s: ";
  (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)!write(STDERR_FILENO, g_running, std::strlen(g_running));
  (void)!write(STDERR_FILENO, "\n", 1);
  _exit(124);
}

class TimeLimit : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::strncpy(g_running, name.c_str(), sizeof g_running - 1);
    std::signal(SIGALRM, OnAlarm);
    alarm(kSecondsPerTest);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }
};

// Registered before main runs, so that gtest_main's program has it too.
const bool g_registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TimeLimit);
  return true;
}();

}  // namespace
