// AC key dispatch: key codes to functions, the all-settings, solo and power-only paths, and
// whole key presses from a loaded binary.
#include <gtest/gtest.h>

#include "ac_builder.h"
#include "ac_reference.h"
#include "ac_session_fixture.h"
#include "captured_ctx.h"

namespace {

constexpr symbol_time ZERO = {500, 500};
constexpr symbol_time ONE = {500, 900};

// A frame of one byte per setting, so that a frame shows at once what a key press wrote:
//   0 power 0x10 + p, 1 mode 0x20 + m, 2 wind speed 0x30 + s, 3 wind direction 0x40 + i,
//   4 temperature 0x50 + t, 5 function code 0x60 + f, 6 the byte sum of bytes 0 to 5.
// The default code holds 0x01 to 0x06 (and its sum), the bits left when nothing is written.
const std::vector<uint8_t> DEFAULT_CODE = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x15};

struct ac_remote : ac_session {
  ac_remote() {
    symbols(ZERO, ONE);
    default_code(DEFAULT_CODE);
    fill(p.power_table, {{0, 0x10}, {0, 0x11}});
    fill(p.mode_table, {{1, 0x20}, {1, 0x21}, {1, 0x22}, {1, 0x23}, {1, 0x24}});
    fill(p.wind_speed_table, {{2, 0x30}, {2, 0x31}, {2, 0x32}, {2, 0x33}});
    fill_swing(p.swing_table, {{3, 0x40}, {3, 0x41}, {3, 0x42}});
    p.temp_table.len = 1;
    p.temp_table.form = 1;
    for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t)
      p.temp_table.entry[t] = heap_list({4, uint8_t(0x50 + t)});
    p.function_code_table.len = 1;
    for (uint8_t f = ACF_POWER; f <= ACF_WIND_FIX; ++f)
      p.function_code_table.code[f - 1] = heap_list({5, uint8_t(0x60 + f)});
    checksums({range_rule(CK_SUM_BYTES, 0, 6, 6)});
  }
};

// The frame with its checksum byte filled in.
std::vector<uint8_t> with_sum(std::vector<uint8_t> frame) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 6; ++i) sum = uint8_t(sum + frame[i]);
  frame[6] = sum;
  return frame;
}
// Every setting written, and the function code of fn.
std::vector<uint8_t> full_frame(const ac_status& st, uint8_t dir_index, uint8_t fn) {
  return with_sum({uint8_t(0x10 + st.power), uint8_t(0x20 + st.mode), uint8_t(0x30 + st.wind_speed),
                   uint8_t(0x40 + dir_index), uint8_t(0x50 + st.temp), uint8_t(0x60 + fn), 0});
}

// The press succeeds with the durations of exactly this frame, and nothing after them.
void expect_press(ac_session& f, uint8_t key, const ac_status& st,
                  const std::vector<uint8_t>& want_frame) {
  const press_result r = press(f, key, st);
  EXPECT_EQ(r.count, 7 * 16 + 1);
  EXPECT_EQ(r.durations, msb_durations(want_frame, ZERO, ONE));
  EXPECT_TRUE(r.tail_untouched);
  EXPECT_EQ(f.frame(), want_frame);
}

void expect_no_durations(ac_session& f, uint8_t key, const ac_status& st) {
  const press_result r = press(f, key, st);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.tail_untouched);
}

struct key_case {
  uint8_t key;
  uint8_t fn;
};
const key_case AC_KEYS[] = {
    {0, ACF_POWER},     {1, ACF_MODE},       {2, ACF_TEMP_UP}, {3, ACF_TEMP_DOWN}, {7, ACF_TEMP_UP},
    {8, ACF_TEMP_DOWN}, {9, ACF_WIND_SPEED}, {10, ACF_SWING},  {11, ACF_WIND_FIX},
};

constexpr ac_status STATE = {0, 9, 3, 0, 2, {}, 0};  // power on, 25 degrees, mode 3, speed 2

// A wind-direction key and the swing table entry its press sends.
struct dir_step {
  uint8_t key;
  uint8_t entry;
};
const dir_step DIR_STEPS[] = {{11, 1}, {11, 2}, {10, 0}, {11, 1}, {11, 2}};

}  // namespace

