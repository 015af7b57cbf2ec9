#include "probes/installed.h"

#include <vector>

#include "config/launcher_ini.h"
#include "platform/platform.h"
#include "probes/arch.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/scoped.h"
#include "support/text.h"
#include "vocabulary/texts.h"
#include "vocabulary/families.h"
#include "vocabulary/names.h"

std::uint32_t ChooseUninstallKeyAccess(const std::u16string& applicationName, bool os64,
                                       bool process64) {
  if (os64) {
    for (const char16_t* marker : kNativeViewMarkers) {
      if (Contains(applicationName, marker)) return platform::KEY_QUERY_VALUE | platform::KEY_WOW64_64KEY;
    }
  }
  if (os64 && process64) return platform::KEY_QUERY_VALUE | platform::KEY_WOW64_32KEY;
  return platform::KEY_QUERY_VALUE;
}

InstalledAnswer IsInstalled(const std::u16string& applicationName) {
  LogScope trace(u"IsInstalled");

  const std::u16string iniPath = GetModuleDirectory() + kIniFileName;
  LogMessage(kTraceIniPath, iniPath);
  if (platform::GetFileAttributesW(iniPath.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
    LogMessage(kTraceNoIniToProbe, iniPath);
    return InstalledAnswer::NoAnswer;
  }

  const std::vector<std::u16string> keyNames = ReadUninstallKeyNames(iniPath, applicationName);
  if (keyNames.empty()) {
    LogMessage(kTraceNoUninstallKeys, applicationName);
    return InstalledAnswer::NoAnswer;
  }

  for (const std::u16string& keyName : keyNames) {
    const std::u16string subKey = kUninstallKeyRoot + keyName;
    const bool os64 = GetArch();
    const std::uint32_t access =
        ChooseUninstallKeyAccess(applicationName, os64, platform::Is64BitProcess());
    RegistryKey key;
    if (key.Open(platform::HkeyLocalMachine(), subKey.c_str(), access)) {
      key.Close();
      LogMessage(applicationName + Widen(kTraceInstalled));
      return InstalledAnswer::Installed;
    }
    LogMessage(applicationName + Widen(kTraceNotInstalled));
  }
  // At least one key name was probed, and none opened.
  return InstalledAnswer::NotInstalled;
}
