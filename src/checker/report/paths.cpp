// Paths relative to the base that SARIF and GitHub's annotations want.
#include <filesystem>
#include <system_error>

#include "checker/report/report.h"

namespace fs = std::filesystem;

namespace checker {

namespace {

std::string Utf8Of(const fs::path& path) {
  const auto text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

fs::path Absolute(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::u8path(path.empty() ? "." : path), ec);
  if (ec) absolute = fs::u8path(path);
  absolute = absolute.lexically_normal();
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
    *relative = Utf8Of(absolute);
    return false;
  }
  *relative = Utf8Of(below);
  return true;
}

std::string BaseUri(const CheckOptions& options) {
  std::string path = Utf8Of(Absolute(options.base));
  if (path.empty() || path.back() != '/') path += '/';
  if (path.front() != '/') path = "/" + path;  // C:/... on Windows
  return "file://" + UriEscaped(path, true);
}

std::string PathUri(const std::string& path, bool relative) {
  if (relative) return UriEscaped(path, false);
  return "file://" + UriEscaped(path.front() == '/' ? path : "/" + path, true);
}

}  // namespace checker
