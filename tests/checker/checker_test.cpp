// The bundle check on small bundles: one row per finding, each bundle laid
// out on disk from tests/checker/ini/<row>.ini and a few fixture files, and
// checked through RunCheck as launcher-check does.  The example bundle checks
// clean and its plan is compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "checker/check.h"
#include "checker/findings.h"
#include "checker/fix.h"
#include "pe_fixture.h"

namespace {

namespace fs = std::filesystem;
using pe_fixture::MakePe;

enum class Kind { kPe32, kPe64, kPeArm64, kDll32, kDll64, kDll32NoTerminate, kText, kFolder };

struct File {
  std::string name;
  Kind kind;
};

struct Row {
  const char* ini;  // tests/checker/ini/<ini>.ini becomes Launcher.ini
  std::vector<File> files;
  // What the check must give, and nothing else: "id@line", "id@BUNDLE", with
  // "/64" or "/32" for a finding of one architecture.
  std::vector<std::string> expected;
  int windows = 0;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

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
    case Kind::kText:
      return "not a program\n";
    case Kind::kFolder:
      break;
  }
  return "";
}

// A fresh folder below the build's work folder, one per test process: ctest
// runs the tests of this program side by side.
fs::path ProcessFolder() {
  static const fs::path folder =
      fs::path(CHECKER_WORK_DIR) / ("process-" + std::to_string(getpid()));
  // Removed again when the test program ends.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup;
  return folder;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = ProcessFolder() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path LayOut(const Row& row) {
  const fs::path folder = FreshFolder(row.ini);
  fs::copy_file(fs::path(CHECKER_INI_DIR) / (std::string(row.ini) + ".ini"),
                folder / "Launcher.ini");
  for (const File& file : row.files) {
    std::string relative = file.name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (file.kind == Kind::kFolder) {
      fs::create_directories(folder / relative);
    } else {
      WriteText(folder / relative, Bytes(file.kind));
    }
  }
  return folder;
}

struct Result {
  int status = 0;
  std::string out, err;
};

Result Check(const fs::path& folder, int windows = 0, bool json = false,
             std::vector<std::string> ignore = {}) {
  CheckOptions options;
  options.bundleFolder = folder.string();
  options.windows = windows;
  options.json = json;
  options.ignore = std::move(ignore);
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
    found.push_back(text);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
  return "[" + text + "]";
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"clean", {{"a64.exe", Kind::kPe64}, {"a32.exe", Kind::kPe32}}, {}},
      {"one_patch", {{"a.exe", Kind::kPe32}}, {}},
      {"subfolder", {{"x86\\a.exe", Kind::kPe32}}, {}},
      {"quotes_kept", {{"a.exe", Kind::kPe32}}, {}},
      {"utf16", {{"a.exe", Kind::kPe32}}, {}},
      {"pdf_view", {{"a.exe", Kind::kPe32}}, {}},
      {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32}}, {}},
      {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll64}}, {"util-architecture@BUNDLE"}},
      {"util",
       {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32NoTerminate}},
       {"util-exports@BUNDLE"}},
      {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kText}}, {"util-not-library@BUNDLE"}},
      {"util",
       {{"a.exe", Kind::kPe64}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll64}},
       {"launcher-architecture@BUNDLE/32", "patch-architecture@6/32"}},
      {"util",
       {{"a.exe", Kind::kPe32}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll32}},
       {"launcher-architecture@BUNDLE/32", "util-architecture@BUNDLE"}},
      {"run_hidden", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {"run-hidden@9/64"}},
      {"run_empty", {}, {"run-empty@BUNDLE"}},
      {"run_empty_32", {{"a.exe", Kind::kPe32}}, {"run-empty@BUNDLE/32"}},
      {"run_empty_32", {{"a.exe", Kind::kPe32}}, {}, 64},
      {"one_patch", {}, {"patch-missing@6"}},
      {"one_patch", {{"a.exe", Kind::kText}}, {"patch-not-program@6"}},
      {"one_patch", {{"a.exe", Kind::kFolder}}, {"patch-not-program@6"}},
      {"one_patch", {{"a.exe", Kind::kDll32}}, {"patch-not-program@6"}},
      {"one_patch", {{"a.exe", Kind::kPe64}}, {"patch-architecture@6/32"}},
      {"one_patch", {{"a.exe", Kind::kPe64}}, {}, 64},
      {"one_patch",
       {{"a.exe", Kind::kPeArm64}},
       {"patch-architecture@6/32", "patch-architecture@6/64"}},
      {"path_too_long", {{std::string(196, 'p') + ".exe", Kind::kPe32}}, {"path-too-long@6"}},
      {"association", {{"a.msp", Kind::kText}}, {"association@6"}},
      {"leaves_bundle", {}, {"key-leaves-bundle@6"}},
      {"duplicate_key", {{"a.exe", Kind::kPe32}}, {"duplicate-key@7"}},
      {"duplicate_app", {{"a.exe", Kind::kPe32}}, {"duplicate-key@10"}},
      {"duplicate_section",
       {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
       {"duplicate-section@11"}},
      {"hash_line", {{"a.exe", Kind::kPe32}}, {"hash-line@7"}},
      {"hash_line_no_value", {{"a.exe", Kind::kPe32}}, {}},
      // CR LF, CR and LF each end one line, as editors count them.
      {"mixed_line_ends", {{"a.exe", Kind::kPe32}}, {"hash-line@7"}},
      {"comment_in_section", {{"a.exe", Kind::kPe32}}, {"comment-in-section@6"}},
      {"comment_after_value", {{"a.exe", Kind::kPe32}}, {"comment-in-section@6"}},
      {"quotes_stripped", {{"a.exe", Kind::kPe32}}, {"quotes-stripped@6"}},
      {"quotes_broken", {{"a.exe", Kind::kPe32}}, {"quotes-stripped@6", "temp-unquoted@6"}},
      {"temp_unquoted", {{"a.exe", Kind::kPe32}}, {"temp-unquoted@6"}},
      {"temp_case", {{"a.exe", Kind::kPe32}}, {"temp-case@6"}},
      {"no_application", {{"a.exe", Kind::kPe32}}, {"no-application@6"}},
      {"uninstall_missing", {{"a.exe", Kind::kPe32}}, {"uninstall-section-missing@9"}},
      {"two_markers", {{"a.exe", Kind::kPe32}}, {"two-markers@9"}},
      {"marker_in_word", {{"a.exe", Kind::kPe32}}, {"marker-in-word@9"}},
      {"main_missing", {{"a.exe", Kind::kPe32}}, {"main-missing@BUNDLE"}},
      {"utf8", {{"a.exe", Kind::kPe32}}, {"encoding@3"}},
      {"utf8_bom", {{"a.exe", Kind::kPe32}}, {"encoding@1"}},
      {"ansi", {{"a.exe", Kind::kPe32}}, {"encoding@3"}},
      {"utf16_no_bom",
       {{"a.exe", Kind::kPe32}},
       {"encoding@1", "main-missing@BUNDLE", "run-empty@BUNDLE"}},
      // Suppressions: honoured with a reason, for the next line or the whole
      // file; refused inside a section the launcher reads whole.
      {"suppressions",
       {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
       {"comment-in-section@11", "comment-in-section@19", "comment-in-section@7",
        "comment-in-section@9", "suppression-invalid@11", "suppression-invalid@17",
        "suppression-no-reason@9", "suppression-read@19", "suppression-unused@15",
        "temp-unquoted@10"}},
  };
  return rows;
}

