// AC capability queries: modes, wind speeds and temperature range per mode, swing type and
// wind-direction positions, mode limits and solo functions, and the calls that are refused.
#include <gtest/gtest.h>

#include <functional>

#include "ac_builder.h"
#include "ac_session_fixture.h"

namespace {

// None of the results expected in these tests equals 0xA7, so a byte the query left alone cannot
// pass for an answer.
constexpr uint8_t UNWRITTEN = 0xA7;  // what an out byte holds when the query wrote nothing

// EXPECT_EQ does not stop the test, so a refused query is reported here and UNWRITTEN is returned,
// which then fails the caller's comparison as well.
uint8_t modes_of(const dec_session& s) {
  uint8_t out = UNWRITTEN;
  EXPECT_EQ(ac_supported_modes(s, &out), DEC_OK);
  return out;
}
uint8_t speeds_of(const dec_session& s, uint8_t mode) {
  uint8_t out = UNWRITTEN;
  EXPECT_EQ(ac_supported_wind_speeds(s, mode, &out), DEC_OK);
  return out;
}
// Both ends start as UNWRITTEN, so a query that returns DEC_OK but fills in one end shows up in
// the compared pair.
std::pair<uint8_t, uint8_t> range_of(const dec_session& s, uint8_t mode) {
  uint8_t lo = UNWRITTEN;
  uint8_t hi = UNWRITTEN;
  EXPECT_EQ(ac_temperature_range(s, mode, &lo, &hi), DEC_OK);
  return {lo, hi};
}

using range = std::pair<uint8_t, uint8_t>;

// Every query, called with a mode (ignored by those that take none) and two out bytes.
using query_fn = uint8_t (*)(const dec_session&, uint8_t mode, uint8_t* a, uint8_t* b);
// The shared signature lets the refusal tests run the queries in one loop. takes_mode marks those
// that check the mode, since the others would succeed with a mode out of range.
struct query_call {
  const char* name;
  bool takes_mode;
  query_fn call;
};
uint8_t call_modes(const dec_session& s, uint8_t, uint8_t* a, uint8_t*) {
  return ac_supported_modes(s, a);
}
uint8_t call_swing(const dec_session& s, uint8_t m, uint8_t* a, uint8_t*) {
  return ac_supported_swing(s, m, a);
}
// The mode and the second out byte are left unnamed and are not passed on, so b stays UNWRITTEN
// here whatever the query does.
uint8_t call_wind_direction(const dec_session& s, uint8_t, uint8_t* a, uint8_t*) {
  return ac_supported_wind_direction(s, a);
}
uint8_t call_wind_speeds(const dec_session& s, uint8_t m, uint8_t* a, uint8_t*) {
  return ac_supported_wind_speeds(s, m, a);
}
uint8_t call_temperature_range(const dec_session& s, uint8_t m, uint8_t* a, uint8_t* b) {
  return ac_temperature_range(s, m, a, b);
}
// A row added here is covered by both refusal tests. The mode-limits query fills a whole record
// instead of single bytes, so it does not fit query_fn and has its own refusal test further down.
const query_call QUERIES[] = {
    {"modes", false, call_modes},
    {"swing", true, call_swing},
    {"wind direction", false, call_wind_direction},
    {"wind speeds", true, call_wind_speeds},
    {"temperature range", true, call_temperature_range},
};

// Out bytes start as UNWRITTEN and must stay so when a call is refused.
void expect_all_refused(const dec_session& s, uint8_t mode) {
  // The check of b has weight for the temperature range, the one query here that receives it; the
  // other wrappers drop it.
  for (const query_call& q : QUERIES) {
    SCOPED_TRACE(q.name);
    uint8_t a = UNWRITTEN;
    uint8_t b = UNWRITTEN;
    EXPECT_EQ(q.call(s, mode, &a, &b), DEC_FAIL);
    EXPECT_EQ(a, UNWRITTEN);
    EXPECT_EQ(b, UNWRITTEN);
  }
}

}  // namespace

