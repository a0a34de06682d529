/*
 * tolvane: infrared remote-control code decoder, public C interface.
 *
 * A caller loads one remote-control binary and asks for key presses; each
 * press fills the caller's ir_time array (IR_TIME_CAPACITY elements) with
 * 16-bit durations that alternate between mark (carrier on) and space
 * (carrier off), starting with a mark, and returns how many were written.
 *
 * Two forms of the same API exist:
 *   - dec_*      : one process-wide decoder, diagnostics on standard output;
 *   - tolvane_*  : caller-owned contexts (tolvane_ctx), each with its own
 *                  loaded binary and its own diagnostics sink, for callers that
 *                  hold several remotes or decode from several threads (one
 *                  thread at a time per context).
 *
 * Results: opens, closes and queries return 0 on success and 255 (0xFF) on
 * failure; decodes return the number of durations written, 0 when nothing
 * was produced.
 *
 * Who owns what:
 *   - An open from a file reads the whole file into the decoder's own memory
 *     and closes it before it returns; the path is only read during the call.
 *   - An open from memory copies a command-typed binary (categories 2 to 14);
 *     a status-typed binary (category 1) is read in place during the call and
 *     everything it says is copied into the decoder's own record. Either way
 *     nothing of the caller's bytes is kept: the caller may free or reuse
 *     them as soon as the open returns. dec_decode_combo likewise only reads
 *     its bytes during the call. A context in the caller's memory
 *     (tolvane_ctx_init) is the one exception: it reads a command-typed
 *     binary given in memory in place, so those bytes must stay valid and
 *     unchanged until the close.
 *   - The decoder owns what it keeps (the copy of a binary, the parsed
 *     record, the frame buffer) and frees it at the next close or open, or
 *     when the context is freed.
 *   - ir_time and ac_status belong to the caller and are used only during the
 *     decode. ir_time must hold IR_TIME_CAPACITY elements, and no decode
 *     writes past them. The durations of a press are elements 0 to count - 1;
 *     a command-typed decode first sets every element to 0, an AC decode
 *     leaves the elements after count as they were (unless the press did not
 *     fit and the result is 0).
 *   - The FILE given to tolvane_ctx_new stays the caller's: the context
 *     writes to it but never closes it, so it must stay open until the
 *     context is freed.
 *   - dec_version returns a fixed text that is never freed.
 */
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#define TOLVANE_API
#else
#define TOLVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of elements of every ir_time array handed to a decode. */
#define IR_TIME_CAPACITY 2048

/* Remote categories. 1 is an air conditioner (status-typed binary); 2 to 14
 * are remotes whose keys each send a fixed frame (command-typed binaries). */
#define REMOTE_CATEGORY_AC 1
#define REMOTE_CATEGORY_COMMAND_FIRST 2
#define REMOTE_CATEGORY_COMMAND_LAST 14
#define REMOTE_CATEGORY_COUNT 15 /* valid categories are 1 .. 14 */

/* Sub-categories of a command-typed binary: 8 or 20 symbols. */
#define REMOTE_SUB_CATE_8_SYMBOLS 1
#define REMOTE_SUB_CATE_20_SYMBOLS 2

/* Values of the ac_status fields. */
#define AC_POWER_ON 0
#define AC_POWER_OFF 1
#define AC_MODE_COOL 0
#define AC_MODE_HEAT 1
#define AC_MODE_AUTO 2
#define AC_MODE_FAN 3
#define AC_MODE_DRY 4
#define AC_TEMP_MIN_INDEX 0  /* 16 degrees */
#define AC_TEMP_MAX_INDEX 14 /* 30 degrees */
#define AC_WIND_SPEED_AUTO 0
#define AC_WIND_SPEED_LOW 1
#define AC_WIND_SPEED_MEDIUM 2
#define AC_WIND_SPEED_HIGH 3
#define AC_SWING_ON 0
#define AC_SWING_OFF 1

