// The bundle check on small bundles: one row per finding, each bundle laid
// out on disk from tests/checker/ini/<row>.ini and a few fixture files, and
// checked through RunCheck as launcher-check does.  The example bundle checks
// clean and its plan is compared whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "checker/bundle.h"
#include "checker/check.h"
#include "checker/findings.h"
#include "pe_fixture.h"

namespace {

namespace fs = std::filesystem;
using pe_fixture::MakePe;

enum class Kind {
  kPe32,
  kPe64,
  kPeArm64,
  kDll32,
  kDll64,
  kDll32NoTerminate,
  kDll32NoIsRunning,
  kMzOnly,  // the two bytes "MZ" and nothing more
  kText,
  kFolder
};

struct File {
  std::string name;
  Kind kind;
};

struct Row {
  const char* ini;  // tests/checker/ini/<ini>.ini becomes Launcher.ini
  std::vector<File> files;
  // What the check must give, and nothing else: "id@line:severity" or
  // "id@BUNDLE:severity", with "/64" or "/32" after the place for a finding
  // of one architecture.  The exit status follows from these severities.
  std::vector<std::string> expected;
  int windows = 0;
  const char* says = "";  // a text one of the messages holds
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
    case Kind::kDll32NoIsRunning:
      return MakePe(0x014c, true, 2, {"fnTerminateHL"});
    case Kind::kMzOnly:
      return "MZ";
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
    text += ":" + finding["severity"].get<std::string>();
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
      {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll64}}, {"util-architecture@BUNDLE:error"}},
      {"util",
       {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32NoTerminate}},
       {"util-exports@BUNDLE:error"},
       0,
       "does not export fnTerminateHL:"},
      {"util",
       {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kDll32NoIsRunning}},
       {"util-exports@BUNDLE:error"},
       0,
       "does not export fnIsRunInsofHL:"},
      {"util", {{"a.exe", Kind::kPe32}, {"Util.dll", Kind::kText}}, {"util-not-library@BUNDLE:error"}},
      {"util",
       {{"a.exe", Kind::kPe64}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll64}},
       {"launcher-architecture@BUNDLE/32:warning", "patch-architecture@6/32:error"}},
      {"util",
       {{"a.exe", Kind::kPe32}, {"Launcher.exe", Kind::kPe64}, {"Util.dll", Kind::kDll32}},
       {"launcher-architecture@BUNDLE/32:warning", "util-architecture@BUNDLE:error"}},
      {"run_hidden", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {"run-hidden@9/64:warning"}},
      {"run_empty", {}, {"run-empty@BUNDLE:error"}},
      {"run_empty_32", {{"a.exe", Kind::kPe32}}, {"run-empty@BUNDLE/32:warning"}},
      {"run_empty_32", {{"a.exe", Kind::kPe32}}, {}, 64},
      {"one_patch", {}, {"patch-missing@6:error"}},
      {"one_patch", {{"a.exe", Kind::kText}}, {"patch-not-program@6:error"}},
      {"one_patch", {{"a.exe", Kind::kFolder}}, {"patch-not-program@6:error"}},
      {"one_patch", {{"a.exe", Kind::kDll32}}, {"patch-not-program@6:error"}},
      {"one_patch",
       {{"a.exe", Kind::kMzOnly}},
       {"patch-not-program@6:error"},
       0,
       "(an MZ file without PE header)"},
      {"one_patch", {{"a.exe", Kind::kPe64}}, {"patch-architecture@6/32:error"}},
      {"one_patch", {{"a.exe", Kind::kPe64}}, {}, 64},
      {"one_patch", {{"a.exe", Kind::kPeArm64}}, {"patch-architecture@6/32:error", "patch-architecture@6/64:error"}},
      {"path_too_long", {{std::string(196, 'p') + ".exe", Kind::kPe32}}, {"path-too-long@6:warning"}},
      {"association", {{"a.msp", Kind::kText}}, {"association@6:warning"}},
      {"leaves_bundle", {}, {"key-leaves-bundle@6:error"}},
      {"duplicate_key", {{"a.exe", Kind::kPe32}}, {"duplicate-key@7:error"}},
      {"duplicate_app", {{"a.exe", Kind::kPe32}}, {"duplicate-key@10:warning"}},
      {"duplicate_section", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}},
       {"duplicate-section@11:error"}},
      {"hash_line", {{"a.exe", Kind::kPe32}}, {"hash-line@7:error"}},
      // With one architecture asked for, a finding of none is given for it.
      {"hash_line", {{"a.exe", Kind::kPe32}}, {"hash-line@7/64:error"}, 64},
      {"hash_line_no_value", {{"a.exe", Kind::kPe32}}, {}},
      // CR LF, CR and LF each end one line, as editors count them.
      {"mixed_line_ends", {{"a.exe", Kind::kPe32}}, {"hash-line@7:error"}},
      {"cr_line_ends", {{"a.exe", Kind::kPe32}}, {"encoding@9:warning", "hash-line@7:error"}},
      {"comment_in_section", {{"a.exe", Kind::kPe32}}, {"comment-in-section@6:warning"}},
      {"comment_after_value", {{"a.exe", Kind::kPe32}}, {"comment-in-section@6:warning"}},
      {"quotes_stripped", {{"a.exe", Kind::kPe32}}, {"quotes-stripped@6:warning"}},
      {"quotes_broken", {{"a.exe", Kind::kPe32}}, {"quotes-stripped@6:error", "temp-unquoted@6:warning"}},
      {"temp_unquoted", {{"a.exe", Kind::kPe32}}, {"temp-unquoted@6:warning"}},
      {"temp_case", {{"a.exe", Kind::kPe32}}, {"temp-case@6:warning"}},
      {"no_application", {{"a.exe", Kind::kPe32}}, {"no-application@6:warning"}},
      {"uninstall_missing", {{"a.exe", Kind::kPe32}}, {"uninstall-section-missing@9:error"}},
      {"two_markers", {{"a.exe", Kind::kPe32}}, {"two-markers@9:warning"}},
      {"bundle_id", {{"a.exe", Kind::kPe32}}, {"bundle-id@4:error"}},
      {"processes", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}},
      {"marker_in_word", {{"a.exe", Kind::kPe32}}, {"marker-in-word@9:warning"}},
      {"main_missing", {{"a.exe", Kind::kPe32}}, {"main-missing@BUNDLE:warning"}},
      {"utf8", {{"a.exe", Kind::kPe32}}, {"encoding@3:error"}},
      {"utf8_bom", {{"a.exe", Kind::kPe32}}, {"encoding@1:warning"}},
      {"ansi", {{"a.exe", Kind::kPe32}}, {"encoding@3:warning"}},
      {"utf16_no_bom", {{"a.exe", Kind::kPe32}}, {"encoding@1:error", "main-missing@BUNDLE:warning",
                                                   "run-empty@BUNDLE:error"}},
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
    const bool error = std::any_of(row.expected.begin(), row.expected.end(), [](const std::string& e) {
      return e.size() > 6 && e.compare(e.size() - 6, 6, ":error") == 0;
    });
    EXPECT_EQ(error ? 1 : 0, result.status) << name;
    const nlohmann::json json = nlohmann::json::parse(result.out);
    std::string messages;
    for (const auto& finding : json["findings"]) messages += finding["message"].get<std::string>() + "\n";
    EXPECT_NE(std::string::npos, messages.find(row.says)) << name << ": " << messages;
  }
}

