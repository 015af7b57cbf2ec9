// The run preview on the host: the machine description's reading and its
// errors, and whole previews of small bundles written to a temporary folder.
#include "checker/preview/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../checker/pe_fixture.h"
#include "checker/core/check.h"
#include "checker/preview/machine_description.h"
#include "checker/core/text_utf.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The two images are built once, during static initialization, and the tests write the same bytes
// under whatever name a case needs: a.exe, mf.exe or Launcher.exe. 0x14c is the PE machine type of
// x86 and 0x8664 that of x64, so the choice decides on which Windows the file can start.
const std::string kProgram32 = pe_fixture::MakePe(0x14c, false);
const std::string kProgram64 = pe_fixture::MakePe(0x8664, false);

// Gives a test a folder of its own: bundle/ holds the files under preview, while machine.ini and
// out.log lie beside it, so neither counts as a file of the bundle. A test first writes its files
// with File and Machine, then runs Preview or Text, which leave their results in status_ and err_.
// The members are public because the lambdas in BadInputIsOneLineAndExitTwo reach them through a
// plain PreviewTest pointer, which protected members would not allow.
class PreviewTest : public ::testing::Test {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    // Without TMPDIR the folder goes to /tmp. The tick count of the steady clock is part of the
    // name, so that tests run one after another do not find files left by an earlier one.
    root_ = fs::path(base != nullptr ? base : "/tmp") /
            ("preview-test-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root_ / "bundle");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps \r\n, NUL and non-ASCII bytes as given. An existing file of the same name is
  // replaced, but other files stay, so a loop that needs a fresh bundle has to empty the folder
  // itself. The stream is a temporary, closed at the end of the statement, so the bytes are on
  // disk before a preview reads them.
  void File(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / "bundle" / name, std::ios::binary) << bytes;
  }
  // Returns the path to hand to Preview or Text. The name is fixed, so a second call replaces the
  // first description. It lies in root_, which is also where a relative ExistingLog is looked up,
  // as the test of the earlier log shows.
  std::string Machine(const std::string& text) {
    const fs::path path = root_ / "machine.ini";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Runs the preview; the JSON document, or null with the status in status_.
  Json Preview(const std::string& machine = "", bool withLog = false) {
    PreviewOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    // An empty string means no description at all, which gives the default machine; it is not
    // looked up as a file name.
    options.machineFile = machine;
    options.json = true;
    if (withLog) options.logFile = (root_ / "out.log").string();
    std::ostringstream out, err;
    status_ = RunPreview(options, out, err);
    err_ = err.str();
    // A failed run prints nothing to out, and parsing empty text would throw. The null document
    // has no keys to look up, so a test asserts on status_ before it indexes the result.
    if (status_ != 0) return Json();
    return Json::parse(out.str());
  }
  // The same run as Preview but with the readable report instead of JSON. Whatever was printed
  // comes back even when the run fails, so status_ has to be checked here too.
  std::string Text(const std::string& machine = "") {
    PreviewOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    options.machineFile = machine;
    std::ostringstream out, err;
    status_ = RunPreview(options, out, err);
    err_ = err.str();
    return out.str();
  }
  // Reads the copy of the log that Preview writes when withLog is true. If no such file was
  // written the stream does not open and the result is an empty string, so a comparison with
  // expected text fails rather than the read itself.
  std::string LogFile() {
    std::ifstream file(root_ / "out.log", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  fs::path root_;
  // Starts at a value that is neither success (0) nor bad input (2), so a check made before a run
  // cannot pass by accident.
  int status_ = -1;
  std::string err_;
};

// One bundle for both kinds of Windows: [Run64] and [Run32] name different patches and share
// sharedrt.exe, which [Run] lists once more with parameters. MarrowfenViewer9 stands without an
// equals sign and still counts as a key of its section. Either key under [Marrowfen 9] is enough
// to make the application installed: one test describes a machine with only the viewer, another
// with only the suite.
const char kExampleIni[] =
    "[Main]\r\nPatchBranding=Marrowfen 9 Update\r\nBranding=Marrowfen\r\n"
    "[Run64]\r\nmf9upd64.exe=/quiet /log __TEMP__\\mf9upd64.log\r\nsharedrt.exe=\r\n"
    "[Run32]\r\nmf9upd32.exe=/quiet /log __TEMP__\\mf9upd32.log\r\nsharedrt.exe=\r\n"
    "[Run]\r\nsharedrt.exe=/silent\r\n"
    "[Apps]\r\nmf9upd64.exe=Marrowfen 9\r\nmf9upd32.exe=Marrowfen 9\r\nsharedrt.exe=Shared Runtime "
    "3\r\n"
    "[Marrowfen 9]\r\nMarrowfenSuite9=1\r\nMarrowfenViewer9\r\n";

}  // namespace

// --- The machine description ------------------------------------------------------

TEST(MachineDescription, ReadsEverySectionWithCommentsAfterValues) {
  // Packs the variations into one text: notes after a value and after a section header, Title and
  // ok in other letter case, hexadecimal and negative exit codes, and answers written in reverse
  // order.
  const std::string text =
      "; a machine\r\n[Machine]\r\nWindows=32   ; "
      "native\r\nTemp=C:\\Temp\\X\\\r\nFolder=D:\\Bundle\r\n"
      "Launcher=32\r\n[Installed]  ; keys\r\n{90160000-0011-0000-1000-0000000FF1CE}=32\r\nQuadrel "
      "4=64\r\n"
      "[Windows]\r\nFENWARD$MAIN=class\r\nGlyphmill Enterprise 7.3=Title\r\n"
      "[Util]\r\nIsRunning=1\r\nTerminate=-1\r\n[ExitCodes]\r\nmf.exe=3010\r\ncrash.exe="
      "0xC0000005\r\n"
      "neg.exe=-1\r\n[Answers]\r\n2=Cancel\r\n1=ok\r\n";
  MachineDescription d;
  DescriptionError error;
  ASSERT_TRUE(ParseMachineDescription(text, ".", &d, &error))
      << error.line << ": " << error.message;
  EXPECT_EQ(32, d.windows);
  EXPECT_EQ(32, d.launcher);
  // Temp was written with its final backslash and keeps just that one, while Folder was written
  // without and gets one added, so both can be put directly before a file name.
  EXPECT_EQ(u"C:\\Temp\\X\\", d.temp);
  EXPECT_EQ(u"D:\\Bundle\\", d.folder);
  ASSERT_TRUE(d.installed.has_value());
  ASSERT_EQ(2u, d.installed->size());
  EXPECT_EQ(u"{90160000-0011-0000-1000-0000000FF1CE}", (*d.installed)[0].name);
  EXPECT_EQ(64, (*d.installed)[1].view);
  ASSERT_EQ(2u, d.openWindows.size());
  // The word after the equals sign decides which field is filled: class puts the name in
  // className, title in title.
  EXPECT_EQ(u"FENWARD$MAIN", d.openWindows[0].className);
  EXPECT_EQ(u"Glyphmill Enterprise 7.3", d.openWindows[1].title);
  EXPECT_EQ(1, d.utilIsRunning);
  EXPECT_EQ(-1, d.utilTerminate);
  ASSERT_EQ(3u, d.exitCodes.size());
  EXPECT_EQ(3010u, d.exitCodes[0].code);
  EXPECT_EQ(0xC0000005u, d.exitCodes[1].code);
  // Exit codes are unsigned 32-bit values, so -1 wraps to 0xFFFFFFFF. The answers of Util.dll
  // above stay signed, which is why Terminate=-1 is read back as -1.
  EXPECT_EQ(0xFFFFFFFFu, d.exitCodes[2].code);
  // The number of the key gives the order, not the line: 2=Cancel comes first in the text, yet the
  // result is OK (true) for the first box and Cancel (false) for the second.
  EXPECT_EQ((std::vector<bool>{true, false}), d.answers);
}

TEST(MachineDescription, ReadsTheExampleWithItsNotes) {
  // Unlike the text of the test above, this one ends its lines with a bare \n and pads the notes
  // with blanks. Several notes contain colons, commas, backslashes or an apostrophe, none of which
  // may leak into a value or be taken as a key.
  const std::string text =
      "[Machine]\n"
      "Windows=64                 ; native architecture: 64 or 32 (default 64)\n"
      "Temp=C:\\Users\\Pat\\AppData\\Local\\Temp\\   ; what the temporary directory is\n"
      "Folder=C:\\Patches\\         ; where the bundle lies on that machine\n"
      "[Installed]                ; uninstall key names present below ...\\Uninstall, and in which "
      "view\n"
      "{90160000-0011-0000-1000-0000000FF1CE}=32\n"
      "Quadrel 4=64\n"
      "[Windows]                  ; open top-level windows: a class name or a title\n"
      "FENWARD$MAIN=class\n"
      "Glyphmill Enterprise 7.3=title\n"
      "[Util]                     ; answers of Util.dll's two functions\n"
      "IsRunning=1\n"
      "Terminate=0\n"
      "[ExitCodes]                ; exit code of a patch, by its key (default 0)\n"
      "mf9upd64.exe=3010\n"
      "[Answers]                  ; answers to the boxes that ask, in order: OK or Cancel\n"
      "1=OK\n";
  MachineDescription d;
  DescriptionError error;
  ASSERT_TRUE(ParseMachineDescription(text, ".", &d, &error))
      << error.line << ": " << error.message;
  // The value stops at its last backslash: the blanks between it and the semicolon go together
  // with the note.
  EXPECT_EQ(u"C:\\Users\\Pat\\AppData\\Local\\Temp\\", d.temp);
  EXPECT_EQ(2u, d.installed->size());
  EXPECT_EQ(2u, d.openWindows.size());
  ASSERT_EQ(1u, d.exitCodes.size());
  EXPECT_EQ(3010u, d.exitCodes[0].code);
  EXPECT_EQ(std::vector<bool>{true}, d.answers);
}

TEST(MachineDescription, AnEmptyFileIsTheDefaultMachine) {
  MachineDescription d;
  DescriptionError error;
  ASSERT_TRUE(ParseMachineDescription("", ".", &d, &error));
  EXPECT_EQ(64, d.windows);
  // A missing section and an empty one mean different things. Without [Installed] the optional
  // stays empty and the listed keys count as present; with an empty [Installed] nothing is
  // installed, which the quiet run "not installed" relies on to reach 1642.
  EXPECT_FALSE(d.installed.has_value()) << "no [Installed]: every listed key is present";
  EXPECT_EQ(u"C:\\Patches\\", d.folder);
}

// The table of docs/preview.md gives the sections and keys of the reader's
// table: a row for each section, each key of [Machine] in the table's order,
// each named key of another section in its section's row, and no other.
TEST(MachineDescription, TheGuidesTableIsTheReadersTable) {
  // PREVIEW_DOCS is a path given by the build. If the file cannot be opened the loop reads nothing
  // and the check that rows is not empty fails, so a wrong path cannot pass as agreement.
  std::ifstream in(PREVIEW_DOCS);
  std::vector<std::pair<std::string, std::string>> rows;  // section, key cell
  for (std::string line; std::getline(in, line);) {
    // Takes the first two cells of a table row. For "| `Machine` | `Windows` | ..." the name
    // begins at 3 and its closing backtick is at 10, so the key cell begins at 14 and runs to the
    // next " | ", giving "`Windows`" with its backticks. If no further bar follows, the
    // subtraction leaves a huge length and substr stops at the end of the line.
    if (line.compare(0, 3, "| `") != 0) continue;
    const std::size_t end = line.find("` | ", 3);
    if (end == std::string::npos) continue;
    const std::size_t cell = end + 4;
    rows.push_back({line.substr(3, end - 3), line.substr(cell, line.find(" | ", cell) - cell)});
  }
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> machineKeys, documented;
  for (const auto& [section, key] : rows) {
    if (section == "Machine") documented.push_back(key);
    bool known = false;
    for (const DescriptionField& field : DescriptionFields())
      known = known || section == field.section;
    EXPECT_TRUE(known) << "[" << section << "] is in the guide, not in the reader's table";
  }
  // The other direction: a field of the reader must have a row in the guide. The backticks are
  // added to the key because the cells keep theirs, and they also stop a key from matching inside
  // a longer one.
  for (const DescriptionField& field : DescriptionFields()) {
    if (std::string(field.section) == "Machine")
      machineKeys.push_back(std::string("`") + field.key + "`");
    bool shown = false;
    for (const auto& [section, key] : rows) {
      // An empty key marks a section whose keys are free names, such as a list of files; for it
      // any row of the section will do.
      shown = shown || (section == field.section &&
                        (*field.key == '\0' || key.find(std::string("`") + field.key + "`") !=
                                                    std::string::npos));
    }
    EXPECT_TRUE(shown) << "[" << field.section << "] " << field.key << ": no row in the guide";
  }
  // Compares whole vectors, so order, repetition and extra words in a [Machine] key cell count.
  // Moving a key in the reader's table means moving its row in the guide as well.
  EXPECT_EQ(machineKeys, documented);
}

TEST(MachineDescription, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"[Machine]\nWindows=64\n[Registry]\nx=1\n", 3, "unknown section [Registry]"},
      {"[Installed]\nA=32\nB=48\n", 3, "write 32 or 64"},
      {"[ExitCodes]\na.exe=0\nb.exe=three\n", 3, "no 32-bit number"},
      {"[ExitCodes]\nb.exe=99999999999\n", 2, "no 32-bit number"},
      {"[Machine]\nWindows=86\n", 2, "write 64 or 32"},
      {"[Machine]\nColour=blue\n", 2, "unknown key \"Colour\""},
      {"[Machine]\nTemp=Temp\n", 2, "full Windows path"},
      {"[Util]\nIsRunning=yes\n", 2, "no 32-bit number"},
      {"[Windows]\nFENWARD$MAIN=klass\n", 2, "write class or title"},
      {"[Answers]\n1=Yes\n", 2, "write OK or Cancel"},
      {"[Answers]\n1=OK\n3=OK\n", 1, "answer 2 is missing"},
      {"[Answers]\nfirst=OK\n", 2, "number them"},
      {"Windows=64\n[Machine]\n", 1, "outside any section"},
      {"[Machine]\nWindows\n", 2, "has no value"},
      {"[Util]\n[util]\n", 2, "written twice"},
      {"[Machine]\r\nExistingLog=no-such-file.log\r\n", 2, "cannot read"},
      {"[Installed]\nGood=32\nBad\\\\Name=32\n", 3, "cannot be a registry key name"},
      // Not UTF-8: an ANSI file beyond ASCII, its line counted as editors do.
      {"[Installed]\r\nGood=32\r\nTessaline \xC9" "dition=32\r\n", 3, "byte 0xC9 is no UTF-8"},
      {"[Installed]\rGood=32\r\rTessaline \xC9" "dition=32\r", 4, "byte 0xC9 is no UTF-8"},
      {"\xEF\xBB\xBF[Installed]\nA\xFF=32\n", 2, "byte 0xFF is no UTF-8"},
      {"[Associations]\n.msp=msiexec.exe /p \"%1\" %*\nmsi=x\n", 3, "is no file type"},
  };
  for (const Case& c : cases) {
    // Both objects are fresh for each case, so a line or message left by the case before cannot
    // satisfy the checks.
    MachineDescription d;
    DescriptionError error;
    EXPECT_FALSE(ParseMachineDescription(c.text, "/nonexistent", &d, &error)) << c.text;
    EXPECT_EQ(c.line, error.line) << c.text << " -> " << error.message;
    // The message needs only to contain the phrase, so its wording around it may change without
    // touching the table.
    EXPECT_NE(std::string::npos, error.message.find(c.says)) << c.text << " -> " << error.message;
  }
}

