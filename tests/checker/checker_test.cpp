// The bundle check on small bundles: one row per finding, each bundle laid
// out on disk from tests/checker/ini/<row>.ini and a few fixture files, and
// checked through RunCheck as launcher-check does.  The example bundle checks
// clean and its plan is compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checker/bundle/bundle.h"
#include "checker/core/check.h"
#include "checker/core/findings.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_machine.h"
#include "checker/fix/fix.h"
#include "pe_fixture.h"

namespace {

namespace fs = std::filesystem;
using pe_fixture::MakePe;

// What LayOut can put at a path. Ten of the kinds are plain files whose content comes from Bytes.
// kLinkOutside, kLinkToBuilds, kPipe and kFolder have no content and are made by a branch of their
// own in LayOut. A new kind needs a case in Bytes or a branch in LayOut, since without either it
// is written as an empty file.
enum class Kind {
  kPe32,
  kPe64,
  kPeArm64,
  kPeNative,
  kDll32,
  kDll64,
  // This kind and the next each lack one of the two exports that kDll32 has, so the util-exports
  // rows can check that the message names the function that is really absent.
  kDll32NoTerminate,
  kDll32NoIsRunning,
  kDll32Runtime,  // imports VCRUNTIME140.dll and KERNEL32.dll
  kDll32System,   // imports only Windows' own DLLs
  kMzOnly,        // the two bytes "MZ" and nothing more
  kLinkOutside,   // a symbolic link to a file outside the bundle folder
  kLinkToBuilds,  // a symbolic link to the bundle's folder "builds"
  kPipe,          // a named pipe
  kText,
  kFolder
};

// One entry of a bundle. The name is relative to the bundle folder and is written with
// backslashes, as a key of the INI would be; LayOut turns them into slashes before it touches the
// disk.
struct File {
  std::string name;
  Kind kind;
};

// One bundle and all that the check must say of it. The rows are filled by position, so a new
// field belongs at the end with a default, or every row that gives later fields shifts.
struct Row {
  const char* ini;  // tests/checker/ini/<ini>.ini becomes Launcher.ini
  std::vector<File> files;
  // What the check must give, and nothing else: "id@line:severity" or
  // "id@BUNDLE:severity", with "/64" or "/32" after the place for a finding
  // of one architecture.  The exit status follows from these severities.
  std::vector<std::string> expected;
  // The architecture to check: 64 or 32, or 0 for both. It goes to the check as a WindowsBits
  // value by a plain cast. With 64, a finding that only 32-bit Windows gives disappears, and one
  // that both give carries "/64", because only that one was asked for.
  int windows = 0;
  const char* says = "";  // a text one of the messages holds; required when expected is not empty
  bool noLauncher = false;  // else a 32-bit Launcher.exe lies beside, unless files name one
  bool quiet = false;       // checked as a bundle shipped for quiet runs (--quiet)
};

// Reads in binary mode, so that CR LF ends, zero bytes and UTF-16 text arrive as they lie on disk;
// the tests of --fix compare these bytes. A file that cannot be opened gives an empty text, which
// then shows up as a mismatch in the caller's comparison.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the parent folders first, so a row can name "x86\a.exe" without an entry for "x86". The
// stream is a temporary, so it is flushed and closed when the statement ends, and a check that
// follows at once sees the whole file. An existing file is replaced.
void WriteText(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The content for each kind that is a plain file. In the calls of MakePe the first argument is the
// PE machine number (0x014c for x86, 0x8664 for x64, 0xAA64 for ARM64), the second tells a DLL
// from a program, and the lists name the exports and then the imported DLLs.
std::string Bytes(Kind kind) {
  switch (kind) {
    case Kind::kPe32:
      return MakePe(0x014c, false);
    case Kind::kPe64:
      return MakePe(0x8664, false);
    case Kind::kPeArm64:
      return MakePe(0xAA64, false);
    case Kind::kDll32:
      return MakePe(0x014c, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"});
    case Kind::kDll64:
      return MakePe(0x8664, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"});
    case Kind::kDll32NoTerminate:
      return MakePe(0x014c, true, 2, {"fnIsRunInsofHL"});
    case Kind::kDll32NoIsRunning:
      return MakePe(0x014c, true, 2, {"fnTerminateHL"});
    case Kind::kMzOnly:
      // The signature alone, with no header to point to a PE part. The file passes a look at its
      // first two bytes and must still be refused, with the words "an MZ file without PE header".
      return "MZ";
    case Kind::kDll32Runtime:
      return MakePe(0x014c, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"},
                    {"VCRUNTIME140.dll", "KERNEL32.dll"});
    // Imports an "api-ms-win-crt" name beside KERNEL32.dll and USER32.dll. The row that uses it
    // expects no finding, so the check has to count that name among Windows' own DLLs, unlike
    // VCRUNTIME140.dll of the kind above.
    case Kind::kDll32System:
      return MakePe(0x014c, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"},
                    {"KERNEL32.dll", "USER32.dll", "api-ms-win-crt-runtime-l1-1-0.dll"});
    case Kind::kPeNative:
      return MakePe(0x014c, false, 1);
    case Kind::kText:
      return "not a program\n";
    // These are named one by one and not gathered under a default, so that a compiler that warns
    // of unhandled enumerators points here when a kind is added. LayOut never asks for their
    // bytes.
    case Kind::kFolder:
    case Kind::kLinkOutside:
    case Kind::kLinkToBuilds:
    case Kind::kPipe:
      break;
  }
  return "";
}

// A fresh folder below the build's work folder, one per test process: ctest
// runs the tests of this program side by side.
fs::path ProcessFolder() {
  // Set at the first call and kept for the life of the process. The process id in the name keeps
  // test processes that ctest runs at the same time from emptying each other's folders.
  static const fs::path folder =
      fs::path(CHECKER_WORK_DIR) / ("process-" + std::to_string(getpid()));
  // Removed again when the test program ends.
  static const struct Cleanup {
    // Runs during normal program exit. The folder's path is a static built before this object, so
    // it is destroyed after it and is still valid here. The overload with an error code is used
    // because an exception that left a destructor would end the program.
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup;
  return folder;
}

// Gives an empty folder even when an earlier layout of the same name left files in it. Two calls
// with one name in a process therefore return the same path, and the second wipes what the first
// laid out: finish with a layout before asking for its name again.
fs::path FreshFolder(const std::string& name) {
  const fs::path folder = ProcessFolder() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Builds the bundle of a row on disk and returns its folder. The folder is named after the fixture
// and not after the row, so rows that share a fixture reuse one path, each time emptied first.
// That works because the tests check a layout before they make the next one of that name.
fs::path LayOut(const Row& row) {
  const fs::path folder = FreshFolder(row.ini);
  fs::copy_file(fs::path(CHECKER_INI_DIR) / (std::string(row.ini) + ".ini"),
                folder / "Launcher.ini");
  bool launcher = false;
  for (const File& file : row.files) launcher = launcher || file.name == "Launcher.exe";
  // Most rows are not about the launcher, so a 32-bit one is supplied to keep launcher-missing out
  // of their findings. A row that lists "Launcher.exe" itself, spelled just so, keeps its own,
  // which is how the launcher-architecture rows bring in a 64-bit one.
  if (!launcher && !row.noLauncher) WriteText(folder / "Launcher.exe", Bytes(Kind::kPe32));
  for (const File& file : row.files) {
    std::string relative = file.name;
    // The tests run on a POSIX system, where a backslash is an ordinary character of a file name.
    // Without this, "x86\a.exe" would become one oddly named file in the bundle folder and not a
    // file in a subfolder.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (file.kind == Kind::kFolder) {
      fs::create_directories(folder / relative);
    } else if (file.kind == Kind::kLinkOutside) {
      // The target lies beside the bundle folders but still below the process folder, so it is
      // outside the bundle and yet removed at the end. It is a real 32-bit program, so the finding
      // comes from where the link leads and not from a link to nothing.
      const fs::path outside = ProcessFolder() / "outside" / relative;
      WriteText(outside, Bytes(Kind::kPe32));
      fs::create_directories((folder / relative).parent_path());
      fs::create_symlink(outside, folder / relative);
    } else if (file.kind == Kind::kLinkToBuilds) {
      // The folder is made here in case no file below it was listed yet; when it exists the call
      // does nothing, so the order of the two entries does not matter. The link's target "builds"
      // is relative and is looked up from where the link lies, so the link has to stand at the top
      // of the bundle.
      fs::create_directories(folder / "builds");
      fs::create_directory_symlink("builds", folder / relative);
    } else if (file.kind == Kind::kPipe) {
      // Makes no parent folder, unlike the other branches, so a pipe in a subfolder needs an entry
      // before it that creates that folder.
      mkfifo((folder / relative).c_str(), 0600);
    } else {
      WriteText(folder / relative, Bytes(file.kind));
    }
  }
  return folder;
}

// What one run of the check gave. The tests below hold it to these statuses: 0 for no finding or
// warnings alone, 1 for an error (or for a warning with --werror), and 2 when the check could not
// be made, with the reason in err.
struct Result {
  int status = 0;
  std::string out, err;
};

// Runs the check inside this process, with its two output streams caught as text. Only the options
// most tests vary are parameters; a test that needs --werror, --fix or the suppressed findings
// fills CheckOptions itself and calls RunCheck.
Result Check(const fs::path& folder, int windows = 0, bool json = false,
             std::vector<std::string> ignore = {}, bool quiet = false) {
  CheckOptions options;
  options.bundleFolder = folder.string();
  // The cast takes the number as it stands: 64 and 32 are the values of k64 and k32, and 0 has
  // both architectures checked.
  options.windows = static_cast<WindowsBits>(windows);
  options.json = json;
  options.ignore = std::move(ignore);
  options.unattended = quiet;
  std::ostringstream out, err;
  Result result;
  result.status = RunCheck(options, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<std::string> FindingsOf(const std::string& jsonText) {
  const nlohmann::json json = nlohmann::json::parse(jsonText);
  std::vector<std::string> found;
  for (const auto& finding : json["findings"]) {
    std::string text = finding["id"].get<std::string>() + "@" +
                       (finding["line"].is_null() ? std::string("BUNDLE")
                                                  : std::to_string(finding["line"].get<int>()));
    const std::string windows = finding["windows"].get<std::string>();
    if (windows != "both") text += "/" + windows;
    text += ":" + finding["severity"].get<std::string>();
    found.push_back(text);
  }
  // Sorted as text, so the result does not depend on the order of the report. The rows' own lists
  // are not sorted by the tests and have to be written in this order: "name-near@11:error" stands
  // before "name-near@2:error", because "1" sorts before "2", and digits sort before "BUNDLE".
  std::sort(found.begin(), found.end());
  return found;
}

// Makes one line of a list, so that a failed comparison prints both lists whole and side by side.
// An empty list gives "[]".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
  return "[" + text + "]";
}

std::vector<File> SummaryTallFiles() {
  std::vector<File> files;
  for (int i = 0; i < 120; ++i) {
    // Pads to three digits: 1000 + 7 is "1007", and without its first character "007", so the
    // files run from p000.exe to p119.exe. The row expects summary-too-tall and nothing else, so a
    // listed key left without its file would add a patch-missing finding and fail it.
    const std::string number = std::to_string(1000 + i).substr(1);
    files.push_back({"p" + number + ".exe", Kind::kPe32});
  }
  return files;
}

// A row of the table, named after the rule it shows ("none" for a bundle
// that gives no finding), its fixture and, where one fixture has several
// rows, what sets the row apart.
struct NamedRow {
  // The tests only print this name when something fails; none of them reads the rule out of it.
  // The rule a row really shows is taken from its expected list.
  const char* name;
  Row row;
};

// The table is built once, at the first call, and shared by reference between the tests that walk
// it. A row gives, in this order, its fixture, files, expected findings, architecture, message
// text, and the two switches for no launcher and for a quiet run; what is left out takes its
// default.
const std::vector<NamedRow>& Rows() {
  static const std::vector<NamedRow> rows = {
      {"none/clean", {"clean", {{"a64.exe", Kind::kPe64}, {"a32.exe", Kind::kPe32}}, {}}},
      {"none/one-patch/a-exe-pe32", {"one_patch", {{"a.exe", Kind::kPe32}}, {}}},
      {"none/subfolder", {"subfolder", {{"x86\\a.exe", Kind::kPe32}}, {}}},
      // A folder link that stays in the bundle leads where the launcher goes.
      {"none/subfolder/through-a-folder-link",
       {"subfolder", {{"builds\\a.exe", Kind::kPe32}, {"x86", Kind::kLinkToBuilds}}, {}}},
      {"patch-unreadable/pipe", {"one_patch", {{"a.exe", Kind::kPipe}}, {"patch-unreadable@6:warning"}, 0, "cannot be read here (not a regular file)"}},
      // Names the launcher reads, written almost so while they are missing.
      {"name-near/run-64", {"name_near_run", {{"a.exe", Kind::kPe32}}, {"name-near@5:error"}, 0, "did you mean [Run64]?"}},
      {"name-near/main-key-and-apps",
       {"name_near",
        {{"a.exe", Kind::kPe32}},
        {"main-missing@1:warning", "name-near@11:error", "name-near@2:error", "name-near@5:error",
         "no-application@9:warning"}, 0, "did you mean PatchBranding=?"}},
      {"name-near/apps-key",
       {"name_near_apps", {{"a.exe", Kind::kPe32}}, {"name-near@9:error", "no-application@6:warning"}, 0, "did you mean a.exe=?"}},
      {"name-near/processes-key",
       {"name_near_processes", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"name-near@15:error"}, 0, "did you mean Marrowfen 9=?"}},
      // A run list that lists nothing points at its header.
      {"run-empty/listed-none", {"run_empty_listed", {}, {"run-empty@5:error"}, 0, "lists a key: the launcher ends at once"}},
      {"none/quotes-kept", {"quotes_kept", {{"a.exe", Kind::kPe32}}, {}}},
      {"none/utf16", {"utf16", {{"a.exe", Kind::kPe32}}, {}}},
      {"none/pdf-view", {"pdf_view", {{"a.exe", Kind::kPe32}}, {}}},
      {"none/util/util-dll-dll32",
       {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32}}, {}}},
      {"util-architecture/util",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll64}},
        {"util-architecture@BUNDLE:error"},
        0,
        "the 32-bit Launcher.exe loads only a 32-bit"}},
      {"util-exports/util/util-dll-dll32noterminate",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32NoTerminate}},
        {"util-exports@BUNDLE:error"},
        0,
        "does not export fnTerminateHL:"}},
      {"util-exports/util/util-dll-dll32noisrunning",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32NoIsRunning}},
        {"util-exports@BUNDLE:error"},
        0,
        "does not export fnIsRunInsofHL:"}},
      {"util-not-library/util",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kText}},
        {"util-not-library@BUNDLE:error"},
        0,
        "the launcher cannot load it, and the Harborlens"}},
      {"system-dll-name/util",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32}, {"version.dll", Kind::kDll32}},
        {"system-dll-name@BUNDLE:error"},
        0,
        "a program or DLL beside it that imports"}},
      {"none/util/utilpart-dll-dll32",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32}, {"UtilPart.dll", Kind::kDll32}},
        {}}},
      {"system-dll-name/subfolder",
       {"subfolder",
        {{"x86\\a.exe", Kind::kPe32}, {"x86\\UxTheme.DLL", Kind::kText}},
        {"system-dll-name@BUNDLE:error"},
        0,
        "a program or DLL beside it that imports"}},
      {"launcher-architecture/util/util-dll-dll64",
       {"util",
        {{"a.exe", Kind::kPe64}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll64}},
        {"launcher-architecture@BUNDLE/32:warning", "patch-architecture@6/32:error"},
        0,
        "it does not start on 32-bit Windows, and"}},
      {"launcher-architecture/util/util-dll-dll32",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll32}},
        {"launcher-architecture@BUNDLE/32:warning", "util-architecture@BUNDLE:error"},
        0,
        "it does not start on 32-bit Windows, and"}},
      {"run-hidden/run-hidden",
       {"run_hidden",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"run-hidden@9/64:warning"},
        0,
        "[Run64] has keys, and then [Run] is not listed"}},
      {"run-empty/run-empty",
       {"run_empty",
        {},
        {"run-empty@BUNDLE:error"},
        0,
        "the launcher ends at once, without any box"}},
      {"run-empty/run-empty-32",
       {"run_empty_32",
        {{"a.exe", Kind::kPe32}},
        {"run-empty@BUNDLE/32:warning"},
        0,
        "the launcher ends at once, without any box (if"}},
      {"run-empty/run-empty-quiet", {"run_empty", {}, {"bundle-id-missing@1:warning", "run-empty@BUNDLE:error"},
        0, "without any box (a quiet run: exit code 1620)", false, true}},
      {"none/run-empty-32", {"run_empty_32", {{"a.exe", Kind::kPe32}}, {}, 64}},
      {"patch-missing/one-patch/no-files",
       {"one_patch",
        {},
        {"patch-missing@6:error"},
        0,
        "the launcher passes \"a.exe\" over (only its two"}},
      {"patch-not-program/one-patch/a-exe-text",
       {"one_patch",
        {{"a.exe", Kind::kText}},
        {"patch-not-program@6:error"},
        0,
        "Windows refuses to start it (error 193), the"}},
      {"patch-not-program/one-patch/a-exe-folder",
       {"one_patch",
        {{"a.exe", Kind::kFolder}},
        {"patch-not-program@6:error"},
        0,
        "the shell opens it in a window, no patch"}},
      {"patch-not-program/one-patch/a-exe-dll32",
       {"one_patch",
        {{"a.exe", Kind::kDll32}},
        {"patch-not-program@6:error"},
        0,
        "Windows refuses to start it (error 193), the"}},
      {"patch-not-program/one-patch/a-exe-mzonly",
       {"one_patch",
        {{"a.exe", Kind::kMzOnly}},
        {"patch-not-program@6:error"},
        0,
        "(an MZ file without PE header)"}},
      {"patch-architecture/one-patch/a-exe-pe64",
       {"one_patch",
        {{"a.exe", Kind::kPe64}},
        {"patch-architecture@6/32:error"},
        0,
        "32-bit x86 Windows does not start it (error"}},
      {"none/one-patch/a-exe-pe64-64-only", {"one_patch", {{"a.exe", Kind::kPe64}}, {}, 64}},
      {"patch-architecture/one-patch/a-exe-pearm64",
       {"one_patch",
        {{"a.exe", Kind::kPeArm64}},
        {"patch-architecture@6/32:error", "patch-architecture@6/64:error"},
        0,
        "x64 Windows does not start it (error 216), the"}},
      {"path-too-long/path-too-long",
       {"path_too_long",
        {{std::string(196, 'p') + ".exe", Kind::kPe32}},
        {"path-too-long@6:warning"},
        0,
        "when the bundle folder's path (with its final"}},
      // Windows' own associations: what each type does, from the one file model.
      {"none/association", {"association", {{"a.msp", Kind::kText}}, {}}},
      {"association/document",
       {"document",
        {{"a.doc", Kind::kText}},
        {"association@6:error"},
        0,
        "Windows opens it with the program that the"}},
      {"patch-not-program/one-patch/a-exe-penative",
       {"one_patch",
        {{"a.exe", Kind::kPeNative}},
        {"patch-not-program@6:error"},
        0,
        "Windows refuses to start it (error 193), the"}},
      {"util-import-missing/util",
       {"util",
        {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32Runtime}},
        {"util-import-missing@BUNDLE:error"},
        0,
        "Windows' loader refuses Util.dll, and the"}},
      {"none/util/vcruntime140-dll-dll32",
       {"util",
        {{"a.exe", Kind::kPe32},
         {"Util.dll", Kind::kDll32Runtime},
         {"VCRUNTIME140.dll", Kind::kDll32}},
        {}}},
      {"none/util/util-dll-dll32system",
       {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32System}}, {}}},
      {"launcher-missing/one-patch",
       {"one_patch",
        {{"a.exe", Kind::kPe32}},
        {"launcher-missing@BUNDLE:error"},
        0,
        "nothing starts its patches, and a deployment",
        true}},
      // A folder of the imported DLL's name is no DLL.
      {"util-import-missing/util/vcruntime140-dll-folder", {"util",
        {{"a.exe", Kind::kPe32},
         {"Util.dll", Kind::kDll32Runtime},
         {"VCRUNTIME140.dll", Kind::kFolder}},
        {"util-import-missing@BUNDLE:error"}, 0, "which lies neither beside it nor among Windows' own DLLs"}},
      {"launcher-architecture/one-patch",
       {"one_patch",
        {{"a.exe", Kind::kPe32}, {"Launcher.exe", Kind::kPe64}},
        {"launcher-architecture@BUNDLE/32:warning"},
        0,
        "it does not start on 32-bit Windows, and"}},
      {"tool-in-bundle/one-patch",
       {"one_patch",
        {{"a.exe", Kind::kPe32}, {"tools\\LauncherCheck.exe", Kind::kPe32}},
        {"tool-in-bundle@BUNDLE:warning"},
        0,
        "it belongs on the machine that builds the"}},
      {"patch-missing/one-patch/a-exe-exe-pe32",
       {"one_patch",
        {{"a.exe.exe", Kind::kPe32}},
        {"patch-missing@6:error"},
        0,
        "the launcher passes \"a.exe\" over (only its two"}},
      {"uninstall-section-unused/uninstall-unused",
       {"uninstall_unused",
        {{"sharedrt_x64.exe", Kind::kPe32}},
        {"uninstall-section-unused@11:warning"},
        0,
        "the launcher never tests it, so this section is"}},
      {"uninstall-section-missing/section-near",
       {"section_near",
        {{"mf9lp.exe", Kind::kPe32}},
        {"uninstall-section-missing@9:error"},
        0,
        "the launcher always drops \"mf9lp.exe\" as not"}},
      {"summary-too-tall/summary-tall",
       {"summary_tall",
        SummaryTallFiles(),
        {"summary-too-tall@5:warning"},
        0,
        "when all are applied, the summary box has 121"}},
      // Names as Windows resolves them: final periods dropped, ".." resolved,
      // letters beyond ASCII in either case.
      {"none/trailing-dots", {"trailing_dots", {{"MF.EXE", Kind::kPe32}}, {}}},
      {"none/non-ascii-case", {"non_ascii_case", {{"Mise_à_jour_édition.exe", Kind::kPe32}}, {}}},
      // Working bundles of real-world shapes: no finding at all.
      {"none/wrapped-msi", {"wrapped_msi", {{"setup.exe", Kind::kPe32}}, {}}},
      {"none/msp-standard",
       {"msp_standard", {{"mf9.msp", Kind::kText}, {"viewer.msi", Kind::kText}}, {}}},
      {"none/utf16-shapes",
       {"utf16_shapes", {{"mf9upd64.exe", Kind::kPe64}, {"mf9upd32.exe", Kind::kPe32}}, {}}},
      {"key-leaves-bundle/leaves-bundle",
       {"leaves_bundle",
        {},
        {"key-leaves-bundle@6:error"},
        0,
        "the launcher starts whatever lies there on the"}},
      {"duplicate-key/duplicate-key",
       {"duplicate_key",
        {{"a.exe", Kind::kPe32}},
        {"duplicate-key@7:error"},
        0,
        "where this section is the run list, the patch"}},
      {"duplicate-key/duplicate-app",
       {"duplicate_app",
        {{"a.exe", Kind::kPe32}},
        {"duplicate-key@10:warning"},
        0,
        "the reader takes line 9, and this line is never"}},
      {"duplicate-section/duplicate-section",
       {"duplicate_section",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"duplicate-section@11:error"},
        0,
        "the reader only reads the first, so nothing"}},
      {"hash-line/hash-line/a-exe-pe32",
       {"hash_line",
        {{"a.exe", Kind::kPe32}},
        {"hash-line@7:error"},
        0,
        "the reader lists \"# b.exe\" as a key of [Run]"}},
      {"patch-device-name/device-name", {"device_name", {}, {"patch-device-name@6:error"}, 0, "is named like a device"}},
      {"command-line-too-long/command-line-long", {"command_line_long", {{"a.exe", Kind::kPe32}},
        {"command-line-too-long@6:error"}, 0, "and Windows takes 32767"}},
      {"processes-launcher/processes-launcher", {"processes_launcher",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {"processes-launcher@15:error"}, 0, "the launcher's own image"}},
      // With one architecture asked for, a finding of none is given for it.
      {"hash-line/hash-line/a-exe-pe32-64-only",
       {"hash_line",
        {{"a.exe", Kind::kPe32}},
        {"hash-line@7/64:error"},
        64,
        "the reader lists \"# b.exe\" as a key of [Run]"}},
      {"none/hash-line-no-value", {"hash_line_no_value", {{"a.exe", Kind::kPe32}}, {}}},
      // CR LF, CR and LF each end one line, as editors count them.
      {"hash-line/mixed-line-ends",
       {"mixed_line_ends",
        {{"a.exe", Kind::kPe32}},
        {"hash-line@7:error"},
        0,
        "the reader lists \"# b.exe\" as a key of [Run]"}},
      {"encoding/cr-line-ends",
       {"cr_line_ends",
        {{"a.exe", Kind::kPe32}},
        {"encoding@9:warning", "hash-line@7:error"},
        0,
        "the reader lists \"# b.exe\" as a key of [Run]"}},
      {"none/comment-in-section", {"comment_in_section", {{"a.exe", Kind::kPe32}}, {}}},
      {"comment-in-section/comment-after-value",
       {"comment_after_value",
        {{"a.exe", Kind::kPe32}},
        {"comment-in-section@6:warning"},
        0,
        "the text after \";\" is part of the parameters"}},
      {"quotes-stripped/quotes-stripped",
       {"quotes_stripped",
        {{"a.exe", Kind::kPe32}},
        {"quotes-stripped@6:warning"},
        0,
        "/quiet /norestart (to keep them, put one more"}},
      {"quotes-stripped/quotes-broken",
       {"quotes_broken",
        {{"a.exe", Kind::kPe32}},
        {"quotes-stripped@6:error", "temp-unquoted@6:warning"},
        0,
        "%TEMP%\\q1.log\" /quiet \"ARG=1 (to keep them, put"}},
      {"temp-unquoted/temp-unquoted",
       {"temp_unquoted",
        {{"a.exe", Kind::kPe32}},
        {"temp-unquoted@6:warning"},
        0,
        "where the temporary directory holds a space (a"}},
      {"temp-case/temp-case",
       {"temp_case",
        {{"a.exe", Kind::kPe32}},
        {"temp-case@6:warning"},
        0,
        "only __TEMP__, in capitals, becomes the"}},
      {"no-application/no-application",
       {"no_application",
        {{"a.exe", Kind::kPe32}},
        {"no-application@6:warning"},
        0,
        "its patch runs without any test, and the"}},
      {"uninstall-section-missing/uninstall-missing",
       {"uninstall_missing",
        {{"a.exe", Kind::kPe32}},
        {"uninstall-section-missing@9:error"},
        0,
        "the launcher always drops \"a.exe\" as not"}},
      {"two-markers/two-markers",
       {"two_markers",
        {{"a.exe", Kind::kPe32}},
        {"two-markers@9:warning"},
        0,
        "only the first counts, so it is tested as a"}},
      {"bundle-id/bundle-id",
       {"bundle_id",
        {{"a.exe", Kind::kPe32}},
        {"bundle-id@4:error"},
        0,
        "a quiet run writes no receipt, and a detection"}},
      // A key listed again runs again: its findings are given once.
      {"duplicate-key/run-key-again", {"run_key_again", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"duplicate-key@7:error", "no-application@6:warning"}, 0, "the patch runs as often as it is written"}},
      {"duplicate-key/written-many-times", {"duplicate_many", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"duplicate-key@7:error", "duplicate-section@13:error"}, 0, "is written 3 times in [Run]"}},
      {"comment-in-section/tab-before-semicolon", {"comment_tab", {{"a.exe", Kind::kPe32}}, {"comment-in-section@6:warning"}, 0, "there are no comments at the end of a line"}},
      // A suppression of the next line passes over the suppressions under it,
      // blank lines and plain comments; a look-alike is named.
      {"none/suppressions-stacked", {"suppression_stacked", {{"a.exe", Kind::kPe32}}, {}}},
      {"none/suppression-across-blank-and-comment", {"suppression_gap", {{"a.exe", Kind::kPe32}}, {}}},
      {"suppression-invalid/look-alike-directives", {"suppression_lookalike",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"no-application@7:warning", "no-application@9:warning", "suppression-invalid@6:warning",
         "suppression-invalid@8:warning"}, 0, "reads like a suppression but is none"}},
      {"bundle-version/bundle-version", {"bundle_version", {{"a.exe", Kind::kPe32}}, {"bundle-version@5:error"}, 0, "is no version of 1 to 4 dotted numbers"}},
      {"none/bundle-id-missing", {"bundle_id_missing", {{"a.exe", Kind::kPe32}}, {}}},
      {"bundle-id-missing/bundle-id-missing", {"bundle_id_missing", {{"a.exe", Kind::kPe32}},
        {"bundle-id-missing@1:warning"}, 0, "a quiet run writes neither a receipt nor a run record", false, true}},
      {"none/processes", {"processes", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}}},
      {"processes-missing/processes",
       {"processes",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"processes-missing@12:warning"},
        0,
        "a quiet run started as SYSTEM finds it open",
        false,
        true}},
      {"marker-in-word/marker-in-word",
       {"marker_in_word",
        {{"a.exe", Kind::kPe32}},
        {"marker-in-word@9:warning"},
        0,
        "the launcher still takes it for a pdf"}},
      {"main-missing/main-missing",
       {"main_missing",
        {{"a.exe", Kind::kPe32}},
        {"main-missing@BUNDLE:warning"},
        0,
        "every message box has an empty caption"}},
      {"encoding/utf8",
       {"utf8",
        {{"a.exe", Kind::kPe32}},
        {"encoding@3:error"},
        0,
        "the reader takes it as ANSI (code page 1252)"}},
      {"encoding/utf8-bom",
       {"utf8_bom",
        {{"a.exe", Kind::kPe32}},
        {"encoding@1:error", "ini-dialect@2:error", "ini-dialect@3:error",
         "main-missing@BUNDLE:warning"},
        0,
        "every message box has an empty caption"}},
      {"encoding/ansi",
       {"ansi",
        {{"a.exe", Kind::kPe32}},
        {"encoding@3:warning"},
        0,
        "they are read in the machine's ANSI code page"}},
      {"ini-dialect/dialect-main",
       {"dialect_main",
        {{"a.exe", Kind::kPe32}},
        {"ini-dialect@2:error", "ini-dialect@3:error"},
        0,
        "the caption of every box (PatchBranding) is"}},
      {"link-leaves-bundle/one-patch",
       {"one_patch",
        {{"a.exe", Kind::kPe32}, {"notes.txt", Kind::kLinkOutside}},
        {"link-leaves-bundle@BUNDLE:error"},
        0,
        "the checker does not follow it, and a copy of"}},
      {"ini-dialect/dialect-header",
       {"dialect_header",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"ini-dialect@5/64:error", "run-hidden@9/64:warning"},
        0,
        "the run list is [Run64] (\"a.exe\") on Windows"}},
      // The line named is where Wine's reader (what the author tested) takes
      // the value from.
      {"ini-dialect/dialect-value-line",
       {"dialect_value_line",
        {{"a.exe", Kind::kPe32}},
        {"duplicate-section@7:error", "ini-dialect@8:error"},
        0,
        "the parameters of \"a.exe\" is \"/one\" on Windows and \"/two\" under Wine"}},
      {"encoding/utf16-no-bom",
       {"utf16_no_bom",
        {{"a.exe", Kind::kPe32}},
        {"encoding@1:error", "main-missing@BUNDLE:warning", "run-empty@BUNDLE:error"},
        0,
        "every message box has an empty caption"}},
      {"suppression-invalid/suppression-invalid",
       {"suppression_invalid",
        {{"a.exe", Kind::kPe32}},
        {"suppression-invalid@5:warning"},
        0,
        "no finding that can be suppressed has the id"}},
      {"suppression-no-reason/suppression-no-reason",
       {"suppression_no_reason",
        {{"a.exe", Kind::kPe32}},
        {"suppression-no-reason@5:warning"},
        0,
        "end it with \"-- \" and why the finding is"}},
      {"suppression-unused/suppression-unused",
       {"suppression_unused",
        {{"a.exe", Kind::kPe32}},
        {"suppression-unused@5:warning"},
        0,
        "line 6 gives no such finding; remove it"}},
      {"suppression-read/suppression-read",
       {"suppression_read",
        {{"a.exe", Kind::kPe32}},
        {"suppression-read@11:warning"},
        0,
        "it stands inside [marrowfen 9], which the"}},
      // Suppressions: honoured with a reason, for the next line or the whole
      // file; refused inside a section the launcher reads whole.
      {"suppression-invalid/suppressions",
       {"suppressions",
        {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
        {"suppression-invalid@11:warning", "suppression-invalid@17:warning",
         "suppression-no-reason@9:warning", "suppression-read@19:warning",
         "suppression-unused@15:warning", "temp-unquoted@10:warning"},
        0,
        "end it with \"-- \" and why the finding is"}},
  };
  return rows;
}

