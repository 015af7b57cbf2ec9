#include "launcher/unattended.h"

#include "config/launcher_ini.h"
#include "vocabulary/texts.h"
#include "support/log.h"
#include "support/text.h"
#include "support/paths.h"
#include "vocabulary/names.h"

namespace {

constexpr std::int32_t kErrorInvalidName = 123;  // ERROR_INVALID_NAME

}  // namespace

std::uint32_t QuietExitCode(const RunOutcome& outcome) {
  switch (outcome.wayOut) {
    case WayOut::BadCommandLine:
    case WayOut::Help:  // nothing ran
      return Code(InstallerCode::InvalidCommandLine);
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
  // 1642 says only that a patch found nothing to patch: it decides the run
  // when no patch applied.
  InstallerCode code = InstallerCode::PatchTargetNotFound;
  if (outcome.stop == StopReason::StartFailed || counts.missing > 0 || counts.failed > 0) {
    code = InstallerCode::InstallFailure;
  } else if (outcome.stop == StopReason::UserStopped || counts.cancelled > 0) {
    code = InstallerCode::UserExit;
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

bool IsBundleVersion(const std::u16string& version) {
  // 1 to 4 numbers, with a dot between two.
  std::size_t dots = 0;
  char16_t last = u'.';
  for (char16_t c : version) {
    if (c == u'.' ? last == u'.' || ++dots > 3 : c < u'0' || c > u'9') return false;
    last = c;
  }
  return last != u'.';
}

std::u16string CurrentLogFilePath() {
  const std::u16string& file = CurrentLog().file;
  return file.empty() ? ResolveTempDirectory() + u"\\launcher.log" : file;
}

namespace {

std::u16string UtcNow() {
  platform::SYSTEMTIME now{};
  platform::GetSystemTime(&now);
  char16_t time[21];
  FormatUtcTime(now, time);
  return time;
}

struct RegistryValue {
  const char16_t* name;
  const void* data;
  std::uint32_t type = platform::REG_SZ;
  std::uint32_t size = 0;  // in bytes; 0: a text up to its NUL, the NUL included
};

// Writes the values into HKLM\root\bundleId; a failure leaves line and the
// error in the trace.
void WriteKey(const char* root, const std::u16string& bundleId, const RegistryValue* values,
              std::size_t count, const char* line) {
  // KEY_WOW64_64KEY names the 64-bit view on 64-bit Windows and is ignored
  // by 32-bit Windows, whose one view it then is.
  std::u16string path = Widen(root);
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
    for (std::size_t i = 0; i < count && status == platform::ERROR_SUCCESS; ++i) {
      std::uint32_t size = values[i].size;
      if (size == 0) {
        const char16_t* text = static_cast<const char16_t*>(values[i].data);
        do size += 2; while (*text++ != u'\0');
      }
      status = platform::RegSetValueExW(key, values[i].name, values[i].type, values[i].data, size);
    }
    platform::RegCloseKey(key);
  }
  if (status != platform::ERROR_SUCCESS) LogMessage(line, ToDecimal(status));
}

}  // namespace

void WriteReceipt(const RunState& state, std::uint32_t exitCode, const std::u16string& time) {
  if (state.bundleId.empty()) return;
  std::u16string components;
  for (const std::u16string& name : state.patchedComponents) {
    components += name;
    components += u'\0';
  }
  components += u'\0';
  const RegistryValue values[] = {
      {kReceiptExitCode, &exitCode, platform::REG_DWORD, sizeof exitCode},
      {kReceiptTime, time.c_str()},
      {kReceiptComponents, components.data(), platform::REG_MULTI_SZ,
       static_cast<std::uint32_t>(components.size() * 2)},
      {kReceiptVersion, state.bundleVersion.c_str()},
  };
  // A version a detection rule cannot compare is left out.
  WriteKey(kReceiptRoot, state.bundleId, values, IsBundleVersion(state.bundleVersion) ? 4 : 3,
           kTraceNoReceipt);
}

void WriteRunRecord(const RunState& state, std::uint32_t exitCode, const std::u16string& end) {
  if (state.bundleId.empty()) return;
  const char* meaning = ExitCodeMeaning(exitCode);  // " (success)"
  std::u16string result = Widen(*meaning == '\0' ? meaning : meaning + 2);
  if (!result.empty()) result.pop_back();
  const std::u16string logFile = CurrentLogFilePath();
  const RegistryValue values[] = {
      {u"LastExitCode", &exitCode, platform::REG_DWORD, sizeof exitCode},
      {u"LastResult", result.c_str()},
      {u"LastStart", state.startTime.c_str()},
      {u"LastEnd", end.c_str()},
      {u"LastVersion", state.bundleVersion.c_str()},
      {u"LogFile", logFile.c_str()},
  };
  WriteKey(kRunsRoot, state.bundleId, values, 6, kTraceNoRunRecord);
}

std::u16string StartQuietRun(RunState& state) {
  state.startTime = UtcNow();
  return FormatRunText(kTraceRunId, {platform::GetCurrentProcessId()}, {state.startTime.c_str()});
}

void LogRunIdentity(RunState& state) {
  const std::u16string directory = GetModuleDirectory();
  const std::u16string iniPath = directory + kIniFileName;
  state.bundleId = ReadIniValue(iniPath, kSectionMain, kKeyBundleId);
  state.bundleVersion = ReadIniValue(iniPath, kSectionMain, kKeyBundleVersion);
  // The bundle by its BundleId, or by its folder without one.
  const char16_t* bundle = state.bundleId.empty() ? directory.c_str() : state.bundleId.c_str();
  LogRunLine(state.bundleVersion.empty() ? kTraceRunIdentity : kTraceRunIdentityVersion,
             {platform::GetCurrentProcessId()},
             {state.startTime.c_str(), bundle, state.bundleVersion.c_str()});
}

void FinishQuietRun(const RunState& state, const RunOutcome& outcome, std::uint32_t exitCode) {
  const PatchCounts& c = outcome.counts;
  // A patch that stopped the walk failed, unless its code is one a quiet run
  // hands on (1641 restarts Windows, 1618 asks to try again).
  const bool stoppedByFailure =
      outcome.stop == StopReason::StartFailed ||
      (outcome.stop == StopReason::ExitCode &&
       InstallerCodeRowOf(outcome.stopCode).quietExitCode == InstallerCode::InstallFailure);
  const std::u16string end = UtcNow();
  LogRunLine(kTraceCounts,
             {static_cast<std::uint32_t>(c.succeeded + c.restartNeeded),
              static_cast<std::uint32_t>(c.restartNeeded),
              static_cast<std::uint32_t>(c.failed + (stoppedByFailure ? 1 : 0)),
              static_cast<std::uint32_t>(c.notApplicable), static_cast<std::uint32_t>(c.missing),
              static_cast<std::uint32_t>(c.cancelled)},
             {end.c_str()});
  if (exitCode == Code(InstallerCode::Success) || exitCode == Code(InstallerCode::RebootRequired)) {
    WriteReceipt(state, exitCode, end);
  }
  WriteRunRecord(state, exitCode, end);
}
