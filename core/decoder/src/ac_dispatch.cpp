// Air-conditioner key dispatch: one key press from the wanted state to the frame's durations.
#include <cstring>

#include "ac_frame.h"
#include "session.h"

namespace {

// Key codes 0 to 11; 4, 5 and 6 have no function, nor has any code from 12 on.
constexpr uint8_t KEY_FN[] = {
    ACF_POWER, ACF_MODE,    ACF_TEMP_UP,   ACF_TEMP_DOWN,  0,         0,
    0,         ACF_TEMP_UP, ACF_TEMP_DOWN, ACF_WIND_SPEED, ACF_SWING, ACF_WIND_FIX,
};

constexpr uint32_t solo_bit(uint8_t fn) { return 1u << (fn - 1); }

// The two larger settings are inlined into plan_press on a host, where a call would cost every
// press; a build for size (a firmware's -Os) keeps one copy of each.
#if defined(__OPTIMIZE_SIZE__)
#define AC_SETTING_INLINE [[gnu::noinline]]
#else
#define AC_SETTING_INLINE [[gnu::always_inline]] inline
#endif

// ---- The settings of a press, from the plan's edits ----
// Each writes one setting from what prepare_edits noted (ac_settings.cpp): the values of st have
// passed ac_status_valid, so they index the plan's tables directly. They are all inlined into
// plan_press (the compiler would keep the larger two apart, at the cost of a call each per
// press).

void prepared_power(const ac_prepared_edits& e, uint8_t* frame, const ac_status& st) {
  run_set_span(e, e.power[st.power], frame);
}

[[nodiscard]] uint8_t prepared_mode(const ac_prepared_edits& e, uint8_t* frame,
                                    const ac_status& st) {
  if (((e.mode_ok >> st.mode) & 1u) == 0) return DEC_FAIL;
  run_set_span(e, e.mode[st.mode], frame);
  return DEC_OK;
}

[[nodiscard]] uint8_t prepared_wind_speed(const ac_prepared_edits& e, uint8_t* frame,
                                          const ac_status& st, uint8_t fn) {
  if (((e.speed_ok[st.mode] >> st.wind_speed) & 1u) == 0)
    return fn == ACF_WIND_SPEED ? DEC_FAIL : DEC_OK;
  run_set_span(e, e.wind_speed[st.wind_speed], frame);
  return DEC_OK;
}

[[nodiscard]] AC_SETTING_INLINE uint8_t prepared_temp(const ac_prepared_edits& e, uint8_t* frame,
                                                      const ac_status& st, uint8_t fn) {
  if (((e.temp_ok[st.mode] >> st.temp) & 1u) == 0)
    return fn == ACF_TEMP_UP || fn == ACF_TEMP_DOWN ? DEC_FAIL : DEC_OK;
  if (e.temp_add != 0) {
    run_add_span(e, e.temp[st.temp], frame);
  } else {
    run_set_span(e, e.temp[st.temp], frame);
  }
  return DEC_OK;
}

// The wind-direction position steps first (step_wind_dir). A direction key that the binary
// encodes by its function code alone still succeeds when its entry cannot be written.
[[nodiscard]] AC_SETTING_INLINE uint8_t prepared_wind_dir(ac_profile& p, uint8_t* frame,
                                                          uint8_t fn) {
  const ac_prepared_edits& e = p.edit_plan;
  step_wind_dir(p, fn);
  const uint8_t i = p.wind_dir_index;
  if (e.dir_any_ok != 0) return DEC_OK;  // no wind-direction table: nothing to write
  if (i < e.dir_count && e.wind_dir[i].ok != 0) {
    run_set_span(e, e.wind_dir[i], frame);
    return DEC_OK;
  }
  if (fn == ACF_SWING || fn == ACF_WIND_FIX)
    return ((e.fn_coded >> (fn - 1)) & 1u) != 0 ? DEC_OK : DEC_FAIL;
  return DEC_OK;
}

// The settings and the function code of a key press (see ac_decode for the order): DEC_FAIL when
// the press yields nothing.
[[nodiscard]] uint8_t plan_press(dec_session& s, const ac_status& st, uint8_t fn) {
  ac_profile& p = *s.ac;
  const ac_prepared_edits& e = p.edit_plan;
  uint8_t* frame = s.ac_frame;
  if (st.power == 1) {
    prepared_power(e, frame, st);
  } else {
    if (p.mode_limits[st.mode].enabled != 1) return DEC_FAIL;
    const uint32_t solo = p.solo_mask;
    if ((solo & solo_bit(fn)) != 0) {
      switch (fn) {
        case ACF_POWER:
          prepared_power(e, frame, st);
          break;
        case ACF_MODE:
          (void)prepared_mode(e, frame, st);
          break;
        case ACF_TEMP_UP:
        case ACF_TEMP_DOWN:
          (void)prepared_temp(e, frame, st, fn);
          break;
        case ACF_WIND_SPEED:
          (void)prepared_wind_speed(e, frame, st, fn);
          break;
        default:
          (void)prepared_wind_dir(p, frame, fn);
          break;
      }
    } else {
      if ((solo & solo_bit(ACF_POWER)) == 0) prepared_power(e, frame, st);
      if ((solo & solo_bit(ACF_MODE)) == 0 && prepared_mode(e, frame, st) != DEC_OK)
        return DEC_FAIL;
      if ((solo & solo_bit(ACF_WIND_SPEED)) == 0 && prepared_wind_speed(e, frame, st, fn) != DEC_OK)
        return DEC_FAIL;
      if ((solo & (solo_bit(ACF_SWING) | solo_bit(ACF_WIND_FIX))) == 0 &&
          prepared_wind_dir(p, frame, fn) != DEC_OK)
        return DEC_FAIL;
      if ((solo & (solo_bit(ACF_TEMP_UP) | solo_bit(ACF_TEMP_DOWN))) == 0 &&
          prepared_temp(e, frame, st, fn) != DEC_OK)
        return DEC_FAIL;
    }
  }
  run_set_span(e, e.function_code[fn - 1], frame);
  return DEC_OK;
}

}  // namespace

