// Paths relative to the base that SARIF and GitHub's annotations want.
#include <filesystem>
#include <system_error>

#include "checker/core/host_paths.h"
#include "checker/report/report.h"

namespace fs = std::filesystem;

namespace checker {

namespace {

// A folder's path also without the separator it may end in.
fs::path Absolute(const std::string& path) {
  fs::path absolute = AbsolutePath(path);
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

// The bytes of text that a URI may not hold as they are, as %XX.
std::string UriEscaped(const std::string& text, bool keepColon) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~' || b == '/' ||
                       (keepColon && b == ':');
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

}  // namespace

bool PathBelowBase(const CheckOptions& options, const std::string& path, std::string* relative) {
  const fs::path absolute = Absolute(path);
  const fs::path below = absolute.lexically_relative(Absolute(options.base));
  if (below.empty() || *below.begin() == "..") {
    *relative = GenericUtf8(absolute);
    return false;
  }
  *relative = GenericUtf8(below);
  return true;
}

std::string BaseUri(const CheckOptions& options) {
  std::string path = GenericUtf8(Absolute(options.base));
  if (path.empty() || path.back() != '/') path += '/';
  if (path.front() != '/') path = "/" + path;  // C:/... on Windows
  return "file://" + UriEscaped(path, true);
}

std::string PathUri(const std::string& path, bool relative) {
  if (relative) return UriEscaped(path, false);
  return "file://" + UriEscaped(path.front() == '/' ? path : "/" + path, true);
}

}  // namespace checker
