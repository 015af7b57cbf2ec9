// The PE header reader on any bytes: it never reads outside them, and what
// it answers holds together.
#include <cstddef>
#include <cstdint>
#include <string>

#include "checker/bundle/pe_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const PeInfo info = ReadPeInfo(bytes);
  if (info.kind == PeKind::kNotPe) {
    FUZZ_CHECK(!info.problem.empty(), "a file that is no PE image says why");
    FUZZ_CHECK(info.exports.empty(), "no exports without a PE image");
  } else {
    FUZZ_CHECK(size >= 64, "a PE image has at least its MZ header");
    FUZZ_CHECK(info.exports.size() <= 65536, "exports are bounded");
  }
  return 0;
}
