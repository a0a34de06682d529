// Decoder state: the session that owns one loaded binary, bounded readers and writers, diagnostics.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "ac_profile.h"
#include "cmd.h"
#include "tolvane/tolvane.h"

inline constexpr uint8_t DEC_OK = 0;
inline constexpr uint8_t DEC_FAIL = 0xFF;

// Number of key codes of each remote category; index 0 is the value before any open.
inline constexpr int32_t KEY_CODE_MAX[REMOTE_CATEGORY_COUNT] = {0,  14, 24, 24, 14, 24, 14, 14,
                                                                14, 14, 14, 24, 14, 14, 14};

inline constexpr const char* DEC_VERSION = "1.5.3";

enum binary_type : uint8_t { BINARY_STATUS_TYPED = 0, BINARY_COMMAND_TYPED = 1 };

// Where diagnostics go. The zero value is standard output, so a zeroed session prints there.
enum diag_mode : uint8_t { DIAG_STDOUT = 0, DIAG_FILE = 1, DIAG_SILENT = 2 };

// The decoder's own heap copy of a binary (a file's contents, or command-typed bytes).
struct owned_bytes {
  uint8_t* data;
  uint32_t size;
};

// All decoder state. Zero-initialised is the start state.
struct dec_session {
  int32_t remote_category;
  binary_type type;
  uint8_t sub_cate_choice;  // 0 for sub_cate 1, 1 for sub_cate 2
  bool loaded;              // a binary opened successfully and has not been closed
  diag_mode diag;
  FILE* diag_file;  // with DIAG_FILE

  owned_bytes owned;
  binary_view cmd_binary;
  binary_view ac_binary;

  cmd_state cmd;

  uint8_t tag_count;
  tag_entry tag_table[AC_TAG_COUNT];
  ac_profile ac;
  uint8_t* ac_frame;
  uint8_t ac_frame_len;
};

// Prints one diagnostic through the session's sink and flushes it. Nothing happens when silent.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void dec_log(dec_session& s, const char* fmt, ...);

// ---- Entry-point logic on an explicit session (the dec_* functions pass the process-wide one)
// ----
uint8_t session_open_file(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                          const char* path);
uint8_t session_open_binary(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                            const uint8_t* bytes, uint16_t length);
uint16_t session_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                        const ac_status* status);
uint16_t session_decode_combo(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                              const uint8_t* bytes, uint16_t length, uint8_t key_code,
                              uint16_t* ir_time, const ac_status* status);
uint8_t session_close(dec_session& s);

// Points the status-typed view at bytes; always 0.
uint8_t attach_ac_binary(dec_session& s, const uint8_t* bytes, uint16_t length);
// Frees the owned copy of a binary, if any.
void release_binary(dec_session& s);
// 1 when every ac_status value lies inside its table, else 0.
uint8_t ac_status_valid(const ac_status& st);

// ---- AC capability queries (0 / 0xFF; nothing written on refusal) ----
uint8_t ac_supported_modes(const dec_session& s, uint8_t* modes);
uint8_t ac_supported_swing(const dec_session& s, uint8_t mode, uint8_t* swing_type);
uint8_t ac_supported_wind_direction(const dec_session& s, uint8_t* positions);
uint8_t ac_supported_wind_speeds(const dec_session& s, uint8_t mode, uint8_t* speeds);
uint8_t ac_temperature_range(const dec_session& s, uint8_t mode, uint8_t* temp_min,
                             uint8_t* temp_max);
uint8_t ac_mode_limits(const dec_session& s, uint8_t mode, tolvane_mode_limits* limits);
uint8_t ac_solo_mask(const dec_session& s, uint8_t* mask);

// ---- Command-typed binaries ----
uint8_t attach_cmd_binary(dec_session& s, const uint8_t* bytes, uint16_t length);
// Loads s.cmd from s.cmd_binary: 0, or 255 after "parse irda binary failed\n".
uint8_t cmd_parse(dec_session& s, uint8_t sub_cate_choice);
// One key press of the loaded command-typed binary; the number of durations written.
uint16_t cmd_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time);

// ---- Status-typed binaries ----
// Loads s.ac from s.ac_binary: 0 or 255.
uint8_t ac_parse(dec_session& s);
// Frees every array the profile and the frame own; harmless when nothing is loaded.
uint8_t ac_release(dec_session& s);
// One air-conditioner key press; the number of durations written.
uint16_t ac_decode(dec_session& s, const ac_status& st, uint16_t* ir_time, uint8_t key_code);
