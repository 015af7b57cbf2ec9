#include "checker/bundle/system_dlls.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

namespace {

// Known DLLs of current Windows (the Session Manager's KnownDLLs key), with
// ntdll.dll, which every process has mapped before anything is searched.
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",
    "difxapi.dll",  "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",
    "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",
    "user32.dll",   "wldap32.dll",  "wow64.dll",    "wow64win.dll", "ws2_32.dll",
};

// DLLs of the system folder that Windows programs commonly import and that
// are not known DLLs: the loader looks for these beside the importing module
// first, which is what makes a copy planted there dangerous.
constexpr const char* kOtherSystemDlls[] = {
    "apphelp.dll",    "authz.dll",       "bcrypt.dll",      "bcryptprimitives.dll",
    "cabinet.dll",    "cfgmgr32.dll",    "comctl32.dll",    "credui.dll",
    "crypt32.dll",    "cryptbase.dll",   "cryptsp.dll",     "cryptui.dll",
    "d2d1.dll",       "d3d11.dll",       "d3d9.dll",        "dbgeng.dll",
    "dbghelp.dll",    "devobj.dll",      "dhcpcsvc.dll",    "dnsapi.dll",
    "dpapi.dll",      "dwmapi.dll",      "dwrite.dll",      "dxgi.dll",
    "gdi32full.dll",  "hid.dll",         "iertutil.dll",    "iphlpapi.dll",
    "kernelbase.dll", "ktmw32.dll",      "mpr.dll",         "msasn1.dll",
    "msi.dll",        "msimg32.dll",     "msvcp_win.dll",   "mswsock.dll",
    "ncrypt.dll",     "netapi32.dll",    "netutils.dll",    "ntmarta.dll",
    "oleacc.dll",     "powrprof.dll",    "profapi.dll",     "propsys.dll",
    "rasapi32.dll",   "rstrtmgr.dll",    "samcli.dll",      "secur32.dll",
    "shfolder.dll",   "sspicli.dll",     "ucrtbase.dll",    "urlmon.dll",
    "userenv.dll",    "uxtheme.dll",     "version.dll",     "wevtapi.dll",
    "win32u.dll",     "windowscodecs.dll", "winhttp.dll",   "wininet.dll",
    "winmm.dll",      "winspool.drv",    "winsta.dll",      "wintrust.dll",
    "wkscli.dll",     "wldp.dll",        "wsock32.dll",     "wtsapi32.dll",
    "xmllite.dll",
};

// API set contracts: resolved by the loader from its schema, never a file.
constexpr const char* kApiSetPrefixes[] = {"api-ms-win-", "ext-ms-win-"};

std::string LowerAscii(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

template <std::size_t N>
bool Contains(const char* const (&list)[N], const std::string& lower) {
  return std::any_of(std::begin(list), std::end(list),
                     [&](const char* entry) { return lower == entry; });
}

}  // namespace

bool IsKnownDll(const std::string& name) { return Contains(kKnownDlls, LowerAscii(name)); }

const std::vector<std::string>& WindowsSystemDllNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all(std::begin(kKnownDlls), std::end(kKnownDlls));
    all.insert(all.end(), std::begin(kOtherSystemDlls), std::end(kOtherSystemDlls));
    std::sort(all.begin(), all.end());
    return all;
  }();
  return names;
}

bool IsWindowsSystemDll(const std::string& name) {
  const std::string lower = LowerAscii(name);
  for (const char* prefix : kApiSetPrefixes) {
    if (lower.rfind(prefix, 0) == 0) return true;
  }
  // Asked of every file of a bundle.
  static const std::unordered_set<std::string> names(WindowsSystemDllNames().begin(),
                                                     WindowsSystemDllNames().end());
  return names.count(lower) != 0;
}
