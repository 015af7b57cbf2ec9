#include "config/launcher_ini.h"

#include "platform/platform.h"
#include "support/text.h"
#include "vocabulary/texts.h"
#include "vocabulary/names.h"

namespace {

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

bool IsFullAnswer(std::uint32_t count, std::uint32_t size) {
  return size <= 2 || count >= size - 2;
}

namespace {

std::uint32_t NextSize(std::uint32_t size) {
  return size >= kIniReadLimit / 2 ? kIniReadLimit : size * 2;
}

}  // namespace

IniAnswer ReadWholeString(const std::u16string& iniPath, const char16_t* section,
                          const char16_t* key, std::uint32_t firstSize) {
  IniAnswer answer;
  for (std::uint32_t size = firstSize;; size = NextSize(size)) {
    // Each read starts with an empty buffer.
    answer.buffer.assign(size, u'\0');
    answer.count = platform::GetPrivateProfileStringW(section, key, nullptr, answer.buffer.data(),
                                                      size, iniPath.c_str());
    if (!IsFullAnswer(answer.count, size) || size >= kIniReadLimit) return answer;
  }
}

IniAnswer ReadWholeSection(const std::u16string& iniPath, const char16_t* section,
                           std::uint32_t firstSize) {
  IniAnswer answer;
  for (std::uint32_t size = firstSize;; size = NextSize(size)) {
    answer.buffer.assign(size, u'\0');
    answer.count =
        platform::GetPrivateProfileSectionW(section, answer.buffer.data(), size, iniPath.c_str());
    if (!IsFullAnswer(answer.count, size) || size >= kIniReadLimit) return answer;
  }
}

std::u16string ReadIniValue(const std::u16string& iniPath, const char16_t* section,
                            const std::u16string& key, std::uint32_t* count) {
  const IniAnswer answer = ReadWholeString(iniPath, section, key.c_str());
  if (count != nullptr) *count = answer.count;
  return TextOf(answer.buffer.data(), answer.buffer.size());
}

std::vector<std::u16string> ReadSectionKeys(const std::u16string& iniPath,
                                            const char16_t* section, std::uint32_t* count,
                                            std::uint32_t firstSize) {
  const IniAnswer answer = ReadWholeString(iniPath, section, nullptr, firstSize);
  if (count != nullptr) *count = answer.count;
  return SplitKeyList(answer.buffer.data(), Bounded(answer.count, answer.buffer.size()));
}

std::vector<std::u16string> ReadRunKeys(const std::u16string& iniPath, bool os64,
                                        bool* fromArchSection) {
  std::uint32_t count = 0;
  std::vector<std::u16string> keys =
      ReadSectionKeys(iniPath, os64 ? kSectionRun64 : kSectionRun32, &count);
  if (fromArchSection != nullptr) *fromArchSection = count != 0;
  if (count == 0) keys = ReadSectionKeys(iniPath, kSectionRun, &count);
  return keys;
}

std::u16string ReadPatchParameters(const std::u16string& iniPath, bool os64,
                                   const std::u16string& key, bool* fromArchSection) {
  std::uint32_t count = 0;
  std::u16string parameters =
      ReadIniValue(iniPath, os64 ? kSectionRun64 : kSectionRun32, key, &count);
  if (fromArchSection != nullptr) *fromArchSection = count != 0;
  if (count == 0) parameters = ReadIniValue(iniPath, kSectionRun, key);
  return parameters;
}

std::u16string ReadApplicationName(const std::u16string& iniPath, const std::u16string& key) {
  return ReadIniValue(iniPath, kSectionApps, key);
}

std::vector<std::u16string> ReadUninstallKeyNames(const std::u16string& iniPath,
                                                  const std::u16string& section,
                                                  std::uint32_t firstSize) {
  const IniAnswer answer = ReadWholeSection(iniPath, section.c_str(), firstSize);
  return SplitSectionKeyNames(answer.buffer.data(), Bounded(answer.count, answer.buffer.size()));
}

std::vector<std::u16string> SplitKeyList(const char16_t* buffer, std::uint32_t count) {
  return Split(buffer, count, false);
}

std::vector<std::u16string> SplitSectionKeyNames(const char16_t* buffer, std::uint32_t count) {
  return Split(buffer, count, true);
}

std::u16string ReadProcessImageList(const std::u16string& iniPath,
                                    const std::u16string& applicationName) {
  std::u16string list = u";";
  std::size_t nameStart = list.size();
  for (char16_t c : ReadIniValue(iniPath, kSectionProcesses, applicationName) + u';') {
    if (c == u' ' && list.size() == nameStart) continue;  // blanks before a name
    if (c != u';') {
      list += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
      continue;
    }
    while (list.size() > nameStart && list.back() == u' ') list.pop_back();
    if (list.size() > nameStart) list += u';';
    nameStart = list.size();
  }
  return list;
}
