// Shared by the fuzz targets: a check that turns a broken promise into a
// crash libFuzzer saves, and the ways the targets turn raw bytes into texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// abort() rather than an exception: libFuzzer stores the input that led here
// under its artifact prefix, ready to become a fixed case.
#define FUZZ_CHECK(condition, what)                                               \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "broken promise: %s (%s:%d: %s)\n", what, __FILE__,   \
                   __LINE__, #condition);                                         \
      std::abort();                                                               \
    }                                                                             \
  } while (false)

namespace fuzz {

// Reads the input front to back.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool AtEnd() const { return at >= size; }

  std::uint8_t TakeByte() { return AtEnd() ? 0 : data[at++]; }

  // The bytes up to the next line feed, which is consumed; all of the rest
  // when there is none.
  std::string TakeLine() {
    std::string line;
    while (!AtEnd()) {
      const char c = static_cast<char>(data[at++]);
      if (c == '\n') break;
      line += c;
    }
    return line;
  }

  std::string TakeRest() {
    std::string rest(reinterpret_cast<const char*>(data) + at, size - at);
    at = size;
    return rest;
  }
};

// One character per byte, so that seed files stay readable.
inline std::u16string WidenBytes(const std::string& bytes) {
  std::u16string text;
  for (unsigned char b : bytes) text += static_cast<char16_t>(b);
  return text;
}

// Pairs of bytes, low byte first, for characters beyond 255; an odd last byte
// is dropped.
inline std::u16string DecodeUtf16Le(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text;
}

inline std::u16string DecodeText(const std::string& bytes, bool utf16) {
  return utf16 ? DecodeUtf16Le(bytes) : WidenBytes(bytes);
}

}  // namespace fuzz
