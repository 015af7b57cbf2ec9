#include "checker/preview_bundle.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "checker/machine_description.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 100000;
constexpr int kMaxDepth = 8;
constexpr std::uint64_t kHeadBytes = 64 * 1024;
constexpr std::uint64_t kWholeFileLimit = 64ull * 1024 * 1024;

std::u16string Wide(const fs::path& path) {
#ifdef _WIN32
  return path.u16string();
#else
  return FromUtf8(path.string());
#endif
}

bool SameName(const std::u16string& a, const char16_t* b) {
  const std::u16string other = b;
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = other[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool ReadBytes(const fs::path& path, std::uint64_t limit, std::string* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->resize(static_cast<std::size_t>(limit));
  file.read(&(*bytes)[0], static_cast<std::streamsize>(limit));
  bytes->resize(static_cast<std::size_t>(file.gcount()));
  return !file.bad();
}

}  // namespace

bool ReadPreviewBundle(const std::string& folder, PreviewBundle* bundle, std::string* problem) {
  *bundle = PreviewBundle{};
  std::error_code error;
  const fs::path root(folder);
  if (!fs::is_directory(root, error)) {
    *problem = fs::exists(root, error) ? "is no folder" : "no such folder";
    return false;
  }
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  if (error) {
    *problem = "cannot be listed: " + error.message();
    return false;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (bundle->entries.size() >= kMaxEntries) {
      bundle->cut = true;
      break;
    }
    const fs::directory_entry& item = *it;
    PreviewBundleEntry entry;
    std::u16string relative = Wide(item.path().lexically_relative(root));
    for (char16_t& c : relative) {
      if (c == u'/') c = u'\\';
    }
    entry.relativePath = relative;
    std::error_code kindError;
    entry.directory = item.is_directory(kindError);
    if (entry.directory) {
      if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    } else {
      entry.size = item.file_size(kindError);
      if (kindError) entry.size = 0;
      const bool whole = SameName(relative, u"Launcher.ini") || SameName(relative, u"Util.dll");
      std::uint64_t limit = whole ? kWholeFileLimit : kHeadBytes;
      if (limit > entry.size) limit = entry.size;
      entry.readable = ReadBytes(item.path(), limit, &entry.bytes);
    }
    bundle->entries.push_back(std::move(entry));
  }
  return true;
}