// Compares the whole list of findings, so a finding too many fails a row just as a missing one
// does. This is what makes the rows named "none" worth having: they hold shapes of bundles that
// the check must leave alone.
TEST(CheckerTable, EachBundleGivesExactlyItsFindings) {
  for (const NamedRow& named : Rows()) {
    const Row& row = named.row;
    const std::string name = named.name;
    const Result result = Check(LayOut(row), row.windows, true, {}, row.quiet);
    // Status 2 leaves standard output empty, and parsing that as JSON would throw and hide the
    // reason. Stopping here prints the message from err.
    ASSERT_NE(2, result.status) << name << ": " << result.err;
    EXPECT_EQ(Joined(row.expected), Joined(FindingsOf(result.out))) << name;
    // Derives the exit status from the expected list. The suffix ":error" has 6 characters: for
    // "hash-line@7:error", 17 characters long, the comparison starts at 11. The size is tested
    // first because the subtraction is unsigned and would wrap for a shorter text.
    const bool error = std::any_of(row.expected.begin(), row.expected.end(), [](const std::string& e) {
      return e.size() > 6 && e.compare(e.size() - 6, 6, ":error") == 0;
    });
    EXPECT_EQ(error ? 1 : 0, result.status) << name;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    std::string messages;
    // One message per line. The rows' texts hold no line break, so a text is found only where it
    // lies within a single line and never across two messages.
    for (const auto& finding : json["findings"]) messages += finding["message"].get<std::string>() + "\n";
    // A row with findings says what one of them tells; a row without has none.
    if (row.expected.empty()) {
      EXPECT_EQ("", messages) << name;
    } else {
      // An empty text would be found in any message, at position 0, so a row that forgot its text
      // would pass the next check. This one makes it fail and prints the messages to choose from.
      EXPECT_STRNE("", row.says) << name << ": the row gives no text; the messages: " << messages;
      EXPECT_NE(std::string::npos, messages.find(row.says)) << name << ": " << messages;
    }
  }
}

