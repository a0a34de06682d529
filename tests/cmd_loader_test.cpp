// Command-typed loader: offsets of every part for both sub-categories, the magic, and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "session.h"

namespace {

// Offset of a pointer into the loaded binary, or -1 for null.
long offset_of(const dec_session& s, const uint8_t* p) {
  return p == nullptr ? -1 : long(p - s.cmd_binary.content);
}

// A sub_cate 2 binary: symbols 0, 3, 4 and 8 (symbol value 4) and 19 (symbol value 15) have
// cycles; the frame is symbol 0 and one byte sent as two 4-bit values.
cmd_binary_desc sub2_desc() {
  cmd_binary_desc d;
  d.symbol_count = 20;
  d.symbols.assign(20, {});
  d.symbols[0] = {{0, 3000, 1000}};
  d.symbols[3] = {{0, 400, 800}};
  d.symbols[4] = {{0, 400, 400}};
  d.symbols[8] = {{0, 400, 1200}, {0, 400, 1600}};
  d.symbols[19] = {{0, 400, 6000}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}};
  d.rows = std::vector<uint8_t>(24, 0x4F);
  return d;
}

}  // namespace

TEST(CmdLoader, MinimalSub1Offsets) {
  cmd_test_session t;
  ASSERT_EQ(t.open(cmd_minimal_desc().build(), 1), DEC_OK);
  const dec_session& s = *t.s;
  const cmd_state& c = *s.cmd;
  EXPECT_EQ(offset_of(s, c.cycle_counts), 20);
  EXPECT_EQ(c.symbol_count, 8);
  EXPECT_EQ(c.bits_per_symbol, CMD_BITS_1);
  const long want_pcycles[CMD_MAX_SYMBOLS] = {28, -1, -1, 33, 38, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int sym = 0; sym < CMD_MAX_SYMBOLS; ++sym)
    EXPECT_EQ(offset_of(s, c.pcycles[sym]), want_pcycles[sym]) << "symbol " << sym;
  EXPECT_EQ(c.item_count, 2);
  EXPECT_EQ(offset_of(s, c.frame_items), 44);
  EXPECT_EQ(offset_of(s, c.irda_header), 52);
  EXPECT_EQ(c.irda_header[4], 1);  // row_width follows the magic
  EXPECT_EQ(c.row_width, 1);
  EXPECT_EQ(offset_of(s, c.key_rows), 57);
  EXPECT_EQ(c.key_rows[0], 0x05);
  EXPECT_EQ(c.toggle, 0);
  EXPECT_EQ(t.take_log(), "");
}

TEST(CmdLoader, CycleForSymbol6MovesEverythingAndUsesTwoBitSymbols) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[6] = {{0, 50, 250}};
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build(), 1), DEC_OK);
  const dec_session& s = *t.s;
  const cmd_state& c = *s.cmd;
  EXPECT_EQ(offset_of(s, c.pcycles[0]), 28);
  EXPECT_EQ(offset_of(s, c.pcycles[3]), 33);
  EXPECT_EQ(offset_of(s, c.pcycles[4]), 38);
  EXPECT_EQ(offset_of(s, c.pcycles[6]), 43);
  EXPECT_EQ(offset_of(s, c.frame_items), 49);  // item_count at 48
  EXPECT_EQ(offset_of(s, c.irda_header), 57);
  EXPECT_EQ(offset_of(s, c.key_rows), 62);
  EXPECT_EQ(c.bits_per_symbol, CMD_BITS_2);
}

TEST(CmdLoader, Symbol7AloneAlsoMeansTwoBitSymbols) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[7] = {{0, 50, 350}};
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build(), 1), DEC_OK);
  EXPECT_EQ(t.s->cmd->bits_per_symbol, CMD_BITS_2);
  EXPECT_EQ(offset_of(*t.s, t.s->cmd->pcycles[7]), 43);
}

TEST(CmdLoader, Sub2Offsets) {
  cmd_test_session t;
  ASSERT_EQ(t.open(sub2_desc().build(), 2), DEC_OK);
  const dec_session& s = *t.s;
  const cmd_state& c = *s.cmd;
  EXPECT_EQ(c.symbol_count, 20);
  EXPECT_EQ(c.bits_per_symbol, CMD_BITS_4);
  // Counts at 20..39, cycles from 40: symbol 0, 3, 4, then symbol 8's two, then symbol 19.
  EXPECT_EQ(offset_of(s, c.pcycles[0]), 40);
  EXPECT_EQ(offset_of(s, c.pcycles[3]), 45);
  EXPECT_EQ(offset_of(s, c.pcycles[4]), 50);
  EXPECT_EQ(offset_of(s, c.pcycles[8]), 55);
  EXPECT_EQ(offset_of(s, c.pcycles[19]), 65);
  for (int sym : {1, 2, 5, 6, 7, 9, 18}) EXPECT_EQ(c.pcycles[sym], nullptr) << "symbol " << sym;
  EXPECT_EQ(c.item_count, 2);
  EXPECT_EQ(offset_of(s, c.frame_items), 71);  // item_count at 70
  EXPECT_EQ(offset_of(s, c.irda_header), 79);
  EXPECT_EQ(offset_of(s, c.key_rows), 84);
}

