#include "checker/preview.h"

int RunPreview(const PreviewOptions& options, std::ostream& /*out*/, std::ostream& err) {
  err << "launcher-check: " << options.bundleFolder << ": the preview is not built yet\n";
  return 2;
}
