// Status-typed (air-conditioner) binaries: the tag directory and the parsed record ac_profile.
#pragma once

#include <cstdint>

#include "format.h"
#include "view.h"

// The container, the tag ids and the directory order are in format.h.

// One directory entry; data points into the binary and is valid only while the parse runs.
struct tag_entry {
  uint16_t tag;
  uint16_t len;     // characters of the value; 0 for an absent tag
  uint16_t offset;  // as stored; TAG_ABSENT for an absent tag
  const char* data;
};

[[nodiscard]] inline text_view tag_text(const tag_entry& e) { return text_view{e.data, e.len}; }

// The key functions, checksum types and capacities are in format.h.

// ---- Record element types ----

// The edits that write one setting value: (position, value) pairs or (start, end, value) triples.
struct edit_list {
  uint8_t len;    // bytes in data, not edits
  uint8_t* data;  // owned; null when len is 0
};

struct symbol_time {
  uint16_t mark;
  uint16_t space;
};

struct ac_boot_code {
  uint16_t count;
  uint16_t time[AC_BOOT_CODE_MAX];
};

struct ac_delay_code {
  int16_t position;  // frame byte index; -1 after the last byte
  uint16_t time[AC_DELAY_TIME_MAX];
  uint16_t time_count;
};

struct ac_bit_num {
  int16_t position;
  uint16_t bits;  // read through its low 8 bits
};

template <uint8_t N>
struct fixed_table {
  uint8_t len;  // nonzero when the tag is present
  edit_list entry[N];
};

struct ac_temp_table {
  uint8_t len;
  uint8_t form;  // 0 delta form (added), 1 table form (written)
  edit_list entry[AC_TEMP_COUNT];
};

struct ac_swing_table {
  uint8_t len;
  uint16_t count;
  edit_list* entry;  // owned array of count lists; null when not read
};

struct checksum_rule {
  uint8_t len;  // rule bytes after this one
  uint8_t type;
  uint8_t start;
  uint8_t end;
  uint8_t target;
  uint8_t addend;
  uint8_t* nibbles;  // owned, len - 3 half-byte indexes (types 5 to 8)
};

struct ac_checksum_table {
  uint8_t len;
  uint16_t count;
  checksum_rule* rules;  // owned array of count rules
};

struct ac_function_code_table {
  uint8_t len;
  edit_list code[AC_FN_COUNT];  // entry f - 1 for ac_fn f
};

struct ac_solo_functions {
  uint8_t len;
  uint8_t count;
  uint8_t id[AC_SOLO_MAX];
};

struct mode_limit {
  uint8_t enabled;
  uint8_t speed_fixed;
  uint8_t temp_fixed;
  uint8_t banned_temps[AC_TEMP_COUNT];
  uint8_t banned_temp_cnt;
  uint8_t banned_speeds[AC_WIND_SPEED_COUNT];
  uint8_t banned_speed_cnt;
};

// The durations that the four bits of every half-byte value send, in the bit order and with the
// symbols it was made for (zero, one, msb_first). A key press checks them against the profile's
// own and makes the table again when they differ, so it is never stale; with it a whole frame
// byte is two copies of eight durations.
struct ac_nibble_table {
  uint16_t durations[16][8];
  symbol_time zero;
  symbol_time one;
  uint8_t msb_first;
  uint8_t ready;  // 0 until the first key press makes it
};

// ---- Prepared forms ----
//
// A parsed profile's protocol fields never change after the parse: key presses change only
// change_wind_direction, wind_dir_position, wind_dir_index, ir_time and time_count. The end of a
// parse (ac_prepare, ac_frame.h) therefore turns the setting edits, the checksum rules and the
// layout of a press into prepared forms kept here, which key presses run in place of walking the
// parsed lists. Each one is made for the frame length of that parse and is used only while
// ready is 1 and the frame still has that length; anything a prepared form does not cover takes
// the plain walk. A record filled by hand (the unit tests) has none, and a record whose ready
// flags are cleared takes the plain walks again, which is how the two are compared.

