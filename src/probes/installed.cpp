#include "probes/installed.h"

#include <vector>

#include "config/launcher_ini.h"
#include "platform/platform.h"
#include "probes/arch.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text.h"

std::uint32_t ChooseUninstallKeyAccess(const std::u16string& applicationName, bool os64,
                                       bool process64) {
  if (os64 && (Contains(applicationName, u"pdf") || Contains(applicationName, u"quadrel"))) {
    return platform::KEY_QUERY_VALUE | platform::KEY_WOW64_64KEY;
  }
  if (os64 && process64) return platform::KEY_QUERY_VALUE | platform::KEY_WOW64_32KEY;
  return platform::KEY_QUERY_VALUE;
}

int IsInstalled(const std::u16string& applicationName) {
  LogEnter(u"IsInstalled");
  int result = kNoAnswer;

  const std::u16string iniPath = GetModuleDirectory() + u"Launcher.ini";
  LogMessage(u"Ini file path : " + iniPath);
  if (platform::GetFileAttributesW(iniPath.c_str()) == platform::INVALID_FILE_ATTRIBUTES) {
    LogMessage(u"No ini file!!! -> " + iniPath);
    LogLeave(u"IsInstalled");
    return kNoAnswer;
  }

  const std::vector<std::u16string> keyNames = ReadUninstallKeyNames(iniPath, applicationName);
  if (keyNames.empty()) {
    LogMessage(u"No section or No entries for this section: " + applicationName);
    LogLeave(u"IsInstalled");
    return kNoAnswer;
  }

  for (const std::u16string& keyName : keyNames) {
    const std::u16string subKey = kUninstallKeyRoot + keyName;
    const bool os64 = GetArch();
    const std::uint32_t access =
        ChooseUninstallKeyAccess(applicationName, os64, platform::Is64BitProcess());
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HkeyLocalMachine(), subKey.c_str(), 0, access, &key) ==
        platform::ERROR_SUCCESS) {
      platform::RegCloseKey(key);
      LogMessage(applicationName + u" installed - TRUE");
      LogLeave(u"IsInstalled");
      return kInstalled;
    }
    result = kNotInstalled;
    LogMessage(applicationName + u" installed - FALSE");
  }
  LogLeave(u"IsInstalled");
  return result;
}
