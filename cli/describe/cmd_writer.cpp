// The tolvane tool: the command-typed binary writer. What a press of the written binary sends is
// measured by the library (model/library.h), not worked out here.
#include "describe/cmd_writer.h"

#include <algorithm>

#include "model/library.h"
#include "tolvane/tolvane.h"
#include "tolvane/tolvane_format.h"

namespace cli {

namespace {

// Checks the description of a command-typed remote, lays it out as bytes, and has the library
// measure every press of the result. write_cmd_binary does this in three stages: limits of the
// description, assembly in a local buffer, then the symbols and durations each key really sends.
// The order matters, since later checks index and divide by values that earlier ones have bounded.
// Each refusal leaves through fail_with, with one sentence that names the offending part.
constexpr uint32_t HEADER_SIZE = CMD_HEADER_SIZE;
constexpr uint32_t CYCLE_SIZE = CMD_CYCLE_SIZE;
constexpr uint32_t ITEM_SIZE = CMD_ITEM_SIZE;
constexpr uint32_t MAX_DIRECT_CYCLES = CMD_DIRECT_CYCLES_MAX;  // a direct item: 1 to 5 cycles
constexpr uint32_t MAX_BINARY_SIZE = 0xFFFF;

uint32_t symbol_count_of(uint8_t sub_cate) { return cmd_symbol_count(sub_cate); }

// A symbol past the end of the list counts as having no cycles, so a description may leave out
// trailing symbols and callers may ask before checking the range.
size_t cycles_of(const cmd_layout& desc, uint32_t symbol) {
  return symbol < desc.symbols.size() ? desc.symbols[symbol].size() : 0;
}

// Data bits carried by one symbol: 4 with 20 symbols; with 8, 2 when symbol 6 or 7 has cycles.
uint32_t bits_per_symbol_of(const cmd_layout& desc) {
  if (desc.sub_cate == 2) return 4;
  // Describing symbol 6 or 7 changes the rule for all data items: a 3-bit item is fine at 1 bit
  // per symbol but refused at 2.
  return cycles_of(desc, 6) != 0 || cycles_of(desc, 7) != 0 ? 2 : 1;
}

// The symbol that sends symbol value v.
uint32_t symbol_of_value(uint32_t v) { return cmd_symbol_for_value(uint8_t(v)); }

// Counted from 1 for the reader, unlike symbols and key codes, which messages give by their own
// numbers.
std::string item_name(size_t i) { return "frame item " + std::to_string(i + 1); }

// The symbol values that a data item sends for one data byte, in sending order.
std::vector<uint32_t> data_values(uint8_t byte, uint8_t bit_count, uint8_t bit_direction,
                                  uint32_t b) {
  std::vector<uint32_t> values;
  const uint32_t mask = (1u << b) - 1;
  // Leftover bits would be dropped here; the writer refuses such items before calling.
  const uint32_t n = bit_count / b;
  for (uint32_t i = 0; i < n && bit_direction <= 1; ++i) {
    // Direction 0 starts at the low end, direction 1 at the top of the item's bits. Byte 0xB4 with
    // 8 bits, 2 per symbol, gives 0, 1, 3, 2 in direction 0 and 2, 3, 1, 0 in direction 1. An item
    // of 4 bits uses the low four bits of the byte in either direction.
    const uint32_t shift = bit_direction == 0 ? b * i : bit_count - b * (i + 1);
    // A position beyond the byte reads as 0, which also avoids an oversized shift.
    values.push_back(shift < 8 ? (uint32_t(byte) >> shift) & mask : 0);
  }
  return values;
}

// Low byte first: 9000 is 0x2328 and is stored as 0x28, 0x23.
void put_u16le(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t(v >> 8));
}

// Returns false so that a check can report and leave in one return statement.
bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

// On false, `error` holds the reason; on success it is left as it was. Checks stop at the first
// problem, so a description with several is reported one at a time.
bool write_cmd_binary(const cmd_layout& desc, std::vector<uint8_t>& out, std::string& error) {
  if (desc.sub_cate != 1 && desc.sub_cate != 2)
    return fail_with(error, "sub_cate must be 1 (8 symbols) or 2 (20 symbols), not " +
                                std::to_string(desc.sub_cate) + ".");
  const uint8_t category = desc.remote_category;
  // Must come before the category is used to look up the number of key codes.
  if (category < REMOTE_CATEGORY_COMMAND_FIRST || category > REMOTE_CATEGORY_COMMAND_LAST)
    return fail_with(error, "A command-typed binary is for remote categories 2 to 14, not " +
                                std::to_string(category) + ".");
  if (desc.header.size() > HEADER_SIZE)
    return fail_with(error, "The header holds at most 20 bytes, not " +
                                std::to_string(desc.header.size()) + ".");

  // Symbols and their cycles.
  const uint32_t symbols = symbol_count_of(desc.sub_cate);
  // Fewer symbols than the layout has are accepted; the missing ones are written with a cycle
  // count of 0.
  if (desc.symbols.size() > symbols)
    return fail_with(error, "sub_cate " + std::to_string(desc.sub_cate) + " has " +
                                std::to_string(symbols) + " symbols (0 to " +
                                std::to_string(symbols - 1) + "), but " +
                                std::to_string(desc.symbols.size()) + " are described.");
  uint32_t total_cycles = 0;
  for (uint32_t s = 0; s < desc.symbols.size(); ++s) {
    const std::vector<cmd_layout_cycle>& cycles = desc.symbols[s];
    // The count is stored in one byte, so 256 would be written as 0.
    if (cycles.size() > 255)
      return fail_with(error, "Symbol " + std::to_string(s) + " has " +
                                  std::to_string(cycles.size()) +
                                  " cycles; a symbol holds at most 255.");
    for (size_t k = 0; k < cycles.size(); ++k) {
      if (cycles[k].order > 1)
        return fail_with(error, "Symbol " + std::to_string(s) + ", cycle " + std::to_string(k + 1) +
                                    ": the order is 0 (mark first) or 1 (space first), not " +
                                    std::to_string(cycles[k].order) + ".");
    }
    total_cycles += uint32_t(cycles.size());
  }
  // Symbols that pass one by one can still be too many together: two of 200 cycles make 400 and
  // are refused.
  if (total_cycles > 255)
    return fail_with(error, "The symbols have " + std::to_string(total_cycles) +
                                " cycles in all; the layout holds at most 255.");
  // A symbol left out counts as 0 cycles, so this also refuses a description that stops before
  // symbol 3.
  if (cycles_of(desc, CMD_LAYOUT_SYMBOL_ONE) != 1)
    return fail_with(error, "Symbol 3 (logical 1) must have exactly one cycle, not " +
                                std::to_string(cycles_of(desc, CMD_LAYOUT_SYMBOL_ONE)) + ".");
  if (cycles_of(desc, CMD_LAYOUT_SYMBOL_ZERO) != 1)
    return fail_with(error, "Symbol 4 (logical 0) must have exactly one cycle, not " +
                                std::to_string(cycles_of(desc, CMD_LAYOUT_SYMBOL_ZERO)) + ".");

  // Frame items.
  if (desc.items.size() > 255)
    return fail_with(error, "There are " + std::to_string(desc.items.size()) +
                                " frame items; the layout holds at most 255.");
  const uint32_t b = bits_per_symbol_of(desc);
  for (size_t i = 0; i < desc.items.size(); ++i) {
    const cmd_layout_item& item = desc.items[i];
    // A bit count of 1 marks a direct item, whose index names a symbol from 0. With any other
    // count the index names a key row column from 1. The direction and invert fields of a direct
    // item are not checked, yet they are written as given.
    if (item.bit_count == 1) {
      const size_t n = cycles_of(desc, item.index);
      if (item.index >= symbols)
        return fail_with(error, item_name(i) + " names symbol " + std::to_string(item.index) +
                                    ", but sub_cate " + std::to_string(desc.sub_cate) +
                                    " has symbols 0 to " + std::to_string(symbols - 1) + ".");
      if (n == 0)
        return fail_with(error, item_name(i) + " names symbol " + std::to_string(item.index) +
                                    ", which has no cycles.");
      if (n > MAX_DIRECT_CYCLES)
        return fail_with(error, item_name(i) + " names symbol " + std::to_string(item.index) +
                                    " with " + std::to_string(n) +
                                    " cycles; a direct item sends a symbol of 1 to 5 cycles.");
      continue;
    }
    if (item.bit_count < 2 || item.bit_count > 8)
      return fail_with(error, item_name(i) + " is a data item of " +
                                  std::to_string(item.bit_count) +
                                  " bits; a data item sends 2 to 8 bits.");
    // With 4 bits per symbol only 4 and 8 pass; 6 would leave half a symbol.
    if (item.bit_count % b != 0)
      return fail_with(error, item_name(i) + " sends " + std::to_string(item.bit_count) +
                                  " bits, which is not a whole number of symbols of " +
                                  std::to_string(b) + " bits.");
    if (item.bit_direction > 1)
      return fail_with(error, item_name(i) +
                                  ": the bit direction is 0 (least significant bit first) or 1 "
                                  "(most significant first), not " +
                                  std::to_string(item.bit_direction) + ".");
    if (item.invert > 1)
      return fail_with(
          error, item_name(i) + ": invert is 0 or 1, not " + std::to_string(item.invert) + ".");
    // Column 1 is the first byte of a row, so 0 would step in front of it when the index is
    // lowered by one below. With a row width of 0 every data item is refused.
    if (item.index == 0 || item.index > desc.row_width)
      return fail_with(error, item_name(i) + " reads column " + std::to_string(item.index) +
                                  ", outside the key row (columns 1 to " +
                                  std::to_string(desc.row_width) + ").");
  }

  // Key rows.
  const uint32_t needed = dec_key_code_max(category);
  // Rows beyond the category's key codes are allowed, up to the 256 codes a byte can name.
  if (desc.rows.size() < needed)
    return fail_with(error, "Remote category " + std::to_string(category) +
                                " needs rows for key codes 0 to " + std::to_string(needed - 1) +
                                ", but " + std::to_string(desc.rows.size()) + " are given.");
  if (desc.rows.size() > 256)
    return fail_with(error, "There are " + std::to_string(desc.rows.size()) +
                                " rows; key codes go from 0 to 255.");
  for (size_t k = 0; k < desc.rows.size(); ++k) {
    // Rows are written back to back with no separator, so a single odd length would shift every
    // row after it. It also makes the column lookup further down stay inside the row.
    if (desc.rows[k].size() != desc.row_width)
      return fail_with(error, "The row of key code " + std::to_string(k) + " has " +
                                  std::to_string(desc.rows[k].size()) +
                                  " bytes; the row width is " + std::to_string(desc.row_width) +
                                  ".");
  }
  // The 1 is the item count byte and the 5 the "irda" marker with the row width. With 8 symbols, 4
  // cycles, 3 items and ten rows of 3 bytes this is 20 + 8 + 20 + 1 + 12 + 5 + 30 = 96. It must
  // follow the write order below when the layout changes.
  const uint64_t size = HEADER_SIZE + symbols + uint64_t(CYCLE_SIZE) * total_cycles + 1 +
                        uint64_t(ITEM_SIZE) * desc.items.size() + 5 +
                        uint64_t(desc.row_width) * desc.rows.size();
  if (size > MAX_BINARY_SIZE)
    return fail_with(error, "The binary would be " + std::to_string(size) +
                                " bytes; a binary holds at most 65535.");

  std::vector<uint8_t> b_out;
  b_out.reserve(size_t(size));
  b_out.assign(desc.header.begin(), desc.header.end());
  // A short header is filled up with zeros, so the symbol counts start at a fixed offset.
  b_out.resize(HEADER_SIZE, 0);
  // Runs over all symbols of the layout, not just those described, because the count table has a
  // fixed length. The cycle loop below can skip the missing ones, as they have nothing to write.
  for (uint32_t s = 0; s < symbols; ++s) b_out.push_back(uint8_t(cycles_of(desc, s)));
  for (const std::vector<cmd_layout_cycle>& cycles : desc.symbols) {
    for (const cmd_layout_cycle& c : cycles) {
      b_out.push_back(c.order);
      // The mark is stored before the space even when the order byte says the space is sent first.
      put_u16le(b_out, c.mark);
      put_u16le(b_out, c.space);
    }
  }
  b_out.push_back(uint8_t(desc.items.size()));
  for (const cmd_layout_item& item : desc.items)
    b_out.insert(b_out.end(), {item.bit_count, item.bit_direction, item.invert, item.index});
  b_out.insert(b_out.end(), {'i', 'r', 'd', 'a', desc.row_width});
  for (const std::vector<uint8_t>& row : desc.rows)
    b_out.insert(b_out.end(), row.begin(), row.end());

  // Every press as the decoder will send it, measured by the library on the bytes written.
  const std::vector<std::vector<tolvane_press_size>> presses =
      measure_command_presses(b_out, category, desc.sub_cate, uint32_t(desc.rows.size()));
  // A measurement that does not cover every row is taken as a refusal of the whole binary.
  if (presses.size() != desc.rows.size())
    return fail_with(error, "The decoder refuses the binary these values make.");
  for (size_t k = 0; k < desc.rows.size(); ++k) {
    for (const cmd_layout_item& item : desc.items) {
      // The symbol of a direct item is the same for every key and was checked with the items.
      if (item.bit_count == 1) continue;
      uint8_t byte = desc.rows[k][item.index - 1];
      // The whole byte is inverted before bits are picked: 0x05 becomes 0xFA, and a 4-bit item
      // then sends 0xA.
      if (item.invert == 1) byte = uint8_t(~byte);
      for (uint32_t v : data_values(byte, item.bit_count, item.bit_direction, b)) {
        const uint32_t sym = symbol_of_value(v);
        // Only values that some key really sends need a symbol with cycles, so a description may
        // leave unused symbols empty.
        if (sym >= symbols || cycles_of(desc, sym) == 0)
          return fail_with(error, "Key code " + std::to_string(k) + " sends symbol value " +
                                      std::to_string(v) + " from column " +
                                      std::to_string(item.index) + ", but symbol " +
                                      std::to_string(sym) + " has no cycles.");
      }
    }
    for (const tolvane_press_size& press : presses[k]) {  // both cycles of a toggle symbol
      if (press.count > IR_TIME_CAPACITY)
        return fail_with(error, "A press of key code " + std::to_string(k) + " needs " +
                                    std::to_string(press.count) +
                                    " durations; the output holds 2048.");
      // Each stored duration fits 16 bits, but neighbours of the same level merge into one: marks
      // of 40000 and 30000 make 70000, which does not fit.
      if (press.widest > 0xFFFF) {
        // Durations alternate starting with a mark, so even positions are marks.
        const bool mark = press.widest_at % 2 == 0;
        return fail_with(error, "A press of key code " + std::to_string(k) + " sends a " +
                                    (mark ? "mark" : "space") + " of " +
                                    std::to_string(press.widest) +
                                    " (adjacent durations of one level add up); a duration "
                                    "holds at most 65535.");
      }
    }
  }

  // The caller's vector is first touched here, after the last check, so a refused description
  // leaves its old content in place.
  out = std::move(b_out);
  return true;
}

}  // namespace cli
