// Command-typed key encoder: worked frames, the merge rule, data bits, the toggle, the 2048
// limit, messages, and the bundled samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "lcg.h"
#include "session.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using durations = std::vector<uint16_t>;

// Opens a description and decodes one key code of it.
cmd_decode_result frame_of(const cmd_binary_desc& d, uint8_t key_code = 0, uint8_t sub_cate = 1) {
  cmd_test_session t;
  EXPECT_EQ(t.open(d.build(), sub_cate), DEC_OK);
  return t.decode(key_code);
}

// The minimal binary with a third symbol (symbol 1) whose one cycle sends its space first.
cmd_binary_desc with_space_first_symbol(std::vector<cmd_item> items) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[1] = {{1, 70, 30}};
  d.items = std::move(items);
  return d;
}

}  // namespace

// ---- Whole frames of the minimal binary ----

TEST(CmdEncoder, WorkedFrames) {
  struct frame_case {
    const char* name;
    cmd_binary_desc desc;
    durations want;
  };
  cmd_binary_desc msb_first = cmd_minimal_desc();
  msb_first.items[1].bit_direction = 1;
  cmd_binary_desc inverted = cmd_minimal_desc();
  inverted.items[1].invert = 1;
  cmd_binary_desc invert_2_is_plain = cmd_minimal_desc();
  invert_2_is_plain.items[1].invert = 2;
  const frame_case cases[] = {
      // Row 0x05: bits 1, 0, 1, 0 as symbols 3, 4, 3, 4.
      {"least significant bit first",
       cmd_minimal_desc(),
       {900, 450, 50, 150, 50, 50, 50, 150, 50, 50}},
      {"most significant bit first", msb_first, {900, 450, 50, 50, 50, 150, 50, 50, 50, 150}},
      {"inverted: 0xFA", inverted, {900, 450, 50, 50, 50, 150, 50, 50, 50, 150}},
      {"invert other than 1 sends the byte as is",
       invert_2_is_plain,
       {900, 450, 50, 150, 50, 50, 50, 150, 50, 50}},
      // The space 30 joins the last space (50 + 30), then 70 is a new mark.
      {"space-first symbol last",
       with_space_first_symbol({{1, 0, 0, 0}, {4, 0, 0, 1}, {1, 0, 0, 1}}),
       {900, 450, 50, 150, 50, 50, 50, 150, 50, 80, 70}},
      // Nothing written yet: the space 30 is dropped and the frame starts with the mark 70.
      {"space-first symbol alone", with_space_first_symbol({{1, 0, 0, 1}}), {70}},
      // ... and a mark that follows at once joins it: 70 + 900.
      {"space-first symbol first",
       with_space_first_symbol({{1, 0, 0, 1}, {1, 0, 0, 0}, {4, 0, 0, 1}}),
       {970, 450, 50, 150, 50, 50, 50, 150, 50, 50}},
  };
  for (const frame_case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmd_decode_result r = frame_of(c.desc);
    EXPECT_EQ(r.count, c.want.size());
    EXPECT_EQ(r.durations, c.want);
    EXPECT_EQ(r.log, "");
  }
}

TEST(CmdEncoder, DecodeClearsTheWholeArrayAndKeepsEncoderState) {
  cmd_test_session t;
  ASSERT_EQ(t.open(cmd_minimal_desc().build()), DEC_OK);
  const cmd_decode_result r = t.decode(0);  // checks elements 10 to 2047 are 0
  EXPECT_EQ(r.count, 10);
  EXPECT_EQ(t.s->cmd->time_index, 10);
  EXPECT_EQ(t.s->cmd->last_level, CMD_LEVEL_SPACE);
  // Rows other than key code 0 hold 0: four logical zeros.
  EXPECT_EQ(t.decode(23).durations, (durations{900, 450, 50, 50, 50, 50, 50, 50, 50, 50}));
}

// ---- The merge rule and the direct rule ----

