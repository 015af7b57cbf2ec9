/*
 * Maps UTF-16 units to capitals one for one, through a sorted table beyond ASCII, so a text keeps
 * its length; the comparison folds both sides the same way.
 */
#include "platform/sim/sim_case.h"

#include <algorithm>
#include <iterator>

namespace sim {
namespace {

struct CasePair {
  char16_t small;
  char16_t capital;
};

// Must ascend by small: CapitalOf searches it by halves and would miss pairs out of order.
constexpr CasePair kCasePairs[] = {
#include "sim_case_table.inc"
};

}  // namespace

char16_t CapitalOf(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  const auto found = std::lower_bound(std::begin(kCasePairs), std::end(kCasePairs), c,
                                      [](const CasePair& pair, char16_t unit) {
                                        return pair.small < unit;
                                      });
  // The search stops at the first pair not below c, which may belong to a later letter or be the
  // end; then c has no capital and comes back unchanged.
  return found != std::end(kCasePairs) && found->small == c ? found->capital : c;
}

std::u16string Capitals(std::u16string text) {
  for (char16_t& c : text) c = CapitalOf(c);
  return text;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Equal units skip both table searches.
    if (a[i] != b[i] && CapitalOf(a[i]) != CapitalOf(b[i])) return false;
  }
  return true;
}

}  // namespace sim
