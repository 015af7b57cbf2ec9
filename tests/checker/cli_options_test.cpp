// The check's options beyond one run's: --version, --explain, the severity
// of a rule, the configuration file, the baseline, Launcher.ini named as the
// bundle, and the options kept for one release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "checker/core/check_text.h"
#include "checker/command_line.h"
#include "checker/core/config_file.h"
#include "checker/core/findings.h"
#include "checker/rules/check_run.h"
#include "pe_fixture.h"

namespace {

namespace fs = std::filesystem;

// Drives the checker's command line inside the test process and compares status, stdout and stderr
// with what is expected. A typical test builds a throwaway repository with Bundle, hands its
// folder to Tool and looks for pieces of text or parsed JSON in what comes back; a few call the
// pattern, name-distance and config-search functions directly. The repositories share one work
// folder and are told apart by name. Bundle empties a repository before filling it, so table rows
// that reuse a name do not see each other's files. In the tables, status 2 stands for a refused
// run, 1 for findings that fail the run and 0 for the rest.
fs::path Base() {
  // The process id keeps test processes that run at the same time out of each other's folders.
  static const fs::path base = fs::path(CHECKER_WORK_DIR) / ("options-" + std::to_string(getpid()));
  // A static object, so its destructor runs at program exit. It is initialized after base and
  // therefore destroyed before it, which leaves the path still valid when the folder is removed.
  static const struct Cleanup {
    ~Cleanup() {
      // The overload with an error_code does not report file system errors by throwing; an
      // exception leaving a destructor at exit would end the program.
      std::error_code ignored;
      fs::remove_all(base, ignored);
    }
  } cleanup;
  return base;
}

// Binary mode keeps "\r\n" and ANSI bytes exactly as the test spells them. The unnamed stream is
// closed at the end of its statement, so the file is complete before the checker reads it. An
// existing file is replaced, not appended to.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an exception, so a wrong path shows up
// only in the expectations that follow.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A repository (a folder with .git) with one bundle: Launcher.ini as given,
// and the programs an example may name.
fs::path Bundle(const std::string& name, const std::string& ini) {
  const fs::path repository = Base() / name;
  // Without this, a .launcher-check.toml, a baseline or an already fixed Launcher.ini from an
  // earlier row would change the result of the next.
  fs::remove_all(repository);
  // The empty .git folder marks where the upward search for a configuration file ends; without it
  // the search could go on into the shared work folder.
  fs::create_directories(repository / ".git");
  // The bundle lies two levels below the root. Tests rely on that depth: they reach the repository
  // with parent_path() twice and expect reports to say bundles/a/Launcher.ini.
  const fs::path folder = repository / "bundles" / "a";
  Write(folder / "Launcher.ini", ini);
  for (const char* program : {"Launcher.exe", "a.exe", "b.exe"}) {
    Write(folder / program, pe_fixture::MakePe(0x014c, false));
  }
  Write(folder / "a64.exe", pe_fixture::MakePe(0x8664, false));
  Write(folder / "text.exe", "not a program\n");
  Write(folder / "fix.reg", "Windows Registry Editor Version 5.00\r\n");
  return folder;
}

// One error (the quotes of line 6 dropped) and one warning (__TEMP__
// unquoted, also line 6).
std::string QuotesBroken() {
  return Read(fs::path(CHECKER_INI_DIR) / "quotes_broken.ini");
}

// What one run left behind. The message of a run with status 2 is looked for in err, other results
// in out, and that is why the tables below pick the stream by status.
struct Ran {
  int status;
  std::string out, err;
};

// No program is started: two string streams stand in for stdout and stderr. The style carries the
// name the tool prints for itself, LauncherCheck or launcher-check, together with its flag.
Ran Tool(const std::vector<std::string>& arguments, bool windows = false) {
  const ToolStyle style =
      windows ? ToolStyle{"LauncherCheck", true} : ToolStyle{"launcher-check", false};
  std::ostringstream out, err;
  const int status = RunCommandLine(arguments, style, out, err);
  return {status, out.str(), err.str()};
}

// Puts a blank before each argument, so the result can follow straight on in a failure message and
// tell which row failed.
std::string Named(const std::vector<std::string>& arguments) {
  std::string name;
  for (const std::string& argument : arguments) name += " " + argument;
  return name;
}

TEST(CheckerOptions, VersionIsTheProjectsInBothStyles) {
  for (bool windows : {false, true}) {
    const Ran ran = Tool({"--version"}, windows);
    EXPECT_EQ(0, ran.status);
    // The whole output is compared, so one more line or a missing newline fails. The std::string
    // around the chosen literal is needed because two char pointers cannot be added.
    EXPECT_EQ(std::string(windows ? "LauncherCheck " : "launcher-check ") + LAUNCHER_VERSION + "\n",
              ran.out);
  }
}

TEST(CheckerOptions, ExplainTellsEachRuleFromTheTable) {
  const Ran list = Tool({"--explain"});
  EXPECT_EQ(0, list.status);
  // Walking the table itself means that a rule added to it is tested here without a change to this
  // test.
  for (const checker::FindingRule& rule : checker::FindingRules()) {
    // The blank after the id keeps an id from being satisfied by a longer one that begins with it:
    // "quotes " is not found in "quotes-stripped ".
    EXPECT_NE(std::string::npos, list.out.find(rule.id + " ")) << rule.id;
    // Both the id and the name must lead to the same help text, with nothing before or after it.
    for (const std::string& asked : {rule.id, rule.name}) {
      const Ran ran = Tool({"--explain", asked});
      EXPECT_EQ(0, ran.status) << asked;
      EXPECT_EQ(checker::RuleHelpText(rule), ran.out) << asked;
    }
    const std::string text = checker::RuleHelpText(rule);
    for (const std::string& part : {rule.summary, rule.description, rule.name,
                                    std::string("Default severity: "), std::string("Fix: ")}) {
      EXPECT_NE(std::string::npos, text.find(part)) << rule.id << ": " << part;
    }
    // Fails if either text is empty, so a rule needs both an example and its mended form.
    EXPECT_FALSE(rule.example.empty() || rule.mended.empty()) << rule.id;
    EXPECT_NE(rule.example, rule.mended) << rule.id;
  }
  const Ran unknown = Tool({"--explain", "no-such-rule"});
  EXPECT_EQ(2, unknown.status);
  EXPECT_NE(std::string::npos, unknown.err.find("--explain no-such-rule: no finding has this id"));
}

// The example of a rule, where it is Launcher.ini's text, gives that rule,
// and its mended form does not.
TEST(CheckerOptions, EachExampleGivesItsRuleAndItsMendedFormDoesNot) {
  for (const checker::FindingRule& rule : checker::FindingRules()) {
    // Text that starts a section or a comment counts as Launcher.ini's; other examples are passed
    // over. An empty example is passed over too, since index 0 of an empty string reads as a null
    // character.
    if (rule.example[0] != '[' && rule.example[0] != ';') continue;
    for (const bool mended : {false, true}) {
      const std::string ini = (mended ? rule.mended : rule.example) + "\n";
      const fs::path folder = Bundle("example", ini);
      const Ran ran = Tool({"--json", folder.string()});
      // ASSERT, not EXPECT: a refused run need not have written JSON, and parsing its output would
      // throw before the message was shown.
      ASSERT_NE(2, ran.status) << rule.id << ": " << ran.err;
      bool found = false;
      const nlohmann::json document = nlohmann::json::parse(ran.out);
      for (const auto& finding : document["findings"]) {
        // Other rules may report on the same text; what counts is whether this one is among them.
        found = found || finding["id"] == rule.id;
      }
      // The example (mended false) must be found, the mended form (mended true) must not, hence
      // the negation.
      EXPECT_EQ(!mended, found) << rule.id << (mended ? " (mended)" : "") << ":\n"
                                << ini << ran.out;
    }
  }
}

TEST(CheckerOptions, SeverityOfARule) {
  const std::string b = Bundle("severity", QuotesBroken()).string();
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> says;  // on stdout, or on stderr with status 2
  };
  // The file starts with one error and one warning. Raising temp-unquoted gives 2 errors; lowering
  // quotes-stripped gives 0 errors, 2 warnings and status 0. With --werror the same two warnings
  // give status 1 but are still counted as warnings, while info findings stay at status 0 even
  // then. Ids may be joined by a comma or the option repeated, but one rule given two severities
  // is refused.
  const std::vector<Row> rows = {
      {{b}, 1, {"error: ", "[quotes-stripped]", "warning: ", "[temp-unquoted]"}},
      {{"--error", "temp-unquoted", b}, 1, {"2 error(s), 0 warning(s)"}},
      {{"--warning", "quotes-stripped", b}, 0, {"0 error(s), 2 warning(s)"}},
      {{"--warning", "quotes-stripped", "--werror", b}, 1, {"0 error(s), 2 warning(s)"}},
      {{"--info", "quotes-stripped,temp-unquoted", b},
       0,
       {"6: info: ", "0 error(s), 0 warning(s), 2 info"}},
      {{"--info", "quotes-stripped", "--info", "temp-unquoted", "--werror", b}, 0, {"2 info"}},
      {{"--error", "no-such-rule", b}, 2, {"--error no-such-rule: no finding has this id"}},
      {{"--error", "temp-unquoted", "--info", "temp-unquoted", b},
       2,
       {"--info temp-unquoted: already given with --error"}},
  };
  for (const Row& row : rows) {
    const Ran ran = Tool(row.arguments);
    EXPECT_EQ(row.status, ran.status) << Named(row.arguments) << "\n" << ran.err;
    for (const std::string& says : row.says) {
      EXPECT_NE(std::string::npos, (row.status == 2 ? ran.err : ran.out).find(says))
          << Named(row.arguments) << ": " << says << "\n"
          << ran.out << ran.err;
    }
  }
  // SARIF's level of a note.
  const Ran sarif = Tool({"--format", "sarif", "--info", "temp-unquoted", b});
  const nlohmann::json log = nlohmann::json::parse(sarif.out);
  const auto& results = log["runs"][0]["results"];
  // The run must stop here if the count is wrong, because the next line reads the second result.
  ASSERT_EQ(2u, results.size());
  // The second result is temp-unquoted, as quotes-stripped is reported before it; what the option
  // calls info is "note" in SARIF.
  EXPECT_EQ("note", results[1]["level"]);
}

