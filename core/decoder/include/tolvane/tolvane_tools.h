/* tolvane tools interface: what the library itself makes of a binary, for programs that explain
 * binaries (the tolvane tool's inspect, plot and writer): the length and the widest element of a
 * command-typed key press, a press traced step by step, and the parts of an air conditioner's
 * press with the bits of each frame byte. Each answer is the decoder's own, read from the plan
 * its open compiled, so that such a program cannot drift from what a press sends.
 *
 * UNSTABLE. This header is not part of the library's stable interface (that is
 * tolvane/tolvane.h): it is not installed, libtolvane.so exports none of its functions (link the
 * static library), and its names, structs and behaviour may change with any release. A program
 * includes it only with TOLVANE_TOOLS_API defined (empty), saying that it accepts that.
 *
 * The functions read a binary opened on its own silent context (tolvane_tools_open): nothing is
 * printed, and the handle is the caller's to close. Like the rest of the library they never read
 * or write outside the memory given to them. */
#ifndef TOLVANE_TOOLS_H
#define TOLVANE_TOOLS_H

#ifndef TOLVANE_TOOLS_API
#error "tolvane_tools.h is unstable: define TOLVANE_TOOLS_API to include it, or include tolvane.h"
#endif

#include <stddef.h>
#include <stdint.h>

#include "tolvane/tolvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A binary opened for the tools: a silent context holding it and its plan. */
typedef struct tolvane_tools_binary tolvane_tools_binary;

/* Opens `size` bytes of a binary of remote_category (1: an air conditioner, status-typed; 2 to
 * 14: command-typed) and sub_cate as tolvane_open_binary opens them. NULL when the decoder
 * refuses the binary, when it is longer than 65,535 bytes or when memory is exhausted. */
tolvane_tools_binary* tolvane_tools_open(uint8_t remote_category, uint8_t sub_cate,
                                         const uint8_t* bytes, size_t size);
/* Closes the binary and frees the handle; NULL is ignored. */
void tolvane_tools_close(tolvane_tools_binary* b);

/* ---- Command-typed binaries (each answers 0 for an air conditioner) ---- */

/* The cycles a press of symbol 5 alternates between: 2 when symbol 5 is the toggle symbol (two
 * cycles), otherwise 1. */
uint8_t tolvane_tools_toggle_cycles(const tolvane_tools_binary* b);

/* A press measured without the output limit: its element count (a press too long for ir_time
 * shows), and its widest element in 32 bits (durations of one level that meet add up; a press
 * sends the low 16 bits of the sum) with its index, the first one when several are as wide (an
 * even index is a mark). All 0 when nothing would be sent. */
typedef struct tolvane_press_size {
  uint32_t count;
  uint32_t widest;
  uint32_t widest_at;
} tolvane_press_size;

/* The press of key_code with symbol 5's cycle `toggle` (0 or 1, when symbol 5 is the toggle
 * symbol), measured. Changes nothing: the toggle of the binary stays where it is. */
tolvane_press_size tolvane_tools_press_measure(const tolvane_tools_binary* b, uint8_t key_code,
                                               uint8_t toggle);

/* One step of a traced press: a cycle of a direct frame item, or a symbol of a data item, and the
 * elements of ir_time it touched, first up to, not including, end. A step whose first duration
 * was merged into the element before starts at that element. */
typedef struct tolvane_press_step {
  uint8_t item; /* index of the frame item */
  uint8_t part; /* direct items: the cycle sent; data items: the symbol value sent */
  uint16_t first;
  uint16_t end;
} tolvane_press_step;

/* Presses key_code as tolvane_decode does (ir_time holds IR_TIME_CAPACITY durations; the toggle
 * symbol steps on), recording every step that touched an element into steps, at most room of
 * them; *step_count (when not NULL) receives the number recorded. Steps that send nothing (a
 * symbol without cycles, a dropped leading space) are left out. A key code outside the category
 * sends nothing and leaves the toggle as it is. Returns the number of durations written. */
uint16_t tolvane_tools_press_traced(tolvane_tools_binary* b, uint8_t key_code, uint16_t* ir_time,
                                    tolvane_press_step* steps, uint32_t room, uint32_t* step_count);

/* ---- Air conditioners (each answers 0 for a command-typed binary) ---- */

/* The bytes of the frame a press sends (the default code's), 0 without a frame. */
uint8_t tolvane_tools_ac_frame_length(const tolvane_tools_binary* b);

/* The durations every key press sends, repeats included, without the output limit; 0 without a
 * frame. */
uint32_t tolvane_tools_ac_press_length(const tolvane_tools_binary* b);

/* The number of bits frame byte `index` is sent with; 0 past the frame. */
uint8_t tolvane_tools_ac_byte_bits(const tolvane_tools_binary* b, uint8_t index);

/* One part of the sequence of a press, before its repeats: the lead-in, the bits of frame byte
 * `index`, delay code `index` of the table, or the end mark, and the durations it takes, first up
 * to, not including, end. A part may take none (an empty lead-in or delay code, a byte sent with
 * 0 bits). */
enum tolvane_ac_part_kind {
  TOLVANE_AC_PART_LEAD_IN = 0,
  TOLVANE_AC_PART_BYTE = 1,
  TOLVANE_AC_PART_DELAY = 2,
  TOLVANE_AC_PART_END_MARK = 3
};
typedef struct tolvane_ac_part {
  uint8_t kind; /* a tolvane_ac_part_kind */
  uint8_t index;
  uint8_t reserved[2];
  uint32_t first;
  uint32_t end;
} tolvane_ac_part;

/* A press has at most this many parts: a lead-in, an end mark and a last delay code, and per
 * frame byte its bits and up to 16 delay codes. */
#define TOLVANE_AC_PARTS_MAX (3u + 255u * 17u)

/* Writes the parts of a press's sequence in the order they are sent into parts, at most room of
 * them (TOLVANE_AC_PARTS_MAX is always room enough); returns the number written, 0 without a
 * frame. The repeats of the sequence follow it in a press. */
uint32_t tolvane_tools_ac_press_parts(const tolvane_tools_binary* b, tolvane_ac_part* parts,
                                      uint32_t room);

#ifdef __cplusplus
}
#endif

#endif /* TOLVANE_TOOLS_H */
