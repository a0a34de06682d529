// Status-typed setting tags: power, default code, temperature, mode, wind speed, swing and
// swing info.
//
// Every tag here except the swing info is hex text whose len / 2 decoded bytes (an odd last
// character is ignored) form segments: a length byte L, then L bytes that become one edit_list.
// Lengths inside the decoded bytes are not trusted: a segment that claims more bytes than remain
// is cut to the bytes present, and the stored len is always the number of bytes stored.
#include <cstring>

#include "ac_tags.h"
#include "heap.h"
#include "session.h"

namespace {

// The decoded bytes of a hex tag value: len / 2 bytes, owned by the holder.
struct decoded_bytes {
  uint8_t* data;
  uint16_t count;
};

// Decodes the value of e into a fresh heap block. A value of fewer than 2 characters decodes to
// no bytes and allocates nothing; false only when the allocation fails.
[[nodiscard]] bool decode_value(const tag_entry& e, decoded_bytes& out) {
  out = decoded_bytes{nullptr, uint16_t(e.len / 2)};
  if (out.count == 0) return true;
  out.data = static_cast<uint8_t*>(heap_malloc(out.count));
  if (out.data == nullptr) return false;
  hex_to_bytes(e.data, out.data, out.count);
  return true;
}

// Reads the segment at position into entry and moves position past it. A length byte that runs
// past the decoded bytes is cut to the bytes that remain; an empty segment leaves data null.
// false only when an allocation fails (entry is then empty).
[[nodiscard]] bool parse_table_segment(const decoded_bytes& bytes, uint32_t& position,
                                       edit_list& entry) {
  edit_list_free(entry);
  if (position >= bytes.count) return true;  // nothing left: the entry stays empty
  const uint8_t claimed = bytes.data[position];
  position += 1;
  const uint32_t remaining = bytes.count - position;
  const uint8_t stored = claimed <= remaining ? claimed : uint8_t(remaining);
  position += claimed;  // past the segment as written, so the next read sees the end
  if (stored == 0) return true;
  entry.data = pool_alloc(stored, false);
  if (entry.data == nullptr) return false;
  std::memcpy(entry.data, bytes.data + (position - claimed), stored);
  entry.len = stored;
  return true;
}

// Reads up to n segments of bytes into entries[0..n), stopping when the bytes run out. Entries
// without a segment are left empty.
[[nodiscard]] bool parse_segments(const decoded_bytes& bytes, edit_list* entries, uint16_t n) {
  uint32_t position = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!parse_table_segment(bytes, position, entries[i])) return false;
    if (position >= bytes.count) break;
  }
  return true;
}

}  // namespace

uint8_t parse_setting_table(const tag_entry& e, edit_list* entries, uint16_t n) {
  decoded_bytes bytes;
  if (!decode_value(e, bytes)) return DEC_FAIL;
  // A value of a single character decodes to no bytes: every entry stays empty, while the
  // table's len (set by the caller from the character count) stays as computed.
  const bool ok = bytes.count == 0 || parse_segments(bytes, entries, n);
  heap_free(bytes.data);
  return ok ? DEC_OK : DEC_FAIL;
}

uint8_t parse_swing_table_tag(ac_profile& p, const tag_entry& e, ac_swing_table& table) {
  // A table read twice replaces the first reading.
  if (table.entry != nullptr) {
    for (uint32_t i = 0; i < table.count; ++i) edit_list_free(table.entry[i]);
    heap_free(table.entry);
    table.entry = nullptr;
  }
  table.count = p.swing_count;
  table.len = uint8_t(uint8_t(e.len) / 2);  // low 8 bits of the count, halved
  // A swing count of 0 (255 commas in the swing info) gives a table with no entries: nothing to
  // allocate and nothing to read.
  if (table.count == 0) return DEC_OK;
  table.entry = static_cast<edit_list*>(heap_calloc(table.count, sizeof(edit_list)));
  if (table.entry == nullptr) return DEC_FAIL;
  return parse_setting_table(e, table.entry, table.count);
}

