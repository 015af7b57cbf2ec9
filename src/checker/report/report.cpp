/*
 * Turns the results of a check into the text or JSON report, or hands them to the SARIF or GitHub
 * writer. WriteReport chooses the format and goes through the results in their given order. Text
 * is printed bundle by bundle, the plan before the findings; JSON is built as a tree from the plan
 * and each finding, then written in one go. Both skip the plan and findings of a result that
 * carries an error. FindingMessage and ManyFolders also serve the other writers, which keeps
 * wording and layout alike across formats. No state is kept between calls.
 */
#include "checker/report/report.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "checker/core/check_text.h"
#include "checker/core/text_utf.h"
#include "probes/installed.h"
#include "vocabulary/names.h"

namespace checker {

namespace {

using Json = nlohmann::ordered_json;

// Any value other than 64 and 32, the 0 of a finding for both included, gives "both".
std::string WindowsLabel(int windows) {
  return windows == 64 ? "64" : windows == 32 ? "32" : "both";
}

std::string FindingText(const CheckOptions& options, const BundleResult& result,
                        const Finding& finding) {
  std::string where = finding.line == 0 ? result.folder
                                        : ShownPath(result.folder, result.iniName) + ":" +
                                              std::to_string(finding.line);
  return where + ": " + (finding.severity == Severity::kError ? "error" : "warning") + ": " +
         FindingMessage(options, finding) + " [" + finding.id + "]";
}

void PrintPlan(const Plan& plan, std::ostream& out) {
  out << "Launcher.ini: " << plan.encoding << "\n";
  out << "caption (PatchBranding): " << Q(plan.caption) << "\n";
  out << "family name (Branding): " << Q(plan.familyName) << "\n";
  out << "Launcher.exe: " << plan.launcher << "\n";
  out << "Util.dll: " << plan.util << "\n";
  for (const PlanArch& arch : plan.arches) {
    out << "\n"
        << (arch.windows == 64 ? "On 64-bit Windows:" : "On 32-bit Windows (also ARM64):") << "\n";
    // Without entries only the reason is printed, and the rest of this Windows' part is skipped.
    if (arch.entries.empty()) {
      out << "  no run list: " << arch.why << "; the launcher ends without a box\n";
      continue;
    }
    out << "  run list: [" << arch.runSection << "]: " << arch.why << "\n";
    // Entry by entry into one text: a large bundle has tens of thousands of
    // lines here.
    const std::string uninstallRoot = Utf8(kUninstallKeyRoot);
    std::string text;
    // The pieces are views, some of them on temporaries made in the call, such as std::to_string's
    // result. Those live until the whole call ends, so they must be copied into text here and
    // never kept.
    const auto add = [&text](std::initializer_list<std::string_view> pieces) {
      for (std::string_view piece : pieces) text += piece;
    };
    std::size_t n = 0;
    for (const PlanEntry& e : arch.entries) {
      // Entries are numbered from 1, and the numbers start again for each Windows.
      add({"  ", std::to_string(++n), ". ", e.key, "\n     file: ", e.file,
           "\n     parameters: ", e.parameters.empty() ? std::string_view("none") : e.parameters});
      if (!e.parametersFrom.empty()) add({" (from [", e.parametersFrom, "])"});
      add({"\n     application: ", e.application.empty() ? "none" : Q(e.application),
           e.family.empty() ? ", no product marker" : ", family " + Q(e.family), "\n"});
      // Without a family there is no window or uninstall key to look for, so the entry ends with
      // what whenRunning says.
      if (e.family.empty()) {
        add({"     tests: ", e.whenRunning, "\n"});
        continue;
      }
      // The window's class goes first; the title is printed only when no class is given.
      add({"     running when: a top-level window ",
           !e.windowClass.empty() ? "of class " + Q(e.windowClass) : "titled " + Q(e.windowTitle),
           " exists; then ", e.whenRunning, "\n     installed when: "});
      if (e.uninstallKeys.empty()) {
        add({"never (section [", e.uninstallSection, "] lists no key)\n"});
      } else {
        // Joins the keys as a sentence would: one key stands alone, two give "A or B", three give
        // "A, B or C". The test for the first key comes first, so a single key gets no "or".
        for (std::size_t i = 0; i < e.uninstallKeys.size(); ++i) {
          add({i == 0                            ? ""
               : i + 1 == e.uninstallKeys.size() ? " or "
                                                 : ", ",
               e.uninstallKeys[i]});
        }
        add({" exists (section [", e.uninstallSection, "]) under HKLM\\", uninstallRoot, ", in ",
             e.registryView, "\n"});
      }
      add({"     not installed: ", e.whenNotInstalled, "\n"});
    }
    out << text;
  }
}

// The plan as JSON, with keys in the order they are set, since Json is ordered_json. A default
// Json() is null, which marks a value that does not apply, such as runSection when a Windows has
// no run list.
Json PlanJson(const Plan& plan) {
  Json json;
  json["encoding"] = plan.encoding;
  json["caption"] = plan.caption;
  json["familyName"] = plan.familyName;
  json["launcher"] = plan.launcher;
  json["launcher64"] = plan.launcher64;
  json["util"] = plan.util;
  json["utilUsable"] = plan.utilUsable;
  Json arches = Json::array();
  for (const PlanArch& arch : plan.arches) {
    Json a;
    a["windows"] = WindowsLabel(arch.windows);
    a["runSection"] = arch.runSection.empty() ? Json() : Json(arch.runSection);
    a["why"] = arch.why;
    Json entries = Json::array();
    for (const PlanEntry& e : arch.entries) {
      Json j;
      j["key"] = e.key;
      j["file"] = e.file;
      j["fileKind"] = e.fileKind;
      j["parameters"] = e.parameters;
      j["parametersFrom"] = e.parametersFrom.empty() ? Json() : Json(e.parametersFrom);
      j["application"] = e.application;
      j["family"] = e.family.empty() ? Json() : Json(e.family);
      // These keys are missing, not null, for an entry without a family, so a reader has to look
      // at family before asking for them.
      if (!e.family.empty()) {
        j["windowClass"] = e.windowClass.empty() ? Json() : Json(e.windowClass);
        j["windowTitle"] = e.windowTitle.empty() ? Json() : Json(e.windowTitle);
        j["uninstallSection"] = e.uninstallSection;
        j["uninstallKeys"] = e.uninstallKeys;
        j["registryView"] = e.registryView;
        j["asksUtil"] = e.asksUtil;
        j["whenNotInstalled"] = e.whenNotInstalled;
      }
      j["whenRunning"] = e.whenRunning;
      entries.push_back(j);
    }
    a["entries"] = entries;
    arches.push_back(a);
  }
  json["windows"] = arches;
  return json;
}

Json FindingJson(const CheckOptions& options, const BundleResult& result, const Finding& finding) {
  Json f;
  f["id"] = finding.id;
  f["severity"] = finding.severity == Severity::kError ? "error" : "warning";
  f["line"] = finding.line == 0 ? Json() : Json(finding.line);
  // A finding for both takes the label of the one Windows the options name: options 64 and finding
  // 0 give "64", while options 0 and finding 0 give "both".
  f["windows"] = WindowsLabel(finding.windows == 0 && options.windows != 0 ? options.windows
                                                                           : finding.windows);
  // The bare message, without FindingMessage's prefix, because the windows key already says which
  // Windows is meant.
  f["message"] = finding.message;
  const Rule* rule = FindRule(finding.id);
  // An id that FindRule does not know gives a null help, not an error.
  f["help"] = rule != nullptr ? Json(HelpLink(*rule)) : Json();
  f["file"] = finding.line == 0 ? result.folder : ShownPath(result.folder, result.iniName);
  return f;
}

// The object for one bundle, used as the whole document for a single folder and as a member of
// "bundles" for several. The "suppressed" key is there only when asked for, so its absence does
// not mean that nothing was suppressed.
Json BundleJson(const CheckOptions& options, const BundleResult& result) {
  Json json;
  json["plan"] = PlanJson(result.plan);
  Json list = Json::array();
  for (const Finding& finding : result.findings)
    list.push_back(FindingJson(options, result, finding));
  json["findings"] = list;
  json["errors"] = result.Errors();
  json["warnings"] = result.Warnings();
  json["ignored"] = result.Ignored();
  if (options.showSuppressed) {
    Json shown = Json::array();
    for (const SuppressedFinding& s : result.suppressed) {
      Json f = FindingJson(options, result, s.finding);
      f["suppressedBy"] = s.commentLine;
      f["reason"] = s.reason;
      shown.push_back(f);
    }
    json["suppressed"] = shown;
  }
  return json;
}

void WriteText(const CheckOptions& options, const BundleResult& result, std::ostream& out) {
  PrintPlan(result.plan, out);
  out << "\nFindings:\n";
  for (const Finding& finding : result.findings) {
    out << FindingText(options, result, finding) << "\n";
  }
  if (options.showSuppressed) {
    for (const SuppressedFinding& s : result.suppressed) {
      const std::string where =
          ShownPath(result.folder, result.iniName) + ":" +
          std::to_string(s.finding.line == 0 ? s.commentLine : s.finding.line);
      out << where << ": note: suppressed by line " << s.commentLine << " (" << s.reason
          << "): " << FindingMessage(options, s.finding) << " [" << s.finding.id << "]\n";
    }
  }
  out << result.Errors() << " error(s), " << result.Warnings() << " warning(s)";
  if (result.Ignored() > 0) out << ", " << result.Ignored() << " ignored";
  out << "\n";
}

}  // namespace

// Names the Windows only when both were checked and the finding holds for one of them. With a
// single Windows chosen in the options, or a finding for both, the prefix would add nothing.
std::string FindingMessage(const CheckOptions& options, const Finding& finding) {
  if (options.windows != 0 || finding.windows == 0) return finding.message;
  return (finding.windows == 64 ? "64-bit Windows: " : "32-bit Windows: ") + finding.message;
}

// Looks at what was asked for, not at how many bundles were found: a recursive search that finds
// one bundle still gets the form for many.
bool ManyFolders(const CheckOptions& options) {
  return options.recursive || !options.moreFolders.empty();
}

void WriteReport(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out) {
  // The json option wins over whatever format is set.
  const ReportFormat format = options.json ? ReportFormat::kJson : options.format;
  if (format == ReportFormat::kSarif) return WriteSarif(options, results, out);
  if (format == ReportFormat::kGithub) return WriteGithub(options, results, out);
  const bool many = ManyFolders(options);
  int errors = 0, warnings = 0, ignored = 0, checked = 0;
  for (const BundleResult& result : results) {
    // Results with an error stay out of the sums; the text report gets their number from the size
    // of results less checked.
    if (!result.error.empty()) continue;
    ++checked;
    errors += result.Errors();
    warnings += result.Warnings();
    ignored += result.Ignored();
  }
  if (format == ReportFormat::kJson) {
    if (!many) {
      // One folder: the document of the one bundle, or nothing when it could
      // not be read (the reason is on standard error).
      if (results.size() == 1 && results[0].error.empty()) {
        // Bytes that are not valid UTF-8 are written as the replacement character, where dump
        // would otherwise throw and leave no report.
        out << BundleJson(options, results[0]).dump(2, ' ', false, Json::error_handler_t::replace)
            << "\n";
      }
      return;
    }
    Json json;
    Json bundles = Json::array();
    for (const BundleResult& result : results) {
      Json bundle;
      bundle["folder"] = result.folder;
      if (!result.error.empty()) {
        bundle["error"] = result.error;
      } else {
        // Merges the bundle's keys in after folder instead of nesting them. An unread bundle has
        // error in their place, so a reader can tell the two apart by that key.
        bundle.update(BundleJson(options, result));
      }
      bundles.push_back(bundle);
    }
    json["bundles"] = bundles;
    json["errors"] = errors;
    json["warnings"] = warnings;
    json["ignored"] = ignored;
    out << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return;
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const BundleResult& result = results[i];
    if (!many) {
      if (result.error.empty()) WriteText(options, result, out);
      continue;
    }
    // The blank line goes before each bundle but the first, so none trails the last one.
    if (i > 0) out << "\n";
    out << "Bundle " << result.folder << "\n";
    if (!result.error.empty()) {
      out << "not checked: " << result.error << "\n";
      continue;
    }
    WriteText(options, result, out);
  }
  if (many) {
    out << "\n" << checked << " bundle(s) checked";
    // With three results of which two were checked this gives "2 bundle(s) checked, 1 not
    // checked". The casts keep the comparison and the subtraction unsigned, and checked never
    // exceeds the number of results.
    if (static_cast<std::size_t>(checked) < results.size()) {
      out << ", " << results.size() - static_cast<std::size_t>(checked) << " not checked";
    }
    out << ": " << errors << " error(s), " << warnings << " warning(s)";
    if (ignored > 0) out << ", " << ignored << " ignored";
    out << "\n";
  }
}

}  // namespace checker