TEST(MachineDescription, ReadsUtf8WithOrWithoutAMarkAndUtf16) {
  const std::u16string name = u"Tessaline \u00C9dition \u0416";
  const std::string utf8 = "[Installed]\r\nTessaline \xC3\x89" "dition \xD0\x96=32\r\n";
  // Built by hand as little-endian UTF-16: the mark FF FE, then the low byte of each unit before
  // the high one, so U+0416 becomes 16 04. The braces in std::string{c, '\0'} matter: they make a
  // string of two characters, while parentheses would mean a count and a fill character.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[Installed]\r\n") ) utf16 += std::string{c, '\0'};
  for (char16_t c : name) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  for (char c : std::string("=32\r\n")) utf16 += std::string{c, '\0'};
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8 without a mark (Notepad's default)", utf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 with a mark", utf16},
  };
  for (const auto& [what, bytes] : files) {
    MachineDescription d;
    DescriptionError error;
    ASSERT_TRUE(ParseMachineDescription(bytes, ".", &d, &error)) << what << ": " << error.message;
    ASSERT_EQ(1u, d.installed->size()) << what;
    EXPECT_EQ(name, (*d.installed)[0].name) << what;
  }
}

// The reader gives the first of two keys of the same name; so does the
// description, in every section where a key names one thing.
TEST(MachineDescription, TheFirstOfTwoKeysCounts) {
  MachineDescription d;
  DescriptionError error;
  // Names are compared without regard to case, so windows=64 is a second Windows and A.EXE a
  // second a.exe; both are dropped. A repeated key is no error, unlike a repeated section, which
  // ErrorsNameTheirLine expects to be refused.
  ASSERT_TRUE(ParseMachineDescription("[Machine]\nWindows=32\nwindows=64\n[Util]\nIsRunning=1\n"
                                      "IsRunning=2\n[ExitCodes]\na.exe=3010\nA.EXE=1603\n",
                                      ".", &d, &error))
      << error.message;
  EXPECT_EQ(32, d.windows);
  EXPECT_EQ(1, d.utilIsRunning);
  ASSERT_EQ(1u, d.exitCodes.size());
  EXPECT_EQ(3010u, d.exitCodes[0].code);
}

