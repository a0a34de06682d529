// The run of one binary that the host and the test firmware both make: an open from memory, a
// fixed run of key presses and, for an air conditioner, every capability query, each result
// handed to an observer as a stream of 16-bit values. The host writes its stream into the
// firmware, which makes the same run and compares value by value. Plain C++ without the
// standard library, so that it builds for a bare-metal target as it is.
#pragma once

#include <stdint.h>

#include "tolvane/tolvane.h"

// Receives the values of a run one at a time.
struct fw_observer {
  void (*put)(void* user, uint16_t value);
  void* user;
};

// The states sent with every air-conditioner key: each mode, the ends of the temperature range,
// every wind speed, swing and a fixed position, a position step, and power off.
inline constexpr ac_status FW_AC_STATES[] = {
    {AC_POWER_ON, 8, AC_MODE_COOL, AC_SWING_ON, AC_WIND_SPEED_AUTO, {0, 0, 0}, 0},
    {AC_POWER_ON, 14, AC_MODE_HEAT, AC_SWING_OFF, AC_WIND_SPEED_HIGH, {0, 0, 0}, 1},
    {AC_POWER_ON, 0, AC_MODE_AUTO, AC_SWING_ON, AC_WIND_SPEED_LOW, {0, 0, 0}, 0},
    {AC_POWER_ON, 5, AC_MODE_FAN, AC_SWING_OFF, AC_WIND_SPEED_MEDIUM, {0, 0, 0}, 1},
    {AC_POWER_ON, 11, AC_MODE_DRY, AC_SWING_ON, AC_WIND_SPEED_AUTO, {0, 0, 0}, 0},
    {AC_POWER_OFF, 8, AC_MODE_COOL, AC_SWING_ON, AC_WIND_SPEED_AUTO, {0, 0, 0}, 0},
};

// Every key code that has an air-conditioner function, and one without (4 sends nothing).
inline constexpr uint8_t FW_AC_KEYS[] = {
    AC_KEY_POWER,       AC_KEY_MODE,          AC_KEY_TEMP_UP,    AC_KEY_TEMP_DOWN, 4,
    AC_KEY_TEMP_UP_ALT, AC_KEY_TEMP_DOWN_ALT, AC_KEY_WIND_SPEED, AC_KEY_SWING,     AC_KEY_WIND_FIX};

// The value every element of ir_time holds before a press, so that what a press leaves alone is
// the same on every platform.
inline constexpr uint16_t FW_FILL = 0xA5A5;
// Elements past IR_TIME_CAPACITY that the caller's array holds as a guard; no press writes them.
inline constexpr uint32_t FW_GUARD = 16;
// What a query's out values hold before it, so that a refusal that writes nothing shows.
inline constexpr uint8_t FW_UNWRITTEN = 0xEE;

// One press into ir (IR_TIME_CAPACITY + FW_GUARD elements): the count, the durations written, a
// sum of the elements after them, and whether the guard is whole.
inline void fw_press(tolvane_ctx* ctx, uint8_t key, const ac_status* status, uint16_t* ir,
                     fw_observer& o) {
  for (uint32_t i = 0; i < IR_TIME_CAPACITY + FW_GUARD; ++i) ir[i] = FW_FILL;
  const uint16_t count = tolvane_decode(ctx, key, ir, status);
  o.put(o.user, count);
  const uint32_t written = count <= IR_TIME_CAPACITY ? count : IR_TIME_CAPACITY;
  for (uint32_t i = 0; i < written; ++i) o.put(o.user, ir[i]);
  uint16_t rest = 0;
  for (uint32_t i = written; i < IR_TIME_CAPACITY; ++i) rest = uint16_t(rest * 31u + ir[i]);
  o.put(o.user, rest);
  bool guard_whole = true;
  for (uint32_t i = IR_TIME_CAPACITY; i < IR_TIME_CAPACITY + FW_GUARD; ++i)
    guard_whole = guard_whole && ir[i] == FW_FILL;
  o.put(o.user, guard_whole ? 1 : 0);
}

