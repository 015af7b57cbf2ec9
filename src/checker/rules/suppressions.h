// Findings accepted in Launcher.ini itself, one line or the whole file at a
// time, each with its reason:
//   ; launcher-check: ignore ID[,ID...] -- reason      the next line
//   ; launcher-check: ignore-file ID[,ID...] -- reason the whole file
// Only a comment that no reader hands to the launcher may carry one.  Both
// Windows' and Wine's readers leave ";" lines out of key lists and value
// reads, but a section the launcher reads whole (an application's uninstall
// keys) may reach it with the comment on Windows: there it is refused.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "checker/core/results.h"
#include "platform/sim/sim_ini.h"

namespace checker {

// Takes the findings that the comments of lines suppress out of *findings
// into *suppressed, and adds the findings about the suppressions themselves:
// one without a reason, with an id that is unknown, that suppresses nothing,
// or that the launcher may read.
// sectionsReadWhole: the names, folded, of the sections the launcher reads whole.
void ApplySuppressions(const std::vector<sim::IniLine>& lines,
                       const std::set<std::u16string>& sectionsReadWhole,
                       std::vector<Finding>* findings, std::vector<SuppressedFinding>* suppressed);

}  // namespace checker
