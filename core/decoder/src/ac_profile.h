// Status-typed (air-conditioner) binaries: the tag directory and the parsed record ac_profile.
#pragma once

#include <cstdint>

#include "view.h"

// ---- Container: a count byte (29), 29 little-endian offsets, then the tag texts ----
inline constexpr uint8_t AC_TAG_COUNT = 29;
inline constexpr uint16_t TAG_AREA_START = 1 + AC_TAG_COUNT * 2;  // 59
inline constexpr uint16_t TAG_ABSENT = 0xFFFF;

enum ac_tag : uint16_t {
  AC_TAG_BOOT_CODE = 1,
  AC_TAG_ZERO = 2,
  AC_TAG_ONE = 3,
  AC_TAG_DELAY_CODE = 4,
  AC_TAG_SPARE_NUMBER = 5,
  AC_TAG_BIT_ORDER = 6,
  AC_TAG_END_MARK = 7,
  AC_TAG_POWER = 21,
  AC_TAG_DEFAULT_CODE = 22,
  AC_TAG_TEMP = 23,
  AC_TAG_MODE = 24,
  AC_TAG_WIND_SPEED = 25,
  AC_TAG_SWING = 26,
  AC_TAG_CHECKSUM = 27,
  AC_TAG_SOLO_FUNCTION = 28,
  AC_TAG_FUNCTION_CODE = 29,
  AC_TAG_TEMP_BITS = 30,
  AC_TAG_MODE_BITS = 31,
  AC_TAG_WIND_SPEED_BITS = 32,
  AC_TAG_SWING_BITS = 33,
  AC_TAG_FUNCTION_CODE_BITS = 34,
  AC_TAG_MODE_LIMIT_0 = 41,
  AC_TAG_MODE_LIMIT_1 = 42,
  AC_TAG_MODE_LIMIT_2 = 43,
  AC_TAG_MODE_LIMIT_3 = 44,
  AC_TAG_MODE_LIMIT_4 = 45,
  AC_TAG_SWING_INFO = 46,
  AC_TAG_REPEAT = 47,
  AC_TAG_BIT_NUM = 48,
};

// The tag id of each directory index.
inline constexpr uint16_t AC_TAG_ORDER[AC_TAG_COUNT] = {
    AC_TAG_BOOT_CODE,
    AC_TAG_ZERO,
    AC_TAG_ONE,
    AC_TAG_DELAY_CODE,
    AC_TAG_SPARE_NUMBER,
    AC_TAG_BIT_ORDER,
    AC_TAG_END_MARK,
    AC_TAG_POWER,
    AC_TAG_DEFAULT_CODE,
    AC_TAG_TEMP,
    AC_TAG_MODE,
    AC_TAG_WIND_SPEED,
    AC_TAG_SWING,
    AC_TAG_CHECKSUM,
    AC_TAG_SOLO_FUNCTION,
    AC_TAG_FUNCTION_CODE,
    AC_TAG_TEMP_BITS,
    AC_TAG_MODE_BITS,
    AC_TAG_WIND_SPEED_BITS,
    AC_TAG_SWING_BITS,
    AC_TAG_FUNCTION_CODE_BITS,
    AC_TAG_MODE_LIMIT_0,
    AC_TAG_MODE_LIMIT_1,
    AC_TAG_MODE_LIMIT_2,
    AC_TAG_MODE_LIMIT_3,
    AC_TAG_MODE_LIMIT_4,
    AC_TAG_SWING_INFO,
    AC_TAG_REPEAT,
    AC_TAG_BIT_NUM,
};

// One directory entry; data points into the binary and is valid only while the parse runs.
struct tag_entry {
  uint16_t tag;
  uint16_t len;     // characters of the value; 0 for an absent tag
  uint16_t offset;  // as stored; TAG_ABSENT for an absent tag
  const char* data;
};

[[nodiscard]] inline text_view tag_text(const tag_entry& e) { return text_view{e.data, e.len}; }

// ---- Air-conditioner key functions ----
enum ac_fn : uint8_t {
  ACF_POWER = 1,
  ACF_MODE = 2,
  ACF_TEMP_UP = 3,
  ACF_TEMP_DOWN = 4,
  ACF_WIND_SPEED = 5,
  ACF_SWING = 6,
  ACF_WIND_FIX = 7,
};
inline constexpr uint8_t AC_FN_COUNT = 7;

enum checksum_type : uint8_t {
  CK_SUM_BYTES = 1,
  CK_SUM_BYTES_INV = 2,
  CK_SUM_NIBBLES = 3,
  CK_SUM_NIBBLES_INV = 4,
  CK_PICK_NIBBLES_TO_NIBBLE = 5,
  CK_PICK_NIBBLES_TO_NIBBLE_INV = 6,
  CK_PICK_NIBBLES_TO_BYTE = 7,
  CK_PICK_NIBBLES_TO_BYTE_INV = 8,
};

// ---- Capacities ----
inline constexpr uint8_t AC_BOOT_CODE_MAX = 16;
inline constexpr uint8_t AC_DELAY_CODE_MAX = 16;
inline constexpr uint8_t AC_DELAY_TIME_MAX = 8;
inline constexpr uint8_t MAX_BITNUM = 16;
inline constexpr uint8_t AC_SOLO_MAX = 7;
inline constexpr uint8_t AC_MODE_COUNT = 5;
inline constexpr uint8_t AC_TEMP_COUNT = 15;
inline constexpr uint8_t AC_WIND_SPEED_COUNT = 4;
inline constexpr uint8_t AC_POWER_COUNT = 2;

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
};
