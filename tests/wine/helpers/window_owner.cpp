// Owns one top-level window, so that a test can make an application look as
// if it ran.
//   window_owner.exe [/class:NAME] [/title:TEXT] /ready:FILE /stop:FILE [/timeout:MS]
// The window has the class NAME (a class of its own when none is given) and
// the title TEXT (empty when none is given).  FILE of /ready: is written once
// the window exists; the program ends when the /stop: file appears or the
// time-out (default 60 s) has passed.
#include <windows.h>

#include <string>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::End);
  const std::wstring className = options.Text(L"class", L"WineTestPlainOwner");
  const std::wstring title = options.Text(L"title");
  const std::wstring readyPath = options.Text(L"ready");
  const std::wstring stopPath = options.Text(L"stop");
  const unsigned long timeoutMs = options.Number(L"timeout", 60000);
  if (readyPath.empty() || stopPath.empty()) return 2;

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassW(&windowClass)) return 3;
  HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                                200, 100, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 4;
  ShowWindow(window, SW_SHOWNOACTIVATE);

  helper::WriteWholeFile(readyPath, std::to_string(reinterpret_cast<std::uintptr_t>(window)) + "\n");

  helper::WaitForStop(stopPath, timeoutMs, [] {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  DestroyWindow(window);
  return 0;
}