// --- Whole previews -------------------------------------------------------------

TEST_F(PreviewTest, StopsOnACancelledPatchAnsweredOk) {
  File("Launcher.ini", kExampleIni);
  File("mf9upd64.exe", kProgram32);
  File("sharedrt.exe", kProgram32);
  // The box asks whether to cancel the whole installation, so OK means stop. mf9upd64.exe ends
  // with 1602, the one answer is OK, and sharedrt.exe is therefore not started: one box, one
  // start, and stopped is true.
  const Json doc =
      Preview(Machine("[Installed]\nMarrowfenViewer9=32\n[ExitCodes]\nmf9upd64.exe=1602\n"
                      "[Answers]\n1=OK\n"),
              true);
  ASSERT_EQ(0, status_) << err_;
  ASSERT_EQ(1u, doc["boxes"].size());
  EXPECT_EQ("Marrowfen 9 Update", doc["boxes"][0]["caption"]);
  EXPECT_EQ(
      "Do you agree to cancel the installation? None of the Marrowfen components will be patched.",
      doc["boxes"][0]["text"]);
  EXPECT_EQ("OK,Cancel", doc["boxes"][0]["buttons"]);
  EXPECT_EQ("warning", doc["boxes"][0]["icon"]);
  EXPECT_EQ("OK", doc["boxes"][0]["answer"]);
  ASSERT_EQ(1u, doc["starts"].size());
  EXPECT_EQ("C:\\Patches\\mf9upd64.exe", doc["starts"][0]["path"]);
  EXPECT_EQ("/quiet /log C:\\Users\\Pat\\AppData\\Local\\Temp\\mf9upd64.log",
            doc["starts"][0]["parameters"]);
  EXPECT_EQ(1602, doc["starts"][0]["exit_code"]);
  EXPECT_EQ("D", doc["way_out"]["id"]);
  EXPECT_TRUE(doc["way_out"]["stopped"]);
  const std::string log = LogFile();
  EXPECT_EQ(doc["log"]["text"], log) << "the log's bytes are ASCII here, so text and bytes agree";
  // The log writes the application's name in lower case, although the bundle spells it Marrowfen
  // 9, so the searched text is lower case as well.
  EXPECT_NE(std::string::npos, log.find("         marrowfen 9 installed - FALSE\r\n"));
  EXPECT_NE(std::string::npos, log.find("      User pressed OK. Exiting...\r\n<< wWinMain\r\n"));
}

TEST_F(PreviewTest, WaysOutAndStops) {
  struct Case {
    const char* what;
    const char* ini;  // null: no Launcher.ini
    const char* machine;
    const char* wayOut;
    bool stopped;
    std::size_t boxes, starts;
  };
  // The box counts tell the endings apart. An open window shows one box and starts nothing. A
  // complete run shows its summary as the one box. Exit code 1603 stops at a.exe, so b.exe is not
  // started and no summary appears. With 1602 and no answer given, the question counts as Cancel,
  // the run goes on, and the summary makes the second box.
  const Case cases[] = {
      {"no Launcher.ini", nullptr, "", "A", false, 0, 0},
      {"no run keys", "[Main]\r\n[Run32]\r\na.exe=\r\n", "", "B", false, 0, 0},
      {"a window open", "[Run64]\r\na.exe=\r\n[Apps]\r\na.exe=Tessaline 17\r\n",
       "[Windows]\nTessaline17_MainWnd_Class=class\n", "C", false, 1, 0},
      {"every entry patched", "[Run64]\r\na.exe=\r\nb.exe=\r\n", "", "D", false, 1, 2},
      {"an exit code outside the table", "[Run64]\r\na.exe=\r\nb.exe=\r\n",
       "[ExitCodes]\na.exe=1603\n", "D", true, 0, 1},
      {"a 1602 answered by nobody", "[Run64]\r\na.exe=\r\n", "[ExitCodes]\na.exe=1602\n", "D",
       false, 2, 1},
  };
  for (const Case& c : cases) {
    // File only adds or replaces, so without this a Launcher.ini from one case would still be
    // there for a case that must have none.
    fs::remove_all(root_ / "bundle");
    fs::create_directories(root_ / "bundle");
    if (c.ini != nullptr) File("Launcher.ini", c.ini);
    File("a.exe", kProgram32);
    File("b.exe", kProgram32);
    const Json doc = Preview(*c.machine ? Machine(c.machine) : "");
    ASSERT_EQ(0, status_) << c.what << ": " << err_;
    EXPECT_EQ(c.wayOut, doc["way_out"]["id"]) << c.what;
    EXPECT_EQ(c.stopped, doc["way_out"]["stopped"]) << c.what;
    EXPECT_EQ(c.boxes, doc["boxes"].size()) << c.what;
    EXPECT_EQ(c.starts, doc["starts"].size()) << c.what;
    // An ordinary run reports 0 even where it stopped early; the result codes in
    // QuietRunsGiveTheLaunchersExitCodeAndTrace belong to quiet runs.
    EXPECT_EQ(0, doc["exit_code"]) << c.what;
  }
}

TEST_F(PreviewTest, WithoutLauncherIniTheLogHoldsFiveLines) {
  File("Launcher.exe", kProgram32);
  const Json doc = Preview("", true);
  ASSERT_EQ(0, status_) << err_;
  // The comparison covers the whole log, so an added line or another line ending in an ordinary
  // run shows up here. Both paths are formed from the default bundle folder, whether or not the
  // files exist.
  EXPECT_EQ(
      ">> wWinMain\r\n      Ini file path : C:\\Patches\\Launcher.ini\r\n"
      "      Util dll file path : C:\\Patches\\Util.dll\r\n"
      "      There is no INI-file, or the program cannot access it: C:\\Patches\\Launcher.ini\r\n"
      "<< wWinMain\r\n",
      LogFile());
  EXPECT_TRUE(doc["boxes"].empty());
}

