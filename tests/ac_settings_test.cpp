// Setting application: pair and bit-field edits, the per-setting appliers and the key handlers.
#include <gtest/gtest.h>

#include "ac_reference.h"
#include "ac_session_fixture.h"

namespace {

// One edit on a small frame. The edit is a flat list: position and value for pairs; start bit, end
// bit and value for bit fields. With add set, the value is added to what the frame holds instead
// of replacing it.
struct edit_case {
  const char* name;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> edit;
  bool add;
  uint8_t want_result;
  // The whole frame is compared, so a change to neighbouring bits or bytes shows up, also when the
  // edit is refused.
  std::vector<uint8_t> want_frame;
};

// Runs either kind of edit through the same checks; bit_field selects the function under test, so
// a table of cases must hold edits of one kind only.
void run_edit_cases(const std::vector<edit_case>& cases, bool bit_field) {
  for (const edit_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit works in place, so each case gets its own copy of the constant frame.
    std::vector<uint8_t> frame = c.frame;
    // The list only borrows the bytes of the case and nothing here releases it. The cast is needed
    // because edit_list holds a pointer to non-const bytes.
    const edit_list list{uint8_t(c.edit.size()), const_cast<uint8_t*>(c.edit.data())};
    const uint8_t result =
        bit_field ? apply_bit_edit(frame.data(), uint8_t(frame.size()), list, 0, c.add)
                  : apply_pair_edit(frame.data(), uint8_t(frame.size()), list, 0, c.add);
    EXPECT_EQ(result, c.want_result);
    EXPECT_EQ(frame, c.want_frame);
  }
}

}  // namespace

// A pair names a byte position and a value. Adding keeps eight bits and carries nothing into the
// next byte: 0xF0 + 0x20 = 0x110 leaves 0x10, and byte 1 stays 0. A position equal to the frame
// size is already outside.
TEST(AcSettings, PairEdit) {
  run_edit_cases(
      {
          {"set", {0x11, 0x22}, {1, 0x7F}, false, DEC_OK, {0x11, 0x7F}},
          {"add wraps", {0xF0, 0x00}, {0, 0x20}, true, DEC_OK, {0x10, 0x00}},
          {"odd length writes nothing", {0x11, 0x22}, {1, 0x7F, 0}, false, DEC_FAIL, {0x11, 0x22}},
          {"position past the frame is skipped",
           {0x11, 0x22},
           {2, 0x7F},
           false,
           DEC_FAIL,
           {0x11, 0x22}},
      },
      false);
}

// Bits are counted from the top bit of byte 0; start belongs to the field and end does not. So (3,
// 6) is the mask 0x1C: 0xFF without it is 0xE3, and 5 placed there is 0x14, which gives 0xF7. The
// field (6, 10) is split: 0x0B is 1011, its 10 goes to the low bits of byte 0 and its 11 to the
// top of byte 1.
TEST(AcSettings, BitEdit) {
  // A field may be at most 8 bits wide and touch at most two bytes, all within the frame. Bits 14
  // to 17 would need a third byte, so that edit fails without writing its first half. Equal start
  // and end inside a byte is an empty field and succeeds unchanged, but an end bit of 0 fails.
  // Adding wraps at the width of the field: 6 + 3 = 9 leaves 1 in three bits.
  run_edit_cases(
      {
          {"start 3 end 6 set 5", {0xFF, 0x00}, {3, 6, 5}, false, DEC_OK, {0xF7, 0x00}},
          {"start 3 end 6 set 5 on zero", {0x00}, {3, 6, 5}, false, DEC_OK, {0x14}},
          {"across two bytes", {0xA5, 0x5A}, {6, 10, 0x0B}, false, DEC_OK, {0xA6, 0xDA}},
          {"value cut to the width", {0x00, 0x00}, {6, 10, 0xFF}, false, DEC_OK, {0x03, 0xC0}},
          {"whole byte", {0x00, 0x00}, {8, 16, 0x3C}, false, DEC_OK, {0x00, 0x3C}},
          // A 3-bit field (bits 5..3 of byte 0) holding 6, plus 3, holds 1.
          {"add wraps in one byte", {0xF7}, {2, 5, 3}, true, DEC_OK, {0xCF}},
          // A 4-bit field holding 0xE (low two bits of byte 0, top two of byte 1), plus 3.
          {"add wraps across two bytes", {0xA7, 0x9A}, {6, 10, 3}, true, DEC_OK, {0xA4, 0x5A}},
          {"start 9 end 8: first byte after the last",
           {0xA5, 0x5A},
           {9, 8, 1},
           false,
           DEC_FAIL,
           {0xA5, 0x5A}},
          {"start equal to end", {0xA5, 0x5A}, {5, 5, 0xFF}, false, DEC_OK, {0xA5, 0x5A}},
          {"length not a multiple of 3", {0xA5}, {0, 8, 1, 0}, false, DEC_FAIL, {0xA5}},
          {"end bit 0", {0xA5}, {0, 0, 1}, false, DEC_FAIL, {0xA5}},
          {"wider than 8 bits", {0x00, 0x00}, {4, 14, 1}, false, DEC_FAIL, {0x00, 0x00}},
          {"over three bytes", {0, 0, 0}, {4, 20, 1}, false, DEC_FAIL, {0, 0, 0}},
          {"past the frame", {0x00, 0x00}, {16, 20, 1}, false, DEC_FAIL, {0x00, 0x00}},
          {"ending past the frame", {0x00, 0x00}, {14, 18, 0xF}, false, DEC_FAIL, {0x00, 0x00}},
      },
      true);
}

