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

#include "helper_common.h"

namespace {

constexpr int kStaticTextId = 0xFFFF;

BOOL CALLBACK CollectBox(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // A box is visible only once its dialog has been set up, text included.
  if (std::wstring(className) == L"#32770" && IsWindowVisible(window) &&
      helper::IsLauncherWindow(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::End);
  const std::wstring outPath = options.Text(L"out");
  const std::wstring stopPath = options.Text(L"stop");
  if (outPath.empty() || stopPath.empty()) return 2;

  std::string record;
  std::set<HWND> seen;
  // A user may take as long as they like: no time-out of its own.
  helper::WaitForStop(stopPath, INFINITE, [&] {
    std::vector<HWND> boxes;
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes) {
      if (!seen.insert(box).second) continue;
      std::string buttons;
      if (GetDlgItem(box, IDOK) != nullptr) buttons += "OK";
      if (GetDlgItem(box, IDCANCEL) != nullptr) buttons += buttons.empty() ? "Cancel" : ",Cancel";
      HWND message = GetDlgItem(box, kStaticTextId);
      record += "box\t" + helper::Escape(helper::ToUtf8(helper::WindowText(box))) + "\t" +
                helper::Escape(helper::ToUtf8(message != nullptr ? helper::WindowText(message) : std::wstring())) + "\t" + buttons +
                "\tuser\n";
    }
    // A closed box's handle may come back for the next box.
    for (auto it = seen.begin(); it != seen.end();) {
      it = IsWindow(*it) ? std::next(it) : seen.erase(it);
    }
    Sleep(20);
  });
  record += "done\n";

  HANDLE file = CreateFileW(outPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