// Every rule of the table has a row whose bundle shows that finding and no
// other, and every row's findings are rules of the table with the severity
// the rule gives.
TEST(CheckerTable, EveryRuleHasAFixtureCleanOfOtherIds) {
  // Adding a rule to the checker's table without a row that shows it alone fails here. Such a row
  // may hold several findings, as long as they all carry this rule's id: the ARM64 row has two
  // patch-architecture findings and still counts.
  for (const checker::Rule& rule : checker::Rules()) {
    bool shown = false;
    for (const NamedRow& named : Rows()) {
      const Row& row = named.row;
      // Starts from whether the row expects anything. Otherwise a row without findings would pass
      // the loop below untouched and count as showing every rule alone.
      bool only = !row.expected.empty();
      for (const std::string& expected : row.expected) {
        // The id is the part before "@": "patch-architecture@6/32:error" gives
        // "patch-architecture".
        only = only && expected.substr(0, expected.find('@')) == rule.id;
      }
      shown = shown || only;
    }
    EXPECT_TRUE(shown) << rule.id << ": no row shows it alone";
  }
  for (const NamedRow& named : Rows()) {
    const Row& row = named.row;
    const Result result = Check(LayOut(row), row.windows, true, {}, row.quiet);
    const nlohmann::json doc = nlohmann::json::parse(result.out);
    for (const auto& finding : doc["findings"]) {
      const checker::Rule* rule = checker::FindRule(finding["id"].get<std::string>());
      // The lines below read through the pointer, so the test has to stop here when a finding
      // carries an id that the table does not know.
      ASSERT_NE(nullptr, rule) << named.name << ": " << finding["id"];
      const std::string severity = finding["severity"].get<std::string>();
      // A rule of level kErrorOrWarning may come as either, so its severity is not compared. For
      // the other two levels the word in the report has to be the one the rule fixes.
      const bool fits = rule->levels == checker::Levels::kErrorOrWarning ||
                        severity == (rule->levels == checker::Levels::kError ? "error" : "warning");
      EXPECT_TRUE(fits) << named.name << ": " << rule->id << " as " << severity;
      // The help text in the report must be the very text that RuleHelpText makes for the rule, so
      // the two cannot drift apart in wording.
      EXPECT_EQ(checker::RuleHelpText(*checker::FindFindingRule(rule->id)), finding["help"])
          << rule->id;
    }
  }
}