// A setting without any table counts as nothing to do, not as an error, so each applier returns
// DEC_OK and the frame keeps its bytes.
TEST(AcSettings, AppliersWithoutTablesWriteNothing) {
  ac_session f;
  f.set_frame({0xA5, 0x5A});
  EXPECT_EQ(apply_power(f.s, 0), DEC_OK);
  EXPECT_EQ(apply_mode(f.s, 2), DEC_OK);
  EXPECT_EQ(apply_temp(f.s, 3), DEC_OK);
  EXPECT_EQ(apply_wind_speed(f.s, 1), DEC_OK);
  EXPECT_EQ(apply_wind_dir(f.s, 1), DEC_OK);
  EXPECT_EQ(apply_function_code(f.s, ACF_MODE), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0xA5, 0x5A}));
}

// Once a table is given, an empty entry means the value is not available, and the mode,
// temperature, wind speed and wind direction appliers report that. Power and function code treat
// it as nothing to write.
TEST(AcSettings, EmptyEntryFailsExceptPowerAndFunctionCode) {
  ac_session f;
  f.set_frame({0xA5, 0x5A});
  ac_session::fill(f.p.power_table, {{0, 1}});  // entry 1 empty
  ac_session::fill(f.p.mode_table, {{0, 1}});
  ac_session::fill(f.p.temp_table, {{0, 1}});
  // In form 1 the entry's values overwrite the frame.
  f.p.temp_table.form = 1;
  ac_session::fill(f.p.wind_speed_table, {{0, 1}});
  // Both swing entries exist and the second is empty, so index 1 tests an empty entry and index 2
  // an index outside the table.
  f.fill_swing(f.p.swing_table, {{0, 1}, {}});
  ac_session::fill_codes(f.p.function_code_table, {{ACF_POWER, {0, 1}}});
  EXPECT_EQ(apply_power(f.s, 1), DEC_OK);
  EXPECT_EQ(apply_mode(f.s, 1), DEC_FAIL);
  EXPECT_EQ(apply_temp(f.s, 1), DEC_FAIL);
  EXPECT_EQ(apply_wind_speed(f.s, 1), DEC_FAIL);
  EXPECT_EQ(apply_wind_dir(f.s, 1), DEC_FAIL);
  EXPECT_EQ(apply_wind_dir(f.s, 2), DEC_FAIL);  // at the table's count
  EXPECT_EQ(apply_function_code(f.s, ACF_MODE), DEC_OK);
  // A known key without a code succeeds, as the line above shows, but 0 and 8 are outside the
  // range of keys and fail.
  EXPECT_EQ(apply_function_code(f.s, 0), DEC_FAIL);
  EXPECT_EQ(apply_function_code(f.s, 8), DEC_FAIL);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0xA5, 0x5A}));
}

