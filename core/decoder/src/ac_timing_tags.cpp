// Status-typed frame-timing tags: lead-in, bit symbols, delay codes, bit order, end mark,
// repeats and short bytes.
#include <climits>
#include <cstring>

#include "ac_tags.h"
#include "heap.h"
#include "session.h"

// Every number below is read by text_read_number from a piece of the tag that ends where the
// piece ends (at a separator or at the end of the value). The format limits numbers and pieces to
// a few characters (15 for a duration, 7 for a position or a one-number tag, 63 for a segment);
// longer text is not cut to those limits but read whole from its piece, which is bounded anyway:
// the digits saturate at the signed 32-bit limits and the value is then truncated to the
// member's width. What does not fit the record's arrays (more than 16 lead-in durations, 16
// delay codes, 8 durations in one delay code, 16 short bytes) is ignored: the first entries up
// to the capacity are kept and the counts say how many were stored.

namespace {

// Calls visit(piece) for every piece of t cut at sep, in order: n separators give n + 1 pieces,
// empty ones included.
template <typename Visit>
void for_each_piece(text_view t, char sep, Visit&& visit) {
  uint32_t start = 0;
  for (;;) {
    const uint16_t end = text_find(t, sep, uint16_t(start));
    visit(text_slice(t, start, end));
    if (end >= t.len) return;
    start = uint32_t(end) + 1u;
  }
}

// A comma list of durations: every piece is one number (an empty piece reads as 0). Stores the
// first `room` of them and returns how many were stored (at least 1, since a list always has a
// piece).
[[nodiscard]] uint16_t read_comma_list(text_view t, uint16_t* out, uint16_t room) {
  uint16_t stored = 0;
  for_each_piece(t, ',', [&](text_view piece) {
    if (stored < room) out[stored++] = uint16_t(text_read_number(piece));
  });
  return stored;
}

// Cuts a segment at its first '&'; a segment without one has an empty head and an empty tail.
void split_at_ampersand(text_view segment, text_view& head, text_view& tail) {
  const uint16_t amp = text_find(segment, '&');
  if (amp >= segment.len) {
    head = text_slice(segment, 0, 0);
    tail = text_slice(segment, 0, 0);
    return;
  }
  head = text_slice(segment, 0, amp);
  tail = text_slice(segment, uint32_t(amp) + 1u, segment.len);
}

// One delay code, "position&d1,d2,...", into the next free entry (the caller checks there is
// one).
void parse_delay_code_segment(ac_profile& p, text_view segment) {
  ac_delay_code& d = p.delay_codes[p.delay_code_count];
  text_view position{};
  text_view list{};
  split_at_ampersand(segment, position, list);
  d.time_count = read_comma_list(list, d.time, AC_DELAY_TIME_MAX);
  d.position = int16_t(text_read_number(position));
  p.delay_code_count = uint16_t(p.delay_code_count + 1);
}

// Makes room for `kept` delay codes, those already read moved into it: false when no block is
// left.
[[nodiscard]] bool delay_code_room(ac_profile& p, uint32_t kept) {
  auto* codes = static_cast<ac_delay_code*>(heap_calloc(kept, sizeof(ac_delay_code)));
  if (codes == nullptr) return false;
  if (p.delay_codes != nullptr) {  // the count's entries are in it
    std::memcpy(codes, p.delay_codes, p.delay_code_count * sizeof(ac_delay_code));
    heap_free(p.delay_codes);
  }
  p.delay_codes = codes;
  return true;
}

// One short byte, "position&bits".
[[nodiscard]] ac_bit_num parse_bit_num_segment(text_view segment) {
  text_view position{};
  text_view bits{};
  split_at_ampersand(segment, position, bits);
  return ac_bit_num{int16_t(text_read_number(position)), uint16_t(text_read_number(bits))};
}

}  // namespace

// Tag 1, "d1,d2,...": the lead-in durations, sent before the first frame byte.
uint8_t parse_boot_code_tag(ac_profile& p, const tag_entry& e) {
  p.boot_code.count = read_comma_list(tag_text(e), p.boot_code.time, AC_BOOT_CODE_MAX);
  return DEC_OK;
}