TEST(CmdEncoder, DirectCycles) {
  struct direct_case {
    const char* name;
    std::vector<cmd_cycle_desc> cycles;  // of symbol 1, sent after symbol 0 (ends in a space)
    durations want;
  };
  const direct_case cases[] = {
      {"a mark without space joins the next cycle's mark",
       {{0, 100, 0}, {0, 70, 30}},
       {900, 450, 170, 30}},
      {"order 1 sends the space first", {{1, 70, 30}}, {900, 480, 70}},
      {"order 2 with both durations sends nothing", {{2, 70, 30}, {0, 5, 6}}, {900, 450, 5, 6}},
      {"a space alone", {{7, 0, 30}}, {900, 480}},
      {"a mark alone, order not looked at", {{9, 70, 0}}, {900, 450, 70}},
      {"both zero send nothing", {{0, 0, 0}, {0, 5, 6}}, {900, 450, 5, 6}},
      {"five cycles",
       {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 7, 8}, {0, 9, 10}},
       {900, 450, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"additions wrap at 16 bits", {{0, 65000, 0}, {0, 1000, 30}}, {900, 450, 464, 30}},
  };
  for (const direct_case& c : cases) {
    SCOPED_TRACE(c.name);
    cmd_binary_desc d = cmd_minimal_desc();
    d.symbols[1] = c.cycles;
    d.items = {{1, 0, 0, 0}, {1, 0, 0, 1}};
    const cmd_decode_result r = frame_of(d);
    EXPECT_EQ(r.durations, c.want);
    EXPECT_EQ(r.log, "");
  }
}

TEST(CmdEncoder, ZeroDurationsOfDataSymbolsAreSent) {
  // Logical 0 with mark 50 and space 0: a data item appends both, the 0 included; a direct item
  // naming the same symbol leaves the 0 out.
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[4] = {{0, 50, 0}};
  d.rows[1] = 0x00;
  d.items = {{1, 0, 0, 0}, {4, 0, 0, 1}, {1, 0, 0, 4}};
  EXPECT_EQ(frame_of(d, 1).durations, (durations{900, 450, 50, 0, 50, 0, 50, 0, 50, 0, 50}));
  // A space-first cycle of zeros: the first 0 space joins the last space; every other 0 is new.
  d.symbols[4] = {{1, 0, 0}};
  d.items = {{1, 0, 0, 0}, {2, 0, 0, 1}};
  EXPECT_EQ(frame_of(d, 1).durations, (durations{900, 450, 0, 0, 0}));
}

// ---- Data items: directions, symbol widths, odd counts ----

namespace {

// Symbols whose one cycle tells the symbol value apart: value v is mark 100 + v, space 200 + v.
cmd_binary_desc value_symbols(uint8_t symbol_count, uint8_t values) {
  cmd_binary_desc d;
  d.symbol_count = symbol_count;
  d.symbols.assign(symbol_count, {});
  for (uint8_t v = 0; v < values; ++v)
    d.symbols[cmd_symbol_for_value(v)] = {{0, uint16_t(100 + v), uint16_t(200 + v)}};
  d.rows = std::vector<uint8_t>(24, 0);
  return d;
}

durations sent_values(std::initializer_list<int> values) {
  durations out;
  for (int v : values) out.insert(out.end(), {uint16_t(100 + v), uint16_t(200 + v)});
  return out;
}

}  // namespace