// What a finding tells beyond its id: the hints, and each file type's own
// consequence from the file model.
TEST(CheckerTable, FindingsSayWhatWindowsDoes) {
  struct Case {
    Row row;
    const char* text;  // part of a finding's message
  };
  // The rows here leave their expected list empty because this test never looks at it; it only
  // searches the messages. One fixture and its files are enough to bring out each hint, such as
  // the near name of a section with the line it stands on.
  const std::vector<Case> cases = {
      {{"section_near", {{"mf9lp.exe", Kind::kPe32}}, {}},
       "did you mean [Marrowfen 9 Languagepack] (line 11)"},
      {{"one_patch", {{"a.exe.exe", Kind::kPe32}}, {}}, "the bundle has \"a.exe.exe\""},
      {{"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32Runtime}}, {}},
       "Util.dll imports \"VCRUNTIME140.dll\", which lies neither beside it"},
      {{"document", {{"a.doc", Kind::kText}}, {}}, "associates with .doc files"},
      {{"one_patch", {{"a.exe", Kind::kPeNative}}, {}}, "is a native image"},
  };
  for (const Case& c : cases) {
    const Result result = Check(LayOut(c.row), 0, true);
    const nlohmann::json doc = nlohmann::json::parse(result.out);
    std::string messages;  // the findings' alone, not the plan's texts
    for (const auto& finding : doc["findings"]) {
      messages += finding["message"].get<std::string>() + "\n";
    }
    EXPECT_NE(std::string::npos, messages.find(c.text)) << c.row.ini << ": " << messages;
  }
}

// Each type of file meets its own association: the file model's text for a
// key of that type (one bundle, one key per type).
TEST(CheckerTable, EachFileTypeHasItsOwnText) {
  // One file type and what the check must make of it. Where id is empty the type works as a patch,
  // and its text is looked for in the plan.
  struct Case {
    const char* name;
    const char* id;    // "id:severity", "" for none
    const char* text;  // part of the finding, or of the plan without one
  };
  const std::vector<Case> cases = {
      {"a.msi", "", "installed by msiexec.exe /i, which gets the parameters"},
      {"a.msp", "", "applied by msiexec.exe /p, which gets the parameters"},
      {"a.bat", "", "run by cmd.exe"},
      {"a.ps1", "association:error", "Windows opens .ps1 files in Notepad, so the script never runs"},
      {"a.txt", "association:error", "Windows opens it in Notepad"},
      {"a.reg", "association:error", "first asks whether to add it to the registry"},
      {"a.vbs", "association:warning", "Windows Script Host (wscript.exe), which gets the parameters"},
      {"a.msu", "association:warning", "wusa.exe"},
      {"a.lnk", "association:error", "is a shortcut"},
      {"a.scr", "association:warning", "it runs with /S and the parameters do not reach it"},
  };
  for (const Case& c : cases) {
    const fs::path folder = FreshFolder(std::string("type-") + c.name);
    // The INI is written so that the key always stands on its fifth line: [Main], its two names,
    // [Run], then the key. There is no [Run64], so the one list serves both architectures and the
    // finding carries no "/64" or "/32". The application has no marker and no uninstall section,
    // which keeps other findings away.
    WriteText(folder / "Launcher.ini",
              std::string("[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run]\r\n") + c.name +
                  "=/q\r\n[Apps]\r\n" + c.name + "=Tool\r\n");
    WriteText(folder / "Launcher.exe", Bytes(Kind::kPe32));
    // Only the .scr file is itself a program, so it gets a real image. For the other types the
    // content plays no part in what is expected, and a plain text will do.
    WriteText(folder / c.name, std::string(c.name) == "a.scr" ? Bytes(Kind::kPe32) : "text");
    const Result result = Check(folder, 0, true);
    const std::vector<std::string> found = FindingsOf(result.out);
    std::string expected = c.id;
    // Puts the place into the short form: in "association:error" the colon is at position 11, and
    // the insertion gives "association@5:error". An empty id stays empty, and the brackets added
    // below then make it "[]", as Joined writes an empty list.
    if (!expected.empty()) expected.insert(expected.find(':'), "@5");
    EXPECT_EQ("[" + expected + "]", Joined(found)) << c.name;
    // Searches the whole report and not only the findings, because a type that gives no finding is
    // described in the plan alone. The report is JSON, so a text with a quote or a backslash would
    // stand there escaped and would not be found.
    EXPECT_NE(std::string::npos, result.out.find(c.text)) << c.name << ": " << result.out;
  }
}

// GitHub's anchor of a heading: small letters, blanks as "-", no punctuation.
std::string AnchorOf(const std::string& heading) {
  // The result begins with "#", so it can be put straight after a file name. "Run list: [Run64]"
  // becomes "#run-list-run64": the colon and the brackets vanish, the blanks turn into "-".
  // Backticks and bytes beyond ASCII match none of the branches and are dropped as well.
  std::string anchor = "#";
  for (char c : heading) {
    if (c >= 'A' && c <= 'Z') {
      anchor += static_cast<char>(c + 32);
    } else if (c == ' ') {
      anchor += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      anchor += c;
    }
  }
  return anchor;
}

// docs/checking.md's table of findings is the table's rows, in its order,
// each linking to a section of its own that gives the rule's description and
// its examples and links to a heading of the guide.
TEST(CheckerTable, TheReadmeTableIsTheRuleTable) {
  // The guide files are read from the source tree, in the folder beside the examples, so this test
  // fails when a rule's texts change and checking.md does not, or the other way round.
  const fs::path docs = fs::path(CHECKER_EXAMPLES_DIR) / ".." / "docs";
  std::set<std::string> headings;  // "file#anchor"
  std::map<std::string, std::string> sections;  // a rule's section: its text up to the next heading
  std::vector<std::string> rows;
  for (const char* name : {"bundle-guide.md", "checking.md", "preview.md", "deploying.md"}) {
    std::istringstream text(ReadText(docs / name));
    // Points into the map at the section being read, and is null before the first heading and
    // throughout the other three files. Elements of a std::map keep their address when others are
    // added, so the pointer stays good while sections grow.
    std::string* section = nullptr;
    bool fenced = false;  // in a ``` block, where "#" begins no heading
    for (std::string line; std::getline(text, line);) {
      // A fence line both opens and closes a block, whatever language follows the backticks. It is
      // not skipped: it goes into the section's text, where the examples are searched for together
      // with their fences.
      if (line.compare(0, 3, "```") == 0) fenced = !fenced;
      if (!fenced && line.compare(0, 1, "#") == 0) {
        // Everything up to the first blank is the run of "#", whatever the heading's depth. "##
        // `hash-line`" leaves "`hash-line`", whose anchor is "#hash-line".
        const std::string anchor = AnchorOf(line.substr(line.find(' ') + 1));
        headings.insert(name + anchor);
        section = std::string(name) == "checking.md" ? &sections[anchor] : nullptr;
        continue;
      }
      // Puts back the line end that getline took off, since the searches below look for whole
      // lines between line ends.
      if (section != nullptr) *section += line + "\n";
      if (std::string(name) == "checking.md" && line.compare(0, 4, "| [`") == 0)
        rows.push_back(line);
    }
  }
  std::string expected, found;
  for (const checker::Rule& rule : checker::Rules()) {
    const char* levels = rule.levels == checker::Levels::kError     ? "error"
                         : rule.levels == checker::Levels::kWarning ? "warning"
                                                                    : "error or warning";
    expected += std::string("| [`") + rule.id + "`](#" + rule.id + ") | " + levels + " | " +
                rule.summary + " |\n";
    // A rule's guide is either an anchor within checking.md, beginning with "#", or a file name
    // with an anchor. The first sort gets its file name here so that both can be looked up among
    // the headings, which are stored as file and anchor.
    const std::string guide =
        rule.guide[0] == '#' ? std::string("checking.md") + rule.guide : rule.guide;
    EXPECT_EQ(1u, headings.count(guide)) << rule.id << ": no heading " << guide;
    // A rule without a section gets an empty one from the map, and the searches below then fail
    // and name the rule.
    const std::string section = sections[std::string("#") + rule.id];
    // The description has to fill a line of its own. The heading is not part of the section's
    // text, so a blank line must follow it in the document to supply the line end in front of the
    // description.
    EXPECT_NE(std::string::npos, section.find(std::string("\n") + rule.description + "\n"))
        << rule.id << ": " << section;
    // Here the link is searched for as the rule writes it, without the file name added above, and
    // it has to close a sentence.
    EXPECT_NE(std::string::npos, section.find(std::string("](") + rule.guide + ")."))
        << rule.id << ": " << section;
    // The bundle that gives it and the same mended, as --explain shows them.
    for (const char* example : {rule.example, rule.mended}) {
      // An example that begins with "[" or ";" is INI text and has to stand in an ini block;
      // anything else is prose and stands as plain lines. The documents must follow the same
      // split.
      const bool lines = example[0] == '[' || example[0] == ';';
      const std::string shown = lines ? "```ini\n" + std::string(example) + "\n```\n"
                                      : std::string(example) + "\n";
      EXPECT_NE(std::string::npos, section.find(shown)) << rule.id << ": " << section;
    }
  }
  for (const std::string& row : rows) found += row + "\n";
  // Compares the rows joined in order, so a row in the wrong place, a missing row and a surplus
  // one all fail.
  EXPECT_EQ(expected, found);
}

// Names as Windows resolves them, the one rule the check, the preview and the
// simulated machine share: what a key names below the bundle folder.
TEST(CheckerNames, KeysResolveAsWindowsResolvesThem) {
  struct Case {
    const char* key;
    const char* resolved;  // "" when it climbs out of the folder
  };
  // The final periods and blanks of the file name go, and so does a period at the end of a
  // folder's name. "..." as a folder name stays as it is. Slashes become backslashes, and doubled
  // ones within a path become one, but the two at the start of a network path are kept.
  const std::vector<Case> cases = {
      {"mf.exe.", "mf.exe"},          {"mf.exe...", "mf.exe"},
      {"mf.exe. .", "mf.exe"},        {"sub\\..\\mf.exe", "mf.exe"},
      {".\\x86\\a.exe", "x86\\a.exe"}, {"x86//a.exe", "x86\\a.exe"},
      {"sub.\\a.exe", "sub\\a.exe"},   {"...\\a.exe", "...\\a.exe"},
      {"..\\a.exe", ""},              {"a\\..\\..\\b.exe", ""},
      // Already as Windows has it, or nearly.
      {"C:\\P\\a.exe", "C:\\P\\a.exe"},    {"x86\\", "x86\\"},
      {"sub \\a.exe ", "sub \\a.exe"},  {"x86\\\\a.exe", "x86\\a.exe"},
      {"\\\\srv\\s\\a.exe", "\\\\srv\\s\\a.exe"},
  };
  for (const Case& c : cases) {
    std::size_t climbed = 0;
    const std::u16string resolved = sim::NormalizedPath(FromUtf8(c.key), &climbed);
    // A count other than 0 means that ".." went above the folder the key starts from, whatever
    // path came out. In "a\..\..\b.exe" the first ".." only undoes "a"; the second one climbs out.
    EXPECT_EQ(c.resolved, climbed == 0 ? Utf8(resolved) : std::string()) << c.key;
  }
  // FileKey gives equal keys for names that Windows takes for one file. Case is ignored beyond
  // ASCII too, here for à and É, and the final period is dropped. The two checks after this one
  // show that an extension written twice stays a different name, and that a network path keeps its
  // two leading backslashes.
  EXPECT_EQ(sim::FileKey(u"C:\\P\\Mise_à_jour_ÉDITION.exe."),
            sim::FileKey(u"c:\\p\\MISE_À_JOUR_édition.EXE"));
  EXPECT_NE(sim::FileKey(u"C:\\P\\a.exe"), sim::FileKey(u"C:\\P\\a.exe.exe"));
  EXPECT_EQ(u"\\\\server\\share\\a.exe", sim::FileKey(u"\\\\Server\\Share\\A.exe"));
}

// The example bundle as make demo and make dist lay it out.
fs::path LayOutExample() {
  const fs::path folder = FreshFolder("example");
  fs::copy_file(fs::path(CHECKER_EXAMPLES_DIR) / "Launcher.ini", folder / "Launcher.ini");
  // The keys of the example's INI need these files to lie there, or patch-missing would be
  // reported. All four are x86 images, mf9upd64.exe as well, since x86 programs start on both
  // architectures.
  for (const char* name : {"Launcher.exe", "mf9upd64.exe", "mf9upd32.exe", "sharedrt.exe"}) {
    WriteText(folder / name, MakePe(0x014c, false));
  }
  return folder;
}

TEST(CheckerExample, ChecksCleanWithThePlanOfTheGuide) {
  const Result result = Check(LayOutExample());
  EXPECT_EQ(0, result.status) << result.err;
  // The whole report is compared as text, so any change of wording in the plan needs the same
  // change in example-report.txt. The bundle's folder has the process id in its path, so the
  // report of a clean bundle must not print that path.
  EXPECT_EQ(ReadText(fs::path(CHECKER_TEST_DIR) / "example-report.txt"), result.out);
}

// Shipped for quiet runs: each tested application without [Processes] is
// named, on the line of its [Apps] entry.
TEST(CheckerTable, QuietWarnsOfTestedApplicationsWithoutProcesses) {
  // The same bundle gives no finding at all when it is checked for ordinary runs; the table above
  // has that row. The warning therefore comes from the quiet option alone.
  const Row row{"processes", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}};
  CheckOptions options;
  options.bundleFolder = LayOut(row).string();
  options.json = true;
  options.unattended = true;
  std::ostringstream out, err;
  EXPECT_EQ(0, RunCheck(options, out, err)) << err.str();
  EXPECT_EQ(Joined({"processes-missing@12:warning"}), Joined(FindingsOf(out.str())));
  // Its plan tells what a quiet run does with an open application: no box.
  EXPECT_NE(std::string::npos, out.str().find("a quiet run shows no box: it ends with exit code 1618"));
  // The plan must have replaced the text for an ordinary run, not added the quiet one to it, so
  // the words for the box may not appear anywhere in the output.
  EXPECT_EQ(std::string::npos, out.str().find("close-applications box"));
}