// Each block breaks one condition of a fresh session and uses mode 0, which is valid, so the
// refusal can only come from the missing binary or its type.
TEST(AcQueries, RefusedWithoutAStatusTypedBinary) {
  {
    SCOPED_TRACE("nothing loaded");
    ac_session f;
    f.s.loaded = false;
    expect_all_refused(f.s, 0);
  }
  {
    SCOPED_TRACE("a command-typed binary loaded");
    ac_session f;
    f.s.type = BINARY_COMMAND_TYPED;
    expect_all_refused(f.s, 0);
  }
}

// Modes run from 0 to 4, so 5 is the first value past the end and 255 the largest a uint8_t can
// hold. The int cast in the trace makes the mode print as a number instead of a character.
TEST(AcQueries, ModeAbove4IsRefused) {
  ac_session f;
  for (uint8_t mode : {5, 255}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    for (const query_call& q : QUERIES) {
      if (!q.takes_mode) continue;
      SCOPED_TRACE(q.name);
      uint8_t a = UNWRITTEN;
      uint8_t b = UNWRITTEN;
      EXPECT_EQ(q.call(f.s, mode, &a, &b), DEC_FAIL);
      EXPECT_EQ(a, UNWRITTEN);
      EXPECT_EQ(b, UNWRITTEN);
    }
  }
}

// The session is usable and the mode valid, so the null pointer is the sole reason to refuse. The
// temperature range is tried with each pointer null in turn, and other must stay UNWRITTEN: both
// pointers have to be checked before either end is written.
TEST(AcQueries, NullOutPointersAreRefused) {
  ac_session f;
  uint8_t other = UNWRITTEN;
  EXPECT_EQ(ac_supported_modes(f.s, nullptr), DEC_FAIL);
  EXPECT_EQ(ac_supported_swing(f.s, 0, nullptr), DEC_FAIL);
  EXPECT_EQ(ac_supported_wind_direction(f.s, nullptr), DEC_FAIL);
  EXPECT_EQ(ac_supported_wind_speeds(f.s, 0, nullptr), DEC_FAIL);
  EXPECT_EQ(ac_temperature_range(f.s, 0, nullptr, &other), DEC_FAIL);
  EXPECT_EQ(ac_temperature_range(f.s, 0, &other, nullptr), DEC_FAIL);
  EXPECT_EQ(other, UNWRITTEN);
}

// With no tables and no limits nothing is ruled out: 0x1F has bits 0 to 4 set for the five modes,
// 0x0F has bits 0 to 3 for the four wind speeds, and the temperature indexes run from 0 to 14.
TEST(AcQueries, NoTablesAndNoLimits) {
  ac_session f;
  EXPECT_EQ(modes_of(f.s), 0x1F);
  for (uint8_t mode = 0; mode < AC_MODE_COUNT; ++mode) {
    EXPECT_EQ(speeds_of(f.s, mode), 0x0F);
    EXPECT_EQ(range_of(f.s, mode), range(0, 14));
  }
}

// Bit n of the answer stands for mode n. A bit is cleared by a disabled mode limit, by an empty
// entry in either mode table, or by a table too short to reach that mode.
TEST(AcQueries, SupportedModes) {
  struct mode_case {
    const char* name;
    std::function<void(ac_session&)> setup;
    uint8_t want;
  };
  // Worked from the full mask 0x1F: disabling mode 4 takes away 0x10 and leaves 0x0F, and an empty
  // entry takes away the bit of its own position.
  const mode_case cases[] = {
      {"mode limit NA", [](ac_session& f) { f.p.mode_limits[4].enabled = 0; }, 0x0F},
      {"empty mode table entry",
       [](ac_session& f) {
         // The empty entry is at position 2, so 0x1F loses 0x04 and becomes 0x1B.
         ac_session::fill(f.p.mode_table, {{1, 1}, {1, 2}, {}, {1, 3}, {1, 4}});
       },
       0x1B},
      {"empty mode bit-field entry",
       [](ac_session& f) {
         // Here the empty entry is at position 0, so bit 0 goes and 0x1E is left. The bit-field
         // table is enough to rule a mode out without a pair table.
         ac_session::fill(f.p.mode_bit_table, {{}, {0, 8, 2}, {0, 8, 3}, {0, 8, 4}, {0, 8, 5}});
       },
       0x1E},
      {"entries past the table's segments",
       [](ac_session& f) {
         // Two entries cover modes 0 and 1. Modes 2 to 4 have none, which counts the same as an
         // empty entry, so 0x03 is left.
         ac_session::fill(f.p.mode_table, {{1, 1}, {1, 2}});
       },
       0x03},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case keeps one setup from leaking into the next.
    ac_session f;
    c.setup(f);
    EXPECT_EQ(modes_of(f.s), c.want);
  }
}

