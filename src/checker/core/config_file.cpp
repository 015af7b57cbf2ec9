#include "checker/core/config_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <toml.hpp>
#include <vector>

#include "checker/core/host_paths.h"

namespace checker {

namespace {

namespace fs = std::filesystem;

bool Given(const CheckOptions& options, const char* name) {
  return std::find(options.given.begin(), options.given.end(), name) != options.given.end();
}

// The one line of an error: the file and the line the fault is on.
std::string At(const std::string& path, const toml::value& value, const std::string& what) {
  const std::uint_least32_t line = value.location().line();
  return path + (line != 0 ? ":" + std::to_string(line) : "") + ": " + what;
}

// The keys of a table in the order of their lines, so that the first fault
// of the file is the one told.
std::vector<std::pair<std::string, const toml::value*>> InLineOrder(const toml::table& table) {
  std::vector<std::pair<std::string, const toml::value*>> keys;
  for (const auto& entry : table) keys.emplace_back(entry.first, &entry.second);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const auto la = a.second->location().line();
    const auto lb = b.second->location().line();
    return la != lb ? la < lb : a.first < b.first;
  });
  return keys;
}

constexpr const char* kKeys[] = {"windows",  "codepage", "unattended", "format",  "werror",
                                 "help-uri", "exclude",  "baseline",   "severity"};
constexpr const char* kFormats[] = {"text", "concise", "json", "sarif", "github", "gitlab", "junit"};

std::string KnownKeys() {
  std::string list;
  for (const char* key : kKeys) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

bool Apply(const std::string& path, const std::string& key, const toml::value& value,
           CheckOptions* options, std::string* error) {
  const auto wrong = [&](const std::string& wanted) {
    *error = At(path, value, key + ": " + wanted);
    return false;
  };
  if (key == "windows") {
    if (!value.is_integer() || (value.as_integer() != 64 && value.as_integer() != 32)) {
      return wrong("64 or 32");
    }
    if (!Given(*options, "--windows")) {
      options->windows = value.as_integer() == 64 ? WindowsBits::k64 : WindowsBits::k32;
    }
  } else if (key == "codepage") {
    if (!value.is_integer() || value.as_integer() <= 0 || value.as_integer() > 65535) {
      return wrong("a code page number, such as 1252");
    }
    if (!Given(*options, "--codepage")) {
      options->codepage = static_cast<unsigned>(value.as_integer());
      // Named by the configuration as by --codepage: the file's own code page.
      options->codepageGiven = true;
    }
  } else if (key == "unattended" || key == "werror") {
    if (!value.is_boolean()) return wrong("true or false");
    if (key == "unattended" && !Given(*options, "--unattended")) {
      options->unattended = value.as_boolean();
    }
    if (key == "werror" && !Given(*options, "--werror")) options->werror = value.as_boolean();
  } else if (key == "format") {
    if (!value.is_string() || std::find(std::begin(kFormats), std::end(kFormats),
                                        value.as_string().str) == std::end(kFormats)) {
      return wrong("\"text\", \"concise\", \"json\", \"sarif\", \"github\", \"gitlab\" or "
                   "\"junit\"");
    }
    if (!Given(*options, "--format")) {
      const std::string& name = value.as_string().str;
      options->format = name == "json"      ? ReportFormat::kJson
                        : name == "sarif"   ? ReportFormat::kSarif
                        : name == "github"  ? ReportFormat::kGithub
                        : name == "concise" ? ReportFormat::kConcise
                        : name == "gitlab"  ? ReportFormat::kGitlab
                        : name == "junit"   ? ReportFormat::kJunit
                                            : ReportFormat::kText;
    }
  } else if (key == "help-uri" || key == "baseline") {
    if (!value.is_string()) return wrong("a string");
    if (key == "help-uri" && !Given(*options, "--help-uri"))
      options->helpUri = value.as_string().str;
    if (key == "baseline" && !Given(*options, "--baseline") &&
        !Given(*options, "--write-baseline")) {
      // Relative to the file, as every path it gives.
      options->baseline = GenericUtf8(
          (AbsolutePath(path).parent_path() / fs::u8path(value.as_string().str)).lexically_normal());
    }
  } else if (key == "exclude") {
    if (!value.is_array()) return wrong("a list of folder patterns");
    std::vector<std::string> patterns;
    for (const toml::value& item : value.as_array()) {
      if (!item.is_string()) {
        *error = At(path, item, "exclude: each pattern is a string");
        return false;
      }
      patterns.push_back(item.as_string().str);
    }
    options->exclude = patterns;
    options->excludeBase = GenericUtf8(AbsolutePath(path).parent_path());
  } else if (key == "severity") {
    if (!value.is_table()) return wrong("a table: [severity] with one rule id = level a line");
    std::vector<std::pair<std::string, RuleSetting>> settings;
    for (const auto& [id, level] : InLineOrder(value.as_table())) {
      if (FindRule(id) == nullptr) {
        *error = At(path, *level, "[severity] " + id + ": no finding has this id");
        return false;
      }
      RuleSetting setting;
      if (!level->is_string() || !ParseRuleSetting(level->as_string().str, &setting)) {
        *error =
            At(path, *level, "[severity] " + id + ": \"error\", \"warning\", \"info\" or \"off\"");
        return false;
      }
      settings.emplace_back(id, setting);
    }
    // Before the command line's, which come later and so hold.
    options->ruleSettings.insert(options->ruleSettings.begin(), settings.begin(), settings.end());
  } else {
    *error = At(path, value, key + ": no such key (the keys are " + KnownKeys() + ")");
    return false;
  }
  return true;
}

}  // namespace