TEST(CmdEncoder, DataBitsAndSymbolWidths) {
  struct data_case {
    const char* name;
    uint8_t bits_per_symbol;  // 1, 2 (sub_cate 1 with symbols 6 and 7) or 4 (sub_cate 2)
    cmd_item item;            // column 1
    uint8_t byte;
    durations want;
  };
  const data_case cases[] = {
      {"1 bit, lsb first", 1, {8, 0, 0, 1}, 0xB4, sent_values({0, 0, 1, 0, 1, 1, 0, 1})},
      {"1 bit, msb first", 1, {8, 1, 0, 1}, 0xB4, sent_values({1, 0, 1, 1, 0, 1, 0, 0})},
      {"1 bit, 3 bits msb first", 1, {3, 1, 0, 1}, 0xB4, sent_values({1, 0, 0})},
      {"1 bit, 10 bits msb first: two zeros above the byte",
       1,
       {10, 1, 0, 1},
       0xB4,
       sent_values({0, 0, 1, 0, 1, 1, 0, 1, 0, 0})},
      {"1 bit, 10 bits lsb first",
       1,
       {10, 0, 0, 1},
       0xB4,
       sent_values({0, 0, 1, 0, 1, 1, 0, 1, 0, 0})},
      {"2 bits, lsb first", 2, {8, 0, 0, 1}, 0xE4, sent_values({0, 1, 2, 3})},
      {"2 bits, msb first", 2, {8, 1, 0, 1}, 0xE4, sent_values({3, 2, 1, 0})},
      {"2 bits, 7 bits msb first: shifts 5, 3, 1", 2, {7, 1, 0, 1}, 0xE4, sent_values({3, 0, 2})},
      {"2 bits, 7 bits lsb first", 2, {7, 0, 0, 1}, 0xE4, sent_values({0, 1, 2})},
      {"2 bits, inverted", 2, {8, 0, 1, 1}, 0xE4, sent_values({3, 2, 1, 0})},
      {"4 bits, lsb first", 4, {8, 0, 0, 1}, 0xA3, sent_values({3, 10})},
      {"4 bits, msb first", 4, {8, 1, 0, 1}, 0xA3, sent_values({10, 3})},
      {"4 bits, inverted", 4, {8, 1, 1, 1}, 0xA3, sent_values({5, 12})},
      {"4 bits, 12 bits msb first", 4, {12, 1, 0, 1}, 0xA3, sent_values({0, 10, 3})},
      {"4 bits, 3 bits send nothing", 4, {3, 0, 0, 1}, 0xA3, {}},
      {"bit_count 0 sends nothing", 1, {0, 0, 0, 1}, 0xFF, {}},
      {"bit_direction 2 sends nothing", 1, {8, 2, 0, 1}, 0xFF, {}},
  };
  for (const data_case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t values = uint8_t(1u << c.bits_per_symbol);
    cmd_binary_desc d = value_symbols(c.bits_per_symbol == 4 ? 20 : 8, values);
    d.items = {c.item};
    d.rows[0] = c.byte;
    const cmd_decode_result r = frame_of(d, 0, c.bits_per_symbol == 4 ? 2 : 1);
    EXPECT_EQ(r.durations, c.want);
    EXPECT_EQ(r.log, "");
  }
}

TEST(CmdEncoder, DataSymbolsThatSendTheSpaceFirst) {
  // Logical 1 is space 150 then mark 50, logical 0 space 50 then mark 50; row 0x05 sends the
  // values 1, 0, 1, 0. Whether a symbol's space joins the last element depends on what came
  // before the data item.
  struct lead_case {
    const char* name;
    std::vector<cmd_item> lead;
    durations want;
  };
  const lead_case cases[] = {
      {"nothing before: the first space is dropped", {}, {50, 50, 50, 150, 50, 50, 50}},
      {"after a space: the first space joins it",
       {{1, 0, 0, 0}},
       {900, 600, 50, 50, 50, 150, 50, 50, 50}},
      {"after a mark: every duration is new",
       {{1, 0, 0, 1}},
       {70, 150, 50, 50, 50, 150, 50, 50, 50}},
  };
  for (const lead_case& c : cases) {
    SCOPED_TRACE(c.name);
    cmd_binary_desc d = cmd_minimal_desc();
    d.symbols[1] = {{0, 70, 0}};
    d.symbols[3] = {{1, 50, 150}};
    d.symbols[4] = {{1, 50, 50}};
    d.items = c.lead;
    d.items.push_back({4, 0, 0, 1});
    const cmd_decode_result r = frame_of(d);
    EXPECT_EQ(r.durations, c.want);
    EXPECT_EQ(r.log, "");
  }
}

TEST(CmdEncoder, MissingValueSymbolSendsNothingSilently) {
  // Two-bit symbols with symbol 7 (value 3) absent: value 3 sends nothing and prints nothing.
  cmd_binary_desc d = value_symbols(8, 3);
  d.items = {{8, 0, 0, 1}};
  d.rows[0] = 0xE4;  // values 0, 1, 2, 3
  const cmd_decode_result r = frame_of(d);
  EXPECT_EQ(r.durations, sent_values({0, 1, 2}));
  EXPECT_EQ(r.log, "");
}

