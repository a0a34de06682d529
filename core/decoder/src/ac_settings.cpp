// Air-conditioner setting application: the edits that write each setting and function code into
// the frame, and the key handlers that decide which settings a key press writes.
#include <cstring>

#include "ac_frame.h"
#include "session.h"

// Every edit position comes from the binary. An edit that would touch a byte at or past the
// frame's length is skipped (reported as 0xFF, not written), so no edit reaches outside ac_frame.

uint8_t apply_pair_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list, uint8_t offset,
                        bool add) {
  if (list.len % 2 != 0) return DEC_FAIL;
  if (list.data == nullptr || uint32_t(offset) + 1 >= list.len) return DEC_FAIL;
  const uint8_t p = list.data[offset];
  const uint8_t v = list.data[offset + 1];
  if (frame == nullptr || p >= frame_len) return DEC_FAIL;  // outside the frame: skipped
  frame[p] = add ? wrap_add_u8(frame[p], v) : v;
  return DEC_OK;
}

namespace {

// A bit field covers frame bits [start, end), numbered most significant bit first across the
// frame; the value is written right-aligned, so its lowest bit lands on bit end - 1. Fields that
// the format does not allow are skipped: an end bit of 0, a field wider than 8 bits, one spanning
// more than two bytes, or one that ends past the frame.
//
// bit_field_edit is one field [s, e) set to, or added to, v: the checks and the write of
// apply_bit_edit once the triple is read and the frame is known to be there.
template <bool Add>
[[nodiscard]] inline uint8_t bit_field_edit(uint8_t* frame, uint8_t frame_len, uint32_t s,
                                            uint32_t e, uint32_t v) {
  const uint32_t b1 = s / 8;
  const uint32_t b2 = wrap_sub_u8(uint8_t(e), 1) / 8u;
  if (b1 > b2) return DEC_FAIL;
  if (e == 0 || b2 - b1 > 1 || (b2 > b1 && e - s > 8)) return DEC_FAIL;  // outside the format
  if (b2 >= frame_len) return DEC_FAIL;                                  // outside the frame

  const uint32_t so = s - 8 * b1;                        // 0..7: first field bit inside b1
  const uint32_t eo = e - 8 * b2;                        // 1..8: one past the last inside b2
  const uint32_t keep_hi = (0xFFu << (8 - so)) & 0xFFu;  // bits of b1 above the field
  const uint32_t keep_lo = 0xFFu >> eo;                  // bits of b2 below the field
  if (b1 == b2) {
    const uint32_t m = 0xFFu & ~(keep_hi | keep_lo);
    const uint32_t sh = 8 - eo;
    const uint32_t old = frame[b1];
    const uint32_t n = Add ? wrap_add_u8(uint8_t((old & m) >> sh), uint8_t(v)) : v;
    frame[b1] = uint8_t((old & ~m) | ((n << sh) & m));
    return DEC_OK;
  }
  // Two bytes: the field's upper bits are the low 8 - so bits of b1, its lower bits the top eo
  // bits of b2. With the width at most 8, eo is below 8 here.
  const uint32_t w = e - s;
  const uint32_t f1 = frame[b1];
  const uint32_t f2 = frame[b2];
  uint32_t n = v;
  if (Add) {
    const uint32_t c = (((f1 & ~keep_hi) << eo) & 0xFFu) | ((f2 & ~keep_lo) >> (8 - eo));
    n = wrap_add_u8(uint8_t(c), uint8_t(v));
  }
  n &= 0xFFu >> (8 - w);
  frame[b1] = uint8_t((f1 & keep_hi) | (n >> eo));
  frame[b2] = uint8_t((f2 & keep_lo) | ((n << (8 - eo)) & 0xFFu));
  return DEC_OK;
}

}  // namespace

uint8_t apply_bit_edit(uint8_t* frame, uint8_t frame_len, const edit_list& list, uint8_t offset,
                       bool add) {
  if (list.len % 3 != 0) return DEC_FAIL;
  if (list.data == nullptr || uint32_t(offset) + 2 >= list.len) return DEC_FAIL;
  if (frame == nullptr) return DEC_FAIL;
  const uint32_t s = list.data[offset];
  const uint32_t e = list.data[offset + 1];
  const uint32_t v = list.data[offset + 2];
  return add ? bit_field_edit<true>(frame, frame_len, s, e, v)
             : bit_field_edit<false>(frame, frame_len, s, e, v);
}

namespace {

enum class edit_mode : uint8_t { set, add, skip };

// The temperature table's form: 0 adds its edits to the frame, 1 overwrites, others skip them.
[[nodiscard]] edit_mode temp_edit_mode(uint8_t form) {
  return form == 0 ? edit_mode::add : form == 1 ? edit_mode::set : edit_mode::skip;
}

}  // namespace

