// The reference model of an air-conditioner key press: the settings, the function code and the
// durations written by walking the parsed record, one edit and one bit at a time. The library
// presses from the plan made at the end of a parse (ac_profile.h); the tests and the fuzz drivers
// hold every press of the plan equal to this model.
#pragma once

#include <cstdint>

#include "ac_frame.h"
#include "session.h"

// ---- Per-setting appliers on s.ac_frame (0 / 0xFF; 0xFF means nothing was written) ----
[[nodiscard]] uint8_t apply_power(dec_session& s, uint8_t power);
[[nodiscard]] uint8_t apply_mode(dec_session& s, uint8_t mode);
[[nodiscard]] uint8_t apply_temp(dec_session& s, uint8_t temp);
[[nodiscard]] uint8_t apply_wind_speed(dec_session& s, uint8_t wind_speed);
[[nodiscard]] uint8_t apply_wind_dir(dec_session& s, uint8_t index);
[[nodiscard]] uint8_t apply_function_code(dec_session& s, uint8_t fn);

// ---- Key handlers, indexed by ac_fn - 1 in AC_KEY_HANDLERS ----
// st has passed ac_status_valid; fn is the pressed key's ac_fn.
using ac_key_handler = uint8_t (*)(dec_session& s, const ac_status& st, uint8_t fn);
[[nodiscard]] uint8_t handle_power(dec_session& s, const ac_status& st, uint8_t fn);
[[nodiscard]] uint8_t handle_mode(dec_session& s, const ac_status& st, uint8_t fn);
[[nodiscard]] uint8_t handle_temp(dec_session& s, const ac_status& st, uint8_t fn);
[[nodiscard]] uint8_t handle_wind_speed(dec_session& s, const ac_status& st, uint8_t fn);
[[nodiscard]] uint8_t handle_wind_dir(dec_session& s, const ac_status& st, uint8_t fn);
// The handler of ac_fn f is AC_KEY_HANDLERS[f - 1].
extern const ac_key_handler AC_KEY_HANDLERS[AC_FN_COUNT];

// The frame's durations into s.ac->ir_time, bit by bit: the count, or 0 after "time index
// exceeded\n" when the press does not fit IR_TIME_CAPACITY (then nothing is written).
[[nodiscard]] uint16_t reference_frame_to_timings(dec_session& s);

// One air-conditioner key press as ac_decode makes it, from the parsed record alone: the number
// of durations written into ir_time, with the same messages and the same wind-direction steps.
[[nodiscard]] uint16_t reference_ac_decode(dec_session& s, const ac_status& st, uint16_t* ir_time,
                                           uint8_t key_code);
