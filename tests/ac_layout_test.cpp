// The press layout prepared at the end of a parse against the walk that finds bit counts and
// delay codes at every press: both must send the same durations, count, messages and untouched
// tail of ir_time, over binaries built with every shape the timing tags allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_frame.h"
#include "captured_ctx.h"
#include "press.h"
#include "reference.h"
#include "session.h"

namespace {

constexpr uint16_t UNTOUCHED = 0xBEEF;

struct rng_picker {
  std::mt19937 rng;
  uint32_t operator()(uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
  }
  bool one_in(uint32_t n) { return (*this)(1, n) == 1; }
};

std::string hex_byte(uint32_t v) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", unsigned(v & 0xFFu));
  return text;
}

// A comma list of n durations.
std::string durations_text(rng_picker& pick, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += (i != 0 ? "," : "") + std::to_string(pick(1, 65535));
  return out;
}

// A position for a delay code or a bit count: mostly inside the frame, now and then -1 (after
// the last byte, or the last byte), another negative number, or past the frame.
int32_t position(rng_picker& pick, uint32_t len) {
  switch (pick(0, 9)) {
    case 0:
      return -1;
    case 1:
      return -int32_t(pick(2, 40));
    case 2:
      return int32_t(len + pick(0, 3));
    case 3:
      return int32_t(pick(250, 300));
    default:
      return int32_t(pick(0, len - 1));
  }
}

// A binary with random timing tags: lead-ins of 0 to 18 durations, up to 18 delay codes of 0 to
// 10 durations anywhere (several at one byte, -1 once or more, outside the frame), up to 18 bit
// counts of 0 to 20 bits or more, in order or not, both bit orders, the end mark or not, and
// repeats from none to many, over frames of 1 to 255 bytes.
std::vector<uint8_t> random_binary(uint32_t seed) {
  rng_picker pick{std::mt19937(seed)};
  const uint32_t len = pick.one_in(8) ? pick(100, 255) : pick(1, 40);
  std::string code = hex_byte(len);
  for (uint32_t i = 0; i < len; ++i) code += hex_byte(pick(0, 255));
  ac_binary_builder b;
  b.tag(AC_TAG_ZERO, std::to_string(pick(1, 999)) + "," + std::to_string(pick(1, 999)))
      .tag(AC_TAG_ONE, std::to_string(pick(1, 999)) + "," + std::to_string(pick(1, 999)))
      .tag(AC_TAG_POWER, "0200A50200A4")
      .tag(AC_TAG_DEFAULT_CODE, code);
  if (!pick.one_in(5)) b.tag(AC_TAG_BOOT_CODE, durations_text(pick, pick(1, 18)));
  if (!pick.one_in(3)) b.tag(AC_TAG_BIT_ORDER, std::to_string(pick(0, 2)));
  if (!pick.one_in(3)) b.tag(AC_TAG_END_MARK, std::to_string(pick(0, 3)));
  if (!pick.one_in(3)) {
    const uint32_t r = pick(0, 5);
    b.tag(AC_TAG_REPEAT, std::to_string(r < 3 ? r : r == 3 ? pick(3, 40) : pick(41, 3000)));
  }
  if (!pick.one_in(3)) {
    std::string delays;
    const uint32_t n = pick.one_in(6) ? pick(16, 18) : pick(1, 4);
    int32_t shared = position(pick, len);  // several codes often share a byte
    for (uint32_t i = 0; i < n; ++i) {
      if (!pick.one_in(3)) shared = position(pick, len);
      delays +=
          (i != 0 ? "|" : "") + std::to_string(shared) + "&" + durations_text(pick, pick(0, 10));
    }
    b.tag(AC_TAG_DELAY_CODE, delays);
  }
  if (!pick.one_in(3)) {
    std::string counts;
    const uint32_t n = pick.one_in(6) ? pick(15, 18) : pick(1, 4);
    int32_t at = -1;
    for (uint32_t i = 0; i < n; ++i) {
      // Mostly ascending, now and then anywhere (out of order or repeated).
      at = pick.one_in(4) ? position(pick, len) : at + int32_t(pick(1, 3));
      const uint32_t bits = pick.one_in(6) ? pick(17, 300) : pick(0, 16);
      counts += (i != 0 ? "|" : "") + std::to_string(at) + "&" + std::to_string(bits);
    }
    b.tag(AC_TAG_BIT_NUM, counts);
  }
  return b.build();
}

// A session opened from bytes, its messages collected.
struct opened {
  message_capture messages;
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  std::vector<uint16_t> ir_time = std::vector<uint16_t>(IR_TIME_CAPACITY, UNTOUCHED);
  bool reference = false;  // pressed by the reference model