TEST(CmdEncoder, ColumnsOutsideTheRowSendNothing) {
  // Row width 2: columns 1 and 2 are inside the row; 0 and 3 are not and send nothing.
  cmd_binary_desc d = cmd_minimal_desc();
  d.row_width = 2;
  d.rows.assign(48, 0);
  d.rows[2] = 0x0F;  // key code 1, column 1
  d.rows[3] = 0x00;  // key code 1, column 2
  d.items = {{4, 0, 0, 0}, {4, 0, 0, 3}, {2, 0, 0, 1}, {2, 0, 0, 2}, {4, 0, 0, 255}};
  const cmd_decode_result r = frame_of(d, 1);
  EXPECT_EQ(r.durations, (durations{50, 150, 50, 150, 50, 50, 50, 50}));
  EXPECT_EQ(r.log, "");
}

TEST(CmdEncoder, KeyRowMissingFromTheBinarySendsNothing) {
  // Loaded as category 4 (14 rows), then decoded directly with key code 20, which no decode of
  // the category asks for: no row, nothing sent.
  cmd_binary_desc d = cmd_minimal_desc();
  d.rows.resize(14);
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build(), 1, 4), DEC_OK);
  uint16_t* ir = new uint16_t[IR_TIME_CAPACITY];
  EXPECT_EQ(cmd_decode(*t.s, 20, ir), 0);
  EXPECT_EQ(ir[0], 0);
  EXPECT_EQ(cmd_decode(*t.s, 13, ir), 10);
  EXPECT_EQ(ir[0], 900);
  EXPECT_EQ(ir[1], 450);
  delete[] ir;
}

// ---- The toggle symbol ----

TEST(CmdEncoder, ToggleAlternatesAndRestartsOnLoad) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[5] = {{0, 10, 20}, {0, 30, 40}};
  d.items = {{1, 0, 0, 5}};
  const std::vector<uint8_t> bytes = d.build();
  cmd_test_session t;
  ASSERT_EQ(t.open(bytes), DEC_OK);
  EXPECT_EQ(t.decode(0).durations, (durations{10, 20}));
  EXPECT_EQ(t.decode(0).durations, (durations{30, 40}));
  EXPECT_EQ(t.decode(1).durations, (durations{10, 20}));
  EXPECT_EQ(t.decode(0).durations, (durations{30, 40}));
  ASSERT_EQ(t.open(bytes), DEC_OK);  // a fresh load starts with the first cycle again
  EXPECT_EQ(t.decode(0).durations, (durations{10, 20}));
}

TEST(CmdEncoder, ToggleFlipsOnEveryDecodeWhateverTheItems) {
  // No item names symbol 5, and every item fails: the toggle still flips per decode.
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[5] = {{0, 10, 20}, {0, 30, 40}};
  d.items = {{1, 0, 0, 2}};
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build()), DEC_OK);
  EXPECT_EQ(t.s->cmd->toggle, 0);
  EXPECT_EQ(t.decode(0).log, "pcycles is null\n");
  EXPECT_EQ(t.s->cmd->toggle, 1);
  t.decode(0);
  EXPECT_EQ(t.s->cmd->toggle, 0);
}

