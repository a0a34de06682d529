// Air-conditioner frame building: setting edits, checksums and the frame's durations.
#pragma once

#include <cstdint>

#include "ac_profile.h"
#include "tolvane/tolvane.h"

struct dec_session;

// ---- Edits (0 / 0xFF): 0xFF means nothing was written ----
// A pair is (frame byte, value); a position at or past frame_len is skipped.
[[nodiscard]] uint8_t apply_pair_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list,
                                      uint8_t offset, bool add);
// A triple is (start bit, end bit exclusive, value); fields outside the frame or the format are
// skipped.
[[nodiscard]] uint8_t apply_bit_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list,
                                     uint8_t offset, bool add);

// ---- The plan's edits (ac_prepared_edits, ac_profile.h) ----
// Runs the ops of one span on the frame, setting or adding. The preparation has checked every
// op's bytes against the frame length it was made for, and the span against the pool.
inline void run_set_span(const ac_prepared_edits& e, ac_edit_span span, uint8_t* frame) {
  const ac_edit_op* o = e.op + span.first;
  for (const ac_edit_op* end = o + span.count; o != end; ++o)
    frame[o->byte] = uint8_t((frame[o->byte] & ~uint32_t(o->mask)) | o->value);
}
inline void run_add_span(const ac_prepared_edits& e, ac_edit_span span, uint8_t* frame) {
  const ac_edit_op* o = e.op + span.first;
  for (const ac_edit_op* end = o + span.count; o != end; ++o) {
    uint8_t* b = frame + o->byte;
    const uint32_t mask = uint32_t(o->mask) << o->word_shift;
    const uint32_t value = uint32_t(o->value) << o->word_shift;
    if (o->word_shift != 0) {
      const uint32_t w = uint32_t(b[0]) << 8 | b[1];
      const uint32_t n = (w & ~mask) | ((w + value) & mask);
      b[0] = uint8_t(n >> 8);
      b[1] = uint8_t(n);
    } else {
      const uint32_t x = b[0];
      b[0] = uint8_t((x & ~mask) | ((x + value) & mask));
    }
  }
}

// Whether the function code table in use holds a code for ac_fn fn (looking at the bit-field
// table too when the pair table is given).
[[nodiscard]] bool has_function_code(const ac_profile& p, uint8_t fn);

// ---- The wind-direction position ----
// Entry 0 of the wind-direction tables is the swing position (ACF_SWING); entries 1 to
// swing_count - 1 are the fixed positions that ACF_WIND_FIX steps through, 1, 2, ..., then 1
// again. The position is kept from one key press to the next; with change_wind_direction 0 a
// wind-fix press sends the position it is at. Sets wind_dir_index to the entry the press sends.
inline void step_wind_dir(ac_profile& p, uint8_t fn) {
  if (fn == ACF_WIND_FIX && p.swing_type == 1 && p.swing_count > 1) {
    if (p.change_wind_direction == 1) p.wind_dir_position = wrap_add_u8(p.wind_dir_position, 1);
    if (p.wind_dir_position == p.swing_count) p.wind_dir_position = 1;
    p.wind_dir_index = p.wind_dir_position;
  } else if (fn == ACF_SWING) {
    p.wind_dir_index = 0;
  }
}

// ---- Key dispatch ----
// The ac_fn of a key code, or 0 for a key code that has none.
[[nodiscard]] uint8_t ac_fn_of_key(uint8_t key_code);
// Whether ac_fn f is sent alone (bit f - 1 of solo_mask).
[[nodiscard]] bool is_solo(const ac_profile& p, uint8_t fn);

// ---- Checksums ----
// Runs every rule of the profile over s.ac_frame (s.ac_frame_len bytes) by walking the parsed
// rules; always 0. For frames other than the plan's (recognition checks captured frames with it).
uint8_t apply_checksums(dec_session& s);
// Runs the plan's checksum rules over the session's frame buffer, which has the plan's length.
void apply_checksum_plan(dec_session& s);

// ---- Frame to durations: writes into s.ac->ir_time, returns the count ----
// From the plan's layout: every press that fits IR_TIME_CAPACITY, or "time index exceeded" and 0
// for a binary whose press does not.
[[nodiscard]] uint16_t frame_to_timings(dec_session& s);
// The same for a press that has checked its frame (frame, of the plan's length) and ir_time.
[[nodiscard]] uint16_t press_timings(dec_session& s, const uint8_t* frame);
// The number of bits sent for frame byte k (8 unless a bit_num entry says otherwise; at most 16).
[[nodiscard]] uint8_t bit_count_of(const ac_profile& p, uint8_t k);

// ---- The plan (see ac_profile.h), made once at the end of a parse ----
// Each fills its part of the profile from the parsed record and the frame length, giving back
// what an earlier preparation kept. Each keeps a heap block sized to the binary: false when the
// heap refuses it (the parse then fails).
bool prepare_edits(dec_session& s);      // ac_settings.cpp
bool prepare_checksums(dec_session& s);  // ac_checksum.cpp
bool prepare_layout(dec_session& s);     // ac_timings.cpp
[[nodiscard]] inline bool ac_prepare(dec_session& s) {
  return prepare_edits(s) && prepare_checksums(s) && prepare_layout(s);
}
// Gives back the blocks of the plan.
void ac_release_prepared(ac_profile& p);