// The configuration file: what each key does, and every fault named with
// its line.
TEST(CheckerOptions, ConfigurationFile) {
  struct Row {
    const char* name;
    std::string toml;
    std::vector<std::string> arguments;  // before the bundle folder
    int status;
    std::vector<std::string> says;  // on stdout, or on stderr with status 2
    std::string ini = "";           // Launcher.ini; "": one error and one warning on line 6
  };
  // A tested application without a [Processes] line.
  const std::string tested =
      "[Main]\nPatchBranding=T\nBranding=T\n[Run]\na.exe=/quiet\n[Apps]\na.exe=Marrowfen 9\n"
      "[Marrowfen 9]\nMarrowfenSuite9\n";
  const std::vector<Row> rows = {
      {"none", "", {}, 1, {"1 error(s), 1 warning(s)"}},
      {"severity",
       "[severity]\nquotes-stripped = \"warning\"\n",
       {},
       0,
       {"0 error(s), 2 warning(s)"}},
      {"severity off", "[severity]\ntemp-unquoted = \"off\"\n", {}, 1, {"1 ignored"}},
      {"werror",
       "werror = true\n[severity]\nquotes-stripped = \"warning\"\n",
       {},
       1,
       {"0 error(s), 2 warning(s)"}},
      {"the command line first",
       "[severity]\nquotes-stripped = \"warning\"\n",
       {"--error", "quotes-stripped"},
       1,
       {"1 error(s), 1 warning(s)"}},
      {"werror given", "werror = false\n", {"--werror", "--warning", "quotes-stripped"}, 1, {}},
      {"format", "format = \"json\"\n", {}, 1, {"\"findings\": ["}},
      {"format given", "format = \"json\"\n", {"--format", "text"}, 1, {"Findings:\n"}},
      {"windows", "windows = 32\n", {}, 1, {"On 32-bit Windows"}},
      {"codepage", "codepage = 437\n", {}, 2, {"--codepage 437: only 65001 (UTF-8) and the Windows ANSI"}},
      {"unattended", "unattended = true\n", {}, 0, {"[processes-missing]"}, tested},
      {"attended", "", {}, 0, {"0 error(s), 0 warning(s)"}, tested},
      {"help-uri",
       "help-uri = \"https://example.org/guide.html\"\nformat = \"sarif\"\n",
       {},
       1,
       {"\"helpUri\": \"https://example.org/guide.html#quotes-stripped\""}},
      {"exclude", "exclude = [\"bundles/*\"]\n", {}, 0, {}},
      {"exclude another", "exclude = [\"other/**\", \"bundles/b\"]\n", {}, 1, {"Findings:"}},
      {"unknown key",
       "windows = 64\n\nwerorr = true\n",
       {},
       2,
       {".launcher-check.toml:3: werorr: no such key (the keys are windows, "}},
      {"unknown id",
       "[severity]\nquotes-stripped = \"off\"\nquotes-strip = \"off\"\n",
       {},
       2,
       {".launcher-check.toml:3: [severity] quotes-strip: no finding has this id"}},
      {"unknown level",
       "[severity]\nquotes-stripped = \"fatal\"\n",
       {},
       2,
       {".launcher-check.toml:2: [severity] quotes-stripped: \"error\", \"warning\", \"info\" or "
        "\"off\""}},
      {"wrong type",
       "werror = \"yes\"\n",
       {},
       2,
       {".launcher-check.toml:1: werror: true or false"}},
      {"windows 16", "windows = 16\n", {}, 2, {".launcher-check.toml:1: windows: 64 or 32"}},
      {"format unknown", "format = \"xml\"\n", {}, 2, {":1: format: "}},
      {"not TOML", "windows = \n", {}, 2, {".launcher-check.toml:1: not TOML: "}},
      {"no config", "werorr = true\n", {"--no-config"}, 1, {"1 error(s), 1 warning(s)"}},
  };
  for (const Row& row : rows) {
    const fs::path folder = Bundle("config", row.ini.empty() ? QuotesBroken() : row.ini);
    const fs::path repository = folder.parent_path().parent_path();
    // A row with no TOML text gets no file at all, rather than an empty one.
    if (!row.toml.empty()) Write(repository / ".launcher-check.toml", row.toml);
    std::vector<std::string> arguments = row.arguments;
    arguments.push_back(folder.string());
    const Ran ran = Tool(arguments);
    EXPECT_EQ(row.status, ran.status) << row.name << "\n" << ran.err;
    if (row.status == 2) {
      // One newline means one line of message: a refused configuration is told once, without usage
      // text or follow-up errors.
      EXPECT_EQ(1, std::count(ran.err.begin(), ran.err.end(), '\n')) << row.name;
    }
    for (const std::string& says : row.says) {
      EXPECT_NE(std::string::npos, (row.status == 2 ? ran.err : ran.out).find(says))
          << row.name << ": " << says << "\n"
          << ran.out << ran.err;
    }
  }
}

