// Status-typed (air-conditioner) binaries: the tag directory and the parsed record ac_profile.
#pragma once

#include <cstdint>

#include "format.h"
#include "heap.h"
#include "view.h"

// The container, the tag ids and the directory order are in format.h.

// One directory entry; data points into the binary and is valid only while the parse runs.
struct tag_entry {
  uint16_t tag;
  uint16_t len;     // characters of the value; 0 for an absent tag
  uint16_t offset;  // as stored; TAG_ABSENT for an absent tag
  const char* data;
};

// The 29 entries of a status-typed binary's directory, in directory order.
struct ac_tag_directory {
  uint8_t tag_count;
  tag_entry tag_table[AC_TAG_COUNT];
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
// symbols of the profile. It is made at the end of a parse with the layout, in the layout's
// block. With it a whole frame byte is two copies of eight durations.
struct ac_nibble_table {
  uint16_t durations[16][8];
};

// ---- The plan ----
//
// A parsed profile's protocol fields never change after the parse: key presses change only
// change_wind_direction, wind_dir_position, wind_dir_index, ir_time and time_count. The end of a
// parse (ac_prepare, ac_frame.h) therefore compiles the setting edits, the checksum rules and the
// layout of a press into the plan kept here, and a key press runs the plan and nothing else. The
// plan is made for the frame length of that parse, whatever the binary holds; its arrays are kept
// in heap blocks of their exact size, which the record owns and ac_release gives back. A parse
// that cannot get them fails.

// The setting edits and function codes (ac_settings.cpp).
//
// Every edit list that a key press may write becomes a run of ops on the frame, kept in one pool
// and named by a span (first op, count). An op writes the bits `mask` of frame byte `byte`:
//   set: byte = (byte & ~mask) | value
//   add: byte = (byte & ~mask) | ((byte + value) & mask)
// value lies inside mask, already shifted to the field's place. A pair (p, v) is one op on byte
// p with mask 0xFF and value v. A bit field within one byte is one op on that byte. A bit field
// across two bytes is, when set, one op on each byte (the two halves do not affect each other),
// and, when added to (the temperature's delta form), one op on the 16-bit big-endian word of
// bytes byte and byte + 1, so that the carry out of the lower byte reaches the upper one: its
// word_shift (1 to 7) is the field's lowest bit in the word, and mask and value are the field's
// width and value right-aligned, shifted into place when the op runs. Adding to a field's value
// this way wraps at the field's width exactly. Set ops of one list on the same byte are merged
// into one. Edits that are skipped at every press (outside the frame or the format, lists of an
// odd length or one that is not a multiple of 3) have no ops.
//
// What the key handlers decide from the profile alone is kept beside the spans: which table each
// setting uses, whether its entry for a value is missing, and, per mode, which temperatures and
// wind speeds can be written at all (not fixed, not banned, an entry present).
//
// The ops are made in a window of AC_EDIT_OP_WINDOW on the preparation's stack and then kept in
// a heap block of exactly op_count ops (and the wind-direction spans), which the record owns;
// more ops than the window holds, or more wind-direction entries than AC_DIR_WINDOW, are counted
// first and then made straight into that block.
inline constexpr uint8_t AC_EDIT_OP_WINDOW = 48;  // ops made on the stack
inline constexpr uint8_t AC_DIR_WINDOW = 16;      // wind-direction spans made on the stack

struct ac_edit_op {
  uint8_t byte;
  uint8_t word_shift;  // 0: an op on one byte
  uint8_t mask;
  uint8_t value;
};

struct ac_edit_span {
  uint16_t first;  // index of the first op in the pool
  uint8_t count;   // a list of 255 bytes makes at most 170 ops
  uint8_t ok;      // wind-direction entries: 1 when the entry can be written
};

struct ac_prepared_edits {
  uint8_t frame_len;   // the frame length they were made for
  uint8_t temp_add;    // 1: the temperature spans add to the frame (delta form); 0: they set
  uint8_t mode_ok;     // bit m: mode m can be written (its entry is there, or no mode table)
  uint8_t dir_any_ok;  // 1 without a wind-direction table: every index writes nothing and passes
  uint8_t fn_coded;    // bit f - 1: ac_fn f has a function code (has_function_code)
  uint16_t dir_count;  // wind-direction spans (entries of the table in use, at most 256)
  uint16_t temp_ok[AC_MODE_COUNT];     // per mode, bit t: temperature t is written
  uint8_t speed_ok[AC_MODE_COUNT];     // per mode, bit w: wind speed w is written
  ac_edit_span power[AC_POWER_COUNT];  // empty when there is no power table
  ac_edit_span mode[AC_MODE_COUNT];
  ac_edit_span temp[AC_TEMP_COUNT];  // empty when the form writes nothing
  ac_edit_span wind_speed[AC_WIND_SPEED_COUNT];
  ac_edit_span function_code[AC_FN_COUNT];  // entry f - 1 for ac_fn f
  uint16_t op_count;
  ac_edit_op* op;          // owned block: op_count ops, then the dir_count wind-direction spans;
                           // null when there are neither
  ac_edit_span* wind_dir;  // inside the block
};

// The checksum rules (ac_checksum.cpp). Only the rules that run at a press are kept, in table
// order. What a rule adds up is read through windows of the frame, 8 bytes each (4 in a frame
// shorter than 8 bytes; the frame buffer is at least 8 bytes long, its bytes past the frame
// zeros that no mask selects) loaded as one word; per byte lane, high_mask selects the high half
// byte (0x0F, applied after a shift right by 4) and low_mask the low one, and a rule of whole
// bytes (types 1 and 2) selects both halves of its bytes and adds the high halves 16 times. A
// half byte listed n times lies in n windows.
inline constexpr uint8_t AC_CHECKSUM_WINDOW_BYTES = 8;
inline constexpr uint8_t AC_FRAME_BUFFER_MIN = 8;  // the least a frame buffer holds

struct ac_prepared_checksum_rule {
  uint8_t whole_bytes;    // 1 for types 1 and 2
  uint8_t at;             // the frame byte written
  uint16_t first_window;  // the tag holds 255 characters: at most a few thousand windows
  uint16_t end_window;    // one past its last window
  uint8_t keep;           // the bits of that byte kept: 0xF0 or 0x0F for a half byte, 0 for a byte
  uint8_t shift;          // 4 when the result goes into the high half, else 0
  uint8_t addend;
  uint8_t invert;  // 0xFF for the inverted types, else 0
};

struct ac_prepared_checksums {
  uint8_t frame_len;
  uint16_t rule_count;
  uint32_t window_count;
  // Owned, one block counted first and then made: 2 * window_count mask words (window w's high
  // mask at 2 w, its low mask at 2 w + 1), then the rules, then each window's first frame byte;
  // null without rules.
  uint64_t* masks;
  ac_prepared_checksum_rule* rule;  // inside the block
  uint8_t* window_at;               // inside the block
};

// The layout of a press (ac_timings.cpp): the pieces of one sequence in sending order, as a list
// of copies that a press runs one after another. Everything sent apart from the frame bytes (the
// lead-in, the delay codes, the end mark) is laid out once in `fixed`; a frame piece names the
// frame bytes and is copied from the half-byte table. A press whose whole length (the repeats
// included) does not fit IR_TIME_CAPACITY is known here: the layout then keeps no pieces and says
// so (too_long), and every press is refused with "time index exceeded". A press from the layout
// needs no capacity test at all.
//
// Most pieces are copied in blocks of 8 durations, which may write up to 7 places past the piece;
// a piece is so written only when the pieces after it (or the repeats) write those places again
// before the press ends, so none is left written past the press.
inline constexpr uint32_t AC_LAYOUT_FIXED_MAX =
    AC_BOOT_CODE_MAX + AC_DELAY_CODE_MAX * AC_DELAY_TIME_MAX + 1;  // 145
// Pieces: at most 18 of fixed durations (the lead-in, those after each of 16 delay positions, the
// end) and 16 bytes of other bit counts (a byte of 0 bits, which sends nothing, only splits a
// run), with a run of whole bytes before, between and after them: 2 * 34 + 1, and the stop.
inline constexpr uint32_t AC_LAYOUT_OP_MAX = 70;

struct ac_layout_op {
  uint8_t kind;  // how it is copied (ac_timings.cpp)
  uint8_t at;    // the first frame byte of a run, the frame byte of another bit count, or the
                 // first of the fixed durations
  uint8_t n;     // bytes, bits or durations
};

// The layout as the preparation makes it, on its stack, with room for any binary.
struct ac_prepared_layout {
  uint8_t op_count;  // the stop included
  uint16_t once;     // durations of one sequence (the press sends it repeat_count times)
  uint16_t total;    // durations of the whole press, at most IR_TIME_CAPACITY
  ac_layout_op ops[AC_LAYOUT_OP_MAX];
  uint16_t fixed[AC_LAYOUT_FIXED_MAX + 7];  // 7 more, read (never sent) by a block copy
};

// The layout as the record keeps it: the same, with the half-byte table, the fixed durations
// (and the 7 zeros after them) and the ops in one heap block of their exact size, which the
// record owns.
struct ac_layout_plan {
  uint8_t frame_len;
  uint8_t too_long;  // 1: the press does not fit IR_TIME_CAPACITY, and nothing is kept
  uint8_t op_count;  // the stop included
  uint16_t once;
  uint16_t total;
  ac_nibble_table* nibbles;  // the block; null when the layout is too long
  uint16_t* fixed;           // inside the block
  const ac_layout_op* ops;   // inside the block
};

// The parsed air-conditioner protocol, plus the few members that change with each key press.
struct ac_profile {
  uint8_t bit_order;
  edit_list default_code;
  symbol_time zero;
  symbol_time one;
  ac_boot_code boot_code;
  ac_delay_code* delay_codes;  // owned, delay_code_count codes (at most 16); null when none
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
  ac_prepared_edits edit_plan;
  ac_prepared_checksums checksum_plan;
  ac_layout_plan layout_plan;
  // The block the byte lists above (edit lists, default code, rule half-byte indexes) are cut
  // from, sized to the binary before its tags are read.
  heap_pool lists;
};
