// Small PE images for the checker's tests: the headers the loader looks at
// and, for libraries, an export table with the given names.  Nothing in them
// runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe_fixture {

inline void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// machine 0x14c (x86), 0x8664 (x64), 0xAA64 (ARM64); subsystem 2 GUI, 3 console;
// imports: the DLLs of an import table (names only, no functions).
inline std::string MakePe(std::uint16_t machine, bool library, std::uint16_t subsystem = 2,
                          const std::vector<std::string>& exports = {},
                          const std::vector<std::string>& imports = {}) {
  const bool is64 = machine != 0x014c && machine != 0x01c4;
  const std::uint16_t optionalSize = is64 ? 0xF0 : 0xE0;
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  const std::size_t header = 0x44;
  Put16(b, header, machine);
  Put16(b, header + 2, 1);  // one section
  Put16(b, header + 16, optionalSize);
  Put16(b, header + 18, static_cast<std::uint16_t>(0x0002 | (library ? 0x2000 : 0) |
                                                    (is64 ? 0x0020 : 0x0100)));
  const std::size_t optional = header + 20;
  Put16(b, optional, is64 ? 0x20b : 0x10b);
  Put16(b, optional + 68, subsystem);
  const std::size_t directories = optional + (is64 ? 108 : 92);
  Put32(b, directories, 16);
  const std::size_t table = optional + optionalSize;
  b.replace(table, 6, ".edata");
  Put32(b, table + 8, 0x1000);   // virtual size
  Put32(b, table + 12, 0x1000);  // virtual address
  Put32(b, table + 16, 0x200);   // raw size
  Put32(b, table + 20, 0x200);   // raw offset
  if (!exports.empty()) {
    Put32(b, directories + 4, 0x1000);  // export directory
    Put32(b, directories + 8, 0x100);
    const std::size_t dir = 0x200;
    Put32(b, dir + 24, static_cast<std::uint32_t>(exports.size()));
    Put32(b, dir + 32, 0x1000 + 0x28);  // the names' addresses
    std::size_t name = 0x28 + 4 * exports.size();
    for (std::size_t i = 0; i < exports.size(); ++i) {
      Put32(b, dir + 0x28 + 4 * i, static_cast<std::uint32_t>(0x1000 + name));
      b.replace(dir + name, exports[i].size(), exports[i]);
      name += exports[i].size() + 1;
    }
  }
  if (!imports.empty()) {
    // Descriptors at 0x300 (address 0x1100), an empty one last, the names after.
    Put32(b, directories + 12, 0x1100);
    Put32(b, directories + 16, static_cast<std::uint32_t>(20 * (imports.size() + 1)));
    std::size_t name = 0x100 + 20 * (imports.size() + 1);
    for (std::size_t i = 0; i < imports.size(); ++i) {
      Put32(b, 0x300 + 20 * i, 0x1000 + 0x1F0);  // a lookup table (never read)
      Put32(b, 0x300 + 20 * i + 12, static_cast<std::uint32_t>(0x1000 + name));
      Put32(b, 0x300 + 20 * i + 16, 0x1000 + 0x1F0);
      b.replace(0x200 + name, imports[i].size(), imports[i]);
      name += imports[i].size() + 1;
    }
  }
  return b;
}

}  // namespace pe_fixture
