/*
 * Puts an attached console into UTF-8 until normal exit, and can stop newline translation on the
 * output streams.
 */
#include "platform/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

UINT g_previousCodePage = 0;

void RestoreConsoleOutput() {
  if (g_previousCodePage != 0) SetConsoleOutputCP(g_previousCodePage);
}

}  // namespace

void UseUtf8ConsoleOutput() {
  DWORD mode = 0;
  // Fails when stdout is a file or pipe, so redirected output leaves the code page alone.
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
  const UINT previous = GetConsoleOutputCP();
  if (previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  g_previousCodePage = previous;
  std::atexit(RestoreConsoleOutput);
}

void UseBinaryStandardStreams() {
  // In text mode each \n would go out as \r\n.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace platform
