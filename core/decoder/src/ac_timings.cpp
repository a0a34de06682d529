// Air-conditioner frame to durations: the lead-in, two durations per frame bit, the delay codes
// and end mark, and the repeats of the whole sequence.
#include <cstring>

#include "ac_frame.h"
#include "press.h"
#include "session.h"

// The sequence never goes past IR_TIME_CAPACITY. When a lead-in, delay codes, wide bytes or a
// repeat count would make it longer, the end of the parse knows it: every key press of that
// binary prints "time index exceeded\n" once and yields 0 durations, and nothing is written, so a
// cut sequence is never handed out as if it were whole. A press that fits is the plan's list of
// copies, with no capacity test. Counts from the binary never reach past their arrays either: at
// most 16 lead-in durations, 16 delay codes of at most 8 durations each and 16 bit_num entries
// are read.

namespace {

// A byte is sent with at most 16 bits: 9 to 16 zero-extend it (the extra bits are 0).
constexpr uint8_t BITS_PER_BYTE_MAX = 16;

// Block copies make a press faster and write what exact copies write. A build for size (a
// firmware's -Os) copies every piece but the whole bytes exactly, a byte of another count bit by
// bit, and leaves the block copies' code out.
#if defined(__OPTIMIZE_SIZE__)
#define TOLVANE_LAYOUT_BLOCK_COPIES 0
#else
#define TOLVANE_LAYOUT_BLOCK_COPIES 1
#endif
// Inlined into its caller on a host, once for each constant argument; one copy for size.
#if defined(__OPTIMIZE_SIZE__)
#define AC_PRESS_INLINE
#else
#define AC_PRESS_INLINE [[gnu::always_inline]] inline
#endif

// Whether a run of whole bytes ends at the place written (a host) or at the byte read (size).
constexpr bool RUN_COUNTS_PLACES = TOLVANE_LAYOUT_BLOCK_COPIES != 0;

static_assert(sizeof(symbol_time) == 2 * sizeof(uint16_t), "a bit is sent as its symbol's pair");

[[nodiscard]] uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Delay codes in use: the low 8 bits of the count, never more than the table holds.
[[nodiscard]] uint32_t delay_codes_in_use(const ac_profile& p) {
  return min_u32(uint8_t(p.delay_code_count), AC_DELAY_CODE_MAX);
}

// The frame bytes that have a delay code of their own, as a 256-bit set, so that the bytes
// without one need no walk of the delay codes. In 32-bit words, which every target shifts in one
// instruction.
struct byte_set {
  uint32_t word[8];
  void add(uint32_t k) { word[k / 32] |= 1u << (k % 32); }
  [[nodiscard]] bool has(uint32_t k) const { return (word[k / 32] >> (k % 32)) & 1u; }
};

[[nodiscard]] byte_set bytes_with_delay(const ac_profile& p) {
  byte_set set{};
  const uint32_t n = delay_codes_in_use(p);
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t pos = p.delay_codes[i].position;
    if (pos >= 0 && pos <= 0xFF) set.add(uint32_t(pos));
  }
  return set;
}

// The half-byte table for the profile's symbols and bit order. Entry v holds the eight durations
// of the four bits of v in sending order: bits 3 to 0 most significant bit first (bit_order 0),
// bits 0 to 3 otherwise; each bit is its symbol's mark and space, zero for a 0, one for a 1.
void make_nibble_table(const ac_profile& p, ac_nibble_table& t) {
  const bool msb_first = p.bit_order == 0;
  const symbol_time symbol[2] = {p.zero, p.one};
  for (uint32_t v = 0; v < 16; ++v) {
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t bit = msb_first ? (v >> (3 - j)) & 1u : (v >> j) & 1u;
      t.durations[v][2 * j] = symbol[bit].mark;
      t.durations[v][2 * j + 1] = symbol[bit].space;
    }
  }
}

#if TOLVANE_LAYOUT_BLOCK_COPIES
// The first k symbol pairs (k from 1 to 4) of a nibble table entry, copied with a fixed size.
void write_pairs(uint16_t* out, const uint16_t* entry, uint32_t k) {
  switch (k) {
    case 1:
      std::memcpy(out, entry, 2 * sizeof(uint16_t));
      break;
    case 2:
      std::memcpy(out, entry, 4 * sizeof(uint16_t));
      break;
    case 3:
      std::memcpy(out, entry, 6 * sizeof(uint16_t));
      break;
    default:
      std::memcpy(out, entry, 8 * sizeof(uint16_t));
      break;
  }
}
#endif

