// The decoder session: opening, decoding and closing one binary, and the public entry points.
#include <cstring>
#include <new>
#include <type_traits>

#include "heap.h"
#include "recognize.h"
#include "session.h"

namespace {

// A category passes when it is 1..14 (category - 1, taken as 8 bits, is at most 13).
[[nodiscard]] bool category_in_range(uint8_t remote_category) {
  return wrap_sub_u8(remote_category, 1) <= 13;
}
[[nodiscard]] bool sub_cate_in_range(uint8_t sub_cate) { return sub_cate == 1 || sub_cate == 2; }

// Drops whatever an earlier open left behind, silently, so that an open over a loaded session
// (or over the leftovers of a failed one) leaks nothing. Callers normally close first anyway.
void unload(dec_session& s) {
  if (s.ac != nullptr) {
    ac_release(s);
    heap_free(s.ac);
    s.ac = nullptr;
  }
  heap_free(s.ac_frame);  // a frame set up by hand, without a record
  s.ac_frame = nullptr;
  s.ac_frame_len = 0;
  if (s.cmd != nullptr) {
    cmd_release_plans(*s.cmd);
    heap_free(s.cmd);
    s.cmd = nullptr;
  }
  release_binary(s);
  s.cmd_binary = binary_view{};
  s.ac_binary = binary_view{};
  s.loaded = false;
  if (s.arena != nullptr) s.arena->used = 0;  // every block of the arena is free again
}

// The zeroed block of one loaded part; null when the heap refuses it. The part is a plain struct
// whose zero is its start state, so the zeroed block is the part as it is (no second zeroing).
template <typename T>
[[nodiscard]] T* new_part() {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);
  return static_cast<T*>(heap_calloc(1, sizeof(T)));
}

// TOLVANE_FILE_IO 0 leaves opening from a file out (dec_open_file and tolvane_open_file are not
// defined): a firmware reads its binaries in place from memory and links no file functions.
#ifndef TOLVANE_FILE_IO
#define TOLVANE_FILE_IO 1
#endif

#if TOLVANE_FILE_IO
// Reads the whole of an open file into s.owned; false when it delivers nothing or is refused.
[[nodiscard]] bool read_open_file(dec_session& s, FILE* f, const char* alloc_failed) {
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Empty, or not a regular file: the read would deliver nothing.
  if (size <= 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  if (size > 0xFFFF) {
    // A binary holds at most 65535 bytes (its length is 16 bits wide). A longer file cannot be
    // one, and reading it whole would only cost memory (a directory reports a huge size), so it
    // is refused before anything is allocated.
    dec_log(s, "binary file too large\n");
    return false;
  }
  s.owned.data = static_cast<uint8_t*>(heap_malloc(size_t(size)));
  if (s.owned.data == nullptr) {
    dec_log(s, "%s", alloc_failed);
    return false;
  }
  s.owned.size = uint32_t(size);
  return std::fread(s.owned.data, size_t(size), 1, f) == 1;
}

// Reads a whole file into s.owned. The messages differ between the two kinds of binary.
[[nodiscard]] bool read_binary_file(dec_session& s, const char* path, const char* open_failed,
                                    const char* alloc_failed) {
  FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    dec_log(s, "%s", open_failed);
    return false;
  }
  const bool read = read_open_file(s, f, alloc_failed);
  (void)std::fclose(f);  // opened for reading only: nothing is lost if closing fails
  if (!read) release_binary(s);
  return read;
}

// Files above 65535 bytes are refused when read, so the length fits the view.
[[nodiscard]] uint16_t owned_view_length(const dec_session& s) { return uint16_t(s.owned.size); }
#endif  // TOLVANE_FILE_IO

// The checks every open starts with: the category (its message names the number only for a file
// open), then the sub-category. From the category on, the open replaces what the session held,
// even when it then fails: the recorded category never describes a binary loaded under another.
[[nodiscard]] bool begin_open(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                              bool name_category) {
  if (!category_in_range(remote_category)) {
    if (name_category) {
      dec_log(s, "wrong remote category : %d\n", remote_category);
    } else {
      dec_log(s, "wrong remote category\n");
    }
    return false;
  }
  s.remote_category = remote_category;
  unload(s);
  if (!sub_cate_in_range(sub_cate)) {
    dec_log(s, "wrong remote sub category : %d\n", sub_cate);
    return false;
  }
  return true;
}

}  // namespace

