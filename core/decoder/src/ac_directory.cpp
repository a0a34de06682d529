// Status-typed container: the tag directory, the counted hex reader, byte_in_list and banned_mask
// (the hex-text codec itself is in format.h).
#include "ac_tags.h"
#include "session.h"

bool byte_in_list(const uint8_t* list, uint8_t value, uint8_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == value) return true;
  return false;
}

uint32_t banned_mask(const uint8_t* list, uint8_t room, uint8_t count) {
  const uint8_t n = count < room ? count : room;
  uint32_t mask = 0;
  for (uint8_t i = 0; i < n; ++i)
    if (list[i] < room) mask |= 1u << list[i];
  return mask;
}

// The count byte is 29 and the 29 offsets follow it, little-endian, in the fixed tag order.
// A binary too short to hold the whole directory (a missing one included) is refused with a
// message before a single byte of it is read, and then the count and the table keep what they
// held. A count other than 29 is refused silently.
uint8_t read_tag_directory(dec_session& s) {
  binary_view v = s.ac_binary;
  if (v.content == nullptr || v.length < TAG_AREA_START) {
    dec_log(s, "binary too short for the tag directory\n");
    return DEC_FAIL;
  }
  v.cursor = 0;
  uint8_t count = 0;
  if (!view_read_u8(v, count)) return DEC_FAIL;
  s.tags->tag_count = count;
  if (count != AC_TAG_COUNT) return DEC_FAIL;
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i) {
    tag_entry& e = s.tags->tag_table[i];
    uint16_t offset = TAG_ABSENT;
    if (!view_read_u16le(v, offset)) return DEC_FAIL;  // cannot happen: the length was checked
    e.tag = AC_TAG_ORDER[i];
    e.offset = offset;
    e.len = 0;  // filled by compute_tag_lengths for a present tag
    e.data = nullptr;
  }
  return DEC_OK;
}

namespace {

// A present value starts at 59 + offset and must end inside the binary; computed in 32 bits.
[[nodiscard]] bool tag_value_in_bounds(uint16_t binary_length, uint16_t offset, uint16_t len) {
  const uint32_t start = uint32_t(TAG_AREA_START) + offset;
  return start <= binary_length && len <= binary_length - start;
}

}  // namespace

// A value has no length of its own: it runs to the next present tag in directory order, and the
// last present one runs to the end of the binary. The lengths are 16-bit differences, so offsets
// that descend, or that point past the end, wrap into lengths that do not fit the binary. Such a
// directory is refused here, with one line naming the first tag that does not fit, before any
// length is printed or any value read. Two present tags with the same offset are fine: the first
// gets length 0 and is treated as absent.
uint8_t compute_tag_lengths(dec_session& s) {
  const uint16_t length = s.ac_binary.length;
  const uint16_t area = wrap_sub_u16(length, TAG_AREA_START);
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i) {
    tag_entry& e = s.tags->tag_table[i];
    if (e.offset == TAG_ABSENT) {
      e.len = 0;
      continue;
    }
    uint8_t j = uint8_t(i + 1);
    while (j < AC_TAG_COUNT && s.tags->tag_table[j].offset == TAG_ABSENT) ++j;
    e.len = j < AC_TAG_COUNT ? wrap_sub_u16(s.tags->tag_table[j].offset, e.offset)
                             : wrap_sub_u16(area, e.offset);
  }
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i) {
    const tag_entry& e = s.tags->tag_table[i];
    if (e.offset == TAG_ABSENT) continue;
    if (!tag_value_in_bounds(length, e.offset, e.len)) {
      dec_log(s, "tag(%d) out of bounds\n", e.tag);
      return DEC_FAIL;
    }
  }
  return DEC_OK;
}

// Only a value that has characters gets a pointer; the others stay null, so no pointer is ever
// formed outside the binary.
uint8_t compute_tag_pointers(dec_session& s) {
  const uint8_t* base = s.ac_binary.content;
  for (tag_entry& e : s.tags->tag_table) {
    e.data = e.len != 0 && base != nullptr
                 ? reinterpret_cast<const char*>(base) + TAG_AREA_START + e.offset
                 : nullptr;
  }
  return DEC_OK;
}

void print_tag_lengths(dec_session& s) {
  for (const tag_entry& e : s.tags->tag_table)
    if (e.len != 0) dec_log(s, "tag(%d).len = %d\n", e.tag, e.len);
}

// The count byte comes from the text and is trusted no further than the text and the room go:
// a count that claims more bytes than there are hex pairs after it (or than the caller made room
// for) is cut to what is there, and len says how many bytes were stored. Text of fewer than two
// characters holds no count at all and fails; then dst is left untouched.
bool hex_counted_bytes(text_view text, edit_list& dst, uint16_t room) {
  if (text.data == nullptr || text.len < 2) return false;
  const uint8_t claimed = hex_byte_value(text.data);
  uint32_t n = claimed;
  const uint32_t pairs = (uint32_t(text.len) - 2u) / 2u;
  if (n > pairs) n = pairs;
  if (n > room) n = room;
  if (n != 0 && dst.data == nullptr) n = 0;
  if (n != 0) hex_to_bytes(text.data + 2, dst.data, uint16_t(n));
  dst.len = uint8_t(n);
  return true;
}
