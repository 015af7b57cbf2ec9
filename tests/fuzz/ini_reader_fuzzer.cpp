// The simulated INI reader over arbitrary file bytes, names and buffer sizes.
//
// Input: a flags byte, then the section name, the key name and the default
// text, each ended by a line feed, then the bytes of the file.
//   flags bits 0-3  buffer size, from kSizes
//         bit 4     key null: the section's key list
//         bit 5     a default text is given (the launcher never gives one)
//         bit 6     names and default are UTF-16LE instead of one byte each
//         bit 7     section null
//
// The reader's dialect: Windows' for an input of even length, Wine's for one
// of odd length.
//
// Every read is made twice, into the buffer size of the input and into one
// large enough for everything, and the small result must be what the
// reader's cut rules make of the large one.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/launcher_ini.h"
#include "platform/sim/sim_ini.h"
#include "fuzz_support.h"

namespace {

constexpr std::uint32_t kSizes[16] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 16, 32, 64, 258, 259, 260, 10240};

// Never written by the reader on purpose; shows what it left alone.
constexpr char16_t kUntouched = u'\xA5';

struct Query {
  sim::IniOptions options;
  std::string file;
  std::u16string section, key, defaultValue;
  bool sectionNull = false, keyNull = false, defaultGiven = false;

  const char16_t* Section() const { return sectionNull ? nullptr : section.c_str(); }
  const char16_t* Key() const { return keyNull ? nullptr : key.c_str(); }
  const char16_t* Default() const { return defaultGiven ? defaultValue.c_str() : nullptr; }
};

struct Result {
  std::unique_ptr<char16_t[]> buffer;  // exactly `size` characters: ASan sees any overrun
  std::uint32_t size = 0;
  std::uint32_t count = 0;

  char16_t at(std::uint32_t i) const { return buffer[i]; }
};

Result Allocate(std::uint32_t size) {
  Result r;
  r.buffer.reset(new char16_t[size]);
  std::fill_n(r.buffer.get(), size, kUntouched);
  r.size = size;
  return r;
}

Result ReadString(const Query& q, std::uint32_t size) {
  Result r = Allocate(size);
  r.count = sim::IniGetString(q.options, &q.file, q.Section(), q.Key(), q.Default(),
                              r.buffer.get(), size);
  return r;
}

Result ReadSection(const Query& q, std::uint32_t size) {
  Result r = Allocate(size);
  r.count = sim::IniGetSection(q.options, &q.file, q.Section(), r.buffer.get(), size);
  return r;
}

std::u16string SwapAsciiCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 32);
    }
  }
  return text;
}

bool SamePrefix(const Result& a, const Result& b, std::uint32_t n) {
  return std::equal(a.buffer.get(), a.buffer.get() + n, b.buffer.get());
}

// What every read promises, whatever it reads.
void CheckBounds(const Result& r) {
  if (r.size == 0) {
    FUZZ_CHECK(r.count == 0, "a buffer of size 0 gets count 0");
    return;
  }
  FUZZ_CHECK(r.count <= r.size - 1, "count never beyond size-1");
  FUZZ_CHECK(r.at(r.count) == u'\0', "the text ends in a NUL within the buffer");
}

// A value: its text up to the count, no NUL inside.
void CheckValue(const Result& r) {
  for (std::uint32_t i = 0; i < r.count; ++i) {
    FUZZ_CHECK(r.at(i) != u'\0', "a value's count is its length");
  }
}

// A key list or section: every item ends in a NUL before the count, one more
// NUL at the count (a list that fills the buffer exactly counts size-1); or
// the list was cut and the buffer ends in two NULs.
void CheckList(const Result& r) {
  if (r.count == 0) return;
  const bool complete = r.at(r.count - 1) == u'\0';
  const bool cut = r.count == r.size - 2 && r.at(r.size - 2) == u'\0' && r.at(r.size - 1) == u'\0';
  FUZZ_CHECK(complete || cut, "a list ends in NUL NUL, or is cut with count size-2");
}

