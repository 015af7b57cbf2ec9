/*
 * Turns a finished run into a report, either as text for a reader or as one JSON document. Both
 * forms take the same four inputs and change none of them: the options, the machine description,
 * the Setting that FillMachine completed and the RunSeen read back after the launcher returned.
 * UTF-16 texts become UTF-8 on the way out, and the text form also makes control characters
 * visible. The JSON form is built whole in ToJson and then written by WriteJson, while PrintText
 * streams its sections in a fixed order that ends with launcher.log.
 */
#include "checker/preview/report.h"

#include <nlohmann/json.hpp>

#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"

namespace preview {

namespace {

using Json = nlohmann::ordered_json;

// FromBytes widens each byte to one UTF-16 unit before the conversion, so whatever bytes the log
// holds become valid UTF-8. Byte 0xE9, for example, becomes U+00E9 and takes two bytes in the
// result, which can therefore be longer than the log itself.
std::string LogText(const std::string& bytes) {
  return Utf8(FromBytes(bytes));
}

// Builds the document from the inside out: machine, boxes, starts, log and trace first, then the
// outer object that takes them in. Json is the ordered kind, so keys come out in the order they
// are assigned here, and moving a line moves its key in the output.
Json ToJson(const PreviewOptions& options, const MachineDescription& d, const Setting& setting,
            const RunSeen& run) {
  Json machine;
  machine["windows"] = d.windows;
  machine["launcher"] = setting.launcherBits;
  machine["launcher_from"] = setting.launcherFrom;
  machine["folder"] = Utf8(d.folder);
  machine["temp"] = Utf8(d.temp);
  machine["temp_exists"] = d.tempExists;
  machine["another_launcher"] = d.anotherLauncher;
  Json installed = Json::array();
  for (const InstalledKey& key : setting.installed) {
    // A braced list whose items are all pairs that begin with a string becomes a JSON object, here
    // with "key" and "view".
    installed.push_back({{"key", Utf8(key.name)}, {"view", key.view}});
  }
  machine["installed"] = installed;
  machine["installed_by_default"] = setting.defaultInstalled;
  Json windows = Json::array();
  for (const OpenWindow& w : d.openWindows) {
    // The class name wins when a window has one; the title is reported only for a window without a
    // class.
    if (!w.className.empty())
      windows.push_back({{"class", Utf8(w.className)}});
    else
      windows.push_back({{"title", Utf8(w.title)}});
  }
  machine["windows_open"] = windows;
  Json util;
  util["present"] = setting.utilPresent;
  // Kind, loadable and exports are left out when the bundle has no Util.dll, so a reader of the
  // document must test "present" first. The two configured answers below are written in either
  // case.
  if (setting.utilPresent) {
    util["kind"] = setting.utilKind;
    util["loadable"] = setting.utilLoadable;
    util["exports"] = setting.utilExports;
  }
  util["is_running"] = d.utilIsRunning;
  util["terminate"] = d.utilTerminate;
  machine["util"] = util;
  Json answers = Json::array();
  for (bool ok : d.answers) answers.push_back(ok ? "OK" : "Cancel");
  machine["answers"] = answers;
  machine["notes"] = setting.notes;

  Json boxes = Json::array();
  for (const BoxSeen& box : run.boxes) {
    boxes.push_back({{"caption", Utf8(box.caption)},
                     {"text", Utf8(box.text)},
                     {"buttons", box.buttons},
                     {"icon", box.icon},
                     {"answer", box.answer},
                     {"no_answer_left", box.noAnswerLeft},
                     {"shown_by", box.byShell ? "shell" : "launcher"}});
  }
  Json starts = Json::array();
  for (const StartSeen& start : run.starts) {
    Json item = {{"path", Utf8(start.path)},
                 {"parameters", Utf8(start.parameters)},
                 {"directory", Utf8(start.directory)},
                 {"started", start.started}};
    // A start that gave no exit code gets null, because start.exitCode still holds its initial 0
    // there and would read as success.
    item["exit_code"] = start.started ? Json(start.exitCode) : Json(nullptr);
    item["outcome"] = start.outcome;
    item["file"] = start.what;
    starts.push_back(item);
  }
  Json log;
  log["path"] = Utf8(run.logPath);
  log["exists"] = run.logExists;
  // The text comes from the log file itself, whereas "trace" holds the lines the launcher tried to
  // append, so the two can differ when the file could not be opened.
  log["text"] = LogText(run.logBytes);
  Json trace = Json::array();
  for (const std::u16string& line : run.trace) trace.push_back(Utf8(line));

  Json document;
  // The folder's name as given; a name that is no UTF-8 has its odd bytes
  // escaped, so that the document stays JSON.
  document["bundle"] = EscapedUtf8(options.bundleFolder);
  document["machine"] = machine;
  document["boxes"] = boxes;
  document["starts"] = starts;
  Json passedOver = Json::array();
  for (const std::u16string& path : run.passedOver) passedOver.push_back(Utf8(path));
  document["passed_over"] = passedOver;
  document["util_dll"] = {{"loaded", run.utilLoaded}, {"calls", run.utilCalls}};
  document["way_out"] = {
      {"id", run.wayOut.id}, {"stopped", run.wayOut.stopped}, {"why", run.wayOut.why}};
  document["exit_code"] = run.exitCode;
  document["trace"] = trace;
  document["log"] = log;
  return document;
}

// A text of the bundle or the machine as the text report shows it: its
// control characters visible.
std::string Shown(const std::u16string& text) { return checker::Visible(Utf8(text)); }

// Prints head and then the text, with later lines indented by the width of head. With the 11
// characters of "     text: ", the text "a\nb" gives "a" after the head and "b" under it behind 11
// spaces. An empty text still prints the head and a line end.
void PrintIndented(std::ostream& out, const std::string& head, const std::u16string& text) {
  const std::string body = Utf8(text);
  const std::string indent(head.size(), ' ');
  std::string shown = head;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = body.find('\n', from);
    // The text is cut at its line feeds before Visible sees it, so they stay real line breaks.
    // When from equals body.size(), substr gives an empty piece and does not throw.
    shown += checker::Visible(std::string_view(body).substr(
        from, at == std::string::npos ? std::string::npos : at - from));
    shown += '\n';
    if (at == std::string::npos) break;
    from = at + 1;
    // A text that ends in a line feed shows it as an empty last line.
    if (from < body.size()) shown += indent;
  }
  out << shown;
}

}  // namespace

