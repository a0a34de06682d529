// The two binary formats described once, for the decoder and for the tools that read binaries:
// sizes and offsets of both layouts, symbol roles, the tag ids with their names, the capacities
// of the parsed record, and the small text readers (numbers, hex). Compile-time tables and
// allocation-free functions only, usable with and without exceptions.
//
// Unstable, like tolvane_tools.h: C++ only, not installed, and free to change with any release.
// A program outside the library includes it only with TOLVANE_TOOLS_API defined, saying that it
// accepts that; a program on the stable interface includes tolvane/tolvane.h alone.
#pragma once

#ifndef TOLVANE_TOOLS_API
#error "tolvane_format.h is unstable: define TOLVANE_TOOLS_API to include it, or include tolvane.h"
#endif

#include <cstdint>

#include "tolvane/tolvane.h"

// =============================================================================================
// Command-typed binaries (categories 2 to 14)
// =============================================================================================
//
//   0        20 bytes   header (not read)
//   20       S bytes    cycle count of each symbol; S = 8 for sub_cate 1, 20 for sub_cate 2
//   20 + S   5 bytes    per cycle: order, mark (u16le), space (u16le), symbols one after another
//   P        1 byte     item count; P = 20 + S + 5 x (cycle total, 8-bit)
//   P + 1    4 bytes    per frame item: bit_count, bit_direction, invert, index
//   Q        4 bytes    "irda"
//   Q + 4    1 byte     row width W
//   Q + 5    W x K      one row per key code

inline constexpr uint8_t CMD_MAX_SYMBOLS = 20;
inline constexpr uint8_t CMD_SYMBOLS_SUB_CATE_1 = 8;
inline constexpr uint8_t CMD_SYMBOLS_SUB_CATE_2 = 20;
inline constexpr uint16_t CMD_HEADER_SIZE = 20;
inline constexpr uint8_t CMD_CYCLE_SIZE = 5;
inline constexpr uint8_t CMD_ITEM_SIZE = 4;
inline constexpr uint8_t CMD_MAGIC_SIZE = 4;         // "irda"
inline constexpr uint8_t CMD_SYMBOL_VALUES = 16;     // symbol values 0..15 (4 bits at most)
inline constexpr uint8_t CMD_DIRECT_CYCLES_MAX = 5;  // a direct item sends at most 5 cycles
inline constexpr uint8_t CMD_DATA_BITS_MAX = 8;      // bits of one data byte an item may send

// The symbol count of a sub-category (1 or 2).
[[nodiscard]] constexpr uint8_t cmd_symbol_count(uint8_t sub_cate) {
  return sub_cate == 2 ? CMD_SYMBOLS_SUB_CATE_2 : CMD_SYMBOLS_SUB_CATE_1;
}

// Symbols with a fixed role.
inline constexpr uint8_t CMD_SYMBOL_ONE = 3;          // logical 1, symbol value 1
inline constexpr uint8_t CMD_SYMBOL_ZERO = 4;         // logical 0, symbol value 0
inline constexpr uint8_t CMD_SYMBOL_TOGGLE = 5;       // the toggle symbol when it has two cycles
inline constexpr uint8_t CMD_SYMBOL_FIRST_VALUE = 6;  // symbols 6 .. 19 send values 2 .. 15
inline constexpr uint8_t CMD_TOGGLE_CYCLES = 2;

// Levels of one duration.
inline constexpr uint8_t CMD_LEVEL_SPACE = 0;
inline constexpr uint8_t CMD_LEVEL_MARK = 1;

// The symbol that a data item sends for a symbol value: 0 is logical 0 (symbol 4), 1 is logical 1
// (symbol 3), and every value v from 2 up is symbol v + 4.
[[nodiscard]] constexpr uint8_t cmd_symbol_for_value(uint8_t v) {
  return v == 0 ? CMD_SYMBOL_ZERO : v == 1 ? CMD_SYMBOL_ONE : uint8_t(v + 4);
}
static_assert(cmd_symbol_for_value(0) == 4 && cmd_symbol_for_value(1) == 3);
static_assert(cmd_symbol_for_value(2) == 6 && cmd_symbol_for_value(15) == 19);

// The symbol value a symbol sends in a data item, or -1 for symbols 0, 1, 2 and 5.
[[nodiscard]] constexpr int cmd_value_of_symbol(uint8_t symbol) {
  return symbol == CMD_SYMBOL_ONE           ? 1
         : symbol == CMD_SYMBOL_ZERO        ? 0
         : symbol >= CMD_SYMBOL_FIRST_VALUE ? symbol - 4
                                            : -1;
}
static_assert(cmd_value_of_symbol(3) == 1 && cmd_value_of_symbol(6) == 2);
static_assert(cmd_value_of_symbol(5) == -1);