TEST(AcDispatch, KeyCodesAndHandlerTable) {
  for (unsigned key = 0; key < 256; ++key) {
    uint8_t want = 0;
    for (const key_case& k : AC_KEYS)
      if (k.key == key) want = k.fn;
    EXPECT_EQ(ac_fn_of_key(uint8_t(key)), want) << "key " << key;
  }
  const ac_key_handler want_handlers[AC_FN_COUNT] = {
      handle_power,      handle_mode,     handle_temp,    handle_temp,
      handle_wind_speed, handle_wind_dir, handle_wind_dir};
  for (uint8_t fn = ACF_POWER; fn <= ACF_WIND_FIX; ++fn)
    EXPECT_EQ(AC_KEY_HANDLERS[fn - 1], want_handlers[fn - 1]) << "fn " << int(fn);
}

TEST(AcDispatch, UnsupportedKeyCodes) {
  for (uint8_t key : {4, 5, 6, 12, 13, 255}) {
    SCOPED_TRACE(testing::Message() << "key " << int(key));
    ac_remote f;
    f.capture();
    expect_no_durations(f, key, STATE);
    EXPECT_EQ(f.messages(), "unsupported key_code\n");
  }
}

TEST(AcDispatch, EmptyDefaultCode) {
  ac_session f;
  f.capture();
  expect_no_durations(f, 0, STATE);
  EXPECT_EQ(f.messages(), "\ndefault code is empty\n");
}

// Without solo functions every key writes power, mode, wind speed, wind direction and
// temperature, then its own function code and the checksum.
TEST(AcDispatch, EveryKeyWritesTheWholeState) {
  for (const key_case& k : AC_KEYS) {
    SCOPED_TRACE(testing::Message() << "key " << int(k.key));
    ac_remote f;
    f.capture();
    expect_press(f, k.key, STATE, full_frame(STATE, 0, k.fn));
    EXPECT_EQ(f.messages(), "");
  }
}

// With power 1 only the power setting joins the default code, also in a disabled mode.
TEST(AcDispatch, PowerOnlyPath) {
  for (const key_case& k : AC_KEYS) {
    SCOPED_TRACE(testing::Message() << "key " << int(k.key));
    ac_remote f;
    f.p.mode_limits[STATE.mode].enabled = 0;
    f.p.mode_limits[STATE.mode].temp_fixed = 1;
    ac_status st = STATE;
    st.power = 1;
    expect_press(f, k.key, st, with_sum({0x11, 0x02, 0x03, 0x04, 0x05, uint8_t(0x60 + k.fn), 0}));
  }
}

TEST(AcDispatch, DisabledModeYieldsNothing) {
  for (const key_case& k : AC_KEYS) {
    SCOPED_TRACE(testing::Message() << "key " << int(k.key));
    ac_remote f;
    f.capture();
    f.p.mode_limits[STATE.mode].enabled = 0;
    expect_no_durations(f, k.key, STATE);
    EXPECT_EQ(f.messages(), "");
  }
}

// A solo key sends its own setting alone; every other key leaves the solo setting's default bits.
TEST(AcDispatch, SoloSwing) {
  ac_remote f;
  f.p.solo_mask = 1u << (ACF_SWING - 1);
  expect_press(f, 10, STATE, with_sum({0x01, 0x02, 0x03, 0x40, 0x05, 0x60 + ACF_SWING, 0}));
  expect_press(f, 1, STATE, with_sum({0x10, 0x23, 0x32, 0x04, 0x59, 0x60 + ACF_MODE, 0}));
  expect_press(f, 11, STATE, with_sum({0x10, 0x23, 0x32, 0x04, 0x59, 0x60 + ACF_WIND_FIX, 0}));
}

// The temperature step runs only when neither temperature function is solo.
TEST(AcDispatch, SoloTempUpOnly) {
  ac_remote f;
  f.p.solo_mask = 1u << (ACF_TEMP_UP - 1);
  expect_press(f, 3, STATE, with_sum({0x10, 0x23, 0x32, 0x40, 0x05, 0x60 + ACF_TEMP_DOWN, 0}));
  expect_press(f, 2, STATE, with_sum({0x01, 0x02, 0x03, 0x04, 0x59, 0x60 + ACF_TEMP_UP, 0}));
}