void session_release(dec_session& s) {
  const heap_arena_scope memory(s.arena);
  unload(s);
}

ac_profile* ac_record(dec_session& s) {
  if (s.ac == nullptr) s.ac = new_part<ac_profile>();
  return s.ac;
}

cmd_state* cmd_record(dec_session& s) {
  if (s.cmd == nullptr) s.cmd = new_part<cmd_state>();
  return s.cmd;
}

uint8_t attach_ac_binary(dec_session& s, const uint8_t* bytes, uint16_t length) {
  s.ac_binary = binary_view{bytes, bytes != nullptr ? length : uint16_t(0), 0};
  return 0;
}

#if TOLVANE_FILE_IO
uint8_t session_open_file(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                          const char* path) {
  const heap_arena_scope memory(s.arena);
  if (!begin_open(s, remote_category, sub_cate, true)) return DEC_FAIL;
  if (remote_category == REMOTE_CATEGORY_AC) {
    s.type = BINARY_STATUS_TYPED;
    if (!read_binary_file(s, path, "\nfile open failed\n", "\nfailed to alloc memory for binary\n"))
      return DEC_FAIL;
    attach_ac_binary(s, s.owned.data, owned_view_length(s));
    if (ac_parse(s) != DEC_OK) return DEC_FAIL;
  } else {
    s.type = BINARY_COMMAND_TYPED;
    s.sub_cate_choice = sub_cate == 1 ? 0 : 1;
    if (!read_binary_file(s, path, "file open failed\n", "failed to malloc memory for binary\n"))
      return DEC_FAIL;
    attach_cmd_binary(s, s.owned.data, owned_view_length(s));
    if (cmd_parse(s, s.sub_cate_choice) != DEC_OK) return DEC_FAIL;
  }
  s.loaded = true;
  return DEC_OK;
}

#endif  // TOLVANE_FILE_IO

uint8_t session_open_binary(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                            const uint8_t* bytes, uint16_t length) {
  const heap_arena_scope memory(s.arena);
  if (!begin_open(s, remote_category, sub_cate, false)) return DEC_FAIL;
  if (bytes == nullptr) length = 0;
  if (remote_category == REMOTE_CATEGORY_AC) {
    // Parsed in place: the caller's bytes need to stay valid only until this call returns.
    s.type = BINARY_STATUS_TYPED;
    attach_ac_binary(s, bytes, length);
    const uint8_t result = ac_parse(s);
    s.ac_binary = binary_view{};
    if (result != DEC_OK) return DEC_FAIL;
  } else {
    s.type = BINARY_COMMAND_TYPED;
    s.sub_cate_choice = sub_cate == 1 ? 0 : 1;
    // In a context in the caller's memory the binary is read in place: the caller keeps the
    // bytes, unchanged, for as long as they are open. Otherwise the session reads its own copy.
    const uint8_t* kept = s.arena != nullptr ? bytes : nullptr;
    if (s.arena == nullptr && length != 0) {
      s.owned.data = static_cast<uint8_t*>(heap_malloc(length));
      if (s.owned.data == nullptr) {
        dec_log(s, "failed to malloc memory for binary\n");
        return DEC_FAIL;
      }
      s.owned.size = length;
      std::memcpy(s.owned.data, bytes, length);
      kept = s.owned.data;
    }
    attach_cmd_binary(s, kept, length);
    if (cmd_parse(s, s.sub_cate_choice) != DEC_OK) return DEC_FAIL;
  }
  s.loaded = true;
  return DEC_OK;
}

