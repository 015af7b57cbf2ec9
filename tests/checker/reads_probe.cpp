// Runs the launcher's reads of Launcher.ini (GatherReads, through the real
// platform layer) on every *.ini file of a folder and writes what they
// return, for the comparison with the simulated machine's reader.
//
//   checker_reads_probe.exe <folder> <output file>
//
// Output: for each file, in name order, a line "== <name>" and the lines of
// FormatReads.  Exit code 0 when the output was written, else 1.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "checker/rules/reads.h"

namespace fs = std::filesystem;

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: checker_reads_probe <folder> <output file>\n");
    return 1;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(argv[1], ec)) {
    if (entry.is_regular_file() && entry.path().extension() == L".ini") files.push_back(entry.path());
  }
  if (ec || files.empty()) {
    std::fprintf(stderr, "no .ini files in the folder\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  std::string output;
  for (const fs::path& file : files) {
    const std::wstring wide = fs::absolute(file).wstring();
    const std::u16string path(wide.begin(), wide.end());
    output += "== " + file.filename().string() + "\n" + FormatReads(GatherReads(path));
  }
  std::ofstream out(fs::path(argv[2]), std::ios::binary);
  out << output;
  return out.good() ? 0 : 1;
}