TEST_F(PreviewTest, TheDefaultMachineHasEveryTestedApplicationInstalled) {
  // "pdf" is looked for in the 64-bit view, "marrowfen" in the 32-bit one.
  File("Launcher.ini",
       "[Run64]\r\nmf.exe=\r\npdf.exe=\r\n[Apps]\r\nmf.exe=Marrowfen 9\r\npdf.exe=PDF Writer 5\r\n"
       "[Marrowfen 9]\r\nMf9\r\n[PDF Writer 5]\r\nPdf5\r\n");
  File("mf.exe", kProgram32);
  File("pdf.exe", kProgram32);
  // No description is passed, so Mf9 and Pdf5 are found in whichever view the launcher asks for,
  // both patches start, and the summary names both applications.
  const Json doc = Preview();
  ASSERT_EQ(0, status_) << err_;
  EXPECT_EQ(2u, doc["starts"].size());
  EXPECT_TRUE(doc["machine"]["installed_by_default"]);
  ASSERT_EQ(1u, doc["boxes"].size());
  EXPECT_EQ(
      "Patch has been applied successfully for 2 component(s): \n- Marrowfen 9\n- PDF Writer 5\n",
      doc["boxes"][0]["text"]);
}

TEST_F(PreviewTest, ThirtyTwoBitWindowsReadsRun32AndHasOneView) {
  File("Launcher.ini", kExampleIni);
  File("mf9upd32.exe", kProgram32);
  File("sharedrt.exe", kProgram64);
  // The key is described in the 64-bit view and is still found, since a 32-bit Windows has just
  // one view. mf9upd32.exe being the first start shows that [Run32] was read instead of [Run64].
  const Json doc = Preview(Machine("[Machine]\nWindows=32\n[Installed]\nMarrowfenSuite9=64\n"));
  ASSERT_EQ(0, status_) << err_;
  // A failed start is listed among the starts as well, with started set to false; the size alone
  // does not say how many programs ran.
  ASSERT_EQ(2u, doc["starts"].size());
  EXPECT_EQ("C:\\Patches\\mf9upd32.exe", doc["starts"][0]["path"]);
  EXPECT_TRUE(doc["starts"][0]["started"]);
  // A 64-bit program does not start on 32-bit Windows: the shell says so.
  EXPECT_FALSE(doc["starts"][1]["started"]);
  ASSERT_EQ(1u, doc["boxes"].size());
  EXPECT_EQ("shell", doc["boxes"][0]["shown_by"]);
  EXPECT_TRUE(doc["way_out"]["stopped"]);
  EXPECT_NE(std::string::npos,
            doc["log"]["text"].get<std::string>().find("Windows error code: 216"));
}

TEST_F(PreviewTest, BoxesThatAskGetCancelWhenTheAnswersRunOut) {
  File("Launcher.ini", "[Main]\r\nBranding=B\r\n[Run64]\r\na.exe=\r\nb.exe=\r\n");
  File("a.exe", kProgram32);
  File("b.exe", kProgram32);
  const std::string text =
      Text(Machine("[ExitCodes]\na.exe=1602\nb.exe=1602\n[Answers]\n1=Cancel\n"));
  ASSERT_EQ(0, status_) << err_;
  // The line break after Cancel keeps this from matching the "(no answer left)" form, so it finds
  // the described answer. The second search begins there, which also checks the order: Cancel lets
  // the run go on to b.exe, whose question then finds the answers used up.
  const std::size_t first = text.find("answer: Cancel\n");
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_NE(std::string::npos, text.find("answer: Cancel (no answer left)", first)) << text;
  EXPECT_NE(std::string::npos, text.find("Way out: D: ")) << text;
}