namespace {

// The first line of every press, when the sink prints. Kept apart, so that a silent press does
// not pay for the call's set-up.
[[gnu::cold, gnu::noinline]] void log_press(dec_session& s, int32_t category, int32_t key_max) {
  dec_log(s, "remote_category = %d, KEY_CODE_MAX = %d\n", int(category), int(key_max));
}

[[gnu::cold, gnu::noinline]] uint16_t refuse_key_code(dec_session& s) {
  dec_log(s, "key_code exceeded!\n");
  return 0;
}

[[gnu::cold, gnu::noinline]] void log_ac_press(dec_session& s, uint8_t key_code,
                                               const ac_status* status) {
  dec_log(s,
          "ac status is not null in decode core : power = %d, mode = %d, temp = %d, wind_dir = %d, "
          "wind_speed = %d, change_wind_direction = %d, key_code = %d\n",
          int(status->power), int(status->mode), int(status->temp), int(status->wind_dir),
          int(status->wind_speed), status->change_wind_direction, key_code);
}

// An air-conditioner press once the key code has passed.
[[gnu::noinline]] uint16_t session_decode_ac(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                                             const ac_status* status) {
  if (status == nullptr) return 0;
  if (s.diag != DIAG_SILENT) log_ac_press(s, key_code, status);
  if (!ac_status_valid(*status)) return 0;
  // A null ir_time goes on to the key press, which prints its messages (an unsupported key code,
  // an empty default code) and stops before anything would be written into the array.
  return ac_decode_valid(s, *status, ir_time, key_code);
}

}  // namespace

uint16_t session_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                        const ac_status* status) {
  const int32_t category = s.remote_category;
  const int32_t key_max =
      category >= 0 && category < REMOTE_CATEGORY_COUNT ? KEY_CODE_MAX[category] : 0;
  // A silent sink prints nothing: the two messages of every press are not even formatted.
  if (s.diag != DIAG_SILENT) log_press(s, category, key_max);
  if (key_code >= key_max) return refuse_key_code(s);
  // After a close or a failed open nothing is loaded: no freed or half-built state is read.
  if (!s.loaded) return 0;
  if (s.type == BINARY_COMMAND_TYPED) return cmd_decode(s, key_code, ir_time);
  return session_decode_ac(s, key_code, ir_time, status);
}

uint16_t session_decode_combo(dec_session& s, uint8_t remote_category, uint8_t sub_cate,
                              const uint8_t* bytes, uint16_t length, uint8_t key_code,
                              uint16_t* ir_time, const ac_status* status) {
  const heap_arena_scope memory(s.arena);
  if (!category_in_range(remote_category)) {
    dec_log(s, "wrong remote category\n");
    return 0xFFFF;
  }
  if (!sub_cate_in_range(sub_cate)) {
    dec_log(s, "wrong remote sub category : %d\n", sub_cate);
    return 0xFFFF;
  }
  // The category is recorded before the key-code test, as an open records it, and what the
  // session held goes with it: a recorded category always describes what is loaded, so a refused
  // key code never leaves a binary of another category behind to be decoded under this one's
  // larger key range.
  s.remote_category = remote_category;
  unload(s);
  if (key_code >= KEY_CODE_MAX[remote_category]) {
    dec_log(s, "key_code exceeded!\n");
    return 0;
  }
  if (session_open_binary(s, remote_category, sub_cate, bytes, length) != DEC_OK) return 0;
  const uint16_t count = session_decode(s, key_code, ir_time, status);
  session_close(s);
  return count;
}

uint8_t session_close(dec_session& s) {
  const heap_arena_scope memory(s.arena);
  if (s.type == BINARY_COMMAND_TYPED) {
    dec_log(s, "tv binary close\n");
  } else {
    dec_log(s, "ac binary close\n");
  }
  // Both kinds are released whatever the type: a failed status-typed file parse leaves its
  // copy of the file behind, and it is freed here too.
  unload(s);
  return DEC_OK;
}

// ---- The process-wide decoder ----

namespace {
dec_session g_session;  // zero-initialised: nothing loaded, diagnostics on standard output
}  // namespace