// The two tables write different bytes, the pair to byte 0 and the field (8, 16) to byte 1, so the
// frame shows which one was used.
TEST(AcSettings, PairTableWinsOverBitFieldTable) {
  ac_session f;
  f.set_frame({0x00, 0x00});
  ac_session::fill(f.p.mode_table, {{}, {0, 0x11}});
  ac_session::fill(f.p.mode_bit_table, {{}, {8, 16, 0x22}});
  EXPECT_EQ(apply_mode(f.s, 1), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x11, 0x00}));

  // The entries stay filled; len alone decides whether the table counts as given.
  f.p.mode_table.len = 0;  // the bit-field table is used only without a pair table
  f.set_frame({0x00, 0x00});
  EXPECT_EQ(apply_mode(f.s, 1), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x00, 0x22}));
}

// The entry holds three pairs: (0, 1), (2, 3) and (0, 4). The first and the last hit the same
// byte, so the 0x04 there proves that the edits run front to back.
TEST(AcSettings, EveryEditOfAnEntryInOrder) {
  ac_session f;
  f.set_frame({0x00, 0x00, 0x00});
  ac_session::fill(f.p.wind_speed_table, {{0, 1, 2, 3, 0, 4}});
  EXPECT_EQ(apply_wind_speed(f.s, 0), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x04, 0x00, 0x03}));
}

// The edit functions refuse such a list with DEC_FAIL, but the appliers do not pass that on. Their
// status covers a missing entry, not a list that is present and malformed.
TEST(AcSettings, MalformedListWritesNothingButSucceeds) {
  ac_session f;
  f.set_frame({0xA5, 0x5A});
  ac_session::fill(f.p.mode_table, {{0, 1, 1}});               // odd: pairs
  ac_session::fill(f.p.wind_speed_bit_table, {{0, 8, 1, 8}});  // not a multiple of 3
  EXPECT_EQ(apply_mode(f.s, 0), DEC_OK);
  EXPECT_EQ(apply_wind_speed(f.s, 0), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0xA5, 0x5A}));
}

// Positions 7 and 255 lie outside the two bytes. The valid pair stands between them, so a bad edit
// must neither stop the list nor undo the others.
TEST(AcSettings, EditsOutsideTheFrameAreSkippedTheOthersApplied) {
  ac_session f;
  f.set_frame({0x00, 0x00});
  ac_session::fill(f.p.mode_table, {{7, 0xEE, 1, 0x11, 255, 0xEE}});
  EXPECT_EQ(apply_mode(f.s, 0), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x00, 0x11}));
}

// The form decides how an entry is used: 0 adds its value to the frame, 1 overwrites, and other
// forms write nothing and still succeed. On the field (8, 12), the top nibble of byte 1, form 0
// turns 5 into 5 + 4 = 9 and so 0x50 into 0x90, while form 1 stores 4 and gives 0x40.
TEST(AcSettings, TemperatureForms) {
  struct form_case {
    uint8_t form;
    bool bit_field;
    std::vector<uint8_t> want;
  };
  const form_case cases[] = {
      {0, false, {0x15, 0x50}},  // delta: 0x10 + 5
      {1, false, {0x05, 0x50}},  // table: overwritten
      {2, false, {0x10, 0x50}},  // other forms: no edit
      {0, true, {0x10, 0x90}},   // delta on the top nibble of byte 1: 5 + 4
      {1, true, {0x10, 0x40}},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << int(c.form) << " bits " << c.bit_field);
    ac_session f;
    f.set_frame({0x10, 0x50});
    // Only the chosen table is filled. The bit-field cases depend on the pair table being absent,
    // since it would win otherwise.
    ac_temp_table& t = c.bit_field ? f.p.temp_bit_table : f.p.temp_table;
    if (c.bit_field) {
      ac_session::fill(t, {{}, {}, {}, {8, 12, 4}});
    } else {
      ac_session::fill(t, {{}, {}, {}, {0, 5}});
    }
    t.form = c.form;
    EXPECT_EQ(apply_temp(f.s, 3), DEC_OK);
    EXPECT_EQ(f.frame(), c.want);
  }
}

