// Command-typed binaries: the loaded state that the key encoder reads.
#pragma once

#include <cstdint>

#include "format.h"
#include "view.h"

// Sizes, symbol roles and levels of the layout are in format.h.

// bits_per_symbol is held as an enumeration: 0, 1, 2 for 1, 2, 4 data bits per symbol.
enum cmd_bits_per_symbol : uint8_t { CMD_BITS_1 = 0, CMD_BITS_2 = 1, CMD_BITS_4 = 2 };

// Marks a symbol value whose symbol sends nothing (no cycles, or an order other than 0 and 1).
inline constexpr uint8_t CMD_NO_LEVEL = 0xFF;

// The first cycle of the symbol that stands for one symbol value, as a data item sends it:
// `first` at `first_level`, then `second` at the other level, `plain_after`. After a last element
// of level `plain_after` both durations are new elements, and after any sending symbol the last
// level is `plain_after`. Prepared by the loader from the bytes at pcycles, so that the encoder's
// inner loop reads one small record per symbol.
struct cmd_bit_symbol {
  uint16_t first;  // first and second are adjacent: the encoder copies them as one pair
  uint16_t second;
  uint8_t first_level;  // CMD_LEVEL_MARK for order 0, CMD_LEVEL_SPACE for order 1
  uint8_t plain_after;  // the level other than first_level, or CMD_NO_LEVEL
  uint8_t unused[2];    // keeps the record 8 bytes long
};
static_assert(sizeof(cmd_bit_symbol) == 8);

// What a run of durations (a direct item's symbol, a data item's chunk of 1 to 4 bits) sends
// after an element of a known level, under the merge rule: `head` joins the last element written
// before the run (it is dropped when nothing is written yet), then `count` new elements follow,
// and the last level is then `exit_level`. Made at load time by the merge rule (cmd_encoder.cpp).
inline constexpr uint8_t CMD_PLAN_ELEMENTS = 10;  // a direct item sends at most 5 cycles
struct cmd_run_plan {
  uint16_t element[CMD_PLAN_ELEMENTS];  // the unused ones are 0
  uint16_t head;
  uint8_t count;
  uint8_t exit_level;
};
static_assert(sizeof(cmd_run_plan) == 24);

// Where the runs lie in cmd_plans::plan, for the level L of the element before them:
//   a data item's chunk of N = 1 to 4 data bits (N / bits_per_symbol symbols) of value v, sent
//   in bit_direction d:                                                  60 d + 30 L + 2^N - 2 + v
//   a direct item's symbol s (s = CMD_MAX_SYMBOLS: a toggle symbol 5's second cycle; s = 5 then
//   has its first):                                                      120 + 2 s + L
//   runs of consecutive direct items joined into one, 4 entries each:    162 + 4 k + 2 toggle + L
inline constexpr uint32_t CMD_PLAN_DIRECT = 120;
inline constexpr uint32_t CMD_PLAN_JOINED = CMD_PLAN_DIRECT + 2 * (CMD_MAX_SYMBOLS + 1);
inline constexpr uint32_t CMD_MAX_JOINED = 16;
inline constexpr uint32_t CMD_PLAN_COUNT = CMD_PLAN_JOINED + 4 * CMD_MAX_JOINED;
static_assert(CMD_PLAN_COUNT <= 256, "plan indexes are 8 bits");

// One run of a frame: the plan of index plan[toggle][level] + ((row[column] ^ invert) >> shift
// & mask), where toggle is the toggle of the decode (it only matters for symbol 5's) and level
// that of the last element written. Direct items are ops with mask 0 (consecutive ones joined
// into one when their runs fit one plan); a data item is one op per chunk of at most 4 bits.
struct cmd_op {
  uint8_t plan[2][2];
  uint8_t column;
  uint8_t invert;  // 0xFF when the item complements its byte, else 0
  uint8_t shift;
  uint8_t mask;
};

// What a frame item is to a press that watches the limit of ir_time: its ops, or the message it
// prints instead of sending anything.
enum cmd_item_message : uint8_t {
  CMD_ITEM_SENDS = 0,           // its ops (none for an item that sends nothing)
  CMD_ITEM_NO_CYCLES = 1,       // "pcycles is null\n"
  CMD_ITEM_TOO_MANY_CYCLES = 2  // "cycles number exceeded\n"
};
struct cmd_item_plan {
  uint16_t first_op;
  uint8_t op_count;  // a data item of 255 bits is 64 chunks
  uint8_t message;   // cmd_item_message
};

