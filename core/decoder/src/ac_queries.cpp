// Air-conditioner capability queries: what the loaded remote supports, answered from its profile.
#include <cstring>

#include "session.h"

// Every query reports 0xFF and writes nothing when no status-typed binary is loaded (before the
// first open, after a close or a failed open, or with a command-typed binary), for a mode above 4
// and for a null out pointer. Otherwise it writes its answer and reports 0. Nothing is printed.

namespace {

[[nodiscard]] bool ac_loaded(const dec_session& s) {
  return s.loaded && s.type == BINARY_STATUS_TYPED;
}

// A value is available in a table that is not in force, or whose entry for it is not empty.
template <typename Table>
[[nodiscard]] bool available(const Table& t, uint8_t value) {
  return t.len == 0 || t.entry[value].len != 0;
}

// The temperature indexes that can be set in a mode, bit t for index t: none when the
// temperature is fixed there, else those neither banned nor missing from a table in force.
[[nodiscard]] uint16_t allowed_temps(const ac_profile& p, const mode_limit& l) {
  uint16_t allowed = 0;
  if (l.temp_fixed == 1) return allowed;
  const uint32_t banned = banned_mask(l.banned_temps, AC_TEMP_COUNT, l.banned_temp_cnt);
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t) {
    if ((banned >> t & 1u) != 0 || !available(p.temp_table, t) || !available(p.temp_bit_table, t))
      continue;
    allowed = uint16_t(allowed | (1u << t));
  }
  return allowed;
}

}  // namespace

uint8_t ac_supported_modes(const dec_session& s, uint8_t* modes) {
  if (!ac_loaded(s) || modes == nullptr) return DEC_FAIL;
  const ac_profile& p = *s.ac;
  uint8_t set = 0x1F;
  for (uint8_t m = 0; m < AC_MODE_COUNT; ++m) {
    if (p.mode_limits[m].enabled == 0 || !available(p.mode_table, m) ||
        !available(p.mode_bit_table, m))
      set = uint8_t(set & ~(1u << m));
  }
  *modes = set;
  return DEC_OK;
}

uint8_t ac_supported_wind_speeds(const dec_session& s, uint8_t mode, uint8_t* speeds) {
  if (!ac_loaded(s) || mode >= AC_MODE_COUNT || speeds == nullptr) return DEC_FAIL;
  const ac_profile& p = *s.ac;
  const mode_limit& l = p.mode_limits[mode];
  if (l.speed_fixed == 1) {
    *speeds = 0;
    return DEC_OK;
  }
  uint8_t set = 0x0F;
  const uint32_t banned = banned_mask(l.banned_speeds, AC_WIND_SPEED_COUNT, l.banned_speed_cnt);
  for (uint8_t w = 0; w < AC_WIND_SPEED_COUNT; ++w) {
    if ((banned >> w & 1u) != 0 || !available(p.wind_speed_table, w) ||
        !available(p.wind_speed_bit_table, w))
      set = uint8_t(set & ~(1u << w));
  }
  *speeds = set;
  return DEC_OK;
}

// The lowest and highest allowed index only; banned indexes between them are not reported.
// 0xFF for both when the temperature is fixed in that mode or no index is allowed.
uint8_t ac_temperature_range(const dec_session& s, uint8_t mode, uint8_t* temp_min,
                             uint8_t* temp_max) {
  if (!ac_loaded(s) || mode >= AC_MODE_COUNT || temp_min == nullptr || temp_max == nullptr)
    return DEC_FAIL;
  const uint16_t allowed = allowed_temps(*s.ac, s.ac->mode_limits[mode]);
  uint8_t lo = 0xFF;
  uint8_t hi = 0xFF;
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t) {
    if ((allowed >> t & 1u) == 0) continue;
    if (lo == 0xFF) lo = t;
    hi = t;
  }
  *temp_min = lo;
  *temp_max = hi;
  return DEC_OK;
}

// The swing type code: 3 for a swing_type of 1 (several positions, also the default without
// swing information), 2 for 0, 0 for 2 and 1 for any other value. The mode is only range-tested.
uint8_t ac_supported_swing(const dec_session& s, uint8_t mode, uint8_t* swing_type) {
  if (!ac_loaded(s) || mode >= AC_MODE_COUNT || swing_type == nullptr) return DEC_FAIL;
  static constexpr uint8_t SWING_CODE[3] = {2, 3, 0};  // for swing_type 0, 1 and 2
  const auto type = uint32_t(s.ac->swing_type);        // a negative one is out of the table too
  *swing_type = type < sizeof SWING_CODE ? SWING_CODE[type] : 1;
  return DEC_OK;
}

// The wind-direction positions besides the swing position: swing_count - 1 on 8 bits, so a
// swing_count of 0 gives 255.
uint8_t ac_supported_wind_direction(const dec_session& s, uint8_t* positions) {
  if (!ac_loaded(s) || positions == nullptr) return DEC_FAIL;
  *positions = wrap_sub_u8(s.ac->swing_count, 1);
  return DEC_OK;
}

// The limits of one mode as the binary gives them, each count cut to its list's room, and the
// temperature indexes that can be set in the mode: the test by which ac_temperature_range finds
// its lowest and highest index, kept for every index so that a gap inside the range shows.
uint8_t ac_mode_limits(const dec_session& s, uint8_t mode, tolvane_mode_limits* limits) {
  static_assert(sizeof(tolvane_mode_limits::banned_temps) == AC_TEMP_COUNT);
  static_assert(sizeof(tolvane_mode_limits::banned_speeds) == AC_WIND_SPEED_COUNT);
  if (!ac_loaded(s) || mode >= AC_MODE_COUNT || limits == nullptr) return DEC_FAIL;
  const ac_profile& p = *s.ac;
  const mode_limit& l = p.mode_limits[mode];
  tolvane_mode_limits& out = *limits;  // written in place: nothing of it is read
  out = tolvane_mode_limits{};
  out.enabled = l.enabled;
  out.speed_fixed = l.speed_fixed;
  out.temp_fixed = l.temp_fixed;
  out.banned_temp_count = l.banned_temp_cnt < AC_TEMP_COUNT ? l.banned_temp_cnt : AC_TEMP_COUNT;
  std::memcpy(out.banned_temps, l.banned_temps, out.banned_temp_count);
  out.banned_speed_count =
      l.banned_speed_cnt < AC_WIND_SPEED_COUNT ? l.banned_speed_cnt : AC_WIND_SPEED_COUNT;
  std::memcpy(out.banned_speeds, l.banned_speeds, out.banned_speed_count);
  out.allowed_temps = allowed_temps(p, l);
  return DEC_OK;
}

// The solo functions as a mask, bit f - 1 for ac_fn f; 0 for a binary that declares none.
uint8_t ac_solo_mask(const dec_session& s, uint8_t* mask) {
  if (!ac_loaded(s) || mask == nullptr) return DEC_FAIL;
  *mask = s.ac->solo_mask;
  return DEC_OK;
}