// The query and the applier differ on purpose in what they look at: a code that exists only in the
// bit-field table is reported as present, yet it is not written while a pair table is given.
TEST(AcSettings, HasFunctionCodeLooksAtBothTables) {
  ac_session f;
  EXPECT_FALSE(has_function_code(f.p, ACF_SWING));
  ac_session::fill_codes(f.p.function_code_table, {{ACF_MODE, {0, 1}}});
  ac_session::fill_codes(f.p.function_code_bit_table, {{ACF_SWING, {0, 8, 1}}});
  EXPECT_TRUE(has_function_code(f.p, ACF_MODE));
  EXPECT_TRUE(has_function_code(f.p, ACF_SWING));  // although the pair table is given
  EXPECT_FALSE(has_function_code(f.p, ACF_WIND_FIX));
  EXPECT_FALSE(has_function_code(f.p, 0));
  EXPECT_FALSE(has_function_code(f.p, 8));

  // apply_function_code uses the pair table alone when it is given.
  f.set_frame({0x00});
  // ACF_SWING has no entry in the pair table, so nothing is written and the call succeeds. Its
  // bit-field code would have turned the frame into 0x01.
  EXPECT_EQ(apply_function_code(f.s, ACF_SWING), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x00}));
}

TEST(AcSettings, PowerHandlerAlwaysSucceeds) {
  ac_session f;
  f.set_frame({0x00});
  ac_session::fill(f.p.power_table, {{0, 0xA5}, {0, 0xA4}});
  // The first field of the status is the power value and picks the entry; 1 selects the pair that
  // writes 0xA4.
  const ac_status st{1, 0, 0, 0, 0, {}, 0};
  // The key passed is not the power key: this handler writes the power setting for other keys too.
  EXPECT_EQ(handle_power(f.s, st, ACF_MODE), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0xA4}));
}

// The mode handler returns what writing the mode returns, whatever key was pressed.
TEST(AcSettings, ModeHandlerFailsEveryKeyOnAnEmptyEntry) {
  ac_session f;
  f.set_frame({0x00});
  ac_session::fill(f.p.mode_table, {{0, 1}});
  // The third field is the mode. Mode 1 has no edits, because only entry 0 was filled.
  const ac_status st{0, 0, 1, 0, 0, {}, 0};
  // The loop relies on the key codes being consecutive from ACF_POWER to ACF_WIND_FIX.
  for (uint8_t fn = ACF_POWER; fn <= ACF_WIND_FIX; ++fn)
    EXPECT_EQ(handle_mode(f.s, st, fn), DEC_FAIL) << "fn " << int(fn);
}

