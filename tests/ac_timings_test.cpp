// Frame to timings: lead-in, bits as symbol pairs, bit counts, delay codes, end mark, repeats,
// and the ir_time capacity.
#include <gtest/gtest.h>

#include "ac_session_fixture.h"

namespace {

constexpr symbol_time ZERO = {10, 11};
constexpr symbol_time ONE = {20, 21};
constexpr uint16_t END_MARK = ONE.mark;

std::vector<uint16_t> bits(const std::string& b) { return bit_durations(b, ZERO, ONE); }

std::vector<uint16_t> cat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A frame builder's session with the test symbols and the given frame.
struct timing_session : ac_session {
  std::vector<uint16_t> ir_time = std::vector<uint16_t>(IR_TIME_CAPACITY + 16, IR_TIME_UNTOUCHED);

  explicit timing_session(const std::vector<uint8_t>& frame_bytes) {
    symbols(ZERO, ONE);
    set_frame(frame_bytes);
    p.ir_time = ir_time.data();
  }
  void boot(std::initializer_list<uint16_t> times) {
    p.boot_code.count = uint16_t(times.size());
    std::copy(times.begin(), times.end(), p.boot_code.time);
  }
  void delay(int16_t position, std::initializer_list<uint16_t> times) {
    ac_delay_code& d = p.delay_codes[p.delay_code_count++];
    d.position = position;
    d.time_count = uint16_t(times.size());
    std::copy(times.begin(), times.end(), d.time);
  }
  void bit_num(int16_t position, uint16_t count) {
    p.bit_num[p.bit_num_cnt++] = ac_bit_num{position, count};
  }
  // The durations written from the layout compiled for the record as filled. Nothing is ever
  // written past the count (a press that does not fit writes nothing).
  std::vector<uint16_t> run() {
    EXPECT_TRUE(prepare_layout(s));
    const uint16_t n = frame_to_timings(s);
    EXPECT_EQ(n, p.time_count);
    for (size_t i = n; i < ir_time.size(); ++i) {
      if (ir_time[i] != IR_TIME_UNTOUCHED) {
        ADD_FAILURE() << "element " << i << " written past the count " << n;
        break;
      }
    }
    return std::vector<uint16_t>(ir_time.begin(), ir_time.begin() + n);
  }
};

}  // namespace

TEST(AcTimings, OneByteMostSignificantBitFirst) {
  timing_session t({0xA5});
  const std::vector<uint16_t> want = {20, 21, 10, 11, 20, 21, 10, 11,      10,
                                      11, 20, 21, 10, 11, 20, 21, END_MARK};
  EXPECT_EQ(t.run(), want);
}

TEST(AcTimings, LeastSignificantBitFirst) {
  timing_session a5({0xA5});
  a5.p.bit_order = 1;
  EXPECT_EQ(a5.run(), cat({bits("10100101"), {END_MARK}}));  // reads the same both ways
  timing_session one({0x01});
  one.p.bit_order = 1;
  EXPECT_EQ(one.run(), cat({bits("10000000"), {END_MARK}}));
}

TEST(AcTimings, LeadInBytesAndEndMark) {
  timing_session t({0x12, 0x34, 0xFE});
  t.boot({9000, 4500});
  const std::vector<uint16_t> got = t.run();
  EXPECT_EQ(got.size(), 2u + 16 * 3 + 1);
  EXPECT_EQ(got, cat({{9000, 4500}, msb_durations({0x12, 0x34, 0xFE}, ZERO, ONE)}));
}

TEST(AcTimings, BitCounts) {
  struct bit_case {
    const char* name;
    std::vector<std::pair<int16_t, uint16_t>> entries;
    uint8_t bit_order;
    std::vector<uint8_t> frame;
    std::string want;
  };
  const bit_case cases[] = {
      {"four low bits of byte 2", {{2, 4}}, 0, {0x00, 0xFF, 0xA5}, "00000000 11111111 0101"},
      {"four low bits, least significant first",
       {{2, 4}},
       1,
       {0x00, 0xFF, 0xA5},
       "00000000 11111111 1010"},
      {"no bits", {{1, 0}}, 0, {0x00, 0xFF, 0xA5}, "00000000 10100101"},
      {"12 bits zero-extend, most significant first", {{0, 12}}, 0, {0xA5}, "0000 10100101"},
      {"12 bits zero-extend, least significant first", {{0, 12}}, 1, {0x0F}, "11110000 0000"},
      {"16 bits", {{0, 16}}, 0, {0xA5}, "00000000 10100101"},
      {"above 16 bits counts as 16", {{0, 200}}, 0, {0xA5}, "00000000 10100101"},
      {"only the low 8 bits of bits are read", {{0, 0x104}}, 0, {0xA5}, "0101"},
      {"the first entry for a byte wins", {{0, 4}, {0, 2}}, 0, {0xA5}, "0101"},
      // The search stops at the first position above the byte: an entry after it is never found.
      {"out of ascending order", {{2, 4}, {1, 2}}, 0, {0x00, 0xFF, 0xA5}, "00000000 11111111 0101"},
  };
  for (const bit_case& c : cases) {
    SCOPED_TRACE(c.name);
    timing_session t(c.frame);
    t.p.bit_order = c.bit_order;
    for (const auto& [position, count] : c.entries) t.bit_num(position, count);
    EXPECT_EQ(t.run(), cat({bits(c.want), {END_MARK}}));
  }
}

