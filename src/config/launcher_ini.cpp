#include "config/launcher_ini.h"

#include "platform/platform.h"

namespace {

std::u16string TextOf(const std::vector<char16_t>& buffer) {
  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != u'\0') ++length;
  return std::u16string(buffer.data(), length);
}

// Readers report at most what they were given room for; a count beyond the
// buffer is never walked.
std::uint32_t Bounded(std::uint32_t count, std::size_t size) {
  return count < size ? count : static_cast<std::uint32_t>(size);
}

std::vector<std::u16string> Split(const char16_t* buffer, std::uint32_t count,
                                  bool namesEndAtEquals) {
  std::vector<std::u16string> names;
  std::u16string current;
  bool collecting = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char16_t c = buffer[i];
    if (c == u'\0') {
      if (!current.empty()) names.push_back(current);
      current.clear();
      collecting = true;
    } else if (namesEndAtEquals && c == u'=') {
      collecting = false;
    } else if (collecting) {
      current += c;
    }
  }
  return names;
}

}  // namespace

std::u16string ReadIniValue(const std::u16string& iniPath, const char16_t* section,
                            const std::u16string& key, std::uint32_t* count) {
  std::vector<char16_t> buffer(kIniValueBufferSize, u'\0');
  const std::uint32_t read = platform::GetPrivateProfileStringW(
      section, key.c_str(), nullptr, buffer.data(), kIniValueBufferSize, iniPath.c_str());
  if (count != nullptr) *count = read;
  return TextOf(buffer);
}

std::vector<std::u16string> ReadSectionKeys(const std::u16string& iniPath,
                                            const char16_t* section, std::uint32_t* count) {
  std::vector<char16_t> buffer(kIniValueBufferSize, u'\0');
  const std::uint32_t read = platform::GetPrivateProfileStringW(
      section, nullptr, nullptr, buffer.data(), kIniValueBufferSize, iniPath.c_str());
  if (count != nullptr) *count = read;
  return SplitKeyList(buffer.data(), Bounded(read, buffer.size()));
}

std::vector<std::u16string> ReadRunKeys(const std::u16string& iniPath, bool os64) {
  std::uint32_t count = 0;
  std::vector<std::u16string> keys = ReadSectionKeys(iniPath, os64 ? u"Run64" : u"Run32", &count);
  if (count == 0) keys = ReadSectionKeys(iniPath, u"Run", &count);
  return keys;
}

std::u16string ReadPatchParameters(const std::u16string& iniPath, bool os64,
                                   const std::u16string& key) {
  std::uint32_t count = 0;
  std::u16string parameters = ReadIniValue(iniPath, os64 ? u"Run64" : u"Run32", key, &count);
  if (count == 0) parameters = ReadIniValue(iniPath, u"Run", key);
  return parameters;
}

std::u16string ReadApplicationName(const std::u16string& iniPath, const std::u16string& key) {
  return ReadIniValue(iniPath, u"Apps", key);
}

std::vector<std::u16string> ReadUninstallKeyNames(const std::u16string& iniPath,
                                                  const std::u16string& section) {
  std::vector<char16_t> buffer(kIniSectionBufferSize, u'\0');
  const std::uint32_t count = platform::GetPrivateProfileSectionW(
      section.c_str(), buffer.data(), kIniSectionBufferSize, iniPath.c_str());
  return SplitSectionKeyNames(buffer.data(), Bounded(count, buffer.size()));
}

std::vector<std::u16string> SplitKeyList(const char16_t* buffer, std::uint32_t count) {
  return Split(buffer, count, false);
}

std::vector<std::u16string> SplitSectionKeyNames(const char16_t* buffer, std::uint32_t count) {
  return Split(buffer, count, true);
}