// A disabled mode still answers its wind-speed and temperature queries from its limits.
TEST(AcQueries, DisabledModeStillAnswers) {
  ac_session f;
  // The enabled flag takes the mode out of the supported-modes mask, as the test above shows, but
  // it does not empty the speeds or the range. A caller that wants usable modes has to ask for the
  // mask too.
  f.p.mode_limits[2].enabled = 0;
  EXPECT_EQ(speeds_of(f.s, 2), 0x0F);
  EXPECT_EQ(range_of(f.s, 2), range(0, 14));
}

// Bit n stands for wind speed n. The setups change the limits of mode 1 or a wind-speed table, and
// the loop then asks about mode 1.
TEST(AcQueries, WindSpeeds) {
  struct speed_case {
    const char* name;
    std::function<void(ac_session&)> setup;
    uint8_t want_mode1;
  };
  // A fixed speed gives the mask 0x00 with DEC_OK, since speeds_of expects success: an empty mask
  // is an answer, not a refusal.
  const speed_case cases[] = {
      {"banned 0 and 3",
       [](ac_session& f) {
         mode_limit& l = f.p.mode_limits[1];
         // Speeds 0 and 3 take bits 0x01 and 0x08 out of 0x0F, which leaves 0x06.
         l.banned_speeds[0] = 0, l.banned_speeds[1] = 3, l.banned_speed_cnt = 2;
       },
       0x06},
      {"only the counted entries are banned",
       [](ac_session& f) {
         mode_limit& l = f.p.mode_limits[1];
         // The count decides how much of the list is valid. Speed 3 is still in the array but lies
         // past a count of 1, so just bit 0 is cleared and 0x0E is left.
         l.banned_speeds[0] = 0, l.banned_speeds[1] = 3, l.banned_speed_cnt = 1;
       },
       0x0E},
      {"fixed", [](ac_session& f) { f.p.mode_limits[1].speed_fixed = 1; }, 0x00},
      {"empty wind-speed entry",
       [](ac_session& f) {
         // Position 1 is empty, so 0x0F loses 0x02 and becomes 0x0D.
         ac_session::fill(f.p.wind_speed_table, {{2, 0}, {}, {2, 2}, {2, 3}});
       },
       0x0D},
      {"empty wind-speed bit-field entry",
       [](ac_session& f) {
         // Position 3 is empty, so 0x0F loses 0x08 and becomes 0x07.
         ac_session::fill(f.p.wind_speed_bit_table, {{0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {}});
       },
       0x07},
  };
  for (const speed_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_session f;
    c.setup(f);
    EXPECT_EQ(speeds_of(f.s, 1), c.want_mode1);
  }
  ac_session f;  // limits belong to their own mode
  f.p.mode_limits[1].speed_fixed = 1;
  EXPECT_EQ(speeds_of(f.s, 0), 0x0F);
}

// The query gives the lowest and the highest index that can be set. With none left, because all
// are banned or the temperature is fixed, both ends are 0xFF and the call still returns DEC_OK, so
// callers must test for 0xFF before using the range.
TEST(AcQueries, TemperatureRange) {
  struct range_case {
    const char* name;
    std::vector<uint8_t> banned;
    bool fixed;
    range want;
  };
  std::vector<uint8_t> all(AC_TEMP_COUNT);
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t) all[t] = t;
  // Banning 0, 1 and 14 moves both ends inwards, to 2 and 13. Banning 5 and 6 leaves 0 and 14 as
  // the ends, so a range on its own does not prove that each index inside it can be set.
  const range_case cases[] = {
      {"banned 0, 1 and 14", {0, 1, 14}, false, {2, 13}},
      {"banned inside the range are not reported", {5, 6}, false, {0, 14}},
      {"every index banned", all, false, {0xFF, 0xFF}},
      {"fixed", {}, true, {0xFF, 0xFF}},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_session f;
    mode_limit& l = f.p.mode_limits[3];
    // The copy has no bounds check, so a row may not list more temperatures than banned_temps has
    // room for. The longest row holds AC_TEMP_COUNT entries.
    std::copy(c.banned.begin(), c.banned.end(), l.banned_temps);
    l.banned_temp_cnt = uint8_t(c.banned.size());
    l.temp_fixed = c.fixed ? 1 : 0;
    EXPECT_EQ(range_of(f.s, 3), c.want);
  }
}

