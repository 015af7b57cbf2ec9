// The console side of the command-line tools (LauncherCheck.exe): their
// output is UTF-8 on every stream.
#pragma once

namespace platform {

// When standard output is a console, switches its code page to UTF-8 for the
// life of the process and back at exit; redirected output is left as it is,
// as it receives the same UTF-8 bytes either way.
void UseUtf8ConsoleOutput();

// Standard output and error in binary mode: lines end in LF alone, so that
// the report's bytes are the same on every system.
void UseBinaryStandardStreams();

}  // namespace platform
