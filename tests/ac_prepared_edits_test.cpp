// AC setting edits prepared at the parse: the ops of every kind of edit list against the plain
// walk, and whole key presses of generated binaries with and without the prepared edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_session_fixture.h"
#include "captured_ctx.h"
#include "reference.h"
#include "session.h"
#include "test_files.h"

namespace {

using bytes = std::vector<uint8_t>;

// ---- One list: its ops against the walk ----

// A frame of n bytes that differ from one another and from one case to the next.
bytes frame_of(uint32_t n, uint32_t seed) {
  bytes out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(seed * 37u + i * 101u + (seed >> 3));
  return out;
}

// The frame after the temperature entry `list` is prepared and run as ops, in the table form
// (set) or the delta form (add) of a pair or bit-field table, next to the frame after the plain
// walk of the same list.
struct list_outcome {
  bytes prepared;
  bytes walked;
};
list_outcome run_list(const bytes& list, bool pairs, bool add, const bytes& frame) {
  ac_session f;
  f.default_code(frame);
  f.set_frame(frame);
  ac_temp_table& t = pairs ? f.p.temp_table : f.p.temp_bit_table;
  t.len = 1;
  t.form = add ? 0 : 1;
  t.entry[0] = heap_list(list);
  EXPECT_TRUE(prepare_edits(f.s));
  EXPECT_EQ(f.p.edit_plan.temp_add, add ? 1 : 0);
  list_outcome out;
  bytes copy = frame;
  if (add) {
    run_add_span(f.p.edit_plan, f.p.edit_plan.temp[0], copy.data());
  } else {
    run_set_span(f.p.edit_plan, f.p.edit_plan.temp[0], copy.data());
  }
  out.prepared = copy;
  EXPECT_EQ(apply_temp(f.s, 0), DEC_OK);
  out.walked = f.frame();
  return out;
}

// Every field a triple can name over a frame of three bytes (and past it), set and added, with
// values that overflow every width: the ops write what the walk writes, bit for bit, including
// the fields the walk skips (outside the frame, wider than 8 bits, across three bytes, an end
// of 0, a start after the end).
TEST(AcPreparedEdits, EveryBitFieldAsTheWalkWritesIt) {
  uint32_t seed = 0;
  for (uint32_t s = 0; s <= 34; ++s) {
    for (uint32_t e = 0; e <= 34; ++e) {
      for (uint8_t v : {0x00, 0x01, 0x05, 0x7F, 0xA6, 0xFF}) {
        for (bool add : {false, true}) {
          SCOPED_TRACE(testing::Message() << "field [" << s << ", " << e << ") value " << int(v)
                                          << (add ? " added" : " set"));
          const list_outcome o =
              run_list({uint8_t(s), uint8_t(e), v}, false, add, frame_of(3, ++seed));
          ASSERT_EQ(o.prepared, o.walked);
        }
      }
    }
  }
}

// Lists of several edits, some on the same bytes or overlapping fields, odd lengths and
// positions outside the frame, pairs and triples, set and added.
TEST(AcPreparedEdits, ListsAsTheWalkWritesThem) {
  struct list_case {
    const char* what;
    bool pairs;
    bytes list;
  };
  const list_case cases[] = {
      {"pairs on one byte, the later wins", true, {1, 0x10, 1, 0x22, 0, 0x05}},
      {"a pair past the frame is skipped", true, {4, 0x10, 2, 0x33}},
      {"an odd pair list writes nothing", true, {0, 0x10, 1}},
      {"pairs that overflow when added", true, {0, 0xF0, 0, 0x20, 3, 0x81}},
      {"fields that overlap in one byte", false, {0, 4, 0x9, 2, 6, 0x3, 4, 8, 0xF}},
      {"a field across two bytes and one inside the second", false, {6, 10, 0x0B, 8, 12, 0x7}},
      {"fields across bytes that carry when added", false, {4, 12, 0xF1, 12, 20, 0x99}},
      {"a field past the frame between two that fit", false, {0, 3, 5, 30, 34, 1, 28, 32, 9}},
      {"a triple list of 4 bytes writes nothing", false, {0, 3, 5, 1}},
      {"an empty field and a field ending at bit 0", false, {5, 5, 1, 0, 0, 1, 8, 9, 1}},
  };
  uint32_t seed = 100;
  for (const list_case& c : cases) {
    for (bool add : {false, true}) {
      for (uint32_t n : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << (add ? ", added" : ", set") << ", frame of " << n);
        const list_outcome o = run_list(c.list, c.pairs, add, frame_of(n, ++seed));
        EXPECT_EQ(o.prepared, o.walked);
      }
    }
  }
}