// An index must have an entry in both tables. The pair table fills positions 2 to 7 and the
// bit-field table 0 to 5, so the overlap is 2 to 5: the low end comes from one table and the high
// end from the other.
TEST(AcQueries, TemperatureRangeFollowsBothTables) {
  ac_session f;
  ac_session::fill(f.p.temp_table, {{}, {}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
  // The bit-field table is built by hand here, without fill, so its len is set by hand as well.
  f.p.temp_bit_table.len = 1;
  for (uint8_t t = 0; t < 6; ++t) f.p.temp_bit_table.entry[t] = heap_list({0, 8, t});
  EXPECT_EQ(range_of(f.s, 0), range(2, 5));
}

// The codes do not follow the order of swing_type: 1 gives 3, 0 gives 2, 2 gives 0, and the values
// outside 0 to 2 tried here, 3 and -1, both give 1. The answer is the same for each mode.
TEST(AcQueries, SwingTypeCodes) {
  struct swing_case {
    int32_t swing_type;
    uint8_t want;
  };
  for (const swing_case& c : {swing_case{1, 3}, swing_case{0, 2}, swing_case{2, 0},
                              swing_case{3, 1}, swing_case{-1, 1}}) {
    SCOPED_TRACE(testing::Message() << "swing_type " << c.swing_type);
    ac_session f;
    f.p.swing_type = c.swing_type;
    for (uint8_t mode = 0; mode < AC_MODE_COUNT; ++mode) {
      uint8_t out = UNWRITTEN;
      EXPECT_EQ(ac_supported_swing(f.s, mode, &out), DEC_OK);
      EXPECT_EQ(out, c.want);
    }
  }
}

// The answer is swing_count minus 1, kept in eight bits. Three positions give 2, and a count of 0
// wraps round to 255 with DEC_OK, so 255 must be read as no positions and not as a large number.
TEST(AcQueries, WindDirectionPositions) {
  for (const auto& [count, want] : {std::pair<uint8_t, uint8_t>{3, 2}, {2, 1}, {1, 0}, {0, 255}}) {
    SCOPED_TRACE(testing::Message() << "swing_count " << int(count));
    ac_session f;
    f.p.swing_count = count;
    uint8_t out = UNWRITTEN;
    EXPECT_EQ(ac_supported_wind_direction(f.s, &out), DEC_OK);
    EXPECT_EQ(out, want);
  }
}

// From loaded binaries through the public entry points, and refused again after the close.
TEST(AcQueries, FromABinary) {
  struct binary_case {
    const char* name;
    std::string swing_info;  // empty: no tag 46
    uint8_t want_positions;
    uint8_t want_swing;
  };
  // These pairs agree with the two tests above. "0,1,2" answers like swing_count 3 with swing_type
  // 1, "0" like count 0 with type 2, and "1" like count 1 with type 0. Without the tag the answers
  // are those of count 2 with type 1.
  const binary_case cases[] = {
      {"three positions", "0,1,2", 2, 3},
      {"swing info 0", "0", 255, 0},
      {"swing info 1", "1", 0, 2},
      {"no swing info", "", 1, 3},
  };
  for (const binary_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_binary_builder b;
    // The limit for mode 1 bans speeds 0 and 3 and temperature 30, which is index 14 because
    // indexes start at 16 degrees. That gives the speed mask 0x06 and the range 0 to 13 below. NA
    // disables mode 4, which makes the mode mask 0x0F.
    b.tag(AC_TAG_DEFAULT_CODE, "0100")
        .tag(AC_TAG_MODE_LIMIT_1, "S&0,3|T&30")
        .tag(AC_TAG_MODE_LIMIT_4, "NA");
    if (!c.swing_info.empty()) b.tag(AC_TAG_SWING_INFO, c.swing_info);
    const std::vector<uint8_t> bytes = b.build();
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    // The queries below need an open binary, so a failed open ends the test here instead of adding
    // a failure for each of them.
    ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, bytes.data(), uint16_t(bytes.size())), 0);
    uint8_t out = UNWRITTEN;
    uint8_t hi = UNWRITTEN;
    EXPECT_EQ(tolvane_ac_supported_wind_direction(ctx, &out), 0);
    EXPECT_EQ(out, c.want_positions);
    EXPECT_EQ(tolvane_ac_supported_swing(ctx, 0, &out), 0);
    EXPECT_EQ(out, c.want_swing);
    EXPECT_EQ(tolvane_ac_supported_modes(ctx, &out), 0);
    EXPECT_EQ(out, 0x0F);
    EXPECT_EQ(tolvane_ac_supported_wind_speeds(ctx, 1, &out), 0);
    EXPECT_EQ(out, 0x06);
    EXPECT_EQ(tolvane_ac_temperature_range(ctx, 1, &out, &hi), 0);
    EXPECT_EQ(range(out, hi), range(0, 13));
    EXPECT_EQ(tolvane_ac_supported_wind_speeds(ctx, 4, &out), 0);  // disabled, still answers
    EXPECT_EQ(out, 0x0F);

    // Closing leaves the context itself usable, so it can still be asked and must refuse. out
    // holds 0x0F from the last query and is reset first, or the check that nothing was written
    // would prove nothing. The context is freed last.
    tolvane_close(ctx);
    out = UNWRITTEN;
    EXPECT_EQ(tolvane_ac_supported_modes(ctx, &out), DEC_FAIL);
    EXPECT_EQ(out, UNWRITTEN);
    tolvane_ctx_free(ctx);
  }
}

