// Where Windows' INI reader and Wine's give the launcher different answers
// on a bundle's Launcher.ini: the launcher's own reads, made once in each
// dialect of the simulated reader and compared.  A bundle tested under Wine
// then does otherwise on customers' machines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checker/core/windows_bits.h"
#include "checker/rules/reads.h"
#include "platform/sim/sim_ini.h"

struct IniDialectDifference {
  std::size_t line = 0;  // 0: no line of Launcher.ini fits
  WindowsBits windows = WindowsBits::kBoth;
  std::string message;
};

// windows: both architectures, or only 64 or 32; known: the reads already
// made in one dialect.  The other dialect's are read here, from the
// simulated machine's C:\Patches\Launcher.ini, which holds iniBytes (as the
// check lays it out), by the same machine's reader in that dialect, through
// otherParse where given (that reader's parse of iniBytes, made beforehand);
// the machine is left as it was found.
std::vector<IniDialectDifference> FindIniDialectDifferences(
    const std::string& iniBytes, unsigned ansiCodePage, WindowsBits windows,
    sim::IniDialect knownDialect, const LauncherReads& known,
    std::shared_ptr<const sim::IniProfile> otherParse = nullptr);

// The dialect the comparison reads in besides the known one.
sim::IniDialect OtherIniDialect(sim::IniDialect known);