TEST(CheckerTable, APlanListsAKeyAsOftenAsTheRunListDoes) {
  const Row row{"run_key_again", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}};
  const nlohmann::json json = nlohmann::json::parse(Check(LayOut(row), 0, true).out);
  ASSERT_EQ(2u, json["plan"]["windows"].size());
  for (const auto& arch : json["plan"]["windows"]) {
    std::vector<std::string> keys;
    for (const auto& entry : arch["entries"]) keys.push_back(entry["key"].get<std::string>());
    // The run list keeps its order and its repetitions: "a.exe" is written three times and planned
    // three times. A plan made from a set of keys, or one that skipped a key already seen, would
    // be shorter.
    EXPECT_EQ((std::vector<std::string>{"a.exe", "a.exe", "b.exe", "a.exe"}), keys)
        << arch["windows"];
    // The first and the last entry are compared as whole objects, so a repeated key must carry the
    // same details each time. An entry could not hold its own position in the list, for instance,
    // without failing this.
    EXPECT_EQ(arch["entries"][0], arch["entries"][3]) << arch["windows"];
  }
}

TEST(CheckerOutput, WarningsFailOnlyWithWerror) {
  struct Case {
    Row bundle;
    bool werror;
    int status;
  };
  const Row clean{"clean", {{"a64.exe", Kind::kPe64}, {"a32.exe", Kind::kPe32}}, {}};
  const Row warning{"temp_unquoted", {{"a.exe", Kind::kPe32}}, {}};
  // All four pairings of a bundle without findings and one with a single warning. Only the last
  // may end with 1, which shows that --werror changes the status of warnings and leaves a bundle
  // without findings at 0.
  const Case cases[] = {
      {clean, false, 0}, {clean, true, 0}, {warning, false, 0}, {warning, true, 1}};
  for (const Case& c : cases) {
    CheckOptions options;
    options.bundleFolder = LayOut(c.bundle).string();
    options.werror = c.werror;
    std::ostringstream out, err;
    EXPECT_EQ(c.status, RunCheck(options, out, err))
        << c.bundle.ini << (c.werror ? " with --werror" : "") << ": " << out.str();
  }
}

