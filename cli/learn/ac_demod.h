// The tolvane tool: demodulating learned air-conditioner codes into frame bits, and the layout
// that most of a table's codes share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// The bit symbols of a table: pulse distance (one mark, two spaces) or pulse width (two marks,
// one space), as the centres of the duration clusters.
struct ac_symbols {
  bool found = false;
  bool pulse_width = false;
  uint32_t zero_mark = 0, zero_space = 0, one_mark = 0, one_space = 0;
};

// One code split into blocks of bits and the durations between them: `gaps[0]` comes before
// the first block (the lead-in), `gaps[i]` between blocks i - 1 and i, and the last entry after
// the last block (its end mark and what follows).
struct ac_demodulated {
  bool ok = false;
  std::string error;  // when not ok: why, one sentence
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::vector<uint32_t>> gaps;
};

// Whether a measured duration lies within the tolerance recognition uses around `expected`:
// max(100 us, 30 %).
bool within_tolerance(uint32_t measured, uint32_t expected);

// The bit symbols of every code together: the most frequent short marks and spaces.
ac_symbols find_symbols(const std::vector<const std::vector<uint32_t>*>& codes);

// Splits one code with the table's symbols.
ac_demodulated demodulate(const std::vector<uint32_t>& durations, const ac_symbols& s);

// The layout of a demodulated code as a text that equal layouts share ("64+48" for blocks of 64
// and 48 bits), for finding the majority.
std::string layout_key(const ac_demodulated& d);

}  // namespace cli