// Every bit count from 0 to 16, in both bit orders, on bytes whose halves differ: short bytes take
// parts of the nibble table, the others go bit by bit, and both must send what the rule says
// (bits n - 1 to 0 of the byte zero-extended to 16 bits, or bits 0 to n - 1).
TEST(AcTimings, EveryBitCountInBothOrders) {
  const uint8_t values[] = {0x00, 0xFF, 0xA5, 0x5A, 0x3C, 0x81, 0x17, 0xE8};
  for (uint8_t order = 0; order <= 1; ++order) {
    for (uint16_t n = 0; n <= 16; ++n) {
      for (uint8_t v : values) {
        SCOPED_TRACE(testing::Message()
                     << "order " << int(order) << ", " << n << " bits of " << int(v));
        timing_session t({0x96, v, 0x69});
        t.p.bit_order = order;
        t.bit_num(1, n);
        std::string want_bits;
        for (uint32_t j = 0; j < n; ++j) {
          const uint32_t bit = order == 0 ? n - 1 - j : j;
          want_bits += bit < 8 && ((v >> bit) & 1u) != 0 ? '1' : '0';
        }
        const std::string first = order == 0 ? "10010110" : "01101001";
        const std::string last = order == 0 ? "01101001" : "10010110";
        EXPECT_EQ(t.run(), cat({bits(first), bits(want_bits), bits(last), {END_MARK}}));
      }
    }
  }
}

// Whole bytes go out in runs between the bytes that have something after them or another bit
// count; every run boundary must still send the bytes and their delay codes in frame order.
TEST(AcTimings, RunsOfWholeBytesAroundDelayCodesAndBitCounts) {
  const std::vector<uint8_t> frame = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xA5, 0x5A};
  for (uint8_t bit_order : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "bit_order " << int(bit_order));
    auto byte_bits = [&](uint8_t b, int n) {
      std::string out;
      for (int j = 0; j < n; ++j) {
        const int bit = bit_order == 0 ? n - 1 - j : j;
        out += bit < 8 && ((b >> bit) & 1) != 0 ? '1' : '0';
      }
      return bits(out);
    };
    timing_session t(frame);
    t.p.bit_order = bit_order;
    t.bit_num(2, 4);
    t.bit_num(3, 8);  // an entry that says 8 ends a run as well
    t.bit_num(6, 12);
    t.delay(0, {100});
    t.delay(4, {101, 102});
    t.delay(7, {103});
    const int counts[] = {8, 8, 4, 8, 8, 8, 12, 8};
    std::vector<uint16_t> want;
    for (size_t k = 0; k < frame.size(); ++k) {
      const std::vector<uint16_t> b = byte_bits(frame[k], counts[k]);
      want.insert(want.end(), b.begin(), b.end());
      if (k == 0) want.push_back(100);
      if (k == 4) want.insert(want.end(), {101, 102});
    }
    want.insert(want.end(), {103, END_MARK});
    EXPECT_EQ(t.run(), want);
  }
}

// The table of half-byte durations follows the symbols and the bit order of each press.
TEST(AcTimings, SymbolsChangedBetweenPressesAreSent) {
  constexpr symbol_time ZERO2 = {40, 41};
  constexpr symbol_time ONE2 = {30, 31};
  timing_session t({0x35});
  EXPECT_EQ(t.run(), cat({bits("00110101"), {END_MARK}}));
  t.p.one = ONE2;
  EXPECT_EQ(t.run(), cat({bit_durations("00110101", ZERO, ONE2), {ONE2.mark}}));
  t.p.zero = ZERO2;
  t.p.bit_order = 1;
  EXPECT_EQ(t.run(), cat({bit_durations("10101100", ZERO2, ONE2), {ONE2.mark}}));
  t.p.bit_order = 0;
  EXPECT_EQ(t.run(), cat({bit_durations("00110101", ZERO2, ONE2), {ONE2.mark}}));
}

TEST(AcTimings, BitCountOf) {
  ac_session f;
  EXPECT_EQ(bit_count_of(f.p, 3), 8);
  f.p.bit_num_cnt = 20;  // more than the table holds: only its 16 entries are searched
  for (int16_t i = 0; i < MAX_BITNUM; ++i) f.p.bit_num[i] = ac_bit_num{i, uint16_t(i % 9)};
  EXPECT_EQ(bit_count_of(f.p, 15), 6);
  EXPECT_EQ(bit_count_of(f.p, 16), 8);
}

