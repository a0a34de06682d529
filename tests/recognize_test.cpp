// Recognition: captured durations back to the key press, on the bundled samples and on binaries
// of many frame shapes built here. Every press is decoded, passed through a seeded receiver
// model (mark excess, jitter, repeated copies, long gaps) and recognised again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "receiver.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

std::vector<uint8_t> read_sample(const std::string& name) {
  std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A silent context holding one binary.
struct loaded {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  loaded(uint8_t category, uint8_t sub_cate, const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(tolvane_open_binary(ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())),
              0);
  }
  ~loaded() { tolvane_ctx_free(ctx); }
  loaded(const loaded&) = delete;
  loaded& operator=(const loaded&) = delete;

  std::vector<uint16_t> decode(uint8_t key, const ac_status* st = nullptr) {
    std::vector<uint16_t> t(IR_TIME_CAPACITY);
    t.resize(tolvane_decode(ctx, key, t.data(), st));
    return t;
  }
  tolvane_recognition recognize(const std::vector<uint32_t>& capture,
                                const tolvane_tolerance* tol = nullptr) {
    tolvane_recognition r;
    std::memset(&r, 0xAB, sizeof(r));
    const uint8_t result =
        tolvane_recognize(ctx, capture.data(), uint32_t(capture.size()), tol, &r);
    EXPECT_EQ(result, r.result);
    return r;
  }
};

std::vector<uint8_t> keys_of(const tolvane_match& m) {
  return std::vector<uint8_t>(m.keys, m.keys + m.key_count);
}

ac_status state(uint32_t power, uint32_t mode, uint32_t temp, uint32_t speed, uint8_t change = 0) {
  ac_status s{};
  s.power = power;
  s.mode = mode;
  s.temp = temp;
  s.wind_speed = speed;
  s.change_wind_direction = change;
  return s;
}

// ---- hex text of the air-conditioner tags ----

std::string hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
// A table value: one segment (length, then the edit bytes) per setting value.
std::string table(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) {
    out.push_back(uint8_t(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return hex(out);
}
std::string default_code(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out{uint8_t(frame.size())};
  out.insert(out.end(), frame.begin(), frame.end());
  return hex(out);
}
// Function codes: per ac_fn 1..7 a segment (length, id, edits).
std::string function_codes(const std::vector<std::vector<uint8_t>>& codes) {
  std::vector<uint8_t> out;
  for (size_t f = 0; f < codes.size(); ++f) {
    out.push_back(uint8_t(codes[f].size() + 1));
    out.push_back(uint8_t(f + 1));
    out.insert(out.end(), codes[f].begin(), codes[f].end());
  }
  return hex(out);
}
std::string checksum(const std::vector<std::vector<uint8_t>>& rules) {
  std::string s;
  for (const auto& r : rules) {
    if (!s.empty()) s += "|";
    std::vector<uint8_t> b{uint8_t(r.size())};
    b.insert(b.end(), r.begin(), r.end());
    s += hex(b);
  }
  return s;
}

// ---- air-conditioner binaries of several frame shapes ----

struct ac_case {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Pairs everywhere, most significant bit first, a byte sum (type 1) in the last byte, function
// codes, four wind-direction positions, and mode limits (auto fixes the temperature, fan bans the
// automatic speed, dry fixes the speed and bans 16 and 17 degrees, heat is disabled).
ac_binary_builder ac_pairs_sum_builder() {
  ac_binary_builder b;
  b.tag(AC_TAG_BOOT_CODE, "3000,1600")
      .tag(AC_TAG_ZERO, "450,400")
      .tag(AC_TAG_ONE, "450,1200")
      .tag(AC_TAG_POWER, table({{1, 0x80}, {1, 0x00}}))
      .tag(AC_TAG_DEFAULT_CODE, default_code({0x23, 0x80, 0x10, 0x05, 0x30, 0x40, 0x00, 0x00}))
      .tag(AC_TAG_TEMP, table({{2, 0x10},
                               {2, 0x11},
                               {2, 0x12},
                               {2, 0x13},
                               {2, 0x14},
                               {2, 0x15},
                               {2, 0x16},
                               {2, 0x17},
                               {2, 0x18},
                               {2, 0x19},
                               {2, 0x1A},
                               {2, 0x1B},
                               {2, 0x1C},
                               {2, 0x1D},
                               {2, 0x1E}}))
      .tag(AC_TAG_MODE, table({{3, 0x01}, {3, 0x02}, {3, 0x03}, {3, 0x04}, {3, 0x05}}))
      .tag(AC_TAG_WIND_SPEED, table({{4, 0x30}, {4, 0x31}, {4, 0x32}, {4, 0x33}}))
      .tag(AC_TAG_SWING_INFO, "0,1,2,3")
      .tag(AC_TAG_SWING, table({{5, 0x40}, {5, 0x41}, {5, 0x42}, {5, 0x43}}))
      .tag(AC_TAG_CHECKSUM, checksum({{CK_SUM_BYTES, 0, 7, 7, 0x11}}))
      .tag(AC_TAG_FUNCTION_CODE,
           function_codes({{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}}))
      .tag(AC_TAG_MODE_LIMIT_1, "NA")
      .tag(AC_TAG_MODE_LIMIT_2, "T")
      .tag(AC_TAG_MODE_LIMIT_3, "S&0")
      .tag(AC_TAG_MODE_LIMIT_4, "S|T&16,17");
  return b;
}
std::vector<uint8_t> ac_pairs_sum() { return ac_pairs_sum_builder().build(); }

// Bit fields everywhere, least significant bit first, a temperature table in table form, a
// half-byte sum (type 3) and its inverted form (type 4), function codes as bit fields, and 3
// unmodelled bits of byte 5 set in the default code.
std::vector<uint8_t> ac_bits_nibbles() {
  std::vector<std::vector<uint8_t>> temps;
  for (uint8_t t = 0; t < 15; ++t) temps.push_back({8, 12, uint8_t(t + 1)});
  ac_binary_builder b;
  b.tag(AC_TAG_BOOT_CODE, "6000,3000")
      .tag(AC_TAG_ZERO, "500,500")
      .tag(AC_TAG_ONE, "500,1500")
      .tag(AC_TAG_BIT_ORDER, "1")
      .tag(AC_TAG_POWER, table({{0, 0x55}, {0, 0x54}}))
      .tag(AC_TAG_DEFAULT_CODE, default_code({0x55, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}))
      .tag(AC_TAG_TEMP_BITS, table(temps))
      .tag(AC_TAG_MODE_BITS,
           table({{16, 19, 1}, {16, 19, 2}, {16, 19, 3}, {16, 19, 4}, {16, 19, 5}}))
      .tag(AC_TAG_WIND_SPEED_BITS, table({{19, 21, 0}, {19, 21, 1}, {19, 21, 2}, {19, 21, 3}}))
      .tag(AC_TAG_SWING_INFO, "0,1,2")
      .tag(AC_TAG_SWING_BITS, table({{22, 26, 0xF}, {22, 26, 1}, {22, 26, 2}}))
      .tag(AC_TAG_FUNCTION_CODE_BITS, function_codes({{28, 32, 1},
                                                      {28, 32, 2},
                                                      {28, 32, 3},
                                                      {28, 32, 4},
                                                      {28, 32, 5},
                                                      {28, 32, 6},
                                                      {28, 32, 7}}))
      .tag(AC_TAG_CHECKSUM,
           checksum({{CK_SUM_NIBBLES, 0, 6, 6, 0}, {CK_SUM_NIBBLES_INV, 0, 6, 7, 3}}));
  return b.build();
}

// A frame in two parts (a mark and a long space and a second lead-in after byte 2), a 12-bit
// byte and a 4-bit last byte, a delay after the end mark, the whole press sent twice, no
// function codes, swing and wind fix sent alone, an inverted byte sum (type 2), and picked
// half bytes into a half byte (types 5 and 6).
std::vector<uint8_t> ac_two_part_repeat() {
  ac_binary_builder b;
  b.tag(AC_TAG_BOOT_CODE, "9000,4500")
      .tag(AC_TAG_ZERO, "600,550")
      .tag(AC_TAG_ONE, "600,1650")
      .tag(AC_TAG_DELAY_CODE, "2&600,19000,9000,4500|-1&30000")
      .tag(AC_TAG_POWER, table({{0, 0x91}, {0, 0x90}}))
      .tag(AC_TAG_DEFAULT_CODE, default_code({0x91, 0x20, 0x00, 0x0A, 0x00, 0x00, 0x00}))
      .tag(AC_TAG_TEMP, "020301")  // delta form: byte 3 grows by 1 per degree
      .tag(AC_TAG_MODE, table({{1, 0x20}, {1, 0x21}, {1, 0x22}, {1, 0x23}, {1, 0x24}}))
      .tag(AC_TAG_WIND_SPEED, table({{2, 0x00}, {2, 0x01}, {2, 0x02}, {2, 0x03}}))
      .tag(AC_TAG_SWING, table({{4, 0x10}, {4, 0x20}}))
      .tag(AC_TAG_SOLO_FUNCTION, "020607")
      .tag(AC_TAG_CHECKSUM, checksum({{CK_SUM_BYTES_INV, 0, 5, 5, 0},
                                      {CK_PICK_NIBBLES_TO_NIBBLE, 13, 0, 0, 1, 2, 3},
                                      {CK_PICK_NIBBLES_TO_NIBBLE_INV, 12, 5, 4, 5, 6, 7}}))
      .tag(AC_TAG_REPEAT, "2")
      .tag(AC_TAG_BIT_NUM, "4&12|-1&4");
  return b.build();
}

// No end mark (the last bit's space runs into the gap), picked half bytes into whole bytes
// (types 7 and 8), a wind direction without swing table entries for the fixed positions (the
// wind-fix key is told by its function code alone), and the power written by bit position.
std::vector<uint8_t> ac_no_end_mark() {
  ac_binary_builder b;
  b.tag(AC_TAG_BOOT_CODE, "3500,1750")
      .tag(AC_TAG_ZERO, "430,430")
      .tag(AC_TAG_ONE, "430,1300")
      .tag(AC_TAG_END_MARK, "1")
      .tag(AC_TAG_POWER, table({{0, 0x02}, {0, 0x03}}))
      .tag(AC_TAG_DEFAULT_CODE, default_code({0x02, 0x00, 0x40, 0x00, 0x00, 0x00}))
      .tag(AC_TAG_TEMP, "020108")
      .tag(AC_TAG_MODE_BITS,
           table({{28, 32, 0}, {28, 32, 1}, {28, 32, 2}, {28, 32, 3}, {28, 32, 4}}))
      .tag(AC_TAG_WIND_SPEED_BITS, table({{24, 26, 0}, {24, 26, 1}, {24, 26, 2}, {24, 26, 3}}))
      .tag(AC_TAG_FUNCTION_CODE,
           function_codes(
               {{2, 0x41}, {2, 0x42}, {2, 0x43}, {2, 0x44}, {2, 0x45}, {2, 0x46}, {2, 0x47}}))
      .tag(AC_TAG_CHECKSUM, checksum({{CK_PICK_NIBBLES_TO_BYTE, 8, 0, 0, 1, 2, 3},
                                      {CK_PICK_NIBBLES_TO_BYTE_INV, 10, 0, 4, 5, 6, 7}}));
  return b.build();
}

std::vector<ac_case> ac_cases() {
  return {
      {"ac_sample.bin", read_sample("ac_sample.bin")},
      {"ac_bitfield.bin", read_sample("ac_bitfield.bin")},
      {"pairs_sum", ac_pairs_sum()},
      {"bits_nibbles", ac_bits_nibbles()},
      {"two_part_repeat", ac_two_part_repeat()},
      {"no_end_mark", ac_no_end_mark()},
  };
}

constexpr uint8_t AC_KEYS[] = {0, 1, 2, 3, 7, 8, 9, 10, 11};

// Whether a press sends the same durations as d with field `which` of st set to another value
// (which: 0 mode, 1 temp, 2 wind speed), on a fresh context.
bool another_value_sends(const std::vector<uint8_t>& bin, uint8_t key, const ac_status& st,
                         int which, const std::vector<uint16_t>& d) {
  const uint32_t n = which == 0 ? 5 : which == 1 ? 15 : 4;
  for (uint32_t v = 0; v < n; ++v) {
    ac_status alt = st;
    uint32_t& f = which == 0 ? alt.mode : which == 1 ? alt.temp : alt.wind_speed;
    if (f == v) continue;
    f = v;
    loaded l(REMOTE_CATEGORY_AC, 1, bin);
    if (l.decode(key, &alt) == d) return true;
  }
  return false;
}

// Whether a key of the list presses a solo function other than field which's own (0 mode, 1
// temp, 2 wind speed): its press leaves that field at the default code in every state.
bool solo_key_listed(tolvane_ctx* ctx, const std::vector<uint8_t>& keys, int which) {
  uint8_t mask = 0;
  if (tolvane_ac_solo_functions(ctx, &mask) != 0) return false;
  static constexpr uint8_t FN_OF_KEY[12] = {1, 2, 3, 4, 0, 0, 0, 3, 4, 5, 6, 7};
  const uint8_t own[3][2] = {{2, 2}, {3, 4}, {5, 5}};
  for (uint8_t k : keys) {
    const uint8_t fn = k < 12 ? FN_OF_KEY[k] : 0;
    if (fn != 0 && ((mask >> (fn - 1)) & 1u) != 0 && fn != own[which][0] && fn != own[which][1])
      return true;
  }
  return false;
}

// Whether the mode's limits leave the value unwritten (fixed, or banned).
bool skipped_by_limits(tolvane_ctx* ctx, const ac_status& st, int which) {
  tolvane_mode_limits lim{};
  if (tolvane_ac_mode_limits(ctx, uint8_t(st.mode), &lim) != 0) return false;
  if (which == 1) {
    if (lim.temp_fixed) return true;
    for (uint8_t i = 0; i < lim.banned_temp_count; ++i)
      if (lim.banned_temps[i] == st.temp) return true;
  }
  if (which == 2) {
    if (lim.speed_fixed) return true;
    for (uint8_t i = 0; i < lim.banned_speed_count; ++i)
      if (lim.banned_speeds[i] == st.wind_speed) return true;
  }
  return false;
}

}  // namespace

// ---- command-typed binaries ----

struct cmd_case {
  const char* name;
  uint8_t category, sub_cate;
  std::vector<uint8_t> bytes;
};

// A toggle symbol between the lead-in and the data (two cycles: a short and a long space), rows
// where keys 3 and 4 and keys 10 to 23 are equal, and two bits per symbol.
std::vector<uint8_t> cmd_toggle_2bit() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 2400, 600}};
  d.symbols[1] = {{0, 600, 0}};
  d.symbols[3] = {{0, 600, 600}};
  d.symbols[4] = {{0, 600, 300}};
  d.symbols[5] = {{0, 600, 900}, {0, 600, 1500}};
  d.symbols[6] = {{0, 600, 1200}};
  d.symbols[7] = {{0, 600, 1800}};
  d.items = {{1, 0, 0, 0}, {1, 0, 0, 5}, {8, 1, 0, 1}, {8, 0, 1, 2}, {1, 0, 0, 1}};
  d.row_width = 2;
  d.rows.assign(2 * 24, 0);
  for (uint8_t k = 0; k < 24; ++k) {
    d.rows[2 * k] = 0x1D;
    d.rows[2 * k + 1] = k < 10 ? uint8_t(k * 7 + 1) : 0x99;
  }
  d.rows[2 * 4 + 1] = d.rows[2 * 3 + 1];
  return d.build();
}