// ---- Mode limits and solo functions ----

namespace {

// Filling the whole record with one byte value lets is_unwritten notice a write to any field.
// memset on the record requires tolvane_mode_limits to stay a plain data type.
tolvane_mode_limits unwritten_limits() {
  tolvane_mode_limits l;
  std::memset(&l, UNWRITTEN, sizeof l);
  return l;
}
// Compares the raw bytes, so a field added to the record later is covered without a change here.
bool is_unwritten(const tolvane_mode_limits& l) {
  const tolvane_mode_limits u = unwritten_limits();
  return std::memcmp(&l, &u, sizeof l) == 0;
}
tolvane_mode_limits limits_of(const dec_session& s, uint8_t mode) {
  tolvane_mode_limits out = unwritten_limits();
  EXPECT_EQ(ac_mode_limits(s, mode, &out), DEC_OK);
  return out;
}
// The count is used as a length without a check, so pass a record that a successful query has
// filled. In an unwritten record the count is just the fill pattern and could lead past the array.
std::vector<uint8_t> banned_temps_of(const tolvane_mode_limits& l) {
  return std::vector<uint8_t>(l.banned_temps, l.banned_temps + l.banned_temp_count);
}
std::vector<uint8_t> banned_speeds_of(const tolvane_mode_limits& l) {
  return std::vector<uint8_t>(l.banned_speeds, l.banned_speeds + l.banned_speed_count);
}

}  // namespace

