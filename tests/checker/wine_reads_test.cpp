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

#include "checker/rules/reads.h"
#include "platform/sim/sim_ini.h"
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

std::string SimulatedReads(const std::string& bytes, unsigned codepage = 1252) {
  sim::ResetMachine();
  sim::Machine().ini = {sim::IniDialect::kWine, codepage};
  sim::AddFile(u"C:\\Patches\\Launcher.ini", bytes);
  return FormatReads(GatherReads(u"C:\\Patches\\Launcher.ini"));
}

// The files launcher-check --fix makes of the fixtures: Wine's reader reads
// them as the simulated one does, and reads what the author meant: the reads
// of the original as it was meant (UTF-8 read as UTF-8, UTF-16 with its mark)
// with the fixed parameters.
struct Meant {
  const char* stem;
  unsigned codepage;   // the original read in this code page
  std::string mark;    // and with this put before it
  std::string before;  // a text of its reads
  std::string after;   // that the fixed file's reads give instead
};

TEST(CheckerWineReads, FixedBundlesReadAsMeant) {
  const std::map<std::string, std::string> wine = WineReads();
  ASSERT_FALSE(wine.empty()) << "no reads from Wine at " << CHECKER_WINE_READS;
  const std::vector<Meant> rows = {
      {"utf8", 65001, "", "", ""},
      {"utf8_bom", 1252, "", "", ""},
      {"ansi", 1252, "", "", ""},
      {"utf16_no_bom", 1252, "\xFF\xFE", "", ""},
      {"temp_unquoted", 1252, "", "/log __TEMP__\\u005Ca.log", "/log \"__TEMP__\\u005Ca.log\""},
      {"quotes_broken", 1252, "", "__TEMP__\\u005Cq1.log\" /quiet \"ARG=1",
       "\"__TEMP__\\u005Cq1.log\" /quiet \"ARG=1\""},
  };
  for (const Meant& row : rows) {
    const fs::path fixed = fs::path(CHECKER_FIXED_DIR) / (std::string(row.stem) + ".fixed.ini");
    ASSERT_TRUE(fs::exists(fixed)) << row.stem << ": launcher-check --fix left it as it was";
    const std::string simulated = SimulatedReads(ReadText(fixed));
    const auto found = wine.find(fixed.filename().string());
    ASSERT_NE(wine.end(), found) << row.stem << ": Wine gave no reads";
    EXPECT_EQ(found->second, simulated) << row.stem;
    std::string meant = SimulatedReads(
        row.mark + ReadText(fs::path(CHECKER_INI_DIR) / (std::string(row.stem) + ".ini")),
        row.codepage);
    if (!row.before.empty()) {
      ASSERT_NE(std::string::npos, meant.find(row.before)) << row.stem << ":\n" << meant;
      for (std::size_t at = meant.find(row.before); at != std::string::npos;
           at = meant.find(row.before, at + row.after.size())) {
        meant.replace(at, row.before.size(), row.after);
      }
    }
    EXPECT_EQ(meant, simulated) << row.stem;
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
    const std::string simulated = SimulatedReads(ReadText(file));
    const auto found = wine.find(name);
    ASSERT_NE(wine.end(), found) << name << ": Wine gave no reads";
    EXPECT_EQ(found->second, simulated) << name;
  }
}

}  // namespace
