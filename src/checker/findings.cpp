/*
 * Supplies the fixed list of finding ids and turns the findings of both architectures into one
 * sorted list. Merging first indexes the 32-bit findings, then walks the input once in order,
 * pairing, filtering and collecting, and sorts at the end. It keeps no state between calls apart
 * from the id list, which is built on first use.
 */
#include "checker/findings.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace checker {

// The reference stays valid until the program ends, as the list is a function-local static.
// FindingRules() has its rows in this same order, so an id added or moved here needs the same
// change there.
const std::vector<std::string>& KnownIds() {
  static const std::vector<std::string> ids = {"main-missing",
                                               "run-empty",
                                               "run-hidden",
                                               "patch-missing",
                                               "patch-not-program",
                                               "patch-architecture",
                                               "path-too-long",
                                               "association",
                                               "key-leaves-bundle",
                                               "link-leaves-bundle",
                                               "duplicate-key",
                                               "duplicate-section",
                                               "hash-line",
                                               "comment-in-section",
                                               "quotes-stripped",
                                               "temp-unquoted",
                                               "temp-case",
                                               "no-application",
                                               "uninstall-section-missing",
                                               "two-markers",
                                               "marker-in-word",
                                               "encoding",
                                               "util-not-library",
                                               "util-architecture",
                                               "util-exports",
                                               "launcher-architecture",
                                               "bundle-id",
                                               "processes-missing"};
  return ids;
}

// Adds to *ignored without setting it to zero first, so the caller must initialise it.
std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored) {
  // The 32-bit findings by what must be equal, each with the places it
  // was given at, in order: a 64-bit finding takes the first later one.
  const auto keyOf = [](const Finding& f) {
    return f.id + '\0' + std::to_string(f.line) + '\0' +
           (f.severity == Severity::kError ? "e" : "w") + '\0' + f.message;
  };
  std::unordered_map<std::string, std::deque<std::size_t>> later32;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].windows == 32) later32[keyOf(findings[i])].push_back(i);
  }
  std::vector<Finding> merged;
  std::vector<bool> used(findings.size(), false);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    // This 32-bit finding was already merged into an earlier 64-bit one.
    if (used[i]) continue;
    Finding finding = findings[i];
    if (finding.windows == 64) {
      const auto match = later32.find(keyOf(finding));
      if (match != later32.end()) {
        // Places before i have been passed and stand in the list as 32-bit findings, so they can
        // no longer be paired.
        std::deque<std::size_t>& places = match->second;
        while (!places.empty() && places.front() < i) places.pop_front();
        if (!places.empty()) {
          // Each 32-bit finding pairs once: of two equal 64-bit findings with one 32-bit match
          // after them, the first becomes 0 (both) and the second stays 64.
          used[places.front()] = true;
          places.pop_front();
          finding.windows = 0;
        }
      }
    }
    // Filtering comes after pairing, so an ignored pair counts once, not twice.
    if (std::find(ignore.begin(), ignore.end(), finding.id) == ignore.end()) {
      merged.push_back(finding);
    } else {
      ++*ignored;
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Finding& a, const Finding& b) {
    if (a.line != b.line) return a.line < b.line;
    // Descending, which gives 64, 32, 0.
    if (a.windows != b.windows) return a.windows > b.windows;
    if (a.id != b.id) return a.id < b.id;
    return a.message < b.message;
  });
  return merged;
}

}  // namespace checker