TEST_F(PreviewTest, UtilDllIsAskedWhenItsArchitectureAndExportsFit) {
  struct Case {
    const char* what;
    std::string dll;
    bool loaded;
    std::size_t calls;
    const char* wayOut;
  };
  // Both exports are needed before either is called: with fnTerminateHL missing the library loads,
  // but the count of calls stays 0. A 64-bit library cannot load into a 32-bit process, and plain
  // text is no library. Without an answer from the library the run goes on and ends at D; with
  // both functions, IsRunning=1 and Terminate=0 lead to C after two calls.
  const Case cases[] = {
      {"32-bit, both exports",
       pe_fixture::MakePe(0x14c, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"}), true, 2, "C"},
      {"32-bit, no fnTerminateHL", pe_fixture::MakePe(0x14c, true, 2, {"fnIsRunInsofHL"}), true, 0,
       "D"},
      {"64-bit beside the 32-bit launcher",
       pe_fixture::MakePe(0x8664, true, 2, {"fnIsRunInsofHL", "fnTerminateHL"}), false, 0, "D"},
      {"no library at all", "This is not a library.", false, 0, "D"},
  };
  for (const Case& c : cases) {
    File("Launcher.ini",
         "[Run64]\r\nmf.exe=\r\n[Apps]\r\nmf.exe=Marrowfen 9\r\n[Marrowfen 9]\r\nMf9\r\n");
    File("mf.exe", kProgram32);
    // Each case replaces the library under the same name, so the folder need not be emptied here.
    File("Util.dll", c.dll);
    const Json doc = Preview(Machine("[Util]\nIsRunning=1\nTerminate=0\n"));
    ASSERT_EQ(0, status_) << c.what << ": " << err_;
    EXPECT_EQ(c.loaded, doc["util_dll"]["loaded"]) << c.what;
    EXPECT_EQ(c.calls, doc["util_dll"]["calls"].size()) << c.what;
    EXPECT_EQ(c.wayOut, doc["way_out"]["id"]) << c.what;
  }
}

TEST_F(PreviewTest, AnotherLauncherOfTheBundleEndsTheRunAtOnce) {
  File("Launcher.ini", "[Run64]\r\na.exe=\r\n");
  File("a.exe", kProgram32);
  const Json doc = Preview(Machine("[Machine]\nAnotherLauncher=1\n"), true);
  ASSERT_EQ(0, status_) << err_;
  // The run ends before the paths of the INI file and Util.dll are logged: three lines, against
  // the five of a run without Launcher.ini.
  EXPECT_EQ(
      ">> wWinMain\r\n      Another launcher is running for this bundle, exiting...\r\n"
      "<< wWinMain\r\n",
      LogFile());
  EXPECT_TRUE(doc["boxes"].empty());
  EXPECT_TRUE(doc["starts"].empty());
}

TEST_F(PreviewTest, AMissingPatchIsPassedOver) {
  File("Launcher.ini", "[Run64]\r\ngone.exe=/q\r\na.exe=\r\n");
  File("a.exe", kProgram32);
  // In an ordinary run a missing file does not stop the rest: gone.exe is listed in passed_over
  // and not among the starts, and a.exe still runs. A quiet run also goes on but reports the gap
  // in its exit code, as the case "and a patch file missing" shows.
  const Json doc = Preview();
  ASSERT_EQ(0, status_) << err_;
  EXPECT_EQ(Json::array({"C:\\Patches\\gone.exe"}), doc["passed_over"]);
  ASSERT_EQ(1u, doc["starts"].size());
  EXPECT_EQ("C:\\Patches\\a.exe", doc["starts"][0]["path"]);
}

// Each file as the shell meets it: a program starts, a script or a document
// through its association, a file that is no program though its extension
// says so fails with the shell's own box, and the run stops on the failed
// start, not on an exit code.
TEST_F(PreviewTest, EachFileAsTheShellMeetsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    bool started;
    const char* file;    // the start's "file" note
    const char* wayOut;  // in the way out's "why"
  };
  const Case cases[] = {
      {"a.exe", kProgram32, true, "32-bit (x86) Windows GUI program",
       "every pending entry was handled"},
      {"a.cmd", "@echo off\r\n", true, "run by cmd.exe", "every pending entry"},
      {"a.bat", "@echo off\r\n", true, "run by cmd.exe", "every pending entry"},
      {"a.msp", "not really", true, "applied by msiexec.exe /p", "every pending entry"},
      {"fake.exe", "This is not a program.\r\n", false, "error 193",
       "C:\\Patches\\fake.exe: The patch could not be started, Windows error code: 193; no summary"},
      // Windows' standard association opens a text file in Notepad: a start,
      // though nothing is patched.
      {"a.txt", "text", true, "opens in Notepad", "every pending entry"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "bundle");
    fs::create_directories(root_ / "bundle");
    File("Launcher.ini", std::string("[Run64]\r\n") + c.name + "=\r\n");
    File(c.name, c.bytes);
    const Json doc = Preview();
    ASSERT_EQ(0, status_) << c.name << ": " << err_;
    ASSERT_EQ(1u, doc["starts"].size()) << c.name;
    EXPECT_EQ(c.started, doc["starts"][0]["started"]) << c.name;
    EXPECT_NE(std::string::npos, doc["starts"][0]["file"].get<std::string>().find(c.file))
        << c.name << ": " << doc["starts"][0]["file"];
    const std::string why = doc["way_out"]["why"];
    EXPECT_NE(std::string::npos, why.find(c.wayOut)) << c.name << ": " << why;
    // A failed start and a bad exit code both stop a run; this keeps the explanation from naming
    // the exit-code table when no program returned a code.
    EXPECT_EQ(std::string::npos, why.find("exit-code table")) << c.name << ": " << why;
    // Among these cases just the failed start stops the run; the box is looked at only then,
    // because the first box of a complete run is the launcher's own.
    EXPECT_EQ(!c.started, doc["way_out"]["stopped"]) << c.name;
    if (!c.started) {
      EXPECT_EQ("shell", doc["boxes"][0]["shown_by"]) << c.name;
    }
  }
}

TEST_F(PreviewTest, AnExitCodeForAKeyWithoutAFileIsNoted) {
  File("Launcher.ini", "[Run64]\r\na.exe=\r\n");
  File("a.exe", kProgram32);
  const std::string machine = Machine("[ExitCodes]\ngone.exe=3010\na.exe=3010\n");
  const Json doc = Preview(machine);
  ASSERT_EQ(0, status_) << err_;
  // A name that matches nothing gives a note and not an error, so the run still succeeds and the
  // valid line for a.exe still takes effect.
  EXPECT_EQ(Json::array({"[ExitCodes] names gone.exe, which is no file of the bundle"}),
            doc["machine"]["notes"]);
  EXPECT_EQ(3010, doc["starts"][0]["exit_code"]);
  // A second run from the same description, this time as text. The line breaks on both sides make
  // sure the note stands on a line of its own.
  EXPECT_NE(std::string::npos,
            Text(machine).find("\n  note: [ExitCodes] names gone.exe, which is no file of the bundle\n"));
}

TEST_F(PreviewTest, AMissingTemporaryDirectoryLeavesNoLogAndTheRunGoesOn) {
  File("Launcher.ini", "[Run64]\r\na.exe=__TEMP__\\a.log\r\n");
  File("a.exe", kProgram32);
  // TempExists=0 keeps the path but takes the directory away. __TEMP__ is still replaced in the
  // parameters and the patch still starts; just the log file is absent.
  const Json doc = Preview(Machine("[Machine]\nTemp=C:\\Gone\\\nTempExists=0\n"));
  ASSERT_EQ(0, status_) << err_;
  EXPECT_FALSE(doc["log"]["exists"]);
  EXPECT_EQ("C:\\Gone\\a.log", doc["starts"][0]["parameters"]);
  EXPECT_EQ("D", doc["way_out"]["id"]) << "read from what the launcher tried to write";
}

TEST_F(PreviewTest, AnEarlierLogIsAppendedToAndItsEndMarkDropped) {
  File("Launcher.ini", "");
  // The byte 0x1A is the old end-of-file mark of text files. It is placed last so that anything
  // appended without removing it would come after the mark.
  std::ofstream(root_ / "earlier.log", std::ios::binary) << "earlier\r\n\x1a";
  Preview(Machine("[Machine]\nExistingLog=earlier.log\n"), true);
  ASSERT_EQ(0, status_) << err_;
  // Finding the text at position 0 proves two things at once: the earlier line is still at the
  // start of the log, and nothing, not even the mark, stands between it and the first new line.
  EXPECT_EQ(0u, LogFile().find("earlier\r\n>> wWinMain\r\n"));
}

TEST_F(PreviewTest, TenThousandEntriesGiveAResult) {
  std::string ini = "[Main]\r\nBranding=B\r\n[Run64]\r\n";
  std::string machine = "[Installed]\n";
  // The names p0.exe to p32.exe take 10 x 7 + 23 x 8 = 254 characters with their NULs, so p1.exe,
  // the one patch file that exists, lies well inside the cut list. It is dropped because [Apps]
  // calls it Marrowfen 1 and that section is not in the file.
  for (int i = 0; i < 10000; ++i) {
    ini += "p" + std::to_string(i) + ".exe=/q\r\n";
    machine += "Key" + std::to_string(i) + "=32\n";
  }
  ini += "[Apps]\r\n";
  for (int i = 0; i < 10000; ++i)
    ini += "p" + std::to_string(i) + ".exe=Marrowfen " + std::to_string(i) + "\r\n";
  machine += "[Answers]\n";
  for (int i = 1; i <= 10000; ++i) machine += std::to_string(i) + "=Cancel\n";
  File("Launcher.ini", ini);
  File("p1.exe", kProgram32);
  const Json doc = Preview(Machine(machine));
  ASSERT_EQ(0, status_) << err_;
  // The key list is cut at 260 characters; every entry has no section: all dropped.
  EXPECT_EQ("D", doc["way_out"]["id"]);
  EXPECT_EQ(0u, doc["starts"].size());
  ASSERT_EQ(1u, doc["boxes"].size());
  // The limit applies to the launcher's key list, not to the description: its 10000 installed keys
  // all come through.
  EXPECT_EQ(10000u, doc["machine"]["installed"].size());
}

TEST_F(PreviewTest, BadInputIsOneLineAndExitTwo) {
  struct Case {
    const char* what;
    // Changes one thing about options that would otherwise work. The lambdas capture nothing, so
    // the fixture is passed in for those that have to write a file or need root_.
    std::function<void(PreviewTest*, PreviewOptions*)> arrange;
    const char* says;
  };
  const Case cases[] = {
      {"no such bundle folder",
       [](PreviewTest*, PreviewOptions* o) { o->bundleFolder += "/nothing"; }, "no such folder"},
      {"a file as the folder",
       [](PreviewTest* t, PreviewOptions* o) {
         t->File("Launcher.ini", "");
         o->bundleFolder += "/Launcher.ini";
       },
       "not a folder"},
      {"no machine description",
       [](PreviewTest* t, PreviewOptions* o) { o->machineFile = (t->root_ / "none.ini").string(); },
       "cannot read the machine description"},
      {"a malformed description",
       [](PreviewTest* t, PreviewOptions* o) {
         o->machineFile = t->Machine("[Installed]\nA=33\n");
       },
       "machine.ini:2: error: the view of \"A\" is \"33\"; write 32 or 64"},
      {"a binary description",
       [](PreviewTest* t, PreviewOptions* o) {
         // The length is given because the text begins with a NUL. Without it the string would be
         // empty, and an empty description is valid: it is the default machine.
         o->machineFile = t->Machine(std::string("\x00\xff\x01[", 4));
       },
       "error:"},
      {"a --log that cannot be written",
       [](PreviewTest* t, PreviewOptions* o) {
         o->logFile = (t->root_ / "no-such-folder" / "out.log").string();
       },
       "out.log: cannot be written"},
      {"a 64-bit launcher on 32-bit Windows",
       [](PreviewTest* t, PreviewOptions* o) {
         o->machineFile = t->Machine("[Machine]\nWindows=32\nLauncher=64\n");
       },
       "does not start on 32-bit Windows"},
  };
  for (const Case& c : cases) {
    PreviewOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    c.arrange(this, &options);
    std::ostringstream out, err;
    EXPECT_EQ(2, RunPreview(options, out, err)) << c.what;
    const std::string said = err.str();
    EXPECT_NE(std::string::npos, said.find(c.says)) << c.what << ": " << said;
    // One line break means one line of error text, so a script can show it as it is. The check
    // below makes sure no half-finished report reaches the output.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << c.what << ": " << said;
    EXPECT_TRUE(out.str().empty()) << c.what;
  }
}

TEST_F(PreviewTest, TheLogIsShownAsTextOneByteOneCharacter) {
  // UTF-16 with a byte-order mark: the name reaches the log as é (one byte)
  // and Zhe as "?".
  std::u16string text =
      u"\uFEFF[Run64]\r\ned.exe=\r\n[Apps]\r\ned.exe=Tessaline \u00C9dition \u0416\r\n"
      u"[Tessaline \u00C9dition \u0416]\r\nT17\r\n";
  std::string bytes;
  // Low byte first, to match the little-endian mark; the mark itself is the first character of the
  // text and goes through the same loop.
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  File("Launcher.ini", bytes);
  File("ed.exe", kProgram32);
  const Json doc = Preview("", true);
  ASSERT_EQ(0, status_) << err_;
  // The same name in three forms: in the log file É is the single byte C9 and the Cyrillic letter
  // a question mark; in the JSON the log's text is UTF-8, so É becomes C3 89 and the question mark
  // stays; the box keeps the real letter, D0 96, because its text does not pass through the log's
  // code page.
  EXPECT_NE(std::string::npos, LogFile().find("tessaline \xC9"
                                              "dition ? installed - TRUE"));
  EXPECT_NE(std::string::npos, doc["log"]["text"].get<std::string>().find("tessaline \xC3\x89"
                                                                          "dition ?"));
  EXPECT_NE(std::string::npos, doc["boxes"][0]["text"].get<std::string>().find("\xD0\x96"));
}

// The preview and the check judge a file through the one model of how
// Windows meets it: what the start does there, and the finding here.
TEST_F(PreviewTest, StartsAsTheCheckJudgesTheFile) {
  struct Case {
    const char* key;           // the run key, UTF-8
    const char* file;          // the file in the bundle, UTF-8
    std::string bytes;
    std::string machine;       // a description, or ""
    bool started;              // a process ran
    const char* outcome;       // part of the start's outcome or note
    const char* checkFinding;  // the check's finding for the key, "" for none
  };
  const std::string text = "not a program\r\n";
  const std::vector<Case> cases = {
      {"mf.exe.", "mf.exe", kProgram32, "", true, "exit code 0", ""},
      {"mf.exe...", "mf.exe", kProgram32, "", true, "exit code 0", ""},
      {"sub\\..\\mf.exe", "mf.exe", kProgram32, "", true, "exit code 0", ""},
      {"Mise_à_jour_ÉDITION.exe", "Mise_à_jour_édition.exe", kProgram32, "", true, "exit code 0",
       ""},
      {"a.scr", "a.scr", kProgram32, "", true, "does not get the parameters", "association"},
      {"a.exe", "a.exe", pe_fixture::MakePe(0x14c, false, 1), "", false, "Windows error 193",
       "patch-not-program"},
      {"a.msp", "a.msp", text, "", true, "msiexec.exe /p", ""},
      {"a.msp", "a.msp", text, "[Associations]\n.msp=\n", false, "Windows error 1155", ""},
      {"a.msp", "a.msp", text,
       "[Associations]\n.msp=\"C:\\Windows\\System32\\msiexec.exe\" /p \"%1\" %*\n", true,
       "which gets the parameters", ""},
      {"a.xyz", "a.xyz", text, "[Associations]\n.xyz=notepad.exe \"%1\"\n", true,
       "which does not get the parameters", ""},
      {"a.xyz", "a.xyz", text, "[Associations]\n.xyz=cmd.exe /c \"%1\" %*\n", true,
       "which gets the parameters", ""},
      // File names fold through the machine's one case table.
      {"ЖУК.exe", "жук.exe", kProgram32, "", true, "exit code 0", ""},
      {"ΓΛΥΦ.exe", "γλυφ.exe", kProgram32, "", true, "exit code 0", ""},
      {"ԱԲ.exe", "աբ.exe", kProgram32, "", true, "exit code 0", ""},
      // A device is never a file of the bundle: the start fails.
      {"nul.exe", "other.exe", kProgram32, "", false, "a device name", "patch-device-name"},
      {"Com1.tar.exe", "other.exe", kProgram32, "", false, "a device name", "patch-device-name"},
      // A key that leaves the bundle reaches a file of the machine description.
      {"..\\Windows\\System32\\hostname.exe", "other.exe", kProgram32,
       "[Files]\nC:\\Windows\\System32\\hostname.exe=1\n", true,
       "a file of the machine description", ""},
      {"a.ps1", "a.ps1", text, "", true, "Notepad", "association"},
      {"a.lnk", "a.lnk", text, "", false, "Windows error 2", "association"},
      {"a.doc", "a.doc", text, "", false, "Windows error 1155", "association"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "bundle");
    fs::create_directories(root_ / "bundle");
    // Written as UTF-16 with a mark because the keys come from several alphabets, which no single
    // ANSI code page could hold. The key stands in [Run64] and in [Apps], so the entry has an
    // application name.
    const std::u16string ini = u"\uFEFF[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run64]\r\n" +
                               FromUtf8(c.key) + u"=/q\r\n[Apps]\r\n" + FromUtf8(c.key) +
                               u"=Tool\r\n";
    std::string bytes;
    for (char16_t unit : ini) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    File("Launcher.ini", bytes);
    File("Launcher.exe", kProgram32);
    File(c.file, c.bytes);
    const Json doc = Preview(c.machine.empty() ? "" : Machine(c.machine));
    ASSERT_EQ(0, status_) << c.key << ": " << err_;
    ASSERT_EQ(1u, doc["starts"].size()) << c.key;
    const Json& start = doc["starts"][0];
    EXPECT_EQ(c.started, start["started"].get<bool>()) << c.key;
    // Some cases are recognised by the outcome and others by the note on the file, so both are
    // joined and searched as one text.
    const std::string said =
        start["outcome"].get<std::string>() + "; " + start["file"].get<std::string>();
    EXPECT_NE(std::string::npos, said.find(c.outcome)) << c.key << ": " << said;
    if (!c.machine.empty()) continue;  // the check knows only Windows' own associations
    CheckOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    // The preview above ran on the default 64-bit machine, so the check has to judge for the same
    // Windows.
    options.windows = WindowsBits::k64;
    options.json = true;
    std::ostringstream out, err;
    RunCheck(options, out, err);
    const Json check = Json::parse(out.str());
    std::string ids;
    // The ids are joined without a separator. An equal string therefore means exactly the expected
    // finding, and an empty one means no finding at all; a second finding makes the comparison
    // fail.
    for (const Json& finding : check["findings"]) ids += finding["id"].get<std::string>();
    EXPECT_EQ(c.checkFinding, ids) << c.key;
  }
}

// A Util.dll whose imports Windows cannot find is refused as the loader
// refuses it: no Harborlens question.
TEST_F(PreviewTest, AUtilDllWithAMissingImportIsNotLoaded) {
  File("Launcher.ini",
       "[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run64]\r\na.exe=\r\n[Apps]\r\n"
       "a.exe=Marrowfen 9\r\n[Marrowfen 9]\r\nMarrowfenSuite9\r\n");
  File("a.exe", kProgram32);
  const std::vector<std::string> exports = {"fnIsRunInsofHL", "fnTerminateHL"};
  // The order matters: the run without the runtime library comes first, because nothing removes
  // VCRUNTIME140.dll once it is written. KERNEL32.dll is not put in the bundle in either round,
  // yet the second one loads, so a system library counts as present.
  for (const bool runtimeBeside : {false, true}) {
    File("Util.dll",
         pe_fixture::MakePe(0x14c, true, 2, exports, {"VCRUNTIME140.dll", "KERNEL32.dll"}));
    if (runtimeBeside) File("VCRUNTIME140.dll", pe_fixture::MakePe(0x14c, true));
    const Json doc = Preview();
    ASSERT_EQ(0, status_) << err_;
    EXPECT_EQ(runtimeBeside, doc["util_dll"]["loaded"].get<bool>()) << runtimeBeside;
    EXPECT_EQ(runtimeBeside, !doc["util_dll"]["calls"].empty()) << runtimeBeside;
  }
}

// --- Quiet runs -------------------------------------------------------------------

TEST_F(PreviewTest, QuietRunsGiveTheLaunchersExitCodeAndTrace) {
  // Held in a named string because the cases below keep pointers from c_str(); it must outlive
  // them and stay unchanged.
  const std::string bundle =
      "[Main]\r\nPatchBranding=Cap\r\nBranding=Marrowfen\r\n[Run64]\r\nmf.exe=\r\n"
      "[Apps]\r\nmf.exe=Marrowfen 9\r\n[Marrowfen 9]\r\nMf9\r\n"
      "[Processes]\r\nMarrowfen 9=marrowfen.exe\r\n";
  struct Case {
    const char* what;
    const char* ini;  // null: no Launcher.ini
    const char* machine;
    int exitCode;
    const char* wayOut;
    const char* lastLine;  // the line before the leave line
  };
  // Some codes are passed on and others translated: 1641 stays 1641, while 3011 from the patch
  // becomes 3010. An open window and a running process both give 1618, the same as a second
  // launcher. A dash as the way out belongs to runs that ended before Launcher.ini mattered.
  const Case cases[] = {
      {"bad switch", bundle.c_str(), "[Machine]\r\nCommandLine=/passive\r\n", 1639, "-",
       "      Exit code: 1639 (bad command line)"},
      {"another launcher", bundle.c_str(), "[Machine]\r\nAnotherLauncher=1\r\n", 1618, "-",
       "      Exit code: 1618 (retry later)"},
      {"no Launcher.ini", nullptr, "", 1619, "A", "      Exit code: 1619 (no Launcher.ini)"},
      {"no run keys", "[Main]\r\n", "", 1620, "B", "      Exit code: 1620 (no patch listed)"},
      {"window open", bundle.c_str(), "[Windows]\r\nFENWARD$MAIN=class\r\n", 1618, "C",
       "      Exit code: 1618 (retry later)"},
      {"process in another session", bundle.c_str(), "[Processes]\r\nMarrowfen.exe=1\r\n", 1618,
       "C", "      Exit code: 1618 (retry later)"},
      {"restart needed", bundle.c_str(), "[ExitCodes]\r\nmf.exe=3011\r\n", 3010, "D",
       "      Exit code: 3010 (a restart is needed)"},
      {"hard restart", bundle.c_str(), "[ExitCodes]\r\nmf.exe=1641\r\n", 1641, "D",
       "      Exit code: 1641 (restart started)"},
      {"not installed", bundle.c_str(), "[Installed]\r\n", 1642, "D",
       "      Exit code: 1642 (nothing to patch)"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "bundle");
    fs::create_directories(root_ / "bundle");
    if (c.ini != nullptr) File("Launcher.ini", c.ini);
    File("mf.exe", kProgram32);
    PreviewOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    // For cases with no description this writes an empty file, which describes the default
    // machine.
    options.machineFile = Machine(c.machine);
    options.json = true;
    options.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(0, RunPreview(options, out, err)) << c.what << ": " << err.str();
    const Json doc = Json::parse(out.str());
    EXPECT_EQ(c.exitCode, doc["exit_code"]) << c.what;
    EXPECT_EQ(c.wayOut, doc["way_out"]["id"]) << c.what;
    EXPECT_TRUE(doc["boxes"].empty()) << c.what;
    const auto& trace = doc["trace"];
    // Guards the two lookups below: the second line must exist, and size() - 2 must not wrap
    // around. The prefix compared there is 20 characters long, six blanks and the 14 of "Command
    // line: ".
    ASSERT_GE(trace.size(), 3u) << c.what;
    EXPECT_EQ("      Command line: ", trace[1].get<std::string>().substr(0, 20)) << c.what;
    EXPECT_EQ(c.lastLine, trace[trace.size() - 2].get<std::string>()) << c.what;
  }
}

// The lines a quiet run adds, as the launcher writes them on the simulated
// machine's fixed clock and process id; 1642 beside an applied patch.
TEST_F(PreviewTest, QuietRunsAddTheirOwnLinesAndRank1642BelowAnAppliedPatch) {
  File("mf.exe", kProgram32);
  File("rt.exe", kProgram32);
  struct Case {
    const char* what;
    const char* more;   // more of [Run64]
    const char* codes;  // [ExitCodes]
    int exitCode;
    std::vector<std::string> added;  // the lines after the run's id
  };
  const std::string identity = "Launcher " LAUNCHER_VERSION
                               ", process 4242, started 2026-12-19T10:30:05Z, bundle Fix-7, "
                               "version 9.0.4";
  // An applied patch outranks one that did not apply: 1642 and 3010 give 3010, and the summary
  // counts them as one applied with a restart and one not applicable. A missing file outranks
  // both: 0, 1642 and gone.exe give 1603.
  const Case cases[] = {
      {"1642 beside 3010", "", "mf.exe=1642\r\nrt.exe=3010\r\n", 3010,
       {identity, "Patch exit code: 1642 (0x66A), after 0.0 s",
        "Patch exit code: 3010 (0xBC2), after 0.0 s",
        "Patches applied: 1, restart needed: 1, failed: 0, not applicable: 1, not found: 0, "
        "cancelled: 0; ended 2026-12-19T10:30:05Z"}},
      {"and a patch file missing", "gone.exe=\r\n", "mf.exe=0\r\nrt.exe=1642\r\n", 1603,
       {identity, "Patch exit code: 0 (0x0), after 0.0 s",
        "Patch exit code: 1642 (0x66A), after 0.0 s", "Patch file not found: gone.exe",
        "Patches applied: 1, restart needed: 0, failed: 0, not applicable: 1, not found: 1, "
        "cancelled: 0; ended 2026-12-19T10:30:05Z"}},
  };
  for (const Case& c : cases) {
    // The extra line is placed between the end of [Run64] and [Apps], so gone.exe becomes the
    // third run key and its message comes after the two exit codes.
    File("Launcher.ini",
         std::string("[Main]\r\nPatchBranding=Cap\r\nBranding=Marrowfen\r\nBundleId=Fix-7\r\n"
                     "BundleVersion=9.0.4\r\n[Run64]\r\nmf.exe=\r\nrt.exe=\r\n") +
             c.more +
             "[Apps]\r\nmf.exe=Marrowfen 9\r\nrt.exe=Shared runtime\r\ngone.exe=Shared runtime\r\n"
             "[Marrowfen 9]\r\nMf9\r\n[Processes]\r\nMarrowfen 9=marrowfen.exe\r\n");
    PreviewOptions options;
    options.bundleFolder = (root_ / "bundle").string();
    options.machineFile = Machine(std::string("[ExitCodes]\r\n") + c.codes);
    options.json = true;
    options.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(0, RunPreview(options, out, err)) << c.what << ": " << err.str();
    const Json doc = Json::parse(out.str());
    EXPECT_EQ(c.exitCode, doc["exit_code"]) << c.what;
    std::vector<std::string> added;
    for (const auto& line : doc["trace"]) {
      const std::string text = line.get<std::string>();
      // Lines with the process id and time are the ones a quiet run adds. The mark begins after 6
      // blanks and is 28 characters long, hence 34 for the start of the message. The other lines
      // are left out, and the rest keep their order in the trace.
      if (text.find("[4242 2026-12-19T10:30:05Z] ") == 6) added.push_back(text.substr(34));
    }
    EXPECT_EQ(c.added, added) << c.what;
  }
}

TEST(MachineDescription, CommandLineAndProcesses) {
  MachineDescription d;
  DescriptionError error;
  ASSERT_TRUE(ParseMachineDescription(
      "[Machine]\r\nCommandLine=/quiet /log \"C:\\a b\\x.log\"\r\n[Processes]\r\nmf.exe=1\r\n"
      "helper.exe=yes\r\n",
      ".", &d, &error))
      << error.message;
  // The command line is kept as written, quotes and inner blank included; taking it apart is left
  // to the launcher. For a process, 1 and yes mean the same.
  EXPECT_EQ(u"/quiet /log \"C:\\a b\\x.log\"", d.commandLine);
  EXPECT_EQ((std::vector<std::u16string>{u"mf.exe", u"helper.exe"}), d.processes);
  EXPECT_FALSE(ParseMachineDescription("[Processes]\r\nmf.exe=running\r\n", ".", &d, &error));
  EXPECT_EQ(2, error.line);
}

// The machine's folders beyond the bundle: the ones every Windows has, the
// description's own, the current folder; a log is written there (its
// missing folders made), and a root names no file.
TEST_F(PreviewTest, TheLogGoesToAnyFolderTheMachineHas) {
  struct Case {
    const char* name;
    const char* machine;  // after "[Machine]\nCommandLine="
    const char* path;     // the log's full path
    bool written;
  };
  const Case cases[] = {
      {"Windows' Temp", "/log \"C:\\Windows\\Temp\\PatchBundle.log\"\n",
       "C:\\Windows\\Temp\\PatchBundle.log", true},
      {"ProgramData", "/log C:\\ProgramData\\a.log\n", "C:\\ProgramData\\a.log", true},
      {"relative, from the bundle folder", "/log a.log\n", "C:\\Patches\\a.log", true},
      {"relative, from the current folder", "/log a.log\nCurrentFolder=C:\\Work\n",
       "C:\\Work\\a.log", true},
      // /log makes the folders its path lacks.
      {"a folder the machine lacks", "/log C:\\Gone\\a.log\n", "C:\\Gone\\a.log", true},
      {"a folder the description adds", "/log C:\\Logs\\a.log\n[Folders]\nC:\\Logs=1\n",
       "C:\\Logs\\a.log", true},
      {"the root names no file", "/log \\\n", "C:\\", false},
      {"dot-dot and trailing dots and blanks", "/log C:\\Windows\\Temp\\..\\Temp\\b.log. .\n",
       "C:\\Windows\\Temp\\b.log", true},
  };
  // Written once for all cases. It lists no patch, so a run does little more than open its log,
  // which is all the loop looks at.
  File("Launcher.ini", "[Main]\r\nPatchBranding=P\r\nBranding=B\r\n");
  for (const Case& c : cases) {
    const Json doc = Preview(Machine(std::string("[Machine]\nCommandLine=") + c.machine));
    ASSERT_EQ(0, status_) << c.name << ": " << err_;
    // The path is reported even when nothing was written, as with the root. It is also the
    // resolved path: .. is worked out, the trailing dots and blanks are gone, and a relative name
    // is joined to the current folder, or to the bundle folder if none is given.
    EXPECT_EQ(c.path, doc["log"]["path"]) << c.name;
    EXPECT_EQ(c.written, doc["log"]["exists"].get<bool>()) << c.name;
  }
}

// The launcher names no folder for a patch: it starts in the launcher's own
// current folder, the bundle folder unless the description says otherwise.
TEST_F(PreviewTest, APatchStartsInTheCurrentFolder) {
  const struct {
    const char* name;
    const char* machine;
    const char* directory;
  } cases[] = {
      {"by default", "", "C:\\Patches"},
      {"the description's", "[Machine]\nCurrentFolder=C:\\Work\n", "C:\\Work"},
      {"a drive's root", "[Machine]\nCurrentFolder=C:\\\n", "C:\\"},
  };
  File("Launcher.ini", "[Run64]\r\na.exe=/x\r\n");
  File("a.exe", kProgram32);
  for (const auto& c : cases) {
    const Json doc = Preview(Machine(c.machine));
    ASSERT_EQ(0, status_) << c.name << ": " << err_;
    ASSERT_EQ(1u, doc["starts"].size()) << c.name;
    EXPECT_EQ(c.directory, doc["starts"][0]["directory"]) << c.name;
  }
}

// A key that leaves the bundle is resolved as the launcher resolves it, and
// the preview says what it can know of it.
TEST_F(PreviewTest, AKeyOutsideTheBundleIsNoted) {
  File("Launcher.ini", "[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run64]\r\n"
                       "..\\windows\\system32\\hostname.exe=\r\n");
  // The .. climbs from C:\Patches to C:\, which gives the path in the note. With nothing known
  // about that file, the preview makes no start instead of guessing one.
  const Json unknown = Preview();
  ASSERT_EQ(0, status_) << err_;
  EXPECT_EQ(Json::array({"..\\windows\\system32\\hostname.exe leaves the bundle for "
                         "C:\\windows\\system32\\hostname.exe: outside the bundle: the preview "
                         "cannot know"}),
            unknown["machine"]["notes"]);
  EXPECT_TRUE(unknown["starts"].empty());
  // [Files] spells the path in other letter case and still matches. The exit code is found under
  // the run key as Launcher.ini writes it, not under the resolved path.
  const Json known = Preview(Machine("[Files]\nC:\\Windows\\System32\\HOSTNAME.EXE=1\n"
                                     "[ExitCodes]\n..\\windows\\system32\\hostname.exe=3010\n"));
  ASSERT_EQ(0, status_) << err_;
  ASSERT_EQ(1u, known["starts"].size());
  EXPECT_EQ(3010, known["starts"][0]["exit_code"]);
  EXPECT_NE(std::string::npos,
            known["machine"]["notes"][0].get<std::string>().find("a file of the machine description"));
}

TEST(MachineDescription, FoldersFilesAndTheCurrentFolder) {
  MachineDescription d;
  DescriptionError error;
  ASSERT_TRUE(ParseMachineDescription(
      "[Machine]\r\nCurrentFolder=D:\\Work\r\n[Folders]\r\nC:\\Logs=1\r\n[Files]\r\n"
      "C:\\Tools\\t.exe=yes\r\n",
      ".", &d, &error))
      << error.message;
  // CurrentFolder is kept as written, unlike Folder, which gets a final backslash.
  EXPECT_EQ(u"D:\\Work", d.currentFolder);
  EXPECT_EQ(std::vector<std::u16string>{u"C:\\Logs"}, d.folders);
  EXPECT_EQ(std::vector<std::u16string>{u"C:\\Tools\\t.exe"}, d.files);
  // Paths in these entries must be full ones, and a file's value must be a yes or no that the
  // reader knows. Only the line is compared, and d is reused, since its content after a failure is
  // not looked at.
  const std::pair<const char*, int> bad[] = {
      {"[Folders]\r\nLogs=1\r\n", 2},
      {"[Files]\r\nC:\\t.exe=maybe\r\n", 2},
      {"[Machine]\r\nCurrentFolder=Work\r\n", 2},
  };
  for (const auto& [text, line] : bad) {
    EXPECT_FALSE(ParseMachineDescription(text, ".", &d, &error)) << text;
    EXPECT_EQ(line, error.line) << text;
  }
}

// Parameters that make the command line longer than Windows takes: the
// check's error, and a start that fails in the preview.
TEST_F(PreviewTest, ACommandLineLongerThanWindowsTakesDoesNotStart) {
  File("Launcher.exe", kProgram32);
  File("a.exe", kProgram32);
  // The parameters alone are below the 32767 characters Windows allows, but not together with the
  // program: C:\Patches\a.exe is 16, a blank 1, so even without quotes the line has 16 + 1 + 32760
  // = 32777.
  File("Launcher.ini", "[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run64]\r\na.exe=" +
                           std::string(32760, 'x') + "\r\n[Apps]\r\na.exe=Tool\r\n");
  const Json doc = Preview();
  ASSERT_EQ(0, status_) << err_;
  ASSERT_EQ(1u, doc["starts"].size());
  EXPECT_FALSE(doc["starts"][0]["started"].get<bool>());
  EXPECT_NE(std::string::npos, doc["starts"][0]["outcome"].get<std::string>().find(
                                   "the command line is longer than Windows takes"));
  EXPECT_TRUE(doc["way_out"]["stopped"].get<bool>());
}