// Unlike the press, which writes the pair table alone when it is given, this also looks at the
// bit-field table then.
bool has_function_code(const ac_profile& p, uint8_t fn) {
  if (fn < ACF_POWER || fn > AC_FN_COUNT) return false;
  if (p.function_code_table.len != 0 && p.function_code_table.code[fn - 1].len != 0) return true;
  return p.function_code_bit_table.len != 0 && p.function_code_bit_table.code[fn - 1].len != 0;
}

// ---- The plan's edits ----
//
// prepare_edits turns every edit list a key press may write into ops (ac_profile.h) and notes
// what the key handlers decide from the profile alone:
//
// - Power writes the pair table's entry alone; without a power table nothing.
// - Mode and wind speed write the pair table's entry when that table is given, else the
//   bit-field table's; with neither nothing is written and every value passes. An empty entry
//   fails.
// - Temperature likewise, with the form of the table in use: 0 adds its edits, 1 sets them, any
//   other form writes nothing; an empty entry still fails. A mode whose temperature is fixed, or
//   which bans the value, does not write it either.
// - Wind speed is not written in a mode whose speed is fixed or which bans the value.
// - Wind direction writes entry wind_dir_index of the swing table in use; an index at or past
//   its count, or an empty entry, fails; without a table every index passes.
// - Function codes are written from the pair table when it is given, else from the bit-field
//   table.
//
// Pairs and triples that lie outside the frame or the format are skipped, as apply_pair_edit and
// apply_bit_edit skip them.

