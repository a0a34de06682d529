// The tolvane tool: writes command-typed binaries from a plain description, after checking every
// bound and limit of the layout, so that what it writes loads and decodes as described.
//
// The layout written (all numbers little-endian):
//   0     20 header bytes (not read by the decoder)
//   20    S cycle counts, one per symbol (S = 8 for sub_cate 1, 20 for sub_cate 2)
//   20+S  the cycles, 5 bytes each (order, mark, space), grouped by symbol in symbol order
//   P     N, the number of frame items, then 4 bytes per item (bit_count, bit_direction, invert,
//         index)
//   Q     "irda", the row width W, then W bytes per key code, key code 0 first
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// One timing cycle. order 0 sends the mark, then the space; order 1 the space, then the mark.
// A direct item leaves out a zero duration; a data item sends it as an element of value 0.
struct cmd_layout_cycle {
  uint8_t order = 0;
  uint16_t mark = 0;
  uint16_t space = 0;
};

// One frame item. bit_count 1 is a direct item: it sends every cycle of symbol `index` (one of
// the two, alternately, for the toggle symbol 5 with two cycles). bit_count 2 to 8 is a data
// item: it sends that many low bits of column `index` (1-based) of the key's row, bit_direction
// 0 least significant bit first, 1 most significant first, complemented when invert is 1.
struct cmd_layout_item {
  uint8_t bit_count = 1;
  uint8_t bit_direction = 0;
  uint8_t invert = 0;
  uint8_t index = 0;
};
// A direct item sending symbol `symbol`.
inline cmd_layout_item cmd_direct(uint8_t symbol) { return cmd_layout_item{1, 0, 0, symbol}; }
// A data item sending `bits` bits of row column `column` (1-based).
inline cmd_layout_item cmd_data(uint8_t bits, bool msb_first, uint8_t column, bool invert = false) {
  return cmd_layout_item{bits, uint8_t(msb_first ? 1 : 0), uint8_t(invert ? 1 : 0), column};
}

// Symbol numbers with a fixed role.
inline constexpr uint8_t CMD_LAYOUT_SYMBOL_ONE = 3;     // logical 1: symbol value 1, one cycle
inline constexpr uint8_t CMD_LAYOUT_SYMBOL_ZERO = 4;    // logical 0: symbol value 0, one cycle
inline constexpr uint8_t CMD_LAYOUT_SYMBOL_TOGGLE = 5;  // with two cycles: one per press, in turn

// A whole command-typed binary. Symbol values: 0 is symbol 4, 1 is symbol 3, v from 2 up is
// symbol v + 4. With sub_cate 1 a symbol carries 1 bit, or 2 bits when symbol 6 or 7 has
// cycles; with sub_cate 2 it carries 4 bits.
struct cmd_layout {
  uint8_t sub_cate = 1;         // 1: 8 symbols; 2: 20 symbols
  uint8_t remote_category = 2;  // 2 to 14: rows are needed for each of its key codes
  std::string header;           // at most 20 bytes, zero-padded
  // The cycles of each symbol, by symbol number; symbols past the end have none.
  std::vector<std::vector<cmd_layout_cycle>> symbols;
  std::vector<cmd_layout_item> items;  // in sending order
  uint8_t row_width = 0;
  std::vector<std::vector<uint8_t>> rows;  // rows[k]: the row_width bytes of key code k
};

// Checks the description and writes its binary. On success returns true with `out` holding the
// bytes; otherwise returns false with `error` holding one sentence on what breaks the layout or
// its limits, and leaves `out` alone. Checked: sub_cate and category; header length; symbol
// count, at most 255 cycles per symbol and in all, cycle orders 0 or 1; symbols 3 and 4 with
// exactly one cycle each; at most 255 items; direct items naming a symbol with 1 to 5 cycles;
// data items of 2 to 8 bits, a whole number of symbols, bit_direction and invert 0 or 1, a
// column inside the row; every row row_width bytes, one for each key code of the category (at
// most 256); the 65535-byte limit; and for every key code (and both toggle cycles) a press that
// sends only symbol values that have cycles, fits the 2048-duration output, and whose merged
// durations fit in 16 bits.
[[nodiscard]] bool write_cmd_binary(const cmd_layout& desc, std::vector<uint8_t>& out,
                                    std::string& error);

}  // namespace cli