TEST(CmdEncoder, SymbolFiveWithOtherCountsIsOrdinary) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[5] = {{0, 10, 20}, {0, 30, 40}, {0, 50, 60}};
  d.items = {{1, 0, 0, 5}};
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build()), DEC_OK);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(t.decode(0).durations, (durations{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(t.s->cmd->toggle, 0);
}

// ---- Messages ----

TEST(CmdEncoder, ItemProblemsPrintAndTheDecodeGoesOn) {
  struct message_case {
    const char* name;
    cmd_binary_desc desc;
    durations want;
    std::string log;
  };
  cmd_binary_desc six_cycles = cmd_minimal_desc();
  six_cycles.symbols[1] = std::vector<cmd_cycle_desc>(6, {0, 1, 2});
  six_cycles.items = {{1, 0, 0, 1}, {1, 0, 0, 0}};
  cmd_binary_desc no_cycles = cmd_minimal_desc();
  // Symbol 2 has no cycles; 8 is past the 8 symbols of sub_cate 1; 200 is past every table.
  no_cycles.items = {{1, 0, 0, 2}, {1, 0, 0, 8}, {1, 0, 0, 200}, {1, 0, 0, 0}};
  cmd_binary_desc two_ones = cmd_minimal_desc();
  two_ones.symbols[3] = {{0, 50, 150}, {0, 50, 150}};
  cmd_binary_desc no_zero = cmd_minimal_desc();
  no_zero.symbols[4] = {};
  const message_case cases[] = {
      {"more than 5 cycles", six_cycles, {900, 450}, "cycles number exceeded\n"},
      {"no cycles", no_cycles, {900, 450}, "pcycles is null\npcycles is null\npcycles is null\n"},
      {"logical 1 with two cycles",
       two_ones,
       {},
       "logical 1 or 0 is invalid\nlogical 1 or 0 is invalid\n"},
      {"logical 0 without cycles",
       no_zero,
       {},
       "logical 1 or 0 is invalid\nlogical 1 or 0 is invalid\n"},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmd_decode_result r = frame_of(c.desc);
    EXPECT_EQ(r.count, c.want.size());
    EXPECT_EQ(r.durations, c.want);
    EXPECT_EQ(r.log, c.log);
  }
}

TEST(CmdEncoder, NullIrTimeIsReportedPerItem) {
  cmd_test_session t;
  ASSERT_EQ(t.open(cmd_minimal_desc().build()), DEC_OK);
  const cmd_decode_result r = t.decode(0, false);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.log, "data or ir_time is null\ndata or ir_time is null\n");
}

TEST(CmdEncoder, MessagesGoToTheContextSink) {
  // Through the public re-entrant API: the category line, then the item's message.
  char* buf = nullptr;
  size_t len = 0;
  FILE* log = open_memstream(&buf, &len);
  tolvane_ctx* ctx = tolvane_ctx_new(log);
  cmd_binary_desc d = cmd_minimal_desc();
  d.items = {{1, 0, 0, 2}, {1, 0, 0, 0}};
  const std::vector<uint8_t> bytes = d.build();
  ASSERT_EQ(tolvane_open_binary(ctx, 2, 1, bytes.data(), uint16_t(bytes.size())), DEC_OK);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  EXPECT_EQ(tolvane_decode(ctx, 0, ir.data(), nullptr), 2);
  tolvane_ctx_free(ctx);
  std::fclose(log);
  EXPECT_EQ(std::string(buf, len), "remote_category = 2, KEY_CODE_MAX = 24\npcycles is null\n");
  std::free(buf);
}

// ---- The 2048 limit ----

namespace {

// Symbol 1 has five cycles (10 elements after a space): 204 direct items fill 2040 elements.
cmd_binary_desc filler(std::vector<cmd_item> tail) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[1] = std::vector<cmd_cycle_desc>(5, {0, 7, 9});
  d.items.assign(204, {1, 0, 0, 1});
  d.items.insert(d.items.end(), tail.begin(), tail.end());
  d.rows[0] = 0xFF;
  return d;
}

}  // namespace

TEST(CmdEncoder, DirectItemStopsAtTheLimit) {
  // Item 205 writes 8 elements and meets the limit; item 206 meets it at its start.
  const cmd_decode_result r = frame_of(filler({{1, 0, 0, 1}, {1, 0, 0, 1}}));
  EXPECT_EQ(r.count, 2048);
  EXPECT_EQ(r.log, "time index exceeded\ntime index exceeded\n");
  ASSERT_EQ(r.durations.size(), 2048u);
  EXPECT_EQ(r.durations[2046], 7);
  EXPECT_EQ(r.durations[2047], 9);
}

TEST(CmdEncoder, DataItemStopsAtTheLimit) {
  // An 8-bit data item needs 16 elements: it writes the 8 that fit, then reports the limit.
  const cmd_decode_result r = frame_of(filler({{8, 0, 0, 1}, {8, 0, 0, 1}}));
  EXPECT_EQ(r.count, 2048);
  EXPECT_EQ(r.log, "time index exceeded\ntime index exceeded\n");
  ASSERT_EQ(r.durations.size(), 2048u);
  EXPECT_EQ(r.durations[2046], 50);
  EXPECT_EQ(r.durations[2047], 150);
}

TEST(CmdEncoder, MergingStillWorksAtTheLimit) {
  // The item that reaches 2048 elements ends in a space; a later space-only cycle of the same
  // item still joins it.
  cmd_binary_desc d = filler({});
  d.symbols[2] = {{0, 7, 9}, {0, 7, 9}, {0, 7, 9}, {0, 7, 9}, {0, 0, 5}};
  d.items.push_back({1, 0, 0, 2});
  const cmd_decode_result r = frame_of(d);
  EXPECT_EQ(r.count, 2048);
  EXPECT_EQ(r.log, "");
  ASSERT_EQ(r.durations.size(), 2048u);
  EXPECT_EQ(r.durations[2047], 14);
}

