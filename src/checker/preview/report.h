// The preview's report: the machine, the boxes, the starts, the way out and
// launcher.log, as text or as one JSON document.
#pragma once

#include <ostream>

#include "checker/preview/machine_description.h"
#include "checker/preview/preview.h"
#include "checker/preview/run.h"
#include "checker/preview/setup.h"

namespace preview {

void PrintText(std::ostream& out, const PreviewOptions& options, const MachineDescription& d,
               const Setting& setting, const RunSeen& run);

void WriteJson(std::ostream& out, const PreviewOptions& options, const MachineDescription& d,
               const Setting& setting, const RunSeen& run);

}  // namespace preview