TEST(CheckerOptions, ConfigurationFileIsFoundUpToTheRepositoryRoot) {
  const fs::path folder = Bundle("walk", QuotesBroken());
  const fs::path repository = folder.parent_path().parent_path();
  const std::string off = "[severity]\nquotes-stripped = \"off\"\n";
  // Beside the bundle, or in a folder above it within the repository.
  for (const fs::path& at : {folder, folder.parent_path(), repository}) {
    Write(at / ".launcher-check.toml", off);
    // The path is expected with forward slashes, whatever the platform's own separator.
    EXPECT_EQ((at / ".launcher-check.toml").generic_string(),
              checker::FindConfigFile(folder.string()))
        << at;
    // Status 0 proves the file was read: with quotes-stripped off only the warning is left, and a
    // warning alone does not fail the run.
    EXPECT_EQ(0, Tool({folder.string()}).status) << at;
    // The loop goes from the bundle upwards, so a file left behind here would be nearer than the
    // next one and hide it.
    fs::remove(at / ".launcher-check.toml");
  }
  // The nearest holds, not one further up.
  Write(repository / ".launcher-check.toml", "[severity]\nquotes-stripped = \"error\"\n");
  // The two files disagree on purpose: status 0 can only come from this one, as the root's would
  // leave the error standing.
  Write(folder / ".launcher-check.toml", off);
  EXPECT_EQ(0, Tool({folder.string()}).status);
  fs::remove(folder / ".launcher-check.toml");
  fs::remove(repository / ".launcher-check.toml");
  // Above the repository's root it is not looked for.
  Write(repository.parent_path() / ".launcher-check.toml", off);
  // An empty string means no file was found. The one just written lies in the parent of the folder
  // that holds .git.
  EXPECT_EQ("", checker::FindConfigFile(folder.string()));
  EXPECT_EQ(1, Tool({folder.string()}).status);
  // Named with --config, wherever it lies.
  EXPECT_EQ(0, Tool({"--config", (repository.parent_path() / ".launcher-check.toml").string(),
                     folder.string()})
                   .status);
  fs::remove(repository.parent_path() / ".launcher-check.toml");
  // Finding no file by search is fine, but a file named with --config must exist, or the run is
  // refused.
  const Ran missing = Tool({"--config", (repository / "none.toml").string(), folder.string()});
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("none.toml: no such file")) << missing.err;
  // Each folder its own: one bundle's file does not hold for another.
  const fs::path other = Bundle("walk-other", QuotesBroken());
  Write(folder / ".launcher-check.toml", off);
  // The first bundle has its error turned off and gives 0 errors and 1 warning; the second gives 1
  // and 1. The sum is 1 error and 2 warnings; had the first one's file held for both, there would
  // be no error.
  const Ran both = Tool({folder.string(), other.string()});
  EXPECT_NE(std::string::npos, both.out.find("2 bundle(s) checked: 1 error(s), 2 warning(s)"))
      << both.out;
}

