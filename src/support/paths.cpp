#include "support/paths.h"

#include <array>

#include "platform/platform.h"
#include "support/text.h"

namespace {

using PathBuffer = std::array<char16_t, platform::MAX_PATH>;

}  // namespace

std::u16string GetModuleDirectory() {
  PathBuffer buffer{};
  if (platform::GetModuleFileNameW(nullptr, buffer.data(), platform::MAX_PATH) == 0) {
    return std::u16string();
  }
  std::u16string path = TextOf(buffer.data(), buffer.size());
  // Cut after the last backslash.  The platform always hands out a full path;
  // a name without any backslash leaves no directory at all.
  const std::size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return std::u16string();
  path.resize(slash + 1);
  return path;
}

std::u16string ResolveTempDirectory() {
  PathBuffer buffer{};
  if (platform::GetTempPathW(platform::MAX_PATH, buffer.data()) != 0) {
    std::u16string directory = TextOf(buffer.data(), buffer.size());
    TrimTrailingBackslashes(directory);
    return directory;
  }
  buffer.fill(u'\0');
  if (platform::GetWindowsDirectoryW(buffer.data(), platform::MAX_PATH) != 0) {
    return TextOf(buffer.data(), buffer.size()) + u"\\temp";
  }
  return u"c:\\temp";
}

void TrimTrailingBackslashes(std::u16string& text) {
  std::size_t runStart = std::u16string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      if (runStart == std::u16string::npos) runStart = i;
    } else {
      runStart = std::u16string::npos;
    }
  }
  if (runStart != std::u16string::npos) text.resize(runStart);
}

platform::HMODULE LoadLibraryRestricted(const std::u16string& fileName, std::uint32_t searchFlags) {
  platform::HMODULE module = platform::LoadLibraryExW(fileName.c_str(), nullptr, searchFlags);
  if (module == nullptr && platform::GetLastError() == platform::ERROR_INVALID_PARAMETER) {
    module = platform::LoadLibraryW(fileName.c_str());
  }
  return module;
}