/* Air-conditioner key codes (category 1). */
#define AC_KEY_POWER 0
#define AC_KEY_MODE 1
#define AC_KEY_TEMP_UP 2
#define AC_KEY_TEMP_DOWN 3
#define AC_KEY_TEMP_UP_ALT 7
#define AC_KEY_TEMP_DOWN_ALT 8
#define AC_KEY_WIND_SPEED 9
#define AC_KEY_SWING 10
#define AC_KEY_WIND_FIX 11

/* The wanted air-conditioner state, passed whole with every key press.
 * power 0..1, temp 0..14 (degrees - 16), mode 0..4, wind_dir 0..1,
 * wind_speed 0..3, change_wind_direction 0..1; reserved bytes are not read.
 * wind_dir is checked against its range but does not affect the frame: the
 * wind direction sent follows the presses of AC_KEY_SWING (the swing
 * position) and AC_KEY_WIND_FIX (a fixed position, stepping to the next one
 * when change_wind_direction is 1), and the decoder keeps the position from
 * one press to the next. */
typedef struct ac_status {
  uint32_t power;
  uint32_t temp;
  uint32_t mode;
  uint32_t wind_dir;
  uint32_t wind_speed;
  uint8_t reserved[3];
  uint8_t change_wind_direction;
} ac_status;

/* What the loaded binary says about one mode, written by dec_ac_mode_limits.
 * Temperatures are indexes (degrees - 16). The banned lists are given as the
 * binary lists them, cut to their room: an entry may repeat, and an entry
 * outside 0..14 (temperatures) or 0..3 (wind speeds) bans nothing.
 * allowed_temps is the answer the decoder acts on: bit t is set when index t
 * can be set in this mode (the temperature is not fixed, t is not banned, and
 * the binary's temperature tables encode it), the same test by which
 * dec_ac_temperature_range finds its lowest and highest index. */
typedef struct tolvane_mode_limits {
  uint8_t enabled;            /* 1: the mode can be used; 0: the binary disables it */
  uint8_t speed_fixed;        /* 1: the wind speed cannot be set in this mode */
  uint8_t temp_fixed;         /* 1: the temperature cannot be set in this mode */
  uint8_t banned_temp_count;  /* valid entries of banned_temps, 0..15 */
  uint8_t banned_temps[15];   /* temperature indexes the mode bans */
  uint8_t banned_speed_count; /* valid entries of banned_speeds, 0..4 */
  uint8_t banned_speeds[4];   /* wind speeds the mode bans */
  uint16_t allowed_temps;     /* bit t: temperature index t can be set in this mode */
} tolvane_mode_limits;

/* ---- process-wide decoder: diagnostics on standard output ---- */

TOLVANE_API uint8_t dec_open_file(uint8_t remote_category, uint8_t sub_cate, const char* path);
TOLVANE_API uint8_t dec_open_binary(uint8_t remote_category, uint8_t sub_cate, const uint8_t* bytes,
                                    uint16_t length);
/* status may be NULL; it is read only for air-conditioner binaries. */
/* An AC key press too long for IR_TIME_CAPACITY yields 0 and prints "time index exceeded". */
TOLVANE_API uint16_t dec_decode(uint8_t key_code, uint16_t* ir_time, const ac_status* status);
/* Open, one decode and close in one call; 65535 when the category or
 * sub-category is out of range. A key code out of range for the category
 * gives 0 and leaves nothing loaded, like a failed open. */
TOLVANE_API uint16_t dec_decode_combo(uint8_t remote_category, uint8_t sub_cate,
                                      const uint8_t* bytes, uint16_t length, uint8_t key_code,
                                      uint16_t* ir_time, const ac_status* status);
TOLVANE_API uint8_t dec_close(void);
TOLVANE_API const char* dec_version(void);

/* Air-conditioner capability queries: 0 and the answer written on success;
 * 0xFF and nothing written when the call is refused (mode above 4, a null
 * out pointer, or no air-conditioner binary loaded). */
