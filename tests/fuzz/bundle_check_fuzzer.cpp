// The bundle check on any Launcher.ini and any Util.dll: it ends with exit
// status 0 or 1, writes a report, and its JSON is always a document.
//
// Input: one byte of options (bit 0 --json, bits 1-2 --windows, bit 3
// --codepage 65001, bit 4 a 64-bit Launcher.exe), two bytes of the
// Launcher.ini length (little-endian), Launcher.ini, then Util.dll's bytes.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "checker/bundle/bundle.h"
#include "checker/core/check.h"
#include "fuzz_support.h"

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input{data, size};
  const std::uint8_t flags = input.TakeByte();
  std::size_t iniSize = input.TakeByte();
  iniSize |= static_cast<std::size_t>(input.TakeByte()) << 8;
  std::string ini, util;
  while (!input.AtEnd() && ini.size() < iniSize) ini += static_cast<char>(input.TakeByte());
  while (!input.AtEnd()) util += static_cast<char>(input.TakeByte());

  CheckOptions options;
  options.json = (flags & 1) != 0;
  options.windows = (flags & 6) == 2 ? 64 : (flags & 6) == 4 ? 32 : 0;
  options.codepage = (flags & 8) != 0 ? 65001 : 1252;
  BundleFolder bundle;
  bundle.folder = "bundle";
  bundle.hasIni = true;
  bundle.iniBytes = ini;
  // A few files the keys may name, and Util.dll from the input.
  for (const char* name : {"a.exe", "b.exe", "x86\\a.exe", "Launcher.ini", "Util.dll"}) {
    BundleFile file;
    file.name = name;
    file.size = util.size();
    file.pe = ReadPeInfo(util);
    bundle.files.push_back(file);
  }
  if ((flags & 16) != 0) {
    BundleFile launcher;
    launcher.name = "Launcher.exe";
    launcher.pe.kind = PeKind::kProgram;
    launcher.pe.machine = 0x8664;
    launcher.pe.is64 = true;
    bundle.files.push_back(launcher);
  }
  std::ostringstream out, err;
  const int status = CheckBundleFolder(options, bundle, out, err);
  FUZZ_CHECK(status == 0 || status == 1, "a bundle read is checked: status 0 or 1");
  FUZZ_CHECK(!out.str().empty(), "a report is written");
  if (options.json) {
    FUZZ_CHECK(nlohmann::json::accept(out.str()), "the JSON report is a document");
  }
  return 0;
}
