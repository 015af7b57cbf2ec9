// The check's report: the plan and the findings, as text in the compiler's
// form or as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "checker/check.h"
#include "checker/findings.h"
#include "checker/plan.h"

namespace checker {

void WriteReport(const CheckOptions& options, const Plan& plan,
                 const std::vector<Finding>& findings, int ignored, std::ostream& out);

}  // namespace checker
