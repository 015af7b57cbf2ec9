// launcher-check (LauncherCheck.exe on Windows): what the launcher will do
// with a bundle, before shipping.
//   launcher-check [options] BUNDLE_FOLDER...       the plan and the findings
//   launcher-check preview [options] BUNDLE_FOLDER  one run on a described machine
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "checker/command_line.h"
#include "checker/core/text_utf.h"
#ifdef _WIN32
#include "platform/console.h"
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A large bundle's reads, parses and reports come and go by the megabyte:
// glibc hands such blocks back to the system when they are freed, and the
// next one is faulted in afresh, page by page.  Kept for reuse instead.
void KeepFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// argv in UTF-8, the program's own name first.
int RunGuarded(int argc, char** argv) {
  KeepFreedMemory();
  // The report is written through std::cout alone: its own buffer, not a
  // call into C's stdio for every piece.
  std::ios::sync_with_stdio(false);
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = RunCommandLine(arguments, NativeToolStyle(), std::cout, std::cerr);
    // A report that did not reach its file (a full disk, a closed pipe) is a
    // failure of the tool, not a result.
    std::cout.flush();
    if (std::cout.fail() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::cerr << NativeToolStyle().name << ": the report cannot be written to standard output\n";
      return 2;
    }
    return status;
  } catch (const std::exception& e) {
    std::cerr << NativeToolStyle().name << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << NativeToolStyle().name << ": an unexpected failure\n";
  }
  return 2;
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16; the tool works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  platform::UseUtf8ConsoleOutput();
  platform::UseBinaryStandardStreams();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    std::u16string wide;
    for (const wchar_t* c = argv[i]; *c != 0; ++c) wide += static_cast<char16_t>(*c);
    arguments.push_back(Utf8(wide));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return RunGuarded(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunGuarded(argc, argv); }
#endif
