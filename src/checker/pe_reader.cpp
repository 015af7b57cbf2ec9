#include "checker/pe_reader.h"

PeInfo ReadPeInfo(const std::string& /*bytes*/) {
  PeInfo info;
  info.problem = "not read yet";
  return info;
}
