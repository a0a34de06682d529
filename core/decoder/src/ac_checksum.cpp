// Air-conditioner frame checksums: 8-bit additive check values written into the frame.
#include <cstring>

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

// Whether a rule of listed half bytes (types 5 to 8) runs on a frame of frame_len bytes: it lists
// at least one half byte, and its target and every listed half byte lie inside the frame.
[[nodiscard]] bool pick_rule_fits(const checksum_rule& r, uint8_t frame_len) {
  if (r.len < 4 || r.nibbles == nullptr) return false;
  const uint32_t nibble_count = 2u * frame_len;
  if (uint32_t(r.target) >= nibble_count) return false;
  for (uint32_t i = 0; i < uint32_t(r.len) - 3; ++i)
    if (r.nibbles[i] >= nibble_count) return false;
  return true;
}

// The listed half bytes added up, or false when the rule does not fit the frame.
[[nodiscard]] bool pick_sum(const uint8_t* frame, uint8_t frame_len, const checksum_rule& r,
                            uint8_t& sum) {
  if (!pick_rule_fits(r, frame_len)) return false;
  uint8_t s = 0;
  for (uint32_t i = 0; i < uint32_t(r.len) - 3; ++i)
    s = wrap_add_u8(s, nibble_at(frame, r.nibbles[i]));
  sum = s;
  return true;
}

// Types 1 to 4: every byte of [start, end) into byte target, the whole byte (1 and 2) or both of
// its halves (3 and 4).
void checksum_range_sum(uint8_t* frame, uint8_t frame_len, const checksum_rule& r, bool inverted) {
  if (r.len < 3 || !range_rule_fits(r, frame_len)) return;
  const bool halves = r.type >= CK_SUM_NIBBLES;
  uint8_t s = 0;
  for (uint32_t k = r.start; k < r.end; ++k) {
    const uint8_t b = frame[k];
    s = wrap_add_u8(s, halves ? uint8_t((b >> 4) + (b & 0x0F)) : b);
  }
  frame[r.target] = finish(s, r.addend, inverted);
}

// Types 5 to 8: the listed half bytes into half byte target, whose other half stays (5 and 6), or
// into the whole byte that holds half byte target (7 and 8).
void checksum_pick(uint8_t* frame, uint8_t frame_len, const checksum_rule& r, bool inverted) {
  uint8_t sum = 0;
  if (!pick_sum(frame, frame_len, r, sum)) return;
  const uint8_t s = finish(sum, r.addend, inverted);
  uint8_t& b = frame[r.target / 2];
  if (r.type >= CK_PICK_NIBBLES_TO_BYTE) {
    b = s;
  } else {
    b = (r.target % 2 == 0) ? uint8_t((b & 0x0F) | ((s & 0x0F) << 4))
                            : uint8_t((b & 0xF0) | (s & 0x0F));
  }
}

// ---- The prepared form (see ac_prepared_checksums in ac_profile.h) ----
//
// The prepared form makes a press's checksums a few window sums; it writes what the walk over the
// parsed rules writes. A build for size (a firmware's -Os) runs that walk at every press instead,
// and neither makes nor keeps the prepared form: less flash, and no masks in the context.
#if defined(__OPTIMIZE_SIZE__)
inline constexpr bool CHECKSUMS_PREPARED = false;
#else
inline constexpr bool CHECKSUMS_PREPARED = true;
#endif

// A window is one word of the frame, 8 bytes. Every frame buffer holds at least 8 bytes
// (AC_FRAME_BUFFER_MIN), so a frame shorter than that has one window at byte 0 whose masks leave
// out the zeros past the frame. ONES has 1 in every byte lane; multiplying by it gathers the
// lanes in the top lane.
using window_word = uint64_t;
constexpr window_word ONES = 0x0101010101010101ull;
constexpr uint32_t TOP_LANE = 8 * sizeof(window_word) - 8;
static_assert(AC_FRAME_BUFFER_MIN >= sizeof(window_word), "a window lies inside every frame");

[[nodiscard]] window_word load_window(const uint8_t* frame, uint8_t at) {
  window_word w = 0;
  std::memcpy(&w, frame + at, sizeof(window_word));
  return w;
}

// The half bytes of a window that its masks select, added up. Every byte lane of the sum holds at
// most 15 + 15, so the lanes add up to at most 240 and the multiplication gathers them in the top
// lane without a carry crossing a lane.
[[nodiscard]] uint32_t half_byte_window_sum(const uint8_t* frame, uint8_t at, window_word high,
                                            window_word low) {
  const window_word w = load_window(frame, at);
  const window_word lanes = ((w >> 4) & high) + (w & low);
  return uint32_t((lanes * ONES) >> TOP_LANE);
}

// The bytes of a window that its mask selects, added up: a byte is its low half plus 16 times its
// high half, and both halves of a selected byte are selected (0x0F in both masks).
[[nodiscard]] uint32_t byte_window_sum(const uint8_t* frame, uint8_t at, window_word mask) {
  const window_word w = load_window(frame, at);
  const window_word high = (w >> 4) & mask;
  const window_word low = w & mask;
  return uint32_t((low * ONES) >> TOP_LANE) + (uint32_t((high * ONES) >> TOP_LANE) << 4);
}

