// Status-typed binaries: directory steps, the counted hex reader and every tag reader.
#pragma once

#include <cstdint>

#include "ac_profile.h"

struct dec_session;

// ---- Directory (0 success, 255 failure) ----
// Reads the count byte and the 29 offsets of s.ac_binary into s.tags->tag_count and
// s.tags->tag_table. 255 when the count is not 29, or (reading nothing) when the binary is shorter
// than 59 bytes.
[[nodiscard]] uint8_t read_tag_directory(dec_session& s);
// Fills len of every present entry; 255, after "tag(%d) out of bounds\n", when a value would
// not lie inside the binary (offsets that descend or point past the end).
[[nodiscard]] uint8_t compute_tag_lengths(dec_session& s);
// Fills data of every entry that has characters (null for the others). Always 0.
uint8_t compute_tag_pointers(dec_session& s);
// Prints "tag(%d).len = %d\n" for each present tag.
void print_tag_lengths(dec_session& s);

// Reads a hex count byte, then that many hex bytes of text into dst.data (allocated by the
// caller with room for `room` bytes); never reads past text.len nor writes past room.
[[nodiscard]] bool hex_counted_bytes(text_view text, edit_list& dst, uint16_t room);

// ---- Frame-timing tags 1 to 7, 47, 48 (0 / 255) ----
[[nodiscard]] uint8_t parse_boot_code_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_symbol_tag(ac_profile& p,
                                       const tag_entry& e);  // tag 2 into zero, 3 into one
[[nodiscard]] uint8_t parse_delay_code_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_spare_number_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_bit_order_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_end_mark_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_repeat_tag(ac_profile& p, const tag_entry& e);
[[nodiscard]] uint8_t parse_bit_num_tag(dec_session& s,
                                        const tag_entry& e);  // warns through the session

// ---- Setting tags 21 to 26, 30 to 33, 46 (0 / 255) ----
// Reads up to n segments of the tag's decoded bytes into entries[0..n).
[[nodiscard]] uint8_t parse_setting_table(const tag_entry& e, edit_list* entries, uint16_t n);
// Sets len from the character count, then reads n entries (tags 21, 24, 25, 31, 32).
template <uint8_t N>
[[nodiscard]] uint8_t parse_fixed_table_tag(const tag_entry& e, fixed_table<N>& table) {
  table.len = uint8_t(uint8_t(e.len) / 2);  // low 8 bits of the count, halved
  return parse_setting_table(e, table.entry, N);
}
// Tags 26 and 33, read only while swing_type is 1: allocates swing_count entries and reads them.
[[nodiscard]] uint8_t parse_swing_table_tag(ac_profile& p, const tag_entry& e,
                                            ac_swing_table& table);
// Tag 23 (edit size 2) or 30 (edit size 3), delta or table form.
[[nodiscard]] uint8_t parse_temp_tag(const tag_entry& e, ac_temp_table& table, uint8_t edit_size);
// Tag 22 into default_code; allocates its data itself, so ac_parse allocates nothing for it.
[[nodiscard]] uint8_t parse_default_code_tag(ac_profile& p, const tag_entry& e);
// Tag 46 into swing_type and swing_count; 255 for an invalid single character.
[[nodiscard]] uint8_t parse_swing_info_tag(ac_profile& p, const tag_entry& e);

// ---- Checksum, function-code, solo and mode-limit tags (0 / 255) ----
[[nodiscard]] uint8_t parse_checksum_tag(ac_profile& p, const tag_entry& e);
// Tag 29 into function_code_table or tag 34 into function_code_bit_table.
[[nodiscard]] uint8_t parse_function_code_tag(dec_session& s, const tag_entry& e,
                                              ac_function_code_table& table);
[[nodiscard]] uint8_t parse_solo_tag(dec_session& s, const tag_entry& e);
// Tags 41 to 45, mode 0 to 4; always 0.
[[nodiscard]] uint8_t parse_mode_limit_tag(ac_profile& p, const tag_entry& e, uint8_t mode);

// ---- Record ----
// Zeroes the record (without freeing) and writes the parse defaults.
void ac_profile_reset(ac_profile& p);
// The defaults alone, on a record that is already zero.
void ac_profile_defaults(ac_profile& p);
// Frees an edit list's data and empties it.
void edit_list_free(edit_list& l);