// A query's result and its out bytes.
inline void fw_put_bytes(fw_observer& o, uint8_t result, const uint8_t* bytes, uint32_t n) {
  o.put(o.user, result);
  for (uint32_t i = 0; i < n; ++i) o.put(o.user, bytes[i]);
}

// Every capability query, for each mode and one mode past the last (refused).
inline void fw_queries(tolvane_ctx* ctx, fw_observer& o) {
  uint8_t v[2] = {FW_UNWRITTEN, FW_UNWRITTEN};
  fw_put_bytes(o, tolvane_ac_supported_modes(ctx, v), v, 1);
  v[0] = FW_UNWRITTEN;
  fw_put_bytes(o, tolvane_ac_supported_wind_direction(ctx, v), v, 1);
  v[0] = FW_UNWRITTEN;
  fw_put_bytes(o, tolvane_ac_solo_functions(ctx, v), v, 1);
  for (uint8_t mode = 0; mode <= AC_MODE_DRY + 1; ++mode) {
    v[0] = FW_UNWRITTEN;
    fw_put_bytes(o, tolvane_ac_supported_swing(ctx, mode, v), v, 1);
    v[0] = FW_UNWRITTEN;
    fw_put_bytes(o, tolvane_ac_supported_wind_speeds(ctx, mode, v), v, 1);
    v[0] = v[1] = FW_UNWRITTEN;
    fw_put_bytes(o, tolvane_ac_temperature_range(ctx, mode, &v[0], &v[1]), v, 2);
    tolvane_mode_limits limits;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&limits);
    for (uint32_t i = 0; i < sizeof limits; ++i) raw[i] = FW_UNWRITTEN;
    const uint8_t result = tolvane_ac_mode_limits(ctx, mode, &limits);
    // Field by field: the padding of the struct is nobody's business.
    const uint8_t fields[] = {limits.enabled,
                              limits.speed_fixed,
                              limits.temp_fixed,
                              limits.banned_temp_count,
                              limits.banned_speed_count,
                              uint8_t(limits.allowed_temps),
                              uint8_t(limits.allowed_temps >> 8)};
    fw_put_bytes(o, result, fields, sizeof fields);
    fw_put_bytes(o, result, limits.banned_temps, sizeof limits.banned_temps);
    fw_put_bytes(o, result, limits.banned_speeds, sizeof limits.banned_speeds);
  }
}

// The whole run of one binary in ctx (left closed): the open's result; when it loads, for an
// air conditioner every key of FW_AC_KEYS in every state of FW_AC_STATES and the queries, for a
// command-typed binary every key code twice over (a toggle symbol alternates) and the first key
// code past the range; then a press after the close, which finds nothing loaded.
inline void fw_run(tolvane_ctx* ctx, uint8_t category, uint8_t sub_cate, const uint8_t* bytes,
                   uint16_t length, uint16_t* ir, fw_observer& o) {
  const uint8_t opened = tolvane_open_binary(ctx, category, sub_cate, bytes, length);
  o.put(o.user, opened);
  if (opened == 0 && category == REMOTE_CATEGORY_AC) {
    for (const ac_status& st : FW_AC_STATES)
      for (uint8_t key : FW_AC_KEYS) fw_press(ctx, key, &st, ir, o);
    fw_queries(ctx, o);
  } else if (opened == 0) {
    const uint8_t keys = dec_key_code_max(category);
    for (uint32_t round = 0; round < 2; ++round)
      for (uint8_t key = 0; key < keys; ++key) fw_press(ctx, key, nullptr, ir, o);
    fw_press(ctx, keys, nullptr, ir, o);
  }
  o.put(o.user, tolvane_close(ctx));
  fw_press(ctx, 0, &FW_AC_STATES[0], ir, o);
}
