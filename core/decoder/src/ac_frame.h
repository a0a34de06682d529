// Air-conditioner frame building: setting edits, checksums and the frame's durations.
#pragma once

#include <cstdint>

#include "ac_profile.h"

struct dec_session;

// ---- Edits (0 / 0xFF) ----
uint8_t apply_pair_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list, uint8_t offset,
                        bool add);
uint8_t apply_bit_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list, uint8_t offset,
                       bool add);

// ---- Per-setting appliers (0 / 0xFF) ----
uint8_t apply_power(dec_session& s, uint8_t power);
uint8_t apply_mode(dec_session& s, uint8_t mode);
uint8_t apply_temp(dec_session& s, uint8_t temp);
uint8_t apply_wind_speed(dec_session& s, uint8_t wind_speed);
uint8_t apply_wind_dir(dec_session& s, uint8_t index);
uint8_t apply_function_code(dec_session& s, uint8_t fn);
[[nodiscard]] bool has_function_code(const ac_profile& p, uint8_t fn);

// ---- Key handlers, indexed by ac_fn - 1 in the dispatch table ----
using ac_key_handler = uint8_t (*)(dec_session& s, const ac_status& st, uint8_t fn);
uint8_t handle_power(dec_session& s, const ac_status& st, uint8_t fn);
uint8_t handle_mode(dec_session& s, const ac_status& st, uint8_t fn);
uint8_t handle_temp(dec_session& s, const ac_status& st, uint8_t fn);
uint8_t handle_wind_speed(dec_session& s, const ac_status& st, uint8_t fn);
uint8_t handle_wind_dir(dec_session& s, const ac_status& st, uint8_t fn);

// ---- Checksums: runs every rule of the profile over the frame; always 0 ----
uint8_t apply_checksums(dec_session& s);

// ---- Frame to durations: writes into s.ac.ir_time, returns the count ----
uint16_t frame_to_timings(dec_session& s);
