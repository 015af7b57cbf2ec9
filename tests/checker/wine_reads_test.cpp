// The launcher's reads of every bundle of the checker's table, on the
// simulated machine and through Wine's real reader (checker.wine_reads, run
// first as a fixture, leaves those in CHECKER_WINE_READS): the findings that
// rest on how the reader treats comments, "#", quotes, repeated names and
// encodings rest on the same reads under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "checker/reads.h"
#include "platform/sim/sim_machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wine's reads by file name.
std::map<std::string, std::string> WineReads() {
  std::map<std::string, std::string> byName;
  std::istringstream in(ReadText(CHECKER_WINE_READS));
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      name = line.substr(3);
      byName[name];
    } else if (!name.empty()) {
      byName[name] += line + "\n";
    }
  }
  return byName;
}

std::string SimulatedReads(const fs::path& file) {
  sim::ResetMachine();
  sim::AddFile(u"C:\\Patches\\Launcher.ini", ReadText(file));
  return FormatReads(GatherReads(u"C:\\Patches\\Launcher.ini"));
}

// The files launcher-check --fix makes of the fixtures: Wine's reader reads
// them as the simulated one does, and reads what the author meant: the
// reads of the fixed file are those of the original read as intended (UTF-8
// as UTF-8), a __TEMP__ path or a pair of quotes more apart.
TEST(CheckerWineReads, FixedBundlesReadAsMeant) {
  const std::map<std::string, std::string> wine = WineReads();
  ASSERT_FALSE(wine.empty()) << "no reads from Wine at " << CHECKER_WINE_READS;
  const std::map<std::string, std::pair<std::string, std::string>> meant = {
      // fixture: a text of the original's reads and what the fixed file's reads give instead
      {"utf8", {"Gr\\u00C3\\u00B6\\u00C3\\u0178e", "Gr\\u00F6\\u00DFe"}},
      {"utf8_bom", {"", ""}},
      {"ansi", {"", ""}},
      {"temp_unquoted", {"/log __TEMP__\\u005Ca.log", "/log \"__TEMP__\\u005Ca.log\""}},
      {"quotes_broken",
       {"__TEMP__\\u005Cq1.log\" /quiet \"ARG=1", "\"__TEMP__\\u005Cq1.log\" /quiet \"ARG=1\""}},
  };
  for (const auto& [stem, change] : meant) {
    const fs::path fixed = fs::path(CHECKER_FIXED_DIR) / (stem + ".fixed.ini");
    ASSERT_TRUE(fs::exists(fixed)) << stem << ": launcher-check --fix left it as it was";
    const std::string simulated = SimulatedReads(fixed);
    const auto found = wine.find(fixed.filename().string());
    ASSERT_NE(wine.end(), found) << stem << ": Wine gave no reads";
    EXPECT_EQ(found->second, simulated) << stem;
    std::string original = SimulatedReads(fs::path(CHECKER_INI_DIR) / (stem + ".ini"));
    if (!change.first.empty()) {
      ASSERT_NE(std::string::npos, original.find(change.first)) << stem << ":\n" << original;
      for (std::size_t at = original.find(change.first); at != std::string::npos;
           at = original.find(change.first, at + change.second.size())) {
        original.replace(at, change.first.size(), change.second);
      }
    }
    EXPECT_EQ(original, simulated) << stem;
  }
}

TEST(CheckerWineReads, SimulatedReaderGivesEveryBundleWinesReads) {
  const std::map<std::string, std::string> wine = WineReads();
  ASSERT_FALSE(wine.empty()) << "no reads from Wine at " << CHECKER_WINE_READS
                             << " (ctest runs checker.wine_reads first)";
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(CHECKER_INI_DIR)) {
    if (entry.path().extension() == ".ini") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::string simulated = SimulatedReads(file);
    const auto found = wine.find(name);
    ASSERT_NE(wine.end(), found) << name << ": Wine gave no reads";
    EXPECT_EQ(found->second, simulated) << name;
  }
}

}  // namespace
