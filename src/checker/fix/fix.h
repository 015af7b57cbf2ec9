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
  // Safe: what the author meant is kept; unsafe: it rests on a guess (the
  // code page ANSI text was written in), made only with --unsafe-fixes.
  FixClass fixClass = FixClass::kSafe;
};

// Launcher.ini's bytes with the safe fixes of these findings made (the same
// bytes where none applies), and what was fixed.  codepage: the one the
// check modelled, which ANSI text is read in; ANSI text beyond ASCII is
// re-encoded only where codepageGiven (the user named it).
std::string FixedIni(const std::string& bytes, const std::vector<Finding>& findings,
                     unsigned codepage, std::vector<FixMade>* fixes, bool codepageGiven = true);

// Temporary folders a patch may be given for __TEMP__: the fixes of its
// parameters must give it the same arguments with either.
inline constexpr char16_t kTempWithoutBlank[] = u"C:\\Users\\Alex\\AppData\\Local\\Temp";
inline constexpr char16_t kTempWithBlank[] = u"C:\\Users\\Alex Smith\\AppData\\Local\\Temp";

// The arguments a patch receives (its own path left out) from parameters as
// the launcher reads them, __TEMP__ being temporaryFolder: split by the
// rules of CommandLineToArgvW, as the launcher's own command line is.
std::vector<std::u16string> PatchArguments(const std::u16string& parameters,
                                           const std::u16string& temporaryFolder);

// Launcher.ini's text as the author meant it, line ends included: the
// decoding that the encoding fix keeps.
std::u16string IntendedText(const std::string& bytes, unsigned codepage, bool* plain);

// A unified diff of two versions of Launcher.ini's bytes ("" when equal),
// each line with its own line end.
std::string UnifiedDiff(const std::string& path, const std::string& before,
                        const std::string& after);

// --fix and --diff over the folders: exit status as the check's, where --diff
// gives 1 when it has something to show.
int RunFixes(const CheckOptions& options, const std::vector<std::string>& folders,
             std::ostream& out, std::ostream& err);

}  // namespace checker