TEST(CheckerOptions, ExcludePatterns) {
  struct Row {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // A pattern that matches a folder also covers what lies below it: "bundles/a*" takes
  // "bundles/archive/b" through the folder archive. Matching begins at the start of the path and
  // compares whole names, so "old" misses "bundles/old" and "bundles/a" misses "bundles/ab". "?"
  // needs exactly one character, "**" may stand for no folder at all, and an empty pattern does
  // not match.
  const Row rows[] = {
      {"bundles", "bundles/a", true},
      {"bundles/*", "bundles/a", true},
      {"bundles/*", "bundles", false},
      {"*/a", "bundles/a", true},
      {"b?ndles/a", "bundles/a", true},
      {"b?ndles/a", "bndles/a", false},
      {"**/a", "x/y/z/a", true},
      {"**", "a", true},
      {"x/**/a", "x/a", true},
      {"old", "bundles/old", false},
      {"bundles/a*", "bundles/archive/b", true},
      {"bundles/a", "bundles/ab", false},
      {"", "bundles", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.matches, checker::PathMatchesPattern(row.pattern, row.path))
        << row.pattern << " against " << row.path;
  }
}

TEST(CheckerOptions, Baseline) {
  const fs::path folder = Bundle("baseline", QuotesBroken());
  // Kept in the repository's root, outside the bundle, so that the configuration file further down
  // can name it as plain "baseline.json".
  const std::string file = (folder.parent_path().parent_path() / "baseline.json").string();
  // Recording succeeds with status 0 although one finding is an error, and its message goes to
  // stderr, leaving stdout empty.
  const Ran written = Tool({"--write-baseline", file, folder.string()});
  EXPECT_EQ(0, written.status) << written.err;
  EXPECT_EQ("", written.out);
  EXPECT_NE(std::string::npos, written.err.find("2 finding(s) recorded")) << written.err;
  const nlohmann::json baseline = nlohmann::json::parse(Read(file));
  ASSERT_EQ(2u, baseline["findings"].size());
  EXPECT_EQ("quotes-stripped", baseline["findings"][0]["rule"]);
  EXPECT_EQ("bundles/a/Launcher.ini", baseline["findings"][0]["file"]);
  // The line's own text is recorded, which is what lets a finding be recognised after its line has
  // moved.
  EXPECT_EQ("a.exe=\"__TEMP__\\q1.log\" /quiet \"ARG=1\"", baseline["findings"][0]["text"]);

  struct Row {
    const char* name;
    std::string ini;
    int status;
    std::vector<std::string> says;  // on stdout
    std::string note;               // on stderr
  };
  std::string moved = QuotesBroken();
  moved.insert(moved.find("[Run]"), "; a comment\n\n");
  std::string changed = QuotesBroken();
  // The 6 is the length of "/quiet". Both findings sit on this line, so changing it brings back
  // both, and the recorded entry that no longer fits is told in a note.
  changed.replace(changed.find("/quiet"), 6, "/passive");
  const std::vector<Row> rows = {
      {"the same", QuotesBroken(), 0, {"0 error(s), 0 warning(s), 2 in the baseline"}, ""},
      {"lines moved", moved, 0, {"0 error(s), 0 warning(s), 2 in the baseline"}, ""},
      {"the line changed",
       changed,
       1,
       {"1 error(s), 1 warning(s)"},
       "note: " + file + ": quotes-stripped in bundles/a/Launcher.ini"},
  };
  for (const Row& row : rows) {
    // Only Launcher.ini is rewritten; calling Bundle again would delete the baseline beside it.
    Write(folder / "Launcher.ini", row.ini);
    const Ran ran = Tool({"--baseline", file, folder.string()});
    EXPECT_EQ(row.status, ran.status) << row.name << "\n" << ran.err;
    for (const std::string& says : row.says) {
      EXPECT_NE(std::string::npos, ran.out.find(says)) << row.name << ": " << says << "\n"
                                                       << ran.out;
    }
    if (row.note.empty()) {
      // A row without a note demands a silent stderr, not merely one without that text.
      EXPECT_EQ("", ran.err) << row.name;
    } else {
      EXPECT_NE(std::string::npos, ran.err.find(row.note)) << row.name << "\n" << ran.err;
    }
  }
  // Named by the configuration file, relative to it.
  Write(folder / "Launcher.ini", QuotesBroken());
  Write(folder.parent_path().parent_path() / ".launcher-check.toml",
        "baseline = \"baseline.json\"\n");
  const Ran configured = Tool({folder.string()});
  EXPECT_EQ(0, configured.status) << configured.err;
  EXPECT_NE(std::string::npos, configured.out.find("2 in the baseline")) << configured.out;
  fs::remove(folder.parent_path().parent_path() / ".launcher-check.toml");

  // Valid JSON without the expected content: the file must be refused by its form, not taken for a
  // baseline with no findings.
  Write(file, "{}");
  const Ran bad = Tool({"--baseline", file, folder.string()});
  EXPECT_EQ(2, bad.status);
  EXPECT_NE(std::string::npos, bad.err.find("not a baseline of launcher-check")) << bad.err;
}

TEST(CheckerOptions, ArgumentsAndKeptOptions) {
  const fs::path folder = Bundle("arguments", QuotesBroken());
  const std::string ini = (folder / "Launcher.ini").string();
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // in stdout
    std::string err;  // the whole of stderr
  };
  // Naming Launcher.ini stands for naming its folder, and the same bundle given twice is checked
  // and counted once. The old --quiet still runs, with its notice on stderr so that stdout stays
  // clean for whoever reads it.
  const std::vector<Row> rows = {
      {"Launcher.ini named", {ini}, 1, "1 error(s), 1 warning(s)", ""},
      {"its bundle twice", {ini, ini}, 1, "1 bundle(s) checked: 1 error(s), 1 warning(s)\n", ""},
      {"--quiet",
       {"--quiet", ini},
       1,
       "1 error(s)",
       "launcher-check: --quiet is now --unattended (the bundle is shipped for quiet runs); "
       "the name --quiet is kept for this release only\n"},
      {"--unattended", {"--unattended", ini}, 1, "1 error(s)", ""},
      {"--base missing",
       {"--base", (folder / "nowhere").string(), ini},
       2,
       "",
       "launcher-check: --base " + (folder / "nowhere").string() + ": no such folder\n"},
      {"--unsafe-fixes alone",
       {"--unsafe-fixes", ini},
       2,
       "",
       "launcher-check: --unsafe-fixes: only with --fix or --diff\n"},
  };
  for (const Row& row : rows) {
    const Ran ran = Tool(row.arguments);
    EXPECT_EQ(row.status, ran.status) << row.name << "\n" << ran.err;
    // An empty expected text is found in any output, so the rows with status 2 leave stdout
    // unchecked.
    EXPECT_NE(std::string::npos, ran.out.find(row.out)) << row.name << "\n" << ran.out;
    // Compared whole, so a row with "" also proves that no notice was printed.
    EXPECT_EQ(row.err, ran.err) << row.name;
  }
}

