// What one key press sends, measured and traced, for tools that explain binaries. A command-typed
// press is measured and traced by walking its frame items one duration at a time (a press itself
// is written from the plan; the tool's differential tests hold a traced press equal to it); an
// air conditioner's parts come from the walk that its plan's layout is made from.
#pragma once

#include <cstdint>

#include "ac_profile.h"
#include "cmd.h"
#include "format.h"
#include "tolvane/tolvane_tools.h"

struct dec_session;

// ---- Command-typed binaries ----

// One step of a command-typed press, as the tools' interface declares it (tolvane_tools.h).
using cmd_press_step = tolvane_press_step;
// Room for the steps of one press; steps past room are not recorded.
struct cmd_press_trace {
  cmd_press_step* steps;
  uint32_t room;
  uint32_t count;
};

// cmd_decode without the clear of the elements past the frame: the same frame, count, messages
// and toggle step, for callers that read only the frame (recognition compares each key's frame).
[[nodiscard]] uint16_t cmd_encode_frame(dec_session& s, uint8_t key_code, uint16_t* ir_time);

// cmd_decode, recording every step that touched an element into trace (silent steps, such as a
// symbol without cycles or a dropped leading space, are left out).
uint16_t cmd_decode_traced(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                           cmd_press_trace& trace);

// The number of elements the press of key_code writes with symbol 5's cycle `toggle` (0 or 1,
// when symbol 5 is the toggle symbol), as cmd_decode counts them but without the output limit,
// so that a press too long for the output shows. 0 when nothing would be sent. Changes nothing.
[[nodiscard]] uint32_t cmd_press_length(const cmd_state& c, uint8_t key_code, uint8_t toggle);

// The same press measured (tolvane_press_size): its element count, and its widest element in 32
// bits with its index.
using cmd_press_size = tolvane_press_size;
[[nodiscard]] cmd_press_size cmd_press_measure(const cmd_state& c, uint8_t key_code,
                                               uint8_t toggle);

// ---- Status-typed binaries ----

// The number of durations of every key press of the loaded profile with a frame of frame_len
// bytes, laid out as frame_to_timings lays it out (lead-in, the bits of each byte, delay codes,
// end mark, repeats) but without the output limit.
[[nodiscard]] uint32_t ac_press_length(const ac_profile& p, uint8_t frame_len);

// One part of the sequence of an AC key press, before any repeat (tolvane_ac_part): the lead-in,
// the bits of frame byte `index`, delay code `index` of the table, or the end mark, and the
// durations it takes.
enum ac_press_part_kind : uint8_t {
  AC_PART_LEAD_IN = TOLVANE_AC_PART_LEAD_IN,
  AC_PART_BYTE = TOLVANE_AC_PART_BYTE,
  AC_PART_DELAY = TOLVANE_AC_PART_DELAY,
  AC_PART_END_MARK = TOLVANE_AC_PART_END_MARK
};
using ac_press_part = tolvane_ac_part;
// Writes the parts of every key press's sequence of the profile (with a frame of frame_len
// bytes), in the order they are sent, as frame_to_timings lays them out, into parts (at most
// room of them); the number written. The repeats of the sequence follow it in a press.
[[nodiscard]] uint32_t ac_press_parts(const ac_profile& p, uint8_t frame_len, ac_press_part* parts,
                                      uint32_t room);
