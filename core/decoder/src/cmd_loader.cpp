// Command-typed binaries: layout and loader.
//
// Layout (little-endian; S = 8 symbols for sub_cate 1, 20 for sub_cate 2):
//   0        20 bytes   header, not read
//   20       S bytes    cycle count of each symbol
//   20 + S   5 x T      the cycles (order, mark u16, space u16), grouped by symbol in symbol order;
//                       T is the sum of the counts
//   P        1 byte     N, the number of frame items
//   P + 1    4 x N      frame items (bit_count, bit_direction, invert, index)
//   Q        4 bytes    the magic "irda"
//   Q + 4    1 byte     W, row_width
//   Q + 5    W x K      one row per key code 0..K-1, K = KEY_CODE_MAX of the remote category
//
// Loading copies no bytes of the binary: cmd_state points into the binary the session reads (its
// own copy, or the caller's bytes for a context in the caller's memory). Every
// part above is checked against the binary's length, so the encoder never reads past it; a binary
// too short for any of them is refused at open with a line naming the part, then
// "parse irda binary failed\n".

#include "session.h"

namespace {

// Refuses a binary that ends before the named part; always false.
[[nodiscard]] bool cmd_too_short(dec_session& s, const char* part) {
  dec_log(s, "binary too short for the %s\n", part);
  return false;
}

// The number of key rows that a binary of the recorded category must hold.
[[nodiscard]] uint32_t cmd_key_rows_needed(const dec_session& s) {
  const int32_t category = s.remote_category;
  if (category < 0 || category >= REMOTE_CATEGORY_COUNT) return 0;
  return uint32_t(KEY_CODE_MAX[category]);
}

// The first cycle of the symbol behind symbol value v, as a data item sends it.
[[nodiscard]] cmd_bit_symbol cmd_prepare_bit_symbol(const cmd_state& c, uint8_t v) {
  const uint8_t* p = c.pcycles[cmd_symbol_for_value(v)];
  if (p == nullptr || p[0] > 1) return cmd_bit_symbol{0, 0, CMD_NO_LEVEL, CMD_NO_LEVEL, {}};
  const uint16_t mark = uint16_t(p[1] | (p[2] << 8));
  const uint16_t space = uint16_t(p[3] | (p[4] << 8));
  if (p[0] == 0) return cmd_bit_symbol{mark, space, CMD_LEVEL_MARK, CMD_LEVEL_SPACE, {}};
  return cmd_bit_symbol{space, mark, CMD_LEVEL_SPACE, CMD_LEVEL_MARK, {}};
}

// Reads the cycle counts, places every symbol's cycles and steps over the frame items; false when
// the binary does not hold them.
[[nodiscard]] bool cmd_load_tables(dec_session& s, uint8_t sub_cate_choice) {
  binary_view& v = s.cmd_binary;
  cmd_state& c = *s.cmd;
  if (v.content == nullptr) return false;
  if (!view_seek(v, CMD_HEADER_SIZE)) return cmd_too_short(s, "cycle counts");

  switch (sub_cate_choice) {
    case 0:
      c.symbol_count = 8;
      break;
    case 1:
      c.symbol_count = CMD_MAX_SYMBOLS;
      break;
    default:
      return false;
  }
  if (!view_take(v, c.symbol_count, c.cycle_counts)) return cmd_too_short(s, "cycle counts");
  if (sub_cate_choice == 0) {
    c.bits_per_symbol = c.cycle_counts[6] == 0 && c.cycle_counts[7] == 0 ? CMD_BITS_1 : CMD_BITS_2;
  } else {
    c.bits_per_symbol = CMD_BITS_4;
  }

  // The cycles follow the counts (offset 28 or 40). The running total of cycles is 8 bits wide
  // and wraps, so a binary with more than 255 cycles in all places symbols over one another: it
  // is outside the layout but still loads. Each symbol's cycles are checked where they really
  // lie, at the position computed from the wrapped total, in 32 bits.
  const uint32_t cycles_start = v.cursor;
  uint8_t total = 0;
  for (uint8_t sym = 0; sym < c.symbol_count; ++sym) {
    const uint8_t count = c.cycle_counts[sym];
    c.pcycles[sym] = nullptr;
    if (count != 0) {
      const uint32_t start = cycles_start + uint32_t(CMD_CYCLE_SIZE) * total;
      if (start > v.length || uint32_t(CMD_CYCLE_SIZE) * count > v.length - start)
        return cmd_too_short(s, "cycles");
      c.pcycles[sym] = v.content + start;
    }
    total = wrap_add_u8(total, count);
  }
  for (uint8_t sym = c.symbol_count; sym < CMD_MAX_SYMBOLS; ++sym) c.pcycles[sym] = nullptr;
  c.toggle = 0;

  if (!view_seek(v, cycles_start + uint32_t(CMD_CYCLE_SIZE) * total))
    return cmd_too_short(s, "cycles");
  if (!view_read_u8(v, c.item_count) ||
      !view_take(v, uint32_t(CMD_ITEM_SIZE) * c.item_count, c.frame_items))
    return cmd_too_short(s, "frame items");
  return true;
}

// Checks the magic after the frame items and finds the key rows; false when they are not there.
[[nodiscard]] bool cmd_find_irda(dec_session& s) {
  binary_view& v = s.cmd_binary;
  cmd_state& c = *s.cmd;
  if (!view_take(v, 4, c.irda_header)) return cmd_too_short(s, "magic");
  // Compared byte for byte, letter case included (four compares: no C library call for them).
  static constexpr uint8_t MAGIC[4] = {'i', 'r', 'd', 'a'};
  for (uint32_t i = 0; i < 4; ++i)
    if (c.irda_header[i] != MAGIC[i]) return false;
  if (!view_read_u8(v, c.row_width)) return cmd_too_short(s, "row width");
  // One row of row_width bytes for every key code that a decode of this category may ask for.
  const uint32_t remaining = view_remaining(v);
  if (uint32_t(c.row_width) * cmd_key_rows_needed(s) > remaining)
    return cmd_too_short(s, "key rows");
  c.key_rows = v.content + v.cursor;
  c.key_rows_size = remaining;
  return true;
}

// Whether the whole binary loaded: the tables, then the irda section, then its plan
// (cmd_prepare_plans), which a binary that does not get cannot be pressed.
[[nodiscard]] bool cmd_load(dec_session& s, uint8_t sub_cate_choice) {
  return cmd_load_tables(s, sub_cate_choice) && cmd_find_irda(s) && cmd_prepare_plans(*s.cmd);
}

}  // namespace

