/*
 * Records findings and later takes the recorded ones out of new results, matching on rule id, file
 * and line text. One path makes the entries and writes them as JSON; the other reads them back and
 * subtracts them, then reports the entries that matched nothing. Both build file and text with the
 * same two helpers, so a change to either helper makes existing baselines stop matching. Results
 * that carry an error are passed over on both paths.
 */
#include "checker/core/baseline.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <tuple>

#include "checker/core/host_paths.h"

namespace checker {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Launcher.ini of a result as the baseline names it.
std::string FileOf(const BundleResult& result, const std::string& baselinePath) {
  const fs::path ini = AbsolutePath(ShownPath(result.folder, result.iniName));
  // lexically_relative compares the paths as text without touching the disk, hence both are made
  // absolute first. With the baseline at /repo/ci/base.json, /repo/app/Launcher.ini becomes
  // "../app/Launcher.ini".
  return GenericUtf8(ini.lexically_relative(AbsolutePath(baselinePath).parent_path()));
}

std::string TextOf(const BundleResult& result, std::size_t index) {
  const Finding& finding = result.findings[index];
  if (finding.line == 0 || index >= result.lineTexts.size()) return finding.message;
  return result.lineTexts[index];
}

using Key = std::tuple<std::string, std::string, std::string>;

}  // namespace

std::vector<BaselineEntry> BaselineEntries(const std::vector<BundleResult>& results,
                                           const std::string& baselinePath) {
  std::vector<BaselineEntry> entries;
  for (const BundleResult& result : results) {
    if (!result.error.empty()) continue;
    const std::string file = FileOf(result, baselinePath);
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
      // Equal findings give equal entries and are not merged, because ApplyBaseline counts them.
      entries.push_back({result.findings[i].id, file, TextOf(result, i)});
    }
  }
  return entries;
}

std::string BaselineJson(const std::vector<BaselineEntry>& entries) {
  Json list = Json::array();
  for (const BaselineEntry& entry : entries) {
    list.push_back({{"rule", entry.rule}, {"file", entry.file}, {"text", entry.text}});
  }
  Json document;
  // Marks the document as a baseline; ReadBaseline refuses a file without this key.
  document["launcher-check-baseline"] = 1;
  document["findings"] = list;
  // Text that is not valid UTF-8 gets a replacement character; with the default handler dump would
  // throw.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool ReadBaseline(const std::string& path, std::vector<BaselineEntry>* entries,
                  std::string* error) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) {
    *error = path + ": the baseline cannot be read";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value, tested
  // first below. The contains tests must precede the lookup, as a const object may not be indexed
  // by a missing key.
  const Json document = Json::parse(bytes.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object() ||
      !document.contains("launcher-check-baseline") || !document.contains("findings") ||
      !document["findings"].is_array()) {
    *error = path + ": not a baseline of launcher-check (write one with --write-baseline)";
    return false;
  }
  for (const Json& item : document["findings"]) {
    // value() throws on anything but an object, so is_object comes first. A missing member yields
    // null, which fails is_string just as a wrong type does.
    if (!item.is_object() || !item.value("rule", Json()).is_string() ||
        !item.value("file", Json()).is_string() || !item.value("text", Json()).is_string()) {
      *error = path + ": an entry without its rule, file and text";
      return false;
    }
    // Entries are appended as they are read, so after a false return the list may hold those
    // before the bad one.
    entries->push_back({item["rule"], item["file"], item["text"]});
  }
  return true;
}

void ApplyBaseline(const std::vector<BaselineEntry>& entries, const std::string& baselinePath,
                   std::vector<BundleResult>* results, std::vector<BaselineEntry>* stale) {
  // How many findings each entry still answers for, and the first entry of
  // each key for the stale ones.
  std::map<Key, int> left;
  for (const BaselineEntry& entry : entries) ++left[Key(entry.rule, entry.file, entry.text)];
  for (BundleResult& result : *results) {
    if (!result.error.empty()) continue;
    const std::string file = FileOf(result, baselinePath);
    std::vector<Finding> kept;
    std::vector<std::string> keptTexts;
    for (std::size_t i = 0; i < result.findings.size(); ++i) {
      const std::string text = TextOf(result, i);
      const auto found = left.find(Key(result.findings[i].id, file, text));
      // Each match uses up one entry: with two equal entries and three equal findings, the first
      // two findings go and the third is reported as new.
      if (found != left.end() && found->second > 0) {
        --found->second;
        ++result.baselined;
        continue;
      }
      kept.push_back(result.findings[i]);
      // Filtered in step with the findings, so that an index still means the same finding in both
      // lists.
      if (i < result.lineTexts.size()) keptTexts.push_back(result.lineTexts[i]);
    }
    result.findings = std::move(kept);
    result.lineTexts = std::move(keptTexts);
    // The status follows from what is left.
    if (result.status == 1 && result.Errors() == 0 && !(result.werror && result.Warnings() > 0)) {
      result.status = 0;
    }
  }
  for (const BaselineEntry& entry : entries) {
    auto found = left.find(Key(entry.rule, entry.file, entry.text));
    // What is left was never matched. Of three equal entries with one match, two remain, and the
    // first two in order become stale. The find cannot miss, since the counting above inserted
    // each key.
    if (found->second > 0) {
      stale->push_back(entry);
      --found->second;
    }
  }
}

}  // namespace checker
