#include "checker/bundle/pe_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Bounds-checked little-endian reads over the file's bytes: a read that would
// leave the file fails instead.
class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : bytes_(bytes) {}

  bool U16(std::size_t at, std::uint16_t* value) const {
    if (!Fits(at, 2)) return false;
    *value = static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8);
    return true;
  }

  bool U32(std::size_t at, std::uint32_t* value) const {
    if (!Fits(at, 4)) return false;
    *value = static_cast<std::uint32_t>(Byte(at)) | static_cast<std::uint32_t>(Byte(at + 1)) << 8 |
             static_cast<std::uint32_t>(Byte(at + 2)) << 16 |
             static_cast<std::uint32_t>(Byte(at + 3)) << 24;
    return true;
  }

  // A zero-terminated name of at most maxLength characters; false when no
  // terminator lies within the file and that bound.
  bool Name(std::size_t at, std::size_t maxLength, std::string* name) const {
    name->clear();
    if (at >= bytes_.size()) return false;
    const std::size_t span = std::min(bytes_.size() - at, maxLength + 1);
    const void* end = std::memchr(bytes_.data() + at, '\0', span);
    if (end == nullptr) return false;
    name->assign(bytes_.data() + at, static_cast<const char*>(end));
    return true;
  }

  bool Fits(std::size_t at, std::size_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }

 private:
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

  const std::string& bytes_;
};

struct Section {
  std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint16_t kExecutableImage = 0x0002;
constexpr std::uint16_t kDll = 0x2000;
constexpr std::uint32_t kMaxSections = 96;  // the loader's own limit
constexpr std::uint32_t kMaxExportNames = 65536;
constexpr std::size_t kMaxExportNameLength = 4096;
constexpr std::uint32_t kMaxImports = 4096;
constexpr std::size_t kMaxImportNameLength = 260;

// The file offset of an address of the loaded image, where a section's raw
// data holds it.
bool OffsetOf(const std::vector<Section>& sections, std::uint32_t rva, std::size_t* offset) {
  for (const Section& s : sections) {
    const std::uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
      const std::uint32_t into = rva - s.virtualAddress;
      if (into >= s.rawSize) return false;  // in the section's zero-filled tail
      *offset = static_cast<std::size_t>(s.rawOffset) + into;
      return true;
    }
  }
  return false;
}

void ReadExports(const Bytes& file, const std::vector<Section>& sections, std::uint32_t exportRva,
                 PeInfo* info) {
  std::size_t directory = 0;
  std::uint32_t nameCount = 0, namesRva = 0;
  if (!OffsetOf(sections, exportRva, &directory) || !file.U32(directory + 24, &nameCount) ||
      !file.U32(directory + 32, &namesRva)) {
    return;
  }
  std::size_t names = 0;
  if (nameCount == 0 || !OffsetOf(sections, namesRva, &names)) return;
  if (nameCount > kMaxExportNames) nameCount = kMaxExportNames;
  for (std::uint32_t i = 0; i < nameCount; ++i) {
    std::uint32_t nameRva = 0;
    std::size_t at = 0;
    std::string name;
    if (!file.U32(names + 4u * i, &nameRva) || !OffsetOf(sections, nameRva, &at) ||
        !file.Name(at, kMaxExportNameLength, &name)) {
      return;
    }
    for (const char* wanted : kLookedUpExports) {
      if (name == wanted) info->exports.push_back(name);
    }
  }
}

// The DLLs the import table names, in its order: each descriptor is 20
// bytes, its name's address at 12, and an all-zero one ends the table.
void ReadImports(const Bytes& file, const std::vector<Section>& sections, std::uint32_t importRva,
                 PeInfo* info) {
  std::size_t table = 0;
  if (!OffsetOf(sections, importRva, &table)) return;
  for (std::uint32_t i = 0; i < kMaxImports; ++i) {
    const std::size_t at = table + 20u * i;
    std::uint32_t lookup = 0, nameRva = 0, thunks = 0;
    if (!file.U32(at, &lookup) || !file.U32(at + 12, &nameRva) || !file.U32(at + 16, &thunks)) {
      return;
    }
    if (lookup == 0 && nameRva == 0 && thunks == 0) return;
    std::size_t nameAt = 0;
    std::string name;
    if (!OffsetOf(sections, nameRva, &nameAt) || !file.Name(nameAt, kMaxImportNameLength, &name)) {
      return;
    }
    info->imports.push_back(name);
  }
}

}  // namespace

PeInfo ReadPeInfo(const std::string& bytes) {
  PeInfo info;
  const Bytes file(bytes);
  std::uint16_t mz = 0;
  std::uint32_t peOffset = 0, signature = 0;
  if (!file.U16(0, &mz) || mz != 0x5A4D) {
    info.problem = "no MZ header";
    return info;
  }
  if (!file.U32(0x3C, &peOffset) || !file.U32(peOffset, &signature) || signature != 0x00004550) {
    info.problem = "an MZ file without PE header";
    return info;
  }
  const std::size_t header = static_cast<std::size_t>(peOffset) + 4;
  std::uint16_t machine = 0, sectionCount = 0, optionalSize = 0, characteristics = 0, magic = 0;
  if (!file.U16(header, &machine) || !file.U16(header + 2, &sectionCount) ||
      !file.U16(header + 16, &optionalSize) || !file.U16(header + 18, &characteristics)) {
    info.problem = "a PE header cut short";
    return info;
  }
  const std::size_t optional = header + 20;
  if (optionalSize < 2 || !file.U16(optional, &magic) ||
      (magic != kPe32Magic && magic != kPe32PlusMagic)) {
    info.problem = "a PE file without a PE32 or PE32+ optional header";
    return info;
  }
  const bool is64 = magic == kPe32PlusMagic;
  std::uint16_t subsystem = 0;
  std::uint32_t directoryCount = 0;
  const std::size_t directoryCountAt = optional + (is64 ? 108 : 92);
  if (!file.U16(optional + 68, &subsystem) || !file.U32(directoryCountAt, &directoryCount) ||
      directoryCountAt + 4 > optional + optionalSize) {
    info.problem = "a PE optional header cut short";
    return info;
  }
  if ((characteristics & kExecutableImage) == 0) {
    info.problem = "a PE file that is no executable image (an object file?)";
    return info;
  }

  info.kind = (characteristics & kDll) != 0 ? PeKind::kLibrary : PeKind::kProgram;
  info.machine = machine;
  info.is64 = is64;
  info.subsystem = subsystem;

  std::vector<Section> sections;
  const std::size_t table = optional + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount && i < kMaxSections; ++i) {
    const std::size_t at = table + 40u * i;
    Section s{};
    if (!file.U32(at + 8, &s.virtualSize) || !file.U32(at + 12, &s.virtualAddress) ||
        !file.U32(at + 16, &s.rawSize) || !file.U32(at + 20, &s.rawOffset)) {
      break;
    }
    sections.push_back(s);
  }
  std::uint32_t exportRva = 0;
  const std::size_t exportEntry = directoryCountAt + 4;
  if (directoryCount > 0 && exportEntry + 8 <= optional + optionalSize &&
      file.U32(exportEntry, &exportRva) && exportRva != 0) {
    ReadExports(file, sections, exportRva, &info);
  }
  std::uint32_t importRva = 0;
  const std::size_t importEntry = exportEntry + 8;
  if (directoryCount > 1 && importEntry + 8 <= optional + optionalSize &&
      file.U32(importEntry, &importRva) && importRva != 0) {
    ReadImports(file, sections, importRva, &info);
  }
  return info;
}