// The setting edits and function codes in prepared form (ac_settings.cpp).
struct ac_prepared_edits {
  uint8_t ready;
  uint8_t frame_len;  // the frame length they were made for
};

// The checksum rules in prepared form (ac_checksum.cpp). Only the rules that run at a press are
// kept, in table order. What a rule adds up is read through windows of the frame, 8 bytes each
// (4 in a frame of 4 to 7 bytes) loaded as one word; per byte lane, high_mask selects the high
// half byte (0x0F, applied after a shift right by 4) and low_mask the low one, and a rule of
// whole bytes (types 1 and 2) selects both halves of its bytes and adds the high halves 16 times.
// A half byte listed n times lies in n windows. Rules or windows past the room leave the
// checksums to the plain walk.
inline constexpr uint8_t AC_CHECKSUM_PLAN_RULES = 8;
inline constexpr uint8_t AC_CHECKSUM_PLAN_WINDOWS = 12;
inline constexpr uint8_t AC_CHECKSUM_WINDOW_BYTES = 8;

struct ac_prepared_checksum_rule {
  uint8_t whole_bytes;  // 1 for types 1 and 2
  uint8_t first_window;
  uint8_t end_window;  // one past its last window
  uint8_t at;          // the frame byte written
  uint8_t keep;        // the bits of that byte kept: 0xF0 or 0x0F for a half byte, 0 for a byte
  uint8_t shift;       // 4 when the result goes into the high half, else 0
  uint8_t addend;
  uint8_t invert;  // 0xFF for the inverted types, else 0
};

struct ac_prepared_checksums {
  uint8_t ready;
  uint8_t frame_len;
  uint8_t rule_count;
  uint8_t window_bytes;                         // 8, or 4 for a frame shorter than 8 bytes
  uint8_t window_at[AC_CHECKSUM_PLAN_WINDOWS];  // the window's first frame byte
  ac_prepared_checksum_rule rule[AC_CHECKSUM_PLAN_RULES];
  uint64_t high_mask[AC_CHECKSUM_PLAN_WINDOWS];
  uint64_t low_mask[AC_CHECKSUM_PLAN_WINDOWS];
};

// The layout of a press in prepared form (ac_timings.cpp).
struct ac_prepared_layout {
  uint8_t ready;
  uint8_t frame_len;
};

// The parsed air-conditioner protocol, plus the few members that change with each key press.
struct ac_profile {
  uint8_t bit_order;
  edit_list default_code;
  symbol_time zero;
  symbol_time one;
  ac_boot_code boot_code;
  ac_delay_code delay_codes[AC_DELAY_CODE_MAX];
  fixed_table<AC_POWER_COUNT> power_table;
  ac_temp_table temp_table;
  fixed_table<AC_MODE_COUNT> mode_table;
  fixed_table<AC_WIND_SPEED_COUNT> wind_speed_table;
  ac_swing_table swing_table;
  ac_checksum_table checksum_table;
  ac_function_code_table function_code_table;
  ac_function_code_table function_code_bit_table;
  ac_temp_table temp_bit_table;
  fixed_table<AC_MODE_COUNT> mode_bit_table;
  fixed_table<AC_WIND_SPEED_COUNT> wind_speed_bit_table;
  ac_swing_table swing_bit_table;
  int32_t swing_type;
  uint8_t swing_count;
  uint8_t wind_dir_position;
  ac_solo_functions solo_functions;
  uint8_t wind_dir_index;
  uint8_t change_wind_direction;
  uint16_t delay_code_count;
  ac_bit_num bit_num[MAX_BITNUM];
  uint16_t bit_num_cnt;
  uint16_t repeat_count;
  mode_limit mode_limits[AC_MODE_COUNT];
  uint16_t time_count;
  uint8_t skip_end_mark;
  uint16_t* ir_time;
  uint8_t solo_mask;
  uint16_t spare_number;
  ac_nibble_table nibbles;  // derived from zero, one and bit_order at key presses
  ac_prepared_edits edit_plan;
  ac_prepared_checksums checksum_plan;
  ac_prepared_layout layout_plan;
};