// A frame that ends with a space (order 1 cycle at the end), sent by a remote of category 11.
std::vector<uint8_t> cmd_trailing_space() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 4000, 4000}};
  d.symbols[2] = {{0, 500, 8000}};
  d.symbols[3] = {{0, 500, 1500}};
  d.symbols[4] = {{0, 500, 500}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {8, 1, 1, 1}, {1, 0, 0, 2}};
  d.rows.assign(24, 0);
  for (uint8_t k = 0; k < 24; ++k) d.rows[k] = uint8_t(0xA0 + k);
  return d.build();
}

// Symbols of four bits, value 15 sending nothing: key 0 is the lead-in and the end alone (3000,
// 3000, 500, a long space), the start of every other key's frame, which sends one cycle for its
// value (0 to 2) before the same end.
std::vector<uint8_t> cmd_prefix() {
  cmd_binary_desc d;
  d.symbol_count = 20;
  d.symbols.resize(20);
  d.symbols[0] = {{0, 3000, 3000}};
  d.symbols[1] = {{0, 500, 20000}};
  d.symbols[3] = {{0, 500, 1500}};
  d.symbols[4] = {{0, 500, 500}};
  d.symbols[6] = {{0, 500, 1000}};
  d.items = {{1, 0, 0, 0}, {4, 0, 0, 1}, {1, 0, 0, 1}};
  d.rows.assign(24, 0);
  for (uint8_t k = 0; k < 24; ++k) d.rows[k] = k == 0 ? 0x0F : uint8_t(k % 3);
  return d.build();
}

// A toggle symbol at the end whose first cycle is a mark of 0 and a space of 1 µs, and whose
// second sends nothing: the two phases of a key differ only in a trailing space, and are the same
// press on air.
std::vector<uint8_t> cmd_trailing_one() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 3000, 1500}};
  d.symbols[3] = {{1, 600, 1600}};
  d.symbols[4] = {{1, 600, 600}};
  d.symbols[5] = {{0, 0, 1}, {255, 0, 0}};
  d.items = {{1, 0, 0, 0}, {4, 0, 0, 1}, {1, 0, 0, 5}};
  d.rows.assign(24, 0);
  for (uint8_t k = 0; k < 24; ++k) d.rows[k] = uint8_t(k % 16);
  return d.build();
}