TOLVANE_API uint8_t dec_ac_supported_modes(uint8_t* modes);
TOLVANE_API uint8_t dec_ac_supported_swing(uint8_t mode, uint8_t* swing_type);
TOLVANE_API uint8_t dec_ac_supported_wind_direction(uint8_t* positions);
TOLVANE_API uint8_t dec_ac_supported_wind_speeds(uint8_t mode, uint8_t* speeds);
TOLVANE_API uint8_t dec_ac_temperature_range(uint8_t mode, uint8_t* temp_min, uint8_t* temp_max);
/* The limits of one mode (see tolvane_mode_limits), refused like the queries
 * above. A mode the binary disables still has limits. */
TOLVANE_API uint8_t dec_ac_mode_limits(uint8_t mode, tolvane_mode_limits* limits);
/* The key functions that are sent alone: bit f - 1 is set when function f is
 * solo, for 1 power, 2 mode, 3 temperature up, 4 temperature down, 5 wind
 * speed, 6 swing, 7 wind fix (their keys are the AC_KEY_* codes). Pressing a
 * solo function's key sends only its own setting; every other key leaves the
 * solo functions' settings at the binary's default. 0 when none is solo. */
TOLVANE_API uint8_t dec_ac_solo_functions(uint8_t* mask);

/* Number of key codes of a category (0 for a category outside 1..14). */
TOLVANE_API uint8_t dec_key_code_max(uint8_t remote_category);

/* ---- re-entrant form: one caller-owned context per loaded binary ---- */

typedef struct tolvane_ctx tolvane_ctx;

/* A new context with nothing loaded. Diagnostics go to `diagnostics`
 * (flushed after each message), or nowhere when it is NULL. NULL when memory
 * is exhausted. */
TOLVANE_API tolvane_ctx* tolvane_ctx_new(FILE* diagnostics);
/* Closes what the context holds and frees it; NULL is ignored. */
TOLVANE_API void tolvane_ctx_free(tolvane_ctx* ctx);

/* A context placed in the caller's memory, for callers without a heap
 * (firmware): the context and every block an open takes come from the `size`
 * bytes at `mem`, which need no particular alignment: the decoder allocates
 * nothing for it (tolvane_open_file still opens its file with the C
 * library's fopen, and reads the file into that memory). Its diagnostics go
 * nowhere. Returns the context (inside mem), or NULL when mem
 * is NULL or too small for the context itself; `needed`, when not NULL,
 * receives the size a bare context takes at this mem. An open that finds the
 * memory too small for the binary fails (255) and leaves the context usable;
 * tolvane_ctx_size_for tells beforehand how much a binary needs. A
 * command-typed binary given in memory is read in place: its bytes must stay
 * valid and unchanged while it is open. tolvane_close empties the memory for
 * the next open, in the same context; after tolvane_ctx_free (which frees
 * nothing) the whole memory is the caller's again. */
TOLVANE_API tolvane_ctx* tolvane_ctx_init(void* mem, size_t size, size_t* needed);
/* The size of caller memory (at any alignment) with which tolvane_ctx_init
 * makes a context that opens these bytes with tolvane_open_binary; 0 when
 * they do not open. Uses the heap for the trial open, prints nothing. */
TOLVANE_API size_t tolvane_ctx_size_for(uint8_t remote_category, uint8_t sub_cate,
                                        const uint8_t* bytes, uint16_t length);

TOLVANE_API uint8_t tolvane_open_file(tolvane_ctx* ctx, uint8_t remote_category, uint8_t sub_cate,
                                      const char* path);
TOLVANE_API uint8_t tolvane_open_binary(tolvane_ctx* ctx, uint8_t remote_category, uint8_t sub_cate,
                                        const uint8_t* bytes, uint16_t length);
TOLVANE_API uint16_t tolvane_decode(tolvane_ctx* ctx, uint8_t key_code, uint16_t* ir_time,
                                    const ac_status* status);
