// What one key press sends, measured and traced, for tools that explain binaries. A command-typed
// press is measured and traced by walking its frame items one duration at a time (a press itself
// is written from the plan; the tool's differential tests hold a traced press equal to it); an
// air conditioner's parts come from the walk that its plan's layout is made from.
#pragma once

#include <cstdint>

#include "ac_profile.h"
#include "cmd.h"

struct dec_session;

// ---- Command-typed binaries ----

// One step of a command-typed press: a cycle of a direct item, or a symbol of a data item, and
// the elements it touched: first up to, not including, end. A step whose first duration was
// merged into the element before starts at that element.
struct cmd_press_step {
  uint8_t item;  // index of the frame item
  uint8_t part;  // direct items: the cycle sent; data items: the symbol value sent
  uint16_t first;
  uint16_t end;
};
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

// The same press measured: its element count, and its widest element in 32 bits (durations of
// one level that meet add up; the decoder keeps the low 16 bits of the sum) with its index, the
// first one when several are as wide (an even index is a mark).
struct cmd_press_size {
  uint32_t count;
  uint32_t widest;
  uint32_t widest_at;
};
[[nodiscard]] cmd_press_size cmd_press_measure(const cmd_state& c, uint8_t key_code,
                                               uint8_t toggle);

// ---- Status-typed binaries ----

// The number of durations of every key press of the loaded profile with a frame of frame_len
// bytes, laid out as frame_to_timings lays it out (lead-in, the bits of each byte, delay codes,
// end mark, repeats) but without the output limit.
[[nodiscard]] uint32_t ac_press_length(const ac_profile& p, uint8_t frame_len);

// One part of the sequence of an AC key press, before any repeat: the lead-in, the bits of frame
// byte `index`, delay code `index` of the table, or the end mark, and the durations it takes,
// first up to, not including, end. A part may take no durations (an empty lead-in or delay code,
// a byte sent with 0 bits).
enum ac_press_part_kind : uint8_t {
  AC_PART_LEAD_IN = 0,
  AC_PART_BYTE = 1,
  AC_PART_DELAY = 2,
  AC_PART_END_MARK = 3
};
struct ac_press_part {
  uint8_t kind;
  uint8_t index;
  uint8_t unused[2];
  uint32_t first;
  uint32_t end;
};
// Writes the parts of every key press's sequence of the profile (with a frame of frame_len
// bytes), in the order they are sent, as frame_to_timings lays them out, into parts (at most
// room of them); the number written. The repeats of the sequence follow it in a press.
[[nodiscard]] uint32_t ac_press_parts(const ac_profile& p, uint8_t frame_len, ac_press_part* parts,
                                      uint32_t room);