std::vector<cmd_case> cmd_cases() {
  return {{"tv_sub1.bin", 2, 1, read_sample("tv_sub1.bin")},
          {"box_sub2.bin", 2, 2, read_sample("box_sub2.bin")},
          {"toggle_2bit", 2, 1, cmd_toggle_2bit()},
          {"trailing_space", 11, 1, cmd_trailing_space()},
          {"prefix", 2, 2, cmd_prefix()},
          {"trailing_one", 2, 1, cmd_trailing_one()}};
}

// The durations sent on air: a trailing space is the gap after the press.
std::vector<uint16_t> on_air(std::vector<uint16_t> d) {
  if (d.size() % 2 == 0 && !d.empty()) d.pop_back();
  return d;
}

// Every key code in both toggle phases comes back as the set of key codes whose frames are the
// same on air, with the phase when the phases differ: no fewer (a trailing space is no part of
// the frame) and no more (a frame that starts like a shorter key's is not that key).
TEST(RecognizeCommand, EveryKeyAndPhaseRoundTrips) {
  for (const cmd_case& c : cmd_cases()) {
    SCOPED_TRACE(c.name);
    const uint8_t keys = dec_key_code_max(c.category);
    // The frames of every key in each phase: decode twice on a fresh context.
    std::vector<std::vector<uint16_t>> sent[2];
    for (uint8_t k = 0; k < keys; ++k) {
      loaded l(c.category, c.sub_cate, c.bytes);
      sent[0].push_back(l.decode(k));
      sent[1].push_back(l.decode(k));
    }
    loaded l(c.category, c.sub_cate, c.bytes);
    for (uint8_t k = 0; k < keys; ++k) {
      for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE("key " + std::to_string(k) + " phase " + std::to_string(phase));
        const std::vector<uint16_t>& d = sent[phase][k];
        ASSERT_FALSE(d.empty());
        std::vector<uint8_t> want;
        bool in[2] = {false, false};
        for (uint8_t j = 0; j < keys; ++j) {
          const bool a = on_air(sent[0][j]) == on_air(d), b = on_air(sent[1][j]) == on_air(d);
          in[0] = in[0] || a;
          in[1] = in[1] || b;
          if (a || b) want.push_back(j);
        }
        const uint8_t want_toggle = in[0] != in[1] ? (in[0] ? 0 : 1) : TOLVANE_UNDETERMINED;
        receiver_model m;
        m.seed = 1000u * k + uint32_t(phase) + 7;
        m.leading_space = k % 3 == 0;
        const std::vector<uint32_t> capture = receive(d, m);
        const tolvane_recognition r = l.recognize(capture);
        ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
        EXPECT_EQ(r.kind, c.category);
        ASSERT_EQ(r.match_count, 1);
        EXPECT_EQ(keys_of(r.matches[0]), want);
        EXPECT_EQ(r.matches[0].toggle, want_toggle);
        EXPECT_EQ(r.matches[0].frames, r.frames);
        EXPECT_GE(r.frames, 2u);
        EXPECT_LE(r.matches[0].max_deviation_us, 100u);
        EXPECT_EQ(r.matches[0].function, TOLVANE_UNDETERMINED);
        EXPECT_EQ(r.matches[0].power, TOLVANE_UNDETERMINED);
      }
    }
  }
}

// Recognition leaves the binary's state alone: the next decode sends the phase it would have.
TEST(RecognizeCommand, LeavesTheTogglePhaseAlone) {
  loaded a(2, 1, cmd_toggle_2bit());
  loaded b(2, 1, cmd_toggle_2bit());
  const std::vector<uint16_t> first = a.decode(5);
  (void)b.decode(5);
  const std::vector<uint32_t> capture = receive(first, receiver_model{});
  (void)b.recognize(capture);
  EXPECT_EQ(a.decode(5), b.decode(5));
}