// LauncherCheck.exe reads a path argument as Windows does.
TEST(CheckerPaths, AnArgumentIsReadAsWindowsReadsIt) {
  // Final blanks and periods are cut as Windows cuts them, except behind the prefix "\\?\", which
  // tells Windows to take the name literally. The function does not resolve the path any further:
  // a final backslash and a final ".." come back as they were given.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\wb", "C:\\wb"},
      {"\\\\?\\C:\\wb", "C:\\wb"},
      {"\\\\.\\C:\\wb", "C:\\wb"},
      {"\\\\?\\UNC\\server\\share\\wb", "\\\\server\\share\\wb"},
      {"C:\\wb ", "C:\\wb"},
      {"C:\\wb. .", "C:\\wb"},
      {"\\\\?\\C:\\wb ", "C:\\wb "},  // the prefix keeps the name as it is
      {"C:\\wb\\", "C:\\wb\\"},
      {"C:\\wb\\..", "C:\\wb\\.."},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& [given, read] : cases) EXPECT_EQ(read, WindowsArgumentPath(given)) << given;
}

// A finding that both architectures give is one finding; the rest keep their
// architecture and their order.  Many findings, each architecture's after the
// other's as the check gives them, so that a merge that searches the list
// for each finding's twin takes minutes instead of a moment.
TEST(CheckerFindings, TwinsOfBothArchitecturesMergeIntoOne) {
  using checker::Finding;
  using checker::Severity;
  // The size is part of the test. Comparing each of 200000 findings with all the others would be
  // felt as minutes, while a merge by sorting or by lookup takes a moment.
  const std::size_t n = 100000;
  std::vector<Finding> findings;
  for (int windows : {64, 32}) {
    for (std::size_t i = 0; i < n; ++i) {
      // Every tenth one differs between the architectures.
      const std::string message = i % 10 == 0 ? "only on " + std::to_string(windows) : "same";
      // Line, id and severity are equal in both architectures' copies, so the message alone
      // decides whether two findings are twins. The line is i + 1, which the checks below rely on.
      findings.push_back(
          {"patch-missing", Severity::kError, i + 1, static_cast<WindowsBits>(windows), message});
    }
  }
  int ignored = 0;
  const std::vector<Finding> merged = checker::MergeFindings(findings, {}, &ignored);
  // Of 100000 lines, 90000 have equal messages and give one finding each, and 10000 differ and
  // give two: 90000 + 20000 = 110000, which is n + n / 10.
  ASSERT_EQ(n + n / 10, merged.size());
  // i counts the lines and at walks through the merged list, moving on by two where the messages
  // differ and by one where they merged. So the two findings of a line have to lie next to each
  // other, 64-bit first, although they went in 100000 places apart.
  for (std::size_t i = 0, at = 0; i < n; ++i) {
    if (i % 10 == 0) {
      EXPECT_EQ(WindowsBits::k64, merged[at++].windows) << "line " << i + 1;
      EXPECT_EQ(WindowsBits::k32, merged[at++].windows) << "line " << i + 1;
    } else {
      EXPECT_EQ(WindowsBits::kBoth, merged[at].windows) << "line " << i + 1;
      EXPECT_EQ(i + 1, merged[at++].line);
    }
  }
  EXPECT_EQ(0, ignored);
}