TEST(AcModeLimits, RefusedLikeTheOtherQueries) {
  // Each row breaks one condition and keeps the others valid, so a refusal points to that
  // condition.
  struct refusal_case {
    const char* name;
    bool loaded;
    binary_type type;
    uint8_t mode;
  };
  const refusal_case cases[] = {
      {"nothing loaded", false, BINARY_STATUS_TYPED, 0},
      {"a command-typed binary loaded", true, BINARY_COMMAND_TYPED, 0},
      {"mode 5", true, BINARY_STATUS_TYPED, 5},
      {"mode 255", true, BINARY_STATUS_TYPED, 255},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_session f;
    f.s.loaded = c.loaded;
    f.s.type = c.type;
    tolvane_mode_limits l = unwritten_limits();
    EXPECT_EQ(ac_mode_limits(f.s, c.mode, &l), DEC_FAIL);
    EXPECT_TRUE(is_unwritten(l));
    uint8_t mask = UNWRITTEN;
    // In the rows for modes 5 and 255 the session itself is valid, so the solo query would succeed
    // there; it is asked in the mode 0 rows alone.
    if (c.mode == 0) {  // the solo mask takes no mode
      EXPECT_EQ(ac_solo_mask(f.s, &mask), DEC_FAIL);
      EXPECT_EQ(mask, UNWRITTEN);
    }
  }
  // The session and the mode are valid here, which leaves the null pointer as the reason to
  // refuse.
  ac_session f;
  EXPECT_EQ(ac_mode_limits(f.s, 0, nullptr), DEC_FAIL);
  EXPECT_EQ(ac_solo_mask(f.s, nullptr), DEC_FAIL);
}

// Bit n of allowed_temps stands for temperature index n, so 0x7FFF is the fifteen indexes 0 to 14.
// A session without solo functions answers with a mask of 0 and DEC_OK.
TEST(AcModeLimits, DefaultsAllowEveryTemperature) {
  ac_session f;
  for (uint8_t mode = 0; mode < AC_MODE_COUNT; ++mode) {
    const tolvane_mode_limits l = limits_of(f.s, mode);
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.speed_fixed, 0);
    EXPECT_EQ(l.temp_fixed, 0);
    EXPECT_EQ(l.banned_temp_count, 0);
    EXPECT_EQ(l.banned_speed_count, 0);
    EXPECT_EQ(l.allowed_temps, 0x7FFF);
  }
  uint8_t mask = UNWRITTEN;
  EXPECT_EQ(ac_solo_mask(f.s, &mask), DEC_OK);
  EXPECT_EQ(mask, 0);
}

