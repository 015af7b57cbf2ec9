#include "checker/core/check_text.h"

#include <vector>

#include "checker/core/text_utf.h"
#include "platform/sim/sim_machine.h"
#include "support/text.h"

namespace checker {

std::string Q(const std::u16string& text) {
  return "\"" + Utf8(text) + "\"";
}
std::string Q(const std::string& text) {
  return "\"" + text + "\"";
}

std::u16string ShownParameters(std::u16string parameters) {
  ReplaceAll(parameters, u"__TEMP__", u"%TEMP%");
  return parameters;
}

std::string MachineName(std::uint16_t machine) {
  switch (machine) {
    case 0x014c:
      return "32-bit (x86)";
    case 0x8664:
      return "64-bit (x64)";
    case 0xAA64:
      return "ARM64";
    case 0x01c4:
      return "ARM";
    case 0x0200:
      return "IA-64";
    default:
      break;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int shift = 12; shift >= 0; shift -= 4) hex += kDigits[(machine >> shift) & 0xF];
  return "machine 0x" + hex;
}

std::string SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
    case 2:
      return "GUI";
    case 3:
      return "console";
    case 1:
      return "native";
    default:
      return "subsystem " + std::to_string(subsystem);
  }
}

std::string LowerExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return ext;
}

// The key as a path below the bundle folder, as Windows resolves the
// launcher directory followed by the key: "/" and "\" separate, "." stays,
// ".." goes up.  False when it climbs out of the folder.
bool ResolveKey(const std::string& key, std::string* relative) {
  std::size_t climbed = 0;
  *relative = Utf8(sim::NormalizedPath(FromUtf8(key), &climbed));
  return climbed == 0 && !relative->empty();
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace checker