// How near a name must be to one the launcher reads: blanks and case do not
// count, two letters in a name of five or more, one in a shorter one.
TEST(CheckerOptions, NearNames) {
  struct Case {
    std::u16string written;
    std::vector<std::u16string> wanted;
    std::u16string near;  // "": none
  };
  // "Rn6" lacks two letters of the five in Run64 and is near; "R6" lacks three and is not. "Ap"
  // lacks two of the four in Apps, one too many. An exact name gives none, even with another close
  // by: Run32 is two letters from Run64. "Run3" is one letter from both Run32 and Run, and Run32
  // is wanted. "Run 64" equals its name once the blank is dropped, but is still reported, since it
  // was not written that way.
  const std::vector<Case> cases = {
      {u"Run 64", {u"Run64"}, u"Run64"},
      {u"rUN64 ", {u"Run64"}, u"Run64"},
      {u"Rn6", {u"Run64"}, u"Run64"},
      {u"R6", {u"Run64"}, u""},
      {u"App", {u"Apps"}, u"Apps"},
      {u"Ap", {u"Apps"}, u""},
      {u"Apps", {u"Apps"}, u""},
      {u"Run32", {u"Run64", u"Run32"}, u""},
      {u"Run3", {u"Run64", u"Run32", u"Run"}, u"Run32"},
      {u"PatchBrandng", {u"PatchBranding", u"Branding"}, u"PatchBranding"},
      {u"Brandingg", {u"PatchBranding", u"Branding"}, u"Branding"},
  };
  for (const Case& c : cases) {
    // The message narrows each UTF-16 unit to a char, which is enough for the plain ASCII names
    // used here.
    EXPECT_EQ(c.near, checker::NearName(c.written, c.wanted))
        << std::string(c.written.begin(), c.written.end());
  }
}

