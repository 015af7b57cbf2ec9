// The fixes that cannot change what the author of a bundle meant, made in
// Launcher.ini or shown as a unified diff: Launcher.ini saved as UTF-16 LE
// with a byte-order mark (every character kept), __TEMP__ paths put in
// quotes, and one more pair of quotes where the reader would drop a pair
// that belongs to two parameters.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "checker/core/check.h"
#include "checker/core/findings.h"

namespace checker {

struct FixMade {
  std::size_t line = 0;  // 0: the whole file
  std::string id;
  std::string what;
};

// Launcher.ini's bytes with the safe fixes of these findings made (the same
// bytes where none applies), and what was fixed.  codepage: the one the
// check modelled, which ANSI text is read in.
std::string FixedIni(const std::string& bytes, const std::vector<Finding>& findings,
                     unsigned codepage, std::vector<FixMade>* fixes);

// Launcher.ini's text as the author meant it, line ends included: the
// decoding that the encoding fix keeps.
std::u16string IntendedText(const std::string& bytes, unsigned codepage, bool* plain);

// A unified diff of two versions of Launcher.ini's text ("" when equal).
std::string UnifiedDiff(const std::string& path, const std::u16string& before,
                        const std::u16string& after);

// --fix and --diff over the folders: exit status as the check's, where --diff
// gives 1 when it has something to show.
int RunFixes(const CheckOptions& options, const std::vector<std::string>& folders,
             std::ostream& out, std::ostream& err);

}  // namespace checker