uint8_t parse_temp_tag(const tag_entry& e, ac_temp_table& table, uint8_t edit_size) {
  for (edit_list& entry : table.entry) edit_list_free(entry);
  decoded_bytes bytes;
  if (!decode_value(e, bytes)) return DEC_FAIL;
  table.len = uint8_t(bytes.count);  // the decoded byte count, truncated to 8 bits
  // The delta form is one segment spanning the whole value: its first byte is count - 1. A value
  // of a single character has no first byte; it is read as a table form with every entry empty.
  if (bytes.count == 0 || uint32_t(bytes.data[0]) + 1 != bytes.count) {
    table.form = 1;
    const bool ok = bytes.count == 0 || parse_segments(bytes, table.entry, AC_TEMP_COUNT);
    heap_free(bytes.data);
    return ok ? DEC_OK : DEC_FAIL;
  }

  // Delta form: every index t gets the segment's edits with each value byte multiplied by t.
  table.form = 0;
  const uint8_t seg_len = bytes.data[0];  // = count - 1, so bytes 1..seg_len all exist
  // A lone 00 byte is a delta form without edits: the entries stay empty.
  for (uint32_t t = 0; t < AC_TEMP_COUNT && seg_len != 0; ++t) {
    edit_list& entry = table.entry[t];
    // Zeroed, so that the bytes of a trailing partial edit (left unwritten below) are defined.
    entry.data = pool_alloc(seg_len, true);
    if (entry.data == nullptr) {
      for (edit_list& filled : table.entry) edit_list_free(filled);
      heap_free(bytes.data);
      return DEC_FAIL;
    }
    entry.len = seg_len;
    const uint8_t factor = uint8_t(t);
    if (edit_size == 2) {
      for (uint32_t k = 1; k < seg_len; k += 2) {  // (position, value) pairs
        entry.data[k - 1] = bytes.data[k];
        entry.data[k] = wrap_mul_u8(bytes.data[k + 1], factor);
      }
    } else {
      for (uint32_t k = 2; k < seg_len; k += 3) {  // (start bit, end bit, value) triples
        entry.data[k - 2] = bytes.data[k - 1];
        entry.data[k - 1] = bytes.data[k];
        entry.data[k] = wrap_mul_u8(bytes.data[k + 1], factor);
      }
    }
  }
  heap_free(bytes.data);
  return DEC_OK;
}

// The default code is a count byte N and then N frame bytes. This reader allocates the data
// itself, with room for the (len - 2) / 2 hex pairs after the count; a count above those pairs
// is cut to them, so default_code.len is the number of bytes stored.
uint8_t parse_default_code_tag(ac_profile& p, const tag_entry& e) {
  edit_list_free(p.default_code);
  // Fewer than 2 characters cannot hold the count byte: the format forbids it and the tag fails.
  if (e.len < 2) return DEC_FAIL;
  const uint16_t room = uint16_t((e.len - 2) / 2);
  if (room != 0) {
    // The count byte is 8 bits wide, so more than 255 bytes can never be stored.
    const uint16_t capped = room < 255 ? room : uint16_t(255);
    p.default_code.data = pool_alloc(capped, false);
    if (p.default_code.data == nullptr) return DEC_FAIL;
    if (!hex_counted_bytes(tag_text(e), p.default_code, capped)) {
      edit_list_free(p.default_code);
      return DEC_FAIL;
    }
  }
  // Without room ("00" or a lone count byte) the default code is empty and data stays null.
  if (p.default_code.len == 0) edit_list_free(p.default_code);
  return DEC_OK;
}

uint8_t parse_swing_info_tag(ac_profile& p, const tag_entry& e) {
  if (e.len == 0) {  // absent: the defaults
    p.swing_type = 1;
    p.swing_count = 2;
    return DEC_OK;
  }
  if (e.len == 1) {
    switch (e.data[0]) {
      case '0':
        p.swing_type = 2;
        p.swing_count = 0;
        return DEC_OK;
      case '1':
        p.swing_type = 0;
        p.swing_count = 1;
        return DEC_OK;
      default:
        return DEC_FAIL;  // both members keep what they held (0 in a fresh record)
    }
  }
  // Two or more characters: only the commas count. The count is 8 bits wide and wraps.
  p.swing_type = 1;
  p.swing_count = wrap_add_u8(1, uint8_t(text_count(tag_text(e), ',')));
  return DEC_OK;
}
