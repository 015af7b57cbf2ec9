// Small pieces the Windows helper programs of the Wine tests share: UTF-8
// output, files beside the running module, a clock that can be compared
// across processes, the "/name:value" options of their command lines, the
// wait for a stop file, and the record a patch keeps of its run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>
#include <string>

namespace helper {

inline std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  return bytes;
}

inline std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
  return text;
}

// The records are read by the harness while other processes may still append
// to them, so each chunk is one open-append-close with full sharing.
inline bool AppendBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return written == bytes.size();
}

// Written under a temporary name and renamed, so that whoever waits for the
// file never reads half of it.
inline bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

inline bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                            FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes->append(chunk, read);
  CloseHandle(file);
  return true;
}

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::wstring ModulePath(HMODULE module) {
  wchar_t buffer[MAX_PATH * 4] = {};
  GetModuleFileNameW(module, buffer, sizeof buffer / sizeof buffer[0]);
  return buffer;
}

// Wall-clock time in 100 ns steps since 1601, precise enough to order the
// starts and ends of processes that follow each other closely.
inline std::uint64_t PreciseNow() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// "/name:value" arguments; true when the argument has that name.
inline bool TakeOption(const std::wstring& argument, const wchar_t* name, std::wstring* value) {
  const std::wstring prefix = std::wstring(L"/") + name + L":";
  if (argument.compare(0, prefix.size(), prefix) != 0) return false;
  *value = argument.substr(prefix.size());
  return true;
}

// The options of a helper's command line: "/name:value", or "/name" alone
// for a flag.  Either every argument is looked at (a patch, whose parameters
// hold anything), or the options end at the first argument that is none (a
// program that starts the rest as a command line; Rest() is its index).
class Options {
 public:
  enum class Until { End, FirstOther };
  Options(int argc, wchar_t** argv, Until until) : rest_(argc) {
    for (int i = 1; i < argc; ++i) {
      const std::wstring argument = argv[i];
      if (argument.size() < 2 || argument[0] != L'/') {
        if (until == Until::FirstOther) {
          rest_ = i;
          return;
        }
        continue;
      }
      const std::size_t colon = argument.find(L':');
      const std::wstring name = argument.substr(1, colon == std::wstring::npos ? std::wstring::npos
                                                                               : colon - 1);
      // A name given twice: the last one counts.
      values_[name] = colon == std::wstring::npos ? std::wstring() : argument.substr(colon + 1);
    }
  }
  bool Has(const wchar_t* name) const { return values_.count(name) != 0; }
  std::wstring Text(const wchar_t* name, const std::wstring& fallback = std::wstring()) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
  }
  unsigned long Number(const wchar_t* name, unsigned long fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : std::wcstoul(it->second.c_str(), nullptr, 10);
  }
  int Rest() const { return rest_; }

 private:
  std::map<std::wstring, std::wstring> values_;
  int rest_;
};

// The helpers that run beside a test end when the harness writes their stop
// file, or at their time-out.  step runs between two looks for the file, and
// once more after it has appeared, so that nothing shown just before the stop
// is missed.  True when the stop file came, false at the time-out.
inline bool WaitForStop(const std::wstring& stopPath, unsigned long timeoutMs,
                        const std::function<void()>& step) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < deadline) {
    const bool stopping = Exists(stopPath);
    step();
    if (stopping) return true;
  }
  return false;
}

// Record lines hold tabs and line feeds of the texts they carry escaped, so
// that one record is one line.
inline std::string Escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A command line built from arguments, each quoted where the C run-time's
// parser would otherwise split it.
inline std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

inline std::wstring JoinArguments(int argc, wchar_t** argv, int first) {
  std::wstring commandLine;
  for (int i = first; i < argc; ++i) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += QuoteArgument(argv[i]);
  }
  return commandLine;
}

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
  return text;
}

// A window of a process whose image is named Launcher.exe, in any folder.
inline bool IsLauncherWindow(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return false;
  wchar_t image[MAX_PATH * 4] = {};
  DWORD size = sizeof image / sizeof image[0];
  const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
  CloseHandle(process);
  const std::wstring suffix = L"\\launcher.exe";
  std::wstring path(image);
  for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
  return named && path.size() >= suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The record a patch keeps of its run, <exe>.record beside its executable,
// which the harness reads: one line per event, kind, time (PreciseNow), process
// id and the event's details, separated by tabs.  Kinds: "start" (the command
// line, the parameters, the show state it was started with and its current
// folder), "end" (its exit code) and "crash".
inline void RecordRun(const std::string& kind, const std::string& detail) {
  const std::string line = kind + "\t" + std::to_string(PreciseNow()) + "\t" +
                           std::to_string(GetCurrentProcessId()) + "\t" + detail + "\n";
  AppendBytes(ModulePath(nullptr) + L".record", line);
}

// The details of a start record.  ParametersOf: the command line without the
// program name, as the C run-time's rule for the first word leaves it.
inline std::wstring ParametersOf(const std::wstring& commandLine) {
  std::size_t i = 0;
  if (i < commandLine.size() && commandLine[i] == L'"') {
    ++i;
    while (i < commandLine.size() && commandLine[i] != L'"') ++i;
    if (i < commandLine.size()) ++i;
  } else {
    while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
  return commandLine.substr(i);
}

inline void RecordStart() {
  const std::wstring commandLine = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                               ? std::to_string(startup.wShowWindow)
                               : std::string("none");
  wchar_t folder[MAX_PATH * 4] = {};
  GetCurrentDirectoryW(sizeof folder / sizeof folder[0], folder);
  RecordRun("start", Escape(ToUtf8(commandLine)) + "\t" +
                         Escape(ToUtf8(ParametersOf(commandLine))) + "\t" + show + "\t" +
                         Escape(ToUtf8(folder)));
}

}  // namespace helper
