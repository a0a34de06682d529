// The command-typed writer (cli/describe/cmd_writer): the layout written field by field, its
// presses against an independent reference worked out from the layout alone, and what the layout
// cannot hold.
#include "describe/cmd_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "press_context.h"
#include "tolvane/tolvane.h"

namespace {

using cli::cmd_layout;
using cli::cmd_layout_cycle;
using cli::cmd_layout_item;

// ---- An independent reference: what a press of a description sends, worked out from the
// description alone with the decoder's rules (the merge of equal levels in 32 bits, the direct
// and data item rules, the toggle symbol sending cycle `toggle_phase`), without the output limit.
// The writer itself asks the library; this checks both against each other.

size_t cycles_of(const cmd_layout& desc, uint32_t symbol) {
  return symbol < desc.symbols.size() ? desc.symbols[symbol].size() : 0;
}

// The symbol values that a data item sends for one data byte, in sending order.
std::vector<uint32_t> data_values(uint8_t byte, uint8_t bit_count, uint8_t bit_direction,
                                  uint32_t b) {
  std::vector<uint32_t> values;
  const uint32_t mask = (1u << b) - 1;
  const uint32_t n = bit_count / b;
  for (uint32_t i = 0; i < n && bit_direction <= 1; ++i) {
    const uint32_t shift = bit_direction == 0 ? b * i : bit_count - b * (i + 1);
    values.push_back(shift < 8 ? (uint32_t(byte) >> shift) & mask : 0);
  }
  return values;
}

// The output of the reference press: the merge rule in 32 bits.
struct press_writer {
  std::vector<uint32_t> out;
  bool last_mark = false;  // level of the last element; a space before anything is written

  void send(uint32_t d, bool mark) {
    if (mark == last_mark) {
      if (!out.empty()) out.back() += d;  // a leading space is dropped
      return;
    }
    out.push_back(d);
    last_mark = mark;
  }
  // A data item's symbol: the first cycle, zero durations included.
  void bit_cycle(const cmd_layout_cycle& c) {
    if (c.order == 0) {
      send(c.mark, true);
      send(c.space, false);
    } else if (c.order == 1) {
      send(c.space, false);
      send(c.mark, true);
    }
  }
  // A direct item's cycle: as a data item's when both durations are non-zero; otherwise only
  // the non-zero one is sent, whatever the order.
  void direct_cycle(const cmd_layout_cycle& c) {
    if (c.mark != 0 && c.space != 0) {
      bit_cycle(c);
    } else if (c.mark != 0) {
      send(c.mark, true);
    } else if (c.space != 0) {
      send(c.space, false);
    }
  }
};

std::vector<uint32_t> reference_press(const cmd_layout& desc, uint8_t key_code,
                                      uint8_t toggle_phase) {
  press_writer w;
  const uint32_t symbols = desc.sub_cate == 2 ? 20u : 8u;
  // The decoder sends nothing at all unless logical 1 and 0 have exactly one cycle each.
  if (cycles_of(desc, 3) != 1 || cycles_of(desc, 4) != 1) return {};
  const uint32_t b = desc.sub_cate == 2                                   ? 4u
                     : cycles_of(desc, 6) != 0 || cycles_of(desc, 7) != 0 ? 2u
                                                                          : 1u;
  const std::vector<uint8_t>* row = key_code < desc.rows.size() ? &desc.rows[key_code] : nullptr;
  for (const cmd_layout_item& item : desc.items) {
    if (item.bit_count == 1) {
      if (item.index >= symbols || cycles_of(desc, item.index) == 0) continue;
      const std::vector<cmd_layout_cycle>& cycles = desc.symbols[item.index];
      if (cycles.size() > 5) continue;
      if (item.index == 5 && cycles.size() == 2) {
        w.direct_cycle(cycles[toggle_phase & 1u]);
      } else {
        for (const cmd_layout_cycle& c : cycles) w.direct_cycle(c);
      }
      continue;
    }
    if (row == nullptr || item.index == 0 || item.index > desc.row_width ||
        item.index > row->size())
      continue;
    uint8_t byte = (*row)[item.index - 1];
    if (item.invert == 1) byte = uint8_t(~byte);
    for (uint32_t v : data_values(byte, item.bit_count, item.bit_direction, b)) {
      const uint32_t sym = v == 0 ? 4u : v == 1 ? 3u : v + 4u;
      if (sym < symbols && cycles_of(desc, sym) != 0) w.bit_cycle(desc.symbols[sym][0]);
    }
  }
  return w.out;
}

// ---- The writer ----

// The smallest useful description: the same binary as cmd_minimal_desc() of the test builders.
cmd_layout minimal_layout() {
  cmd_layout s;
  s.symbols.assign(8, {});
  s.symbols[0] = {{0, 900, 450}};
  s.symbols[3] = {{0, 50, 150}};
  s.symbols[4] = {{0, 50, 50}};
  s.items = {cli::cmd_direct(0), cli::cmd_data(4, false, 1)};
  s.row_width = 1;
  s.rows.assign(24, {0});
  s.rows[0] = {0x05};
  return s;
}

TEST(CmdWriter, WritesTheLayoutFieldByField) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(cli::write_cmd_binary(minimal_layout(), bytes, error)) << error;
  EXPECT_EQ(bytes, cmd_minimal_desc().build());

