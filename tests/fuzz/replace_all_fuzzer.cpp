// ReplaceAll against a plain left-to-right reference.
//
// Input: a flags byte, the search text and the replacement, each ended by a
// line feed, then the text.
//   flags bit 0  search null
//         bit 1  replacement null
//         bit 2  search "__TEMP__", the one the launcher replaces
//         bit 3  all three are UTF-16LE instead of one byte each
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/text.h"

namespace {

// Zero-terminated texts are read up to their first NUL.
std::u16string AsCText(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// At each position either an occurrence starts, which is replaced and
// skipped whole, or the character is kept.
std::u16string Reference(const std::u16string& text, const std::u16string& search,
                         const std::u16string& replacement, std::int32_t& count) {
  count = 0;
  if (search.empty()) return text;
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, search.size(), search) == 0) {
      out += replacement;
      i += search.size();
      ++count;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const std::uint8_t flags = in.TakeByte();
  const bool utf16 = (flags & 0x08) != 0;
  std::u16string search = fuzz::DecodeText(in.TakeLine(), utf16);
  const std::u16string replacement = fuzz::DecodeText(in.TakeLine(), utf16);
  const std::u16string original = fuzz::DecodeText(in.TakeRest(), utf16);
  if ((flags & 0x04) != 0) search = u"__TEMP__";
  const bool searchNull = (flags & 0x01) != 0;
  const bool replacementNull = (flags & 0x02) != 0;

  std::int32_t expectedCount = 0;
  const std::u16string expected =
      Reference(original, searchNull ? u"" : AsCText(search),
                replacementNull ? u"" : AsCText(replacement), expectedCount);

  std::u16string text = original;
  const std::int32_t count = ReplaceAll(text, searchNull ? nullptr : search.c_str(),
                                        replacementNull ? nullptr : replacement.c_str());
  FUZZ_CHECK(count == expectedCount, "the count is the number of occurrences replaced");
  FUZZ_CHECK(text == expected, "every occurrence, left to right, none overlapping, none rescanned");
  if (count == 0) FUZZ_CHECK(text == original, "no occurrence leaves the text as it was");
  return 0;
}
