// The findings as GitHub Actions workflow commands: one a line, which the
// runner turns into annotations on the file and line.
#include "checker/report/report.h"

namespace checker {

namespace {

// A command's message: "%", CR and LF escaped.
std::string EscapedData(const std::string& text) {
  // One pass into a new string, so the "%" of an added sequence is not escaped again: "50%" and a
  // line feed give "50%25%0A".
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// A property's value: ":" and "," as well.
std::string EscapedProperty(const std::string& text) {
  std::string out;
  // Runs on the output of EscapedData, whose sequences hold neither ":" nor ",", so the two steps
  // do not disturb each other: "a:b%" gives "a%3Ab%25".
  for (const char c : EscapedData(text)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void WriteGithub(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out) {
  for (const BundleResult& result : results) {
    if (!result.error.empty()) {
      // No file property here, so the annotation belongs to the run and not to a place in a file.
      out << "::error title=launcher-check::" << EscapedData(result.error) << "\n";
      continue;
    }
    std::string file;
    // A path outside the base is filled in as an absolute one, so file is set either way.
    PathBelowBase(options, ShownPath(result.folder, result.iniName), &file);
    for (const Finding& finding : result.findings) {
      const std::string text = FindingMessage(options, finding);
      out << "::" << (finding.severity == Severity::kError ? "error" : "warning")
          << " file=" << EscapedProperty(file);
      if (finding.line != 0) out << ",line=" << finding.line;
      out << ",title=" << EscapedProperty(finding.id) << "::" << EscapedData(text) << "\n";
    }
    if (!options.showSuppressed) continue;
    // Suppressed findings are notices, below the warnings in level, with the reason ahead of the
    // message.
    for (const SuppressedFinding& s : result.suppressed) {
      out << "::notice file=" << EscapedProperty(file);
      if (s.finding.line != 0) out << ",line=" << s.finding.line;
      out << ",title=" << EscapedProperty(s.finding.id) << "::"
          << EscapedData("suppressed (" + s.reason + "): " + FindingMessage(options, s.finding))
          << "\n";
    }
  }
}

}  // namespace checker
