#include "launcher/unattended.h"

#include "config/launcher_ini.h"
#include "support/texts.h"
#include "support/log.h"
#include "support/text.h"

namespace {

struct ExitCodeMeaningRow {
  std::uint32_t code;
  const char* meaning;
};

constexpr ExitCodeMeaningRow kMeanings[] = {
    {0, " (success)"},
    {1602, " (cancelled)"},
    {1603, " (a patch failed)"},
    {1618, " (retry later)"},
    {1619, " (no Launcher.ini)"},
    {1620, " (no patch listed)"},
    {1639, " (bad command line)"},
    {1641, " (restart started)"},
    {1642, " (nothing to patch)"},
    {3010, " (a restart is needed)"},
};

constexpr std::int32_t kErrorInvalidName = 123;  // ERROR_INVALID_NAME

}  // namespace

const char kHelpText[] =
    "Launcher.exe [/quiet] [/norestart] [/log FILE] [/closeapps=fail|wait:SECONDS]";

std::uint32_t QuietExitCode(const RunOutcome& outcome) {
  switch (outcome.wayOut) {
    case WayOut::BadCommandLine:
      return 1639;
    case WayOut::Help:
      return 0;
    case WayOut::AnotherLauncher:
    case WayOut::ApplicationsOpen:
      return 1618;
    case WayOut::NoIni:
      return 1619;
    case WayOut::NoRunKeys:
      return 1620;
    case WayOut::Patched:
      break;
  }
  const PatchCounts& counts = outcome.counts;
  if (outcome.stop == StopReason::ExitCode) {
    return outcome.stopCode == 1641 || outcome.stopCode == 1618 ? outcome.stopCode : 1603;
  }
  if (outcome.stop == StopReason::StartFailed || counts.missing > 0 || counts.failed > 0) {
    return 1603;
  }
  if (outcome.stop == StopReason::UserStopped || counts.cancelled > 0) return 1602;
  if (counts.notApplicable > 0) return 1642;
  if (counts.restartNeeded > 0) return 3010;
  if (counts.succeeded > 0) return 0;
  return 1642;
}

const char* ExitCodeMeaning(std::uint32_t exitCode) {
  for (const ExitCodeMeaningRow& row : kMeanings) {
    if (row.code == exitCode) return row.meaning;
  }
  return "";
}

bool IsRegistryKeyName(const std::u16string& name) {
  if (name.empty() || name.size() > 255) return false;
  for (char16_t c : name) {
    if (c == u'\\' || c < u' ') return false;
  }
  return true;
}

void FormatUtcTime(const platform::SYSTEMTIME& time, char16_t (&text)[21]) {
  for (std::size_t i = 0; i < 21; ++i) text[i] = static_cast<unsigned char>("0000-00-00T00:00:00Z"[i]);
  const unsigned parts[] = {time.wYear, time.wMonth, time.wDay,
                            time.wHour, time.wMinute, time.wSecond};
  // Each part fills its field from the right: the year 4 digits, the rest 2.
  std::size_t end = 4;
  for (unsigned part : parts) {
    for (std::size_t at = end; at-- > (end == 4 ? 0 : end - 2); part /= 10) {
      text[at] = static_cast<char16_t>(u'0' + part % 10);
    }
    end += 3;
  }
}

void WriteReceipt(const RunState& state, std::uint32_t exitCode) {
  const std::u16string bundleId = ReadIniValue(state.IniPath, kSectionMain, kKeyBundleId);
  if (bundleId.empty()) return;
  platform::SYSTEMTIME now{};
  platform::GetSystemTime(&now);
  char16_t time[21];
  FormatUtcTime(now, time);
  std::u16string components;
  for (const std::u16string& name : state.PatchedComponents) {
    components += name;
    components += u'\0';
  }
  components += u'\0';

  // KEY_WOW64_64KEY names the 64-bit view on 64-bit Windows and is ignored
  // by 32-bit Windows, whose one view it then is.
  std::u16string path = Widen(kReceiptRoot);
  path += bundleId;
  platform::HKEY key = nullptr;
  // A name that is no single key (one holding a backslash, say) is refused
  // as Windows refuses a bad name, rather than making keys below another.
  std::int32_t status =
      IsRegistryKeyName(bundleId)
          ? platform::RegCreateKeyExW(platform::HkeyLocalMachine(), path.c_str(),
                                      platform::KEY_SET_VALUE | platform::KEY_WOW64_64KEY, &key)
          : kErrorInvalidName;
  if (status == platform::ERROR_SUCCESS) {
    const struct {
      const char16_t* name;
      std::uint32_t type;
      const void* data;
      std::size_t size;
    } values[] = {
        {u"ExitCode", platform::REG_DWORD, &exitCode, sizeof exitCode},
        {u"Time", platform::REG_SZ, time, sizeof time},
        {u"Components", platform::REG_MULTI_SZ, components.data(), components.size() * 2},
    };
    for (const auto& value : values) {
      if (status == platform::ERROR_SUCCESS) {
        status = platform::RegSetValueExW(key, value.name, value.type, value.data,
                                          static_cast<std::uint32_t>(value.size));
      }
    }
    platform::RegCloseKey(key);
  }
  if (status != platform::ERROR_SUCCESS) {
    LogMessage(kTraceNoReceipt, ToDecimal(status));
  }
}
