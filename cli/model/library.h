// The tolvane tool: what the library itself computes for a binary, asked of the library rather
// than worked out again: press lengths, the bits each frame byte is sent with, and key presses
// traced step by step. Everything here comes from the decoder's own answers, read through its
// tools interface on a binary opened for the purpose (silently), so the tool cannot drift from
// the decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvane/tolvane_tools.h"

namespace cli {

// What the library makes of a binary.
struct library_facts {
  bool loads = false;  // the decoder opens it
  // Command-typed: the longest press over every key code of the category and both states of a
  // toggle symbol, without the output limit, and the first key code that has it.
  uint32_t longest_press = 0;
  uint8_t longest_press_key = 0;
  // Status-typed: the durations of every key press, without the output limit (0 without a
  // frame), and the number of bits each frame byte is sent with.
  uint32_t press_length = 0;
  std::vector<uint8_t> byte_bits;
  std::vector<tolvane_ac_part> press_parts;  // the sequence of a press, before its repeats
};

library_facts library_facts_of(const std::vector<uint8_t>& bytes, uint8_t category,
                               uint8_t sub_cate);

// Every key code from 0 to key_codes - 1 of a command-typed binary measured by the library, for
// both cycles of a toggle symbol: result[k][t] is key code k with cycle t (t is 0 alone when
// symbol 5 is no toggle). Empty when the decoder does not open the binary.
std::vector<std::vector<tolvane_press_size>> measure_command_presses(
    const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate, uint32_t key_codes);

// One command-typed key press as the decoder sends it, with the steps that make it up.
struct traced_press {
  std::vector<uint16_t> durations;
  std::vector<tolvane_press_step> steps;
};

// The presses of key_codes, one after another in one session (so that a toggle symbol
// alternates as on a real remote). Empty when the decoder does not open the binary.
std::vector<traced_press> trace_command_presses(const std::vector<uint8_t>& bytes, uint8_t category,
                                                uint8_t sub_cate,
                                                const std::vector<uint8_t>& key_codes);

}  // namespace cli