// A setting that cannot be written fails only its own keys; for the others it is skipped.
TEST(AcSettings, FixedAndBannedSettingsFailOnlyTheirOwnKeys) {
  enum limit { temp_fixed, temp_banned, temp_entry_empty, speed_fixed, speed_banned };
  struct limit_case {
    const char* name;
    limit what;
    // Selects the handler under test and with it the keys that count as its own: the two
    // temperature keys, or the wind speed key.
    bool temp_setting;
  };
  const limit_case cases[] = {
      {"fixed temperature", temp_fixed, true},
      {"banned temperature", temp_banned, true},
      {"empty temperature entry", temp_entry_empty, true},
      {"fixed wind speed", speed_fixed, false},
      {"banned wind speed", speed_banned, false},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_session f;
    f.set_frame({0x00, 0x00});
    ac_session::fill(f.p.temp_table, {{}, {}, {}});
    f.p.temp_table.form = 1;
    // Temperature 2 has a real edit. In the fixed and banned cases a handler that ignored the
    // limit would therefore write 0x22 and be noticed.
    f.p.temp_table.entry[2] = heap_list({0, 0x22});
    ac_session::fill(f.p.wind_speed_table, {{}, {1, 0x33}});
    // Limits are kept per mode, and the status below asks for mode 3, so only this element
    // matters.
    mode_limit& l = f.p.mode_limits[3];
    switch (c.what) {
      case temp_fixed:
        l.temp_fixed = 1;
        break;
      case temp_banned:
        // The banned value sits in the second place, so the check has to search the list up to its
        // count and not just look at the first element.
        l.banned_temps[1] = 2, l.banned_temp_cnt = 2;
        break;
      case temp_entry_empty:
        break;
      case speed_fixed:
        l.speed_fixed = 1;
        break;
      case speed_banned:
        // Speed 1 is the one the status asks for, and its entry holds a real edit to byte 1.
        l.banned_speeds[0] = 1, l.banned_speed_cnt = 1;
        break;
    }
    // An empty entry is hit by asking for temperature 1 instead of 2.
    const ac_status st{0, c.what == temp_entry_empty ? 1u : 2u, 3, 0, 1, {}, 0};
    // One session serves all the keys. That works because no call is expected to write to the
    // frame, which is checked after the loop.
    for (uint8_t fn = ACF_POWER; fn <= ACF_WIND_FIX; ++fn) {
      SCOPED_TRACE(testing::Message() << "fn " << int(fn));
      // The user's own key must report that the setting could not be changed; for another key the
      // same obstacle must not block the whole command.
      const bool own =
          c.temp_setting ? (fn == ACF_TEMP_UP || fn == ACF_TEMP_DOWN) : fn == ACF_WIND_SPEED;
      const uint8_t want = own ? DEC_FAIL : DEC_OK;
      EXPECT_EQ(c.temp_setting ? handle_temp(f.s, st, fn) : handle_wind_speed(f.s, st, fn), want);
    }
    // The setting was never written: the default bits stay.
    EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x00, 0x00}));
  }
}

// The counterpart of the test above, with the same mode, temperature and speed but no limit that
// applies: temperature 2 writes 0x22 to byte 0 and speed 1 writes 0x33 to byte 1.
TEST(AcSettings, AllowedSettingsAreWritten) {
  ac_session f;
  f.set_frame({0x00, 0x00});
  ac_session::fill(f.p.temp_table, {{}, {}, {0, 0x22}});
  f.p.temp_table.form = 1;
  ac_session::fill(f.p.wind_speed_table, {{}, {1, 0x33}});
  f.p.mode_limits[3].banned_temps[0] = 5;  // a banned list that does not hold 2
  f.p.mode_limits[3].banned_temp_cnt = 1;
  const ac_status st{0, 2, 3, 0, 1, {}, 0};
  EXPECT_EQ(handle_temp(f.s, st, ACF_TEMP_UP), DEC_OK);
  EXPECT_EQ(handle_wind_speed(f.s, st, ACF_WIND_SPEED), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x22, 0x33}));
}

// Entry 0 is the swinging state and the entries after it are the fixed positions. With three
// entries the wind-fix key therefore alternates between 1 and 2 and never lands on 0.
TEST(AcSettings, WindFixStepsThroughTheFixedPositions) {
  ac_session f;
  f.set_frame({0x00});
  f.fill_swing(f.p.swing_table, {{0, 0x10}, {0, 0x11}, {0, 0x12}});  // swing_count 3
  f.p.change_wind_direction = 1;
  const ac_status st{};
  struct step {
    uint8_t fn;
    uint8_t want_index;
  };
  // The swing key sends entry 0 but does not reset the stepping: the last fixed position was 1, so
  // the next wind-fix press gives 2 and the one after that wraps to 1.
  const step steps[] = {{ACF_WIND_FIX, 1}, {ACF_WIND_FIX, 2}, {ACF_WIND_FIX, 1},
                        {ACF_SWING, 0},    {ACF_WIND_FIX, 2}, {ACF_WIND_FIX, 1}};
  for (const step& x : steps) {
    EXPECT_EQ(handle_wind_dir(f.s, st, x.fn), DEC_OK);
    EXPECT_EQ(f.p.wind_dir_index, x.want_index);
    // Entry i writes 0x10 + i, so the frame shows which entry was really sent, independently of
    // the stored index.
    EXPECT_EQ(f.frame()[0], 0x10 + x.want_index);
  }
}