TEST(CheckerTable, EachBundleGivesExactlyItsFindings) {
  for (std::size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    const std::string name = "row " + std::to_string(i) + " (" + row.ini + ")";
    const Result result = Check(LayOut(row), row.windows, true);
    ASSERT_NE(2, result.status) << name << ": " << result.err;
    EXPECT_EQ(Joined(row.expected), Joined(FindingsOf(result.out))) << name;
    bool error = false;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    for (const auto& finding : json["findings"]) {
      error = error || finding["severity"] == "error";
    }
    EXPECT_EQ(error ? 1 : 0, result.status) << name;
  }
}

// Every id the table promises is given by at least one row.
TEST(CheckerTable, CoversEveryFindingId) {
  std::vector<std::string> given;
  for (const Row& row : Rows()) {
    for (const std::string& expected : row.expected) given.push_back(expected.substr(0, expected.find('@')));
  }
  for (const char* id : {"run-hidden",
                         "run-empty",
                         "patch-missing",
                         "patch-not-program",
                         "patch-architecture",
                         "path-too-long",
                         "association",
                         "duplicate-key",
                         "hash-line",
                         "comment-in-section",
                         "quotes-stripped",
                         "temp-unquoted",
                         "no-application",
                         "uninstall-section-missing",
                         "two-markers",
                         "marker-in-word",
                         "main-missing",
                         "encoding",
                         "util-architecture",
                         "util-exports",
                         "key-leaves-bundle",
                         "suppression-invalid",
                         "suppression-no-reason",
                         "suppression-unused",
                         "suppression-read"}) {
    EXPECT_NE(given.end(), std::find(given.begin(), given.end(), id)) << id;
  }
}

