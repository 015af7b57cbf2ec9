// The simulated machine's paths as Windows computes them: GetFullPathNameW's
// full path, device names, and the shell's command-line limit.
#include <gtest/gtest.h>

#include <string>

#include "machine_test.h"
#include "platform/platform.h"

namespace {

using SimPathsTest = MachineTest;

TEST_F(SimPathsTest, FullPathAsGetFullPathNameComputesIt) {
  struct Case {
    const char* path;
    const char* full;
  };
  const Case cases[] = {
      {"a.log", "C:\\Users\\u\\a.log"},
      {"..\\a.log", "C:\\Users\\a.log"},
      {"..\\..\\..\\..\\a.log", "C:\\a.log"},  // never above the root
      {"\\a.log", "C:\\a.log"},
      {"\\", "C:\\"},                          // a root: no file part
      {"C:\\Temp\\..", "C:\\"},
      {"C:\\Temp\\.\\a.log", "C:\\Temp\\a.log"},
      {"C:\\Temp\\a.log. . ", "C:\\Temp\\a.log"},
      {"C:/Temp//a.log", "C:\\Temp\\a.log"},
      {"C:a.log", "C:\\Users\\u\\a.log"},      // the current folder of the current drive
      {"D:a.log", "D:\\a.log"},                // the root of any other drive
      {"\\\\server\\share\\a.log", "\\\\server\\share\\a.log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.full, sim::A(sim::FullPath(sim::U(c.path)))) << c.path;
  }
}

TEST_F(SimPathsTest, NoLogWhereThePathHasNoFilePartOrItsFolderIsMissing) {
  struct Case {
    const char* path;
    bool written;
  };
  const Case cases[] = {
      {"\\", false},
      {"C:\\Users\\", false},
      {"C:\\Users\\u\\Temp\\..", false},
      {"C:\\Gone\\a.log", false},
      {"a.log", true},
      {"..\\a.log", true},
      {"C:\\Users\\u\\Temp\\x\\..\\b.log", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.written, platform::AppendToFile(sim::U(c.path).c_str(), "x")) << c.path;
  }
}

TEST_F(SimPathsTest, DeviceNames) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"nul", true},          {u"C:\\Patches\\NUL.exe", true}, {u"con.tar.gz", true},
      {u"aux .txt", true},     {u"prn", true},                  {u"COM1.exe", true},
      {u"lpt9", true},         {u"com\u00B9", true},            {u"com0", false},
      {u"com10.exe", false},   {u"nula.exe", false},            {u"a\\nul\\b.exe", false},
      {u"console.exe", false}, {u"lpt", false},
  };
  for (const auto& [path, device] : cases) {
    EXPECT_EQ(device, sim::IsDeviceName(path)) << sim::A(path);
  }
}

// The shell hands CreateProcessW the quoted program, a blank and the
// parameters: 32,767 units with the NUL, and not one more.
TEST_F(SimPathsTest, TheCommandLineLimit) {
  const std::u16string file = u"C:\\Patches\\a.exe";  // 16 units, 18 quoted
  sim::AddProgram(file, {});
  for (const auto& [extra, started] : {std::pair<std::size_t, bool>{0, true}, {1, false}}) {
    const std::u16string parameters(32767 - 18 - 1 - 1 + extra, u'x');
    platform::SHELLEXECUTEINFOW info{};
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    EXPECT_EQ(started ? 1 : 0, platform::ShellExecuteExW(&info)) << extra;
    if (!started) {
      EXPECT_EQ(206u, platform::GetLastError());
    }
  }
}

}  // namespace