TEST(AcDispatch, SoloHandlerFailureIsIgnored) {
  ac_remote f;
  f.p.solo_mask = 1u << (ACF_TEMP_UP - 1);
  f.p.mode_limits[STATE.mode].temp_fixed = 1;
  expect_press(f, 2, STATE, with_sum({0x01, 0x02, 0x03, 0x04, 0x05, 0x60 + ACF_TEMP_UP, 0}));
}

// A setting that cannot be written ends the press of its own keys with nothing written to
// ir_time; the other keys send the default code's bits for it.
TEST(AcDispatch, FixedAndBannedSettingsPerKey) {
  enum limit { temp_fixed, temp_banned, speed_fixed, speed_banned };
  for (limit what : {temp_fixed, temp_banned, speed_fixed, speed_banned}) {
    for (const key_case& k : AC_KEYS) {
      SCOPED_TRACE(testing::Message() << "limit " << int(what) << " key " << int(k.key));
      ac_remote f;
      mode_limit& l = f.p.mode_limits[STATE.mode];
      const bool temp = what == temp_fixed || what == temp_banned;
      switch (what) {
        case temp_fixed:
          l.temp_fixed = 1;
          break;
        case temp_banned:
          l.banned_temps[0] = uint8_t(STATE.temp), l.banned_temp_cnt = 1;
          break;
        case speed_fixed:
          l.speed_fixed = 1;
          break;
        case speed_banned:
          l.banned_speeds[0] = uint8_t(STATE.wind_speed), l.banned_speed_cnt = 1;
      }
      const bool own =
          temp ? (k.fn == ACF_TEMP_UP || k.fn == ACF_TEMP_DOWN) : k.fn == ACF_WIND_SPEED;
      if (own) {
        expect_no_durations(f, k.key, STATE);
        continue;
      }
      std::vector<uint8_t> want = full_frame(STATE, 0, k.fn);
      if (temp) {
        want[4] = DEFAULT_CODE[4];
      } else {
        want[2] = DEFAULT_CODE[2];
      }
      expect_press(f, k.key, STATE, with_sum(want));
    }
  }
}

// The mode handler fails whatever key is pressed when the mode's entry is empty.
TEST(AcDispatch, EmptyModeEntryFailsEveryKey) {
  for (const key_case& k : AC_KEYS) {
    SCOPED_TRACE(testing::Message() << "key " << int(k.key));
    ac_remote f;
    std::free(f.p.mode_table.entry[STATE.mode].data);
    f.p.mode_table.entry[STATE.mode] = edit_list{};
    expect_no_durations(f, k.key, STATE);
  }
}

TEST(AcDispatch, WindDirectionStepsAcrossPresses) {
  ac_remote f;  // swing_count 3: the swing position 0 and the fixed positions 1 and 2
  ac_status st = STATE;
  st.change_wind_direction = 1;
  for (const dir_step& x : DIR_STEPS) {
    SCOPED_TRACE(testing::Message() << "key " << int(x.key));
    expect_press(f, x.key, st, full_frame(st, x.entry, ac_fn_of_key(x.key)));
  }
  // Without change_wind_direction the fixed key sends the current position again.
  st.change_wind_direction = 0;
  expect_press(f, 11, st, full_frame(st, 2, ACF_WIND_FIX));
  // Other keys send the last index too.
  expect_press(f, 1, st, full_frame(st, 2, ACF_MODE));
}

