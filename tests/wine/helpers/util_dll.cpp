// A test stand-in for the sibling library Util.dll.  Its answers are read at
// every call from Util.answers beside the library ("isrun=N" and
// "terminate=N" lines, 0 when missing), and every load and call is appended to
// Util.calls beside it, so a test can tell whether and how often the launcher
// asked.  The process's error mode in force while it loads goes to
// Util.errormode: Wine shows no loader box for a damaged library, so that
// record is what tells whether the launcher asked for none.  One build
// exports both functions; the other (UTIL_WITHOUT_TERMINATE) lacks
// fnTerminateHL; a third (UTIL_WITH_PART) takes its answers through
// UtilPart.dll, which it imports and which must lie beside it; a fourth
// (UTIL_WITH_VERSION) imports version.dll, a system DLL that is no known
// DLL, as a real Util.dll may.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "helper_common.h"

#ifdef UTIL_WITH_PART
extern "C" __declspec(dllimport) int UtilPartAnswer(int answer);
#endif
#ifdef UTIL_WITH_VERSION
#include <winver.h>
#endif

namespace {

HMODULE self = nullptr;

std::wstring Beside(const wchar_t* name) {
  std::wstring path = helper::ModulePath(self);
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

int Answer(const char* name) {
  std::string answers;
  if (!helper::ReadWholeFile(Beside(L"Util.answers"), &answers)) return 0;
  const std::string key = std::string(name) + "=";
  std::size_t at = 0;
  while (at < answers.size()) {
    std::size_t end = answers.find('\n', at);
    if (end == std::string::npos) end = answers.size();
    const std::string line = answers.substr(at, end - at);
    if (line.compare(0, key.size(), key) == 0) {
      return static_cast<int>(std::strtol(line.c_str() + key.size(), nullptr, 10));
    }
    at = end + 1;
  }
  return 0;
}

void Note(const std::string& line) { helper::AppendBytes(Beside(L"Util.calls"), line + "\n"); }

int Call(const char* function, const char* answerName) {
#ifdef UTIL_WITH_PART
  const int answer = UtilPartAnswer(Answer(answerName));
#else
  const int answer = Answer(answerName);
#endif
  Note(std::string(function) + " " + std::to_string(answer));
  return answer;
}

}  // namespace

extern "C" {

int fnIsRunInsofHL() { return Call("fnIsRunInsofHL", "isrun"); }

#ifndef UTIL_WITHOUT_TERMINATE
int fnTerminateHL() { return Call("fnTerminateHL", "terminate"); }
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
#ifdef UTIL_WITH_VERSION
    // Called once, so that the import stays.
    GetFileVersionInfoSizeW(helper::ModulePath(instance).c_str(), nullptr);
#endif
    Note("load");
    helper::WriteWholeFile(Beside(L"Util.errormode"), std::to_string(GetErrorMode()) + "\n");
  }
  return TRUE;
}

}  // extern "C"
