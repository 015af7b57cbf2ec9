// The floor of the benchmark's dropped entries: only the INI reads the
// launcher must make for a bundle whose products are not installed, and
// nothing else (no log, no registry, no window search).
//   ini_floor.exe INI [/quiet]
// For [Main] its two names; for the run list (Run64, or Run32 in a 32-bit
// prefix) its keys; for each key its [Apps] name and that name's section of
// uninstall keys; with /quiet, as a quiet run, the keys of [Processes] once,
// and each key's [Processes] value where that section has any.  Windowed, as
// Launcher.exe is.  Exit code 0, or 1 when the INI lists no key.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* ini) {
  std::vector<wchar_t> buffer(10240);
  const DWORD n = GetPrivateProfileStringW(section, key, L"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), ini);
  return std::wstring(buffer.data(), n);
}

bool Is64BitWindows() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 1;
  const wchar_t* ini = argv[1];
  const bool quiet = argc > 2 && lstrcmpiW(argv[2], L"/quiet") == 0;
  Read(L"Main", L"PatchBranding", ini);
  Read(L"Main", L"Branding", ini);
  const wchar_t* run = Is64BitWindows() ? L"Run64" : L"Run32";
  std::vector<wchar_t> keys(65536);
  const DWORD n = GetPrivateProfileStringW(run, nullptr, L"", keys.data(),
                                           static_cast<DWORD>(keys.size()), ini);
  int entries = 0;
  std::vector<wchar_t> section(10240);
  const bool listsProcesses =
      quiet && GetPrivateProfileStringW(L"Processes", nullptr, L"", section.data(),
                                        static_cast<DWORD>(section.size()), ini) != 0;
  for (const wchar_t* key = keys.data(); key < keys.data() + n && *key != 0;
       key += lstrlenW(key) + 1) {
    const std::wstring name = Read(L"Apps", key, ini);
    if (listsProcesses) Read(L"Processes", name.c_str(), ini);
    GetPrivateProfileSectionW(name.c_str(), section.data(), static_cast<DWORD>(section.size()),
                              ini);
    ++entries;
  }
  LocalFree(argv);
  return entries > 0 ? 0 : 1;
}