// Runs the plan's rules in table order on the same frame, so a later rule sums what an earlier
// one has just written. A rule has a window or two: the loops are kept plain (the empty asm
// keeps the compiler from making vector code of them, which costs more to enter than the few
// windows of a rule take).
void run_prepared(uint8_t* frame, const ac_prepared_checksums& c) {
  // The frame's bytes may alias anything, so the plan is read into locals before the first write.
  const uint32_t rule_count = c.rule_count;
  const uint64_t* const masks = c.masks;
  const uint8_t* const window_at = c.window_at;
  for (uint32_t i = 0; i < rule_count; ++i) {
    const ac_prepared_checksum_rule& r = c.rule[i];
    uint32_t sum = r.addend;
    if (r.whole_bytes != 0) {
      for (uint32_t w = r.first_window; w < r.end_window; ++w) {
        sum += byte_window_sum(frame, window_at[w], masks[2 * w + 1]);
#if defined(__GNUC__)
        __asm__("" : "+r"(sum));
#endif
      }
    } else {
      for (uint32_t w = r.first_window; w < r.end_window; ++w) {
        sum += half_byte_window_sum(frame, window_at[w], masks[2 * w], masks[2 * w + 1]);
#if defined(__GNUC__)
        __asm__("" : "+r"(sum));
#endif
      }
    }
    const uint32_t v = (sum ^ r.invert) << r.shift;
    uint8_t& b = frame[r.at];
    b = uint8_t((b & r.keep) | (v & uint32_t(uint8_t(~r.keep))));
  }
}

// The lanes of a window, byte j of the window in lane j, as the word that load_window reads.
[[nodiscard]] uint64_t mask_word(const uint8_t* lanes) {
  window_word w = 0;
  std::memcpy(&w, lanes, sizeof(window_word));
  return w;
}

// How often each half byte of the frame is added by one rule: high[k] for bits 7..4 of byte k,
// low[k] for bits 3..0.
struct half_byte_counts {
  uint8_t high[256];
  uint8_t low[256];
};

// The counts and the write of a rule as apply_checksums runs it on a frame of frame_len bytes,
// or false when it is skipped at every press (unknown type, too short, outside the frame).
[[nodiscard]] bool rule_shape(const checksum_rule& r, uint8_t frame_len, half_byte_counts& n,
                              ac_prepared_checksum_rule& out) {
  std::memset(&n, 0, sizeof(n));
  out = ac_prepared_checksum_rule{};
  out.addend = r.addend;
  out.invert = r.type % 2 == 0 ? uint8_t(0xFF) : uint8_t(0);
  switch (r.type) {
    case CK_SUM_BYTES:
    case CK_SUM_BYTES_INV:
    case CK_SUM_NIBBLES:
    case CK_SUM_NIBBLES_INV:
      if (r.len < 3 || !range_rule_fits(r, frame_len)) return false;
      for (uint32_t k = r.start; k < r.end; ++k) n.high[k] = n.low[k] = 1;
      out.whole_bytes = r.type <= CK_SUM_BYTES_INV ? 1 : 0;
      out.at = r.target;
      return true;
    case CK_PICK_NIBBLES_TO_NIBBLE:
    case CK_PICK_NIBBLES_TO_NIBBLE_INV:
    case CK_PICK_NIBBLES_TO_BYTE:
    case CK_PICK_NIBBLES_TO_BYTE_INV: {
      if (!pick_rule_fits(r, frame_len)) return false;
      for (uint32_t i = 0; i < uint32_t(r.len) - 3; ++i) {
        const uint8_t q = r.nibbles[i];
        uint8_t& count = (q % 2 != 0) ? n.low[q / 2] : n.high[q / 2];
        count = uint8_t(count + 1);  // at most 123 listed half bytes
      }
      out.at = uint8_t(r.target / 2);
      if (r.type <= CK_PICK_NIBBLES_TO_NIBBLE_INV) {
        out.keep = r.target % 2 == 0 ? uint8_t(0x0F) : uint8_t(0xF0);
        out.shift = r.target % 2 == 0 ? uint8_t(4) : uint8_t(0);
      }
      return true;
    }
    default:
      return false;
  }
}

// Covers the counted half bytes with windows from window_count on, each window taking every half
// byte it covers once, their masks and places written when c has its block. In a frame shorter
// than a window the window starts at byte 0 and reaches into the frame buffer's zeros past the
// frame, which its masks leave out.
void place_windows(ac_prepared_checksums& c, uint32_t& window_count, uint8_t frame_len,
                   half_byte_counts& n) {
  constexpr uint32_t width = sizeof(window_word);
  uint32_t k = 0;
  for (;;) {
    while (k < frame_len && n.high[k] == 0 && n.low[k] == 0) ++k;
    if (k == frame_len) return;
    // Every byte before k is done, so a window moved back to end at the frame's end loses none.
    const uint32_t at = k + width <= frame_len ? k : frame_len >= width ? frame_len - width : 0;
    uint8_t high[AC_CHECKSUM_WINDOW_BYTES] = {};
    uint8_t low[AC_CHECKSUM_WINDOW_BYTES] = {};
    for (uint32_t j = 0; j < width && at + j < frame_len; ++j) {
      if (n.high[at + j] != 0) {
        high[j] = 0x0F;
        n.high[at + j] = uint8_t(n.high[at + j] - 1);
      }
      if (n.low[at + j] != 0) {
        low[j] = 0x0F;
        n.low[at + j] = uint8_t(n.low[at + j] - 1);
      }
    }
    if (c.masks != nullptr) {
      c.window_at[window_count] = uint8_t(at);
      c.masks[2 * window_count] = mask_word(high);
      c.masks[2 * window_count + 1] = mask_word(low);
    }
    ++window_count;
  }
}