TEST(CmdEncoder, LongDataItemsStayInsideTheArray) {
  // bit_count 255 sends 255 symbols (510 elements); five such items run into the limit.
  cmd_binary_desc d = cmd_minimal_desc();
  d.items.assign(5, {255, 1, 0, 1});
  d.rows[0] = 0x80;
  const cmd_decode_result r = frame_of(d);
  EXPECT_EQ(r.count, 2048);
  EXPECT_EQ(r.log, "time index exceeded\n");
  ASSERT_EQ(r.durations.size(), 2048u);
  // Shifts 254 down to 8 read as 0; shift 7 is the byte's top bit.
  EXPECT_EQ(r.durations[2 * 246], 50);
  EXPECT_EQ(r.durations[2 * 246 + 1], 50);
  EXPECT_EQ(r.durations[2 * 247 + 1], 150);
}

// ---- Prepared runs against the checked way ----

namespace {

// A binary of mixed shape: every symbol with 0 to 3 cycles of any order (sometimes 2 to 5 and
// more for direct items, with zero durations), symbols 3 and 4 usually with one cycle, symbol 5
// sometimes toggling, 2 or 20 symbols' worth of symbol values, and items of every kind: direct
// items of any symbol, data items of 0 to 10 bits in all three directions, inverted or not,
// columns inside and outside the row; sometimes enough items to reach the 2048 limit.
cmd_binary_desc mixed_binary(uint32_t seed, uint8_t& sub_cate) {
  lcg r{seed};
  cmd_binary_desc d;
  sub_cate = r.next(3) == 0 ? 2 : 1;
  d.symbol_count = sub_cate == 2 ? 20 : 8;
  d.symbols.assign(d.symbol_count, {});
  auto duration = [&r] { return uint16_t(r.next(4) == 0 ? 0 : 1 + r.next(3000)); };
  for (uint8_t sym = 0; sym < d.symbol_count; ++sym) {
    uint32_t cycles = r.next(4);
    if (sym == CMD_SYMBOL_ONE || sym == CMD_SYMBOL_ZERO) cycles = r.next(12) == 0 ? 2 : 1;
    if (sym == CMD_SYMBOL_TOGGLE && r.next(2) == 0) cycles = 2;
    if (sym < 3 && r.next(4) == 0) cycles = 4 + r.next(3);  // 6 cycles: "cycles number exceeded"
    if (sub_cate == 1 && (sym == 6 || sym == 7) && r.next(2) == 0) cycles = 0;
    for (uint32_t k = 0; k < cycles; ++k)
      d.symbols[sym].push_back({uint8_t(r.next(8) == 0 ? 2 : r.next(2)), duration(), duration()});
  }
  d.row_width = uint8_t(1 + r.next(3));
  const uint32_t item_count = r.next(6) == 0 ? 150 + r.next(100) : 1 + r.next(12);
  for (uint32_t i = 0; i < item_count; ++i) {
    if (r.next(3) == 0) {
      // Usually a symbol that a direct item sends; now and then any number at all.
      uint8_t sym = uint8_t(r.next(d.symbol_count + 2));
      for (uint32_t tries = 0; tries < 8 && r.next(15) != 0; ++tries) {
        if (sym < d.symbol_count && !d.symbols[sym].empty() && d.symbols[sym].size() <= 5) break;
        sym = uint8_t(r.next(d.symbol_count));
      }
      d.items.push_back({1, 0, 0, sym});
    } else {
      d.items.push_back(
          {uint8_t(r.next(10) == 0 ? r.next(11) : 2 + r.next(7)),
           uint8_t(r.next(10) == 0 ? 2 : r.next(2)), uint8_t(r.next(3) == 0),
           uint8_t(r.next(12) == 0 ? r.next(d.row_width + 2) : 1 + r.next(d.row_width))});
    }
  }
  d.rows.resize(size_t(d.row_width) * 24);
  for (uint8_t& b : d.rows) b = uint8_t(r.next(256));
  return d;
}

}  // namespace