extern "C" {

#if TOLVANE_FILE_IO
uint8_t dec_open_file(uint8_t remote_category, uint8_t sub_cate, const char* path) {
  return session_open_file(g_session, remote_category, sub_cate, path);
}
#endif
uint8_t dec_open_binary(uint8_t remote_category, uint8_t sub_cate, const uint8_t* bytes,
                        uint16_t length) {
  return session_open_binary(g_session, remote_category, sub_cate, bytes, length);
}
uint16_t dec_decode(uint8_t key_code, uint16_t* ir_time, const ac_status* status) {
  return session_decode(g_session, key_code, ir_time, status);
}
uint16_t dec_decode_combo(uint8_t remote_category, uint8_t sub_cate, const uint8_t* bytes,
                          uint16_t length, uint8_t key_code, uint16_t* ir_time,
                          const ac_status* status) {
  return session_decode_combo(g_session, remote_category, sub_cate, bytes, length, key_code,
                              ir_time, status);
}
uint8_t dec_close(void) { return session_close(g_session); }
const char* dec_version(void) { return DEC_VERSION; }

uint8_t dec_ac_supported_modes(uint8_t* modes) { return ac_supported_modes(g_session, modes); }
uint8_t dec_ac_supported_swing(uint8_t mode, uint8_t* swing_type) {
  return ac_supported_swing(g_session, mode, swing_type);
}
uint8_t dec_ac_supported_wind_direction(uint8_t* positions) {
  return ac_supported_wind_direction(g_session, positions);
}
uint8_t dec_ac_supported_wind_speeds(uint8_t mode, uint8_t* speeds) {
  return ac_supported_wind_speeds(g_session, mode, speeds);
}
uint8_t dec_ac_temperature_range(uint8_t mode, uint8_t* temp_min, uint8_t* temp_max) {
  return ac_temperature_range(g_session, mode, temp_min, temp_max);
}
uint8_t dec_ac_mode_limits(uint8_t mode, tolvane_mode_limits* limits) {
  return ac_mode_limits(g_session, mode, limits);
}
uint8_t dec_ac_solo_functions(uint8_t* mask) { return ac_solo_mask(g_session, mask); }

uint8_t dec_recognize(const uint32_t* durations, uint32_t count, const tolvane_tolerance* tolerance,
                      tolvane_recognition* out) {
  return session_recognize(g_session, durations, count, tolerance, out);
}

uint8_t dec_key_code_max(uint8_t remote_category) {
  return category_in_range(remote_category) ? uint8_t(KEY_CODE_MAX[remote_category]) : 0;
}

// ---- Caller-owned contexts ----

struct tolvane_ctx {
  dec_session session;
  heap_arena arena;  // with placed: the rest of the caller's memory
  bool placed;       // in the caller's memory (tolvane_ctx_init), not on the heap
};

namespace {

[[nodiscard]] constexpr size_t round_up(size_t n) {
  return (n + HEAP_ARENA_ALIGN - 1) & ~(HEAP_ARENA_ALIGN - 1);
}
// The caller's memory a placed context takes before its arena.
inline constexpr size_t CTX_PLACED_HEAD = round_up(sizeof(tolvane_ctx));

}  // namespace

tolvane_ctx* tolvane_ctx_init(void* mem, size_t size, size_t* needed) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(mem);
  const size_t slack = mem != nullptr ? size_t(round_up(at) - at) : HEAP_ARENA_ALIGN - 1;
  const size_t least = slack + CTX_PLACED_HEAD;
  if (needed != nullptr) *needed = least;
  if (mem == nullptr || size < least) return nullptr;
  auto* start = static_cast<uint8_t*>(mem) + slack;
  auto* ctx = new (start) tolvane_ctx{};  // zeroed here, once
  ctx->session.diag = DIAG_SILENT;
  ctx->arena = heap_arena{start + CTX_PLACED_HEAD, size - least, 0, 0, false};
  ctx->session.arena = &ctx->arena;
  ctx->placed = true;
  return ctx;
}

size_t tolvane_ctx_size_for(uint8_t remote_category, uint8_t sub_cate, const uint8_t* bytes,
                            uint16_t length) {
  // An open of these bytes as a placed context makes it, with the blocks taken from the heap
  // and only counted.
  tolvane_ctx probe{};
  probe.session.diag = DIAG_SILENT;
  probe.arena = heap_arena{nullptr, 0, 0, 0, true};
  probe.session.arena = &probe.arena;
  const bool opened =
      session_open_binary(probe.session, remote_category, sub_cate, bytes, length) == DEC_OK;
  const size_t wanted = probe.arena.wanted;
  session_close(probe.session);
  return opened ? HEAP_ARENA_ALIGN - 1 + CTX_PLACED_HEAD + wanted : 0;
}