  explicit opened(const std::vector<uint8_t>& bytes) {
    s->diag = DIAG_FILE;
    s->diag_file = messages.file;
    EXPECT_EQ(session_open_binary(*s, 1, 1, bytes.data(), uint16_t(bytes.size())), DEC_OK);
    (void)messages.take();
  }
  ~opened() { session_close(*s); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;

  // One frame_to_timings over the given frame bytes, with ir_time filled with `fill` first.
  uint16_t press(const std::vector<uint8_t>& frame, uint16_t fill) {
    std::fill(ir_time.begin(), ir_time.end(), fill);
    if (!frame.empty()) std::copy(frame.begin(), frame.end(), s->ac_frame);
    s->ac->ir_time = ir_time.data();
    return reference ? reference_frame_to_timings(*s) : frame_to_timings(*s);
  }
};

// Opens bytes twice, presses one by the reference model, and both over the same frames
// (all ones, then random bytes) into arrays filled alike: the durations, the count, the messages
// and the rest of the array must agree. Sets `prepared` when the layout was used, and `pieces`
// to the pieces it holds.
void compare_presses(const std::vector<uint8_t>& bytes, uint32_t seed, bool& prepared,
                     uint32_t& pieces) {
  opened fast(bytes);
  opened walked(bytes);
  ASSERT_TRUE(fast.s->loaded);
  walked.reference = true;
  const uint8_t len = fast.s->ac_frame_len;
  // Every press that fits is laid out (the layout has room for any binary); of one that does not
  // fit the plan knows it, and every press says so and sends nothing.
  const uint32_t length = ac_press_length(*fast.s->ac, len);
  prepared = length <= IR_TIME_CAPACITY;
  ASSERT_EQ(fast.s->ac->layout_plan.too_long, prepared ? 0 : 1) << "press length " << length;
  pieces = fast.s->ac->layout_plan.op_count;

  rng_picker pick{std::mt19937(seed)};
  for (uint16_t press = 0; press < 3; ++press) {
    std::vector<uint8_t> frame(len);
    for (uint8_t& v : frame) v = uint8_t(press == 0 ? 0xFF : pick(0, 255));
    const uint16_t got = fast.press(frame, press);
    const uint16_t want = walked.press(frame, press);
    ASSERT_EQ(got, want) << "press " << press;
    ASSERT_EQ(fast.s->ac->time_count, walked.s->ac->time_count);
    ASSERT_EQ(fast.ir_time, walked.ir_time) << "press " << press;
    ASSERT_EQ(fast.messages.take(), walked.messages.take());
    ASSERT_EQ(uint32_t(got), prepared ? length : 0u);
  }
}

}  // namespace

TEST(AcLayout, PreparedLayoutSendsWhatTheWalkSends) {
  uint32_t prepared = 0;
  uint32_t too_long = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    bool used = false;
    uint32_t pieces = 0;
    compare_presses(random_binary(seed), seed, used, pieces);
    if (HasFatalFailure()) return;
    prepared += used ? 1 : 0;
    too_long += used ? 0 : 1;
  }
  EXPECT_GT(prepared, 700u);
  EXPECT_GT(too_long, 20u);
}

// Shapes at the edges: the most pieces a layout holds, presses of exactly IR_TIME_CAPACITY
// durations (block copies must not reach past them) and one more.
TEST(AcLayout, ShapesAtTheLimits) {
  // 80 bytes, a 16-duration lead-in, 3 bits in bytes 1, 5, ..., 61 and a delay code after bytes
  // 3, 7, ..., 63: runs, short bytes and fixed durations alternate: 67 pieces and the stop.
  std::string bit_counts;
  std::string delays;
  for (int i = 0; i < 16; ++i) {
    bit_counts += (i != 0 ? "|" : "") + std::to_string(4 * i + 1) + "&3";
    delays += (i != 0 ? "|" : "") + std::to_string(4 * i + 3) + "&1,2,3,4,5,6,7,8";
  }
  const auto lead_in = [](int n) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += (i != 1 ? "," : "") + std::to_string(1000 + i);
    return t;
  };
  // A default code of len bytes 0xAA.
  const auto code = [](uint32_t len) { return hex_byte(len) + std::string(2 * len, 'A'); };
  struct shape {
    const char* what;
    ac_binary_builder binary;
    bool prepared;
    uint32_t pieces;  // the stop included; 0 when not prepared
  };
  const std::vector<shape> shapes = {
      {"most pieces",
       ac_base()
           .tag(AC_TAG_DEFAULT_CODE, code(80))
           .tag(AC_TAG_BOOT_CODE, lead_in(16))
           .tag(AC_TAG_BIT_NUM, bit_counts)
           .tag(AC_TAG_DELAY_CODE, delays),
       true, 68},
      {"2048 durations, the end mark last",  // 15 + 127 * 16 + 1
       ac_base().tag(AC_TAG_DEFAULT_CODE, code(127)).tag(AC_TAG_BOOT_CODE, lead_in(15)), true, 0},
      {"2048 durations, a 1-bit byte last",  // 14 + 127 * 16 + 2, no end mark
       ac_base()
           .tag(AC_TAG_DEFAULT_CODE, code(128))
           .tag(AC_TAG_BOOT_CODE, lead_in(14))
           .tag(AC_TAG_BIT_NUM, "-1&1")
           .tag(AC_TAG_END_MARK, "1"),
       true, 0},
      {"2048 durations in 4 repeats",  // (1 + 31 * 16 + 14 + 1) * 4
       ac_base()
           .tag(AC_TAG_DEFAULT_CODE, code(32))
           .tag(AC_TAG_BOOT_CODE, "9000")
           .tag(AC_TAG_BIT_NUM, "-1&7")
           .tag(AC_TAG_REPEAT, "4"),
       true, 0},
      {"2049 durations",
       ac_base().tag(AC_TAG_DEFAULT_CODE, code(127)).tag(AC_TAG_BOOT_CODE, lead_in(16)), false, 0},
      {"a lead-in alone, no end mark",
       ac_base()
           .tag(AC_TAG_DEFAULT_CODE, "00")
           .tag(AC_TAG_BOOT_CODE, "7,8,9")
           .tag(AC_TAG_END_MARK, "1"),
       true, 0},
  };
  for (const shape& sh : shapes) {
    SCOPED_TRACE(sh.what);
    bool prepared = false;
    uint32_t pieces = 0;
    compare_presses(sh.binary.build(), 7, prepared, pieces);
    if (HasFatalFailure()) return;
    EXPECT_EQ(prepared, sh.prepared);
    if (sh.pieces != 0) {
      EXPECT_EQ(pieces, sh.pieces);
    }
  }
}