// The plans that a load prepares must send, for every item, exactly what the checked way (the
// merge rule one duration at a time, every append tested) sends: the same durations, the same
// messages, the same count, and zeros after the frame. Each binary is decoded for several key
// codes, twice each so that a toggle goes both ways, once as loaded and once with its plans
// switched off.
TEST(CmdEncoder, PreparedRunsSendWhatTheCheckedWaySends) {
  uint32_t covered = 0;  // binaries whose key presses ran their prepared runs
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    uint8_t sub_cate = 1;
    const std::vector<uint8_t> bytes = mixed_binary(seed, sub_cate).build();
    cmd_test_session planned;
    cmd_test_session checked;
    ASSERT_EQ(planned.open(bytes, sub_cate), DEC_OK);
    ASSERT_EQ(checked.open(bytes, sub_cate), DEC_OK);
    covered += planned.s->cmd->plans.watch == 0 ? 1 : 0;
    checked.reference = true;
    for (uint8_t key_code : {0, 7, 23}) {
      for (int press = 0; press < 2; ++press) {
        const cmd_decode_result want = checked.decode(key_code);
        const cmd_decode_result got = planned.decode(key_code);
        ASSERT_EQ(got.count, want.count) << "key " << int(key_code) << ", press " << press;
        ASSERT_EQ(got.durations, want.durations) << "key " << int(key_code);
        ASSERT_EQ(got.log, want.log) << "key " << int(key_code);
      }
    }
  }
  // Most of them press with no capacity test; the others (messages, frames that can reach the
  // limit) watch the limit.
  EXPECT_GT(covered, 150u);
  EXPECT_GT(400u - covered, 20u);
}

// The block a load keeps holds only runs that some op names (a chunk's block whole, for every
// value a row byte can give it) and nothing past them: an op never names a run outside the
// block. Runs that no press reaches are never made into it.
TEST(CmdEncoder, PreparedBlockHoldsOnlyTheRunsItsOpsName) {
  uint32_t checked = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    uint8_t sub_cate = 1;
    const std::vector<uint8_t> bytes = mixed_binary(seed, sub_cate).build();
    cmd_test_session t;
    ASSERT_EQ(t.open(bytes, sub_cate), DEC_OK);
    const cmd_plans& plans = t.s->cmd->plans;
    ++checked;
    // The runs lie right after the ops, in the same block (a frame of items that send nothing
    // has neither).
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(plans.plan),
              reinterpret_cast<const uint8_t*>(plans.ops) + sizeof(cmd_op) * plans.op_count);
    std::vector<bool> named(plans.plan_count, false);
    for (uint32_t i = 0; i < plans.op_count; ++i) {
      const cmd_op& op = plans.ops[i];
      for (const auto& by_level : op.plan) {
        for (uint8_t first : by_level) {
          ASSERT_LE(uint32_t(first) + op.mask, uint32_t(plans.plan_count) - 1) << "op " << i;
          for (uint32_t v = 0; v <= op.mask; ++v) named[first + v] = true;
        }
      }
    }
    for (uint32_t r = 0; r < plans.plan_count; ++r) EXPECT_TRUE(named[r]) << "run " << r;
  }
  EXPECT_GT(checked, 150u);
}

// The television sample's frame as ops: the lead-in, its four bytes as eight chunks of 4 bits
// that all name one block of 16 runs (every chunk follows a space), the closing mark. The runs
// after a mark are never reached, so they are not kept.
TEST(CmdEncoder, TelevisionFrameKeepsOneBlockOfChunkRuns) {
  cmd_test_session t;
  ASSERT_EQ(session_open_file(*t.s, 2, 1, sample_file("tv_sub1.bin").c_str()), DEC_OK);
  const cmd_plans& plans = t.s->cmd->plans;
  ASSERT_EQ(plans.watch, 0);
  ASSERT_EQ(plans.op_count, 10u);
  EXPECT_EQ(plans.plan_count, 1u + 16u + 1u);
  const auto names = [](const cmd_op& op, uint8_t first) {
    for (const auto& by_level : op.plan)
      for (uint8_t named : by_level)
        if (named != first) return false;
    return true;
  };
  EXPECT_TRUE(names(plans.ops[0], 0));
  for (uint32_t i = 1; i <= 8; ++i) {
    EXPECT_TRUE(names(plans.ops[i], 1)) << "op " << i;
    EXPECT_EQ(plans.ops[i].mask, 15);
  }
  EXPECT_TRUE(names(plans.ops[9], 17));
  EXPECT_EQ(plans.plan[0].count, 2);   // 9000, 4500
  EXPECT_EQ(plans.plan[17].count, 1);  // the closing mark
}