TEST(CheckerOutput, IgnoredIdsLeaveTheReportAndTheStatus) {
  // This fixture gives one error, quotes-stripped, and one warning, temp-unquoted. Ignoring both
  // brings the status to 0; ignoring only the warning leaves it at 1, and the closing count still
  // tells how many were left out.
  const fs::path folder = LayOut({"quotes_broken", {{"a.exe", Kind::kPe32}}, {}});
  EXPECT_EQ(1, Check(folder).status);
  const Result result = Check(folder, 0, true, {"quotes-stripped", "temp-unquoted"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("[]", Joined(FindingsOf(result.out)));
  EXPECT_EQ(2, nlohmann::json::parse(result.out)["ignored"]);
  const Result text = Check(folder, 0, false, {"temp-unquoted"});
  EXPECT_EQ(1, text.status);
  EXPECT_NE(std::string::npos, text.out.find("\n1 error(s), 0 warning(s), 1 ignored\n")) << text.out;
  // An id that no rule has is refused with status 2 and named in the message, so a misspelt
  // --ignore does not pass unnoticed.
  const Result unknown = Check(folder, 0, false, {"no-such-id"});
  EXPECT_EQ(2, unknown.status);
  EXPECT_NE(std::string::npos, unknown.err.find("no-such-id"));
}

// What a suppression takes out is listed with its reason where asked, and
// counts as ignored.
TEST(CheckerOutput, SuppressedFindingsAreCountedAndShownWhereAsked) {
  const fs::path folder =
      LayOut({"suppressions", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}});
  CheckOptions options;
  options.bundleFolder = folder.string();
  options.json = true;
  options.showSuppressed = true;
  options.ignore = {"temp-unquoted"};
  std::ostringstream out, err;
  EXPECT_EQ(0, RunCheck(options, out, err)) << err.str();
  const nlohmann::json json = nlohmann::json::parse(out.str());
  std::vector<std::string> shown;
  // Each suppressed finding is written as "id@line by line: reason", where the second number is
  // the line of the suppression. Number 1 is the one for the whole file, which takes out two
  // findings; 7 and 11 each stand just above the line they cover.
  for (const auto& f : json["suppressed"]) {
    shown.push_back(f["id"].get<std::string>() + "@" + std::to_string(f["line"].get<int>()) +
                    " by " + std::to_string(f["suppressedBy"].get<int>()) + ": " +
                    f["reason"].get<std::string>());
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(Joined({"no-application@10 by 1: the runtimes need no test",
                    "no-application@12 by 1: the runtimes need no test",
                    "patch-missing@12 by 11: c.exe is built later",
                    "temp-unquoted@8 by 7: our temporary directory never holds a space"}),
            Joined(shown));
  // Four suppressed, and temp-unquoted of line 10 left out by --ignore.
  EXPECT_EQ(5, json["ignored"].get<int>());
  // The same options are used again with only the format changed, so the text report has to tell
  // the same as the JSON one: each suppressed finding as a note with its reason, and the same
  // count of 5.
  options.json = false;
  std::ostringstream text;
  RunCheck(options, text, err);
  EXPECT_NE(std::string::npos,
            text.str().find("/Launcher.ini:8: note: suppressed by line 7 (our temporary "
                            "directory never holds a space): __TEMP__ stands outside quotes"))
      << text.str();
  EXPECT_NE(std::string::npos, text.str().find(", 5 ignored\n")) << text.str();
}

TEST(CheckerOutput, FindingLinesHaveTheCompilerForm) {
  const fs::path folder = LayOut({"hash_line", {{"a.exe", Kind::kPe32}}, {}});
  const Result result = Check(folder);
  // The search text starts with a line end and the next one finishes with one. Together they show
  // that the path opens the line and the id in brackets closes it, the form that editors and build
  // tools can jump from.
  EXPECT_NE(std::string::npos,
            result.out.find("\n" + (folder / "Launcher.ini").string() +
                            ":7: error: a line that begins with \"#\" is no "
                            "comment: the reader lists \"# b.exe\" as a key of [Run]"))
      << result.out;
  EXPECT_NE(std::string::npos, result.out.find(" [hash-line]\n"));
}

// What launcher-check prints on standard output for these arguments, run as a
// process of its own.
std::string ToolOutput(const std::string& arguments) {
  std::string out;
  // The command goes through the shell, so the tool's path is put in single quotes to survive
  // blanks. The arguments are passed on as they are given, and the caller has to quote them. Only
  // standard output is caught.
  FILE* pipe = popen((std::string("'") + CHECKER_TOOL + "' " + arguments).c_str(), "r");
  if (pipe == nullptr) return "(not started)";
  char buffer[4096];
  // Appends by count and not as a C string, so a zero byte in the output would not cut it short.
  // The loop ends when a read gives nothing more.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Two processes, each with its own state, print the same bytes, and the
// same as a check made in this process.
TEST(CheckerOutput, TheSameBundleGivesTheSameBytes) {
  const fs::path folder = LayOutExample();
  for (const bool json : {false, true}) {
    const std::string arguments = std::string(json ? "--json " : "") + "'" + folder.string() + "'";
    const std::string first = ToolOutput(arguments);
    EXPECT_NE("", first) << arguments;
    EXPECT_EQ(first, ToolOutput(arguments)) << arguments;
    // Ties the tool to the function that the other tests call: what RunCheck writes here has to be
    // byte for byte what launcher-check prints. It also catches a tool that failed in the same way
    // both times above.
    EXPECT_EQ(first, Check(folder, 0, json).out) << arguments;
  }
}

// ---------------------------------------------------------------------------
// --fix: each fixable fixture loses the fixed findings, and nothing else of
// the file changes: the other lines byte for byte, or with the encoding fixed
// every character of the text as the author meant it.

struct FixRow {
  // One run of --fix on a fixture. A row with an empty fixed list states that the file must stay
  // untouched, and its line and code page then only describe the attempt.
  const char* ini;
  // The test reads only whether this is empty. That the findings named here are really gone
  // follows from left, which has to be the complete list of what a second check reports.
  std::vector<std::string> fixed;  // the findings gone after --fix
  std::vector<std::string> left;   // the findings still there
  std::size_t line;                // the one line changed; 0: the encoding
  unsigned codepage = 0;           // --codepage; 0: none given
  bool unsafe = false;             // fixed with --unsafe-fixes
};

// Splits at LF only, so the CR of a CR LF end stays at the end of its line and is compared with
// it. A change of line ends therefore counts as a change of the line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CheckerFix, FixesTheFindingAndNothingElse) {
  const std::vector<FixRow> rows = {
      {"temp_unquoted", {"temp-unquoted@6"}, {}, 6},
      {"quotes_broken", {"quotes-stripped@6", "temp-unquoted@6"}, {}, 6},
      {"quotes_stripped", {}, {"quotes-stripped@6:warning"}, 6},  // quoted as one: left as it is
      {"utf8", {"encoding@3"}, {}, 0},
      {"utf8_bom", {"encoding@1"}, {}, 0},
      {"ansi", {"encoding@3"}, {}, 0, 1252, true},
      // ANSI text re-encoded only from the code page named, and only as an
      // unsafe fix.
      {"ansi", {}, {"encoding@3:warning"}, 0},
      {"ansi", {}, {"encoding@3:warning"}, 0, 1252},
      {"ansi", {}, {"encoding@3:warning"}, 0, 0, true},
      {"utf16_no_bom", {"encoding@1", "main-missing@BUNDLE", "run-empty@BUNDLE"}, {}, 0},
      {"mixed_line_ends", {}, {"hash-line@7:error"}, 0},
  };
  for (const FixRow& row : rows) {
    const fs::path folder = LayOut({row.ini, {{"a.exe", Kind::kPe32}}, {}});
    const std::string before = ReadText(folder / "Launcher.ini");
    CheckOptions options;
    options.bundleFolder = folder.string();
    options.fix = true;
    // Whether a code page was named is kept apart from its number, because the option has a value
    // of its own when none was given. The "ansi" rows need this: the text is re-encoded only when
    // a page is named and unsafe fixes are allowed, and with either one missing the file stays as
    // it is.
    options.codepageGiven = row.codepage != 0;
    if (row.codepage != 0) options.codepage = row.codepage;
    options.unsafeFixes = row.unsafe;
    std::ostringstream out, err;
    RunCheck(options, out, err);
    EXPECT_EQ("", err.str()) << row.ini;
    const std::string after = ReadText(folder / "Launcher.ini");
    // Checks the folder again from disk, so what counts is the file that --fix wrote and not what
    // the run said about it.
    EXPECT_EQ(Joined(row.left), Joined(FindingsOf(Check(folder, 0, true).out))) << row.ini;
    if (row.fixed.empty()) {
      EXPECT_EQ(before, after) << row.ini;
    } else if (row.line == 0) {
      bool plain = false;
      const std::u16string text = checker::IntendedText(before, 1252, &plain);
      // A file whose encoding is fixed becomes UTF-16 LE with a byte-order mark, FF FE, and then
      // each unit with its low byte first: U+00E9 is written as E9 00. The wanted bytes are built
      // here from the text as meant, so a lost or altered character anywhere in the file fails the
      // comparison.
      std::string wanted = "\xFF\xFE";
      for (const char16_t c : text) {
        wanted += static_cast<char>(c & 0xFF);
        wanted += static_cast<char>(c >> 8);
      }
      EXPECT_EQ(wanted, after) << row.ini;
    } else {
      std::vector<std::string> a = Lines(before), b = Lines(after);
      // The lists are indexed and compared line by line below, so the test has to stop if a line
      // was added or lost.
      ASSERT_EQ(a.size(), b.size()) << row.ini;
      EXPECT_NE(a[row.line - 1], b[row.line - 1]) << row.ini;
      // The changed line was just shown to differ. Blanking it in both lists lets one comparison
      // cover all the others.
      a[row.line - 1] = b[row.line - 1] = "";
      EXPECT_EQ(a, b) << row.ini;
    }
  }
}

// What the fixes make of values, and what they leave alone.
TEST(CheckerFix, ValueFixes) {
  struct Case {
    const char* value;
    const char* id;
    const char* fixed;  // "" : left as it is
  };
  // The reader strips one pair of quotes around a whole value. A value that is nothing but a path
  // therefore gets two pairs, of which one is left for the patch, and a value that begins and ends
  // with quotes of its own gets one more pair around it. A path with a stray quote in it, or a
  // command line quoted as one, is not touched.
  const std::vector<Case> cases = {
      {"/log __TEMP__\\a.log", "temp-unquoted", "/log \"__TEMP__\\a.log\""},
      {"__TEMP__\\a.log", "temp-unquoted", "\"\"__TEMP__\\a.log\"\""},
      {"/l*v __TEMP__\\a.log /q", "temp-unquoted", "/l*v \"__TEMP__\\a.log\" /q"},
      {"LOG=__TEMP__\\a.log", "temp-unquoted", "LOG=\"__TEMP__\\a.log\""},
      {"/log __TEMP__\\a\"b", "temp-unquoted", ""},
      {"\"a b\" \"c\"", "quotes-stripped", "\"\"a b\" \"c\"\""},
      {"'a' 'b'", "quotes-stripped", "''a' 'b''"},
      {"\"/quiet /norestart\"", "quotes-stripped", ""},
  };
  // The same in ANSI text and in UTF-16 LE with a byte-order mark.
  const auto utf16 = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    // Each ASCII character becomes its byte and a zero byte. The zero is added as a character and
    // not as a string literal, which would end at once and add nothing. Text beyond ASCII cannot
    // go through this helper.
    for (const char c : ascii) bytes += std::string(1, c) + '\0';
    return bytes;
  };
  for (const Case& c : cases) {
    const std::string ini = std::string("[Run]\r\na.exe=") + c.value + "\r\n";
    const std::string wanted =
        *c.fixed == 0 ? ini : "[Run]\r\na.exe=" + std::string(c.fixed) + "\r\n";
    std::vector<checker::FixMade> fixes;
    // The finding is made by hand, so the fix is tested without the check. Its id says what to
    // repair and its line says where: the key stands on the second line of the small INI. The
    // message is left empty.
    const std::vector<checker::Finding> finding = {
        {c.id, checker::Severity::kWarning, 2, WindowsBits::kBoth, ""}};
    EXPECT_EQ(wanted, checker::FixedIni(ini, finding, 1252, &fixes)) << c.value;
    EXPECT_EQ(utf16(wanted), checker::FixedIni(utf16(ini), finding, 1252, &fixes)) << c.value;
  }
}

// What the patch receives before and after a fix of __TEMP__ paths, with a
// temporary folder without a blank (T) and one with (S): a fix is made only
// where it gives, with either, what the value gives with T.
TEST(CheckerFix, FixesKeepTheArguments) {
  struct Case {
    const char* name;
    const char* value;
    const char* fixed;  // "" : left as it is
    std::vector<std::string> before;  // the arguments with S, unfixed
    std::vector<std::string> after;   // with S, fixed
  };
  const std::string s = "C:\\Users\\Alex Smith\\AppData\\Local\\Temp";
  // A backslash just before a closing quote would escape it, so the fix doubles the backslashes at
  // the end of a path: "/logdir __TEMP__\" becomes "/logdir "__TEMP__\\"", which the patch
  // receives as one backslash. Backslashes inside the path, before other characters, are left
  // single.
  const std::vector<Case> cases = {
      {"a trailing backslash", "/logdir __TEMP__\\", "/logdir \"__TEMP__\\\\\"",
       {"/logdir", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\"}, {"/logdir", s + "\\"}},
      {"a trailing backslash, more after", "/logdir __TEMP__\\ /next",
       "/logdir \"__TEMP__\\\\\" /next",
       {"/logdir", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\", "/next"},
       {"/logdir", s + "\\", "/next"}},
      {"\\sub\\", "/log __TEMP__\\sub\\ /next", "/log \"__TEMP__\\sub\\\\\" /next",
       {"/log", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\sub\\", "/next"},
       {"/log", s + "\\sub\\", "/next"}},
      {"two backslashes", "/d __TEMP__\\\\", "/d \"__TEMP__\\\\\\\\\"",
       {"/d", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\\\"}, {"/d", s + "\\\\"}},
      {"a file", "/log __TEMP__\\a.log", "/log \"__TEMP__\\a.log\"",
       {"/log", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\a.log"}, {"/log", s + "\\a.log"}},
      {"existing quotes", "/a \"__TEMP__\\x y\" /b __TEMP__\\c\\",
       "/a \"__TEMP__\\x y\" /b \"__TEMP__\\c\\\\\"",
       {"/a", s + "\\x y", "/b", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\c\\"},
       {"/a", s + "\\x y", "/b", s + "\\c\\"}},
      {"escaped quotes around", "/m \\\"hi\\\" /log __TEMP__\\a.log",
       "/m \\\"hi\\\" /log \"__TEMP__\\a.log\"",
       {"/m", "\"hi\"", "/log", "C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\a.log"},
       {"/m", "\"hi\"", "/log", s + "\\a.log"}},
      // Inside quotes by the parser's count, outside by a plain count of
      // quotes: the fix would split the argument, and is not made.
      {"an escaped quote inside quotes", "/m \"a\\\" __TEMP__\\y b\"", "",
       {"/m", "a\" " + s + "\\y b"}, {"/m", "a\" " + s + "\\y b"}},
      {"a whole value in quotes", "__TEMP__\\a\\", "\"\"__TEMP__\\a\\\\\"\"",
       {"C:\\Users\\Alex", "Smith\\AppData\\Local\\Temp\\a\\"}, {s + "\\a\\"}},
  };
  // Gives the arguments a patch would get from a value when the temporary folder has a blank in
  // its path. An unquoted path falls into two arguments here, "C:\Users\Alex" and the rest.
  const auto split = [&](const std::string& value) {
    std::vector<std::string> out;
    for (const std::u16string& a : checker::PatchArguments(FromUtf8(value), FromUtf8(s))) {
      out.push_back(Utf8(a));
    }
    return out;
  };
  // The same with a temporary folder without a blank. There an unquoted path already arrives
  // whole, so this list is what the author of the value must have seen and what a fix has to
  // preserve.
  const auto plainSplit = [&](const std::string& value) {
    std::vector<std::string> out;
    for (const std::u16string& a : checker::PatchArguments(FromUtf8(value), checker::kTempWithoutBlank)) {
      out.push_back(Utf8(a));
    }
    return out;
  };
  for (const Case& c : cases) {
    const std::string ini = std::string("[Run]\r\na.exe=") + c.value + "\r\n";
    std::vector<checker::FixMade> fixes;
    const std::vector<checker::Finding> finding = {
        {"temp-unquoted", checker::Severity::kWarning, 2, WindowsBits::kBoth, ""}};
    const std::string got = checker::FixedIni(ini, finding, 1252, &fixes);
    // For a value left as it is, the wanted text is the value itself, and the row's before and
    // after lists are equal.
    const std::string fixed = *c.fixed == 0 ? c.value : c.fixed;
    EXPECT_EQ("[Run]\r\na.exe=" + fixed + "\r\n", got) << c.name;
    EXPECT_EQ(Joined(c.before), Joined(split(c.value))) << c.name;
    // The reader drops a pair of quotes around the whole value.
    const bool whole = fixed.size() > 1 && fixed[0] == '"' && fixed.back() == '"';
    const std::string read = whole ? fixed.substr(1, fixed.size() - 2) : fixed;
    EXPECT_EQ(Joined(c.after), Joined(split(read))) << c.name;
    // On a folder without a blank the value worked before, so the fix may not change a single
    // argument there.
    EXPECT_EQ(Joined(plainSplit(c.value)), Joined(plainSplit(read))) << c.name;
  }
}

// Value fixes in ANSI text beyond ASCII: made in the text of the code page
// named (0x95 0x5C is one character in 932, its second byte no backslash),
// and not at all where none is named.
TEST(CheckerFix, ValueFixesInAnsiText) {
  struct Case {
    const char* name;
    std::string value;     // bytes
    unsigned codepage;     // 0: none named
    std::u16string fixed;  // u"": left as it is
  };
  // In the first row the last byte, 0x5C, is the second half of one character in code page 932.
  // Read byte by byte it would look like a final backslash and be doubled, and the character would
  // be destroyed. The 1252 row does end in a backslash and has it doubled. The literals are split
  // before "e" because it would otherwise be read as another digit of the hex escape.
  const std::vector<Case> cases = {
      {"932, a second byte 0x5C", "/log __TEMP__\\\x95\x5C", 932,
       u"/log \"__TEMP__\\\u8868\""},
      {"932 not named", "/log __TEMP__\\\x95\x5C", 0, u""},
      {"1252", "/log __TEMP__\\Gr\xF6\xDF" "e\\", 1252,
       u"/log \"__TEMP__\\Gr\u00F6\u00DF" "e\\\\\""},
      {"1252 not named", "/log __TEMP__\\Gr\xF6\xDF" "e\\", 0, u""},
  };
  for (const Case& c : cases) {
    const std::string ini = "[Run]\r\na.exe=" + c.value + "\r\n";
    const std::vector<checker::Finding> findings = {
        {"encoding", checker::Severity::kWarning, 2, WindowsBits::kBoth, ""},
        {"temp-unquoted", checker::Severity::kWarning, 2, WindowsBits::kBoth, ""}};
    std::vector<checker::FixMade> fixes;
    // Where no page is named, 1252 is still handed over, but the last argument says that nobody
    // chose it. The file then has to come back unchanged, even though its bytes could be read in
    // that page.
    const std::string got = checker::FixedIni(ini, findings, c.codepage == 0 ? 1252 : c.codepage,
                                              &fixes, c.codepage != 0);
    std::string wanted = ini;
    if (!c.fixed.empty()) {
      // Once the text is read in a named page, the whole file is written as UTF-16 LE with its
      // mark, not only the repaired line. The wanted bytes are built the same way, low byte first.
      wanted = "\xFF\xFE";
      for (const char16_t u : u"[Run]\r\na.exe=" + c.fixed + u"\r\n") {
        wanted += static_cast<char>(u & 0xFF);
        wanted += static_cast<char>(u >> 8);
      }
    }
    EXPECT_EQ(wanted, got) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Bad input: a one-line message and exit status 2, or a finding; never a
// crash or a hang.

struct BadInput {
  const char* name;
  std::string ini;  // empty: no Launcher.ini
  int status;
  const char* message;  // part of the one line on stderr, for status 2
};

TEST(CheckerBadInput, OneLineAndStatus) {
  // A file that is empty or full of odd bytes is still checked and gives findings, status 1; only
  // one too large to read or missing altogether stops the check with status 2. The binary text is
  // built with its length because it contains zero bytes. "\x7f" stands apart from "ELF" because E
  // is a hex digit and would be drawn into the escape.
  const std::vector<BadInput> cases = {
      {"empty", "\0", 1, ""},
      {"binary",
       std::string("\x7f"
                   "ELF\x01\x02\x00\x00\xff\xfe\x00[x]\n",
                   14),
       1, ""},
      {"huge", std::string(20u << 20, 'x'), 2, "more than the checker reads"},
      {"no ini", "", 2, "no Launcher.ini"},
  };
  for (const BadInput& c : cases) {
    const fs::path folder = FreshFolder(std::string("bad-") + c.name);
    // An ini without characters means that no file is written, so the row for an existing file of
    // length 0 is recognised by its name.
    if (std::string(c.name) == "empty") {
      WriteText(folder / "Launcher.ini", "");
    } else if (!c.ini.empty()) {
      WriteText(folder / "Launcher.ini", c.ini);
    }
    const Result result = Check(folder);
    EXPECT_EQ(c.status, result.status) << c.name << ": " << result.err;
    if (c.status == 2) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << c.name << ": " << result.err;
      // Counting the line ends shows that the message is exactly one line, and with the next
      // check, that no part of a report was printed before the check gave up.
      EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << c.name;
      EXPECT_EQ("", result.out) << c.name;
    }
  }
}

TEST(CheckerBadInput, NoFolderOrNoFolderAtAll) {
  const fs::path base = FreshFolder("bad-folder");
  EXPECT_EQ(2, Check(base / "missing").status);
  WriteText(base / "file", "x");
  const Result notFolder = Check(base / "file");
  EXPECT_EQ(2, notFolder.status);
  EXPECT_NE(std::string::npos, notFolder.err.find("not a folder"));
  // Here the name exists but is a folder, which opening and reading would treat differently from a
  // missing file. It too has to end with status 2.
  fs::create_directories(base / "ini-folder" / "Launcher.ini");
  EXPECT_EQ(2, Check(base / "ini-folder").status);
}

TEST(CheckerBadInput, UnreadableOrUnopenableFiles) {
  const fs::path folder = FreshFolder("bad-unreadable");
  // A pipe is never opened (reading it would block); as root, a file without
  // permissions could still be read, so the pipe stands for an unreadable one.
  ASSERT_EQ(0, mkfifo((folder / "Launcher.ini").c_str(), 0600));
  const Result pipe = Check(folder);
  EXPECT_EQ(2, pipe.status);
  EXPECT_NE(std::string::npos, pipe.err.find("Launcher.ini cannot be read (not a regular file)"))
      << pipe.err;

  // The pipe now stands in for a patch, not for the INI. One file that cannot be read is only a
  // finding, so the check must go on and give its report. This bundle is finished with before the
  // layout below, which reuses and empties the same folder.
  const fs::path other = LayOut({"one_patch", {}, {}});
  ASSERT_EQ(0, mkfifo((other / "a.exe").c_str(), 0600));
  const Result patch = Check(other);
  EXPECT_NE(2, patch.status) << patch.err;

  // Root may read a file whatever its permissions say, so under root the check would succeed and
  // this part could not show the refusal. It runs for other users only.
  if (geteuid() != 0) {
    const fs::path locked = LayOut({"one_patch", {{"a.exe", Kind::kPe32}}, {}});
    fs::permissions(locked / "Launcher.ini", fs::perms::none);
    const Result denied = Check(locked);
    EXPECT_EQ(2, denied.status);
    EXPECT_NE(std::string::npos, denied.err.find("cannot be read (permission denied)")) << denied.err;
    fs::permissions(locked / "Launcher.ini", fs::perms::owner_all);
  }
}

}  // namespace
