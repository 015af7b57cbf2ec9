// Owns one top-level window, so that a test can make an application look as
// if it ran.
//   window_owner.exe [/class:NAME] [/title:TEXT] /ready:FILE /stop:FILE [/timeout:MS]
// The window has the class NAME (a class of its own when none is given) and
// the title TEXT (empty when none is given).  FILE of /ready: is written once
// the window exists; the program ends when the /stop: file appears or the
// time-out (default 60 s) has passed.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "helper_common.h"

int wmain(int argc, wchar_t** argv) {
  std::wstring className = L"WineTestPlainOwner";
  std::wstring title;
  std::wstring readyPath;
  std::wstring stopPath;
  unsigned long timeoutMs = 60000;
  for (int i = 1; i < argc; ++i) {
    std::wstring value;
    if (helper::TakeOption(argv[i], L"class", &value)) {
      className = value;
    } else if (helper::TakeOption(argv[i], L"title", &value)) {
      title = value;
    } else if (helper::TakeOption(argv[i], L"ready", &value)) {
      readyPath = value;
    } else if (helper::TakeOption(argv[i], L"stop", &value)) {
      stopPath = value;
    } else if (helper::TakeOption(argv[i], L"timeout", &value)) {
      timeoutMs = std::wcstoul(value.c_str(), nullptr, 10);
    }
  }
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

  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!helper::Exists(stopPath) && GetTickCount64() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  DestroyWindow(window);
  return 0;
}
