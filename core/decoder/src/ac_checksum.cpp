// Air-conditioner frame checksums: 8-bit additive check values written into the frame.
#include "ac_frame.h"
#include "session.h"

// All sums are 8 bits wide and wrap; inverting takes the complement of all 8 bits. Half bytes are
// numbered across the frame high half first: 2k is bits 7..4 of byte k, 2k + 1 its bits 3..0.
//
// Every position of a rule (its range, its target, each listed half byte) comes from the binary.
// A rule that would read or write outside the frame is skipped as a whole: the frame keeps what
// it held, and the later rules still run.

namespace {

[[nodiscard]] uint8_t finish(uint8_t sum, uint8_t addend, bool inverted) {
  const uint8_t s = wrap_add_u8(sum, addend);
  return inverted ? uint8_t(~s) : s;
}

// [start, end) must lie inside the frame when it is not empty; the target too.
[[nodiscard]] bool range_rule_fits(const checksum_rule& r, uint8_t frame_len) {
  if (r.target >= frame_len) return false;
  return r.start >= r.end || r.end <= frame_len;
}

[[nodiscard]] uint8_t nibble_at(const uint8_t* frame, uint32_t q) {
  const uint8_t b = frame[q / 2];
  return (q % 2 != 0) ? uint8_t(b & 0x0F) : uint8_t(b >> 4);
}

// The listed half bytes added up, or false when the rule is too short or one of them lies
// outside the frame.
[[nodiscard]] bool pick_sum(const uint8_t* frame, uint8_t frame_len, const checksum_rule& r,
                            uint8_t& sum) {
  if (r.len < 4 || r.nibbles == nullptr) return false;
  const uint32_t nibble_count = 2u * frame_len;
  if (uint32_t(r.target) >= nibble_count) return false;
  uint8_t s = 0;
  for (uint32_t i = 0; i < uint32_t(r.len) - 3; ++i) {
    const uint8_t q = r.nibbles[i];
    if (q >= nibble_count) return false;
    s = wrap_add_u8(s, nibble_at(frame, q));
  }
  sum = s;
  return true;
}

// Types 1 and 2: every byte of [start, end) into byte target.
void checksum_byte_sum(uint8_t* frame, uint8_t frame_len, const checksum_rule& r, bool inverted) {
  if (r.len < 3 || !range_rule_fits(r, frame_len)) return;
  uint8_t s = 0;
  for (uint32_t k = r.start; k < r.end; ++k) s = wrap_add_u8(s, frame[k]);
  frame[r.target] = finish(s, r.addend, inverted);
}

// Types 3 and 4: both halves of every byte of [start, end) into byte target.
void checksum_nibble_sum(uint8_t* frame, uint8_t frame_len, const checksum_rule& r, bool inverted) {
  if (r.len < 3 || !range_rule_fits(r, frame_len)) return;
  uint8_t s = 0;
  for (uint32_t k = r.start; k < r.end; ++k)
    s = wrap_add_u8(s, uint8_t((frame[k] >> 4) + (frame[k] & 0x0F)));
  frame[r.target] = finish(s, r.addend, inverted);
}

// Types 5 and 6: the listed half bytes into half byte target; its other half stays.
void checksum_pick_to_nibble(uint8_t* frame, uint8_t frame_len, const checksum_rule& r,
                             bool inverted) {
  uint8_t sum = 0;
  if (!pick_sum(frame, frame_len, r, sum)) return;
  const uint8_t s = finish(sum, r.addend, inverted);
  uint8_t& b = frame[r.target / 2];
  b = (r.target % 2 == 0) ? uint8_t((b & 0x0F) | ((s & 0x0F) << 4))
                          : uint8_t((b & 0xF0) | (s & 0x0F));
}

// Types 7 and 8: the listed half bytes into the whole byte that holds half byte target.
void checksum_pick_to_byte(uint8_t* frame, uint8_t frame_len, const checksum_rule& r,
                           bool inverted) {
  uint8_t sum = 0;
  if (!pick_sum(frame, frame_len, r, sum)) return;
  frame[r.target / 2] = finish(sum, r.addend, inverted);
}

}  // namespace

// Runs the rules in table order on the same frame, so a later rule sums what an earlier one has
// just written. Rules of an unknown type, and rules too short for their type, are skipped.
uint8_t apply_checksums(dec_session& s) {
  const ac_checksum_table& t = s.ac.checksum_table;
  if (t.len == 0 || t.rules == nullptr || s.ac_frame == nullptr) return DEC_OK;
  uint8_t* frame = s.ac_frame;
  const uint8_t frame_len = s.ac_frame_len;
  for (uint32_t i = 0; i < t.count; ++i) {
    const checksum_rule& r = t.rules[i];
    const bool inverted = r.type % 2 == 0;
    switch (r.type) {
      case CK_SUM_BYTES:
      case CK_SUM_BYTES_INV:
        checksum_byte_sum(frame, frame_len, r, inverted);
        break;
      case CK_SUM_NIBBLES:
      case CK_SUM_NIBBLES_INV:
        checksum_nibble_sum(frame, frame_len, r, inverted);
        break;
      case CK_PICK_NIBBLES_TO_NIBBLE:
      case CK_PICK_NIBBLES_TO_NIBBLE_INV:
        checksum_pick_to_nibble(frame, frame_len, r, inverted);
        break;
      case CK_PICK_NIBBLES_TO_BYTE:
      case CK_PICK_NIBBLES_TO_BYTE_INV:
        checksum_pick_to_byte(frame, frame_len, r, inverted);
        break;
      default:
        break;
    }
  }
  return DEC_OK;
}

// Nothing is prepared yet: key presses take the plain walk.
void prepare_checksums(dec_session&) {}
