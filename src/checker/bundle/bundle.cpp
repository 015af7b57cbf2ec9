#include "checker/bundle/bundle.h"

#include <algorithm>

#include "platform/tool_files.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_machine.h"

namespace {

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// "/" to "\", runs of separators to one, no separator at either end.
std::string NormalisedRelative(const std::string& path) {
  std::string out;
  for (char c : path) {
    const char d = c == '/' ? '\\' : c;
    if (d == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += d;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// False when a file that is read whole holds more than the bound.
bool ReadFileInfo(const std::string& path, BundleFile* file) {
  const bool whole =
      SameIgnoringCase(file->name, "Util.dll") || SameIgnoringCase(file->name, "Launcher.exe");
  if (whole && file->size > kBundleWholeFileLimit) return false;
  std::string bytes, reason;
  const platform::ReadStatus status = platform::ReadRegularFile(
      path, whole ? kBundleWholeFileLimit : kBundleHeaderBytes, &bytes, &reason);
  if (status == platform::ReadStatus::kNotRegular) {
    file->readable = false;
    file->pe.problem = "not a regular file";
    return true;
  }
  if (status == platform::ReadStatus::kFailed) {
    file->readable = false;
    file->readError = reason;
    file->pe.problem = "it cannot be read";
    return true;
  }
  if (whole && status == platform::ReadStatus::kTooLarge) return false;
  // Of any other file its headers, which lie within the bound, are all the
  // checks need.
  file->pe = ReadPeInfo(bytes);
  return true;
}

// The same path on both sides: Windows compares names without regard to
// case, POSIX systems byte for byte.
bool SamePath(const std::string& a, const std::string& b) {
  return platform::PathSeparator() == '\\' ? SameIgnoringCase(a, b) : a == b;
}

}  // namespace

bool PathWithin(const std::string& real, const std::string& root) {
  if (real.empty()) return false;
  const std::string prefix = !root.empty() && root.back() == platform::PathSeparator()
                                 ? root
                                 : root + platform::PathSeparator();
  return SamePath(real, root) ||
         (real.size() > prefix.size() && SamePath(real.substr(0, prefix.size()), prefix));
}

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == platform::PathSeparator()) return folder + name;
  return folder + platform::PathSeparator() + name;
}

}  // namespace

const BundleFile* BundleFolder::Find(const std::string& relativePath) const {
  // As Windows finds it: sim::FileKey resolves and folds both names.
  if (indexedData_ != files.data() || indexedSize_ != files.size()) {
    byFoldedName_.clear();
    for (const BundleFile& file : files) byFoldedName_.emplace(sim::FileKey(FromUtf8(file.name)), &file);
    indexedData_ = files.data();
    indexedSize_ = files.size();
  }
  const auto found = byFoldedName_.find(sim::FileKey(FromUtf8(NormalisedRelative(relativePath))));
  return found == byFoldedName_.end() ? nullptr : found->second;
}