// Every id the table promises is given by at least one row.
TEST(CheckerTable, CoversEveryFindingId) {
  std::vector<std::string> given;
  for (const Row& row : Rows()) {
    for (const std::string& expected : row.expected) given.push_back(expected.substr(0, expected.find('@')));
  }
  for (const char* id :
       {"run-hidden", "run-empty", "patch-missing", "patch-not-program", "patch-architecture",
        "path-too-long", "association", "duplicate-key", "hash-line", "comment-in-section",
        "quotes-stripped", "temp-unquoted", "no-application", "uninstall-section-missing",
        "two-markers", "marker-in-word", "main-missing", "encoding", "util-architecture",
        "util-exports", "key-leaves-bundle", "bundle-id"}) {
    EXPECT_NE(given.end(), std::find(given.begin(), given.end(), id)) << id;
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

// Shipped for quiet runs: each tested application without [Processes] is
// named, on the line of its [Apps] entry.
TEST(CheckerTable, QuietWarnsOfTestedApplicationsWithoutProcesses) {
  const Row row{"processes", {{"a.exe", Kind::kPe32}, {"b.exe", Kind::kPe32}}, {}};
  CheckOptions options;
  options.bundleFolder = LayOut(row).string();
  options.json = true;
  options.quiet = true;
  std::ostringstream out, err;
  EXPECT_EQ(0, RunCheck(options, out, err)) << err.str();
  EXPECT_EQ(Joined({"processes-missing@12:warning"}), Joined(FindingsOf(out.str())));
}

TEST(CheckerOutput, WarningsFailOnlyWithWerror) {
  struct Case {
    Row bundle;
    bool werror;
    int status;
  };
  const Row clean{"clean", {{"a64.exe", Kind::kPe64}, {"a32.exe", Kind::kPe32}}, {}};
  const Row warning{"temp_unquoted", {{"a.exe", Kind::kPe32}}, {}};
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
  const std::size_t n = 100000;
  std::vector<Finding> findings;
  for (int windows : {64, 32}) {
    for (std::size_t i = 0; i < n; ++i) {
      // Every tenth one differs between the architectures.
      const std::string message = i % 10 == 0 ? "only on " + std::to_string(windows) : "same";
      findings.push_back({"patch-missing", Severity::kError, i + 1, windows, message});
    }
  }
  int ignored = 0;
  const std::vector<Finding> merged = checker::MergeFindings(findings, {}, &ignored);
  ASSERT_EQ(n + n / 10, merged.size());
  for (std::size_t i = 0, at = 0; i < n; ++i) {
    if (i % 10 == 0) {
      EXPECT_EQ(64, merged[at++].windows) << "line " << i + 1;
      EXPECT_EQ(32, merged[at++].windows) << "line " << i + 1;
    } else {
      EXPECT_EQ(0, merged[at].windows) << "line " << i + 1;
      EXPECT_EQ(i + 1, merged[at++].line);
    }
  }
  EXPECT_EQ(0, ignored);
}

TEST(CheckerOutput, IgnoredIdsLeaveTheReportAndTheStatus) {
  const fs::path folder = LayOut({"quotes_broken", {{"a.exe", Kind::kPe32}}, {}});
  EXPECT_EQ(1, Check(folder).status);
  const Result result = Check(folder, 0, true, {"quotes-stripped", "temp-unquoted"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("[]", Joined(FindingsOf(result.out)));
  EXPECT_EQ(2, nlohmann::json::parse(result.out)["ignored"]);
  const Result text = Check(folder, 0, false, {"temp-unquoted"});
  EXPECT_EQ(1, text.status);
  EXPECT_NE(std::string::npos, text.out.find("\n1 error(s), 0 warning(s), 1 ignored\n")) << text.out;
  const Result unknown = Check(folder, 0, false, {"no-such-id"});
  EXPECT_EQ(2, unknown.status);
  EXPECT_NE(std::string::npos, unknown.err.find("no-such-id"));
}

TEST(CheckerOutput, FindingLinesHaveTheCompilerForm) {
  const Result result = Check(LayOut({"hash_line", {{"a.exe", Kind::kPe32}}, {}}));
  EXPECT_NE(std::string::npos,
            result.out.find("\nLauncher.ini:7: error: a line that begins with \"#\" is no "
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
  EXPECT_NE(std::string::npos, pipe.err.find("Launcher.ini cannot be read (not a regular file)"))
      << pipe.err;

  const fs::path other = LayOut({"one_patch", {}, {}});
  ASSERT_EQ(0, mkfifo((other / "a.exe").c_str(), 0600));
  const Result patch = Check(other);
  EXPECT_NE(2, patch.status) << patch.err;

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
