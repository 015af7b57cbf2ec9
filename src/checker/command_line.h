// The command line of the bundle checker and its preview, apart from main()
// so that the host tests can run it the way Windows and Linux hand it over.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// How the tool meets its command line: the name it calls itself, and whether
// it follows Windows' habits ("/?" for help; a name cannot hold a quote).
struct ToolStyle {
  std::string name;
  bool windows = false;
};

// The style of the program being built: LauncherCheck on Windows,
// launcher-check elsewhere.
ToolStyle NativeToolStyle();

// Runs the tool on its arguments (UTF-8, without the program's own name);
// the exit status.  Every error is one line on err, naming the argument at
// fault, with exit status 2.
int RunCommandLine(const std::vector<std::string>& arguments, const ToolStyle& style,
                   std::ostream& out, std::ostream& err);