TOLVANE_API uint16_t tolvane_decode_combo(tolvane_ctx* ctx, uint8_t remote_category,
                                          uint8_t sub_cate, const uint8_t* bytes, uint16_t length,
                                          uint8_t key_code, uint16_t* ir_time,
                                          const ac_status* status);
TOLVANE_API uint8_t tolvane_close(tolvane_ctx* ctx);

TOLVANE_API uint8_t tolvane_ac_supported_modes(tolvane_ctx* ctx, uint8_t* modes);
TOLVANE_API uint8_t tolvane_ac_supported_swing(tolvane_ctx* ctx, uint8_t mode, uint8_t* swing_type);
TOLVANE_API uint8_t tolvane_ac_supported_wind_direction(tolvane_ctx* ctx, uint8_t* positions);
TOLVANE_API uint8_t tolvane_ac_supported_wind_speeds(tolvane_ctx* ctx, uint8_t mode,
                                                     uint8_t* speeds);
TOLVANE_API uint8_t tolvane_ac_temperature_range(tolvane_ctx* ctx, uint8_t mode, uint8_t* temp_min,
                                                 uint8_t* temp_max);
TOLVANE_API uint8_t tolvane_ac_mode_limits(tolvane_ctx* ctx, uint8_t mode,
                                           tolvane_mode_limits* limits);
TOLVANE_API uint8_t tolvane_ac_solo_functions(tolvane_ctx* ctx, uint8_t* mask);

/* ---- recognition: from captured durations back to the key press ---- */

/* Fields of a recognised press that the capture does not determine. */
#define TOLVANE_UNDETERMINED 0xFF

/* Room of the result record: key codes per match (every category has at most
 * 24) and matches per capture. */
#define TOLVANE_RECOGNIZE_MAX_KEYS 24
#define TOLVANE_RECOGNIZE_MAX_MATCHES 8

/* Results of a recognition. */
#define TOLVANE_RECOGNIZE_MATCH 0    /* at least one press recognised */
#define TOLVANE_RECOGNIZE_NO_MATCH 1 /* no frame of the capture is a press of the binary */
#define TOLVANE_RECOGNIZE_CUT 2      /* no match, and a frame agrees with a press but ends early */
#define TOLVANE_RECOGNIZE_REFUSED 0xFF

/* How closely a captured duration must follow the binary. A captured duration
 * matches an expected one when it lies within max(absolute_us, relative_pct %
 * of the expected duration) of it, after the capture's uniform mark excess is
 * removed. unit_ns is the length of the binary's time unit in nanoseconds (0
 * means 1000: the binary speaks microseconds, as most do); a binary in units of
 * 10 µs takes 10000. Without a record the defaults are 100 µs, 30 % and 1 µs. */
typedef struct tolvane_tolerance {
  uint32_t absolute_us;
  uint32_t relative_pct;
  uint32_t unit_ns;
} tolvane_tolerance;

/* One recognised press: one frame of the capture, or several equal frames in a
 * row (the binary's own repeats, or a button held). */
