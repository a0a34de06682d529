// The tolvane tool: bytes as hex text.
#include "support/hex.h"

#include <cstdio>

namespace cli {

std::string hex2(uint32_t v) {
  char buf[4];
  (void)std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

std::string hex_of(const std::vector<uint8_t>& b, const char* sep) {
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i != 0) out += sep;
    out += hex2(b[i]);
  }
  return out;
}

}  // namespace cli