// The record as stored, and the temperatures that can be set: banned ones and table gaps inside
// the range are missing from allowed_temps, while the range query reports only its ends.
TEST(AcModeLimits, AllowedTemperaturesShowGapsInsideTheRange) {
  ac_session f;
  mode_limit& l = f.p.mode_limits[1];
  // 250 matches no temperature index. It stays in the reported list, which repeats what is stored,
  // but it takes no bit from allowed_temps.
  l.banned_temps[0] = 0, l.banned_temps[1] = 5, l.banned_temps[2] = 250, l.banned_temp_cnt = 3;
  l.banned_speeds[0] = 3, l.banned_speed_cnt = 1;
  // The speed is fixed while a speed is also banned; the record reports both, and neither hides
  // the other.
  l.speed_fixed = 1;
  // Index 8 is not encoded by the pair table; 14 has no entry at all.
  ac_session::fill(f.p.temp_table, {{0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1},
                                    {0, 1}});
  const tolvane_mode_limits got = limits_of(f.s, 1);
  EXPECT_EQ(got.enabled, 1);
  EXPECT_EQ(got.speed_fixed, 1);
  EXPECT_EQ(got.temp_fixed, 0);
  EXPECT_EQ(banned_temps_of(got), (std::vector<uint8_t>{0, 5, 250}));  // as listed
  EXPECT_EQ(banned_speeds_of(got), (std::vector<uint8_t>{3}));
  // Bits 0 and 5 go because they are banned, bit 8 because its entry is empty, and bit 14 because
  // the table ends at index 13. That leaves 0x3EDE.
  EXPECT_EQ(got.allowed_temps, 0x7FFF & ~(1u << 0 | 1u << 5 | 1u << 8 | 1u << 14));
  // Indexes 5 and 8 lie inside this range but cannot be set; allowed_temps is what tells them
  // apart.
  EXPECT_EQ(range_of(f.s, 1), range(1, 13));
  EXPECT_EQ(limits_of(f.s, 0).banned_temp_count, 0);  // limits belong to their own mode

  // l refers to the limits inside the session, so the next query sees this change. A fixed
  // temperature clears the whole mask, whatever the list and the table say.
  l.temp_fixed = 1;
  EXPECT_EQ(limits_of(f.s, 1).allowed_temps, 0);
  EXPECT_EQ(limits_of(f.s, 1).temp_fixed, 1);
}

// The stored counts of 200 and 9 are larger than the arrays. They come back as 15 and 4, so a
// caller that loops up to the returned counts stays inside the record's lists. With indexes 0 to
// 14 banned, no temperature is left.
TEST(AcModeLimits, CountsAreCutToTheirRoom) {
  ac_session f;
  mode_limit& l = f.p.mode_limits[2];
  for (uint8_t i = 0; i < AC_TEMP_COUNT; ++i) l.banned_temps[i] = i;
  l.banned_temp_cnt = 200;
  l.banned_speed_cnt = 9;
  const tolvane_mode_limits got = limits_of(f.s, 2);
  EXPECT_EQ(got.banned_temp_count, AC_TEMP_COUNT);
  EXPECT_EQ(got.banned_speed_count, AC_WIND_SPEED_COUNT);
  EXPECT_EQ(got.allowed_temps, 0);
}