// The whole key press through the session: the layout is what the parse prepared, and the frame
// is the one the setting edits made.
TEST(AcLayout, KeyPressesOfPreparedAndWalkedSessionsAgree) {
  uint32_t sent = 0;  // presses that sent something
  const ac_status state = {AC_POWER_ON, 8, AC_MODE_COOL, AC_SWING_ON, AC_WIND_SPEED_AUTO,
                           {0, 0, 0},   0};
  for (uint32_t seed = 2000; seed <= 2300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<uint8_t> bytes = random_binary(seed);
    opened fast(bytes);
    opened walked(bytes);
    for (uint8_t key : {0, 1}) {
      std::vector<uint16_t> a(IR_TIME_CAPACITY, UNTOUCHED);
      std::vector<uint16_t> b(IR_TIME_CAPACITY, UNTOUCHED);
      const uint16_t n = session_decode(*fast.s, key, a.data(), &state);
      ASSERT_EQ(n, reference_session_decode(*walked.s, key, b.data(), &state));
      sent += n != 0 ? 1 : 0;
      ASSERT_EQ(a, b);
      ASSERT_EQ(fast.messages.take(), walked.messages.take());
    }
  }
  EXPECT_GT(sent, 300u);
}

// A press whose frame no longer has the length the layout was made for sends nothing: the plan
// is the only way a press is written. The reference model sends what the plan sends.
TEST(AcLayout, OtherFrameLengthsSendNothing) {
  const std::vector<uint8_t> bytes = ac_base()
                                         .tag(AC_TAG_BOOT_CODE, "9000,4500")
                                         .tag(AC_TAG_DELAY_CODE, "0&650,20000")
                                         .tag(AC_TAG_BIT_NUM, "-1&4")
                                         .build();
  opened t(bytes);
  ASSERT_EQ(t.s->ac->layout_plan.too_long, 0);
  ASSERT_EQ(t.s->ac->layout_plan.frame_len, 2);
  // The lead-in, 0x5A, its delay code, the low 4 bits of 0xA5 (0101), the end mark.
  std::vector<uint16_t> want = {9000, 4500};
  for (char c : std::string("01011010"
                            "0101"))
    want.insert(want.end(), {500, uint16_t(c == '1' ? 900 : 500)});
  want.insert(want.begin() + 2 + 16, {650, 20000});
  want.push_back(500);
  ASSERT_EQ(t.press({0x5A, 0xA5}, UNTOUCHED), want.size());
  EXPECT_EQ(std::vector<uint16_t>(t.ir_time.begin(), t.ir_time.begin() + long(want.size())), want);
  EXPECT_EQ(t.ir_time[want.size()], UNTOUCHED);
  // One byte only: nothing, and nothing written.
  t.s->ac_frame_len = 1;
  EXPECT_EQ(t.press({0x5A}, UNTOUCHED), 0);
  EXPECT_EQ(t.ir_time[0], UNTOUCHED);
  t.s->ac_frame_len = 2;
  // The reference model sends the same.
  t.reference = true;
  ASSERT_EQ(t.press({0x5A, 0xA5}, UNTOUCHED), want.size());
  EXPECT_EQ(std::vector<uint16_t>(t.ir_time.begin(), t.ir_time.begin() + long(want.size())), want);
}
