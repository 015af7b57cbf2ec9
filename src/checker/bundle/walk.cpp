#include "checker/bundle/walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "checker/core/results.h"

namespace fs = std::filesystem;

namespace checker {

namespace {

bool IsIniName(const std::string& name) {
  static const std::string wanted = "launcher.ini";
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32) : name[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

std::string Utf8Of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

bool FindBundleFolders(const std::string& rootUtf8, std::vector<std::string>* folders,
                       std::string* error) {
  const fs::path root = fs::u8path(rootUtf8);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec)) && !fs::is_directory(fs::status(root, ec))) {
    *error = rootUtf8 + ": not a folder";
    return false;
  }
  std::vector<std::string> found;
  std::size_t entries = 0;
  bool ok = true;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    *error = rootUtf8 + ": the folder cannot be listed (" + ec.message() + ")";
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      *error = rootUtf8 + ": the walk stopped (" + ec.message() + ")";
      ok = false;
      break;
    }
    if (++entries > kWalkEntryLimit) {
      *error = rootUtf8 + ": more than " + std::to_string(kWalkEntryLimit) +
               " entries below it; the walk stopped there";
      ok = false;
      break;
    }
    const std::string name = Utf8Of(it->path().filename());
    std::error_code linkError;
    if (it->is_symlink(linkError) || linkError) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code typeError;
    const bool directory = it->is_directory(typeError);
    if (directory) {
      if (!name.empty() && name[0] == '.') it.disable_recursion_pending();
      if (it.depth() + 1 >= kWalkDepthLimit) it.disable_recursion_pending();
    }
    if (!IsIniName(name)) continue;
    const std::string below = Utf8Of(it->path().parent_path().lexically_relative(root));
    found.push_back(below == "." || below.empty() ? rootUtf8 : ShownPath(rootUtf8, below));
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  *folders = std::move(found);
  return ok;
}

}  // namespace checker