// A temperature table of a form other than the two a parse gives (only a record filled by hand
// has one) writes nothing, while an empty entry still fails the temperature keys: prepared, the
// same.
TEST(AcPreparedEdits, TemperatureOfAnotherFormWritesNothing) {
  for (uint8_t form : {2, 7}) {
    for (uint8_t temp : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "form " << int(form) << ", temperature " << int(temp));
      press_result results[2];
      for (int prepared = 0; prepared < 2; ++prepared) {
        ac_session f;
        f.symbols({500, 500}, {500, 900});
        f.default_code({0x12, 0x34});
        f.p.temp_table.len = 1;
        f.p.temp_table.form = form;
        f.p.temp_table.entry[0] = heap_list({0, 0x55});  // entry 3 stays empty
        ac_status st{};
        st.temp = temp;
        results[prepared] = prepared != 0 ? press(f, 2, st) : reference_press(f, 2, st);
        EXPECT_EQ(results[prepared].count, temp == 0 ? 33 : 0);
      }
      EXPECT_EQ(results[1].durations, results[0].durations);
      EXPECT_EQ(results[1].durations,
                (temp == 0 ? msb_durations({0x12, 0x34}, {500, 500}, {500, 900})
                           : std::vector<uint16_t>{}));
    }
  }
}

// ---- Whole key presses of generated binaries ----

std::string hex(const bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t x : b) {
    out += digits[x >> 4];
    out += digits[x & 15];
  }
  return out;
}

