// The tolvane tool: LIRC mode2 output read into durations.
#include "formats/mode2.h"

#include <sstream>

namespace cli {

// Builds the durations in one pass over the lines: a line of the same level as the last entry is
// added to it, any other is appended, so even indexes hold marks. A single malformed line discards
// the whole capture.
std::optional<std::vector<uint32_t>> decode_mode2(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line.substr(first));
    std::string level, value, extra;
    if (!(words >> level >> value) || (words >> extra)) return std::nullopt;
    if (level != "pulse" && level != "space" && level != "timeout") return std::nullopt;
    // At most ten digits keep stoull from overflowing; 4294967296 still passes here and is refused
    // by the range check.
    if (value.empty() || value.size() > 10 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const uint64_t us = std::stoull(value);
    if (us > 0xFFFFFFFFu) return std::nullopt;
    const bool pulse = level == "pulse";
    if (out.empty() && !pulse) continue;  // idle before the first press
    const bool last_is_pulse = out.size() % 2 == 1;
    if (pulse == last_is_pulse) {
      // Summed in 64 bits and capped, so that a long idle time cannot wrap into a short one.
      const uint64_t sum = uint64_t(out.back()) + us;
      out.back() = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    } else {
      out.push_back(uint32_t(us));
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace cli
