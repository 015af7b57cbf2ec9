#include "checker/check.h"

int RunCheck(const CheckOptions& options, std::ostream& /*out*/, std::ostream& err) {
  err << "launcher-check: " << options.bundleFolder << ": the check is not built yet\n";
  return 2;
}
