#include "probes/arch.h"

#include "platform/platform.h"
#include "support/log.h"
#include "support/paths.h"

bool GetArch() {
  LogEnter(u"GetArch");
  bool is64 = false;
  // Looked up by name: the launcher is a 32-bit program and must ask for the
  // machine's architecture, not that of the WOW64 environment it runs in.
  // From the system folder only.
  platform::HMODULE kernel32 =
      LoadLibraryRestricted(u"kernel32.dll", platform::LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (kernel32 != nullptr) {
    auto getNativeSystemInfo = reinterpret_cast<platform::GetNativeSystemInfoProc>(
        platform::GetProcAddress(kernel32, "GetNativeSystemInfo"));
    if (getNativeSystemInfo != nullptr) {
      platform::SYSTEM_INFO info{};
      getNativeSystemInfo(&info);
      is64 = info.wProcessorArchitecture == platform::PROCESSOR_ARCHITECTURE_AMD64;
    }
  }
  LogMessage(is64 ? u"64 bit OS" : u"32 bit OS");
  if (kernel32 != nullptr) platform::FreeLibrary(kernel32);
  LogLeave(u"GetArch");
  return is64;
}
