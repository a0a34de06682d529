// The reference model of an air-conditioner key press (ac_reference.h).
#include "ac_reference.h"

#include <cstring>

namespace {

enum class edit_mode : uint8_t { set, add, skip };

// Every pair of a list in order; a malformed list (odd length) writes nothing, and a pair outside
// the frame is skipped.
void walk_pairs(dec_session& s, const edit_list& list, edit_mode mode) {
  if (mode == edit_mode::skip) return;
  for (uint32_t off = 0; off < list.len; off += 2)
    (void)apply_pair_edit(s.ac_frame, s.ac_frame_len, list, uint8_t(off), mode == edit_mode::add);
}

// Every triple of a list in order; a length that is not a multiple of 3 writes nothing.
void walk_triples(dec_session& s, const edit_list& list, edit_mode mode) {
  if (mode == edit_mode::skip) return;
  for (uint32_t off = 0; off < list.len; off += 3)
    (void)apply_bit_edit(s.ac_frame, s.ac_frame_len, list, uint8_t(off), mode == edit_mode::add);
}

// A setting written from a pair table and a bit-field table of N entries: the pair table wins
// when present, the bit-field table is used otherwise, and with neither nothing is written (0).
// An empty entry, or a value past the table, is 0xFF.
template <uint8_t N>
[[nodiscard]] uint8_t apply_setting(dec_session& s, const fixed_table<N>& pairs,
                                    const fixed_table<N>& bits, uint8_t value) {
  if (pairs.len == 0 && bits.len == 0) return DEC_OK;
  if (value >= N) return DEC_FAIL;
  const bool use_pairs = pairs.len != 0;
  const edit_list& entry = use_pairs ? pairs.entry[value] : bits.entry[value];
  if (entry.len == 0) return DEC_FAIL;
  if (use_pairs) {
    walk_pairs(s, entry, edit_mode::set);
  } else {
    walk_triples(s, entry, edit_mode::set);
  }
  return DEC_OK;
}

// The temperature table's form: 0 adds its edits to the frame, 1 overwrites, others skip them.
[[nodiscard]] edit_mode temp_edit_mode(uint8_t form) {
  return form == 0 ? edit_mode::add : form == 1 ? edit_mode::set : edit_mode::skip;
}

// 0xFF when the pressed key is the one a setting belongs to, else 0: a setting that cannot be
// written fails only its own key, and the others leave the default code's bits in place.
[[nodiscard]] uint8_t fail_if_own_key(bool own_key) { return own_key ? DEC_FAIL : DEC_OK; }

[[nodiscard]] uint8_t index_in(uint32_t value, uint8_t n) { return value < n ? uint8_t(value) : n; }

[[nodiscard]] const mode_limit& limits_of(const ac_profile& p, const ac_status& st) {
  return p.mode_limits[st.mode < AC_MODE_COUNT ? st.mode : 0];
}

// The first n bytes of a banned list, never past the list's room.
[[nodiscard]] bool banned(const uint8_t* list, uint8_t room, uint8_t count, uint32_t value) {
  const uint8_t n = count < room ? count : room;
  return value <= 0xFF && byte_in_list(list, uint8_t(value), n);
}

}  // namespace

uint8_t apply_power(dec_session& s, uint8_t power) {
  const fixed_table<AC_POWER_COUNT>& t = s.ac->power_table;
  if (t.len == 0 || power >= AC_POWER_COUNT) return DEC_OK;
  walk_pairs(s, t.entry[power], edit_mode::set);
  return DEC_OK;
}

uint8_t apply_mode(dec_session& s, uint8_t mode) {
  return apply_setting(s, s.ac->mode_table, s.ac->mode_bit_table, mode);
}

uint8_t apply_wind_speed(dec_session& s, uint8_t wind_speed) {
  return apply_setting(s, s.ac->wind_speed_table, s.ac->wind_speed_bit_table, wind_speed);
}

uint8_t apply_temp(dec_session& s, uint8_t temp) {
  const ac_temp_table& pairs = s.ac->temp_table;
  const ac_temp_table& bits = s.ac->temp_bit_table;
  if (pairs.len == 0 && bits.len == 0) return DEC_OK;
  if (temp >= AC_TEMP_COUNT) return DEC_FAIL;
  const bool use_pairs = pairs.len != 0;
  const ac_temp_table& t = use_pairs ? pairs : bits;
  const edit_list& entry = t.entry[temp];
  if (entry.len == 0) return DEC_FAIL;
  if (use_pairs) {
    walk_pairs(s, entry, temp_edit_mode(t.form));
  } else {
    walk_triples(s, entry, temp_edit_mode(t.form));
  }
  return DEC_OK;
}