cmd_symbol_table cmd_symbols_of(const cmd_state& c) {
  cmd_symbol_table t{};
  // The level after each symbol value's pair (CMD_NO_LEVEL when it sends nothing), as t.bit gives
  // it once the table is made.
  uint8_t after[CMD_SYMBOL_VALUES];
  for (uint8_t value = 0; value < CMD_SYMBOL_VALUES; ++value) {
    const cmd_bit_symbol b = cmd_prepare_bit_symbol(c, value);
    after[value] = b.plain_after;
    if (b.plain_after == CMD_NO_LEVEL) continue;
    t.first[value] = b.first;
    t.second[value] = b.second;
    t.sends = uint16_t(t.sends | (1u << value));
    if (b.first_level == CMD_LEVEL_MARK) t.mark_first = uint16_t(t.mark_first | (1u << value));
  }
  const uint8_t values = uint8_t(1u << (1u << c.bits_per_symbol));
  t.bit_symbols_plain_after = after[0];
  for (uint8_t value = 1; value < values; ++value)
    if (after[value] != t.bit_symbols_plain_after) t.bit_symbols_plain_after = CMD_NO_LEVEL;
  return t;
}

uint8_t attach_cmd_binary(dec_session& s, const uint8_t* bytes, uint16_t length) {
  s.cmd_binary = binary_view{bytes, bytes != nullptr ? length : uint16_t(0), 0};
  return 0;
}

uint8_t cmd_parse(dec_session& s, uint8_t sub_cate_choice) {
  if (cmd_record(s) == nullptr) {
    dec_log(s, "failed to malloc memory for binary\n");
    return DEC_FAIL;
  }
  if (cmd_load(s, sub_cate_choice)) return DEC_OK;
  dec_log(s, "parse irda binary failed\n");
  return DEC_FAIL;
}