// The walk over the parsed rules, for a frame of any length.
[[gnu::noinline]] void walk_rules(dec_session& s) {
  const ac_checksum_table& t = s.ac->checksum_table;
  if (t.len == 0 || t.rules == nullptr || s.ac_frame == nullptr) return;
  uint8_t* frame = s.ac_frame;
  const uint8_t frame_len = s.ac_frame_len;
  for (uint32_t i = 0; i < t.count; ++i) {
    const checksum_rule& r = t.rules[i];
    const bool inverted = r.type % 2 == 0;
    switch (r.type) {
      case CK_SUM_BYTES:
      case CK_SUM_BYTES_INV:
      case CK_SUM_NIBBLES:
      case CK_SUM_NIBBLES_INV:
        checksum_range_sum(frame, frame_len, r, inverted);
        break;
      case CK_PICK_NIBBLES_TO_NIBBLE:
      case CK_PICK_NIBBLES_TO_NIBBLE_INV:
      case CK_PICK_NIBBLES_TO_BYTE:
      case CK_PICK_NIBBLES_TO_BYTE_INV:
        checksum_pick(frame, frame_len, r, inverted);
        break;
      default:
        break;
    }
  }
}

// Counts the rules and windows for a frame of frame_len bytes into c, or, when c has its block,
// writes them.
void fill_plan(ac_prepared_checksums& c, const ac_checksum_table& t, uint8_t frame_len) {
  half_byte_counts n;
  uint32_t window_count = 0;
  uint32_t rule_count = 0;
  for (uint32_t i = 0; i < t.count; ++i) {
    ac_prepared_checksum_rule r{};
    if (!rule_shape(t.rules[i], frame_len, n, r)) continue;
    r.first_window = uint16_t(window_count);
    place_windows(c, window_count, frame_len, n);
    r.end_window = uint16_t(window_count);
    if (c.masks != nullptr) c.rule[rule_count] = r;
    ++rule_count;
  }
  c.window_count = window_count;
  c.rule_count = uint16_t(rule_count);
}

}  // namespace

// Runs the rules in table order on the same frame, so a later rule sums what an earlier one has
// just written. Rules of an unknown type, rules too short for their type and rules that would
// read or write outside the frame are skipped.
uint8_t apply_checksums(dec_session& s) {
  walk_rules(s);
  return DEC_OK;
}

void apply_checksum_plan(dec_session& s) {
  if (!CHECKSUMS_PREPARED) {
    walk_rules(s);
    return;
  }
  const ac_prepared_checksums& c = s.ac->checksum_plan;
  if (c.rule_count == 0) return;
  run_prepared(s.ac_frame, c);
}

// Keeps, for the frame length of this parse, the rules that run at every press, each as its
// windows and its write: the ones that apply_checksums would not skip. A table with no rules (or
// a record without a frame) keeps nothing. The rules and windows are counted first, then made in
// one block of their size; false when the heap refuses it.
bool prepare_checksums(dec_session& s) {
  ac_prepared_checksums& c = s.ac->checksum_plan;
  heap_free(c.masks);
  c = ac_prepared_checksums{};
  c.frame_len = s.ac_frame_len;
  const ac_checksum_table& t = s.ac->checksum_table;
  if (!CHECKSUMS_PREPARED || t.len == 0 || t.rules == nullptr || s.ac_frame == nullptr) return true;
  fill_plan(c, t, s.ac_frame_len);
  const uint32_t windows = c.window_count;
  const uint32_t rules = c.rule_count;
  if (rules == 0) return true;
  static_assert(alignof(ac_prepared_checksum_rule) <= alignof(uint64_t));
  const size_t mask_bytes = sizeof(uint64_t) * 2 * windows;
  const size_t rule_bytes = sizeof(ac_prepared_checksum_rule) * rules;
  auto* block = static_cast<uint8_t*>(heap_malloc(mask_bytes + rule_bytes + windows));
  if (block == nullptr) {
    c = ac_prepared_checksums{};
    return false;
  }
  c = ac_prepared_checksums{};
  c.frame_len = s.ac_frame_len;
  c.masks = reinterpret_cast<uint64_t*>(block);
  c.rule = reinterpret_cast<ac_prepared_checksum_rule*>(block + mask_bytes);
  c.window_at = block + mask_bytes + rule_bytes;
  fill_plan(c, t, s.ac_frame_len);  // the same steps, writing the masks and the rules
  return true;
}