// bit_count_of for the bytes of a frame in ascending order, without a search per byte. The entry
// that bit_count_of finds for byte k is the first one whose position is at least k, when that
// position is k; that entry's index never decreases as k grows, so one cursor walks the entries
// once for the whole frame.
struct bit_count_cursor {
  const ac_profile& p;
  uint32_t entries;
  uint32_t at = 0;

  explicit bit_count_cursor(const ac_profile& profile)
      : p(profile), entries(min_u32(profile.bit_num_cnt, MAX_BITNUM)) {}

  [[nodiscard]] uint32_t bits_of(uint32_t k) {
    while (at < entries && p.bit_num[at].position < int32_t(k)) ++at;
    if (at == entries || p.bit_num[at].position != int32_t(k)) return 8;
    const uint8_t bits = uint8_t(p.bit_num[at].bits);
    return bits < BITS_PER_BYTE_MAX ? bits : BITS_PER_BYTE_MAX;
  }
  // After bits_of(k): the last byte from k on whose count is sure to be 8 without asking, that
  // is the byte before the next entry's position (k itself when that entry is byte k's).
  [[nodiscard]] uint32_t last_plain_from(uint32_t k, uint32_t last) const {
    if (at == entries) return last;
    const auto pos = uint32_t(p.bit_num[at].position);  // at least k here
    return pos <= k ? k : min_u32(last, pos - 1);
  }
};

}  // namespace

// The first bit_num entry for byte k decides; the search stops at the first entry placed after
// k, so only entries in ascending order of position take effect. Counts above 16 are outside the
// format and are sent as 16 (the byte zero-extended to 16 bits).
uint8_t bit_count_of(const ac_profile& p, uint8_t k) {
  const uint32_t c = min_u32(p.bit_num_cnt, MAX_BITNUM);
  for (uint32_t i = 0; i < c; ++i) {
    const int32_t pos = p.bit_num[i].position;
    if (pos == k) {
      const uint8_t bits = uint8_t(p.bit_num[i].bits);
      return bits < BITS_PER_BYTE_MAX ? bits : BITS_PER_BYTE_MAX;
    }
    if (pos > k) break;
  }
  return 8;
}

namespace {

// ---- The layout (ac_prepared_layout, ac_profile.h) ----
//
// Made at the end of a parse in sending order: the lead-in, then for each frame byte its bits
// (none for a count of 0), the delay codes placed after it in table order, and after the last
// byte the end mark (unless skip_end_mark) and the last delay code of position -1. Delay codes
// placed outside the frame are never sent, and neither are entries past the tables. A press then
// only copies: whole bytes and bytes of other bit counts from the half-byte table, everything
// else from the layout's own fixed durations.

// The kinds of pieces. A press reads a kind through its low 3 bits, each value of which is a
// kind, so the switch needs no range test.
enum : uint8_t {
  OP_STOP,
  OP_RUN,          // n whole bytes from byte at
  OP_ODD_SHORT,    // byte at with n bits (1 to 4), as one block from the half-byte table
  OP_ODD,          // byte at with n bits (1 to 16, not 8), its partial half byte as a block
  OP_ODD_EXACT,    // the same, every pair exactly
  OP_FIXED,        // fixed[at] to fixed[at + n - 1], n at most 8, as one block
  OP_FIXED_EXACT,  // the same, any n, exactly
  OP_FIXED_ONE,    // fixed[at] alone, exactly
};

// Collects the pieces of one sequence: neighbouring runs of whole bytes join, and so do
// neighbouring fixed durations (laid out one after another in l.fixed).
struct layout_builder {
  ac_prepared_layout& l;
  uint32_t count = 0;      // durations of one sequence so far
  uint32_t fixed_end = 0;  // durations in l.fixed so far
  bool room = true;        // false once a piece found no place