// Without change_wind_direction the wind-fix key does not step. The index stays at 0 and that
// entry is still written.
TEST(AcSettings, WindFixWithoutChangeSendsTheCurrentPosition) {
  ac_session f;
  f.set_frame({0x00});
  f.fill_swing(f.p.swing_table, {{0, 0x10}, {0, 0x11}, {0, 0x12}});
  const ac_status st{};
  EXPECT_EQ(handle_wind_dir(f.s, st, ACF_WIND_FIX), DEC_OK);  // right after loading: entry 0
  EXPECT_EQ(f.p.wind_dir_index, 0);
  EXPECT_EQ(f.frame()[0], 0x10);
}

// Stepping needs swing type 1 and more than one position. The cases break one condition at a time,
// while change_wind_direction is set so that it cannot be the reason for standing still.
TEST(AcSettings, WindFixNeverStepsWithoutSeveralPositions) {
  struct no_step_case {
    int32_t swing_type;
    uint8_t swing_count;
  };
  for (const no_step_case& c :
       {no_step_case{0, 3}, no_step_case{2, 3}, no_step_case{1, 1}, no_step_case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.swing_type << " count " << int(c.swing_count));
    ac_session f;
    f.set_frame({0x00});
    f.fill_swing(f.p.swing_table, {{0, 0x10}, {0, 0x11}, {0, 0x12}});
    // Type and count are overwritten after fill_swing, because that helper sets the count itself.
    // The table keeps its three entries, so index 2 remains valid.
    f.p.swing_type = c.swing_type;
    f.p.swing_count = c.swing_count;
    f.p.change_wind_direction = 1;
    // Starting from 2 makes an unwanted step or a reset to 0 visible in both the index and the
    // frame.
    f.p.wind_dir_index = 2;
    EXPECT_EQ(handle_wind_dir(f.s, ac_status{}, ACF_WIND_FIX), DEC_OK);
    EXPECT_EQ(f.p.wind_dir_index, 2);
    EXPECT_EQ(f.frame()[0], 0x12);
  }
}

// An index past the table fails the direction keys unless they have a function code, and is
// ignored for every other key.
TEST(AcSettings, WindDirectionIndexPastTheTable) {
  for (bool with_code : {false, true}) {
    SCOPED_TRACE(with_code ? "with function codes" : "without function codes");
    ac_session f;
    f.set_frame({0x00});
    f.fill_swing(f.p.swing_table, {{0, 0x10}, {0, 0x11}});
    f.p.swing_count = 4;  // more positions than the table holds
    // From here the next step leads to index 3, which swing_count 4 allows but the two entries of
    // the table do not.
    f.p.wind_dir_position = 2;
    f.p.change_wind_direction = 1;
    // With a code for the key, the missing table entry is no failure, since the key can still be
    // sent by its function code.
    if (with_code)
      ac_session::fill_codes(f.p.function_code_table,
                             {{ACF_WIND_FIX, {0, 1}}, {ACF_SWING, {0, 1}}});
    EXPECT_EQ(handle_wind_dir(f.s, ac_status{}, ACF_WIND_FIX), with_code ? DEC_OK : DEC_FAIL);
    // The step is recorded even when the key fails, so the index stays out of range for the next
    // call with ACF_MODE, which has to tolerate it.
    EXPECT_EQ(f.p.wind_dir_index, 3);
    EXPECT_EQ(handle_wind_dir(f.s, ac_status{}, ACF_MODE), DEC_OK);
    f.p.swing_table.count = 0;  // now even the swing entry 0 is past the table
    EXPECT_EQ(handle_wind_dir(f.s, ac_status{}, ACF_SWING), with_code ? DEC_OK : DEC_FAIL);
    // The handler only accepts the function code and does not write it: the code's pair (0, 1)
    // would have left 0x01 here.
    EXPECT_EQ(f.frame()[0], 0x00);
    f.p.swing_table.count = 2;  // the release frees as many entries as the table counts
  }
}
