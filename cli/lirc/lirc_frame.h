// The tolvane tool: LIRC's frame of a button, part by part, as the converter and LIRC's sending
// order see it (cli/lirc).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lirc/lirc_import.h"

namespace cli::lirc {

// One part of a press, in sending order: a fixed duration, or one bit of a field.
enum class field { pre_data, code, post_data };
struct frame_part {
  bool is_bit = false;
  std::string name;   // fixed: the parameter it comes from
  bool mark = false;  // fixed: its level
  uint32_t duration = 0;
  field f = field::code;
  uint32_t field_bit = 0;  // bits: the bit of its field (0 = least significant)
  bool toggle = false;     // bits: the toggle bit
  bool doubled = false;    // bits: sent at double width (RC6)
  uint64_t flip = 0;       // bits: inverted into the field's value first (repeat_mask)
};

// "repeat 2 header": the name of a part of the press's frame number `frame` (0 = the first).
std::string part_name(uint32_t frame, const char* name);

// The parts of frame number `frame` of a press (0 = the first; the others are repetitions):
// header, plead, pre_data, pre, code, post, post_data, ptrail, foot (a space, then a pulse); or
// in a repetition of a remote with a repeat code, header (with REPEAT_HEADER), plead, repeat and
// ptrail.
std::vector<frame_part> frame_parts(const lircd_protocol& p, uint32_t frame);

uint64_t field_value(const lircd_protocol& p, field f, uint64_t code);
const char* field_name(field f);

// The value a bit part sends for `code` on press `press_number`.
bool bit_value(const lircd_protocol& p, const frame_part& part, uint64_t code,
               uint32_t press_number);

// A bit as LIRC sends it: (level, duration) twice, both doubled for a double-width bit.
void bit_durations(const lircd_protocol& p, bool one, bool doubled,
                   std::vector<std::pair<bool, uint32_t>>& out);

// One frame as LIRC sends it: durations of one level joined, its leading space dropped (LIRC
// drops it in every frame of a press), its last space kept.
std::vector<uint32_t> frame_durations(const lircd_protocol& p, uint32_t frame, uint64_t code,
                                      uint32_t press_number);

}  // namespace cli::lirc