typedef struct tolvane_match {
  uint8_t key_count;                        /* valid entries of keys, at least 1 */
  uint8_t keys[TOLVANE_RECOGNIZE_MAX_KEYS]; /* ascending: every key code that sends it */
  /* Command-typed: the toggle phase (0: the toggle symbol's first cycle, 1: its
   * second), TOLVANE_UNDETERMINED when the binary has no toggle symbol or both
   * phases send the same. Air conditioners: TOLVANE_UNDETERMINED. */
  uint8_t toggle;
  /* Air conditioners; every field is TOLVANE_UNDETERMINED when the frame does
   * not say it (an "off" frame writes only the power, a solo key only its own
   * setting), and for command-typed binaries. */
  uint8_t function;          /* the key function (1 power .. 7 wind fix, as ac_fn) */
  uint8_t power;             /* AC_POWER_ON or AC_POWER_OFF, TOLVANE_UNDETERMINED when presses
                              * of both send the frame */
  uint8_t mode;              /* AC_MODE_* */
  uint8_t temp;              /* temperature index: degrees - 16 */
  uint8_t wind_speed;        /* AC_WIND_SPEED_* */
  uint8_t swing;             /* AC_SWING_ON (swinging) or AC_SWING_OFF (a fixed position) */
  uint8_t wind_position;     /* the fixed wind-direction position, 1 .. positions - 1 */
  uint16_t unmodelled_bits;  /* frame bits no setting writes that differ from the default code */
  uint16_t frames;           /* frames of the capture this press covers */
  uint16_t copies;           /* whole copies of the press in those frames: an air conditioner's
                              * frame (sent repeat_count times), a command-typed key's sequence
                              * or, after it, its last frame again (a held button repeats it);
                              * in what was padding, so no other field moves */
  uint32_t first_frame;      /* index of its first frame in the capture */
  uint32_t max_deviation_us; /* largest distance of a duration from the binary's */
} tolvane_match;

typedef struct tolvane_recognition {
  uint8_t result;         /* TOLVANE_RECOGNIZE_MATCH, _NO_MATCH or _CUT */
  uint8_t kind;           /* REMOTE_CATEGORY_AC, or the command-typed binary's category */
  uint16_t match_count;   /* valid entries of matches */
  uint32_t frames;        /* frames the capture splits into at long gaps */
  uint32_t cut_frames;    /* frames that agree with a press of the binary but end too early */
  uint32_t more_matches;  /* presses recognised beyond the room of matches */
  int32_t mark_excess_us; /* how much longer than sent the marks are (spaces shorter), in the
                           * first recognised frame (the first frame when none is) */
  tolvane_match matches[TOLVANE_RECOGNIZE_MAX_MATCHES];
} tolvane_recognition;

/* Recognises a captured signal against the loaded binary: which key press (and
 * for an air conditioner which state) sends it.
 *
 * durations: count captured durations in microseconds, alternating mark and
 * space and starting with a mark (a capture that starts with a space gives a
 * first mark of 0). Values above 65535 are fine: gaps between presses are
 * long. The capture may hold several frames separated by long gaps (a space
 * longer than any the binary sends inside a press, beyond tolerance), end with
 * a long space, and hold the binary's own repeats. Before matching, a uniform
 * mark excess (marks lengthened and spaces shortened by the same amount, as
 * receivers do, up to 400 µs either way) is estimated for each frame on its
 * own and removed; a duration that matches as captured matches too (learning
 * devices lengthen marks without shortening every space alike).
 *
 * An air-conditioner frame is compared at the bits in which two presses of
 * the binary differ (for a power-off press: the bits telling off from on that
 * no setting writes, and the function codes), and its checksums are checked
 * over its own bytes: bits that no part of the binary writes may differ (they
 * are counted in unmodelled_bits). A setting is given when every press that
 * sends the frame agrees on it.
 *
 * tolerance may be NULL for the defaults. The result is written whole into
 * *out for every call that is not refused; it holds no pointers. Returns its
 * result field, or TOLVANE_RECOGNIZE_REFUSED with nothing written when
 * durations or out is NULL or no binary is loaded. Recognition allocates
 * nothing, prints nothing, leaves the loaded binary as it was (the toggle
 * phase and wind-direction position of the next decode included), and its
 * work grows with the capture's length, not with the number of states. */
TOLVANE_API uint8_t dec_recognize(const uint32_t* durations, uint32_t count,
                                  const tolvane_tolerance* tolerance, tolvane_recognition* out);
TOLVANE_API uint8_t tolvane_recognize(tolvane_ctx* ctx, const uint32_t* durations, uint32_t count,
                                      const tolvane_tolerance* tolerance, tolvane_recognition* out);

#ifdef __cplusplus
}
#endif

#endif /* TOLVANE_TOLVANE_H */