// Tags 2 and 3, "mark,space": the symbol of a 0 bit (tag 2) or a 1 bit (tag 3). The second
// number stops at its first non-digit, so a further comma and text after it are ignored. The
// format requires the comma; a value without one is read as the mark alone with a space of 0,
// like any other malformed number text, and the tag does not fail.
uint8_t parse_symbol_tag(ac_profile& p, const tag_entry& e) {
  symbol_time& target = e.tag == AC_TAG_ZERO ? p.zero : p.one;
  const text_view t = tag_text(e);
  const uint16_t comma = text_find(t, ',');
  target.mark = uint16_t(text_read_number(text_slice(t, 0, comma)));
  target.space = comma < t.len
                     ? uint16_t(text_read_number(text_slice(t, uint32_t(comma) + 1u, t.len)))
                     : uint16_t(0);
  return DEC_OK;
}

// Tag 4, "position&d1,d2,...|position&...": durations sent after the frame byte `position`
// (-1: after the last byte, behind the end mark). Every segment counts, an empty one too (it is
// a delay code at position 0 with the single duration 0); segments after the 16th are ignored.
// The codes kept go into a block of exactly their number, which the record owns (most binaries
// have one or two); a tag read again appends to them, within the 16. Fails only when there is no
// block for them.
uint8_t parse_delay_code_tag(ac_profile& p, const tag_entry& e) {
  const uint32_t held = p.delay_code_count;
  const uint32_t segments = text_count(tag_text(e), '|') + 1u;
  const uint32_t kept = held + segments < AC_DELAY_CODE_MAX ? held + segments : AC_DELAY_CODE_MAX;
  if (kept <= held) return DEC_OK;
  if (!delay_code_room(p, kept)) return DEC_FAIL;
  for_each_piece(tag_text(e), '|', [&](text_view segment) {
    if (p.delay_code_count < kept) parse_delay_code_segment(p, segment);
  });
  return DEC_OK;
}

// Tag 5: one number that nothing else reads. It is read straight from the bounded value, with
// no copy, so this reader has nothing left that could fail.
uint8_t parse_spare_number_tag(ac_profile& p, const tag_entry& e) {
  p.spare_number = uint16_t(text_read_number(tag_text(e)));
  return DEC_OK;
}

// Tag 6: 0 sends each byte most significant bit first, anything else least significant first.
uint8_t parse_bit_order_tag(ac_profile& p, const tag_entry& e) {
  p.bit_order = uint8_t(text_read_number(tag_text(e)));
  return DEC_OK;
}

// Tag 7: 0 sends the end mark after the last frame byte, anything else leaves it out.
uint8_t parse_end_mark_tag(ac_profile& p, const tag_entry& e) {
  p.skip_end_mark = uint8_t(text_read_number(tag_text(e)));
  return DEC_OK;
}

// Tag 47: how many times the whole sequence is sent (below 2: once).
uint8_t parse_repeat_tag(ac_profile& p, const tag_entry& e) {
  p.repeat_count = uint16_t(text_read_number(tag_text(e)));
  return DEC_OK;
}

// Tag 48, "position&bits|...": frame bytes sent with fewer than 8 bits, in ascending order of
// position. Position -1 names the last byte of the default code, which is read before this tag.
// Every segment is counted, but only the first 16 are stored; more than that is not an error but
// a warning, and the count is then limited to what was stored. The segments are counted in 32
// bits, so even a value of thousands of segments cannot wrap the count back below the limit.
uint8_t parse_bit_num_tag(dec_session& s, const tag_entry& e) {
  ac_profile& p = *s.ac;
  uint32_t seen = p.bit_num_cnt;
  for_each_piece(tag_text(e), '|', [&](text_view segment) {
    if (seen < MAX_BITNUM) p.bit_num[seen] = parse_bit_num_segment(segment);
    ++seen;
  });
  const uint32_t stored = seen < MAX_BITNUM ? seen : MAX_BITNUM;
  // The last frame byte, in 16 bits: with an empty default code it stays -1.
  const int16_t last_byte = int16_t(wrap_sub_u16(p.default_code.len, 1));
  for (uint32_t i = 0; i < stored; ++i)
    if (p.bit_num[i].position == -1) p.bit_num[i].position = last_byte;
  if (seen > MAX_BITNUM) {
    dec_log(s, "Warning: bit_num_cnt (%d) exceeds MAX_BITNUM (%d), limiting to MAX_BITNUM\n",
            int(seen), int(MAX_BITNUM));
    seen = MAX_BITNUM;
  }
  p.bit_num_cnt = uint16_t(seen);
  return DEC_OK;
}