// The whole key press from a binary of 91 bytes: zero 500,500, one 500,900, a power table with
// entry 0 (0, 0xA5) and entry 1 (0, 0xA4), and the default code 0x00, 0x5A.
TEST(AcDispatch, WholeKeyPressFromABinary) {
  const std::vector<uint8_t> bytes = ac_binary_builder()
                                         .tag(AC_TAG_ZERO, "500,500")
                                         .tag(AC_TAG_ONE, "500,900")
                                         .tag(AC_TAG_POWER, "0200A50200A4")
                                         .tag(AC_TAG_DEFAULT_CODE, "02005A")
                                         .build();
  ASSERT_EQ(bytes.size(), 91u);
  EXPECT_EQ(bytes[0], 29);
  const auto offset = [&](int index) { return bytes[1 + 2 * index] | bytes[2 + 2 * index] << 8; };
  EXPECT_EQ(offset(1), 0x0000);  // tag 2
  EXPECT_EQ(offset(2), 0x0007);  // tag 3
  EXPECT_EQ(offset(7), 0x000E);  // tag 21
  EXPECT_EQ(offset(8), 0x001A);  // tag 22
  EXPECT_EQ(offset(0), 0xFFFF);  // tag 1, absent

  captured_ctx printed;
  tolvane_ctx* ctx = printed.ctx;
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, bytes.data(), uint16_t(bytes.size())), 0);
  EXPECT_EQ(printed.take(),
            "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\nAC parse done\n");

  const std::vector<uint16_t> want_on = {
      500, 900, 500, 500, 500, 900, 500, 500, 500, 500, 500, 900, 500, 500, 500, 900,  // 0xA5
      500, 500, 500, 900, 500, 500, 500, 900, 500, 900, 500, 500, 500, 900, 500, 500,  // 0x5A
      500};
  struct power_case {
    uint32_t power;
    std::vector<uint16_t> want;
  };
  const power_case cases[] = {
      {0, want_on},
      {1, msb_durations({0xA4, 0x5A}, ZERO, ONE)},
  };
  for (const power_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "power " << c.power);
    ac_status st{};
    st.power = c.power;
    std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, IR_TIME_UNTOUCHED);
    const uint16_t n = tolvane_decode(ctx, 0, ir_time.data(), &st);
    ASSERT_EQ(n, 33);
    EXPECT_EQ(std::vector<uint16_t>(ir_time.begin(), ir_time.begin() + n), c.want);
    EXPECT_EQ(ir_time[n], IR_TIME_UNTOUCHED);
  }
  tolvane_close(ctx);
}

// The same stepping, loaded from tags: swing information with three positions, a swing table,
// function codes and a checksum.
TEST(AcDispatch, WindDirectionFromABinary) {
  const std::vector<uint8_t> bytes =
      ac_binary_builder()
          .tag(AC_TAG_ZERO, "1,2")
          .tag(AC_TAG_ONE, "3,4")
          .tag(AC_TAG_DEFAULT_CODE, "03000000")
          .tag(AC_TAG_SWING_INFO, "0,1,2")
          .tag(AC_TAG_SWING, "020040020041020042")        // byte 0: 0x40 + entry
          .tag(AC_TAG_FUNCTION_CODE, "0306010603070107")  // swing (1, 6), fix (1, 7)
          .tag(AC_TAG_CHECKSUM, "0401000202")             // byte 2 = byte 0 + byte 1
          .build();
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, bytes.data(), uint16_t(bytes.size())), 0);
  ac_status st{};
  st.change_wind_direction = 1;
  for (const dir_step& x : DIR_STEPS) {
    SCOPED_TRACE(testing::Message() << "key " << int(x.key));
    const uint8_t code = x.key == 10 ? 0x06 : 0x07;
    const std::vector<uint8_t> frame = {uint8_t(0x40 + x.entry), code,
                                        uint8_t(0x40 + x.entry + code)};
    std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, IR_TIME_UNTOUCHED);
    const uint16_t n = tolvane_decode(ctx, x.key, ir_time.data(), &st);
    EXPECT_EQ(std::vector<uint16_t>(ir_time.begin(), ir_time.begin() + n),
              msb_durations(frame, symbol_time{1, 2}, symbol_time{3, 4}));
  }
  tolvane_close(ctx);
  tolvane_ctx_free(ctx);
}

// A press whose durations would not fit the array yields nothing, with one message.
TEST(AcDispatch, PressTooLongForTheArray) {
  ac_remote f;
  f.capture();
  f.p.repeat_count = 19;  // 19 * 113 = 2147 durations
  EXPECT_EQ(press(f, 0, STATE).count, 0);
  EXPECT_EQ(f.messages(), "time index exceeded\n");
  f.p.repeat_count = 18;  // 2034 durations fit
  EXPECT_EQ(press(f, 0, STATE).count, 18 * 113);
}
