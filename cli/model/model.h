// The tolvane tool: a bounded reader of both binary formats into plain structs that keep byte
// offsets, raw texts, decoded values and validation findings. It reads the bytes itself (never
// through the decoder) and never reads outside them, whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolvane/tolvane_format.h"
#include "tolvane/tolvane_tools.h"

namespace cli {

// "No byte offset": a finding or a value that belongs to a tag as a whole, or to nothing.
inline constexpr uint32_t no_offset = 0xFFFFFFFFu;

// One place where a binary falls outside what its format allows.
struct finding {
  uint32_t offset = no_offset;  // byte offset in the binary where the fault sits
  uint16_t tag = 0;             // tag id of a status-typed binary, 0 when none
  std::string code;             // short stable identifier, e.g. "symbol-cycles"
  std::string message;          // one plain sentence
};

// ---------------------------------------------------------------------------------------------
// Command-typed binaries (categories 2 to 14)
// ---------------------------------------------------------------------------------------------

struct cmd_cycle {
  uint32_t offset = 0;  // of its first byte (order)
  uint8_t order = 0;    // 0 mark first, 1 space first, others send nothing
  uint16_t mark = 0;
  uint16_t space = 0;
};

// What the format makes of a symbol number.
enum class symbol_role {
  free,          // 0, 1, 2 (and 5 without two cycles): named by direct items only
  logical_one,   // 3: symbol value 1
  logical_zero,  // 4: symbol value 0
  toggle,        // 5 with exactly two cycles: one of them per press, alternately
  value,         // 6 .. 19: symbol value number - 4
};

struct cmd_symbol {
  uint8_t number = 0;
  uint32_t count_offset = 0;      // of its count byte (20 + number)
  uint8_t count = 0;              // cycle count as stored
  std::vector<cmd_cycle> cycles;  // the cycles that lie inside the binary (count of them normally)
  symbol_role role = symbol_role::free;
  int symbol_value = -1;  // the data value this symbol sends (0 .. 15), -1 when it sends none
};

struct cmd_frame_item {
  uint32_t offset = 0;  // of its first byte (bit_count)
  uint8_t bit_count = 0;
  uint8_t bit_direction = 0;  // data items: 0 least significant bit first, 1 most significant first
  uint8_t invert = 0;         // data items: 1 sends the complement
  uint8_t index = 0;          // direct items: the symbol; data items: the 1-based column
  bool direct() const { return bit_count == 1; }
};

struct cmd_key_row {
  uint8_t key_code = 0;
  uint32_t offset = 0;         // of its first byte
  std::vector<uint8_t> bytes;  // row_width bytes when the row is whole, fewer when cut by the end
};

// The members follow the layout, in the order of the bytes; the small ones are packed together.
struct cmd_model {
  std::vector<uint8_t> header;             // the 20 header bytes (fewer when the binary is shorter)
  std::vector<cmd_symbol> symbols;         // symbol_count entries, those whose count byte exists
  std::vector<cmd_frame_item> items;       // the items inside the binary
  std::string magic;                       // the 4 bytes found at Q (fewer when cut)
  std::vector<cmd_key_row> rows;           // every whole or partial row inside the binary
  std::vector<uint8_t> trailing;           // bytes after the last whole row
  uint32_t cycle_total = 0;                // sum of the count bytes (not wrapped)
  uint32_t item_count_offset = no_offset;  // P
  uint32_t magic_offset = no_offset;       // Q
  uint32_t row_width_offset = no_offset;   // Q + 4
  uint32_t rows_offset = no_offset;        // Q + 5
  // Durations of the longest key press, as the library counts them without the output limit
  // (0 when the decoder does not load the binary).
  uint32_t longest_press = 0;
  uint8_t longest_press_key = 0;
  uint8_t sub_cate = 1;         // 1: 8 symbols, 2: 20 symbols
  uint8_t symbol_count = 8;     // S
  uint8_t bits_per_symbol = 1;  // 1, 2 or 4
  uint8_t item_count = 0;
  uint8_t row_width = 0;
  uint8_t key_code_max = 0;  // rows the category needs
  bool magic_ok = false;
};

// ---------------------------------------------------------------------------------------------
// Status-typed binaries (category 1): the container and its 29 tags
// ---------------------------------------------------------------------------------------------

// The 29 tags in directory order, their ids and names: AC_TAG_NAMES (tolvane/tolvane_format.h),
// shared with the decoder.

// One directory entry with its value as text.
struct ac_tag {
  uint8_t index = 0;             // position in the directory, 0 .. 28
  uint16_t id = 0;               // tag id, from the fixed order
  const char* name = "";         // e.g. "AC_TAG_BOOT_CODE"
  uint32_t dir_offset = 0;       // byte offset of its 2-byte directory entry: 1 + 2 * index
  uint16_t raw_offset = 0xFFFF;  // the stored offset (0xFFFF absent)
  bool present = false;          // raw_offset is not 0xFFFF
  uint32_t start = 0;            // 59 + raw_offset: first byte of the value
  uint16_t len = 0;              // length as the decoder computes it (16-bit, may wrap)
  std::string text;              // the value's characters that lie inside the binary
  bool in_bounds = false;        // present and the whole len lies inside the binary
};

struct ac_symbol_time {
  uint16_t mark = 0;
  uint16_t space = 0;
};

struct ac_delay_code {
  int16_t position = 0;  // frame byte after which it is sent; -1: after the end mark
  std::vector<uint16_t> durations;
  std::string text;  // the segment as written
};

struct ac_bit_num {
  int16_t position = 0;      // as stored by the decoder: -1 replaced by frame length - 1
  int16_t raw_position = 0;  // as written
  uint16_t bits = 0;
};

// What turns frame bytes into durations (tags 1 to 7, 47, 48) and the default frame length.
struct ac_timing {
  std::vector<uint16_t> boot_code;         // tag 1, every number written (the decoder keeps 16)
  ac_symbol_time zero;                     // tag 2
  ac_symbol_time one;                      // tag 3; one.mark is also the end mark
  std::vector<ac_delay_code> delay_codes;  // tag 4, every segment written
  uint8_t bit_order = 0;                   // tag 6: 0 most significant bit first, else least first
  uint8_t skip_end_mark = 0;               // tag 7: 0 the end mark is sent, else it is not
  uint16_t repeat_count = 1;         // tag 47: whole sequence sent this many times (0, 1: once)
  std::vector<ac_bit_num> bit_nums;  // tag 48, every segment written (the decoder keeps 16)
  uint8_t frame_len = 0;  // bytes the default code holds: its count byte, cut to the bytes given
  // The bits the decoder sends for each frame byte, and where each part of a press's sequence
  // lies (before its repeats), as the library finds them (empty when the decoder does not load
  // the binary).
  std::vector<uint8_t> byte_bits;
  std::vector<tolvane_ac_part> press_parts;
};

// One edit list of a setting value (one segment of a table).
struct ac_edit_list {
  uint32_t at = 0;            // index of its length byte among the tag's decoded bytes
  std::vector<uint8_t> data;  // the L bytes (fewer when the segment is cut by the end)
  uint8_t declared_len = 0;   // L as written
};

// A table tag (21, 23 to 26, 30 to 33): entries by setting value.
struct ac_setting_table {
  bool present = false;
  bool triples = false;               // bit-field form (tags 30 to 34)
  std::vector<uint8_t> decoded;       // the hex text decoded, len / 2 bytes
  uint8_t form = 1;                   // temperature tables only: 0 delta, 1 table
  std::vector<ac_edit_list> entries;  // one per setting value (as many as the table has room for)
  uint32_t used_bytes = 0;            // decoded bytes the entries took; the rest is ignored
};

struct ac_checksum_rule {
  std::string text;            // the rule's hex text
  std::vector<uint8_t> bytes;  // decoded
  uint8_t len = 0, type = 0, start = 0, end = 0, target = 0, addend = 0;
  std::vector<uint8_t> nibbles;  // types 5 to 8
};

struct ac_function_code {
  uint32_t at = 0;  // index of the segment's length byte among the decoded bytes
  uint8_t declared_len = 0;
  uint8_t fn = 0;  // ac_fn id 1 .. 7 (others are skipped by the decoder)
  std::vector<uint8_t> data;
};

struct ac_function_code_table {
  bool present = false;
  bool triples = false;
  std::vector<uint8_t> decoded;
  std::vector<ac_function_code> segments;  // in order, at most 7 read
};

struct ac_mode_limit {
  bool present = false;
  bool enabled = true;
  bool speed_fixed = false;
  bool temp_fixed = false;
  std::vector<int32_t> banned_temps;   // degrees as written
  std::vector<int32_t> banned_speeds;  // as written
};

struct ac_model {
  uint8_t tag_count = 0;
  std::vector<ac_tag> tags;  // the 29 directory entries (fewer when the binary is too short)
  ac_timing timing;
  int32_t spare_number = 0;           // tag 5
  uint8_t default_code_count = 0;     // tag 22: its count byte as written
  std::vector<uint8_t> default_code;  // tag 22: the frame bytes (count byte excluded)
  ac_setting_table power, temp, mode, wind_speed, swing;
  ac_setting_table temp_bits, mode_bits, wind_speed_bits, swing_bits;
  std::vector<ac_checksum_rule> checksums;  // tag 27
  std::vector<uint8_t> solo;                // tag 28: decoded bytes (count, then ids)
  ac_function_code_table function_codes, function_code_bits;  // tags 29, 34
  ac_mode_limit mode_limits[5];                               // tags 41 to 45
  int32_t swing_type = 1;                                     // tag 46 (1 and count 2 when absent)
  uint8_t swing_count = 2;
  // Durations of every key press, as the library counts them without the output limit (0 when
  // the decoder does not load the binary or there is no frame).
  uint32_t longest_press = 0;
};

// ---------------------------------------------------------------------------------------------
// The whole model
// ---------------------------------------------------------------------------------------------

enum class model_kind { command_typed, status_typed };

struct model {
  model_kind kind = model_kind::command_typed;
  uint8_t category = 0;
  uint8_t sub_cate = 0;
  uint32_t size = 0;
  cmd_model cmd;  // filled for command-typed binaries
  ac_model ac;    // filled for status-typed binaries
  std::vector<finding> findings;
  bool decoder_loads = false;  // the library opens the binary; the press lengths come from it
};

// Reads a binary as the format of its category says (1: status-typed, 2 to 14: command-typed,
// with sub_cate 1 or 2), collecting every fault as a finding. Never fails and never reads
// outside bytes.
model read_model(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate);

// Names for readable output.
const char* symbol_role_name(symbol_role r);
const char* ac_fn_name(uint8_t fn);            // "power", "mode", ... or "unknown"
const char* checksum_type_name(uint8_t type);  // "CK_SUM_BYTES", ... or "unknown"
// The name of a value of setting table tag `tag` ("on", "cool", "auto", "swing", ...), "" when
// the value has none (temperature entries are degrees: index + 16).
const char* setting_value_name(uint16_t tag, uint32_t value);

}  // namespace cli
