// Notes the message boxes of Launcher.exe while a user answers them, so that
// the demo can show afterwards what was asked.
//   box_watcher.exe /out:FILE /stop:FILE
// It looks for the launcher's boxes until the /stop: file appears, then
// writes FILE: one line per box, "box", caption, text, the buttons present
// and "user" (the user answered it), separated by tabs, with backslashes,
// tabs and line ends of the texts escaped as \\, \t, \n and \r; and a last
// line "done".  It presses nothing.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kStaticTextId = 0xFFFF;

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
  return text;
}

bool IsLauncherWindow(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return false;
  wchar_t image[MAX_PATH * 4] = {};
  DWORD size = sizeof image / sizeof image[0];
  const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
  CloseHandle(process);
  std::wstring path(image);
  for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
  const std::wstring suffix = L"\\launcher.exe";
  return named && path.size() >= suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

BOOL CALLBACK CollectBox(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // A box is visible only once its dialog has been set up, text included.
  if (std::wstring(className) == L"#32770" && IsWindowVisible(window) &&
      IsLauncherWindow(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

std::string Escaped(const std::wstring& text) {
  std::string utf8;
  if (!text.empty()) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size,
                        nullptr, nullptr);
  }
  std::string escaped;
  for (char c : utf8) {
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

std::wstring Option(const std::wstring& argument, const wchar_t* name) {
  const std::wstring prefix = std::wstring(L"/") + name + L":";
  return argument.compare(0, prefix.size(), prefix) == 0 ? argument.substr(prefix.size())
                                                          : std::wstring();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring outPath;
  std::wstring stopPath;
  for (int i = 1; i < argc; ++i) {
    if (outPath.empty()) outPath = Option(argv[i], L"out");
    if (stopPath.empty()) stopPath = Option(argv[i], L"stop");
  }
  if (outPath.empty() || stopPath.empty()) return 2;

  std::string record;
  std::set<HWND> seen;
  bool stopping = false;
  while (!stopping) {
    // One more look after the stop file has appeared.
    stopping = GetFileAttributesW(stopPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::vector<HWND> boxes;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes) {
      if (!seen.insert(box).second) continue;
      std::string buttons;
      if (GetDlgItem(box, IDOK) != nullptr) buttons += "OK";
      if (GetDlgItem(box, IDCANCEL) != nullptr) buttons += buttons.empty() ? "Cancel" : ",Cancel";
      HWND message = GetDlgItem(box, kStaticTextId);
      record += "box\t" + Escaped(TextOf(box)) + "\t" +
                Escaped(message != nullptr ? TextOf(message) : std::wstring()) + "\t" + buttons +
                "\tuser\n";
    }
    // A closed box's handle may come back for the next box.
    for (auto it = seen.begin(); it != seen.end();) {
      it = IsWindow(*it) ? std::next(it) : seen.erase(it);
    }
    Sleep(20);
  }
  record += "done\n";

  HANDLE file = CreateFileW(outPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