// Through the public entry points, from the tags that give the limits and the solo functions.
TEST(AcModeLimits, FromABinary) {
  const std::vector<uint8_t> bytes = ac_binary_builder()
                                         .tag(AC_TAG_DEFAULT_CODE, "0100")
                                         .tag(AC_TAG_SOLO_FUNCTION, "020607")
                                         .tag(AC_TAG_MODE_LIMIT_0, "S&0,3|T&30")
                                         .tag(AC_TAG_MODE_LIMIT_1, "s")
                                         .tag(AC_TAG_MODE_LIMIT_2, "T")
                                         .tag(AC_TAG_MODE_LIMIT_3, "NA")
                                         .tag(AC_TAG_MODE_LIMIT_4, "t&20,21")
                                         .build();
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, bytes.data(), uint16_t(bytes.size())), 0);
  struct want {
    uint8_t enabled, speed_fixed, temp_fixed;
    std::vector<uint8_t> banned_temps, banned_speeds;
    uint16_t allowed_temps;
  };
  // One row for each mode, worked out from its tag. Mode 0 bans 30 degrees, index 14, so 0x7FFF
  // loses 0x4000 and becomes 0x3FFF. Mode 4 bans 20 and 21, indexes 4 and 5, so it loses 0x30 and
  // becomes 0x7FCF. Mode 2 has its temperature fixed, which leaves 0.
  const want wants[AC_MODE_COUNT] = {
      {1, 0, 0, {14}, {0, 3}, 0x3FFF}, {1, 1, 0, {}, {}, 0x7FFF}, {1, 0, 1, {}, {}, 0},
      {0, 0, 0, {}, {}, 0x7FFF},  // disabled, its limits still answer
      {1, 0, 0, {4, 5}, {}, 0x7FCF},
  };
  for (uint8_t mode = 0; mode < AC_MODE_COUNT; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    tolvane_mode_limits l = unwritten_limits();
    // The list helpers below trust the counts in l, so a refused query has to end the test before
    // they run.
    ASSERT_EQ(tolvane_ac_mode_limits(ctx, mode, &l), 0);
    EXPECT_EQ(l.enabled, wants[mode].enabled);
    EXPECT_EQ(l.speed_fixed, wants[mode].speed_fixed);
    EXPECT_EQ(l.temp_fixed, wants[mode].temp_fixed);
    EXPECT_EQ(banned_temps_of(l), wants[mode].banned_temps);
    EXPECT_EQ(banned_speeds_of(l), wants[mode].banned_speeds);
    EXPECT_EQ(l.allowed_temps, wants[mode].allowed_temps);
  }
  // The tag value 020607 is a count of 2 followed by ids 6 and 7. Id n sets bit n - 1, so the mask
  // is 0x20 plus 0x40.
  uint8_t mask = UNWRITTEN;
  EXPECT_EQ(tolvane_ac_solo_functions(ctx, &mask), 0);
  EXPECT_EQ(mask, 0x60);  // swing and wind fix

  tolvane_close(ctx);
  tolvane_mode_limits l = unwritten_limits();
  EXPECT_EQ(tolvane_ac_mode_limits(ctx, 0, &l), DEC_FAIL);
  EXPECT_TRUE(is_unwritten(l));
  EXPECT_EQ(tolvane_ac_solo_functions(ctx, &mask), DEC_FAIL);
  tolvane_ctx_free(ctx);
  // A null context is refused with DEC_FAIL, the same result as a closed one.
  EXPECT_EQ(tolvane_ac_mode_limits(nullptr, 0, &l), DEC_FAIL);
  EXPECT_EQ(tolvane_ac_solo_functions(nullptr, &mask), DEC_FAIL);
}

// The process-wide form answers from the one session, and refuses once it is closed.
TEST(AcModeLimits, ProcessWideForm) {
  const std::vector<uint8_t> bytes = ac_binary_builder()
                                         .tag(AC_TAG_DEFAULT_CODE, "0100")
                                         .tag(AC_TAG_SOLO_FUNCTION, "0101")
                                         .tag(AC_TAG_MODE_LIMIT_3, "S|T&16")
                                         .build();
  // The results are kept in locals and checked after the capture has ended and the decoder is
  // closed. An ASSERT that failed in between would leave the test with stdout still captured and
  // the one shared session still open for later tests.
  testing::internal::CaptureStdout();  // the process-wide decoder prints its parse lines
  const uint8_t opened = dec_open_binary(1, 1, bytes.data(), uint16_t(bytes.size()));
  tolvane_mode_limits l = unwritten_limits();
  uint8_t mask = UNWRITTEN;
  const uint8_t limits_result = dec_ac_mode_limits(3, &l);
  const uint8_t solo_result = dec_ac_solo_functions(&mask);
  dec_close();
  tolvane_mode_limits after = unwritten_limits();
  // Asked after dec_close with a fresh record, so the checks at the end can show both the refusal
  // and that nothing was written.
  const uint8_t after_result = dec_ac_mode_limits(3, &after);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(limits_result, 0);
  EXPECT_EQ(l.speed_fixed, 1);
  // T&16 is the lowest temperature, index 0, so bit 0 is missing and allowed_temps is 0x7FFE. The
  // S beside it fixes the speed and bans none.
  EXPECT_EQ(banned_temps_of(l), (std::vector<uint8_t>{0}));
  EXPECT_EQ(l.allowed_temps, 0x7FFE);
  EXPECT_EQ(solo_result, 0);
  EXPECT_EQ(mask, 0x01);  // power
  EXPECT_EQ(after_result, DEC_FAIL);
  EXPECT_TRUE(is_unwritten(after));
}
