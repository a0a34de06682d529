// The tolvane tool: converting a LIRC remote of raw codes (recorded durations, a raw_codes
// section) into a command-typed binary (cli/lirc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lirc/lirc_import.h"

namespace cli {

// What LIRC sends for one press of a raw code: the durations, then with min_repeat N the same
// durations N more times with the gap between them (with CONST_LENGTH what is left of it after
// the code), in microseconds, from the first pulse to the last. Empty when LIRC sends nothing
// (with CONST_LENGTH, a gap not longer than the code).
std::vector<uint64_t> lircd_raw_press(const lircd_protocol& p, const std::vector<uint32_t>& code);

// Converts `remote`, whose buttons are raw codes, for `category` (checked by the caller): the
// protocol's parameters that concern raw codes (frequency, duty_cycle, gap, min_repeat,
// CONST_LENGTH), the buttons chosen as `options` says, and a binary of sub_cate 2 whose key
// codes send each press exactly, proved by decoding every key.
[[nodiscard]] bool lirc_import_raw(const lircd_remote& remote, uint8_t category,
                                   const lirc_import_options& options, lirc_import_result& result,
                                   std::string& error);

}  // namespace cli
