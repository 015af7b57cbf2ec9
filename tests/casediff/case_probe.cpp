// Asks the system how it upper-cases every UTF-16 unit of the Basic
// Multilingual Plane, through the three calls that name comparisons and
// the launcher rest on, and writes one line per unit that changes:
//
//   case_probe.exe <ignored> <output file>
//
// "XXXX YYYY": RtlUpcaseUnicodeChar, LCMapStringW (invariant locale) and
// CharUpperBuffW all upper-case unit XXXX to YYYY; "differ XXXX R L C": the
// three answer differently.  Exit code 0 when the file was written.
#include <windows.h>

#include <cstdio>

namespace {

using Upcase = WCHAR(WINAPI*)(WCHAR);

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: case_probe.exe <ignored> <output file>\n");
    return 1;
  }
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  FILE* out = _wfopen(argv[2], L"wb");
  if (upcase == nullptr || out == nullptr) {
    std::fprintf(stderr, "case_probe: no RtlUpcaseUnicodeChar, or the output cannot be made\n");
    return 1;
  }
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const WCHAR source = static_cast<WCHAR>(unit);
    WCHAR mapped = 0;
    ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &source, 1, &mapped, 1);
    WCHAR upper = source;
    ::CharUpperBuffW(&upper, 1);
    const unsigned rtl = upcase(source);
    if (rtl != mapped || rtl != upper) {
      std::fprintf(out, "differ %04X %04X %04X %04X\n", unit, rtl, static_cast<unsigned>(mapped),
                   static_cast<unsigned>(upper));
    } else if (rtl != unit) {
      std::fprintf(out, "%04X %04X\n", unit, rtl);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