std::string FindConfigFile(const std::string& folderUtf8) {
  std::error_code ec;
  fs::path folder = AbsolutePath(folderUtf8);
  while (true) {
    const fs::path candidate = folder / kConfigFileName;
    if (fs::is_regular_file(candidate, ec)) return GenericUtf8(candidate);
    if (fs::exists(folder / ".git", ec)) return "";  // the repository's root
    const fs::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return "";
    folder = parent;
  }
}

bool ApplyConfigFile(const std::string& pathUtf8, CheckOptions* options, std::string* error) {
  std::ifstream in(fs::u8path(pathUtf8), std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    *error = pathUtf8 + ": the configuration file cannot be read";
    return false;
  }
  toml::value document;
  try {
    std::istringstream text(bytes.str());
    document = toml::parse(text, pathUtf8);
  } catch (const toml::syntax_error& e) {
    // toml11's message spans lines; its first tells what is wrong.
    std::string what = e.what();
    what = what.substr(0, what.find('\n'));
    if (what.rfind("[error] ", 0) == 0) what.erase(0, 8);
    const auto line = e.location().line();
    *error = pathUtf8 + (line != 0 ? ":" + std::to_string(line) : "") + ": not TOML: " + what;
    return false;
  } catch (const std::exception& e) {
    *error = pathUtf8 + ": not TOML: " + e.what();
    return false;
  }
  if (!document.is_table()) {
    *error = pathUtf8 + ": not TOML";
    return false;
  }
  for (const auto& [key, value] : InLineOrder(document.as_table())) {
    if (!Apply(pathUtf8, key, *value, options, error)) return false;
  }
  return true;
}

bool PathMatchesPattern(const std::string& pattern, const std::string& path) {
  // Split both into parts; "**" takes any number of parts.
  const auto parts = [](const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    for (char c : text + "/") {
      if (c == '/' || c == '\\') {
        if (!part.empty() && part != ".") out.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    return out;
  };
  const std::vector<std::string> p = parts(pattern);
  const std::vector<std::string> s = parts(path);
  // One part against one name: "*" any run of characters, "?" one.
  const auto matchPart = [](const std::string& glob, const std::string& name) {
    std::size_t g = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
      if (g < glob.size() && (glob[g] == '?' || glob[g] == name[n])) {
        ++g;
        ++n;
      } else if (g < glob.size() && glob[g] == '*') {
        star = g++;
        mark = n;
      } else if (star != std::string::npos) {
        g = star + 1;
        n = ++mark;
      } else {
        return false;
      }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
  };
  // A pattern matches the path or any folder above it.
  std::vector<std::vector<bool>> can(p.size() + 1, std::vector<bool>(s.size() + 1, false));
  can[0][0] = true;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    for (std::size_t j = 0; j <= s.size(); ++j) {
      if (!can[i][j] || i == p.size()) continue;
      if (p[i] == "**") {
        for (std::size_t k = j; k <= s.size(); ++k) can[i + 1][k] = true;
      } else if (j < s.size() && matchPart(p[i], s[j])) {
        can[i + 1][j + 1] = true;
      }
    }
  }
  if (p.empty()) return false;
  return std::find(can[p.size()].begin(), can[p.size()].end(), true) != can[p.size()].end();
}

bool FolderExcluded(const CheckOptions& options, const std::string& folderUtf8) {
  if (options.exclude.empty()) return false;
  const fs::path below =
      AbsolutePath(folderUtf8).lexically_relative(AbsolutePath(options.excludeBase));
  const std::string relative = GenericUtf8(below);
  if (relative.empty() || relative.rfind("..", 0) == 0) return false;
  return std::any_of(options.exclude.begin(), options.exclude.end(),
                     [&](const std::string& p) { return PathMatchesPattern(p, relative); });
}

}  // namespace checker