// Writes the sections in one pass. The log section comes last and returns early when there is no
// log, so a section added after it would be lost in that case.
void PrintText(std::ostream& out, const PreviewOptions& options, const MachineDescription& d,
               const Setting& setting, const RunSeen& run) {
  out << "Preview of " << checker::Visible(EscapedUtf8(options.bundleFolder)) << "\n\n";
  out << "Machine\n";
  out << "  Windows:             " << d.windows << "-bit\n";
  out << "  Launcher.exe:        " << setting.launcherBits << "-bit (" << setting.launcherFrom
      << ")\n";
  out << "  bundle folder:       " << Shown(d.folder) << "\n";
  out << "  temporary directory: " << Shown(d.temp) << (d.tempExists ? "" : " (missing)") << "\n";
  out << "  installed:           ";
  // This test comes first because the default list can be empty too, when the bundle has no
  // Launcher.ini or lists no key.
  if (setting.installed.empty()) {
    out << "no uninstall key\n";
  } else if (setting.defaultInstalled) {
    out << "every uninstall key the bundle lists" << (d.windows == 64 ? ", in both views:" : ":");
    for (const InstalledKey& key : setting.installed) {
      // On 64-bit Windows FillMachine adds each default key twice, once for view 32 and once for
      // view 64. Printing the 32-bit entries alone shows each name once, and on 32-bit Windows
      // there are no others in the default list.
      if (key.view == 32) out << " " << Shown(key.name);
    }
    out << "\n";
  } else {
    // This counts entries, not names: a key given in both views counts as two.
    out << setting.installed.size() << " uninstall key"
        << (setting.installed.size() == 1 ? "" : "s") << "\n";
    for (const InstalledKey& key : setting.installed) {
      out << "    " << Shown(key.name)
          << (d.windows == 32  ? " (the only view)"
              : key.view == 64 ? " (64-bit view)"
                               : " (32-bit view)")
          << "\n";
    }
  }
  if (d.anotherLauncher) out << "  another launcher:    of this bundle folder, running\n";
  out << "  open windows:        ";
  if (d.openWindows.empty()) out << "none";
  for (std::size_t i = 0; i < d.openWindows.size(); ++i) {
    const OpenWindow& w = d.openWindows[i];
    out << (i ? ", " : "")
        << (w.className.empty() ? "title \"" + Shown(w.title) + "\""
                                : "class \"" + Shown(w.className) + "\"");
  }
  out << "\n";
  out << "  Util.dll:            ";
  if (!setting.utilPresent) {
    out << "none\n";
  } else {
    out << setting.utilKind
        << (setting.utilLoadable ? ", loadable" : ", not loadable by this launcher");
    out << "; exports";
    if (setting.utilExports.empty()) out << " nothing";
    for (std::size_t i = 0; i < setting.utilExports.size(); ++i)
      out << (i ? ", " : " ") << setting.utilExports[i];
    out << "; answers IsRunning=" << d.utilIsRunning << ", Terminate=" << d.utilTerminate << "\n";
  }
  out << "  answers:             ";
  if (d.answers.empty()) out << "none (a box that asks gets Cancel)";
  // Answers are numbered from 1, in the order in which they are handed to the boxes that ask: OK
  // then Cancel prints "1=OK, 2=Cancel".
  for (std::size_t i = 0; i < d.answers.size(); ++i)
    out << (i ? ", " : "") << i + 1 << "=" << (d.answers[i] ? "OK" : "Cancel");
  out << "\n";
  for (const std::string& note : setting.notes) out << "  note: " << note << "\n";

  out << "\nMessage boxes (" << run.boxes.size() << ")\n";
  if (run.boxes.empty()) out << "  none\n";
  for (std::size_t i = 0; i < run.boxes.size(); ++i) {
    const BoxSeen& box = run.boxes[i];
    out << "  " << i + 1 << ". " << (box.byShell ? "the shell's error box, " : "") << "caption \""
        << Shown(box.caption) << "\", buttons " << box.buttons << ", " << box.icon << " icon\n";
    PrintIndented(out, "     text: ", box.text);
    // The text form replaces the answer when the given ones had run out; the JSON form keeps the
    // answer and the flag apart.
    out << "     answer: " << (box.noAnswerLeft ? "Cancel (no answer left)" : box.answer) << "\n";
  }
  out << "\nPatches started (" << run.starts.size() << ")\n";
  if (run.starts.empty()) out << "  none\n";
  for (std::size_t i = 0; i < run.starts.size(); ++i) {
    const StartSeen& start = run.starts[i];
    out << "  " << i + 1 << ". " << Shown(start.path) << "\n";
    out << "     parameters: " << Shown(start.parameters) << "\n";
    if (!start.what.empty()) out << "     file: " << start.what << "\n";
    out << "     " << start.outcome << "\n";
  }
  for (const std::u16string& path : run.passedOver) {
    out << "  passed over, no such file: " << Shown(path) << "\n";
  }
  out << "\nUtil.dll: " << (run.utilLoaded ? "loaded" : "not loaded");
  // The first call brings its own "; calls: " lead, so a run without calls ends right after the
  // loaded state.
  for (std::size_t i = 0; i < run.utilCalls.size(); ++i)
    out << (i ? ", " : "; calls: ") << run.utilCalls[i];
  out << "\n";
  out << "\nWay out: " << run.wayOut.id << (run.wayOut.stopped ? ", stopped: " : ": ")
      << run.wayOut.why << "\n";
  out << "Exit code: " << run.exitCode << "\n";

  out << "\n";
  if (!run.logExists) {
    out << "launcher.log: not written (" << Shown(run.logPath) << " cannot be opened)\n";
    return;
  }
  // The size is that of the raw bytes, not of the converted text, which grows with each byte above
  // 0x7F.
  out << "launcher.log (" << Shown(run.logPath) << ", " << run.logBytes.size() << " bytes):\n";
  const std::string text = LogText(run.logBytes);
  std::string shown;
  shown.reserve(text.size());
  std::size_t from = 0;
  // Lines end at CR LF only; a lone CR or LF stays inside its line and goes through Visible. For
  // "a\r\nb" the loop prints "a", moves from to 3, finds no further line end and prints "b" with
  // the mark. A log that ends in CR LF leaves from at text.size(), so no empty line follows, and
  // an empty log prints just its heading.
  while (from < text.size()) {
    const std::size_t at = text.find("\r\n", from);
    if (at == std::string::npos) {
      shown += checker::Visible(std::string_view(text).substr(from));
      shown += "   <- no line end\n";
      break;
    }
    shown += checker::Visible(std::string_view(text).substr(from, at - from));
    shown += '\n';
    from = at + 2;
  }
  out << shown;
}

void WriteJson(std::ostream& out, const PreviewOptions& options, const MachineDescription& d,
               const Setting& setting, const RunSeen& run) {
  // Some strings enter the document without a conversion, such as the export names of Util.dll.
  // With the replace handler a byte that is no valid UTF-8 becomes U+FFFD, where the default
  // handler would throw. The other arguments indent by two spaces and leave non-ASCII characters
  // unescaped.
  out << checker::JsonVisible(
             ToJson(options, d, setting, run).dump(2, ' ', false, Json::error_handler_t::replace))
      << "\n";
}

}  // namespace preview
