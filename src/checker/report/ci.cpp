// The reports other CI systems read: findings only, one a line (concise);
// GitLab's code-quality JSON; JUnit XML, a test case for each bundle; and the
// Markdown table a GitHub job's summary shows.
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "checker/core/check_text.h"
#include "checker/report/report.h"

namespace checker {

namespace {

using Json = nlohmann::ordered_json;

// The findings' path: relative to --base, as SARIF and GitHub give it.
std::string BasePath(const CheckOptions& options, const std::string& path) {
  // PathBelowBase fills relative on both outcomes, so its result can be dropped: a path below the
  // base comes back relative to it, and one outside comes back absolute.
  std::string relative;
  PathBelowBase(options, path, &relative);
  return relative;
}

// Characters XML 1.0 cannot hold at all shown as Visible shows them, and the
// five that markup would take as its own as entities.
std::string XmlText(const std::string& text) {
  // The text is walked once and the entities go to a separate string, so the "&" of an entity is
  // never escaped again: a<b gives a&lt;b. Bytes of 0x80 and above match no case and pass through,
  // which keeps UTF-8 sequences whole.
  std::string out;
  for (const char c : Visible(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Both kinds of quote are replaced because WriteJunit puts the same text into double-quoted
      // attributes as well as between tags.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A cell of a Markdown table: no "|" that ends it, no markup or HTML.
std::string MarkdownCell(const std::string& text) {
  std::string out;
  for (const char c : Visible(text)) {
    // The backslash must be in this list too. Without it a backslash in the text would pair with
    // the one added here and free the "|" after it to end the cell: a\|b has to become a\\\|b.
    if (c == '|' || c == '\\' || c == '`' || c == '*' || c == '_' || c == '[' || c == ']') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Sums over all results. checked and notChecked together give the number of results; the other
// fields come from checked bundles only.
struct Totals {
  int checked = 0, notChecked = 0, errors = 0, warnings = 0, ignored = 0, infos = 0,
      baselined = 0;
};

Totals Count(const std::vector<BundleResult>& results) {
  Totals totals;
  for (const BundleResult& result : results) {
    // A result with an error counts as not checked and adds nothing to the other sums.
    if (!result.error.empty()) {
      ++totals.notChecked;
      continue;
    }
    ++totals.checked;
    totals.errors += result.Errors();
    totals.warnings += result.Warnings();
    totals.ignored += result.Ignored();
    totals.infos += result.Infos();
    totals.baselined += result.baselined;
  }
  return totals;
}

}  // namespace

// The one-line summary that ends the concise report and opens the step summary. Errors and
// warnings are written even at zero, the other counts only above it: "2 bundle(s) checked, 1 not
// checked: 3 error(s), 0 warning(s), 4 ignored". The part before the colon appears only when
// ManyFolders holds.
std::string TotalsText(const CheckOptions& options, const std::vector<BundleResult>& results) {
  const Totals totals = Count(results);
  std::string text;
  if (ManyFolders(options)) {
    text = std::to_string(totals.checked) + " bundle(s) checked";
    if (totals.notChecked > 0) text += ", " + std::to_string(totals.notChecked) + " not checked";
    text += ": ";
  }
  text += std::to_string(totals.errors) + " error(s), " + std::to_string(totals.warnings) +
          " warning(s)";
  if (totals.ignored > 0) text += ", " + std::to_string(totals.ignored) + " ignored";
  if (totals.infos > 0) text += ", " + std::to_string(totals.infos) + " info";
  if (totals.baselined > 0) text += ", " + std::to_string(totals.baselined) + " in the baseline";
  return text;
}

// Hashes id, path, message, Windows bits and occurrence, in that order. The line number is left
// out, which is what lets a finding move within its file. Changing the fields or their order
// changes every print, so a tool that compares two reports would take all findings for new ones.
std::string FindingFingerprint(const std::string& path, const Finding& finding,
                               std::size_t occurrence) {
  // FNV-1a, 64 bits: the same finding on the same file keeps its print when
  // lines are added above it, as long as its text stays.
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](const std::string& text) {
    for (const char c : text) {
      // Where char is signed, a byte above 0x7F would widen to a negative number and flip the
      // upper bits of the hash. The cast keeps the print the same on every platform.
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    // Ends each field with a byte that UTF-8 text never holds, so that "ab" followed by "c" does
    // not hash like "a" followed by "bc".
    hash ^= 0xFF;
    hash *= 1099511628211ull;
  };
  mix(finding.id);
  mix(path);
  mix(finding.message);
  mix(std::to_string(Bits(finding.windows)));
  mix(std::to_string(occurrence));
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Takes four bits at a time from the top, shifts 60 down to 0, so the print has 16 digits with
  // leading zeros kept.
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 0xF];
  return out;
}

void WriteConcise(const CheckOptions& options, const std::vector<BundleResult>& results,
                  std::ostream& out) {
  for (const BundleResult& result : results) {
    // A bundle that could not be checked still gets its line, so it cannot pass for one without
    // findings.
    if (!result.error.empty()) {
      out << Visible(result.folder) << ": error: not checked: " << Visible(result.error) << "\n";
      continue;
    }
    for (const Finding& finding : result.findings) {
      const std::string where = finding.line == 0 ? result.folder
                                                  : ShownPath(result.folder, result.iniName) + ":" +
                                                        std::to_string(finding.line);
      // Visible covers the whole joined line, path and id included; the line end is written after
      // it and stays as it is.
      out << Visible(where + ": " + SeverityName(finding.severity) + ": " +
                     FindingMessage(options, finding) + " [" + finding.id + "]")
          << "\n";
    }
  }
  out << TotalsText(options, results) << "\n";
}

// Writes one array for all bundles, an empty one when there is nothing to tell. Messages come from
// FindingMessage, while the fingerprint uses the bare finding.message.
void WriteGitlab(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out) {
  Json list = Json::array();
  for (const BundleResult& result : results) {
    if (!result.error.empty()) {
      Json item;
      item["description"] = "not checked: " + result.error;
      item["check_name"] = "not-checked";
      // A finding made up on the spot, so that the failure gets its print the same way as the
      // rest. Occurrence 0 is enough, as a folder's result has one error at most.
      item["fingerprint"] = FindingFingerprint(
          result.folder, {"not-checked", Severity::kError, 0, WindowsBits::kBoth, result.error}, 0);
      item["severity"] = "blocker";
      item["location"] = {{"path", BasePath(options, result.folder)}, {"lines", {{"begin", 1}}}};
      list.push_back(item);
      continue;
    }
    const std::string path = BasePath(options, ShownPath(result.folder, result.iniName));
    // Counts equal findings within one bundle and starts afresh for the next, where the path
    // already makes the prints differ.
    std::map<std::string, std::size_t> seen;
    for (const Finding& finding : result.findings) {
      const std::string text = FindingMessage(options, finding);
      Json item;
      item["description"] = text;
      item["check_name"] = finding.id;
      // The counter is read before it is raised: the first finding with this id and message gets
      // 0, the next 1. Without it two equal findings on different lines would share a print.
      item["fingerprint"] =
          FindingFingerprint(path, finding, seen[finding.id + '\n' + finding.message]++);
      item["severity"] = finding.severity == Severity::kError     ? "major"
                         : finding.severity == Severity::kWarning ? "minor"
                                                                  : "info";
      // A finding about the bundle as a whole is shown on its first line.
      item["location"] = {{"path", path},
                          {"lines", {{"begin", finding.line == 0 ? 1 : finding.line}}}};
      list.push_back(item);
    }
  }
  // Text that is not valid UTF-8 gets the replacement character; dump would throw on it by
  // default. JsonVisible works on the finished document, not on the single values.
  out << JsonVisible(list.dump(2, ' ', false, Json::error_handler_t::replace)) << "\n";
}

// Each bundle is a test case, and each of its errors a failure element inside it. So tests counts
// bundles and failures counts findings: one bundle with three errors gives tests 1 and failures 3.
void WriteJunit(const CheckOptions& options, const std::vector<BundleResult>& results,
                std::ostream& out) {
  const Totals totals = Count(results);
  int failures = 0;
  // Bundles that were not checked add no failures; they are counted in the errors attribute
  // through notChecked.
  for (const BundleResult& result : results) failures += result.error.empty() ? result.Errors() : 0;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<testsuites name=\"launcher-check\" tests=\"" << results.size() << "\" failures=\""
      << failures << "\" errors=\"" << totals.notChecked << "\">\n";
  out << "  <testsuite name=\"launcher-check\" tests=\"" << results.size() << "\" failures=\""
      << failures << "\" errors=\"" << totals.notChecked << "\" skipped=\"0\">\n";
  for (const BundleResult& result : results) {
    // The tag stays open here, since only the branches below know whether it closes at once with
    // "/>" or takes child elements.
    out << "    <testcase classname=\"launcher-check\" name=\"" << XmlText(result.folder) << "\"";
    if (!result.error.empty()) {
      out << ">\n      <error message=\"" << XmlText(result.error) << "\" type=\"not-checked\"/>\n"
          << "    </testcase>\n";
      continue;
    }
    if (result.findings.empty()) {
      out << "/>\n";
      continue;
    }
    out << ">\n";
    // Everything below an error is gathered here and written as one system-out element after the
    // failures. A bundle with warnings alone therefore has no failure element.
    std::string warnings;
    for (const Finding& finding : result.findings) {
      const std::string where = finding.line == 0 ? result.folder
                                                  : ShownPath(result.folder, result.iniName) + ":" +
                                                        std::to_string(finding.line);
      const std::string line = where + ": " + SeverityName(finding.severity) + ": " +
                               FindingMessage(options, finding) + " [" + finding.id + "]";
      if (finding.severity == Severity::kError) {
        out << "      <failure message=\"" << XmlText(FindingMessage(options, finding))
            << "\" type=\"" << XmlText(finding.id) << "\">" << XmlText(line) << "</failure>\n";
      } else {
        // The line is escaped as it is added, so the gathered text is written out as it stands;
        // escaping it once more would turn &lt; into &amp;lt;.
        warnings += XmlText(line) + "\n";
      }
    }
    if (!warnings.empty()) out << "      <system-out>" << warnings << "</system-out>\n";
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

// Opens the file for appending, so what is already in it stays. False means that it could not be
// opened or that a write failed; in the second case part of the text may already be there.
bool AppendStepSummary(const CheckOptions& options, const std::vector<BundleResult>& results,
                       const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return false;
  out << "### launcher-check\n\n" << TotalsText(options, results) << "\n\n";
  bool any = false;
  for (const BundleResult& result : results) {
    if (result.error.empty() && result.findings.empty()) continue;
    // The table's head waits for the first row, so a run with nothing to list leaves just the
    // heading and the totals.
    if (!any) out << "| file | line | severity | finding | id |\n|---|---|---|---|---|\n";
    any = true;
    if (!result.error.empty()) {
      // The empty cells keep the row at the five columns of the head.
      out << "| " << MarkdownCell(result.folder)
          << " | | error | not checked: " << MarkdownCell(result.error) << " | |\n";
      continue;
    }
    const std::string path = BasePath(options, ShownPath(result.folder, result.iniName));
    for (const Finding& finding : result.findings) {
      out << "| " << MarkdownCell(path) << " | "
          << (finding.line == 0 ? std::string() : std::to_string(finding.line)) << " | "
          << SeverityName(finding.severity) << " | "
          << MarkdownCell(FindingMessage(options, finding)) << " | " << MarkdownCell(finding.id)
          << " |\n";
    }
  }
  if (any) out << "\n";
  // Writes sit in the stream's buffer until now; without the flush a failed write, such as on a
  // full disk, could go unseen by the test below.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace checker