uint8_t ac_fn_of_key(uint8_t key_code) { return key_code < sizeof(KEY_FN) ? KEY_FN[key_code] : 0; }

bool is_solo(const ac_profile& p, uint8_t fn) {
  return fn >= ACF_POWER && fn <= AC_FN_COUNT && ((p.solo_mask >> (fn - 1)) & 1u) != 0;
}

namespace {

// The key press starts from a fresh copy of the default code. With power 1 only the power
// setting is written. Otherwise a solo function writes its own setting alone, and any other key
// writes every setting in a fixed order except the solo ones. The key's function code and the
// checksums follow, then the durations.
//
// In the all-settings pass a handler decides from the pressed key whether a setting it cannot
// write ends the key press: temperature, wind speed and wind direction fail only their own keys.
// The mode handler returns what writing the mode returns, so a mode whose entry is empty fails
// every key of that pass.
//
// Called with a loaded status-typed binary and an ac_status that passed ac_status_valid. A null
// ir_time still gets the messages of the first two steps and then ends the press before the
// frame or the wind-direction position is touched; the checks below keep it safe on its own too.
template <bool CheckStatus>
[[nodiscard, gnu::always_inline]] inline uint16_t ac_press(dec_session& s, const ac_status& st,
                                                           uint16_t* ir_time, uint8_t key_code) {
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
  if (ir_time == nullptr || (CheckStatus && !ac_status_valid(st))) return 0;
  // After a parse the frame buffer (there is one whenever its length is not 0) and the plan
  // have the default code's length (whose bytes are there whenever it is not 0); anything else
  // is no frame.
  if (s.ac_frame_len != p.default_code.len || p.layout_plan.frame_len != s.ac_frame_len ||
      p.edit_plan.frame_len != s.ac_frame_len)
    return 0;

  p.change_wind_direction = st.change_wind_direction;
  p.ir_time = ir_time;
  std::memcpy(s.ac_frame, p.default_code.data, p.default_code.len);

  if (plan_press(s, st, fn) != DEC_OK) return 0;
  apply_checksum_plan(s);
  return press_timings(s, s.ac_frame);
}

}  // namespace

uint16_t ac_decode(dec_session& s, const ac_status& st, uint16_t* ir_time, uint8_t key_code) {
  return ac_press<true>(s, st, ir_time, key_code);
}

uint16_t ac_decode_valid(dec_session& s, const ac_status& st, uint16_t* ir_time, uint8_t key_code) {
  return ac_press<false>(s, st, ir_time, key_code);
}
