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

std::string WindowsLabel(WindowsBits windows) {
  return windows == WindowsBits::k64 ? "64" : windows == WindowsBits::k32 ? "32" : "both";
}

std::string FindingText(const CheckOptions& options, const BundleResult& result,
                        const Finding& finding) {
  std::string where = finding.line == 0 ? result.folder
                                        : ShownPath(result.folder, result.iniName) + ":" +
                                              std::to_string(finding.line);
  return Visible(where + ": " + SeverityName(finding.severity) + ": " +
                 FindingMessage(options, finding) + " [" + finding.id + "]");
}

void PrintPlan(const Plan& plan, std::ostream& out) {
  out << "Launcher.ini: " << Visible(plan.encoding) << "\n";
  out << "caption (PatchBranding): " << Visible(Q(plan.caption)) << "\n";
  out << "family name (Branding): " << Visible(Q(plan.familyName)) << "\n";
  out << "Launcher.exe: " << Visible(plan.launcher) << "\n";
  out << "Util.dll: " << Visible(plan.util) << "\n";
  for (const PlanArch& arch : plan.arches) {
    out << "\n"
        << (arch.windows == WindowsBits::k64 ? "On 64-bit Windows:"
                                             : "On 32-bit Windows (also ARM64):")
        << "\n";
    if (arch.entries.empty()) {
      out << "  no run list: " << Visible(arch.why) << "; the launcher ends without a box\n";
      continue;
    }
    out << "  run list: [" << Visible(arch.runSection) << "]: " << Visible(arch.why) << "\n";
    // Entry by entry into one text: a large bundle has tens of thousands of
    // lines here.
    const std::string uninstallRoot = Utf8(kUninstallKeyRoot);
    std::string text;
    const auto add = [&text](std::initializer_list<std::string_view> pieces) {
      for (std::string_view piece : pieces) text += piece;
    };
    std::size_t n = 0;
    for (const PlanEntry& e : arch.entries) {
      add({"  ", std::to_string(++n), ". ", Visible(e.key), "\n     file: ", Visible(e.file),
           "\n     parameters: ", e.parameters.empty() ? std::string("none") : Visible(e.parameters)});
      if (!e.parametersFrom.empty()) add({" (from [", Visible(e.parametersFrom), "])"});
      add({"\n     application: ", e.application.empty() ? "none" : Visible(Q(e.application)),
           e.family.empty() ? ", no product marker" : ", family " + Visible(Q(e.family)), "\n"});
      if (e.family.empty()) {
        add({"     tests: ", Visible(e.whenRunning), "\n"});
        continue;
      }
      add({"     running when: a top-level window ",
           !e.windowClass.empty() ? "of class " + Visible(Q(e.windowClass)) : "titled " + Visible(Q(e.windowTitle)),
           " exists; then ", Visible(e.whenRunning), "\n     installed when: "});
      if (e.uninstallKeys.empty()) {
        add({"never (section [", Visible(e.uninstallSection), "] lists no key)\n"});
      } else {
        for (std::size_t i = 0; i < e.uninstallKeys.size(); ++i) {
          add({i == 0                            ? ""
               : i + 1 == e.uninstallKeys.size() ? " or "
                                                 : ", ",
               Visible(e.uninstallKeys[i])});
        }
        add({" exists (section [", Visible(e.uninstallSection), "]) under HKLM\\", uninstallRoot, ", in ",
             Visible(e.registryView), "\n"});
      }
      add({"     not installed: ", Visible(e.whenNotInstalled), "\n"});
    }
    out << text;
  }
}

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
  f["severity"] = SeverityName(finding.severity);
  f["line"] = finding.line == 0 ? Json() : Json(finding.line);
  f["windows"] =
      WindowsLabel(finding.windows == WindowsBits::kBoth && options.windows != WindowsBits::kBoth
                       ? options.windows
                       : finding.windows);
  f["message"] = finding.message;
  const FindingRule* rule = FindFindingRule(finding.id);
  f["help"] = rule != nullptr ? Json(RuleHelpText(*rule)) : Json();
  if (rule != nullptr && !options.helpUri.empty()) f["helpUri"] = RuleHelpUri(options, *rule);
  f["file"] = finding.line == 0 ? result.folder : ShownPath(result.folder, result.iniName);
  return f;
}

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
  if (result.Infos() > 0) json["infos"] = result.Infos();
  if (result.baselined > 0) json["baselined"] = result.baselined;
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
      out << Visible(where + ": note: suppressed by line " + std::to_string(s.commentLine) + " (" +
                     s.reason + "): " + FindingMessage(options, s.finding) + " [" +
                     s.finding.id + "]")
          << "\n";
    }
  }
  out << result.Errors() << " error(s), " << result.Warnings() << " warning(s)";
  if (result.Infos() > 0) out << ", " << result.Infos() << " info";
  if (result.baselined > 0) out << ", " << result.baselined << " in the baseline";
  if (result.Ignored() > 0) out << ", " << result.Ignored() << " ignored";
  out << "\n";
}

}  // namespace

