#include "checker/bundle/walk.h"

#include <algorithm>

#include "checker/bundle/bundle.h"
#include "checker/core/results.h"
#include "platform/tool_files.h"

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

std::string Joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == platform::PathSeparator()) return folder + name;
  return folder + platform::PathSeparator() + name;
}

// A path that is itself, not reached through a link: Windows compares names
// without regard to case.
bool SameRealPath(const std::string& a, const std::string& b) {
  if (platform::PathSeparator() != '\\') return a == b;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Pending {
  std::string path;   // as the tool opens it
  std::string real;   // its real path
  std::string shown;  // as the report names it
  int depth;          // folders below the root
};

}  // namespace

std::vector<WalkItem> FindBundleFolders(const std::string& rootUtf8) {
  std::vector<WalkItem> items;
  const std::string root = ToolArgumentPath(rootUtf8);
  const platform::PathInfo rootInfo = platform::InspectPath(root);
  if (rootInfo.kind != platform::PathKind::kFolder || rootInfo.realPath.empty()) {
    items.push_back({rootUtf8, rootUtf8 + ": not a folder"});
    return items;
  }
  std::vector<Pending> pending{{root, rootInfo.realPath, rootUtf8, 0}};
  std::vector<std::string> names;
  std::size_t entries = 0;
  bool bundles = false;
  while (!pending.empty()) {
    const Pending folder = pending.back();
    pending.pop_back();
    std::string reason;
    const std::size_t room = kWalkEntryLimit - entries;
    if (!platform::ListFolder(folder.path, room, &names, &reason)) {
      items.push_back({folder.shown, folder.shown + ": the folder cannot be listed (" + reason +
                                         "); no bundle in it is checked"});
      continue;
    }
    if (names.size() > room) {
      items.push_back({folder.shown, rootUtf8 + ": more than " + std::to_string(kWalkEntryLimit) +
                                         " entries below it; the walk stopped at " + folder.shown +
                                         ", and no bundle beyond is checked"});
      break;
    }
    entries += names.size();
    bool bundle = false;
    std::vector<Pending> below;
    for (const std::string& name : names) {
      const platform::PathInfo info = platform::InspectFolderEntry(folder.path, folder.real, name);
      if (IsIniName(name)) {
        bundle = true;  // a link or no file at all: the check says what it is
        continue;
      }
      if (info.kind != platform::PathKind::kFolder || name[0] == '.') continue;
      if (!SameRealPath(info.realPath, Joined(folder.real, name))) continue;  // a link to a folder
      below.push_back({Joined(folder.path, name), info.realPath, ShownPath(folder.shown, name),
                       folder.depth + 1});
    }
    if (bundle) {
      items.push_back({folder.shown, ""});
      bundles = true;
    }
    if (below.empty()) continue;
    if (folder.depth + 1 > kWalkDepthLimit) {
      items.push_back({folder.shown, folder.shown + ": the folders in it lie more than " +
                                         std::to_string(kWalkDepthLimit) + " below " + rootUtf8 +
                                         ": not searched, no bundle in them is checked"});
      continue;
    }
    pending.insert(pending.end(), below.begin(), below.end());
  }
  if (!bundles && items.empty()) {
    items.push_back({rootUtf8, rootUtf8 + ": no folder below it holds a Launcher.ini"});
  }
  std::sort(items.begin(), items.end(),
            [](const WalkItem& a, const WalkItem& b) { return a.folder < b.folder; });
  return items;
}

}  // namespace checker
