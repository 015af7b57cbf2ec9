// Answers the launcher's message boxes and records what they showed.
//   box_answerer.exe /out:FILE /stop:FILE [/answers:LIST] [/timeout:MS]
// LIST holds one letter per box in the order the boxes appear: o presses OK,
// c presses Cancel; boxes past the list get OK.  The program ends when the
// /stop: file appears or the time-out (default 60 s) has passed; it then
// writes FILE: one line per box, "box", caption, text, the buttons present
// (OK, Cancel) and the button pressed, separated by tabs, the texts UTF-8 with
// line feeds, tabs and backslashes escaped, and a last line "done".  Boxes of
// other programs are pressed OK and recorded as "foreign".
#include <windows.h>

#include <string>
#include <vector>

#include "helper_common.h"

namespace {

constexpr int kStaticTextId = 0xFFFF;

BOOL CALLBACK CollectBox(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // A box is visible only once its dialog has been set up, text included.
  if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  }
  return TRUE;
}

std::vector<HWND> FindBoxes() {
  std::vector<HWND> boxes;
  EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

std::wstring MessageOf(HWND box) {
  HWND control = GetDlgItem(box, kStaticTextId);
  return control != nullptr ? helper::WindowText(control) : std::wstring();
}

void Press(HWND box, int id) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const helper::Options options(argc, argv, helper::Options::Until::End);
  const std::wstring outPath = options.Text(L"out");
  const std::wstring stopPath = options.Text(L"stop");
  const std::wstring answers = options.Text(L"answers");
  const unsigned long timeoutMs = options.Number(L"timeout", 60000);
  if (outPath.empty() || stopPath.empty()) return 2;

  std::string record;
  std::size_t answered = 0;
  const bool stopped = helper::WaitForStop(stopPath, timeoutMs, [&] {
    for (HWND box : FindBoxes()) {
      const bool hasOk = GetDlgItem(box, IDOK) != nullptr;
      const bool hasCancel = GetDlgItem(box, IDCANCEL) != nullptr;
      std::string buttons;
      if (hasOk) buttons += "OK";
      if (hasCancel) buttons += buttons.empty() ? "Cancel" : ",Cancel";
      const bool own = helper::IsLauncherWindow(box);
      const wchar_t answer = own && answered < answers.size() ? answers[answered] : L'o';
      const int id = answer == L'c' ? IDCANCEL : IDOK;
      record += std::string(own ? "box" : "foreign") + "\t" +
                helper::Escape(helper::ToUtf8(helper::WindowText(box))) + "\t" +
                helper::Escape(helper::ToUtf8(MessageOf(box))) + "\t" + buttons + "\t" +
                (id == IDOK ? "OK" : "Cancel") + "\n";
      if (own) ++answered;
      Press(box, id);
      // The next box cannot come before this one is gone.
      const ULONGLONG closing = GetTickCount64() + 10000;
      while (IsWindow(box) && GetTickCount64() < closing) Sleep(5);
    }
    Sleep(10);
  });
  record += stopped ? "done\n" : "timeout\n";
  helper::WriteWholeFile(outPath, record);
  return 0;
}
