// Status-typed rule tags: checksum rules, function codes, solo functions and mode limits.
//
// Lengths and counts inside the decoded bytes are not trusted: whatever claims more bytes than
// the value holds is cut to the bytes present, and lists longer than their record keep their
// first entries. Nothing is read past a tag's len nor written past a record or an allocation.
#include <cstring>

#include "ac_tags.h"
#include "heap.h"
#include "session.h"

namespace {

// ---- Tag 27: checksum rules, separated by "|" ----

// The checksum value's length is an 8-bit number in the format, so a rule holds at most 127
// bytes.
inline constexpr uint16_t CHECKSUM_VALUE_MAX = 255;
inline constexpr uint8_t CHECKSUM_RULE_MAX = CHECKSUM_VALUE_MAX / 2;

void release_rules(ac_checksum_table& t) {
  if (t.rules != nullptr)
    for (uint32_t i = 0; i < t.count; ++i) pool_free(t.rules[i].nibbles);
  heap_free(t.rules);
  t.rules = nullptr;
}

// One rule: its first byte counts the bytes after it, then the type and the type's fields.
// A rule shorter than its type needs reads only the bytes present and leaves the rest 0; the
// frame builder skips a rule whose len is too short for its type.
[[nodiscard]] bool parse_checksum_rule(text_view text, checksum_rule& rule) {
  if (text.len > CHECKSUM_VALUE_MAX) return false;  // the tag refuses such values before this
  const uint8_t n = uint8_t(text.len / 2);          // at most 127
  uint8_t b[CHECKSUM_RULE_MAX] = {};
  hex_to_bytes(text.data, b, n);
  // An empty rule ("||", or a lone character) has no count byte and fails like a wrong count.
  if (n == 0 || uint32_t(b[0]) + 1 != n) return false;
  if (b[1] < CK_SUM_BYTES || b[1] > CK_PICK_NIBBLES_TO_BYTE_INV) return false;
  rule = checksum_rule{};
  rule.len = b[0];
  rule.type = b[1];
  if (rule.type <= CK_SUM_NIBBLES_INV) {
    // len, type, start, end, target, optional addend; bytes after the sixth are ignored.
    rule.start = b[2];
    rule.end = b[3];
    rule.target = b[4];
    rule.addend = n >= 6 ? b[5] : uint8_t(0);
    return true;
  }
  // len, type, target, addend, then len - 3 half-byte indexes (none when the rule is shorter).
  rule.target = b[2];
  rule.addend = b[3];
  if (n <= 4) return true;
  const uint8_t count = uint8_t(n - 4);
  rule.nibbles = pool_alloc(count, false);
  if (rule.nibbles == nullptr) return false;
  std::memcpy(rule.nibbles, b + 4, count);
  return true;
}

// ---- Tags 29 and 34: function codes ----

// One segment at position p: a length byte L, an ac_fn id and L - 1 edit bytes. Moves p past
// the segment as written; false only when an allocation fails.
[[nodiscard]] bool parse_function_code_segment(dec_session& s, const uint8_t* bytes, uint32_t count,
                                               uint32_t& p, ac_function_code_table& table) {
  const uint8_t seg_len = bytes[p];
  // A length byte without its id byte is the cut-off end of the value: nothing to store.
  if (p + 1 >= count) {
    p = count;
    return true;
  }
  const uint8_t id = bytes[p + 1];
  p += 2;
  const uint32_t edit_bytes = seg_len == 0 ? 0 : uint32_t(seg_len) - 1;
  if (id < ACF_POWER || id > ACF_WIND_FIX) {
    dec_log(s, "\nunsupported function id : %d\n", int(wrap_sub_u8(id, 1)));
    p += edit_bytes;
    return true;
  }
  edit_list& code = table.code[id - 1];
  edit_list_free(code);  // a later segment for the same id replaces the earlier code
  // Edit bytes past the decoded bytes are cut to those present.
  const uint32_t remaining = p < count ? count - p : 0;
  const uint32_t stored = edit_bytes <= remaining ? edit_bytes : remaining;
  if (stored != 0) {
    code.data = pool_alloc(stored, false);
    if (code.data == nullptr) return false;
    std::memcpy(code.data, bytes + p, stored);
    code.len = uint8_t(stored);
  }
  p += edit_bytes;
  return true;
}

// ---- Tags 41 to 45: mode limits ----

// An item longer than this is read from its first 63 characters, a number from its first 15.
inline constexpr uint16_t MODE_LIMIT_ITEM_MAX = 63;
inline constexpr uint16_t MODE_LIMIT_NUMBER_MAX = 15;

// Reads the ","-separated numbers of list into values (room entries) and sets cnt to the number
// stored. An empty list is one 0 and a trailing "," adds a 0; numbers past the room are ignored.
// Temperatures are written in degrees and stored as degrees - 16, both on 8 bits.
void parse_number_list(text_view list, uint8_t* values, uint8_t room, uint8_t& cnt, bool degrees) {
  uint8_t stored = 0;
  uint32_t start = 0;
  for (;;) {
    const uint16_t comma = text_find(list, ',', uint16_t(start));
    const text_view piece = text_slice(list, start, start + MODE_LIMIT_NUMBER_MAX);
    const text_view number = text_slice(piece, 0, comma - start);
    const uint32_t value = uint32_t(text_read_number(number));
    if (stored < room) values[stored++] = uint8_t(degrees ? value - 16u : value);
    if (comma >= list.len) break;
    start = uint32_t(comma) + 1;
  }
  cnt = stored;
}

// One "|"-separated item: a single letter fixes the speed or the temperature, a longer item is
// a list of banned speeds (first character "S") or temperatures after its first "&".
void parse_mode_limit_item(text_view item, mode_limit& limit) {
  if (item.len == 0) return;  // an empty item ("S||T") says nothing
  if (item.len == 1) {
    const char c = item.data[0];
    if (c == 'S' || c == 's') limit.speed_fixed = 1;
    if (c == 'T' || c == 't') limit.temp_fixed = 1;
    return;
  }
  const uint16_t amp = text_find(item, '&');
  const text_view list = text_slice(item, uint32_t(amp) + 1, item.len);
  if (item.data[0] == 'S')
    parse_number_list(list, limit.banned_speeds, AC_WIND_SPEED_COUNT, limit.banned_speed_cnt,
                      false);
  else
    parse_number_list(list, limit.banned_temps, AC_TEMP_COUNT, limit.banned_temp_cnt, true);
}

}  // namespace