bool LoadBundleFolder(const std::string& folderUtf8, BundleFolder* bundle, std::string* error) {
  *bundle = BundleFolder{};
  bundle->folder = folderUtf8;
  const std::string root = ToolArgumentPath(folderUtf8);
  const platform::PathInfo rootInfo = platform::InspectPath(root);
  if (rootInfo.kind == platform::PathKind::kMissing) {
    *error = folderUtf8 + ": no such folder";
    return false;
  }
  if (rootInfo.kind != platform::PathKind::kFolder || rootInfo.realPath.empty()) {
    *error = folderUtf8 + ": not a folder";
    return false;
  }

  // Folder by folder, each listed in full before the next; a folder is
  // entered only where it is itself, not a link to one.
  struct Pending {
    std::string path;      // as the tool opens it
    std::string real;      // its real path
    std::string relative;  // below the bundle folder, "\" between parts
    int depth;
  };
  std::vector<Pending> pending{{root, rootInfo.realPath, "", 0}};
  std::vector<std::string> names;
  while (!pending.empty()) {
    const Pending folder = pending.back();
    pending.pop_back();
    std::string reason;
    const std::size_t room = kBundleFileLimit - bundle->files.size();
    if (!platform::ListFolder(folder.path, room, &names, &reason)) {
      *error = folderUtf8 + ": " +
               (folder.relative.empty() ? "the folder" : "the folder " + folder.relative) +
               " cannot be listed (" + reason + ")";
      return false;
    }
    if (names.size() > room) {
      *error = folderUtf8 + ": the bundle holds more than " + std::to_string(kBundleFileLimit) +
               " files and folders, more than the checker reads";
      return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      BundleFile file;
      file.name = folder.relative.empty() ? name : folder.relative + "\\" + name;
      const std::string path = Joined(folder.path, name);
      const platform::PathInfo info = platform::InspectFolderEntry(folder.path, folder.real, name);
      const std::string itself = Joined(folder.real, name);
      const bool link =
          info.kind != platform::PathKind::kMissing && !SamePath(info.realPath, itself);
      if (link && !PathWithin(info.realPath, rootInfo.realPath)) {
        file.leavesBundle = true;
        file.readable = false;
        file.pe.problem = "a link to outside the bundle folder";
      } else if (info.kind == platform::PathKind::kFolder) {
        file.isDirectory = true;
        file.pe.problem = "a folder";
        if (!link) {
          if (folder.depth + 1 > kBundleDepthLimit) {
            *error = folderUtf8 + ": " + file.name + ": folders lie more than " +
                     std::to_string(kBundleDepthLimit) +
                     " deep in the bundle, deeper than the checker reads";
            return false;
          }
          pending.push_back({path, itself, file.name, folder.depth + 1});
        }
      } else if (info.kind == platform::PathKind::kFile) {
        file.size = info.size;
        if (!ReadFileInfo(path, &file)) {
          *error = folderUtf8 + ": " + file.name + " is larger than the checker reads (" +
                   std::to_string(kBundleWholeFileLimit) + " bytes)";
          return false;
        }
      } else {
        // A pipe, a device or a broken link: never opened, as reading it may block.
        file.readable = false;
        file.pe.problem = "not a regular file";
      }
      bundle->files.push_back(std::move(file));
    }
  }
  std::sort(bundle->files.begin(), bundle->files.end(),
            [](const BundleFile& a, const BundleFile& b) { return a.name < b.name; });

  const BundleFile* ini = bundle->Find("Launcher.ini");
  if (ini == nullptr) return true;
  if (ini->isDirectory) {
    bundle->iniIsDirectory = true;
    return true;
  }
  if (ini->leavesBundle) {
    *error = folderUtf8 +
             ": Launcher.ini is a link to a file outside the bundle folder, which the checker "
             "does not follow; put the file itself into the bundle";
    return false;
  }
  if (!ini->readable) {
    *error = folderUtf8 + ": Launcher.ini cannot be read (" +
             (ini->readError.empty() ? ini->pe.problem : ini->readError) + ")";
    return false;
  }
  if (ini->size > kBundleIniLimit) {
    *error = folderUtf8 + ": Launcher.ini is " + std::to_string(ini->size) +
             " bytes, more than the checker reads (" + std::to_string(kBundleIniLimit) + ")";
    return false;
  }
  std::string reason;
  const platform::ReadStatus status = platform::ReadRegularFile(
      Joined(root, ini->name), kBundleIniLimit, &bundle->iniBytes, &reason);
  if (status == platform::ReadStatus::kTooLarge) {
    *error = folderUtf8 + ": Launcher.ini is larger than the checker reads (" +
             std::to_string(kBundleIniLimit) + " bytes)";
    return false;
  }
  if (status != platform::ReadStatus::kRead) {
    *error = folderUtf8 + ": Launcher.ini cannot be read (" +
             (status == platform::ReadStatus::kNotRegular ? "not a regular file" : reason) + ")";
    return false;
  }
  bundle->hasIni = true;
  return true;
}

std::string WindowsArgumentPath(const std::string& path) {
  std::string out = path;
  bool literal = false;
  const auto startsWith = [&out](const char* prefix) { return out.rfind(prefix, 0) == 0; };
  const bool drive = out.size() >= 6 && out[5] == ':' &&
                     ((out[4] >= 'A' && out[4] <= 'Z') || (out[4] >= 'a' && out[4] <= 'z'));
  if ((startsWith("\\\\?\\") || startsWith("\\\\.\\")) && drive) {
    literal = out[2] == '?';
    out = out.substr(4);
  } else if (startsWith("\\\\?\\UNC\\")) {
    literal = true;
    out = "\\\\" + out.substr(8);
  }
  if (literal) return out;
  const std::size_t slash = out.find_last_of("\\/");
  const std::string last = out.substr(slash == std::string::npos ? 0 : slash + 1);
  if (last == "." || last == "..") return out;
  while (!out.empty() && (out.back() == ' ' || out.back() == '.') &&
         (slash == std::string::npos || out.size() > slash + 1)) {
    out.pop_back();
  }
  return out;
}

std::string ToolArgumentPath(const std::string& path) {
#ifdef _WIN32
  return WindowsArgumentPath(path);
#else
  return path;
#endif
}