  // A header, symbol 6 (two bits per symbol) and a second column move everything after them.
  cmd_layout s = minimal_layout();
  s.header = "tv";
  s.symbols[6] = {{1, 70, 30}};
  s.items = {cli::cmd_direct(0), cli::cmd_data(8, true, 2, true)};
  s.row_width = 2;
  s.rows.assign(24, {0, 0xFF});  // column 2 inverted: symbol value 0 only
  ASSERT_TRUE(cli::write_cmd_binary(s, bytes, error)) << error;
  cmd_binary_desc d;
  d.symbols[0] = {{0, 900, 450}};
  d.symbols[3] = {{0, 50, 150}};
  d.symbols[4] = {{0, 50, 50}};
  d.symbols[6] = {{1, 70, 30}};
  d.items = {{1, 0, 0, 0}, {8, 1, 1, 2}};
  d.row_width = 2;
  for (int k = 0; k < 24; ++k) d.rows.insert(d.rows.end(), {0, 0xFF});
  std::vector<uint8_t> want = d.build();
  want[0] = 't';
  want[1] = 'v';
  EXPECT_EQ(bytes, want);
}

// The reference press agrees with the decoder: merges, order 1, zero durations in direct and data
// items, the toggle symbol in both states.
TEST(CmdWriter, ReferencePressEqualsTheDecoder) {
  cmd_layout s = minimal_layout();
  s.symbols[1] = {{0, 100, 0}, {1, 70, 30}};  // a mark alone, then a space-first cycle
  s.symbols[5] = {{0, 10, 20}, {1, 30, 40}};  // the toggle symbol
  s.symbols[2] = {{0, 0, 25}};
  s.items = {cli::cmd_direct(2), cli::cmd_direct(0), cli::cmd_data(8, true, 1),
             cli::cmd_direct(1), cli::cmd_direct(5), cli::cmd_data(3, false, 1, true)};
  s.rows[0] = {0xA5};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(cli::write_cmd_binary(s, bytes, error)) << error;
  press_context d;
  ASSERT_TRUE(d.open(bytes));
  for (uint8_t phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(int(phase));
    EXPECT_EQ(d.press(0), reference_press(s, 0, uint8_t(phase % 2)));
  }
  // Spelled out once: the leading space of symbol 2 is dropped; 0xA5 most significant bit first;
  // symbol 1 (100, then 30 and 70); the toggle's first cycle (10 joins the 70, then 20); 0x5A
  // (inverted) least significant bit first, 3 bits: 0, 1, 0.
  EXPECT_EQ(reference_press(s, 0, 0),
            (std::vector<uint32_t>{900, 450, 50, 150, 50,  50, 50, 150, 50, 50, 50, 50,  50, 150,
                                   50,  50,  50, 150, 100, 30, 80, 20,  50, 50, 50, 150, 50, 50}));
}

struct writer_case {
  const char* name;
  std::function<void(cmd_layout&)> change;
  const char* error;
};