namespace {

// The ops are written into a window of AC_EDIT_OP_WINDOW on the stack, or, when they do not fit
// it, made twice the same way: counted first (no op is written, e.op is null), then written into
// a block of exactly that many. The wind-direction spans likewise.
struct op_pool {
  ac_prepared_edits& e;
  uint8_t frame_len;
  uint16_t room;      // the ops that fit: e.op's room when writing
  uint16_t dir_room;  // the wind-direction spans that fit
  bool full;          // an op or a span did not fit
  uint16_t first;     // the first op of the list being prepared
  // While counting: bit b set when the list being prepared already sets frame byte b.
  uint32_t set_bytes[256 / 32];
};

// Counts an op, when the ops are only counted.
[[gnu::noinline]] void count_op(op_pool& pool, bool add, uint8_t byte) {
  if (!add) {
    uint32_t& word = pool.set_bytes[byte / 32];
    const uint32_t bit = 1u << (byte % 32);
    if ((word & bit) != 0) return;  // merged into an op already counted
    word |= bit;
  }
  ++pool.e.op_count;
}

// Appends an op. A set op on a byte that the list being prepared (from pool.first on) already sets
// is merged into that op: sets on different bytes do not affect each other, and two sets on one
// byte are one set of both masks, the later value winning where they overlap. Set ops and adding
// ops are never in one list. Inlined into its callers, where a call would cost every op of an
// open a few instructions, unless the build optimises for size (a firmware's -Os).
#if defined(__OPTIMIZE_SIZE__)
inline void add_op(op_pool& pool, bool add, uint8_t byte, uint8_t word_shift, uint32_t mask,
                   uint32_t value) {
#else
[[gnu::always_inline]] inline void add_op(op_pool& pool, bool add, uint8_t byte, uint8_t word_shift,
                                          uint32_t mask, uint32_t value) {
#endif
  ac_prepared_edits& e = pool.e;
  if (mask == 0) return;  // writes nothing
  if (e.op == nullptr) {
    count_op(pool, add, byte);
    return;
  }
  if (!add) {
    for (uint32_t i = pool.first; i < e.op_count; ++i) {
      ac_edit_op& o = e.op[i];
      if (o.byte != byte) continue;
      o.value = uint8_t((o.value & ~mask) | value);
      o.mask = uint8_t(o.mask | mask);
      return;
    }
  }
  if (e.op_count >= pool.room) {
    pool.full = true;
    return;
  }
  e.op[e.op_count++] = ac_edit_op{byte, word_shift, uint8_t(mask), uint8_t(value)};
}

// The ops of one pair list: what apply_pair_edit writes for each pair.
void prepare_pairs(op_pool& pool, const edit_list& list, bool add) {
  if (list.len % 2 != 0 || list.data == nullptr) return;
  for (uint32_t off = 0; off + 1 < list.len; off += 2) {
    const uint8_t p = list.data[off];
    if (p >= pool.frame_len) continue;
    add_op(pool, add, p, 0, 0xFF, list.data[off + 1]);
  }
}

// The ops of one bit-field list: what apply_bit_edit writes for each triple, with its checks.
void prepare_triples(op_pool& pool, const edit_list& list, bool add) {
  if (list.len % 3 != 0 || list.data == nullptr) return;
  for (uint32_t off = 0; off + 2 < list.len; off += 3) {
    const uint32_t s = list.data[off];
    const uint32_t e = list.data[off + 1];
    const uint32_t v = list.data[off + 2];
    const uint32_t b1 = s / 8;
    const uint32_t b2 = wrap_sub_u8(uint8_t(e), 1) / 8u;
    if (b1 > b2) continue;
    if (e == 0 || b2 - b1 > 1 || (b2 > b1 && e - s > 8)) continue;
    if (b2 >= pool.frame_len) continue;
    const uint32_t so = s - 8 * b1;
    const uint32_t eo = e - 8 * b2;
    const uint32_t keep_hi = (0xFFu << (8 - so)) & 0xFFu;
    const uint32_t keep_lo = 0xFFu >> eo;
    if (b1 == b2) {
      const uint32_t m = 0xFFu & ~(keep_hi | keep_lo);
      add_op(pool, add, uint8_t(b1), 0, m, (v << (8 - eo)) & m);
      continue;
    }
    // Two bytes: the field is bits 8 - eo up to 16 - so of the word of b1 and b2 (eo is 1 to 7
    // here, as the field is at most 8 bits wide).
    const uint32_t width_mask = 0xFFu >> (8 - (e - s));
    const uint32_t word_mask = width_mask << (8 - eo);
    const uint32_t word_value = (v << (8 - eo)) & word_mask;
    if (add) {
      add_op(pool, true, uint8_t(b1), uint8_t(8 - eo), width_mask, v & width_mask);
    } else {
      add_op(pool, false, uint8_t(b1), 0, word_mask >> 8, word_value >> 8);
      add_op(pool, false, uint8_t(b2), 0, word_mask & 0xFFu, word_value & 0xFFu);
    }
  }
}

[[nodiscard]] ac_edit_span prepare_list(op_pool& pool, const edit_list& list, bool pairs,
                                        bool add) {
  const uint16_t first = pool.e.op_count;
  pool.first = first;
  if (pool.e.op == nullptr) std::memset(pool.set_bytes, 0, sizeof pool.set_bytes);
  if (pairs) {
    prepare_pairs(pool, list, add);
  } else {
    prepare_triples(pool, list, add);
  }
  return ac_edit_span{first, uint8_t(pool.e.op_count - first), 1};
}

// The spans of the first n entries of a table into spans, skipping the empty ones, and the bit
// of each entry that is not empty. One function for every table, not one per table size.
[[nodiscard]] uint32_t prepare_entries(op_pool& pool, const edit_list* entry, uint8_t n, bool pairs,
                                       bool add, ac_edit_span* spans) {
  uint32_t ok = 0;
  for (uint8_t i = 0; i < n; ++i) {
    if (entry[i].len == 0) continue;
    ok |= 1u << i;
    if (spans != nullptr) spans[i] = prepare_list(pool, entry[i], pairs, add);
  }
  return ok;
}

// The spans of a setting written from a pair table and a bit-field table, and the bit of each
// value that can be written: every value when neither table is given.
template <uint8_t N>
[[nodiscard]] uint32_t prepare_setting(op_pool& pool, const fixed_table<N>& pairs,
                                       const fixed_table<N>& bits, ac_edit_span* spans) {
  if (pairs.len == 0 && bits.len == 0) return (1u << N) - 1;
  const bool use_pairs = pairs.len != 0;
  return prepare_entries(pool, (use_pairs ? pairs : bits).entry, N, use_pairs, false, spans);
}

// The spans and the decisions of prepare_edits into e (zeroed but for e.op and e.wind_dir), with
// the ops counted (e.op null) or written into e.op (pool.room of them) and the wind-direction
// spans into e.wind_dir (pool.dir_room of them); false when they did not fit.
[[nodiscard]] bool make_edits(const dec_session& s, ac_prepared_edits& e, uint16_t room,
                              uint16_t dir_room) {
  const ac_profile& p = *s.ac;
  op_pool pool{e, s.ac_frame_len, room, dir_room, false, 0, {}};
  e.frame_len = s.ac_frame_len;

  if (p.power_table.len != 0)
    for (uint8_t i = 0; i < AC_POWER_COUNT; ++i)
      e.power[i] = prepare_list(pool, p.power_table.entry[i], true, false);

  e.mode_ok = uint8_t(prepare_setting(pool, p.mode_table, p.mode_bit_table, e.mode));
  const uint32_t speed_entries =
      prepare_setting(pool, p.wind_speed_table, p.wind_speed_bit_table, e.wind_speed);

  const ac_temp_table& temp = p.temp_table.len != 0 ? p.temp_table : p.temp_bit_table;
  uint32_t temp_entries = (1u << AC_TEMP_COUNT) - 1;
  if (p.temp_table.len != 0 || p.temp_bit_table.len != 0) {
    const edit_mode mode = temp_edit_mode(temp.form);
    e.temp_add = mode == edit_mode::add ? 1 : 0;
    temp_entries = prepare_entries(pool, temp.entry, AC_TEMP_COUNT, p.temp_table.len != 0,
                                   e.temp_add != 0, mode != edit_mode::skip ? e.temp : nullptr);
  }

  for (uint8_t m = 0; m < AC_MODE_COUNT; ++m) {
    const mode_limit& l = p.mode_limits[m];
    e.temp_ok[m] = l.temp_fixed != 0
                       ? 0
                       : uint16_t(temp_entries &
                                  ~banned_mask(l.banned_temps, AC_TEMP_COUNT, l.banned_temp_cnt));
    e.speed_ok[m] = l.speed_fixed != 0
                        ? 0
                        : uint8_t(speed_entries & ~banned_mask(l.banned_speeds, AC_WIND_SPEED_COUNT,
                                                               l.banned_speed_cnt));
  }

  // Wind direction: the index a press sends is 8 bits, so at most 256 entries can be reached.
  if (p.swing_table.len == 0 && p.swing_bit_table.len == 0) {
    e.dir_any_ok = 1;
  } else {
    const bool use_pairs = p.swing_table.len != 0;
    const ac_swing_table& t = use_pairs ? p.swing_table : p.swing_bit_table;
    const uint32_t count = t.entry == nullptr ? 0 : t.count < 256 ? t.count : 256;
    e.dir_count = uint16_t(count);
    if (e.wind_dir != nullptr && count > pool.dir_room) pool.full = true;
    for (uint32_t i = 0; i < count && !pool.full; ++i) {
      ac_edit_span span{};
      if (t.entry[i].len != 0) span = prepare_list(pool, t.entry[i], use_pairs, false);
      if (e.wind_dir != nullptr) e.wind_dir[i] = span;
    }
  }

  const bool fn_pairs = p.function_code_table.len != 0;
  const ac_function_code_table& fns = fn_pairs ? p.function_code_table : p.function_code_bit_table;
  for (uint8_t f = ACF_POWER; f <= AC_FN_COUNT; ++f) {
    if (has_function_code(p, f)) e.fn_coded = uint8_t(e.fn_coded | (1u << (f - 1)));
    if (fns.len != 0) e.function_code[f - 1] = prepare_list(pool, fns.code[f - 1], fn_pairs, false);
  }
  return !pool.full;
}

}  // namespace

bool prepare_edits(dec_session& s) {
  ac_profile& p = *s.ac;
  heap_free(p.edit_plan.op);
  p.edit_plan = ac_prepared_edits{};
  if (s.ac_frame == nullptr || s.ac_frame_len == 0) return true;
  ac_edit_op window[AC_EDIT_OP_WINDOW];
  ac_edit_span dir_window[AC_DIR_WINDOW];
  ac_prepared_edits e{};
  e.op = window;
  e.wind_dir = dir_window;
  const bool in_window = make_edits(s, e, AC_EDIT_OP_WINDOW, AC_DIR_WINDOW);
  if (!in_window) {
    e = ac_prepared_edits{};
    (void)make_edits(s, e, 0, 0);  // counts the ops and the spans
  }
  const uint16_t count = e.op_count;
  const uint16_t dirs = e.dir_count;
  ac_edit_op* block = nullptr;
  static_assert(sizeof(ac_edit_op) % alignof(ac_edit_span) == 0);
  const size_t op_bytes = sizeof(ac_edit_op) * count;
  if (count != 0 || dirs != 0) {
    block = static_cast<ac_edit_op*>(heap_malloc(op_bytes + sizeof(ac_edit_span) * dirs));
    if (block == nullptr) return false;
  }
  auto* spans = reinterpret_cast<ac_edit_span*>(reinterpret_cast<uint8_t*>(block) + op_bytes);
  if (!in_window) {
    e = ac_prepared_edits{};
    e.op = block;
    e.wind_dir = spans;
    (void)make_edits(s, e, count, dirs);  // the same steps, writing the ops and the spans
  } else {
    if (count != 0) std::memcpy(block, window, op_bytes);
    if (dirs != 0) std::memcpy(spans, dir_window, sizeof(ac_edit_span) * dirs);
    e.op = block;
    e.wind_dir = dirs != 0 ? spans : nullptr;
  }
  if (dirs == 0) e.wind_dir = nullptr;
  p.edit_plan = e;
  return true;
}
