// Decoder state: the session that owns one loaded binary, bounded readers and writers, diagnostics.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ac_profile.h"
#include "cmd.h"
#include "diag.h"
#include "heap.h"
#include "tolvane/tolvane.h"

// Results. Opens, loaders, tag readers, appliers, handlers and queries return DEC_OK (0) or
// DEC_FAIL (255), decodes the number of durations written; every such result is [[nodiscard]].
// The steps that cannot fail (attaching a view, releasing, closing, applying the checksums) keep
// their result of 0 for the callers that expect one, without the attribute. Helpers inside the
// core that only answer yes or no return bool.
inline constexpr uint8_t DEC_OK = 0;
inline constexpr uint8_t DEC_FAIL = 0xFF;

// Number of key codes of each remote category; index 0 is the value before any open. A byte each:
// every count is below 256.
inline constexpr uint8_t KEY_CODE_MAX[REMOTE_CATEGORY_COUNT] = {0,  14, 24, 24, 14, 24, 14, 14,
                                                                14, 14, 14, 24, 14, 14, 14};

inline constexpr const char* DEC_VERSION = "1.5.3";

enum binary_type : uint8_t { BINARY_STATUS_TYPED = 0, BINARY_COMMAND_TYPED = 1 };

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

  // What is loaded, in a heap block of its own made by the parse of its kind: the command-typed
  // state or the air-conditioner record, never both (the other one is null). An open replaces
  // it, a close frees it.
  cmd_state* cmd;
  ac_profile* ac;

  // The tag directory, only while a status-typed parse runs (it lives in that parse's frame).
  ac_tag_directory* tags;
  // The caller's memory that every block of this session comes from (a context placed by
  // tolvane_ctx_init), or null for the heap. With an arena a command-typed binary given in
  // memory is read in place, not copied.
  heap_arena* arena;
  uint8_t* ac_frame;
  uint8_t ac_frame_len;
};

// ---- Entry-point logic on an explicit session (the dec_* functions pass the process-wide one)
// ----
[[nodiscard]] uint8_t session_open_file(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                                        const char* path);
[[nodiscard]] uint8_t session_open_binary(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                                          const uint8_t* bytes, uint16_t length);
[[nodiscard]] uint16_t session_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                                      const ac_status* status);
[[nodiscard]] uint16_t session_decode_combo(dec_session& s, uint8_t remote_category,
                                            uint8_t sub_cate, const uint8_t* bytes, uint16_t length,
                                            uint8_t key_code, uint16_t* ir_time,
                                            const ac_status* status);
// Always 0.
uint8_t session_close(dec_session& s);

// Points the status-typed view at bytes; always 0.
uint8_t attach_ac_binary(dec_session& s, const uint8_t* bytes, uint16_t length);
// Frees everything the session holds (the loaded part, its arrays, the owned copy of a binary)
// and leaves it as an unloaded one; harmless on a session that holds nothing.
void session_release(dec_session& s);
// The session's air-conditioner record, made (zeroed) when it has none; null when the heap
// refuses it.
[[nodiscard]] ac_profile* ac_record(dec_session& s);
// The session's command-typed state, likewise.
[[nodiscard]] cmd_state* cmd_record(dec_session& s);
// Frees the owned copy of a binary, if any.
inline void release_binary(dec_session& s) {
  heap_free(s.owned.data);
  s.owned.data = nullptr;
  s.owned.size = 0;
}
// Whether every ac_status value lies inside its table (compared as unsigned values; the reserved
// bytes are not looked at).
[[nodiscard]] constexpr bool ac_status_valid(const ac_status& st) {
  return st.power <= 1 && st.mode <= 4 && st.temp <= 14 && st.wind_speed <= 3 && st.wind_dir <= 1 &&
         st.change_wind_direction <= 1;
}
static_assert(ac_status_valid(ac_status{1, 14, 4, 1, 3, {0xFF, 0xFF, 0xFF}, 1}));
static_assert(!ac_status_valid(ac_status{0, 15, 0, 0, 0, {}, 0}));

// ---- AC capability queries (0 / 0xFF; nothing written on refusal) ----
[[nodiscard]] uint8_t ac_supported_modes(const dec_session& s, uint8_t* modes);
[[nodiscard]] uint8_t ac_supported_swing(const dec_session& s, uint8_t mode, uint8_t* swing_type);
[[nodiscard]] uint8_t ac_supported_wind_direction(const dec_session& s, uint8_t* positions);
[[nodiscard]] uint8_t ac_supported_wind_speeds(const dec_session& s, uint8_t mode, uint8_t* speeds);
[[nodiscard]] uint8_t ac_temperature_range(const dec_session& s, uint8_t mode, uint8_t* temp_min,
                                           uint8_t* temp_max);
[[nodiscard]] uint8_t ac_mode_limits(const dec_session& s, uint8_t mode,
                                     tolvane_mode_limits* limits);
[[nodiscard]] uint8_t ac_solo_mask(const dec_session& s, uint8_t* mask);

// ---- Command-typed binaries ----
// Points the command-typed view at bytes; always 0.
uint8_t attach_cmd_binary(dec_session& s, const uint8_t* bytes, uint16_t length);
// Loads s.cmd from s.cmd_binary: 0, or 255 after "parse irda binary failed\n".
[[nodiscard]] uint8_t cmd_parse(dec_session& s, uint8_t sub_cate_choice);
// One key press of the loaded command-typed binary; the number of durations written.
[[nodiscard]] uint16_t cmd_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time);

// ---- Status-typed binaries ----
// Loads s.ac from s.ac_binary: 0 or 255.
[[nodiscard]] uint8_t ac_parse(dec_session& s);
// Frees every array the profile and the frame own; harmless when nothing is loaded. Always 0.
uint8_t ac_release(dec_session& s);
// One air-conditioner key press; the number of durations written.
[[nodiscard]] uint16_t ac_decode(dec_session& s, const ac_status& st, uint16_t* ir_time,
                                 uint8_t key_code);
// ac_decode for a status that has passed ac_status_valid (the entry points test it first).
[[nodiscard]] uint16_t ac_decode_valid(dec_session& s, const ac_status& st, uint16_t* ir_time,
                                       uint8_t key_code);