// A distance beyond the bound is given as the bound and one, whatever it is.
TEST(CheckerOptions, EditDistanceWithinABound) {
  struct Case {
    std::u16string a, b;
    std::size_t bound, distance;
  };
  // KITTEN to SITTING takes three edits: K to S, E to I, and a G added. A bound of 100 or 3 gives
  // that 3; a bound of 2 gives 3 as "more than 2", and a bound of 0 gives 1. A caller therefore
  // learns from a result above the bound only that the names are too far apart. Empty strings on
  // either side cost the other's length.
  const std::vector<Case> cases = {
      {u"KITTEN", u"SITTING", 100, 3}, {u"KITTEN", u"SITTING", 3, 3},
      {u"KITTEN", u"SITTING", 2, 3},   {u"KITTEN", u"SITTING", 0, 1},
      {u"", u"ABC", 2, 3},             {u"ABC", u"", 3, 3},
      {u"ABC", u"ABC", 0, 0},          {u"ABCDEF", u"ABCXEF", 0, 1},
      {u"ABCDEF", u"ABCXEF", 1, 1},    {u"RUN64", u"RUN", 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.distance, checker::EditDistance(c.a, c.b, c.bound))
        << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end())
        << " within " << c.bound;
  }
}

// --fix makes the safe fixes, --unsafe-fixes the others too; --diff tells
// which is which.  ANSI text re-encoded rests on the code page guessed.
TEST(CheckerOptions, SafeAndUnsafeFixes) {
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it. The two bytes before it are not valid UTF-8, so the text
  // can only be read through a code page.
  const std::string ini =
      "[Main]\r\nPatchBranding=Gr\xF6\xDF"
      "e\r\nBranding=T\r\n\r\n[Run]\r\n"
      "a.exe=/log __TEMP__\\a.log\r\n[Apps]\r\na.exe=Tool A\r\n";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> says;  // in stdout
    std::vector<std::string> left;  // the ids of the findings after it
  };
  // --diff writes nothing, so both findings remain after it; --fix alone removes temp-unquoted and
  // leaves encoding; with --unsafe-fixes none is left. In the last row the unsafe fix is allowed
  // but encoding still remains, because the code page was not given.
  const std::vector<Row> rows = {
      {"--diff",
       {"--diff", "--codepage", "1252"},
       {"Launcher.ini:6: safe fix: __TEMP__ paths put in quotes [temp-unquoted]\n",
        "Launcher.ini: unsafe fix not shown (--unsafe-fixes shows it): saved as UTF-16 LE"},
       {"encoding", "temp-unquoted"}},
      {"--diff --unsafe-fixes",
       {"--diff", "--unsafe-fixes", "--codepage", "1252"},
       {"Launcher.ini: unsafe fix: saved as UTF-16 LE with a byte-order mark (was ANSI (code "
        "page 1252)) [encoding]\n",
        "Launcher.ini:6: safe fix: __TEMP__"},
       {"encoding", "temp-unquoted"}},
      {"--fix",
       {"--fix", "--codepage", "1252"},
       {"Launcher.ini:6: fixed: __TEMP__ paths put in quotes [temp-unquoted]\n",
        "Launcher.ini: unsafe fix not made (--unsafe-fixes makes it): saved as UTF-16 LE"},
       {"encoding"}},
      {"--fix --unsafe-fixes",
       {"--fix", "--unsafe-fixes", "--codepage", "1252"},
       {"Launcher.ini: fixed (unsafe fix): saved as UTF-16 LE"},
       {}},
      // The code page not named: no re-encoding, whatever the fix class.
      {"--fix --unsafe-fixes without --codepage",
       {"--fix", "--unsafe-fixes"},
       {"Launcher.ini:6: fixed: __TEMP__ paths put in quotes [temp-unquoted]\n"},
       {"encoding"}},
  };
  for (const Row& row : rows) {
    // Laid out anew for each row, since a run with --fix rewrites Launcher.ini.
    const fs::path folder = Bundle("fixes", ini);
    std::vector<std::string> arguments = row.arguments;
    arguments.push_back(folder.string());
    const Ran ran = Tool(arguments);
    EXPECT_NE(2, ran.status) << row.name << "\n" << ran.err;
    for (const std::string& says : row.says) {
      EXPECT_NE(std::string::npos, ran.out.find(says)) << row.name << ": " << says << "\n"
                                                       << ran.out;
    }
    // A second, plain run reads the file as the first left it, so what counts is the state on disk
    // and not what the first run claimed.
    const nlohmann::json after = nlohmann::json::parse(Tool({"--json", folder.string()}).out);
    std::vector<std::string> left;
    for (const auto& finding : after["findings"]) left.push_back(finding["id"]);
    // The lists must agree in order and length, so a finding newly caused by a fix would fail the
    // row as well.
    EXPECT_EQ(row.left, left) << row.name;
  }
}

