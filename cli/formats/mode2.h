// The tolvane tool: a reader of LIRC's mode2 output, the form in which a Linux IR receiver gives
// a person what it captured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// mode2 prints one duration per line, "pulse N" or "space N" in microseconds, and between
// presses a long "space" or, depending on the driver and its options, a "timeout N" line; the
// first line after it starts is often a very long space. Read into durations that alternate and
// start with a mark: spaces (and timeouts) before the first pulse are dropped, and two lines of
// the same level in a row are added up. Blank lines and lines starting with '#' are skipped.
// nullopt when a line is anything else, or when there is no pulse at all.
std::optional<std::vector<uint32_t>> decode_mode2(const std::string& text);

}  // namespace cli
