// EncodeLogLine, the bytes one trace line takes in launcher.log.
//
// Input: a flags byte (bit 0: the rest is UTF-16LE; otherwise one character
// per byte), then the line.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  const bool utf16 = (in.TakeByte() & 0x01) != 0;
  const std::u16string line = fuzz::DecodeText(in.TakeRest(), utf16);
  const std::string bytes = EncodeLogLine(line);

  // The line is read as a C string would be: up to its first NUL.
  const std::u16string text = line.substr(0, line.find(u'\0'));
  std::size_t at = 0;
  for (const char16_t c : text) {
    if (c == u'\n') {
      FUZZ_CHECK(bytes.compare(at, 2, "\r\n") == 0, "a line feed is written as CR LF");
      at += 2;
      continue;
    }
    FUZZ_CHECK(at < bytes.size(), "one byte for every character");
    const auto byte = static_cast<unsigned char>(bytes[at]);
    FUZZ_CHECK(c < 256 ? byte == c : byte == '?', "a character below 256 is its own byte, others '?'");
    ++at;
  }
  FUZZ_CHECK(bytes.size() == at + 2 && bytes.compare(at, 2, "\r\n") == 0,
             "the line ends in CR LF and nothing follows");
  return 0;
}