tolvane_ctx* tolvane_ctx_new(FILE* diagnostics) {
  static_assert(std::is_trivially_default_constructible_v<tolvane_ctx>);
  // The zeroed block is the context as it starts: nothing loaded.
  auto* ctx = static_cast<tolvane_ctx*>(heap_calloc(1, sizeof(tolvane_ctx)));
  if (ctx == nullptr) return nullptr;
  ctx->session.diag = diagnostics != nullptr ? DIAG_FILE : DIAG_SILENT;
  ctx->session.diag_file = diagnostics;
  return ctx;
}

void tolvane_ctx_free(tolvane_ctx* ctx) {
  if (ctx == nullptr) return;
  session_release(ctx->session);
  if (!ctx->placed) heap_free(ctx);
}

#if TOLVANE_FILE_IO
uint8_t tolvane_open_file(tolvane_ctx* ctx, uint8_t remote_category, uint8_t sub_cate,
                          const char* path) {
  return ctx != nullptr ? session_open_file(ctx->session, remote_category, sub_cate, path)
                        : DEC_FAIL;
}
#endif
uint8_t tolvane_open_binary(tolvane_ctx* ctx, uint8_t remote_category, uint8_t sub_cate,
                            const uint8_t* bytes, uint16_t length) {
  return ctx != nullptr
             ? session_open_binary(ctx->session, remote_category, sub_cate, bytes, length)
             : DEC_FAIL;
}
uint16_t tolvane_decode(tolvane_ctx* ctx, uint8_t key_code, uint16_t* ir_time,
                        const ac_status* status) {
  return ctx != nullptr ? session_decode(ctx->session, key_code, ir_time, status) : 0;
}
uint16_t tolvane_decode_combo(tolvane_ctx* ctx, uint8_t remote_category, uint8_t sub_cate,
                              const uint8_t* bytes, uint16_t length, uint8_t key_code,
                              uint16_t* ir_time, const ac_status* status) {
  return ctx != nullptr ? session_decode_combo(ctx->session, remote_category, sub_cate, bytes,
                                               length, key_code, ir_time, status)
                        : 0xFFFF;
}
uint8_t tolvane_close(tolvane_ctx* ctx) {
  return ctx != nullptr ? session_close(ctx->session) : DEC_OK;
}

uint8_t tolvane_ac_supported_modes(tolvane_ctx* ctx, uint8_t* modes) {
  return ctx != nullptr ? ac_supported_modes(ctx->session, modes) : DEC_FAIL;
}
uint8_t tolvane_ac_supported_swing(tolvane_ctx* ctx, uint8_t mode, uint8_t* swing_type) {
  return ctx != nullptr ? ac_supported_swing(ctx->session, mode, swing_type) : DEC_FAIL;
}
uint8_t tolvane_ac_supported_wind_direction(tolvane_ctx* ctx, uint8_t* positions) {
  return ctx != nullptr ? ac_supported_wind_direction(ctx->session, positions) : DEC_FAIL;
}
uint8_t tolvane_ac_supported_wind_speeds(tolvane_ctx* ctx, uint8_t mode, uint8_t* speeds) {
  return ctx != nullptr ? ac_supported_wind_speeds(ctx->session, mode, speeds) : DEC_FAIL;
}
uint8_t tolvane_ac_temperature_range(tolvane_ctx* ctx, uint8_t mode, uint8_t* temp_min,
                                     uint8_t* temp_max) {
  return ctx != nullptr ? ac_temperature_range(ctx->session, mode, temp_min, temp_max) : DEC_FAIL;
}
uint8_t tolvane_ac_mode_limits(tolvane_ctx* ctx, uint8_t mode, tolvane_mode_limits* limits) {
  return ctx != nullptr ? ac_mode_limits(ctx->session, mode, limits) : DEC_FAIL;
}
uint8_t tolvane_ac_solo_functions(tolvane_ctx* ctx, uint8_t* mask) {
  return ctx != nullptr ? ac_solo_mask(ctx->session, mask) : DEC_FAIL;
}

uint8_t tolvane_recognize(tolvane_ctx* ctx, const uint32_t* durations, uint32_t count,
                          const tolvane_tolerance* tolerance, tolvane_recognition* out) {
  return ctx != nullptr ? session_recognize(ctx->session, durations, count, tolerance, out)
                        : TOLVANE_RECOGNIZE_REFUSED;
}

}  // extern "C"