  [[nodiscard]] ac_layout_op* last() { return l.op_count != 0 ? &l.ops[l.op_count - 1] : nullptr; }
  void add(uint8_t kind, uint32_t at, uint32_t n) {
    if (l.op_count + 1u >= AC_LAYOUT_OP_MAX) {  // one place stays for the stop
      room = false;
      return;
    }
    l.ops[l.op_count++] = ac_layout_op{kind, uint8_t(at), uint8_t(n)};
  }
  void whole_byte(uint32_t k) {
    ac_layout_op* op = last();
    if (op != nullptr && op->kind == OP_RUN && uint32_t(op->at) + op->n == k) {
      ++op->n;
    } else {
      add(OP_RUN, k, 1);
    }
    count += 16;
  }
  void odd_byte(uint32_t k, uint32_t n) {
    add(OP_ODD, k, n);
    count += 2 * n;
  }
  void fixed(const uint16_t* durations, uint32_t n) {
    if (n == 0) return;
    std::memcpy(l.fixed + fixed_end, durations, n * sizeof(uint16_t));
    ac_layout_op* op = last();
    if (op != nullptr && op->kind == OP_FIXED) {
      op->n = uint8_t(op->n + n);
    } else {
      add(OP_FIXED, fixed_end, n);
    }
    fixed_end += n;
    count += n;
  }
};

// The places block copies of a piece of `len` durations write from its start.
[[nodiscard]] uint32_t block_reach(const ac_layout_op& op, uint32_t len, bool msb_first) {
  if (op.kind == OP_RUN) return len;
  if (op.kind == OP_ODD) {
    // Most significant bit first, the partial half byte goes first; else last.
    const uint32_t top = (op.n - 1u) / 4;
    return msb_first ? (top == 0 ? 8 : len) : 8 * top + 8;
  }
  return (len + 7) / 8 * 8;
}

// Gives every piece its way of copying: as blocks where the places written past it are written
// again before the press ends, exactly where not.
void choose_copies(ac_prepared_layout& l, bool msb_first) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < l.op_count; ++i) {
    ac_layout_op& op = l.ops[i];
    const uint32_t len = op.kind == OP_RUN ? 16u * op.n : op.kind == OP_ODD ? 2u * op.n : op.n;
    const bool blocks =
        TOLVANE_LAYOUT_BLOCK_COPIES != 0 && at + block_reach(op, len, msb_first) <= l.total;
    if (op.kind == OP_ODD) op.kind = !blocks ? OP_ODD_EXACT : op.n <= 4 ? OP_ODD_SHORT : OP_ODD;
    if (op.kind == OP_FIXED && (!blocks || op.n > 8))
      op.kind = op.n == 1 && TOLVANE_LAYOUT_BLOCK_COPIES != 0 ? OP_FIXED_ONE : OP_FIXED_EXACT;
    at += len;
  }
}

// n durations from src exactly, in pieces of fixed size.
void copy_durations(uint16_t* out, const uint16_t* src, uint32_t n) {
  for (; n >= 8; n -= 8, out += 8, src += 8) std::memcpy(out, src, 8 * sizeof(uint16_t));
  if ((n & 4u) != 0) {
    std::memcpy(out, src, 4 * sizeof(uint16_t));
    out += 4;
    src += 4;
  }
  if ((n & 2u) != 0) {
    std::memcpy(out, src, 2 * sizeof(uint16_t));
    out += 2;
    src += 2;
  }
  if ((n & 1u) != 0) *out = *src;
}