uint8_t apply_wind_dir(dec_session& s, uint8_t index) {
  const ac_swing_table& pairs = s.ac->swing_table;
  const ac_swing_table& bits = s.ac->swing_bit_table;
  if (pairs.len == 0 && bits.len == 0) return DEC_OK;
  const bool use_pairs = pairs.len != 0;
  const ac_swing_table& t = use_pairs ? pairs : bits;
  if (index >= t.count || t.entry == nullptr) return DEC_FAIL;
  const edit_list& entry = t.entry[index];
  if (entry.len == 0) return DEC_FAIL;
  if (use_pairs) {
    walk_pairs(s, entry, edit_mode::set);
  } else {
    walk_triples(s, entry, edit_mode::set);
  }
  return DEC_OK;
}

uint8_t apply_function_code(dec_session& s, uint8_t fn) {
  if (fn < ACF_POWER || fn > AC_FN_COUNT) return DEC_FAIL;
  const ac_function_code_table& pairs = s.ac->function_code_table;
  const ac_function_code_table& bits = s.ac->function_code_bit_table;
  if (pairs.len != 0) {
    walk_pairs(s, pairs.code[fn - 1], edit_mode::set);
  } else if (bits.len != 0) {
    walk_triples(s, bits.code[fn - 1], edit_mode::set);
  }
  return DEC_OK;
}

uint8_t handle_power(dec_session& s, const ac_status& st, uint8_t) {
  (void)apply_power(s, index_in(st.power, AC_POWER_COUNT));
  return DEC_OK;
}

// Returns what apply_mode returns, whatever key was pressed: a mode with an empty entry fails
// every key of the all-settings pass, not only the mode key.
uint8_t handle_mode(dec_session& s, const ac_status& st, uint8_t) {
  return apply_mode(s, index_in(st.mode, AC_MODE_COUNT));
}

uint8_t handle_temp(dec_session& s, const ac_status& st, uint8_t fn) {
  const mode_limit& l = limits_of(*s.ac, st);
  const bool own_key = fn == ACF_TEMP_UP || fn == ACF_TEMP_DOWN;
  if (l.temp_fixed != 0) return fail_if_own_key(own_key);
  if (banned(l.banned_temps, AC_TEMP_COUNT, l.banned_temp_cnt, st.temp) ||
      apply_temp(s, index_in(st.temp, AC_TEMP_COUNT)) != DEC_OK)
    return fail_if_own_key(own_key);
  return DEC_OK;
}

uint8_t handle_wind_speed(dec_session& s, const ac_status& st, uint8_t fn) {
  const mode_limit& l = limits_of(*s.ac, st);
  const bool own_key = fn == ACF_WIND_SPEED;
  if (l.speed_fixed != 0) return fail_if_own_key(own_key);
  if (banned(l.banned_speeds, AC_WIND_SPEED_COUNT, l.banned_speed_cnt, st.wind_speed) ||
      apply_wind_speed(s, index_in(st.wind_speed, AC_WIND_SPEED_COUNT)) != DEC_OK)
    return fail_if_own_key(own_key);
  return DEC_OK;
}

// The wind-direction position steps as step_wind_dir says (ac_frame.h).
uint8_t handle_wind_dir(dec_session& s, const ac_status&, uint8_t fn) {
  ac_profile& p = *s.ac;
  step_wind_dir(p, fn);
  if (apply_wind_dir(s, p.wind_dir_index) == DEC_OK) return DEC_OK;
  // A direction key that the binary encodes by its function code alone still succeeds.
  if (fn == ACF_SWING || fn == ACF_WIND_FIX) return has_function_code(p, fn) ? DEC_OK : DEC_FAIL;
  return DEC_OK;
}

const ac_key_handler AC_KEY_HANDLERS[AC_FN_COUNT] = {
    handle_power,       // ACF_POWER
    handle_mode,        // ACF_MODE
    handle_temp,        // ACF_TEMP_UP
    handle_temp,        // ACF_TEMP_DOWN
    handle_wind_speed,  // ACF_WIND_SPEED
    handle_wind_dir,    // ACF_SWING
    handle_wind_dir,    // ACF_WIND_FIX
};