TEST(AcTimings, NoBitsStillSendsTheDelayCodes) {
  timing_session t({0xFF, 0x00});
  t.bit_num(0, 0);
  t.delay(0, {7000});
  EXPECT_EQ(t.run(), cat({{7000}, bits("00000000"), {END_MARK}}));
}

TEST(AcTimings, DelayCodes) {
  timing_session t({0x80, 0x01});
  t.delay(1, {71});      // after the last byte, before the end mark
  t.delay(-1, {80});     // replaced by the later end delay code
  t.delay(0, {60, 61});  // two codes after byte 0, in table order
  t.delay(0, {62});
  t.delay(-1, {81, 82});  // sent after the end mark
  EXPECT_EQ(t.run(),
            cat({bits("10000000"), {60, 61, 62}, bits("00000001"), {71, END_MARK, 81, 82}}));
}

TEST(AcTimings, SkippedEndMarkKeepsTheEndDelayCode) {
  timing_session t({0x01});
  t.p.skip_end_mark = 1;
  t.delay(-1, {80});
  EXPECT_EQ(t.run(), cat({bits("00000001"), {80}}));
}

TEST(AcTimings, Repeats) {
  for (uint16_t repeat : {0, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    timing_session t({0xC3});
    t.boot({9000, 4500});
    t.p.repeat_count = repeat;
    const std::vector<uint16_t> once = cat({{9000, 4500}, bits("11000011"), {END_MARK}});
    std::vector<uint16_t> want = once;
    for (uint16_t i = 1; i < repeat; ++i) want.insert(want.end(), once.begin(), once.end());
    EXPECT_EQ(t.run(), want);
  }
}

// Whatever would pass IR_TIME_CAPACITY yields 0 and one message; nothing is written past it.
TEST(AcTimings, CapacityDecision) {
  struct capacity_case {
    const char* name;
    uint8_t frame_len;
    uint16_t boot;
    uint8_t delay_codes;  // codes of 8 durations after the last byte
    uint16_t first_byte_bits;
    uint16_t repeat;
    bool end_mark;
    uint16_t want;
  };
  const capacity_case cases[] = {
      {"frame fills it exactly", 128, 0, 0, 8, 1, false, 2048},
      {"frame and end mark pass it", 128, 0, 0, 8, 1, true, 0},
      {"lead-in fills it exactly", 127, 16, 0, 8, 1, false, 2048},
      {"lead-in and end mark pass it", 127, 16, 0, 8, 1, true, 0},
      {"delay codes fill it exactly", 120, 0, 16, 8, 1, false, 2048},
      {"delay codes pass it", 120, 8, 16, 8, 1, false, 0},
      {"a wide byte passes it", 128, 0, 0, 9, 1, false, 0},
      {"frame longer than the array", 255, 0, 0, 8, 1, true, 0},
      {"repeats fill it exactly", 1, 0, 0, 8, 128, false, 2048},
      {"repeats pass it", 1, 0, 0, 8, 129, false, 0},
      {"a large repeat count", 1, 0, 0, 8, 65535, true, 0},
  };
  for (const capacity_case& c : cases) {
    SCOPED_TRACE(c.name);
    timing_session t(std::vector<uint8_t>(c.frame_len, 0x5A));
    t.capture();
    for (uint16_t i = 0; i < c.boot; ++i) t.p.boot_code.time[i] = 9000;
    t.p.boot_code.count = c.boot;
    for (uint8_t i = 0; i < c.delay_codes; ++i)
      t.delay(int16_t(c.frame_len - 1), {1, 2, 3, 4, 5, 6, 7, 8});
    if (c.first_byte_bits != 8) t.bit_num(0, c.first_byte_bits);
    t.p.repeat_count = c.repeat;
    t.p.skip_end_mark = c.end_mark ? 0 : 1;
    EXPECT_EQ(t.run().size(), c.want);
    EXPECT_EQ(t.messages(), c.want == 0 ? "time index exceeded\n" : "");
  }
}

TEST(AcTimings, TimeCountStartsAgainAtEachCall) {
  timing_session t({0x01});
  EXPECT_EQ(t.run().size(), 17u);
  EXPECT_EQ(t.run().size(), 17u);
}

// Counts from the binary larger than their arrays read no further than the arrays.
TEST(AcTimings, CountsAreCutToTheirArrays) {
  timing_session t({0x00});
  for (uint16_t i = 0; i < AC_BOOT_CODE_MAX; ++i) t.p.boot_code.time[i] = uint16_t(100 + i);
  t.p.boot_code.count = 40;
  t.delay(0, {1, 2, 3, 4, 5, 6, 7, 8});
  t.p.delay_codes[0].time_count = 20;
  std::vector<uint16_t> lead_in;
  for (uint16_t i = 0; i < AC_BOOT_CODE_MAX; ++i) lead_in.push_back(uint16_t(100 + i));
  EXPECT_EQ(t.run(), cat({lead_in, bits("00000000"), {1, 2, 3, 4, 5, 6, 7, 8, END_MARK}}));
}
