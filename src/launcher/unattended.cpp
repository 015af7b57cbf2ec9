#include "launcher/unattended.h"

#include "config/launcher_ini.h"
#include "vocabulary/texts.h"
#include "support/log.h"
#include "support/text.h"
#include "vocabulary/names.h"

namespace {

constexpr std::int32_t kErrorInvalidName = 123;  // ERROR_INVALID_NAME

}  // namespace

std::uint32_t QuietExitCode(const RunOutcome& outcome) {
  switch (outcome.wayOut) {
    case WayOut::BadCommandLine:
      return Code(InstallerCode::InvalidCommandLine);
    case WayOut::Help:
      return Code(InstallerCode::Success);
    case WayOut::AnotherLauncher:
    case WayOut::ApplicationsOpen:
      return Code(InstallerCode::AlreadyRunning);
    case WayOut::NoIni:
      return Code(InstallerCode::PackageOpenFailed);
    case WayOut::NoRunKeys:
      return Code(InstallerCode::PackageInvalid);
    case WayOut::Patched:
      break;
  }
  // The exit code that stopped the walk decides; else the worst counter.
  const PatchCounts& counts = outcome.counts;
  if (outcome.stop == StopReason::ExitCode) {
    return Code(InstallerCodeRowOf(outcome.stopCode).quietExitCode);
  }
  InstallerCode code = InstallerCode::PatchTargetNotFound;  // nothing was patched
  if (outcome.stop == StopReason::StartFailed || counts.missing > 0 || counts.failed > 0) {
    code = InstallerCode::InstallFailure;
  } else if (outcome.stop == StopReason::UserStopped || counts.cancelled > 0) {
    code = InstallerCode::UserExit;
  } else if (counts.notApplicable > 0) {
    code = InstallerCode::PatchTargetNotFound;
  } else if (counts.restartNeeded > 0) {
    code = InstallerCode::RebootRequired;
  } else if (counts.succeeded > 0) {
    code = InstallerCode::Success;
  }
  return Code(code);
}

const char* ExitCodeMeaning(std::uint32_t exitCode) { return InstallerCodeRowOf(exitCode).meaning; }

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
        {kReceiptExitCode, platform::REG_DWORD, &exitCode, sizeof exitCode},
        {kReceiptTime, platform::REG_SZ, time, sizeof time},
        {kReceiptComponents, platform::REG_MULTI_SZ, components.data(), components.size() * 2},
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