// The value is at most 255 characters, its length being an 8-bit number in the format; a longer
// value is refused with nothing stored. A rule that fails releases every rule read before it.
uint8_t parse_checksum_tag(ac_profile& p, const tag_entry& e) {
  ac_checksum_table& t = p.checksum_table;
  release_rules(t);
  t = ac_checksum_table{};
  if (e.len == 0) return DEC_OK;  // absent: no checksums
  if (e.len > CHECKSUM_VALUE_MAX) return DEC_FAIL;
  const text_view value = tag_text(e);
  const uint32_t bars = text_count(value, '|');
  const uint16_t count = uint16_t(bars + 1);
  t.rules = static_cast<checksum_rule*>(heap_calloc(count, sizeof(checksum_rule)));
  if (t.rules == nullptr) return DEC_FAIL;
  t.count = count;
  t.len = uint8_t((e.len - bars) / 2);
  uint32_t start = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t bar = text_find(value, '|', uint16_t(start));
    if (!parse_checksum_rule(text_slice(value, start, bar), t.rules[i])) {
      // Nothing half-read stays behind: no rules, and counts that say so.
      release_rules(t);
      t = ac_checksum_table{};
      return DEC_FAIL;
    }
    start = uint32_t(bar) + 1;
  }
  return DEC_OK;
}

// Up to 7 segments are read; an id outside 1 to 7 is reported and its segment skipped.
uint8_t parse_function_code_tag(dec_session& s, const tag_entry& e, ac_function_code_table& table) {
  const uint16_t n = uint16_t(e.len / 2);
  table.len = uint8_t(n);  // the decoded byte count, truncated to 8 bits
  if (n == 0) return DEC_OK;
  uint8_t* bytes = static_cast<uint8_t*>(heap_malloc(n));
  if (bytes == nullptr) return DEC_FAIL;
  hex_to_bytes(e.data, bytes, n);
  uint32_t p = 0;
  for (uint32_t segment = 0; segment < AC_FN_COUNT && p < n; ++segment) {
    if (!parse_function_code_segment(s, bytes, n, p, table)) {
      heap_free(bytes);
      return DEC_FAIL;
    }
  }
  heap_free(bytes);
  return DEC_OK;
}

// A count byte, then at most 7 ids. A count above the ids given is cut to them.
uint8_t parse_solo_tag(dec_session& s, const tag_entry& e) {
  const uint16_t n = uint16_t(e.len / 2);
  if (n > AC_SOLO_MAX + 1) {
    dec_log(s, "\nsolo function code exceeded!!\n");
    return DEC_FAIL;
  }
  ac_solo_functions& solo = s.ac->solo_functions;
  solo = ac_solo_functions{};
  uint8_t b[AC_SOLO_MAX + 1] = {};
  hex_to_bytes(e.data, b, n);
  solo.len = uint8_t(n);
  if (n == 0) return DEC_OK;  // a lone character: no count byte, no ids
  const uint8_t ids = uint8_t(n - 1);
  solo.count = b[0] <= ids ? b[0] : ids;
  std::memcpy(solo.id, b + 1, ids);
  return DEC_OK;
}

// "NA" at the start disables the mode; otherwise each "|"-separated item adds a limit. A mode
// number outside 0 to 4 has no record and changes nothing.
uint8_t parse_mode_limit_tag(ac_profile& p, const tag_entry& e, uint8_t mode) {
  if (mode >= AC_MODE_COUNT || e.len == 0) return DEC_OK;
  mode_limit& limit = p.mode_limits[mode];
  const text_view value = tag_text(e);
  if (value.len >= 2 && value.data[0] == 'N' && value.data[1] == 'A') {
    limit.enabled = 0;
    return DEC_OK;
  }
  limit.enabled = 1;
  uint32_t start = 0;
  for (;;) {
    const uint16_t bar = text_find(value, '|', uint16_t(start));
    const uint32_t end = bar - start > MODE_LIMIT_ITEM_MAX ? start + MODE_LIMIT_ITEM_MAX : bar;
    parse_mode_limit_item(text_slice(value, start, end), limit);
    if (bar >= value.len) break;
    start = uint32_t(bar) + 1;
  }
  return DEC_OK;
}