#if TOLVANE_LAYOUT_BLOCK_COPIES
// A byte of n bits (1 to 16), bits 8 and up read as 0, from the half-byte table: the n bits are
// ceil(n / 4) half bytes, all whole but the one that holds bit n - 1, of which only its low
// n - 4 * (ceil(n / 4) - 1) bits are sent. Most significant bit first that one goes first: the
// entry of b << 4 >> n starts with those bits. Least significant bit first it goes last, as the
// first pairs of its own entry. Exact writes only those pairs of it; otherwise the whole entry is
// written, up to 6 places past the pairs. Inlined into the press on a host, where a call would
// make the whole press keep its pointers in saved registers; one copy for size.
AC_PRESS_INLINE void write_odd(uint16_t* out, uint32_t b, uint32_t n, const ac_nibble_table& table,
                               bool msb_first, bool exact) {
  constexpr size_t half = sizeof table.durations[0];
  const uint32_t top = (n - 1) / 4;      // half bytes below the partial one
  const uint32_t partial = n - 4 * top;  // its bits, 1 to 4
  const auto partial_entry = [&](const uint16_t* entry) {
    if (exact) {
      write_pairs(out, entry, partial);
    } else {
      std::memcpy(out, entry, half);
    }
  };
  if (msb_first) {
    partial_entry(table.durations[((b << 4) >> n) & 0x0Fu]);
    out += 2 * partial;
    for (uint32_t shift = 4 * top; shift != 0; out += 8) {
      shift -= 4;
      std::memcpy(out, table.durations[(b >> shift) & 0x0Fu], half);
    }
  } else {
    for (uint32_t shift = 0; shift < 4 * top; shift += 4, out += 8)
      std::memcpy(out, table.durations[(b >> shift) & 0x0Fu], half);
    partial_entry(table.durations[(b >> (4 * top)) & 0x0Fu]);
  }
}
#else
// A byte of n bits (1 to 16), bits 8 and up read as 0, one bit at a time in the byte's bit
// order: each bit is the first pair of the half-byte table's entry of four such bits (entry 15
// for a 1, entry 0 for a 0).
void write_bits(uint16_t* out, uint32_t b, uint32_t n, const ac_nibble_table& table,
                bool msb_first) {
  for (uint32_t i = 0; i < n; ++i, out += 2) {
    const uint16_t* symbol = table.durations[((b >> (msb_first ? n - 1 - i : i)) & 1u) * 15u];
    out[0] = symbol[0];
    out[1] = symbol[1];
  }
}
#endif

// A byte of 8 bits as two entries of the half-byte table: the half byte of bits `first` to
// first + 3 (4 most significant bit first, 0 least significant first), then the other one.
void write_whole_byte(uint16_t* out, uint32_t b, uint32_t first, const ac_nibble_table& table) {
  constexpr size_t half = sizeof table.durations[0];
  std::memcpy(out, table.durations[(b >> first) & 0x0Fu], half);
  std::memcpy(out + 8, table.durations[(b >> (4u - first)) & 0x0Fu], half);
}

// Runs the pieces of one sequence from ops on, up to the stop. The bit order is a shift of the
// half bytes. A host inlines this once per bit order, for a press's speed; a build for size keeps
// the one copy, which takes half the flash of two.
AC_PRESS_INLINE void write_prepared(uint16_t* out, const ac_layout_op* op, const uint8_t* frame,
                                    const uint16_t* fixed, const ac_nibble_table& table,
                                    bool msb_first) {
  [[maybe_unused]] constexpr size_t half = sizeof table.durations[0];  // block copies
  const uint32_t first = msb_first ? 4u : 0u;
  for (;; ++op) {
    const uint32_t n = op->n;
    switch (op->kind & 7u) {
      case OP_RUN: {
        // One byte alone when n is odd, then two a turn. A host counts the turns by the place
        // written, which the next piece starts from, so nothing is worked out after the loop; a
        // build for size by the byte read, in less flash.
        const uint8_t* bytes = frame + op->at;
        const auto write_two = [&] {
          write_whole_byte(out, bytes[0], first, table);
          write_whole_byte(out + 16, bytes[1], first, table);
        };
        if constexpr (RUN_COUNTS_PLACES) {
          uint16_t* const end = out + 16 * n;
          if ((n & 1u) != 0) {
            write_whole_byte(out, *bytes++, first, table);
            out += 16;
          }
          for (; out != end; bytes += 2, out += 32) write_two();
        } else {
          const uint8_t* const end = bytes + n;
          if ((n & 1u) != 0) {
            write_whole_byte(out, *bytes++, first, table);
            out += 16;
          }
          for (; bytes != end; bytes += 2, out += 32) write_two();
        }
        break;
      }
#if TOLVANE_LAYOUT_BLOCK_COPIES
      case OP_ODD_SHORT: {
        // The n low bits of the byte are the first n pairs of one entry (see write_odd): b << 4
        // >> n most significant bit first, b itself (b << 4 >> 4) least significant first.
        const uint32_t b = frame[op->at];
        std::memcpy(out, table.durations[((b << 4) >> (msb_first ? n : 4u)) & 0x0Fu], half);
        out += 2 * n;
        break;
      }
      // Apart, so that a turn of the loop for another piece does not work out whether a byte
      // of another count is exact.
      case OP_ODD:
        write_odd(out, frame[op->at], n, table, msb_first, false);
        out += 2 * n;
        break;
      case OP_ODD_EXACT:
        write_odd(out, frame[op->at], n, table, msb_first, true);
        out += 2 * n;
        break;
      case OP_FIXED:
        std::memcpy(out, fixed + op->at, half);
        out += n;
        break;
      case OP_FIXED_ONE:
        *out++ = fixed[op->at];
        break;
#else
      case OP_ODD_EXACT:
        write_bits(out, frame[op->at], n, table, msb_first);
        out += 2 * n;
        break;
#endif
      case OP_FIXED_EXACT:
        copy_durations(out, fixed + op->at, n);
        out += n;
        break;
      default:  // OP_STOP
        return;
    }
  }
}