// The plan of a command-typed binary, made by the loader for every binary it loads: a key press
// is its ops, in order. When even the longest outcome of the ops leaves room in ir_time and no
// item prints a message, a press writes them with no capacity test (watch 0). Otherwise the
// press watches the limit (watch 1): it runs the items in order, each op copied whole while
// CMD_PLAN_ELEMENTS elements are free and element by element after that, and an item that prints
// a message prints it; consecutive direct items are then not joined, so that every op belongs to
// one item.
//
// The ops, the runs they name and the items lie in one heap block sized to the binary: only the
// runs some op can reach are made and kept, and an op's plan indexes are indexes into that
// compact list (the index layout above is the one the loader names runs by while it lays the
// frame out, cmd_encoder.cpp).
struct cmd_plans {
  cmd_op* ops;           // op_count ops, then plan_count runs, then (watching) item_count items,
                         // in one block; null when there is nothing to keep
  cmd_run_plan* plan;    // inside the same block
  cmd_item_plan* items;  // inside the same block; null unless watch is 1
  uint16_t op_count;
  uint16_t plan_count;  // runs kept
  uint8_t watch;        // 1 when a press watches the limit of ir_time
};

// The symbols of the symbol values as a data item sends them, made from the loaded cycles when
// they are needed (the plan is made of them, and the tools' walks read them) and not kept in the
// loaded state; packed, as an open holds them on its stack.
struct cmd_symbol_table {
  uint16_t first[CMD_SYMBOL_VALUES];
  uint16_t second[CMD_SYMBOL_VALUES];
  uint16_t sends;       // bit v: symbol value v sends (its symbol has cycles, of order 0 or 1)
  uint16_t mark_first;  // bit v: it sends its mark first
  // The plain_after level shared by every symbol value of bits_per_symbol bits, when all of
  // them send and share it (the usual case: every symbol sends its mark first); CMD_NO_LEVEL
  // otherwise. After a last element of that level a data item is nothing but plain pairs.
  uint8_t bit_symbols_plain_after;
  [[nodiscard, gnu::always_inline]] cmd_bit_symbol bit(uint32_t v) const {
    if (((sends >> v) & 1u) == 0) return cmd_bit_symbol{0, 0, CMD_NO_LEVEL, CMD_NO_LEVEL, {}};
    const bool mark = ((mark_first >> v) & 1u) != 0;
    return cmd_bit_symbol{first[v],
                          second[v],
                          mark ? CMD_LEVEL_MARK : CMD_LEVEL_SPACE,
                          mark ? CMD_LEVEL_SPACE : CMD_LEVEL_MARK,
                          {}};
  }
};

// The loaded command-typed binary. Every pointer points into the binary (the session's own copy,
// or the caller's bytes for a context in the caller's memory), except plans, which is the
// session's; the loader has checked that each one has all the bytes behind it that the encoder
// reads.
struct cmd_state {
  const uint8_t* cycle_counts;              // the symbol_count count bytes
  uint8_t symbol_count;                     // 8 or 20
  uint8_t bits_per_symbol;                  // cmd_bits_per_symbol
  const uint8_t* pcycles[CMD_MAX_SYMBOLS];  // first cycle of each symbol, null without cycles
  const uint8_t* frame_items;
  uint8_t item_count;
  const uint8_t* irda_header;  // "irda", then row_width
  uint8_t row_width;
  const uint8_t* key_rows;
  uint32_t key_rows_size;  // bytes from key_rows to the end of the binary
  uint8_t toggle;          // which of symbol 5's two cycles the next decode sends
  uint8_t last_level;      // 1 mark, 0 space
  uint16_t time_index;
  cmd_plans plans;  // made by cmd_prepare_plans at load time
};

// The symbol table of a loaded binary (cmd_loader.cpp).
[[nodiscard]] cmd_symbol_table cmd_symbols_of(const cmd_state& c);

// Makes c.plans from the loaded binary (cycle counts, pcycles, bits_per_symbol, the
// frame items and row_width), once all of it has loaded; the plans an earlier load made are
// given back first. False when the heap refuses the block (the load then fails).
[[nodiscard]] bool cmd_prepare_plans(cmd_state& c);
// Gives back the block of c.plans; harmless when there is none.
void cmd_release_plans(cmd_state& c);
