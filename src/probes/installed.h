// Whether an application is installed, judged by the uninstall keys its own
// section of Launcher.ini lists.
#pragma once

#include <cstdint>
#include <string>

#include "vocabulary/names.h"

// The answer of the installed probe, with the values 1, 0 and -1 it has
// always had.  Callers test for Installed only.
enum class InstalledAnswer : std::int32_t {
  Installed = 1,     // one of the listed keys opened
  NotInstalled = 0,  // none did
  NoAnswer = -1,     // no Launcher.ini, or its section for the name is missing or lists no key
};

// The name is used as passed: as the section name, for the registry view and
// in the trace lines.
InstalledAnswer IsInstalled(const std::u16string& applicationName);

// The access mask for opening an uninstall key of the named application.
// Names holding a marker of kNativeViewMarkers (vocabulary/families.h) are
// looked for in the 64-bit view of 64-bit Windows, all others in the 32-bit
// view; a 64-bit build has to ask for the 32-bit view explicitly.  The keys
// lie below kUninstallKeyRoot (vocabulary/names.h).
std::uint32_t ChooseUninstallKeyAccess(const std::u16string& applicationName, bool os64,
                                       bool process64);
