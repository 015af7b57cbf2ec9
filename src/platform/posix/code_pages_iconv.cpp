// The Windows ANSI code pages through iconv (see platform/code_pages.h).
#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/code_pages.h"

namespace platform {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

}  // namespace

CodePageCharacter DecodeCodePageCharacter(unsigned codePage, const unsigned char* bytes,
                                          std::size_t count) {
  // One converter per code page, kept: the callers ask byte by byte.
  struct Converters {
    std::mutex lock;
    std::map<unsigned, iconv_t> open;
    ~Converters() {
      for (const auto& c : open) {
        if (c.second != kNone) iconv_close(c.second);
      }
    }
  };
  static Converters converters;
  CodePageCharacter character;
  if (!IsWindowsAnsiCodePage(codePage)) return character;
  const std::lock_guard<std::mutex> held(converters.lock);
  auto found = converters.open.find(codePage);
  if (found == converters.open.end()) {
    const std::string name = "CP" + std::to_string(codePage);
    found = converters.open.emplace(codePage, iconv_open("UTF-16LE", name.c_str())).first;
  }
  iconv_t converter = found->second;
  if (converter == kNone) return character;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
  char out[8];
  char* from = in;
  char* to = out;
  std::size_t inLeft = count, outLeft = sizeof out;
  const std::size_t done = iconv(converter, &from, &inLeft, &to, &outLeft);
  if (done == static_cast<std::size_t>(-1)) {
    if (errno == EINVAL && count == 1) character.length = kLeadByte;
    return character;
  }
  // 1255 and 1258 hold a letter back to join it with a mark that may follow:
  // asked for alone, it comes out here, as Windows reads it, never joined.
  if (iconv(converter, nullptr, nullptr, &to, &outLeft) == static_cast<std::size_t>(-1)) {
    return character;
  }
  const std::size_t written = sizeof out - outLeft;
  // One UTF-16 unit from all the bytes given: every character of these code
  // pages lies in the Basic Multilingual Plane.
  if (inLeft != 0 || written != 2) return character;
  character.length = count;
  character.unit = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                         (static_cast<unsigned char>(out[1]) << 8));
  return character;
}

}  // namespace platform
#endif
