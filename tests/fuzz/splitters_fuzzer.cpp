// SplitKeyList and SplitSectionKeyNames over arbitrary buffers and counts.
//
// Input: two bytes, the count (low byte first; FF FF: all of the buffer,
// other values are taken modulo the buffer's length plus one), then the
// buffer, one character per byte.
//
// The splitters are handed a copy of exactly `count` characters, so that
// AddressSanitizer reports any look at or after the count.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/launcher_ini.h"
#include "fuzz_support.h"

namespace {

using Names = std::vector<std::u16string>;

// The items that end in a NUL before `count`, each with the part that names
// it: all of it for a key list, the part before the first "=" for a section.
Names ExpectedNames(const std::u16string& buffer, std::uint32_t count, bool section) {
  Names names;
  std::size_t start = 0;
  for (std::size_t nul = buffer.find(u'\0'); nul != std::u16string::npos && nul < count;
       nul = buffer.find(u'\0', start)) {
    std::u16string item = buffer.substr(start, nul - start);
    if (section) item = item.substr(0, item.find(u'='));
    if (!item.empty()) names.push_back(item);
    start = nul + 1;
  }
  return names;
}

bool IsPrefix(const Names& a, const Names& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void CheckSplitter(Names (*split)(const char16_t*, std::uint32_t), bool section,
                   const std::u16string& buffer, std::uint32_t count) {
  std::unique_ptr<char16_t[]> exact(new char16_t[count]);
  std::copy_n(buffer.begin(), count, exact.get());
  const Names names = split(exact.get(), count);
  FUZZ_CHECK(names == ExpectedNames(buffer, count, section),
             "the names are the items ended within the count, empty ones dropped");
  for (const std::u16string& name : names) {
    FUZZ_CHECK(!name.empty() && name.find(u'\0') == std::u16string::npos, "a name is a text");
    if (section) FUZZ_CHECK(name.find(u'=') == std::u16string::npos, "a key name stops at =");
  }
  // A larger count may add names but never changes the ones already taken.
  const Names all = split(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  FUZZ_CHECK(IsPrefix(names, all), "a smaller count takes the first names");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const std::uint32_t raw = in.TakeByte() | (static_cast<std::uint32_t>(in.TakeByte()) << 8);
  const std::u16string buffer = fuzz::WidenBytes(in.TakeRest());
  const auto length = static_cast<std::uint32_t>(buffer.size());
  const std::uint32_t count = raw == 0xFFFF ? length : raw % (length + 1);

  CheckSplitter(SplitKeyList, false, buffer, count);
  CheckSplitter(SplitSectionKeyNames, true, buffer, count);

  // Without any "=" a section entry is named by all of its text.
  if (buffer.find(u'=') == std::u16string::npos) {
    FUZZ_CHECK(SplitKeyList(buffer.data(), count) == SplitSectionKeyNames(buffer.data(), count),
               "without = both splitters agree");
  }
  return 0;
}
