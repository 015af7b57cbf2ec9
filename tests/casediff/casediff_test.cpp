// The simulated machine's one case table against Wine's upper-casing of every
// unit of the plane (casediff.wine leaves Wine's answers in
// CASEDIFF_WINE_RESULTS): RtlUpcaseUnicodeChar, LCMapStringW and
// CharUpperBuffW answer alike under Wine, and as the table does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/sim/sim_case.h"

namespace {

TEST(CaseDiff, TheTableUpperCasesEveryUnitAsWine) {
  std::ifstream in(CASEDIFF_WINE_RESULTS);
  ASSERT_TRUE(in) << "no results from Wine at " << CASEDIFF_WINE_RESULTS
                  << " (ctest runs casediff.wine first)";
  std::map<unsigned, unsigned> wine;
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_NE(0u, line.rfind("differ", 0)) << "Wine's three calls disagree: " << line;
    unsigned unit = 0, upper = 0;
    if (std::sscanf(line.c_str(), "%x %x", &unit, &upper) == 2) wine[unit] = upper;
  }
  ASSERT_GT(wine.size(), 1000u) << "Wine upper-cased too few units: the probe's file is cut";
  int shown = 0;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const auto found = wine.find(unit);
    const unsigned expected = found == wine.end() ? unit : found->second;
    const unsigned ours = sim::CapitalOf(static_cast<char16_t>(unit));
    if (expected != ours && shown++ < 20) {
      char text[64];
      std::snprintf(text, sizeof text, "U+%04X: Wine U+%04X, the table U+%04X", unit, expected,
                    ours);
      ADD_FAILURE() << text;
    }
  }
  EXPECT_EQ(0, shown) << "units upper-cased otherwise than Wine does";
}

}  // namespace