std::string RuleHelpUri(const CheckOptions& options, const FindingRule& rule) {
  return options.helpUri + "#" + rule.id;
}

std::string FindingMessage(const CheckOptions& options, const Finding& finding) {
  if (options.windows != WindowsBits::kBoth || finding.windows == WindowsBits::kBoth)
    return finding.message;
  return (finding.windows == WindowsBits::k64 ? "64-bit Windows: " : "32-bit Windows: ") +
         finding.message;
}

bool ManyFolders(const CheckOptions& options) {
  return options.recursive || !options.moreFolders.empty();
}

void WriteReport(const CheckOptions& options, const std::vector<BundleResult>& results,
                 std::ostream& out) {
  const ReportFormat format = options.json ? ReportFormat::kJson : options.format;
  if (format == ReportFormat::kSarif) return WriteSarif(options, results, out);
  if (format == ReportFormat::kGithub) return WriteGithub(options, results, out);
  if (format == ReportFormat::kConcise) return WriteConcise(options, results, out);
  if (format == ReportFormat::kGitlab) return WriteGitlab(options, results, out);
  if (format == ReportFormat::kJunit) return WriteJunit(options, results, out);
  const bool many = ManyFolders(options);
  int errors = 0, warnings = 0, ignored = 0, checked = 0, infos = 0, baselined = 0;
  for (const BundleResult& result : results) {
    if (!result.error.empty()) continue;
    ++checked;
    errors += result.Errors();
    warnings += result.Warnings();
    ignored += result.Ignored();
    infos += result.Infos();
    baselined += result.baselined;
  }
  if (format == ReportFormat::kJson) {
    if (!many) {
      // One folder: the document of the one bundle, or nothing when it could
      // not be read (the reason is on standard error).
      if (results.size() == 1 && results[0].error.empty()) {
        out << JsonVisible(BundleJson(options, results[0]).dump(2, ' ', false, Json::error_handler_t::replace))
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
        bundle.update(BundleJson(options, result));
      }
      bundles.push_back(bundle);
    }
    json["bundles"] = bundles;
    json["errors"] = errors;
    json["warnings"] = warnings;
    json["ignored"] = ignored;
    out << JsonVisible(json.dump(2, ' ', false, Json::error_handler_t::replace)) << "\n";
    return;
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const BundleResult& result = results[i];
    if (!many) {
      if (result.error.empty()) WriteText(options, result, out);
      continue;
    }
    if (i > 0) out << "\n";
    out << "Bundle " << Visible(result.folder) << "\n";
    if (!result.error.empty()) {
      out << "not checked: " << Visible(result.error) << "\n";
      continue;
    }
    WriteText(options, result, out);
  }
  if (many) {
    out << "\n" << checked << " bundle(s) checked";
    if (static_cast<std::size_t>(checked) < results.size()) {
      out << ", " << results.size() - static_cast<std::size_t>(checked) << " not checked";
    }
    out << ": " << errors << " error(s), " << warnings << " warning(s)";
    if (infos > 0) out << ", " << infos << " info";
    if (baselined > 0) out << ", " << baselined << " in the baseline";
    if (ignored > 0) out << ", " << ignored << " ignored";
    out << "\n";
  }
}

}  // namespace checker