// GitHub's anchor of a Markdown heading: lower case, punctuation dropped,
// spaces as "-".
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    if (c == ' ') {
      anchor += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return anchor;
}

// Every id is a rule of the reports, with texts and a section of the guide
// that exists.
TEST(CheckerRules, EveryIdIsARuleWithItsSectionOfTheGuide) {
  std::vector<std::string> anchors;
  std::istringstream readme(ReadText(fs::path(CHECKER_EXAMPLES_DIR) / ".." / "README.md"));
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("#", 0) == 0) anchors.push_back(Anchor(line.substr(line.find(' ') + 1)));
  }
  ASSERT_EQ(checker::KnownIds().size(), checker::FindingRules().size());
  for (std::size_t i = 0; i < checker::FindingRules().size(); ++i) {
    const checker::FindingRule& rule = checker::FindingRules()[i];
    EXPECT_EQ(checker::KnownIds()[i], rule.id);
    EXPECT_NE(rule.id, rule.summary) << rule.id << ": no text of its own";
    EXPECT_NE(anchors.end(), std::find(anchors.begin(), anchors.end(), rule.anchor))
        << rule.id << ": no section #" << rule.anchor;
  }
}

// The example bundle as make demo and make dist lay it out.
fs::path LayOutExample() {
  const fs::path folder = FreshFolder("example");
  fs::copy_file(fs::path(CHECKER_EXAMPLES_DIR) / "Launcher.ini", folder / "Launcher.ini");
  for (const char* name : {"Launcher.exe", "mf9upd64.exe", "mf9upd32.exe", "sharedrt.exe"}) {
    WriteText(folder / name, MakePe(0x014c, false));
  }
  return folder;
}

TEST(CheckerExample, ChecksCleanWithThePlanOfTheGuide) {
  const Result result = Check(LayOutExample());
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(ReadText(fs::path(CHECKER_TEST_DIR) / "example-report.txt"), result.out);
}

TEST(CheckerOutput, WarningsFailOnlyWithWerror) {
  const fs::path folder = LayOut({"temp_unquoted", {{"a.exe", Kind::kPe32}}, {}});
  EXPECT_EQ(0, Check(folder).status);
  CheckOptions options;
  options.bundleFolder = folder.string();
  options.werror = true;
  std::ostringstream out, err;
  EXPECT_EQ(1, RunCheck(options, out, err));
}