// The small read against the large one: the same characters up to the
// small count, and the very same result when nothing had to be cut.
void CheckAgainstWhole(const Result& small, const Result& whole) {
  if (small.size < 2) return;
  FUZZ_CHECK(small.count <= whole.count, "a smaller buffer never holds more");
  FUZZ_CHECK(SamePrefix(small, whole, small.count), "a cut result is a prefix of the whole");
  if (small.count < small.size - 2) {
    FUZZ_CHECK(small.count == whole.count, "a result with room to spare is not cut");
  }
}

template <typename Split>
void CheckSplitPrefix(const Result& small, const Result& whole, Split split) {
  const std::vector<std::u16string> taken = split(small.buffer.get(), small.count);
  const std::vector<std::u16string> all = split(whole.buffer.get(), whole.count);
  FUZZ_CHECK(taken.size() <= all.size() && std::equal(taken.begin(), taken.end(), all.begin()),
             "the names taken from a cut list are the first names of the whole list");
}

void CheckCaseIgnored(const Query& q, const Result& r, bool section) {
  Query swapped = q;
  swapped.section = SwapAsciiCase(q.section);
  swapped.key = SwapAsciiCase(q.key);
  const Result s = section ? ReadSection(swapped, r.size) : ReadString(swapped, r.size);
  const std::uint32_t compared = std::min(r.size, r.count + 2);
  FUZZ_CHECK(s.count == r.count && SamePrefix(r, s, compared),
             "section and key names ignore the case of A to Z");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const std::uint8_t flags = in.TakeByte();
  const bool utf16 = (flags & 0x40) != 0;
  Query q;
  q.options.dialect = size % 2 == 0 ? sim::IniDialect::kWindows : sim::IniDialect::kWine;
  q.keyNull = (flags & 0x10) != 0;
  q.defaultGiven = (flags & 0x20) != 0;
  q.sectionNull = (flags & 0x80) != 0;
  q.section = fuzz::DecodeText(in.TakeLine(), utf16);
  q.key = fuzz::DecodeText(in.TakeLine(), utf16);
  q.defaultValue = fuzz::DecodeText(in.TakeLine(), utf16);
  q.file = in.TakeRest();

  const std::uint32_t bufferSize = kSizes[flags & 0x0F];
  // Room for every entry with its "=" and NUL, the default and the final NULs.
  const auto wholeSize =
      static_cast<std::uint32_t>(2 * (q.file.size() + q.defaultValue.size()) + 16);

  // GetPrivateProfileStringW.
  {
    const Result small = ReadString(q, bufferSize);
    CheckBounds(small);
    const bool listForm = q.keyNull && !q.defaultGiven;
    if (!q.keyNull) CheckValue(small);
    if (listForm) CheckList(small);

    // An empty list falls back to the default, which a smaller buffer can
    // meet sooner; only the forms the launcher uses are compared.
    if (!q.keyNull || listForm) {
      const Result whole = ReadString(q, wholeSize);
      CheckBounds(whole);
      FUZZ_CHECK(whole.count + 2 < wholeSize, "harness: the whole read was not cut");
      CheckAgainstWhole(small, whole);
      if (listForm) CheckSplitPrefix(small, whole, SplitKeyList);
    }
    CheckCaseIgnored(q, small, false);
  }

  // GetPrivateProfileSectionW.
  {
    const Result small = ReadSection(q, bufferSize);
    CheckBounds(small);
    CheckList(small);
    const Result whole = ReadSection(q, wholeSize);
    CheckBounds(whole);
    CheckList(whole);
    FUZZ_CHECK(whole.count + 2 < wholeSize, "harness: the whole read was not cut");
    CheckAgainstWhole(small, whole);
    CheckSplitPrefix(small, whole, SplitSectionKeyNames);
    CheckCaseIgnored(q, small, true);
  }
  return 0;
}
