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

// A finding's message, with the architecture first where both were checked
// and it holds for one.
std::string FindingMessage(const CheckOptions& options, const Finding& finding);

// Several folders were given, or a root to search: the reports name each.
bool ManyFolders(const CheckOptions& options);

}  // namespace checker