TEST(CmdLoader, ZeroItemsLoadsAndEveryDecodeIsEmpty) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.items = {};
  cmd_test_session t;
  ASSERT_EQ(t.open(d.build(), 1), DEC_OK);
  EXPECT_EQ(t.s->cmd->item_count, 0);
  EXPECT_EQ(offset_of(*t.s, t.s->cmd->irda_header), 44);
  for (uint8_t key : {uint8_t(0), uint8_t(5), uint8_t(23)}) {
    const cmd_decode_result r = t.decode(key);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.log, "");
  }
}

TEST(CmdLoader, MagicIsComparedExactly) {
  struct magic_case {
    const char* magic;
    uint8_t want;
  };
  const magic_case cases[] = {
      {"irda", DEC_OK},   {"IRDA", DEC_FAIL}, {"Irda", DEC_FAIL}, {"iRda", DEC_FAIL},
      {"irDa", DEC_FAIL}, {"irdA", DEC_FAIL}, {"xrda", DEC_FAIL}, {"irdx", DEC_FAIL},
  };
  for (const magic_case& m : cases) {
    SCOPED_TRACE(m.magic);
    cmd_binary_desc d = cmd_minimal_desc();
    d.magic = m.magic;
    cmd_test_session t;
    EXPECT_EQ(t.open(d.build(), 1), m.want);
    EXPECT_EQ(t.take_log(), m.want == DEC_OK ? "" : "parse irda binary failed\n");
  }
}

TEST(CmdLoader, ByteAfterMagicIsNotPartOfIt) {
  // The row width follows the magic directly; any value there (with rows to match) loads.
  for (uint8_t width : {uint8_t(0), uint8_t(2), uint8_t('a')}) {
    cmd_binary_desc d = cmd_minimal_desc();
    d.row_width = width;
    d.rows.assign(size_t(width) * 24, 0);
    cmd_test_session t;
    EXPECT_EQ(t.open(d.build(), 1), DEC_OK) << int(width);
  }
}

TEST(CmdLoader, Sub1AfterSub2ClearsTheUpperSymbols) {
  const std::vector<uint8_t> sub2 = sub2_desc().build();
  cmd_binary_desc sub1_desc = cmd_minimal_desc();
  sub1_desc.symbols[5] = {{0, 10, 20}, {0, 30, 40}};
  const std::vector<uint8_t> sub1 = sub1_desc.build();
  cmd_test_session t;
  dec_session& s = *t.s;
  s.remote_category = 2;
  attach_cmd_binary(s, sub2.data(), uint16_t(sub2.size()));
  ASSERT_EQ(cmd_parse(s, 1), DEC_OK);
  ASSERT_NE(s.cmd->pcycles[8], nullptr);
  ASSERT_NE(s.cmd->pcycles[19], nullptr);
  s.cmd->toggle = 1;
  // The loader alone, over the same state, as a later load replaces every field.
  attach_cmd_binary(s, sub1.data(), uint16_t(sub1.size()));
  ASSERT_EQ(cmd_parse(s, 0), DEC_OK);
  EXPECT_EQ(s.cmd->symbol_count, 8);
  for (int sym = 8; sym < CMD_MAX_SYMBOLS; ++sym)
    EXPECT_EQ(s.cmd->pcycles[sym], nullptr) << "symbol " << sym;
  EXPECT_EQ(s.cmd->toggle, 0);
  EXPECT_EQ(s.cmd->bits_per_symbol, CMD_BITS_1);
  s.cmd_binary = binary_view{};
  session_release(s);
}

TEST(CmdLoader, NoContentOrUnknownChoiceFails) {
  cmd_test_session t;
  dec_session& s = *t.s;
  s.remote_category = 2;
  attach_cmd_binary(s, nullptr, 0);
  EXPECT_EQ(cmd_parse(s, 0), DEC_FAIL);
  EXPECT_EQ(t.take_log(), "parse irda binary failed\n");

  const std::vector<uint8_t> good = cmd_minimal_desc().build();
  attach_cmd_binary(s, good.data(), uint16_t(good.size()));
  EXPECT_EQ(cmd_parse(s, 2), DEC_FAIL);
  EXPECT_EQ(t.take_log(), "parse irda binary failed\n");
  s.cmd_binary = binary_view{};
  session_release(s);

  // An empty binary through the session.
  EXPECT_EQ(t.open({}, 1), DEC_FAIL);
  EXPECT_EQ(t.take_log(), "parse irda binary failed\n");
}

