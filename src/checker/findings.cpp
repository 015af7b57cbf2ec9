#include "checker/findings.h"

#include <algorithm>

namespace checker {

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
                                               "suppression-invalid",
                                               "suppression-no-reason",
                                               "suppression-unused",
                                               "suppression-read"};
  return ids;
}

std::vector<Finding> MergeFindings(const std::vector<Finding>& findings,
                                   const std::vector<std::string>& ignore, int* ignored) {
  std::vector<Finding> merged;
  std::vector<bool> used(findings.size(), false);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (used[i]) continue;
    Finding finding = findings[i];
    if (finding.windows == 64) {
      for (std::size_t j = i + 1; j < findings.size(); ++j) {
        const Finding& other = findings[j];
        if (!used[j] && other.windows == 32 && other.id == finding.id &&
            other.line == finding.line && other.message == finding.message &&
            other.severity == finding.severity) {
          used[j] = true;
          finding.windows = 0;
          break;
        }
      }
    }
    if (std::find(ignore.begin(), ignore.end(), finding.id) == ignore.end()) {
      merged.push_back(finding);
    } else {
      ++*ignored;
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Finding& a, const Finding& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.windows != b.windows) return a.windows > b.windows;
    if (a.id != b.id) return a.id < b.id;
    return a.message < b.message;
  });
  return merged;
}

}  // namespace checker
