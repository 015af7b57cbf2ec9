// The check's report: the plan and the findings of each bundle, as text in
// the compiler's form or as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "checker/core/check.h"
#include "checker/core/findings.h"
#include "checker/core/plan.h"
#include "checker/core/results.h"

namespace checker {

// The reports of the folders checked, in the format the options ask for.
void WriteReport(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out);

// A path as the reports give it: as given, but for SARIF and GitHub relative
// to --base (default the working folder), with "/" between its parts.  False
// when it lies outside the base; *relative is then the absolute path.
bool PathBelowBase(const CheckOptions& options, const std::string& path, std::string* relative);

// A path of PathBelowBase as a URI: relative, or absolute with "file:".
std::string PathUri(const std::string& path, bool relative);

// The base as an absolute "file:" URI that ends with "/".
std::string BaseUri(const CheckOptions& options);

void WriteSarif(const CheckOptions& options, const std::vector<BundleResult>& results,
                std::ostream& out);
void WriteGithub(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out);

// Findings only, one a line, then the totals.
void WriteConcise(const CheckOptions& options, const std::vector<BundleResult>& results,
                  std::ostream& out);
// GitLab's code-quality report: a JSON array, one issue a finding.
void WriteGitlab(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out);
// JUnit XML: a test case for each bundle, a failure for each error.
void WriteJunit(const CheckOptions& options, const std::vector<BundleResult>& results,
                std::ostream& out);

// The Markdown table of the findings, appended to file (a GitHub job's
// summary).  False when it cannot be written.
bool AppendStepSummary(const CheckOptions& options, const std::vector<BundleResult>& results,
                       const std::string& file);

// The last line of the reports: "E error(s), W warning(s)", with the bundles
// counted where several were checked.
std::string TotalsText(const CheckOptions& options, const std::vector<BundleResult>& results);

// A print of a finding that stays when lines are added above it: its id,
// file, text and which of equal findings it is.
std::string FindingFingerprint(const std::string& path, const Finding& finding,
                               std::size_t occurrence);

// A finding's message, with the architecture first where both were checked
// and it holds for one.
std::string FindingMessage(const CheckOptions& options, const Finding& finding);

// The address of a rule's section of the bundle guide: --help-uri's base
// and the section's anchor.
std::string RuleHelpUri(const CheckOptions& options, const FindingRule& rule);

// Several folders were given, or a root to search: the reports name each.
bool ManyFolders(const CheckOptions& options);

}  // namespace checker
