// UTF-8 for the checker's output, arguments and machine descriptions.
#pragma once

#include <cstdint>
#include <string>

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8(const std::u16string& text) {
  // Never more than three bytes a unit (a pair of two takes four).
  std::string out(text.size() * 3, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;
      }
    }
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

// UTF-8 to UTF-16; an invalid sequence (an overlong form, a surrogate,
// anything beyond U+10FFFF) becomes U+FFFD and, where given, clears *valid;
// *firstInvalid, where given, receives the offset of the first invalid byte
// (npos: none).
inline std::u16string FromUtf8(const std::string& text, bool* valid = nullptr,
                               std::size_t* firstInvalid = nullptr) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  if (firstInvalid != nullptr) *firstInvalid = std::string::npos;
  const auto invalid = [&](std::size_t at) {
    out += u'\uFFFD';
    if (valid != nullptr) *valid = false;
    if (firstInvalid != nullptr && *firstInvalid == std::string::npos) *firstInvalid = at;
  };
  while (i < text.size()) {
    const std::size_t at = i;
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                    ? 0
                         : lead >= 0xC2 && lead <= 0xDF ? 1
                         : lead >= 0xE0 && lead <= 0xEF ? 2
                         : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                        : 99;
    ++i;
    if (length == 0) {
      out += static_cast<char16_t>(lead);
      continue;
    }
    if (length == 99 || i + length > text.size()) {
      invalid(at);
      continue;
    }
    std::uint32_t cp = lead & (0x3Fu >> length);
    bool wellFormed = true;
    for (std::size_t k = 0; k < length; ++k) {
      const auto trail = static_cast<unsigned char>(text[i + k]);
      if ((trail & 0xC0) != 0x80) {
        wellFormed = false;
        break;
      }
      cp = (cp << 6) | (trail & 0x3F);
    }
    const bool overlong = (length == 2 && cp < 0x800) || (length == 3 && cp < 0x10000);
    if (!wellFormed || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      invalid(at);
      continue;
    }
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Well-formed UTF-8: FromUtf8 meets no invalid sequence.
inline bool IsValidUtf8(const std::string& bytes) {
  bool valid = true;
  FromUtf8(bytes, &valid);
  return valid;
}

// A byte as two hexadecimal digits, "C9".
inline std::string HexByte(unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[byte >> 4], kHex[byte & 0xF]};
}

// Bytes meant as UTF-8 (a name from the command line) made valid UTF-8 for
// the output: each byte that begins no valid sequence is written as \xHH.
inline std::string EscapedUtf8(const std::string& bytes) {
  std::string out;
  std::size_t from = 0;
  while (from < bytes.size()) {
    std::size_t bad = std::string::npos;
    const std::string rest = bytes.substr(from);
    FromUtf8(rest, nullptr, &bad);
    if (bad == std::string::npos) return out + rest;
    out += rest.substr(0, bad) + "\\x" + HexByte(static_cast<unsigned char>(rest[bad]));
    from += bad + 1;
  }
  return out;
}
