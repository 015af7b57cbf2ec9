// The check's report: the plan and the findings of each bundle, as text in
// the compiler's form or as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "checker/check.h"
#include "checker/findings.h"
#include "checker/plan.h"
#include "checker/results.h"

namespace checker {

// The reports of the folders checked, in the format the options ask for.
void WriteReport(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out);

// Several folders were given, or a root to search: the reports name each.
bool ManyFolders(const CheckOptions& options);

}  // namespace checker