// A different remote's press, random durations and cut frames are no match; a cut frame says so.
TEST(RecognizeCommand, ForeignRandomAndCutCapturesAreRefused) {
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  const std::vector<uint16_t> d_lead_in = {9000, 4500, 560};
  loaded box(2, 2, read_sample("box_sub2.bin"));
  loaded tg(2, 1, cmd_toggle_2bit());
  for (uint8_t k = 0; k < 24; ++k) {
    const std::vector<uint32_t> capture = receive(box.decode(k), receiver_model{k + 1u});
    EXPECT_NE(tv.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_NE(tg.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
  }
  // A stray mark or two is no cut press.
  receiver_model once;
  once.copies_min = once.copies_max = 1;
  const std::vector<uint16_t> lead(d_lead_in.begin(), d_lead_in.end());
  EXPECT_EQ(tv.recognize(receive(lead, once)).result, TOLVANE_RECOGNIZE_NO_MATCH);
  std::mt19937 rng(42);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint32_t> capture(1 + rng() % 300);
    for (uint32_t& v : capture) v = 100 + rng() % (trial % 2 ? 10000 : 2000);
    EXPECT_NE(tv.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_NE(box.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
  }
  const std::vector<uint16_t> d = tv.decode(7);
  for (size_t cut : {size_t(6), d.size() / 2, d.size() - 2}) {
    receiver_model m;
    m.copies_min = m.copies_max = 1;
    std::vector<uint16_t> part(d.begin(), d.begin() + long(cut));
    const tolvane_recognition r = tv.recognize(receive(part, m));
    EXPECT_EQ(r.result, TOLVANE_RECOGNIZE_CUT) << cut;
    EXPECT_EQ(r.match_count, 0);
    EXPECT_EQ(r.cut_frames, 1u);
  }
}

// A capture of several presses gives one match per press, in order; units other than 1 µs.
TEST(RecognizeCommand, SeveralPressesAndUnits) {
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  std::vector<uint32_t> capture;
  for (uint8_t k : {uint8_t(3), uint8_t(3), uint8_t(9)}) {
    receiver_model m;
    m.copies_min = m.copies_max = 1;
    m.seed = k;
    const std::vector<uint32_t> one = receive(tv.decode(k), m);
    capture.insert(capture.end(), one.begin(), one.end());
  }
  const tolvane_recognition r = tv.recognize(capture);
  ASSERT_EQ(r.match_count, 2);
  EXPECT_EQ(r.frames, 3u);
  EXPECT_EQ(keys_of(r.matches[0]), std::vector<uint8_t>{3});
  EXPECT_EQ(r.matches[0].frames, 2);
  EXPECT_EQ(keys_of(r.matches[1]), std::vector<uint8_t>{9});
  EXPECT_EQ(r.matches[1].first_frame, 2u);

  // The same binary read as if its unit were 10 µs: a capture ten times as long matches.
  receiver_model m;
  m.unit_us = 10;
  const std::vector<uint32_t> slow = receive(tv.decode(4), m);
  EXPECT_NE(tv.recognize(slow).result, TOLVANE_RECOGNIZE_MATCH);
  const tolvane_tolerance ten{100, 30, 10000};
  const tolvane_recognition rs = tv.recognize(slow, &ten);
  ASSERT_EQ(rs.result, TOLVANE_RECOGNIZE_MATCH);
  EXPECT_EQ(keys_of(rs.matches[0]), std::vector<uint8_t>{4});
}

// The mark excess is estimated and removed: receivers that lengthen marks by more than the
// tolerance, or shorten them, are still recognised, and the estimate is reported.
TEST(Recognize, MarkExcessIsEstimatedAndRemoved) {
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  loaded ac(REMOTE_CATEGORY_AC, 1, read_sample("ac_sample.bin"));
  const ac_status st = state(0, 2, 7, 1);
  for (int32_t excess : {-90, 0, 250, 300}) {
    SCOPED_TRACE("excess " + std::to_string(excess));
    receiver_model m;
    m.excess_min = m.excess_max = excess;
    m.jitter = 20;
    for (loaded* l : {&tv, &ac}) {
      const std::vector<uint16_t> d = l == &tv ? l->decode(8) : l->decode(AC_KEY_MODE, &st);
      const tolvane_recognition r = l->recognize(receive(d, m));
      ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
      EXPECT_NEAR(r.mark_excess_us, excess, 12);
    }
  }
  // 300 µs is beyond the tolerance of a 560 µs duration: a capture with 300 µs added to its
  // spaces as well as its marks is no receiver's excess, and does not match.
  receiver_model m;
  m.excess_min = m.excess_max = 0;
  std::vector<uint32_t> capture = receive(tv.decode(8), m);
  for (size_t i = 0; i + 1 < capture.size(); ++i) capture[i] += 300;
  EXPECT_NE(tv.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
}

// The mark excess is estimated per frame: presses of one remote through one receiver, then a
// press of another remote through another, are each recognised by their own binary, and the
// reported excess is that of the first recognised frame.
TEST(Recognize, MarkExcessIsEstimatedPerFrame) {
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  loaded box(2, 2, read_sample("box_sub2.bin"));
  std::vector<uint32_t> capture;
  receiver_model m;
  m.copies_min = m.copies_max = 1;
  m.jitter = 10;
  m.excess_min = m.excess_max = 40;
  for (uint32_t press = 0; press < 6; ++press) {
    m.seed = press + 1;
    const std::vector<uint32_t> one = receive(box.decode(5), m);
    capture.insert(capture.end(), one.begin(), one.end());
  }
  // Beyond the tolerance of tv_sub1's 560 µs durations: matched only with the excess removed.
  m.excess_min = m.excess_max = 250;
  const std::vector<uint32_t> last = receive(tv.decode(3), m);
  capture.insert(capture.end(), last.begin(), last.end());

  const tolvane_recognition rt = tv.recognize(capture);
  ASSERT_EQ(rt.result, TOLVANE_RECOGNIZE_MATCH);
  ASSERT_EQ(rt.match_count, 1);
  EXPECT_EQ(keys_of(rt.matches[0]), std::vector<uint8_t>{3});
  EXPECT_EQ(rt.matches[0].first_frame, rt.frames - 1);
  EXPECT_NEAR(rt.mark_excess_us, 250, 12);
  const tolvane_recognition rb = box.recognize(capture);
  ASSERT_EQ(rb.result, TOLVANE_RECOGNIZE_MATCH);
  EXPECT_EQ(rb.matches[0].first_frame, 0u);
  uint32_t box_frames = 0;  // the presses alternate their toggle phase: one match each
  for (uint16_t i = 0; i < rb.match_count; ++i) {
    EXPECT_EQ(keys_of(rb.matches[i]), std::vector<uint8_t>{5});
    box_frames += rb.matches[i].frames;
  }
  EXPECT_EQ(box_frames, 6u);
  EXPECT_NEAR(rb.mark_excess_us, 40, 12);
}

// Refusals write nothing; a refused call and an empty capture are told apart.
TEST(Recognize, RefusalsWriteNothing) {
  tolvane_recognition r;
  std::memset(&r, 0xAB, sizeof(r));
  const tolvane_recognition before = r;
  const uint32_t d[] = {9000, 4500, 560};
  tolvane_ctx* empty = tolvane_ctx_new(nullptr);
  EXPECT_EQ(tolvane_recognize(empty, d, 3, nullptr, &r), TOLVANE_RECOGNIZE_REFUSED);
  EXPECT_EQ(tolvane_recognize(nullptr, d, 3, nullptr, &r), TOLVANE_RECOGNIZE_REFUSED);
  tolvane_ctx_free(empty);
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  EXPECT_EQ(tolvane_recognize(tv.ctx, nullptr, 3, nullptr, &r), TOLVANE_RECOGNIZE_REFUSED);
  EXPECT_EQ(tolvane_recognize(tv.ctx, d, 3, nullptr, nullptr), TOLVANE_RECOGNIZE_REFUSED);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
  EXPECT_EQ(tolvane_recognize(tv.ctx, d, 0, nullptr, &r), TOLVANE_RECOGNIZE_NO_MATCH);
  EXPECT_EQ(r.frames, 0u);
  // The process-wide twin.
  EXPECT_EQ(dec_close(), 0);
  EXPECT_EQ(dec_recognize(d, 3, nullptr, &r), TOLVANE_RECOGNIZE_REFUSED);
}

// ---- air conditioners ----

// Every state the binary allows, with every key: the recognised state is the pressed one where
// the frame says it, and undetermined only where another value sends the same durations or the
// binary's limits leave the setting unwritten; the keys include the pressed one, and each of
// them sends the same durations in that state. With power_may_tie, a frame that presses of both
// power values send may leave the power undetermined. every_off_state presses the power off in
// every state rather than a few.
void round_trip_every_state(const ac_case& c, bool power_may_tie, bool every_off_state) {
  SCOPED_TRACE(c.name);
  loaded l(REMOTE_CATEGORY_AC, 1, c.bytes);
  // Every frame that each key sends with the power on, and off, in any state and at any
  // wind-direction position (reached by wind-fix presses; the swing key then left out, as it
  // moves it).
  std::map<uint8_t, std::set<std::vector<uint16_t>>> sent_by[2];
  uint8_t positions = 0;
  {
    loaded probe(REMOTE_CATEGORY_AC, 1, c.bytes);
    (void)tolvane_ac_supported_wind_direction(probe.ctx, &positions);
  }
  for (uint32_t position = 0; position <= positions; ++position) {
    loaded all(REMOTE_CATEGORY_AC, 1, c.bytes);
    const ac_status fix = state(0, 0, 0, 0, 1);
    for (uint32_t i = 0; i < position; ++i) (void)all.decode(AC_KEY_WIND_FIX, &fix);
    for (uint8_t key : AC_KEYS)
      for (uint32_t power = 0; power < 2; ++power)
        for (uint32_t mode = 0; mode < 5; ++mode)
          for (uint32_t temp = 0; temp < 15; ++temp)
            for (uint32_t speed = 0; speed < 4; ++speed) {
              // A wind-fix press that does not step sends the position reached.
              if (position == 0 ? key == AC_KEY_WIND_FIX : key == AC_KEY_SWING) continue;
              const ac_status st = state(power, mode, temp, speed);
              sent_by[power][key].insert(all.decode(key, &st));
            }
  }
  const auto sends = [&](uint32_t power, uint8_t key, const std::vector<uint16_t>& d) {
    return sent_by[power][key].count(d) != 0;
  };
  uint32_t seed = 1;
  uint32_t checked = 0;
  for (uint8_t key : AC_KEYS) {
    if (key == AC_KEY_WIND_FIX) continue;  // stepped through below
    for (uint32_t power = 0; power < 2; ++power)
      for (uint32_t mode = 0; mode < 5; ++mode)
        for (uint32_t temp = 0; temp < 15; ++temp)
          for (uint32_t speed = 0; speed < 4; ++speed) {
            if (power == 1 && !every_off_state && (temp % 7 != 0 || speed != 1)) continue;
            const ac_status st = state(power, mode, temp, speed);
            const std::vector<uint16_t> d = l.decode(key, &st);
            if (d.empty()) continue;  // the binary sends nothing for this press
            SCOPED_TRACE("key " + std::to_string(key) + " power " + std::to_string(power) +
                         " mode " + std::to_string(mode) + " temp " + std::to_string(temp) +
                         " speed " + std::to_string(speed));
            receiver_model m;
            m.seed = seed++;
            m.leading_space = seed % 5 == 0;
            const tolvane_recognition r = l.recognize(receive(d, m));
            ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
            ASSERT_EQ(r.match_count, 1);
            const tolvane_match& got = r.matches[0];
            EXPECT_EQ(got.frames, r.frames);
            EXPECT_EQ(got.unmodelled_bits, 0);
            const bool tie = power_may_tie && got.power == TOLVANE_UNDETERMINED;
            if (tie) {
              EXPECT_TRUE(std::any_of(std::begin(AC_KEYS), std::end(AC_KEYS), [&](uint8_t k) {
                return sends(1 - power, k, d);
              })) << "power undetermined";
            } else {
              EXPECT_EQ(got.power, power);
            }
            EXPECT_LE(got.max_deviation_us, 100u);
            const std::vector<uint8_t> keys = keys_of(got);
            EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
            // A key sends the frame in the pressed state, or, when the match leaves a setting
            // open, in another.
            const bool open = got.mode == TOLVANE_UNDETERMINED ||
                              got.temp == TOLVANE_UNDETERMINED ||
                              got.wind_speed == TOLVANE_UNDETERMINED;
            for (uint8_t k : keys) {
              if (k == AC_KEY_WIND_FIX || k == AC_KEY_SWING || tie) continue;
              loaded fresh(REMOTE_CATEGORY_AC, 1, c.bytes);
              EXPECT_TRUE(fresh.decode(k, &st) == d || (open && sends(power, k, d)))
                  << "key " << int(k);
            }
            if (tie) {
              ++checked;
              continue;
            }
            const uint8_t fields[3] = {got.mode, got.temp, got.wind_speed};
            const uint32_t pressed[3] = {mode, temp, speed};
            for (int w = 0; w < 3; ++w) {
              if (fields[w] == TOLVANE_UNDETERMINED) {
                EXPECT_TRUE(another_value_sends(c.bytes, key, st, w, d) ||
                            skipped_by_limits(l.ctx, st, w) || solo_key_listed(l.ctx, keys, w))
                    << "field " << w << " undetermined";
              } else {
                EXPECT_EQ(fields[w], pressed[w]) << "field " << w;
              }
            }
            if (got.swing != TOLVANE_UNDETERMINED) {
              EXPECT_EQ(got.swing, AC_SWING_ON);  // nothing here moves off the swing entry
            }
            ++checked;
          }
  }
  EXPECT_GT(checked, 500u);
}

TEST(RecognizeAc, EveryKeyAndStateRoundTrips) {
  for (const ac_case& c : ac_cases()) round_trip_every_state(c, false, false);
}

// ---- edits that hide one another ----

// Three bytes, most significant bit first: the lead-in and bit symbols of these binaries.
ac_binary_builder ac_small_builder() {
  ac_binary_builder b;
  b.tag(AC_TAG_BOOT_CODE, "3000,1500")
      .tag(AC_TAG_ZERO, "500,400")
      .tag(AC_TAG_ONE, "500,1300")
      .tag(AC_TAG_DEFAULT_CODE, default_code({0xA1, 0x00, 0x00}));
  return b;
}

// The mode sets byte 2 and the temperature is then added to it (delta form): the mode's bits are
// final only once the temperature is known.
std::vector<uint8_t> ac_mode_then_added_temp() {
  return ac_small_builder()
      .tag(AC_TAG_POWER, table({{1, 0x00}, {1, 0x08}}))
      .tag(AC_TAG_TEMP, "020201")
      .tag(AC_TAG_MODE, table({{2, 0x00}, {2, 0x20}, {2, 0x40}, {2, 0x60}, {2, 0x80}}))
      .build();
}

// No power table; the wind speed sets byte 2 and the temperature is added to it.
std::vector<uint8_t> ac_speed_then_added_temp() {
  return ac_small_builder()
      .tag(AC_TAG_TEMP, "020201")
      .tag(AC_TAG_WIND_SPEED, table({{2, 0x00}, {2, 0x40}, {2, 0x80}, {2, 0xC0}}))
      .build();
}

// A half-byte sum over bytes 0 to 4 into byte 0 (the check byte is summed before it is written),
// a wind speed in byte 4 whose low entry also writes byte 0 (so the sum depends on the speed), a
// swing table in byte 3, and the temperature keys alone.
std::vector<uint8_t> ac_self_summed_check() {
  return ac_binary_builder{}
      .tag(AC_TAG_ZERO, "500,400")
      .tag(AC_TAG_ONE, "500,1300")
      .tag(AC_TAG_DEFAULT_CODE, default_code({0xC3, 0x00, 0x00, 0x00, 0x00}))
      .tag(AC_TAG_WIND_SPEED, table({{}, {0, 0x02, 4, 0x01}, {4, 0x02}, {4, 0x03}}))
      .tag(AC_TAG_SWING_INFO, "0,1")
      .tag(AC_TAG_SWING, table({{3, 0x10}, {3, 0x20}}))
      .tag(AC_TAG_CHECKSUM, checksum({{CK_SUM_NIBBLES, 0, 5, 0, 0}}))
      .tag(AC_TAG_SOLO_FUNCTION, "0103")
      .build();
}

// The power table's on and off entries are equal: an off press is told from an on press only by
// the settings it leaves at the default code.
std::vector<uint8_t> ac_equal_power_entries() {
  return ac_pairs_sum_builder().tag(AC_TAG_POWER, table({{1, 0x80}, {1, 0x80}})).build();
}

std::vector<ac_case> ac_hidden_cases() {
  return {{"mode_then_added_temp", ac_mode_then_added_temp()},
          {"speed_then_added_temp", ac_speed_then_added_temp()},
          {"self_summed_check", ac_self_summed_check()},
          {"equal_power_entries", ac_equal_power_entries()}};
}

// A setting whose bits a later edit (an added temperature, a checksum that reads its own byte)
// still changes is kept open until the whole frame decides: every press comes back as itself.
TEST(RecognizeAc, EditsThatHideEachOtherRoundTrip) {
  for (const ac_case& c : ac_hidden_cases()) round_trip_every_state(c, true, true);
}

// The presses that were read as another (no match, a fan press as power off, a power press as
// temperature up, a power-off press as a power-on swing press), and what they are.
// TOLVANE_UNDETERMINED in the table: the field must be undetermined (the speed: not looked at).
TEST(RecognizeAc, EditsThatHideEachOtherAnswers) {
  struct answer_case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t key;
    ac_status st;
    uint8_t power, mode, temp, speed;  // TOLVANE_UNDETERMINED: not given
  };
  constexpr uint8_t U = TOLVANE_UNDETERMINED;
  const std::vector<answer_case> cases = {
      {"heat 23", ac_mode_then_added_temp(), AC_KEY_MODE, state(0, 1, 7, 0), 0, 1, 7, U},
      {"dry 23", ac_mode_then_added_temp(), AC_KEY_MODE, state(0, 4, 7, 0), 0, 4, 7, U},
      {"cool 23", ac_mode_then_added_temp(), AC_KEY_MODE, state(0, 0, 7, 0), 0, 0, 7, U},
      {"fan low", ac_speed_then_added_temp(), AC_KEY_WIND_SPEED, state(0, 0, 8, 1), 0, U, 8, 1},
      {"fan high", ac_speed_then_added_temp(), AC_KEY_WIND_SPEED, state(0, 0, 8, 3), 0, U, 8, 3},
      {"power", ac_self_summed_check(), AC_KEY_POWER, state(0, 0, 0, 0), 0, U, U, U},
      {"power, fan low", ac_self_summed_check(), AC_KEY_POWER, state(0, 0, 0, 1), 0, U, U, 1},
      // The mode key's press in dry mode at 16 degrees (fixed speed, banned temperature) sends
      // the off press too: both powers, said as such.
      {"mode, off", ac_equal_power_entries(), AC_KEY_MODE, state(1, 2, 9, 2), U, U, U, U},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    loaded l(REMOTE_CATEGORY_AC, 1, c.bytes);
    const tolvane_recognition r = l.recognize(receive(l.decode(c.key, &c.st), {}));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    ASSERT_EQ(r.match_count, 1);
    const tolvane_match& m = r.matches[0];
    const std::vector<uint8_t> keys = keys_of(m);
    EXPECT_NE(std::find(keys.begin(), keys.end(), c.key), keys.end());
    EXPECT_EQ(m.power, c.power);
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_EQ(m.temp, c.temp);
    if (c.speed != U) {
      EXPECT_EQ(m.wind_speed, c.speed);
    }
    if (c.st.power == AC_POWER_OFF) {
      EXPECT_EQ(m.swing, U);  // an off press writes no direction
      EXPECT_EQ(m.function, ACF_MODE);
    }
  }
}

// ---- the real-protocol binaries of the shared data ----

// The shared data: $TOLVANE_SHARED_DATA, else ../shared/data beside the project.
// coolix, gree, midea, daikin and haier, or none when the shared data is absent.
std::vector<ac_case> real_protocol_cases() {
  std::vector<ac_case> out;
  for (const char* name : {"coolix", "gree", "midea", "daikin", "haier"}) {
    std::ifstream in(shared_data_dir() + "/ac-binaries/" + name + ".bin", std::ios::binary);
    if (!in) return {};
    out.push_back({name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  return out;
}

// Tolvane's own output of the real protocols: every key in every state, received, comes back as
// itself (a coolix-style swing code is the same frame with the power on or off).
TEST(RecognizeAc, RealProtocolBinariesRoundTrip) {
  const std::vector<ac_case> cases = real_protocol_cases();
  if (cases.empty()) GTEST_SKIP() << "no shared data at " << shared_data_dir();
  for (const ac_case& c : cases) round_trip_every_state(c, true, true);
}

// No binary takes another's press, random durations or a cut press for one of its own.
TEST(RecognizeAc, RealProtocolBinariesRefuseOthers) {
  const std::vector<ac_case> cases = real_protocol_cases();
  if (cases.empty()) GTEST_SKIP() << "no shared data at " << shared_data_dir();
  std::vector<ac_case> all = ac_cases();
  all.insert(all.end(), cases.begin(), cases.end());
  loaded tv(2, 1, read_sample("tv_sub1.bin"));
  for (const ac_case& c : cases) {
    SCOPED_TRACE(c.name);
    loaded l(REMOTE_CATEGORY_AC, 1, c.bytes);
    for (const ac_case& o : all) {
      if (o.name == c.name) continue;
      loaded other(REMOTE_CATEGORY_AC, 1, o.bytes);
      for (uint8_t key : {uint8_t(AC_KEY_POWER), uint8_t(AC_KEY_MODE), uint8_t(AC_KEY_WIND_SPEED)})
        for (uint32_t power = 0; power < 2; ++power) {
          const ac_status st = state(power, 1, 8, 2);
          const std::vector<uint16_t> d = other.decode(key, &st);
          if (d.empty()) continue;
          EXPECT_NE(l.recognize(receive(d, {key + 1u})).result, TOLVANE_RECOGNIZE_MATCH)
              << o.name << " key " << int(key) << " power " << power;
        }
    }
    EXPECT_NE(l.recognize(receive(tv.decode(3), {})).result, TOLVANE_RECOGNIZE_MATCH);
    std::mt19937 rng(7);
    for (int trial = 0; trial < 100; ++trial) {
      std::vector<uint32_t> capture(1 + rng() % 600);
      for (uint32_t& v : capture) v = 300 + rng() % 5000;
      EXPECT_NE(l.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
    }
    const ac_status st = state(0, 0, 5, 1);
    const std::vector<uint16_t> d = l.decode(AC_KEY_MODE, &st);
    for (size_t cut : {size_t(8), d.size() / 5, d.size() / 2, d.size() - 3}) {
      receiver_model m;
      m.copies_min = m.copies_max = 1;
      const tolvane_recognition r =
          l.recognize(receive(std::vector<uint16_t>(d.begin(), d.begin() + long(cut)), m));
      EXPECT_EQ(r.result, TOLVANE_RECOGNIZE_CUT) << cut;
    }
  }
}

// The wind-fix key steps through the fixed positions; the swing key goes back to swinging.
TEST(RecognizeAc, WindPositionsRoundTrip) {
  for (const ac_case& c : ac_cases()) {
    SCOPED_TRACE(c.name);
    loaded l(REMOTE_CATEGORY_AC, 1, c.bytes);
    uint8_t positions = 0;  // the fixed positions: swing_count - 1
    ASSERT_EQ(tolvane_ac_supported_wind_direction(l.ctx, &positions), 0);
    const bool has_table = std::string(c.name) != "no_end_mark";
    const ac_status st = state(0, 0, 5, 2, 1);
    uint8_t position = 0;  // as the decoder steps it
    for (uint32_t press = 0; press < 2u * positions + 2; ++press) {
      const bool swing = press == positions;
      const uint8_t key = swing ? AC_KEY_SWING : AC_KEY_WIND_FIX;
      if (!swing && positions >= 1) position = uint8_t(position % positions + 1);
      const std::vector<uint16_t> d = l.decode(key, &st);
      ASSERT_FALSE(d.empty());
      SCOPED_TRACE("press " + std::to_string(press));
      receiver_model m;
      m.seed = press + 99;
      const tolvane_recognition r = l.recognize(receive(d, m));
      ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
      const tolvane_match& got = r.matches[0];
      const std::vector<uint8_t> keys = keys_of(got);
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
      if (!has_table) {
        EXPECT_EQ(got.swing, TOLVANE_UNDETERMINED);
      } else if (swing) {
        EXPECT_EQ(got.swing, AC_SWING_ON);
        EXPECT_EQ(got.wind_position, TOLVANE_UNDETERMINED);
      } else {
        EXPECT_EQ(got.swing, AC_SWING_OFF);
        EXPECT_EQ(got.wind_position, position);
      }
    }
  }
}

// The exact wind-fix position, on the sample with four positions.
TEST(RecognizeAc, WindFixPositionIsTheOneSent) {
  loaded l(REMOTE_CATEGORY_AC, 1, read_sample("ac_sample.bin"));
  const ac_status st = state(0, 0, 3, 1, 1);
  for (uint8_t want : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(1)}) {
    const tolvane_recognition r = l.recognize(receive(l.decode(AC_KEY_WIND_FIX, &st), {want}));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_EQ(r.matches[0].swing, AC_SWING_OFF);
    EXPECT_EQ(r.matches[0].wind_position, want);
    EXPECT_EQ(r.matches[0].function, 7);
    EXPECT_EQ(keys_of(r.matches[0]), std::vector<uint8_t>{AC_KEY_WIND_FIX});
  }
}

// Function codes tell the key; without them every key that sends the frame is listed; an "off"
// frame determines only the power; a solo key only its own setting.
TEST(RecognizeAc, KeysAndUndeterminedSettings) {
  {
    loaded l(REMOTE_CATEGORY_AC, 1, read_sample("ac_sample.bin"));
    const ac_status st = state(0, 1, 9, 3);
    const tolvane_recognition r = l.recognize(receive(l.decode(AC_KEY_TEMP_DOWN, &st), {}));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    const tolvane_match& m = r.matches[0];
    EXPECT_EQ(keys_of(m), (std::vector<uint8_t>{3, 8}));
    EXPECT_EQ(m.function, 4);
    EXPECT_EQ(m.power, AC_POWER_ON);
    EXPECT_EQ(m.mode, 1);
    EXPECT_EQ(m.temp, 9);
    EXPECT_EQ(m.wind_speed, 3);
    EXPECT_EQ(m.swing, AC_SWING_ON);
    EXPECT_EQ(m.wind_position, TOLVANE_UNDETERMINED);

    const ac_status off = state(1, 1, 9, 3);
    const tolvane_recognition ro = l.recognize(receive(l.decode(AC_KEY_POWER, &off), {}));
    ASSERT_EQ(ro.result, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_EQ(ro.matches[0].power, AC_POWER_OFF);
    EXPECT_EQ(ro.matches[0].mode, TOLVANE_UNDETERMINED);
    EXPECT_EQ(ro.matches[0].temp, TOLVANE_UNDETERMINED);
    EXPECT_EQ(ro.matches[0].wind_speed, TOLVANE_UNDETERMINED);
    EXPECT_EQ(ro.matches[0].swing, TOLVANE_UNDETERMINED);
  }
  {
    loaded l(REMOTE_CATEGORY_AC, 1, ac_two_part_repeat());
    const ac_status st = state(0, 2, 4, 1);
    const tolvane_recognition r = l.recognize(receive(l.decode(AC_KEY_MODE, &st), {}));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    const tolvane_match& m = r.matches[0];
    EXPECT_EQ(m.function, TOLVANE_UNDETERMINED);
    EXPECT_EQ(keys_of(m), (std::vector<uint8_t>{0, 1, 2, 3, 7, 8, 9}));
    EXPECT_EQ(m.mode, 2);
    EXPECT_EQ(m.temp, 4);
    EXPECT_EQ(m.wind_speed, 1);
    EXPECT_EQ(m.swing, TOLVANE_UNDETERMINED);  // swing is solo: other keys leave its default
    const tolvane_recognition rs = l.recognize(receive(l.decode(AC_KEY_SWING, &st), {}));
    ASSERT_EQ(rs.result, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_EQ(keys_of(rs.matches[0]), std::vector<uint8_t>{AC_KEY_SWING});
    EXPECT_EQ(rs.matches[0].swing, AC_SWING_ON);
    EXPECT_EQ(rs.matches[0].mode, TOLVANE_UNDETERMINED);
    EXPECT_EQ(rs.matches[0].temp, TOLVANE_UNDETERMINED);
  }
}

// Function codes that two functions share tell the key codes of both, and no function.
TEST(RecognizeAc, SharedFunctionCodes) {
  loaded l(REMOTE_CATEGORY_AC, 1,
           ac_pairs_sum_builder()
               .tag(AC_TAG_FUNCTION_CODE,
                    function_codes({{6, 1}, {6, 2}, {6, 3}, {6, 3}, {6, 5}, {6, 6}, {6, 7}}))
               .build());
  const ac_status st = state(0, 0, 10, 3);
  const tolvane_recognition r = l.recognize(receive(l.decode(AC_KEY_TEMP_DOWN, &st), {}));
  ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
  EXPECT_EQ(keys_of(r.matches[0]), (std::vector<uint8_t>{2, 3, 7, 8}));
  EXPECT_EQ(r.matches[0].function, TOLVANE_UNDETERMINED);
  EXPECT_EQ(r.matches[0].temp, 10);
}

// A remote that sets bits the binary does not model (here: the default code differs in bytes
// that no table writes) is still recognised, and the differing bits are counted.
TEST(RecognizeAc, UnmodelledBitsAreCountedNotRefused) {
  loaded plain(REMOTE_CATEGORY_AC, 1, ac_pairs_sum());
  std::vector<uint8_t> other = ac_pairs_sum();
  // The default code of ac_pairs_sum with byte 0 (written by nothing, but summed by the
  // checksum) changed from 0x23 to 0x2C: 4 bits differ.
  const std::string from = default_code({0x23, 0x80, 0x10, 0x05, 0x30, 0x40, 0x00, 0x00});
  const std::string to = default_code({0x2C, 0x80, 0x10, 0x05, 0x30, 0x40, 0x00, 0x00});
  std::string text(other.begin(), other.end());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), to);
  other.assign(text.begin(), text.end());
  loaded extra(REMOTE_CATEGORY_AC, 1, other);
  const ac_status st = state(0, 0, 6, 2);
  const tolvane_recognition r = plain.recognize(receive(extra.decode(AC_KEY_TEMP_UP, &st), {}));
  ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
  EXPECT_EQ(r.matches[0].unmodelled_bits, 4);
  EXPECT_EQ(r.matches[0].temp, 6);
  EXPECT_EQ(r.matches[0].function, 3);
}

// Real remotes send their current mode and temperature in an "off" frame, where the binary
// writes only the power: the frame is recognised as off, and those settings stay undetermined.
TEST(RecognizeAc, OffFrameCarryingTheCurrentState) {
  loaded sender(REMOTE_CATEGORY_AC, 1,
                ac_pairs_sum_builder()
                    .tag(AC_TAG_POWER, table({{1, 0x80}, {1, 0x00, 3, 0x02, 2, 0x19}}))
                    .build());
  loaded l(REMOTE_CATEGORY_AC, 1, ac_pairs_sum());
  const ac_status off = state(1, 0, 0, 0);
  const std::vector<uint16_t> d = sender.decode(AC_KEY_POWER, &off);
  ASSERT_FALSE(d.empty());
  const tolvane_recognition r = l.recognize(receive(d, {}));
  ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
  EXPECT_EQ(r.matches[0].power, AC_POWER_OFF);
  EXPECT_EQ(r.matches[0].function, 1);
  EXPECT_EQ(r.matches[0].mode, TOLVANE_UNDETERMINED);
  EXPECT_EQ(r.matches[0].temp, TOLVANE_UNDETERMINED);
  EXPECT_EQ(r.matches[0].unmodelled_bits, 0);
}

// A different remote's press, random durations and cut frames are no match; a cut frame says so;
// a wrong checksum is no match.
TEST(RecognizeAc, ForeignRandomCutAndBadChecksumAreRefused) {
  std::vector<ac_case> cases = ac_cases();
  const ac_status st = state(0, 0, 5, 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    loaded l(REMOTE_CATEGORY_AC, 1, cases[i].bytes);
    SCOPED_TRACE(cases[i].name);
    for (size_t j = 0; j < cases.size(); ++j) {
      if (j == i) continue;
      loaded other(REMOTE_CATEGORY_AC, 1, cases[j].bytes);
      const std::vector<uint16_t> d = other.decode(AC_KEY_POWER, &st);
      EXPECT_NE(l.recognize(receive(d, {uint32_t(j)})).result, TOLVANE_RECOGNIZE_MATCH)
          << cases[j].name;
    }
    loaded tv(2, 1, read_sample("tv_sub1.bin"));
    EXPECT_NE(l.recognize(receive(tv.decode(3), {})).result, TOLVANE_RECOGNIZE_MATCH);
    std::mt19937 rng{uint32_t(i)};
    for (int trial = 0; trial < 100; ++trial) {
      std::vector<uint32_t> capture(1 + rng() % 600);
      for (uint32_t& v : capture) v = 300 + rng() % 2000;
      EXPECT_NE(l.recognize(capture).result, TOLVANE_RECOGNIZE_MATCH);
    }
    const std::vector<uint16_t> d = l.decode(AC_KEY_MODE, &st);
    for (size_t cut : {size_t(8), d.size() / 5, d.size() / 3}) {
      receiver_model m;
      m.copies_min = m.copies_max = 1;
      const tolvane_recognition r =
          l.recognize(receive(std::vector<uint16_t>(d.begin(), d.begin() + long(cut)), m));
      EXPECT_EQ(r.result, TOLVANE_RECOGNIZE_CUT) << cut;
    }
  }
  // One bit flipped in a checksummed byte of the sample: byte 4 (wind speed) 0x60 for 0xE0 is
  // an unknown speed; byte 3 (written by nothing) flipped changes the sum, so the checksum fails.
  loaded l(REMOTE_CATEGORY_AC, 1, read_sample("ac_sample.bin"));
  std::vector<uint16_t> d = l.decode(AC_KEY_MODE, &st);
  // Lead-in 2, then byte 3's first bit (least significant first) at 2 + 2 * 24.
  const size_t at = 2 + 2 * 24 + 1;
  d[at] = d[at] == 560 ? 1690 : 560;
  EXPECT_EQ(l.recognize(receive(d, {})).result, TOLVANE_RECOGNIZE_NO_MATCH);
}

// ---- exact presses that binaries of odd shapes kept from coming back as themselves ----

namespace {

// A press exactly as sent: the last space runs into a long gap.
std::vector<uint32_t> exact(const std::vector<uint16_t>& d) {
  std::vector<uint32_t> c(d.begin(), d.end());
  if (c.size() % 2 == 0) c.pop_back();
  c.push_back(200000);
  return c;
}

// Whether a key of the match, pressed first on a fresh context in state st, sends d.
bool a_listed_key_sends(const std::vector<uint8_t>& bytes, const tolvane_match& m,
                        const ac_status& st, const std::vector<uint16_t>& d) {
  for (uint8_t k : keys_of(m)) {
    loaded fresh(REMOTE_CATEGORY_AC, 1, bytes);
    if (fresh.decode(k, &st) == d) return true;
  }
  return false;
}

// One frame byte, most significant bit first, no lead-in: the two power entries differ in the
// last bit sent.
ac_binary_builder ac_one_byte_builder() {
  return ac_binary_builder()
      .tag(AC_TAG_ZERO, "500,500")
      .tag(AC_TAG_ONE, "500,900")
      .tag(AC_TAG_POWER, table({{0, 0xA5}, {0, 0xA4}}))
      .tag(AC_TAG_DEFAULT_CODE, default_code({0x00}));
}

// Temperature in byte 1 and wind speed in byte 2 (tables), no mode table, and limits that keep
// heat from writing the low speed and 17 degrees: the handlers read the state's mode limits all
// the same.
ac_binary_builder ac_limits_without_mode_table() {
  std::vector<std::vector<uint8_t>> temps;
  for (uint8_t t = 0; t < 15; ++t) temps.push_back({1, uint8_t(0x10 + t)});
  return ac_small_builder()
      .tag(AC_TAG_POWER, table({{0, 0xA1}, {0, 0x21}}))
      .tag(AC_TAG_TEMP, table(temps))
      .tag(AC_TAG_WIND_SPEED, table({{2, 0x30}, {2, 0x31}, {2, 0x32}, {2, 0x33}}))
      .tag(AC_TAG_MODE_LIMIT_1, "S&1|T&17");
}

struct odd_shape {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<odd_shape> odd_shapes() {
  return {
      // The two bit symbols send the same durations: no bit is told by the capture, and the
      // checksum (an inverted sum) is not computed over bits read as 0.
      {"equal_symbols", ac_base()
                            .tag(AC_TAG_ONE, "500,500")
                            .tag(AC_TAG_CHECKSUM, checksum({{CK_SUM_BYTES_INV, 0, 1, 1, 0}}))
                            .build()},
      {"limits_without_mode_table", ac_limits_without_mode_table().build()},
      // The temperature keys are solo and auto fixes the temperature: a temperature press in
      // auto writes only its function code, and the default code's temperature byte is no
      // temperature's.
      {"solo_temp_fixed_in_auto",
       ac_pairs_sum_builder()
           .tag(AC_TAG_SOLO_FUNCTION, "020304")
           .tag(AC_TAG_DEFAULT_CODE, default_code({0x23, 0x80, 0x0F, 0x05, 0x30, 0x40, 0x00, 0x00}))
           .build()},
      // No end mark and marks alike: the last bit of the last of three copies is read from its
      // mark alone and is not told; the copies before it tell it.
      {"copies_without_end_mark",
       ac_one_byte_builder().tag(AC_TAG_END_MARK, "1").tag(AC_TAG_REPEAT, "3").build()},
      // A lead-in of one duration puts the bits' spaces where the marks are, and symbols of a few
      // microseconds both fit within the tolerance: the closer one is the one sent, as long as
      // no mark excess is wrongly estimated from spaces taken for marks.
      {"odd_lead_in_close_symbols", ac_one_byte_builder()
                                        .tag(AC_TAG_BOOT_CODE, "4500")
                                        .tag(AC_TAG_ZERO, "2,1")
                                        .tag(AC_TAG_ONE, "1,3")
                                        .build()},
  };
}

}  // namespace

// Every key's exact press, in states of both powers, every mode and a spread of temperatures
// and wind speeds (the first press after the open; wind fix stepping to its first position), is
// one press recognised as its key (or a listed key that sends the same
// durations in that state), with its power: the pressed one, or another that a listed key sends
// the same durations with.
TEST(RecognizeAc, ExactPressesOfOddShapesComeBack) {
  for (const odd_shape& c : odd_shapes()) {
    SCOPED_TRACE(c.name);
    uint32_t checked = 0;
    for (uint8_t key : AC_KEYS)
      for (uint32_t power = 0; power < 2; ++power)
        for (uint32_t mode = 0; mode < 5; ++mode)
          for (uint32_t temp : {0u, 1u, 8u})
            for (uint32_t speed : {0u, 1u, 3u}) {
              const ac_status st = state(power, mode, temp, speed, 1);  // wind fix steps
              loaded l(REMOTE_CATEGORY_AC, 1, c.bytes);
              const std::vector<uint16_t> d = l.decode(key, &st);
              if (d.empty()) continue;  // the binary sends nothing for this press
              SCOPED_TRACE("key " + std::to_string(key) + " power " + std::to_string(power) +
                           " mode " + std::to_string(mode) + " temp " + std::to_string(temp) +
                           " speed " + std::to_string(speed));
              const tolvane_recognition r = l.recognize(exact(d));
              ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
              ASSERT_EQ(r.match_count, 1);
              const tolvane_match& m = r.matches[0];
              const std::vector<uint8_t> keys = keys_of(m);
              EXPECT_TRUE(std::find(keys.begin(), keys.end(), key) != keys.end() ||
                          a_listed_key_sends(c.bytes, m, st, d));
              if (m.power != power) {
                ac_status other = st;
                other.power = m.power == TOLVANE_UNDETERMINED ? 1 - power : m.power;
                EXPECT_TRUE(a_listed_key_sends(c.bytes, m, other, d)) << "power " << int(m.power);
              }
              ++checked;
            }
    EXPECT_GT(checked, 100u);
  }
}

// What the presses of these shapes are read as.
TEST(RecognizeAc, ExactPressesOfOddShapesAnswers) {
  const std::vector<odd_shape> shapes = odd_shapes();
  const auto bytes_of = [&](const std::string& name) {
    for (const odd_shape& c : shapes)
      if (name == c.name) return c.bytes;
    return std::vector<uint8_t>{};
  };
  struct answer_case {
    const char* shape;
    uint8_t key;
    ac_status st;
    uint8_t power, temp, speed;
    uint16_t copies;
  };
  constexpr uint8_t U = TOLVANE_UNDETERMINED;
  const std::vector<answer_case> cases = {
      // Every press sends the same durations: the power is not told.
      {"equal_symbols", AC_KEY_POWER, state(0, 0, 0, 0), U, U, U, 1},
      // Heat leaves the low speed and 17 degrees unwritten, and is the only mode that does: the
      // frame tells them all the same. Cool writes them.
      {"limits_without_mode_table", AC_KEY_MODE, state(0, 1, 1, 1), 0, 1, 1, 1},
      {"limits_without_mode_table", AC_KEY_WIND_FIX, state(0, 1, 1, 1, 1), 0, 1, 1, 1},
      {"limits_without_mode_table", AC_KEY_MODE, state(0, 0, 1, 1), 0, 1, 1, 1},
      {"limits_without_mode_table", AC_KEY_MODE, state(0, 1, 5, 2), 0, 5, 2, 1},
      {"limits_without_mode_table", AC_KEY_POWER, state(1, 1, 1, 1), 1, U, U, 1},
      {"solo_temp_fixed_in_auto", AC_KEY_TEMP_UP, state(0, 2, 5, 1), 0, U, U, 1},
      {"copies_without_end_mark", AC_KEY_POWER, state(0, 0, 0, 0), 0, U, U, 3},
      {"copies_without_end_mark", AC_KEY_POWER, state(1, 0, 0, 0), 1, U, U, 3},
      {"odd_lead_in_close_symbols", AC_KEY_POWER, state(0, 0, 0, 0), 0, U, U, 1},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + " key " + std::to_string(c.key));
    loaded l(REMOTE_CATEGORY_AC, 1, bytes_of(c.shape));
    const tolvane_recognition r = l.recognize(exact(l.decode(c.key, &c.st)));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    ASSERT_EQ(r.match_count, 1);
    const tolvane_match& m = r.matches[0];
    const std::vector<uint8_t> keys = keys_of(m);
    EXPECT_NE(std::find(keys.begin(), keys.end(), c.key), keys.end());
    EXPECT_EQ(m.power, c.power);
    EXPECT_EQ(m.temp, c.temp);
    EXPECT_EQ(m.wind_speed, c.speed);
    EXPECT_EQ(m.copies, c.copies);
    EXPECT_EQ(m.frames, 1);
  }
}

// A capture may hold more copies of the frame than the press sends (a held button, or a receiver
// that recorded one more): one press, in the pressed state, with the copies counted. One copy
// of a press sent twice is still that press.
TEST(RecognizeAc, MoreOrFewerCopiesThanThePressSends) {
  loaded l(REMOTE_CATEGORY_AC, 1, ac_two_part_repeat());
  const ac_status st = state(0, 2, 4, 1);
  const std::vector<uint16_t> d = l.decode(AC_KEY_TEMP_UP, &st);  // two copies
  ASSERT_EQ(d.size() % 2, 0u);
  const std::vector<uint16_t> copy(d.begin(), d.begin() + long(d.size() / 2));
  for (uint32_t copies : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    std::vector<uint16_t> sent;
    for (uint32_t c = 0; c < copies; ++c) sent.insert(sent.end(), copy.begin(), copy.end());
    receiver_model m;
    m.copies_min = m.copies_max = 1;
    const tolvane_recognition r = l.recognize(receive(sent, m));
    ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH);
    ASSERT_EQ(r.match_count, 1);
    EXPECT_EQ(r.matches[0].copies, copies);
    EXPECT_EQ(r.matches[0].frames, 1);
    EXPECT_EQ(r.matches[0].mode, 2);
    EXPECT_EQ(r.matches[0].temp, 4);
    EXPECT_EQ(r.matches[0].wind_speed, 1);
  }
  // Two presses a long gap apart: one match over both frames, their copies added.
  receiver_model twice;
  twice.copies_min = twice.copies_max = 2;
  const tolvane_recognition r = l.recognize(receive(d, twice));
  ASSERT_EQ(r.match_count, 1);
  EXPECT_EQ(r.matches[0].frames, 2);
  EXPECT_EQ(r.matches[0].copies, 4);
}

// ---- a held command-typed button ----

namespace {

// A lead frame (lead-in, 8 data bits, an end mark) and, after a 20 ms gap, the repeat frame a
// held button sends again and again: the data bits and the end mark without the lead-in.
std::vector<uint8_t> cmd_lead_and_repeat() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 8400, 4200}};
  d.symbols[1] = {{0, 526, 20000}};
  d.symbols[2] = {{0, 526, 0}};
  d.symbols[3] = {{0, 526, 1574}};
  d.symbols[4] = {{0, 526, 524}};
  d.items = {{1, 0, 0, 0}, {8, 0, 0, 1}, {1, 0, 0, 1}, {8, 0, 0, 1}, {1, 0, 0, 2}};
  d.rows.assign(24, 0);
  for (uint8_t k = 0; k < 24; ++k) d.rows[k] = uint8_t(0x35 + 9 * k);
  return d.build();
}

// Durations of d from its repeat frame on (after the 20 ms gap).
std::vector<uint16_t> repeat_frame(const std::vector<uint16_t>& d) {
  const auto gap = std::find(d.begin(), d.end(), uint16_t(20000));
  return gap == d.end() ? std::vector<uint16_t>{} : std::vector<uint16_t>(gap + 1, d.end());
}

}  // namespace

// A held button: the press, then its repeat frame again, each after a gap like the press's own,
// is that key, with the copies counted (the press and each repeat). The lead frame alone is cut,
// as it was; a repeat of another key, or one after a space too short for a gap, is no match.
TEST(RecognizeCommand, AHeldButtonRepeatsItsLastFrame) {
  const std::vector<uint8_t> bytes = cmd_lead_and_repeat();
  loaded l(2, 1, bytes);
  receiver_model once;
  once.copies_min = once.copies_max = 1;
  for (uint8_t key : {uint8_t(0), uint8_t(5), uint8_t(23)}) {
    SCOPED_TRACE("key " + std::to_string(key));
    const std::vector<uint16_t> d = l.decode(key);
    ASSERT_EQ(d.size() % 2, 1u);
    const std::vector<uint16_t> repeat = repeat_frame(d);
    ASSERT_EQ(repeat.size(), 17u);
    for (uint32_t held : {0u, 1u, 4u}) {
      std::vector<uint16_t> sent = d;
      for (uint32_t h = 0; h < held; ++h) {
        sent.push_back(uint16_t(21000 + 500 * h));
        sent.insert(sent.end(), repeat.begin(), repeat.end());
      }
      once.seed = key + held;
      const tolvane_recognition r = l.recognize(receive(sent, once));
      ASSERT_EQ(r.result, TOLVANE_RECOGNIZE_MATCH) << held;
      ASSERT_EQ(r.match_count, 1);
      EXPECT_EQ(keys_of(r.matches[0]), std::vector<uint8_t>{key});
      EXPECT_EQ(r.matches[0].copies, 1 + held);
    }
    // The lead frame alone.
    const std::vector<uint16_t> lead(d.begin(), d.end() - long(repeat.size()) - 1);
    EXPECT_EQ(l.recognize(receive(lead, once)).result, TOLVANE_RECOGNIZE_CUT);
    // Another key's repeat frame after the press.
    std::vector<uint16_t> other = d;
    const std::vector<uint16_t> foreign =
        repeat_frame(l.decode(uint8_t(key + 1 < 24 ? key + 1 : 0)));
    other.push_back(21000);
    other.insert(other.end(), foreign.begin(), foreign.end());
    EXPECT_EQ(l.recognize(receive(other, once)).result, TOLVANE_RECOGNIZE_NO_MATCH);
    // The repeat frame after a space no gap is.
    std::vector<uint16_t> close = d;
    close.push_back(4000);
    close.insert(close.end(), repeat.begin(), repeat.end());
    EXPECT_EQ(l.recognize(receive(close, once)).result, TOLVANE_RECOGNIZE_NO_MATCH);
  }
}

// ---- the record ----

// copies lies in what was padding before it: the record keeps its size and every other field
// its offset, so that callers built against the earlier header read it alike.
static_assert(sizeof(tolvane_match) == 48);
static_assert(offsetof(tolvane_match, unmodelled_bits) == 34);
static_assert(offsetof(tolvane_match, frames) == 36);
static_assert(offsetof(tolvane_match, copies) == 38);
static_assert(offsetof(tolvane_match, first_frame) == 40);
static_assert(offsetof(tolvane_match, max_deviation_us) == 44);