// =============================================================================================
// Status-typed binaries (category 1): a count byte (29), 29 little-endian offsets, then the
// tag texts; a present tag's value starts at 59 + its offset and runs to the next present tag
// =============================================================================================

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

// The tag id of each directory index (every id fits a byte).
inline constexpr uint8_t AC_TAG_ORDER[AC_TAG_COUNT] = {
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

// The names of each directory index: the short name a description's raw_tags uses and the full
// name of the id.
struct ac_tag_name {
  uint16_t id;
  const char* short_name;  // e.g. "boot_code"
  const char* name;        // e.g. "AC_TAG_BOOT_CODE"
};
inline constexpr ac_tag_name AC_TAG_NAMES[AC_TAG_COUNT] = {
    {AC_TAG_BOOT_CODE, "boot_code", "AC_TAG_BOOT_CODE"},
    {AC_TAG_ZERO, "zero", "AC_TAG_ZERO"},
    {AC_TAG_ONE, "one", "AC_TAG_ONE"},
    {AC_TAG_DELAY_CODE, "delay_code", "AC_TAG_DELAY_CODE"},
    {AC_TAG_SPARE_NUMBER, "spare_number", "AC_TAG_SPARE_NUMBER"},
    {AC_TAG_BIT_ORDER, "bit_order", "AC_TAG_BIT_ORDER"},
    {AC_TAG_END_MARK, "end_mark", "AC_TAG_END_MARK"},
    {AC_TAG_POWER, "power", "AC_TAG_POWER"},
    {AC_TAG_DEFAULT_CODE, "default_code", "AC_TAG_DEFAULT_CODE"},
    {AC_TAG_TEMP, "temp", "AC_TAG_TEMP"},
    {AC_TAG_MODE, "mode", "AC_TAG_MODE"},
    {AC_TAG_WIND_SPEED, "wind_speed", "AC_TAG_WIND_SPEED"},
    {AC_TAG_SWING, "swing", "AC_TAG_SWING"},
    {AC_TAG_CHECKSUM, "checksum", "AC_TAG_CHECKSUM"},
    {AC_TAG_SOLO_FUNCTION, "solo_function", "AC_TAG_SOLO_FUNCTION"},
    {AC_TAG_FUNCTION_CODE, "function_code", "AC_TAG_FUNCTION_CODE"},
    {AC_TAG_TEMP_BITS, "temp_bits", "AC_TAG_TEMP_BITS"},
    {AC_TAG_MODE_BITS, "mode_bits", "AC_TAG_MODE_BITS"},
    {AC_TAG_WIND_SPEED_BITS, "wind_speed_bits", "AC_TAG_WIND_SPEED_BITS"},
    {AC_TAG_SWING_BITS, "swing_bits", "AC_TAG_SWING_BITS"},
    {AC_TAG_FUNCTION_CODE_BITS, "function_code_bits", "AC_TAG_FUNCTION_CODE_BITS"},
    {AC_TAG_MODE_LIMIT_0, "mode_limit_0", "AC_TAG_MODE_LIMIT_0"},
    {AC_TAG_MODE_LIMIT_1, "mode_limit_1", "AC_TAG_MODE_LIMIT_1"},
    {AC_TAG_MODE_LIMIT_2, "mode_limit_2", "AC_TAG_MODE_LIMIT_2"},
    {AC_TAG_MODE_LIMIT_3, "mode_limit_3", "AC_TAG_MODE_LIMIT_3"},
    {AC_TAG_MODE_LIMIT_4, "mode_limit_4", "AC_TAG_MODE_LIMIT_4"},
    {AC_TAG_SWING_INFO, "swing_info", "AC_TAG_SWING_INFO"},
    {AC_TAG_REPEAT, "repeat", "AC_TAG_REPEAT"},
    {AC_TAG_BIT_NUM, "bit_num", "AC_TAG_BIT_NUM"},
};

[[nodiscard]] constexpr bool ac_tag_names_follow_order() {
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i)
    if (AC_TAG_NAMES[i].id != AC_TAG_ORDER[i]) return false;
  return true;
}
static_assert(ac_tag_names_follow_order());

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

