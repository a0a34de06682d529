// The tolvane tool: bytes as hex text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A byte as two upper-case hex digits, e.g. "0A" (only the low 8 bits of v are shown).
std::string hex2(uint32_t v);
// Bytes as hex pairs, separated by `sep` (none with "").
std::string hex_of(const std::vector<uint8_t>& b, const char* sep = " ");

}  // namespace cli
