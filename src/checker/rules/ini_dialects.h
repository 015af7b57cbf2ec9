// Where Windows' INI reader and Wine's give the launcher different answers
// on a bundle's Launcher.ini: the launcher's own reads, made once in each
// dialect of the simulated reader and compared.  A bundle tested under Wine
// then does otherwise on customers' machines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checker/rules/reads.h"
#include "platform/sim/sim_ini.h"

struct IniDialectDifference {
  std::size_t line = 0;  // 0: no line of Launcher.ini fits
  int windows = 0;       // 0: both architectures, else 64 or 32
  std::string message;
};

// windows: 0 both architectures, else only 64 or 32; known: the reads
// already made in one dialect (the other is read here).  Leaves the
// simulated machine as it found it.
std::vector<IniDialectDifference> FindIniDialectDifferences(const std::string& iniBytes,
                                                            unsigned ansiCodePage, int windows,
                                                            sim::IniDialect knownDialect,
                                                            const LauncherReads& known);