TEST(CheckerOutput, IgnoredIdsLeaveTheReportAndTheStatus) {
  const fs::path folder = LayOut({"quotes_broken", {{"a.exe", Kind::kPe32}}, {}});
  EXPECT_EQ(1, Check(folder).status);
  const Result result = Check(folder, 0, true, {"quotes-stripped", "temp-unquoted"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("[]", Joined(FindingsOf(result.out)));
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
  EXPECT_NE(std::string::npos,
            result.out.find("\n" + (folder / "Launcher.ini").string() +
                            ":7: error: a line that begins with \"#\" is no "
                            "comment: the reader lists \"# b.exe\" as a key of [Run]"))
      << result.out;
  EXPECT_NE(std::string::npos, result.out.find(" [hash-line]\n"));
}

TEST(CheckerOutput, TheSameBundleGivesTheSameBytes) {
  const fs::path folder = LayOutExample();
  EXPECT_EQ(Check(folder).out, Check(folder).out);
  EXPECT_EQ(Check(folder, 0, true).out, Check(folder, 0, true).out);
}

// ---------------------------------------------------------------------------
// --fix: each fixable fixture loses the fixed findings, and nothing else of
// the file changes: the other lines byte for byte, or with the encoding fixed
// every character of the text as the author meant it.

struct FixRow {
  const char* ini;
  std::vector<std::string> fixed;  // the findings gone after --fix
  std::vector<std::string> left;   // the findings still there
  std::size_t line;                // the one line changed; 0: the encoding
};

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
      {"quotes_stripped", {}, {"quotes-stripped@6"}, 6},  // quoted as one: left as it is
      {"utf8", {"encoding@3"}, {}, 0},
      {"utf8_bom", {"encoding@1"}, {}, 0},
      {"ansi", {"encoding@3"}, {}, 0},
      {"utf16_no_bom", {"encoding@1", "main-missing@BUNDLE", "run-empty@BUNDLE"}, {}, 0},
      {"mixed_line_ends", {}, {"hash-line@7"}, 0},
  };
  for (const FixRow& row : rows) {
    const fs::path folder = LayOut({row.ini, {{"a.exe", Kind::kPe32}}, {}});
    const std::string before = ReadText(folder / "Launcher.ini");
    CheckOptions options;
    options.bundleFolder = folder.string();
    options.fix = true;
    std::ostringstream out, err;
    RunCheck(options, out, err);
    EXPECT_EQ("", err.str()) << row.ini;
    const std::string after = ReadText(folder / "Launcher.ini");
    EXPECT_EQ(Joined(row.left), Joined(FindingsOf(Check(folder, 0, true).out))) << row.ini;
    if (row.fixed.empty()) {
      EXPECT_EQ(before, after) << row.ini;
    } else if (row.line == 0) {
      bool plain = false;
      const std::u16string text = checker::IntendedText(before, 1252, &plain);
      std::string wanted = "\xFF\xFE";
      for (const char16_t c : text) {
        wanted += static_cast<char>(c & 0xFF);
        wanted += static_cast<char>(c >> 8);
      }
      EXPECT_EQ(wanted, after) << row.ini;
    } else {
      std::vector<std::string> a = Lines(before), b = Lines(after);
      ASSERT_EQ(a.size(), b.size()) << row.ini;
      EXPECT_NE(a[row.line - 1], b[row.line - 1]) << row.ini;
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
    for (const char c : ascii) bytes += std::string(1, c) + '\0';
    return bytes;
  };
  for (const Case& c : cases) {
    const std::string ini = std::string("[Run]\r\na.exe=") + c.value + "\r\n";
    const std::string wanted =
        *c.fixed == 0 ? ini : "[Run]\r\na.exe=" + std::string(c.fixed) + "\r\n";
    std::vector<checker::FixMade> fixes;
    const std::vector<checker::Finding> finding = {{c.id, checker::Severity::kWarning, 2, 0, ""}};
    EXPECT_EQ(wanted, checker::FixedIni(ini, finding, 1252, &fixes)) << c.value;
    EXPECT_EQ(utf16(wanted), checker::FixedIni(utf16(ini), finding, 1252, &fixes)) << c.value;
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
  const std::vector<BadInput> cases = {
      {"empty", "\0", 1, ""},
      {"binary", std::string("\x7f" "ELF\x01\x02\x00\x00\xff\xfe\x00[x]\n", 14), 1, ""},
      {"huge", std::string(20u << 20, 'x'), 2, "more than the checker reads"},
      {"no ini", "", 2, "no Launcher.ini"},
  };
  for (const BadInput& c : cases) {
    const fs::path folder = FreshFolder(std::string("bad-") + c.name);
    if (std::string(c.name) == "empty") {
      WriteText(folder / "Launcher.ini", "");
    } else if (!c.ini.empty()) {
      WriteText(folder / "Launcher.ini", c.ini);
    }
    const Result result = Check(folder);
    EXPECT_EQ(c.status, result.status) << c.name << ": " << result.err;
    if (c.status == 2) {
      EXPECT_NE(std::string::npos, result.err.find(c.message)) << c.name << ": " << result.err;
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
  EXPECT_NE(std::string::npos, pipe.err.find("cannot be read")) << pipe.err;

  const fs::path other = LayOut({"one_patch", {}, {}});
  ASSERT_EQ(0, mkfifo((other / "a.exe").c_str(), 0600));
  const Result patch = Check(other);
  EXPECT_NE(2, patch.status) << patch.err;

  if (geteuid() != 0) {
    const fs::path locked = LayOut({"one_patch", {{"a.exe", Kind::kPe32}}, {}});
    fs::permissions(locked / "Launcher.ini", fs::perms::none);
    EXPECT_EQ(2, Check(locked).status);
    fs::permissions(locked / "Launcher.ini", fs::perms::owner_all);
  }
}

}  // namespace
