// The command line of the check and the preview, as Linux and Windows hand
// it over: one table of arguments, each row with its exit status and the
// argument its one line of error names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "checker/command_line.h"
#include "pe_fixture.h"

namespace {

namespace fs = std::filesystem;

// A bundle with one error (quotes dropped and __TEMP__ unquoted on line 6).
fs::path Bundle(const std::string& name) {
  static const fs::path base = fs::path(CHECKER_WORK_DIR) / ("cli-" + std::to_string(getpid()));
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(base, ignored);
    }
  } cleanup;
  const fs::path folder = base / name;
  fs::create_directories(folder);
  fs::copy_file(fs::path(CHECKER_INI_DIR) / "quotes_broken.ini", folder / "Launcher.ini",
                fs::copy_options::overwrite_existing);
  std::ofstream(folder / "a.exe", std::ios::binary) << pe_fixture::MakePe(0x014c, false);
  std::ofstream(folder / "Launcher.exe", std::ios::binary) << pe_fixture::MakePe(0x014c, false);
  return folder;
}

struct Ran {
  int status;
  std::string out, err;
};

Ran Tool(const std::vector<std::string>& arguments, bool windows = false) {
  const ToolStyle style = windows ? ToolStyle{"LauncherCheck", true}
                                  : ToolStyle{"launcher-check", false};
  std::ostringstream out, err;
  const int status = RunCommandLine(arguments, style, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, EachErrorNamesItsArgument) {
  const std::string b = Bundle("plain").string();
  struct Row {
    std::vector<std::string> arguments;
    bool windows;
    int status;
    std::string says;  // in the one line on stderr (status 2) or in stdout
  };
  const std::vector<Row> rows = {
      {{"--json", "preview", b}, false, 2, "launcher-check: --json: written before \"preview\""},
      {{"--windows", "32", "preview", b}, false, 2, "--windows: written before \"preview\""},
      {{"--werror", "preview", b}, false, 2, "--werror: written before \"preview\""},
      {{"--ignore", "hash-line", "preview", b}, false, 2, "--ignore: written before"},
      {{b, "preview", b}, false, 2, b + ": a bundle folder before \"preview\""},
      {{"preview", "--windows", "32", b}, false, 2,
       "--windows: an option of the check, not of the preview"},
      {{"--machine", "m.ini", b}, false, 2, "--machine: an option of the preview"},
      {{"--bogus", b}, false, 2, "--bogus: no such option"},
      {{"--windows", "16", b}, false, 2, "--windows: 16 not in"},
      {{"preview", "--machine"}, false, 2, "--machine: needs a value"},
      {{"--ignore", "quotes-stripped", "temp-unquoted", b}, false, 2,
       "temp-unquoted: a second id after one --ignore, or a bundle folder before " + b},
      // The check takes many folders, the preview one.
      {{b, b}, false, 1, "2 bundle(s) checked: 2 error(s), 2 warning(s)"},
      {{"preview", b, b}, false, 2, b + ": a second bundle folder"},
      {{}, false, 2, "no bundle folder given"},
      {{"--ignore", "no-such-id", b}, false, 2, "--ignore no-such-id: no finding has this id"},
      // --ignore as its help shows it: one id each time, or a comma list.
      {{"--ignore", "quotes-stripped", "--ignore", "temp-unquoted", b}, false, 0, "0 error(s)"},
      {{"--ignore=quotes-stripped,temp-unquoted", b}, false, 0, "0 error(s)"},
      {{"--ignore", "quotes-stripped,temp-unquoted", b}, false, 0, "2 ignored"},
      {{"--ignore", "temp-unquoted", b}, false, 1, "1 ignored"},
      // Windows: its name, "/?" and a quote that a trailing backslash made.
      {{"/?"}, true, 0, "Usage: LauncherCheck [OPTIONS]"},
      {{"preview", "/?"}, true, 0, "Usage: LauncherCheck preview [OPTIONS]"},
      {{"--bogus", b}, true, 2, "LauncherCheck: --bogus: no such option"},
      {{"C:\\Suite 2026.4\""}, true, 2,
       "LauncherCheck: C:\\Suite 2026.4\": no Windows name holds a quote; a backslash before the "
       "closing quote"},
      {{"preview", "C:\\Suite 2026.4\" --json"}, true, 2, "no Windows name holds a quote"},
      {{"/?"}, false, 2, "/?: no such folder"},
      {{"--help"}, false, 0, "--ignore ID[,ID...]"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::string name = "row " + std::to_string(i) + ":";
    for (const std::string& argument : row.arguments) name += " " + argument;
    const Ran ran = Tool(row.arguments, row.windows);
    EXPECT_EQ(row.status, ran.status) << name << "\n" << ran.err;
    if (row.status == 2) {
      EXPECT_NE(std::string::npos, ran.err.find(row.says)) << name << "\n" << ran.err;
      EXPECT_EQ(1, std::count(ran.err.begin(), ran.err.end(), '\n')) << name << "\n" << ran.err;
      EXPECT_EQ("", ran.out) << name;
    } else {
      EXPECT_NE(std::string::npos, ran.out.find(row.says)) << name << "\n" << ran.out;
    }
  }
}

// A folder name that is no UTF-8 (Linux allows any bytes) is escaped in the
// output, and the JSON stays JSON.
TEST(CommandLine, AFolderNameThatIsNoUtf8) {
  const fs::path folder = Bundle("odd-\xFF-name");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"preview", "--json", folder.string()},
        std::vector<std::string>{"--json", folder.string()}}) {
    const Ran ran = Tool(arguments);
    ASSERT_NE(2, ran.status) << arguments[0] << ": " << ran.err;
    const nlohmann::json json = nlohmann::json::parse(ran.out);
    if (json.contains("bundle")) {
      const std::string bundle = json["bundle"];
      EXPECT_NE(std::string::npos, bundle.find("odd-\\xFF-name")) << bundle;
    }
  }
  const Ran text = Tool({"preview", folder.string()});
  EXPECT_NE(std::string::npos, text.out.find("Preview of ")) << text.err;
  EXPECT_NE(std::string::npos, text.out.find("odd-\\xFF-name\n")) << text.out;
}

}  // namespace