TEST(CmdWriter, RefusesWhatTheLayoutCannotHold) {
  const writer_case cases[] = {
      {"sub_cate", [](cmd_layout& s) { s.sub_cate = 3; },
       "sub_cate must be 1 (8 symbols) or 2 (20 symbols), not 3."},
      {"category", [](cmd_layout& s) { s.remote_category = 1; },
       "A command-typed binary is for remote categories 2 to 14, not 1."},
      {"header", [](cmd_layout& s) { s.header = std::string(21, 'x'); },
       "The header holds at most 20 bytes, not 21."},
      {"symbols", [](cmd_layout& s) { s.symbols.resize(9); },
       "sub_cate 1 has 8 symbols (0 to 7), but 9 are described."},
      {"cycles of a symbol",
       [](cmd_layout& s) {
         s.symbols[0] = std::vector<cmd_layout_cycle>(256, {0, 1, 1});
       },
       "Symbol 0 has 256 cycles; a symbol holds at most 255."},
      {"cycles in all",
       [](cmd_layout& s) {
         s.symbols[0] = std::vector<cmd_layout_cycle>(200, {0, 1, 1});
         s.symbols[1] = std::vector<cmd_layout_cycle>(54, {0, 1, 1});
       },
       "The symbols have 256 cycles in all; the layout holds at most 255."},
      {"order",
       [](cmd_layout& s) {
         s.symbols[0] = {{2, 9, 9}};
       },
       "Symbol 0, cycle 1: the order is 0 (mark first) or 1 (space first), not 2."},
      {"logical 1",
       [](cmd_layout& s) {
         s.symbols[3].push_back({0, 1, 1});
       },
       "Symbol 3 (logical 1) must have exactly one cycle, not 2."},
      {"logical 0", [](cmd_layout& s) { s.symbols[4].clear(); },
       "Symbol 4 (logical 0) must have exactly one cycle, not 0."},
      {"items", [](cmd_layout& s) { s.items.assign(256, cli::cmd_direct(0)); },
       "There are 256 frame items; the layout holds at most 255."},
      {"direct past the symbols", [](cmd_layout& s) { s.items[0].index = 8; },
       "frame item 1 names symbol 8, but sub_cate 1 has symbols 0 to 7."},
      {"direct without cycles", [](cmd_layout& s) { s.items[0].index = 1; },
       "frame item 1 names symbol 1, which has no cycles."},
      {"direct of 6 cycles",
       [](cmd_layout& s) {
         s.symbols[0] = std::vector<cmd_layout_cycle>(6, {0, 1, 1});
       },
       "frame item 1 names symbol 0 with 6 cycles; a direct item sends a symbol of 1 to 5 "
       "cycles."},
      {"data of 9 bits", [](cmd_layout& s) { s.items[1].bit_count = 9; },
       "frame item 2 is a data item of 9 bits; a data item sends 2 to 8 bits."},
      {"data of 0 bits", [](cmd_layout& s) { s.items[1].bit_count = 0; },
       "frame item 2 is a data item of 0 bits; a data item sends 2 to 8 bits."},
      {"odd bits with 2 bits per symbol",
       [](cmd_layout& s) {
         s.symbols[6] = {{0, 5, 5}};
         s.items[1].bit_count = 7;
       },
       "frame item 2 sends 7 bits, which is not a whole number of symbols of 2 bits."},
      {"bit direction", [](cmd_layout& s) { s.items[1].bit_direction = 2; },
       "frame item 2: the bit direction is 0 (least significant bit first) or 1 (most "
       "significant first), not 2."},
      {"invert", [](cmd_layout& s) { s.items[1].invert = 3; },
       "frame item 2: invert is 0 or 1, not 3."},
      {"column 0", [](cmd_layout& s) { s.items[1].index = 0; },
       "frame item 2 reads column 0, outside the key row (columns 1 to 1)."},
      {"column past the row", [](cmd_layout& s) { s.items[1].index = 2; },
       "frame item 2 reads column 2, outside the key row (columns 1 to 1)."},
      {"rows missing", [](cmd_layout& s) { s.rows.resize(23); },
       "Remote category 2 needs rows for key codes 0 to 23, but 23 are given."},
      {"too many rows", [](cmd_layout& s) { s.rows.assign(257, {0}); },
       "There are 257 rows; key codes go from 0 to 255."},
      {"row width",
       [](cmd_layout& s) {
         s.rows[5] = {1, 2};
       },
       "The row of key code 5 has 2 bytes; the row width is 1."},
      {"size",
       [](cmd_layout& s) {
         s.symbols[1] = std::vector<cmd_layout_cycle>(200, {0, 1, 1});
         s.row_width = 255;
         s.rows.assign(256, std::vector<uint8_t>(255, 0));
       },
       "The binary would be 66337 bytes; a binary holds at most 65535."},
      {"a symbol value without cycles",
       [](cmd_layout& s) {
         s.symbols[6] = {{0, 5, 5}};
         s.items[1].bit_count = 4;
         s.rows[2] = {0x0C};
       },
       "Key code 2 sends symbol value 3 from column 1, but symbol 7 has no cycles."},
      {"a press too long",
       [](cmd_layout& s) {
         s.symbols[1] = {{0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 1}};
         s.items.assign(205, cli::cmd_direct(1));
       },
       "A press of key code 0 needs 2050 durations; the output holds 2048."},
      {"a merged duration too long",
       [](cmd_layout& s) {
         s.symbols[0] = {{0, 60000, 0}, {0, 6000, 10}};
       },
       "A press of key code 0 sends a mark of 66000 (adjacent durations of one level add up); a "
       "duration holds at most 65535."},
  };
  for (const writer_case& c : cases) {
    SCOPED_TRACE(c.name);
    cmd_layout s = minimal_layout();
    c.change(s);
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(cli::write_cmd_binary(s, bytes, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));  // untouched
  }
}

TEST(CmdWriter, TwentySymbolsAndTheirValues) {
  cmd_layout s;
  s.sub_cate = 2;
  s.symbols.assign(20, {});
  s.symbols[3] = {{0, 10, 11}};
  s.symbols[4] = {{0, 20, 21}};
  for (uint8_t v = 2; v < 16; ++v) s.symbols[v + 4u] = {{0, uint16_t(10 * v + 100), 5}};
  s.items = {cli::cmd_data(8, true, 1)};
  s.row_width = 1;
  s.rows.assign(24, {0x2F});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(cli::write_cmd_binary(s, bytes, error)) << error;
  press_context d;
  ASSERT_TRUE(d.open(bytes, 2, 2));
  EXPECT_EQ(d.press(0), (std::vector<uint32_t>{120, 5, 250, 5}));  // values 2 and 15
}

}  // namespace
