// The tolvane tool: the small text helpers of the LIRC converter (cli/lirc).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cli::lirc {

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A number as the refusals and the card write it: 0x and upper-case hex digits.
inline std::string hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << v;
  return s.str();
}

inline std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

inline std::string line_prefix(int line) { return "line " + std::to_string(line) + ": "; }

inline bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// The low `bits` bits set.
inline uint64_t low_mask(uint32_t bits) {
  return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

}  // namespace cli::lirc