// A binary that ends before a part is refused, with a line naming the part.
TEST(CmdLoader, TooShortNamesTheMissingPart) {
  const std::vector<uint8_t> full = cmd_minimal_desc().build();  // 57 + 24 bytes
  struct cut_case {
    size_t length;
    const char* part;
  };
  const cut_case cases[] = {
      {1, "cycle counts"}, {19, "cycle counts"}, {27, "cycle counts"}, {28, "cycles"},
      {42, "cycles"},      {43, "frame items"},  {51, "frame items"},  {52, "magic"},
      {55, "magic"},       {56, "row width"},    {57, "key rows"},     {80, "key rows"},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.length);
    cmd_test_session t;
    const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(c.length));
    EXPECT_EQ(t.open(cut, 1), DEC_FAIL);
    EXPECT_EQ(t.take_log(),
              std::string("binary too short for the ") + c.part + "\nparse irda binary failed\n");
  }
}

TEST(CmdLoader, KeyRowsFollowTheCategory) {
  // 14 rows are enough for category 4 and too few for category 2.
  cmd_binary_desc d = cmd_minimal_desc();
  d.rows.resize(14);
  const std::vector<uint8_t> bytes = d.build();
  cmd_test_session t;
  EXPECT_EQ(t.open(bytes, 1, 4), DEC_OK);
  EXPECT_EQ(t.open(bytes, 1, 2), DEC_FAIL);
  EXPECT_EQ(t.take_log(), "binary too short for the key rows\nparse irda binary failed\n");
  // Bytes after the last row that the category needs are allowed.
  d.rows.resize(30);
  EXPECT_EQ(t.open(d.build(), 1, 2), DEC_OK);
}

// Every proper prefix of a good binary is refused at open; the decode that a careless caller
// makes anyway returns 0. The session copies each prefix into a block of exactly its size.
TEST(CmdLoader, EveryPrefixIsRefused) {
  cmd_binary_desc toggled = cmd_minimal_desc();
  toggled.symbols[5] = {{0, 10, 20}, {0, 30, 40}};
  toggled.symbols[6] = {{0, 50, 250}};
  toggled.items.push_back({1, 0, 0, 5});
  struct prefix_case {
    const char* name;
    std::vector<uint8_t> full;
    uint8_t sub_cate;
  };
  const prefix_case cases[] = {
      {"minimal sub_cate 1", cmd_minimal_desc().build(), 1},
      {"toggle and two-bit symbols", toggled.build(), 1},
      {"sub_cate 2", sub2_desc().build(), 2},
  };
  for (const prefix_case& c : cases) {
    SCOPED_TRACE(c.name);
    cmd_test_session t;
    ASSERT_EQ(t.open(c.full, c.sub_cate), DEC_OK);
    for (size_t n = 0; n < c.full.size(); ++n) {
      const std::vector<uint8_t> cut(c.full.begin(), c.full.begin() + std::ptrdiff_t(n));
      EXPECT_EQ(t.open(cut, c.sub_cate), DEC_FAIL) << "prefix " << n;
      EXPECT_EQ(t.decode(0).count, 0) << "prefix " << n;
    }
  }
}

// More than 255 cycles in all: the running total wraps at 8 bits, so the frame items are looked
// for at the wrapped position (inside symbol 0's cycles here), while symbol 8's cycles lie at
// their true place, 1300, and must be inside the binary.
TEST(CmdLoader, WrappedCycleTotalStaysInBounds) {
  std::vector<uint8_t> bytes(20, 0);
  std::vector<uint8_t> counts(20, 0);
  counts[0] = 250;
  counts[3] = 1;
  counts[4] = 1;
  counts[8] = 5;  // total 257, kept as 1
  bytes.insert(bytes.end(), counts.begin(), counts.end());
  cmd_binary_builder b;
  b.bytes = bytes;
  for (int i = 0; i < 252; ++i) b.cycle(0, 100, 100);
  for (uint16_t i = 1; i <= 5; ++i) b.cycle(0, uint16_t(1000 + i), uint16_t(2000 + i));
  std::vector<uint8_t> full = b.build();
  ASSERT_EQ(full.size(), 40u + 5u * 257u);
  // At 40 + 5 x 1 = 45: one direct item for symbol 8, the magic and a row width of 0.
  const uint8_t section[] = {1, 1, 0, 0, 8, 'i', 'r', 'd', 'a', 0};
  std::copy(std::begin(section), std::end(section), full.begin() + 45);

  cmd_test_session t;
  ASSERT_EQ(t.open(full, 2, 4), DEC_OK);
  EXPECT_EQ(offset_of(*t.s, t.s->cmd->pcycles[8]), 1300);
  EXPECT_EQ(offset_of(*t.s, t.s->cmd->frame_items), 46);
  const cmd_decode_result r = t.decode(0);
  EXPECT_EQ(r.durations,
            (std::vector<uint16_t>{1001, 2001, 1002, 2002, 1003, 2003, 1004, 2004, 1005, 2005}));
  // Without the last byte of symbol 8's cycles the binary is refused.
  full.pop_back();
  EXPECT_EQ(t.open(full, 2, 4), DEC_FAIL);
  EXPECT_EQ(t.take_log(), "binary too short for the cycles\nparse irda binary failed\n");
}
