#include "probes/arch.h"

#include "platform/platform.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/scoped.h"

bool IsNativeAmd64() {
  LogScope trace(u"GetArch");  // the log's name of this probe
  bool is64 = false;
  // Looked up by name: the launcher is a 32-bit program and must ask for the
  // machine's architecture, not that of the WOW64 environment it runs in.
  // From the system folder only.
  const LoadedModule kernel32(
      LoadLibraryRestricted(u"kernel32.dll", platform::LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (kernel32.get() != nullptr) {
    auto getNativeSystemInfo = reinterpret_cast<platform::GetNativeSystemInfoProc>(
        platform::GetProcAddress(kernel32.get(), "GetNativeSystemInfo"));
    if (getNativeSystemInfo != nullptr) {
      platform::SYSTEM_INFO info{};
      getNativeSystemInfo(&info);
      is64 = info.wProcessorArchitecture == platform::PROCESSOR_ARCHITECTURE_AMD64;
    }
  }
  LogMessage(is64 ? "64 bit OS" : "32 bit OS");
  return is64;
}
