// The launcher's reads of every bundle of the checker's table, on the
// simulated machine in Wine's dialect and through Wine's real reader (checker.wine_reads, run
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
    sim::ResetMachine();
    sim::Machine().ini.dialect = sim::IniDialect::kWine;
    sim::AddFile(u"C:\\Patches\\Launcher.ini", ReadText(file));
    const std::string simulated = FormatReads(GatherReads(u"C:\\Patches\\Launcher.ini"));
    const auto found = wine.find(name);
    ASSERT_NE(wine.end(), found) << name << ": Wine gave no reads";
    EXPECT_EQ(found->second, simulated) << name;
  }
}

}  // namespace