// ---- The bundled samples ----

namespace {

// The television frame written out from its description: lead-in, address, inverted address,
// command, inverted command (each least significant bit first), closing mark.
durations tv_frame(uint8_t address, uint8_t command) {
  durations out = {9000, 4500};
  for (uint8_t byte : {address, uint8_t(~address), command, uint8_t(~command)})
    for (int bit = 0; bit < 8; ++bit)
      out.insert(out.end(), {560, uint16_t((byte >> bit) & 1 ? 1690 : 560)});
  out.push_back(560);
  return out;
}

}  // namespace

TEST(CmdSamples, TelevisionKeys) {
  cmd_test_session t;
  ASSERT_EQ(session_open_file(*t.s, 2, 1, sample_file("tv_sub1.bin").c_str()), DEC_OK);
  // Key code 0 (power): address 0x07, command 0x02.
  const durations power = {9000, 4500,  // lead-in
                           560,  1690, 560, 1690, 560, 1690, 560, 560,
                           560,  560,  560, 560,  560, 560,  560, 560,  // 0x07
                           560,  560,  560, 560,  560, 560,  560, 1690,
                           560,  1690, 560, 1690, 560, 1690, 560, 1690,  // 0xF8
                           560,  560,  560, 1690, 560, 560,  560, 560,
                           560,  560,  560, 560,  560, 560,  560, 560,  // 0x02
                           560,  1690, 560, 560,  560, 1690, 560, 1690,
                           560,  1690, 560, 1690, 560, 1690, 560, 1690,  // 0xFD
                           560};                                         // closing mark
  const cmd_decode_result r = t.decode(0);
  EXPECT_EQ(r.count, 67);
  EXPECT_EQ(r.durations, power);
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(t.decode(10).durations, tv_frame(0x07, 0x07));  // vol_up
  EXPECT_EQ(t.decode(23).durations, tv_frame(0x07, 0x0E));  // digit_9
  EXPECT_EQ(t.decode(0).durations, power);                  // no toggle: the same every time
}

TEST(CmdSamples, BoxKeysWithToggle) {
  cmd_test_session t;
  ASSERT_EQ(session_open_file(*t.s, 2, 2, sample_file("box_sub2.bin").c_str()), DEC_OK);
  // Key code 0 (power): device 0x3A, command 0x0C; values most significant nibble first, each a
  // 300 mark and a 500 + 150 x value space.
  const durations power_first = {2400, 1200,             // lead-in
                                 300,  950,  300, 2000,  // device 3, A
                                 300,  3000,             // toggle, first cycle
                                 300,  500,  300, 2300,  // command 0, C
                                 300,  2750, 300, 950,   // inverted command F, 3
                                 300};                   // closing mark
  durations power_second = power_first;
  power_second[7] = 3300;  // toggle, second cycle
  EXPECT_EQ(t.decode(0).durations, power_first);
  EXPECT_EQ(t.decode(0).durations, power_second);
  // Key code 9 (back): command 0x83, inverted 0x7C; the toggle is back at its first cycle.
  const durations back = {2400, 1200, 300, 950, 300,  2000, 300,  3000, 300,
                          1700, 300,  950, 300, 1550, 300,  2300, 300};
  const cmd_decode_result r = t.decode(9);
  EXPECT_EQ(r.durations, back);
  EXPECT_EQ(r.log, "");
}

TEST(CmdSamples, EveryPrefixOfEverySampleIsRefused) {
  for (const char* name : {"tv_sub1.bin", "box_sub2.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> full = read_bytes(sample_file(name));
    ASSERT_FALSE(full.empty());
    const uint8_t sub_cate = std::string(name).find("sub2") != std::string::npos ? 2 : 1;
    cmd_test_session t;
    ASSERT_EQ(t.open(full, sub_cate), DEC_OK);
    for (size_t n = 0; n < full.size(); ++n) {
      const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
      EXPECT_EQ(t.open(cut, sub_cate), DEC_FAIL) << "prefix " << n;
      EXPECT_EQ(t.decode(0).count, 0) << "prefix " << n;
    }
  }
}
