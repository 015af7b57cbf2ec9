// The simulated INI reader against the real one: every query of the corpus goes
// through sim::IniGetString / sim::IniGetSection, and each result line must
// equal the line the probe printed under Wine (inidiff.wine, run first as a
// fixture).  Where Wine breaks the contract the launcher relies on, the fake
// keeps the contract; each such query is listed below under the name of the
// difference, with the shape the difference must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/launcher_ini.h"
#include "platform/sim/sim_ini.h"
#include "platform/sim/sim_machine.h"
#include "inidiff_format.h"

namespace {

namespace fs = std::filesystem;
using inidiff::Query;

// The simulated reader in the dialect the corpus checks: Wine's.
const sim::IniOptions kWineReader{sim::IniDialect::kWine, 1252};
using inidiff::Result;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ListQueryFiles() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(INIDIFF_CORPUS_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".queries") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Query> LoadQueries(const std::string& name) {
  std::string error;
  std::vector<Query> queries =
      inidiff::ParseQueries(name, ReadText(fs::path(INIDIFF_CORPUS_DIR) / name), error);
  EXPECT_EQ("", error);
  return queries;
}

// Wine's lines by query id; empty when the probe has not run.
const std::map<std::string, std::string>& WineLines() {
  static const std::map<std::string, std::string> lines = [] {
    std::map<std::string, std::string> byId;
    std::istringstream in(ReadText(INIDIFF_WINE_RESULTS));
    std::string line;
    while (std::getline(in, line)) byId.emplace(line.substr(0, line.find('\t')), line);
    return byId;
  }();
  return lines;
}

// The launcher's whole read on the simulated machine, with the corpus file
// (when there is one) in a folder of its own.
std::string RunWholeOnFake(const Query& query, const std::string* file) {
  sim::ResetMachine();
  sim::Machine().ini = kWineReader;
  const std::u16string folder = u"C:\\Corpus";
  sim::Machine().directories.insert(u"c:\\corpus");
  const std::u16string path = folder + u"\\" + sim::U(fs::path(query.target).filename().string());
  if (file != nullptr) sim::AddFile(path, *file);
  const IniAnswer answer =
      query.operation == inidiff::Operation::kWholeSection
          ? ReadWholeSection(path, query.section.c_str(), query.size)
          : ReadWholeString(path, query.section.c_str(),
                            query.operation == inidiff::Operation::kWholeValue ? query.key.c_str()
                                                                               : nullptr,
                            query.size);
  return inidiff::FormatResult(query, answer.count, answer.buffer.data(),
                               static_cast<std::uint32_t>(answer.buffer.size()));
}

// The fake reader on the same path as the probe: a regular file gives its
// bytes, no file at all reads as an empty file, and what Wine cannot open (a
// directory, a path whose directory is missing) is no file to the fake either.
std::string RunFake(const Query& query) {
  const fs::path path = fs::path(INIDIFF_CORPUS_DIR) / query.target;
  std::string bytes;
  const std::string* file = nullptr;
  if (fs::is_regular_file(path)) {
    bytes = ReadText(path);
    file = &bytes;
  } else if (!fs::exists(path) && fs::is_directory(path.parent_path())) {
    file = &bytes;
  }
  if (query.operation == inidiff::Operation::kWholeValue ||
      query.operation == inidiff::Operation::kWholeKeys ||
      query.operation == inidiff::Operation::kWholeSection) {
    return RunWholeOnFake(query, file);
  }
  const char16_t* defaultValue = query.hasDefault ? query.defaultValue.c_str() : nullptr;
  std::vector<char16_t> buffer(query.size, inidiff::kFill);
  std::uint32_t count = 0;
  switch (query.operation) {
    case inidiff::Operation::kValue:
      count = sim::IniGetString(kWineReader, file, query.section.c_str(), query.key.c_str(),
                                defaultValue,
                                 buffer.data(), query.size);
      break;
    case inidiff::Operation::kKeys:
      count = sim::IniGetString(kWineReader, file, query.section.c_str(), nullptr, defaultValue,
                                buffer.data(),
                                 query.size);
      break;
    case inidiff::Operation::kSection:
      count =
          sim::IniGetSection(kWineReader, file, query.section.c_str(), buffer.data(), query.size);
      break;
    default:
      break;
  }
  return inidiff::FormatResult(query, count, buffer.data());
}

// ---------------------------------------------------------------------------
// Where Wine and the contract part.

using Shape = bool (*)(const Query&, const Result& wine, const Result& fake);

struct ExpectedDifference {
  const char* name;
  Shape shape;
  std::vector<std::string> ids;
};

bool SameUnits(const std::u16string& a, const std::u16string& b, std::size_t from, std::size_t to) {
  return a.size() >= to && b.size() >= to && a.compare(from, to - from, b, from, to - from) == 0;
}

// A list (names or entries) whose text and final NUL fill the buffer to the
// last unit: Wine counts it as cut (size - 2); it fits, so the fake counts it
// whole (size - 1).  The buffers are the same.
bool CountsAnExactFitWhole(const Query& query, const Result& wine, const Result& fake) {
  return wine.count == query.size - 2 && fake.count == query.size - 1 && wine.shown == fake.shown &&
         fake.shown[query.size - 2] == 0 && fake.shown[query.size - 1] == 0;
}

// A list cut right after a whole name or entry: Wine writes one NUL after it
// and leaves the buffer's last unit as it was; the contract ends a cut buffer
// with two NULs.
bool EndsACutWithTwoNuls(const Query& query, const Result& wine, const Result& fake) {
  const std::size_t last = query.size - 1;
  return wine.count == query.size - 2 && fake.count == query.size - 2 &&
         SameUnits(wine.shown, fake.shown, 0, last) && wine.shown[last - 1] == 0 &&
         wine.shown[last] == inidiff::kFill && fake.shown[last] == 0;
}

// A value in quotes whose text is one unit shorter than the buffer: Wine
// takes the quotes off and then one more character; the contract hands out
// the text cut to the buffer size less one, which is all of it.
bool KeepsAQuotedValueWhole(const Query& query, const Result& wine, const Result& fake) {
  const std::size_t kept = query.size - 1;
  return fake.count == kept && wine.count == kept - 1 &&
         SameUnits(wine.shown, fake.shown, 0, kept - 1) && wine.shown[kept - 1] == 0 &&
         fake.shown[kept] == 0;
}

const std::vector<ExpectedDifference>& ExpectedDifferences() {
  static const std::vector<ExpectedDifference> differences = {
      {"ExactFitCountsWhole",
       CountsAnExactFitWhole,
       {"keylist.ini:keys|Fit259@260", "keylist.ini:keys|Small@20",
        "section.ini:section|Fit10239@10240", "section.ini:section|Small@20",
        "emptyname.ini:section|Run64@20", "entries.ini:section|Apps@20"}},
      {"CutEndsInTwoNuls",
       EndsACutWithTwoNuls,
       {"keylist.ini:keys|Fit258More@260", "section.ini:section|Fit10238More@10240",
        "case.ini:section|marrowfen 9@20", "case.ini:section|MARROWFEN 9@20",
        "entries.ini:section|Marrowfen 9@20", "headers.ini:section|@20",
        "repeated.ini:keys|Apps@20"}},
      {"QuotedValueOneShortOfTheBuffer",
       KeepsAQuotedValueWhole,
       {"long.ini:value|Values|q259@260", "long.ini:value|Values|abc|4@4",
        "quotes.ini:value|Quotes|double|14@14", "grown.ini:value|Quoted|q519|520@520"}},
  };
  return differences;
}

const ExpectedDifference* FindExpectedDifference(const std::string& id) {
  for (const ExpectedDifference& difference : ExpectedDifferences()) {
    if (std::find(difference.ids.begin(), difference.ids.end(), id) != difference.ids.end()) {
      return &difference;
    }
  }
  return nullptr;
}

// The two results from a little before their first difference on, cut to a
// readable length.
std::string DescribeDifference(const std::string& wine, const std::string& fake) {
  const std::size_t start = wine.find('\t');
  std::size_t at = start;
  while (at < wine.size() && at < fake.size() && wine[at] == fake[at]) ++at;
  const std::size_t from = at > start + 40 ? at - 40 : start + 1;
  const std::string cut = from > start + 1 ? "..." : "";
  return "\n  wine: " + cut + wine.substr(from, 120) + "\n  fake: " + cut + fake.substr(from, 120);
}

class IniDiff : public ::testing::TestWithParam<std::string> {};

TEST_P(IniDiff, FakeReaderAnswersAsWine) {
  ASSERT_FALSE(WineLines().empty())
      << "no results from Wine at " << INIDIFF_WINE_RESULTS << " (ctest runs inidiff.wine first)";
  for (const Query& query : LoadQueries(GetParam())) {
    SCOPED_TRACE("query " + query.id);
    const auto found = WineLines().find(query.id);
    ASSERT_NE(WineLines().end(), found) << "Wine printed no line for this query";
    const std::string& wineLine = found->second;
    const std::string fakeLine = RunFake(query);
    const ExpectedDifference* expected = FindExpectedDifference(query.id);
    if (wineLine == fakeLine) {
      EXPECT_EQ(nullptr, expected) << "listed as " << expected->name << " but the readers agree";
      continue;
    }
    if (expected == nullptr) {
      ADD_FAILURE() << "the readers differ" << DescribeDifference(wineLine, fakeLine);
      continue;
    }
    Result wine, fake;
    ASSERT_TRUE(inidiff::ParseResult(wineLine, wine) && inidiff::ParseResult(fakeLine, fake));
    EXPECT_TRUE(expected->shape(query, wine, fake))
        << "the readers differ, but not as " << expected->name << " says"
        << DescribeDifference(wineLine, fakeLine);
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.rfind('.'));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, IniDiff, ::testing::ValuesIn(ListQueryFiles()), TestName);

// Each query id is unique, and every listed difference names a query of the
// corpus, so that a renamed query cannot hide a difference.
TEST(IniDiffCorpus, NamesEveryQueryOnce) {
  std::map<std::string, int> seen;
  for (const std::string& name : ListQueryFiles()) {
    for (const Query& query : LoadQueries(name)) ++seen[query.id];
  }
  for (const auto& [id, times] : seen) EXPECT_EQ(1, times) << id;
  for (const ExpectedDifference& difference : ExpectedDifferences()) {
    for (const std::string& id : difference.ids) {
      EXPECT_EQ(1u, seen.count(id)) << difference.name << " names " << id;
    }
  }
}

}  // namespace
