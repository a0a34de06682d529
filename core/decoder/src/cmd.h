// Command-typed binaries: the loaded state that the key encoder reads.
#pragma once

#include <cstdint>

#include "view.h"

inline constexpr uint8_t CMD_MAX_SYMBOLS = 20;
inline constexpr uint16_t CMD_HEADER_SIZE = 20;
inline constexpr uint8_t CMD_CYCLE_SIZE = 5;
inline constexpr uint8_t CMD_ITEM_SIZE = 4;

// bits_per_symbol is held as an enumeration: 0, 1, 2 for 1, 2, 4 data bits per symbol.
enum cmd_bits_per_symbol : uint8_t { CMD_BITS_1 = 0, CMD_BITS_2 = 1, CMD_BITS_4 = 2 };

// The loaded command-typed binary. Every pointer points into the session's owned copy.
struct cmd_state {
  const uint8_t* cycle_counts;             // the symbol_count count bytes
  uint8_t symbol_count;                    // 8 or 20
  uint8_t bits_per_symbol;                 // cmd_bits_per_symbol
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
};