// ---- Capacities of the parsed record: what does not fit is not kept ----
inline constexpr uint8_t AC_BOOT_CODE_MAX = 16;
inline constexpr uint8_t AC_DELAY_CODE_MAX = 16;
inline constexpr uint8_t AC_DELAY_TIME_MAX = 8;
inline constexpr uint8_t MAX_BITNUM = 16;
inline constexpr uint8_t AC_SOLO_MAX = 7;
inline constexpr uint8_t AC_MODE_COUNT = 5;
inline constexpr uint8_t AC_TEMP_COUNT = 15;
inline constexpr uint8_t AC_WIND_SPEED_COUNT = 4;
inline constexpr uint8_t AC_POWER_COUNT = 2;
inline constexpr uint8_t AC_TEMP_MIN_DEGREES = 16;  // temperature index 0
// A frame byte is sent with at most 16 bits: 9 to 16 zero-extend it (the extra bits are 0).
inline constexpr uint8_t AC_BITS_PER_BYTE_MAX = 16;
// The format's limits on the characters of one piece of tag text.
inline constexpr uint8_t AC_NUMBER_TEXT_MAX = 15;   // a duration or banned value
inline constexpr uint8_t AC_POSITION_TEXT_MAX = 7;  // a position or a one-number tag
inline constexpr uint8_t AC_SEGMENT_TEXT_MAX = 63;  // a delay code, bit number or limit item
inline constexpr uint16_t AC_CHECKSUM_TEXT_MAX = 255;

// =============================================================================================
// Tag text
// =============================================================================================

// A piece of tag text: no terminator, never read past len.
struct text_view {
  const char* data;
  uint16_t len;
};

// A decimal number as the tags write it: optional blanks (space, \t \n \v \f \r), an optional
// sign, then digits; reading stops at the first other character or the end of the piece. No
// digits read as 0. The value saturates at the signed 32-bit limits; callers truncate it to
// their member's width. The digits are read in 32 bits: the value stops at 2^31, and a value
// above 214,748,364 reaches it with its next digit.
[[nodiscard]] constexpr int32_t text_read_number(text_view t) {
  constexpr uint32_t limit = uint32_t(INT32_MAX) + 1u;
  constexpr uint32_t last_below = (limit - 1u) / 10u;  // the largest value that takes a digit
  uint32_t i = 0;
  while (i < t.len && (t.data[i] == ' ' || (t.data[i] >= '\t' && t.data[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.len && (t.data[i] == '+' || t.data[i] == '-')) negative = t.data[i++] == '-';
  uint32_t value = 0;
  for (; i < t.len && t.data[i] >= '0' && t.data[i] <= '9'; ++i) {
    value = value > last_below ? limit : value * 10u + uint32_t(t.data[i] - '0');
    if (value > limit) value = limit;  // saturate below
  }
  if (negative) return value >= limit ? INT32_MIN : -int32_t(value);
  return value > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}
static_assert(text_read_number(text_view{" -12x", 5}) == -12);
static_assert(text_read_number(text_view{"99999999999", 11}) == INT32_MAX);
static_assert(text_read_number(text_view{"-99999999999", 12}) == INT32_MIN);
static_assert(text_read_number(text_view{"", 0}) == 0);
static_assert(text_read_number(text_view{"2147483647", 10}) == INT32_MAX);
static_assert(text_read_number(text_view{"-2147483648", 11}) == INT32_MIN);
static_assert(text_read_number(text_view{"-2147483647", 11}) == -INT32_MAX);
static_assert(text_read_number(text_view{"2147483648", 10}) == INT32_MAX);
static_assert(text_read_number(text_view{"214748364", 9}) == 214748364);
static_assert(text_read_number(text_view{"2147483649", 10}) == INT32_MAX);
static_assert(text_read_number(text_view{"-2147483649", 11}) == INT32_MIN);

// ---- Hex text: characters that are not hex digits count as 0 ----
[[nodiscard]] constexpr bool hex_is_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
[[nodiscard]] constexpr uint8_t hex_digit_value(char c) {
  return (c >= '0' && c <= '9')   ? uint8_t(c - '0')
         : (c >= 'A' && c <= 'F') ? uint8_t(c - 'A' + 10)
         : (c >= 'a' && c <= 'f') ? uint8_t(c - 'a' + 10)
                                  : 0;
}
// The byte written by the two characters at text (high nibble first).
[[nodiscard]] constexpr uint8_t hex_byte_value(const char* text) {
  return uint8_t(hex_digit_value(text[0]) * 16 + hex_digit_value(text[1]));
}
static_assert(hex_byte_value("7f") == 0x7F && hex_byte_value("7F") == 0x7F);
static_assert(hex_byte_value("zz") == 0);

// Decodes n bytes from the first 2n characters of text into out (room for n bytes). The caller
// makes sure 2n <= the text's length, normally with n = len / 2.
constexpr void hex_to_bytes(const char* text, uint8_t* out, uint16_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = hex_byte_value(text + 2 * i);
}
