// The rows the reports give for each finding id.
#include <map>
#include <utility>

#include "checker/findings.h"

namespace checker {

namespace {

// The id is not a field, because it is the key of the map in Texts(). The three pointers refer to
// string literals, so a row owns nothing and is cheap to copy. The level is one fixed Severity,
// without the either-or that Levels allows.
struct RuleText {
  Severity level;
  const char* summary;
  const char* description;
  const char* anchor;
};

// Short names for the rows of Texts(). kW is also the level FindingRules() gives to an id that has
// no row.
constexpr Severity kE = Severity::kError;
constexpr Severity kW = Severity::kWarning;
// The anchors are written without a leading "#", because FindingRules() copies them unchanged.
// Many rows share each constant, so a renamed section of the guide is one change here.
constexpr char kCheck[] = "10-checking-a-bundle";
constexpr char kFile[] = "the-file";
constexpr char kKeys[] = "sections-and-keys";
constexpr char kSuppress[] = "accepting-a-finding";

// The map is built on the first call and lives until the program ends. std::string keys make the
// lookup compare characters; plain const char* keys would compare addresses. The order of the rows
// has no effect on the reports, since the map sorts by id and FindingRules() walks KnownIds()
// instead. Each id must stand here once, as a map keeps a single row for equal keys.
const std::map<std::string, RuleText>& Texts() {
  static const std::map<std::string, RuleText> texts = {
      {"main-missing",
       {kW, "No PatchBranding or no Branding in [Main]",
        "The boxes get an empty caption, or the family name is empty.", kKeys}},
      {"run-empty",
       {kE, "No run list on an architecture",
        "The launcher finds no patch to start there and ends without a box.", kKeys}},
      {"run-hidden",
       {kW, "A [Run] key that is not started",
        "[Run64] or [Run32] has keys, and then [Run] is not listed at all.", kKeys}},
      {"patch-missing",
       {kE, "No file for a key", "The launcher passes the entry over, with only two log lines.",
        kCheck}},
      {"patch-not-program",
       {kE, "A folder, a library or no program where a program is named",
        "Starting it fails, and the run stops there.", kCheck}},
      {"patch-architecture",
       {kE, "A program that this Windows cannot start",
        "A 64-bit or ARM64 program in the list for 32-bit Windows.", kCheck}},
      {"path-too-long",
       {kE, "A key so long that the patch's path reaches 260 characters",
        "The patch is passed over as missing.", kCheck}},
      {"association",
       {kW, "A document opened through its file association",
        "An .msp, .msi or other document starts the program associated with it.", kCheck}},
      {"key-leaves-bundle",
       {kE, "A key whose \"..\" reaches outside the bundle folder",
        "The patch is looked for outside the bundle.", kCheck}},
      {"duplicate-key",
       {kE, "A key written twice",
        "In the run list in use the patch runs twice; elsewhere the second line "
        "is never read.",
        kFile}},
      {"duplicate-section",
       {kE, "A section written twice",
        "Only the first is read: nothing below the second header is seen.", kFile}},
      {"hash-line",
       {kE, "A \"#\" line taken for a key",
        "Only \";\" begins a comment: the launcher tries to start the line or "
        "probes it as an uninstall key.",
        kFile}},
      {"comment-in-section",
       {kW, "A \";\" line inside a run or application section",
        "Windows' reader may list it as a key; or a \";\" after a value, "
        "which is part of the value.",
        kFile}},
      {"quotes-stripped",
       {kE, "Quotes at both ends of the parameters",
        "The reader drops them, and the patch gets the parameters without.", kFile}},
      {"temp-unquoted",
       {kW, "__TEMP__ outside quotes",
        "Where the temporary directory holds a space the patch gets its path "
        "in pieces.",
        kCheck}},
      {"temp-case",
       {kW, "__temp__ in another case",
        "Only __TEMP__ in capitals is replaced by the temporary directory.", kCheck}},
      {"no-application",
       {kW, "An entry without an application name",
        "Its patch runs without any test, and the summary lists an empty line.", kCheck}},
      {"uninstall-section-missing",
       {kE, "A marked application without uninstall keys",
        "The entry is always dropped as not installed.", kCheck}},
      {"two-markers",
       {kW, "An application name with two product markers",
        "Only the first marker decides the tests.", kCheck}},
      {"marker-in-word",
       {kW, "A product marker inside a word",
        "The marker is found inside another word of the name.", kCheck}},
      {"encoding",
       {kE, "Launcher.ini in an encoding the readers may read differently",
        "UTF-8 without a byte-order mark, ANSI text beyond ASCII, UTF-16 without a "
        "mark: save it as UTF-16 LE with a byte-order mark.",
        kFile}},
      {"util-not-library",
       {kE, "A Util.dll that is no library", "The launcher cannot load it.", kCheck}},
      {"util-architecture",
       {kE, "A Util.dll of the other architecture", "The launcher cannot load it.", kCheck}},
      {"util-exports",
       {kE, "A Util.dll without the functions the launcher calls", "The launcher cannot call it.",
        kCheck}},
      {"launcher-architecture",
       {kW, "A 64-bit Launcher.exe", "32-bit Windows cannot start it.", kCheck}},
      {"suppression-invalid",
       {kW, "A suppression comment the checker cannot use",
        "An unknown id, no id, or no \"ignore\" or \"ignore-file\".", kSuppress}},
      {"suppression-no-reason",
       {kW, "A suppression without a reason",
        "It is not honoured until it ends with \"-- \" and a reason.", kSuppress}},
      {"suppression-unused",
       {kW, "A suppression that suppresses nothing",
        "Its line, or the file, gives no finding of that id.", kSuppress}},
      {"suppression-read",
       {kW, "A suppression comment the launcher may read",
        "Inside a section the launcher lists whole, Windows' reader may "
        "read the comment; it is not honoured there.",
        kSuppress}},
  };
  return texts;
}

}  // namespace

// Joins two sources: KnownIds() settles which ids appear and in what order, Texts() what each row
// says. A row of Texts() whose id KnownIds() lacks is left out without notice.
const std::vector<FindingRule>& FindingRules() {
  // The lambda runs once, on the first call. Later calls return the same vector, so references
  // into it stay valid.
  static const std::vector<FindingRule> rules = [] {
    std::vector<FindingRule> rows;
    for (const std::string& id : KnownIds()) {
      const auto found = Texts().find(id);
      if (found == Texts().end()) {
        // An id without a text still gets a row, so the result has as many rows as KnownIds(). For
        // example "tool-in-bundle" has no row above and comes out as a warning, with its id as
        // both summary and description and "10-checking-a-bundle" as anchor.
        rows.push_back({id, kW, id, id, kCheck});
      } else {
        const RuleText& text = found->second;
        // The values must stand in the order of FindingRule's fields. Summary, description and
        // anchor are all strings, so two of them swapped would still compile.
        rows.push_back({id, text.level, text.summary, text.description, text.anchor});
      }
    }
    return rows;
  }();
  return rules;
}

}  // namespace checker