// The first `once` durations sent again up to `total`, doubling the filled part each time.
void repeat_sequence(uint16_t* at, uint32_t once, uint32_t total) {
  for (uint32_t filled = once; filled < total;) {
    const uint32_t chunk = min_u32(filled, total - filled);
    std::memcpy(at + filled, at, chunk * sizeof(uint16_t));
    filled += chunk;
  }
}

}  // namespace

uint16_t frame_to_timings(dec_session& s) {
  ac_profile& p = *s.ac;
  p.time_count = 0;
  if (p.ir_time == nullptr || s.ac_frame_len != p.layout_plan.frame_len) return 0;
  // Without a frame the layout has no frame pieces; the stand-in only keeps every read defined.
  static constexpr uint8_t NO_FRAME[1] = {0};
  return press_timings(s, s.ac_frame != nullptr ? s.ac_frame : NO_FRAME);
}

uint16_t press_timings(dec_session& s, const uint8_t* frame) {
  ac_profile& p = *s.ac;
  const ac_layout_plan& l = p.layout_plan;
  if (l.too_long != 0) {
    p.time_count = 0;
    dec_log(s, "time index exceeded\n");
    return 0;
  }
#if defined(__OPTIMIZE_SIZE__)
  write_prepared(p.ir_time, l.ops, frame, l.fixed, *l.nibbles, p.bit_order == 0);
#else
  if (p.bit_order == 0) {
    write_prepared(p.ir_time, l.ops, frame, l.fixed, *l.nibbles, true);
  } else {
    write_prepared(p.ir_time, l.ops, frame, l.fixed, *l.nibbles, false);
  }
#endif
  repeat_sequence(p.ir_time, l.once, l.total);
  p.time_count = l.total;
  return l.total;
}

// ---- The layout of a press, part by part: measured for the tools (press.h), prepared for key
// presses ----
//
// lay_out_parts is the one description of what a press sends, in order: the lead-in, each byte's
// bits, the delay codes after it, and after the last byte the end mark and the last delay code of
// position -1. It hands each part to a sink (its kind, index and length, a part of length 0
// included). The tools and recognition measure a press with it, and the end of a parse makes the
// key presses' layout from it.

namespace {

template <typename Sink>
void lay_out_parts(const ac_profile& p, uint8_t frame_len, Sink& o) {
  o.add(AC_PART_LEAD_IN, 0, min_u32(p.boot_code.count, AC_BOOT_CODE_MAX));
  const uint32_t delays = delay_codes_in_use(p);
  const byte_set delayed = bytes_with_delay(p);
  bit_count_cursor bit_counts(p);
  for (uint32_t k = 0; k < frame_len; ++k) {
    o.add(AC_PART_BYTE, uint8_t(k), 2u * bit_counts.bits_of(k));
    if (!delayed.has(k) && k + 1 != frame_len) continue;
    uint32_t end_code = delays;  // none
    for (uint32_t i = 0; i < delays; ++i) {
      const ac_delay_code& d = p.delay_codes[i];
      if (d.position == int32_t(k)) {
        o.add(AC_PART_DELAY, uint8_t(i), min_u32(d.time_count, AC_DELAY_TIME_MAX));
      } else if (d.position == -1) {
        end_code = i;
      }
    }
    if (k + 1 != frame_len) continue;
    if (p.skip_end_mark == 0) o.add(AC_PART_END_MARK, 0, 1);
    if (p.delay_code_count != 0 && end_code != delays)
      o.add(AC_PART_DELAY, uint8_t(end_code),
            min_u32(p.delay_codes[end_code].time_count, AC_DELAY_TIME_MAX));
  }
}

// The tools' sink: the parts themselves, as many as there is room for, and the length of all.
struct part_list {
  ac_press_part* parts;
  uint32_t room;
  uint32_t n;
  uint32_t count;
  void add(uint8_t kind, uint8_t index, uint32_t len) {
    if (n < room) parts[n] = ac_press_part{kind, index, {}, count, count + len};
    ++n;
    count += len;
  }
};

// The preparation's sink: each part as pieces of the prepared layout.
struct layout_sink {
  const ac_profile& p;
  layout_builder& b;
  void add(uint8_t kind, uint8_t index, uint32_t len) {
    switch (kind) {
      case AC_PART_LEAD_IN:
        b.fixed(p.boot_code.time, len);
        break;
      case AC_PART_BYTE:
        if (len == 16) {
          b.whole_byte(index);
        } else if (len != 0) {
          b.odd_byte(index, len / 2);
        }
        break;
      case AC_PART_DELAY:
        b.fixed(p.delay_codes[index].time, len);
        break;
      default:  // AC_PART_END_MARK
        b.fixed(&p.one.mark, 1);
        break;
    }
  }
};

}  // namespace

