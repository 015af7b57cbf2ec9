// Paths of the machine the check runs on, as the command line gives them
// (UTF-8): made absolute and normal, and written back with "/".
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace checker {

// The path in UTF-8 with "/" between its parts, on Windows too.
inline std::string GenericUtf8(const std::filesystem::path& path) {
  const auto text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The path made absolute against the current folder ("" is "."), and
// normal: "." and ".." taken out lexically.
inline std::filesystem::path AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::u8path(path.empty() ? "." : path), ec);
  if (ec) absolute = std::filesystem::u8path(path);
  return absolute.lexically_normal();
}

}  // namespace checker