namespace {

// The press being written and how much of it is filled; false once something did not fit.
struct reference_out {
  uint16_t* at;
  uint32_t count;
  bool fits;
  void put(uint16_t d) {
    if (!fits) return;
    if (count >= IR_TIME_CAPACITY) {
      fits = false;
      return;
    }
    at[count++] = d;
  }
  void put_all(const uint16_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put(d[i]);
  }
};

[[nodiscard]] uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// Each bit is its symbol's mark and space: zero for a 0, one for a 1. With bit_order 0 the n bits
// of a byte go from bit n - 1 down to bit 0, otherwise from bit 0 up; bits 8 and up are 0. After
// each byte come the delay codes placed after it, in table order; after the last byte the end
// mark (unless skip_end_mark) and the last delay code of position -1. The whole sequence is sent
// repeat_count times.
uint16_t reference_frame_to_timings(dec_session& s) {
  ac_profile& p = *s.ac;
  p.time_count = 0;
  if (p.ir_time == nullptr) return 0;
  // Written apart and copied out whole, so that a press that does not fit writes nothing.
  uint16_t press[IR_TIME_CAPACITY];
  reference_out o{press, 0, true};
  const uint8_t frame_len = s.ac_frame != nullptr ? s.ac_frame_len : 0;
  const uint32_t delays = min_u32(uint8_t(p.delay_code_count), AC_DELAY_CODE_MAX);
  o.put_all(p.boot_code.time, min_u32(p.boot_code.count, AC_BOOT_CODE_MAX));
  for (uint32_t k = 0; k < frame_len; ++k) {
    const uint32_t n = bit_count_of(p, uint8_t(k));
    const uint32_t b = s.ac_frame[k];
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t at = p.bit_order == 0 ? n - 1 - j : j;
      const symbol_time& sym = at < 8 && ((b >> at) & 1u) != 0 ? p.one : p.zero;
      o.put(sym.mark);
      o.put(sym.space);
    }
    const ac_delay_code* end_code = nullptr;
    for (uint32_t i = 0; i < delays; ++i) {
      const ac_delay_code& d = p.delay_codes[i];
      if (d.position == int32_t(k)) {
        o.put_all(d.time, min_u32(d.time_count, AC_DELAY_TIME_MAX));
      } else if (d.position == -1) {
        end_code = &d;
      }
    }
    if (k + 1 != frame_len) continue;
    if (p.skip_end_mark == 0) o.put(p.one.mark);
    if (p.delay_code_count != 0 && end_code != nullptr)
      o.put_all(end_code->time, min_u32(end_code->time_count, AC_DELAY_TIME_MAX));
  }
  const uint32_t once = o.count;
  for (uint32_t r = 1; r < p.repeat_count && once != 0 && o.fits; ++r)
    for (uint32_t i = 0; i < once; ++i) o.put(o.at[i]);
  if (!o.fits) {
    dec_log(s, "time index exceeded\n");
    return 0;
  }
  std::memcpy(p.ir_time, press, sizeof(uint16_t) * o.count);
  p.time_count = uint16_t(o.count);
  return p.time_count;
}

// The key press starts from a fresh copy of the default code. With power 1 only the power
// setting is written. Otherwise a solo function writes its own setting alone, and any other key
// writes every setting in a fixed order except the solo ones: power, mode, wind speed, wind
// direction, temperature. The key's function code and the checksums follow, then the durations.
uint16_t reference_ac_decode(dec_session& s, const ac_status& st, uint16_t* ir_time,
                             uint8_t key_code) {
  const uint8_t fn = ac_fn_of_key(key_code);
  if (fn == 0) {
    dec_log(s, "unsupported key_code\n");
    return 0;
  }
  ac_profile& p = *s.ac;
  if (p.default_code.len == 0) {
    dec_log(s, "\ndefault code is empty\n");
    return 0;
  }
  if (ir_time == nullptr || !ac_status_valid(st)) return 0;
  if (s.ac_frame == nullptr || p.default_code.data == nullptr ||
      s.ac_frame_len != p.default_code.len)
    return 0;

  p.change_wind_direction = st.change_wind_direction;
  p.ir_time = ir_time;
  std::memcpy(s.ac_frame, p.default_code.data, p.default_code.len);

  if (st.power == 1) {
    (void)handle_power(s, st, fn);
  } else {
    if (p.mode_limits[st.mode].enabled != 1) return 0;
    if (is_solo(p, fn)) {
      (void)AC_KEY_HANDLERS[fn - 1](s, st, fn);
    } else {
      if (!is_solo(p, ACF_POWER)) (void)handle_power(s, st, fn);
      if (!is_solo(p, ACF_MODE) && handle_mode(s, st, fn) != DEC_OK) return 0;
      if (!is_solo(p, ACF_WIND_SPEED) && handle_wind_speed(s, st, fn) != DEC_OK) return 0;
      if (!is_solo(p, ACF_SWING) && !is_solo(p, ACF_WIND_FIX) &&
          handle_wind_dir(s, st, fn) != DEC_OK)
        return 0;
      if (!is_solo(p, ACF_TEMP_UP) && !is_solo(p, ACF_TEMP_DOWN) &&
          handle_temp(s, st, fn) != DEC_OK)
        return 0;
    }
  }
  (void)apply_function_code(s, fn);
  (void)apply_checksums(s);
  return reference_frame_to_timings(s);
}