// A table value: one length byte and the bytes of each segment.
std::string segments(const std::vector<bytes>& entries) {
  bytes out;
  for (const bytes& e : entries) {
    out.push_back(uint8_t(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return hex(out);
}

struct generator {
  std::mt19937 rng;
  explicit generator(uint32_t seed) : rng(seed) {}

  uint32_t below(uint32_t n) { return n == 0 ? 0 : uint32_t(rng() % n); }
  bool one_in(uint32_t n) { return below(n) == 0; }
  uint8_t byte() { return uint8_t(rng()); }

  // A pair, mostly inside the frame.
  void pair(bytes& out, uint32_t frame_len) {
    out.push_back(one_in(8) ? byte() : uint8_t(below(frame_len)));
    out.push_back(byte());
  }
  // A triple, mostly a field of 1 to 8 bits that starts inside the frame (and may run past
  // it); otherwise any start and end.
  void triple(bytes& out, uint32_t frame_len) {
    if (one_in(6)) {
      out.insert(out.end(), {byte(), uint8_t(below(8 * frame_len + 12)), byte()});
      return;
    }
    const uint32_t s = below(8 * frame_len);
    const uint32_t w = 1 + below(one_in(10) ? 12 : 8);
    out.insert(out.end(), {uint8_t(s), uint8_t(s + w), byte()});
  }
  // An edit list of 0 to 3 edits; now and then a byte too many.
  bytes list(bool pairs, uint32_t frame_len) {
    bytes out;
    const uint32_t n = below(4);
    for (uint32_t i = 0; i < n; ++i) {
      if (pairs) {
        pair(out, frame_len);
      } else {
        triple(out, frame_len);
      }
    }
    if (one_in(12)) out.push_back(byte());
    return out;
  }
  std::vector<bytes> lists(uint32_t n, bool pairs, uint32_t frame_len) {
    std::vector<bytes> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(one_in(10) ? bytes{} : list(pairs, frame_len));
    return out;
  }
  // The temperature value: the delta form (one segment, whose edits the parse multiplies by
  // the temperature index), or the table form.
  std::string temperature(bool pairs, uint32_t frame_len) {
    if (one_in(2)) {
      bytes edits = list(pairs, frame_len);
      if (edits.empty()) edits = list(pairs, frame_len);
      bytes value = {uint8_t(edits.size())};
      value.insert(value.end(), edits.begin(), edits.end());
      return hex(value);
    }
    return segments(lists(2 + below(14), pairs, frame_len));
  }
  // Function codes: segments of a length byte, an id and the edits; now and then an id outside
  // 1 to 7 (the parse prints a message for it and skips it).
  std::string function_codes(bool pairs, uint32_t frame_len) {
    bytes out;
    const uint32_t n = 1 + below(7);
    for (uint32_t i = 0; i < n; ++i) {
      const bytes edits = list(pairs, frame_len);
      out.push_back(uint8_t(1 + edits.size()));
      out.push_back(one_in(15) ? uint8_t(8 + below(3)) : uint8_t(1 + below(7)));
      out.insert(out.end(), edits.begin(), edits.end());
    }
    return hex(out);
  }
  std::string mode_limit() {
    static const char* const limits[] = {
        "NA",          "S",          "T", "S|T",      "S&0,3",         "T&30",
        "S&1|T&20,24", "t&16,17,18", "s", "S&2,1|T&", "T&19,22,25,28", "x"};
    return limits[below(sizeof(limits) / sizeof(limits[0]))];
  }

  // A binary with a frame of 1 to 24 bytes and every setting in a pair table, a bit-field table,
  // both or neither.
  ac_binary_builder binary() {
    const uint32_t frame_len = one_in(8) ? 1 + below(3) : 1 + below(24);
    bytes code = {uint8_t(frame_len)};
    for (uint32_t i = 0; i < frame_len; ++i) code.push_back(byte());
    ac_binary_builder b;
    b.tag(AC_TAG_ZERO, "500,500").tag(AC_TAG_ONE, "500,900").tag(AC_TAG_DEFAULT_CODE, hex(code));
    // Which tables a setting has: 0 none, 1 pairs, 2 bit fields, 3 both.
    auto tables = [&]() { return below(one_in(5) ? 4 : 3); };
    if (!one_in(6)) b.tag(AC_TAG_POWER, segments(lists(2, true, frame_len)));
    const uint32_t modes = tables();
    if (modes & 1) b.tag(AC_TAG_MODE, segments(lists(5, true, frame_len)));
    if (modes & 2) b.tag(AC_TAG_MODE_BITS, segments(lists(5, false, frame_len)));
    const uint32_t speeds = tables();
    if (speeds & 1) b.tag(AC_TAG_WIND_SPEED, segments(lists(4, true, frame_len)));
    if (speeds & 2) b.tag(AC_TAG_WIND_SPEED_BITS, segments(lists(4, false, frame_len)));
    const uint32_t temps = tables();
    if (temps & 1) b.tag(AC_TAG_TEMP, temperature(true, frame_len));
    if (temps & 2) b.tag(AC_TAG_TEMP_BITS, temperature(false, frame_len));
    // Wind direction: absent swing info (2 positions), a list of positions (up to past the
    // prepared room), or the single characters that turn the swing tables off.
    uint32_t positions = 2;
    switch (below(8)) {
      case 0:
        b.tag(AC_TAG_SWING_INFO, "0");
        break;
      case 1:
        b.tag(AC_TAG_SWING_INFO, one_in(2) ? "1" : "x");
        break;
      case 2:
      case 3:
      case 4: {
        positions = one_in(10) ? 17 + below(4) : 1 + below(9);
        std::string info = "0";
        for (uint32_t i = 1; i < positions; ++i) info += "," + std::to_string(i);
        b.tag(AC_TAG_SWING_INFO, info);
        break;
      }
      default:
        break;
    }
    const uint32_t swings = tables();
    // A table may hold fewer entries than the positions.
    const uint32_t given = one_in(5) ? below(positions + 1) : positions;
    if (swings & 1) b.tag(AC_TAG_SWING, segments(lists(given, true, frame_len)));
    if (swings & 2) b.tag(AC_TAG_SWING_BITS, segments(lists(given, false, frame_len)));
    const uint32_t fns = tables();
    if (fns & 1) b.tag(AC_TAG_FUNCTION_CODE, function_codes(true, frame_len));
    if (fns & 2) b.tag(AC_TAG_FUNCTION_CODE_BITS, function_codes(false, frame_len));
    if (one_in(3)) {
      bytes solo;
      const uint32_t n = below(4);
      solo.push_back(uint8_t(one_in(6) ? n + 2 : n));  // a count past the ids given, now and then
      for (uint32_t i = 0; i < n; ++i) solo.push_back(uint8_t(1 + below(8)));
      b.tag(AC_TAG_SOLO_FUNCTION, hex(solo));
    }
    for (uint16_t tag = AC_TAG_MODE_LIMIT_0; tag <= AC_TAG_MODE_LIMIT_4; ++tag)
      if (one_in(3)) b.tag(tag, mode_limit());
    if (one_in(3))
      b.tag(AC_TAG_CHECKSUM, hex({4, 1, 0, uint8_t(frame_len - 1), uint8_t(frame_len - 1)}));
    return b;
  }

  ac_status state() {
    ac_status st{};
    st.power = one_in(5) ? 1 : 0;
    st.mode = below(5);
    st.temp = below(15);
    st.wind_dir = below(2);
    st.wind_speed = below(4);
    st.change_wind_direction = uint8_t(below(2));
    return st;
  }
};

// A session opened from the bytes of a binary, its messages collected.
struct opened {
  message_capture log;
  std::unique_ptr<dec_session> owner = std::make_unique<dec_session>();
  dec_session& s = *owner;
  uint8_t result;
  bool reference = false;  // its presses are the reference model's

  explicit opened(const bytes& binary) {
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
    result = session_open_binary(s, REMOTE_CATEGORY_AC, 1, binary.data(), uint16_t(binary.size()));
  }
  ~opened() { (void)session_close(s); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;
};

// What a press left: its count, the whole array, the messages, the frame and the wind position.
struct press_outcome {
  uint16_t count;
  std::vector<uint16_t> ir_time;
  std::string log;
  bytes frame;
  uint8_t position;
  uint8_t index;
};
press_outcome press(opened& o, uint8_t key_code, const ac_status& st, bool null_ir_time) {
  press_outcome r;
  r.ir_time.assign(IR_TIME_CAPACITY, IR_TIME_UNTOUCHED);
  uint16_t* const ir_time = null_ir_time ? nullptr : r.ir_time.data();
  r.count = o.reference ? reference_session_decode(o.s, key_code, ir_time, &st)
                        : session_decode(o.s, key_code, ir_time, &st);
  r.log = o.log.take();
  r.frame.assign(o.s.ac_frame, o.s.ac_frame + o.s.ac_frame_len);
  r.position = o.s.ac->wind_dir_position;
  r.index = o.s.ac->wind_dir_index;
  return r;
}

// Every key code (and two past the last) with many states, and runs of the wind-direction keys
// with change_wind_direction both ways, on binaries of every shape: the session with the
// prepared edits sends exactly what the session that walks the lists sends, and leaves the same
// frame, messages and wind-direction position.
TEST(AcPreparedEdits, KeyPressesOfGeneratedBinariesMatchThePlainWalk) {
  uint32_t prepared = 0;
  uint32_t beyond_window = 0;    // prepared with more ops than the stack window holds
  uint32_t many_directions = 0;  // with more wind-direction entries than the stack window
  uint32_t sent = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    generator g(seed);
    const bytes binary = g.binary().build();
    opened fast(binary);
    opened plain(binary);
    ASSERT_EQ(fast.result, plain.result);
    ASSERT_EQ(fast.log.take(), plain.log.take());
    if (fast.result != DEC_OK) continue;
    ++prepared;
    beyond_window += fast.s.ac->edit_plan.op_count > AC_EDIT_OP_WINDOW ? 1 : 0;
    many_directions += fast.s.ac->edit_plan.dir_count > AC_DIR_WINDOW ? 1 : 0;
    plain.reference = true;
    for (uint32_t i = 0; i < 120; ++i) {
      ac_status st = g.state();
      uint8_t key = uint8_t(g.below(16));
      if (i % 30 >= 20) {  // a run of the direction keys, mostly wind fix
        key = g.one_in(4) ? 10 : 11;
        st.power = 0;
      }
      const bool null_ir_time = g.one_in(40);
      SCOPED_TRACE(testing::Message() << "press " << i << ", key " << int(key));
      const press_outcome want = press(plain, key, st, null_ir_time);
      const press_outcome got = press(fast, key, st, null_ir_time);
      ASSERT_EQ(got.count, want.count);
      ASSERT_EQ(got.ir_time, want.ir_time);
      ASSERT_EQ(got.log, want.log);
      ASSERT_EQ(got.frame, want.frame);
      ASSERT_EQ(got.position, want.position);
      ASSERT_EQ(got.index, want.index);
      sent += want.count != 0 ? 1 : 0;
    }
  }
  // Most binaries open, some of them counted before their ops were made, and many presses send
  // something.
  EXPECT_GT(prepared, 500u);
  EXPECT_GT(beyond_window, 20u);
  EXPECT_GT(many_directions, 5u);
  EXPECT_GT(sent, 25000u);
}

// The bundled air-conditioner samples and the benchmark corpus are prepared, and every key with
// many states sends what the plain walk sends.
TEST(AcPreparedEdits, SamplesAndCorpusMatchThePlainWalk) {
  const char* const files[] = {"samples/ac_sample.bin",          "samples/ac_bitfield.bin",
                               "bench/corpus/ac_short14.bin",    "bench/corpus/ac_twice13.bin",
                               "bench/corpus/ac_nibbles10.bin",  "bench/corpus/ac_long21.bin",
                               "bench/corpus/ac_sections35.bin", "bench/corpus/ac_bits36.bin"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const bytes binary = read_bytes(std::string(TOLVANE_SOURCE_DIR) + "/" + name);
    ASSERT_FALSE(binary.empty());
    opened fast(binary);
    opened plain(binary);
    ASSERT_EQ(fast.result, DEC_OK);
    ASSERT_EQ(plain.result, DEC_OK);
    plain.reference = true;
    generator g(7);
    for (uint32_t i = 0; i < 400; ++i) {
      const ac_status st = g.state();
      const uint8_t key = uint8_t(i % 14);
      const press_outcome want = press(plain, key, st, false);
      const press_outcome got = press(fast, key, st, false);
      ASSERT_EQ(got.count, want.count) << "press " << i;
      ASSERT_EQ(got.ir_time, want.ir_time) << "press " << i;
      ASSERT_EQ(got.frame, want.frame) << "press " << i;
      ASSERT_EQ(got.position, want.position) << "press " << i;
    }
  }
}

// An open prepares the edits for the frame of the binary; a close drops them.
TEST(AcPreparedEdits, MadeByTheOpenAndDroppedByTheClose) {
  opened o(ac_base().build());
  ASSERT_EQ(o.result, DEC_OK);
  EXPECT_EQ(o.s.ac->edit_plan.frame_len, 2);
  const ac_status st{};
  const press_outcome first = press(o, 0, st, false);
  EXPECT_EQ(first.count, 33);
  EXPECT_EQ(first.frame, (bytes{0xA5, 0x5A}));
  (void)session_close(o.s);
  EXPECT_EQ(o.s.ac, nullptr) << "the close drops the record with its prepared forms";
}

}  // namespace