uint32_t ac_press_parts(const ac_profile& p, uint8_t frame_len, ac_press_part* parts,
                        uint32_t room) {
  part_list o{parts, room, 0, 0};
  lay_out_parts(p, frame_len, o);
  return o.n < room ? o.n : room;
}

uint32_t ac_press_length(const ac_profile& p, uint8_t frame_len) {
  part_list o{nullptr, 0, 0, 0};
  lay_out_parts(p, frame_len, o);
  // The whole sequence again, repeat - 1 more times (a sequence of nothing stays nothing).
  return p.repeat_count >= 2 ? o.count * p.repeat_count : o.count;
}

// The layout for the parsed record and its frame length, with the half-byte table; a press too
// long for IR_TIME_CAPACITY keeps no pieces, only the note that it is too long.
bool prepare_layout(dec_session& s) {
  ac_profile& p = *s.ac;
  heap_free(p.layout_plan.nibbles);
  p.layout_plan = ac_layout_plan{};
  const uint8_t frame_len = s.ac_frame != nullptr ? s.ac_frame_len : 0;
  p.layout_plan.frame_len = s.ac_frame_len;

  ac_prepared_layout l{};
  layout_builder b{l};
  layout_sink sink{p, b};
  lay_out_parts(p, frame_len, sink);
  const uint32_t total = p.repeat_count >= 2 ? b.count * p.repeat_count : b.count;
  if (total > IR_TIME_CAPACITY) {
    p.layout_plan.too_long = 1;
    return true;
  }
  if (!b.room) return false;  // AC_LAYOUT_OP_MAX holds the pieces of any binary
  l.once = uint16_t(b.count);
  l.total = uint16_t(total);
  choose_copies(l, p.bit_order == 0);
  l.ops[l.op_count++] = ac_layout_op{OP_STOP, 0, 0};

  // Kept in one block: the half-byte table, the fixed durations and the 7 zeros a block copy may
  // read past them, then the ops.
  const size_t table_bytes = sizeof(ac_nibble_table);
  const size_t fixed_bytes = sizeof(uint16_t) * (b.fixed_end + 7);
  auto* block = static_cast<uint8_t*>(
      heap_malloc(table_bytes + fixed_bytes + sizeof(ac_layout_op) * l.op_count));
  if (block == nullptr) return false;
  auto* table = reinterpret_cast<ac_nibble_table*>(block);
  make_nibble_table(p, *table);
  uint8_t* const fixed = block + table_bytes;
  std::memcpy(fixed, l.fixed, sizeof(uint16_t) * b.fixed_end);
  std::memset(fixed + sizeof(uint16_t) * b.fixed_end, 0, sizeof(uint16_t) * 7);
  std::memcpy(fixed + fixed_bytes, l.ops, sizeof(ac_layout_op) * l.op_count);
  ac_layout_plan& kept = p.layout_plan;
  kept.nibbles = table;
  kept.fixed = reinterpret_cast<uint16_t*>(fixed);
  kept.ops = reinterpret_cast<const ac_layout_op*>(fixed + fixed_bytes);
  kept.op_count = l.op_count;
  kept.once = l.once;
  kept.total = l.total;
  return true;
}