// Doubling the backslashes before the quote that closes a __TEMP__ path is
// what the split asks for, but a patch of its own parser may read them
// otherwise: an unsafe fix, made only with --unsafe-fixes.
TEST(CheckerOptions, DoubledBackslashIsAnUnsafeFix) {
  const std::string ini =
      "[Main]\r\nPatchBranding=T\r\nBranding=T\r\n\r\n[Run]\r\n"
      "a.exe=/logdir __TEMP__\\ /next\r\n[Apps]\r\na.exe=Tool A\r\n";
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;     // in stdout
    const char* written;  // the value after the run
  };
  // Quotes alone would turn the path into "__TEMP__\", where the backslash stands before the
  // closing quote and can be read as escaping it; doubled, it stays a backslash. The first two
  // rows expect the line unchanged in the file, the last expects the quoted path with two
  // backslashes.
  const std::vector<Row> rows = {
      {"--diff", {"--diff"},
       "unsafe fix not shown (--unsafe-fixes shows it): __TEMP__ paths put in quotes, the "
       "backslashes before each closing quote doubled",
       "a.exe=/logdir __TEMP__\\ /next"},
      {"--fix", {"--fix"}, "unsafe fix not made (--unsafe-fixes makes it)",
       "a.exe=/logdir __TEMP__\\ /next"},
      {"--fix --unsafe-fixes", {"--fix", "--unsafe-fixes"},
       "fixed (unsafe fix): __TEMP__ paths put in quotes, the backslashes before each closing "
       "quote doubled",
       "a.exe=/logdir \"__TEMP__\\\\\" /next"},
  };
  for (const Row& row : rows) {
    const fs::path folder = Bundle("doubled", ini);
    std::vector<std::string> arguments = row.arguments;
    arguments.push_back(folder.string());
    const Ran ran = Tool(arguments);
    EXPECT_NE(2, ran.status) << row.name << "\n" << ran.err;
    EXPECT_NE(std::string::npos, (ran.out + ran.err).find(row.says))
        << row.name << "\n" << ran.out << ran.err;
    std::ifstream file(folder / "Launcher.ini", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function. The bytes are searched as they are, which works because the text
    // is ASCII and these fixes do not re-encode it.
    const std::string now((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, now.find(row.written)) << row.name << "\n" << now;
  }
}

// The SARIF rules carry the table's name and explanation, and a link to the
// guide where a base is given; JSON's findings the same.
TEST(CheckerOptions, RuleHelpInTheReports) {
  const std::string b = Bundle("help", QuotesBroken()).string();
  for (const bool uri : {false, true}) {
    std::vector<std::string> arguments = {"--format", "sarif", b};
    if (uri) arguments.insert(arguments.begin(), {"--help-uri", "https://example.org/g.html"});
    const nlohmann::json sarif = nlohmann::json::parse(Tool(arguments).out);
    const auto& rules = sarif["runs"][0]["tool"]["driver"]["rules"];
    // Checked with ASSERT because the loop below uses one index for both lists; it also requires
    // the report to carry the whole table, in its order, not just the rules that had findings.
    ASSERT_EQ(checker::FindingRules().size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const checker::FindingRule& rule = checker::FindingRules()[i];
      EXPECT_EQ(rule.name, rules[i]["name"]);
      EXPECT_EQ(checker::RuleHelpText(rule), rules[i]["help"]["text"]);
      EXPECT_EQ(checker::RuleHelpMarkdown(rule), rules[i]["help"]["markdown"]);
      // Tests both ways: the link must be there with --help-uri and must be absent, not empty,
      // without it.
      EXPECT_EQ(uri, rules[i].contains("helpUri")) << rule.id;
      if (uri) {
        EXPECT_EQ("https://example.org/g.html#" + rule.id, rules[i]["helpUri"]);
      }
    }
    *std::find(arguments.begin(), arguments.end(), "sarif") = "json";
    // The same arguments are run again with only the format changed, so the link option, where
    // given, applies to the JSON as well.
    const nlohmann::json json = nlohmann::json::parse(Tool(arguments).out);
    const auto& findings = json["findings"];
    // The first finding is the file's quotes-stripped error. The lookup returns a pointer that is
    // followed directly, so this id has to stay in the table.
    EXPECT_EQ(checker::RuleHelpText(*checker::FindFindingRule("quotes-stripped")),
              findings[0]["help"]);
    EXPECT_EQ(uri, findings[0].contains("helpUri"));
  }
}

}  // namespace
