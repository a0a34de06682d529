// Recognition of air-conditioner binaries: a frame's bytes, its checksums, the state and the key.
//
// Demodulation. The binary fixes the shape of every press: the lead-in, each frame byte's bits as
// one of the two bit symbols, the delay codes after given bytes, the end mark and the delay code
// of position -1, all of it sent repeat_count times. That shape is laid out once as a template
// of durations (fixed ones, and bit marks and spaces that say which bit of which byte they carry)
// from the frame builder's own list of the parts of a press. A captured frame is walked along the
// template: fixed durations must match, and each bit is the symbol whose mark and space match.
// A byte sent with fewer than 8 bits leaves its other bits unknown; the last bit of a press
// without an end mark has no space (it merges into the gap) and is read from its mark alone when
// the two symbols' marks differ.
//
// Inversion. A key press starts from the default code and writes, in a fixed order, the power,
// mode, wind speed, wind direction and temperature (all of them, or only the power for an "off"
// press, or only a solo key's own setting), then the key's function code, then the checksums.
// Each setting can only change the bits its table's edits cover (its region). For one guess of
// the pressed function and of the power value, each setting that the guess writes is recovered
// in that order: a value agrees when writing its edits over the frame rebuilt so far gives the
// captured bits of the region, leaving out the bits that a later step may write. The frame's
// limits decide as the key handlers do whether a setting was written at all (a fixed or banned
// value leaves the default code's bits). The function code must agree the same way, and the
// checksums, computed by the binary's own rules over the captured frame with their target bits
// rebuilt, must give the captured check values. A setting that the guess does not write, or that
// more than one value explains, is undetermined. Bits that no table covers may differ from the
// default code (features the binary does not model): they are counted, not refused.
//
// The work per captured frame is the template's length plus, for each of the 14 guesses, one
// pass over every table entry: it depends on the binary, not on the number of states.
#include <cstring>

#include "ac_frame.h"
#include "press.h"
#include "recognize.h"

namespace {

constexpr uint32_t FRAME_MAX = 255;

// ---- the template of one press ----

enum element_kind : uint8_t { EL_FIXED = 0, EL_BIT_MARK = 1, EL_BIT_SPACE = 2 };

struct element {
  uint8_t kind;
  uint8_t byte;  // bits: the frame byte
  uint8_t bit;   // bits: the bit of the byte's value (8 and up: the zero extension)
  uint8_t unused;
  uint16_t value;  // fixed: the duration
  uint16_t unused2;
};

struct ac_template {
  element el[IR_TIME_CAPACITY];
  uint32_t length;  // one copy
  uint32_t copies;  // repeat_count, at least 1
  bool usable;      // the frame builder sends this press at all
};

void push(ac_template& t, const element& e) {
  if (t.length < IR_TIME_CAPACITY) {
    t.el[t.length] = e;
  } else {
    t.usable = false;
  }
  ++t.length;
}
void push_fixed(ac_template& t, uint16_t v) { push(t, element{EL_FIXED, 0, 0, 0, v, 0}); }
void push_run(ac_template& t, const uint16_t* time, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) push_fixed(t, time[i]);
}

// The parts of one press: a lead-in, each frame byte, one delay code per frame byte at most (a
// delay code has one position) and the end mark.
constexpr uint32_t PARTS_MAX = 1 + FRAME_MAX + AC_DELAY_CODE_MAX + 1;

// The press laid out by the frame builder's own walk (ac_press_parts), element by element: the
// parts say what goes where and how many durations each takes; a byte's bits are sent from bit
// n - 1 down with bit_order 0, else from bit 0 up.
void build_template(const ac_profile& p, uint8_t frame_len, ac_template& t) {
  t.length = 0;
  t.usable = frame_len != 0;
  t.copies = p.repeat_count < 2 ? 1 : p.repeat_count;
  ac_press_part parts[PARTS_MAX + 1];
  const uint32_t count = ac_press_parts(p, frame_len, parts, PARTS_MAX + 1);
  if (count > PARTS_MAX) t.usable = false;  // more parts than a press can have: not sent
  const bool msb_first = p.bit_order == 0;
  for (uint32_t i = 0; t.usable && i < count; ++i) {
    const ac_press_part& part = parts[i];
    const uint32_t n = part.end - part.first;
    switch (part.kind) {
      case AC_PART_LEAD_IN:
        push_run(t, p.boot_code.time, n);
        break;
      case AC_PART_BYTE:
        for (uint32_t j = 0; j < n / 2; ++j) {
          const uint8_t bit = uint8_t(msb_first ? n / 2 - 1 - j : j);
          push(t, element{EL_BIT_MARK, part.index, bit, 0, 0, 0});
          push(t, element{EL_BIT_SPACE, part.index, bit, 0, 0, 0});
        }
        break;
      case AC_PART_DELAY:
        push_run(t, p.delay_codes[part.index].time, n);
        break;
      default:  // AC_PART_END_MARK
        push_fixed(t, p.one.mark);
        break;
    }
  }
  if (uint64_t(t.length) * t.copies > IR_TIME_CAPACITY || t.length == 0) t.usable = false;
}

// ---- frame bits ----

// A set of frame bits, one byte of mask per frame byte.
struct bit_region {
  uint8_t m[FRAME_MAX];
};

void region_add(bit_region& r, const bit_region& o, uint8_t len) {
  for (uint32_t i = 0; i < len; ++i) r.m[i] |= o.m[i];
}

// The bits an edit list writes, found by writing it (as set edits) over a frame of zeros and
// one of ones: a bit it writes holds the same value in both.
void list_region(const edit_list& list, bool pairs, uint8_t len, bit_region& r) {
  if (list.len == 0 || list.data == nullptr) return;
  uint8_t a[FRAME_MAX];
  uint8_t b[FRAME_MAX];
  std::memset(a, 0x00, len);
  std::memset(b, 0xFF, len);
  for (uint32_t off = 0; off < list.len; off += pairs ? 2 : 3) {
    if (pairs) {
      (void)apply_pair_edit(a, len, list, uint8_t(off), false);
      (void)apply_pair_edit(b, len, list, uint8_t(off), false);
    } else {
      (void)apply_bit_edit(a, len, list, uint8_t(off), false);
      (void)apply_bit_edit(b, len, list, uint8_t(off), false);
    }
  }
  for (uint32_t i = 0; i < len; ++i) r.m[i] |= uint8_t(~(a[i] ^ b[i]));
}

// How an entry is written: as a set, added (temperature delta form), or not at all.
enum write_mode : uint8_t { WRITE_SET, WRITE_ADD, WRITE_NONE };

// Writes an entry into frame, as the appliers walk it.
void write_list(uint8_t* frame, uint8_t len, const edit_list& list, bool pairs, write_mode mode) {
  if (mode == WRITE_NONE || list.len == 0 || list.data == nullptr) return;
  for (uint32_t off = 0; off < list.len; off += pairs ? 2 : 3) {
    if (pairs) {
      (void)apply_pair_edit(frame, len, list, uint8_t(off), mode == WRITE_ADD);
    } else {
      (void)apply_bit_edit(frame, len, list, uint8_t(off), mode == WRITE_ADD);
    }
  }
}

// ---- the settings as tables of entries ----

enum stage_id : uint8_t {
  ST_POWER = 0,
  ST_MODE = 1,
  ST_SPEED = 2,
  ST_DIR = 3,
  ST_TEMP = 4,
  ST_FN = 5,
  STAGES = 6,
};

// One setting's active table: the pair table when given, else the bit-field table.
struct stage_table {
  bool present;
  bool pairs;
  write_mode mode;
  uint32_t entries;
  const edit_list* entry;
  bit_region region;  // every bit some entry writes
};

// The recogniser's view of the loaded binary, prepared once per call.
struct ac_view {
  const ac_profile* p;
  uint8_t len;
  const uint8_t* def;
  stage_table st[STAGES];
  bit_region checksum;  // bits the checksum rules write
  bit_region modelled;  // bits of every region
  bool has_codes;       // the binary has function codes
};

void set_table(ac_view& v, stage_id id, bool pairs_present, bool bits_present,
               const edit_list* pairs, const edit_list* bits, uint32_t entries, write_mode mode) {
  stage_table& t = v.st[id];
  t.present = pairs_present || bits_present;
  t.pairs = pairs_present;
  t.entry = pairs_present ? pairs : bits;
  t.entries = t.present && t.entry != nullptr ? entries : 0;
  t.mode = mode;
  std::memset(t.region.m, 0, sizeof(t.region.m));
  for (uint32_t i = 0; i < t.entries; ++i) list_region(t.entry[i], t.pairs, v.len, t.region);
  region_add(v.modelled, t.region, v.len);
}

// The bits each checksum rule writes, when the rule fits the frame (otherwise it writes nothing).
void checksum_region(const ac_profile& p, uint8_t len, bit_region& r) {
  const ac_checksum_table& t = p.checksum_table;
  if (t.len == 0 || t.rules == nullptr) return;
  for (uint32_t i = 0; i < t.count; ++i) {
    const checksum_rule& rule = t.rules[i];
    if (rule.type >= CK_SUM_BYTES && rule.type <= CK_SUM_NIBBLES_INV) {
      if (rule.len < 3 || rule.target >= len || (rule.start < rule.end && rule.end > len)) continue;
      r.m[rule.target] = 0xFF;
    } else if (rule.type >= CK_PICK_NIBBLES_TO_NIBBLE && rule.type <= CK_PICK_NIBBLES_TO_BYTE_INV) {
      if (rule.len < 4 || rule.nibbles == nullptr || rule.target >= 2u * len) continue;
      bool fits = true;
      for (uint32_t q = 0; q + 3 < rule.len; ++q) fits = fits && rule.nibbles[q] < 2u * len;
      if (!fits) continue;
      if (rule.type >= CK_PICK_NIBBLES_TO_BYTE) {
        r.m[rule.target / 2] = 0xFF;
      } else {
        r.m[rule.target / 2] |= rule.target % 2 == 0 ? 0xF0 : 0x0F;
      }
    }
  }
}

void prepare_view(const dec_session& s, ac_view& v) {
  const ac_profile& p = *s.ac;
  v.p = &p;
  v.len = p.default_code.len;
  v.def = p.default_code.data;
  std::memset(v.modelled.m, 0, sizeof(v.modelled.m));
  std::memset(v.checksum.m, 0, sizeof(v.checksum.m));
  set_table(v, ST_POWER, p.power_table.len != 0, false, p.power_table.entry, nullptr,
            AC_POWER_COUNT, WRITE_SET);
  set_table(v, ST_MODE, p.mode_table.len != 0, p.mode_bit_table.len != 0, p.mode_table.entry,
            p.mode_bit_table.entry, AC_MODE_COUNT, WRITE_SET);
  set_table(v, ST_SPEED, p.wind_speed_table.len != 0, p.wind_speed_bit_table.len != 0,
            p.wind_speed_table.entry, p.wind_speed_bit_table.entry, AC_WIND_SPEED_COUNT, WRITE_SET);
  const bool dir_pairs = p.swing_table.len != 0;
  set_table(v, ST_DIR, dir_pairs, p.swing_bit_table.len != 0, p.swing_table.entry,
            p.swing_bit_table.entry, dir_pairs ? p.swing_table.count : p.swing_bit_table.count,
            WRITE_SET);
  const bool temp_pairs = p.temp_table.len != 0;
  const uint8_t form = temp_pairs ? p.temp_table.form : p.temp_bit_table.form;
  set_table(v, ST_TEMP, temp_pairs, p.temp_bit_table.len != 0, p.temp_table.entry,
            p.temp_bit_table.entry, AC_TEMP_COUNT,
            form == 0   ? WRITE_ADD
            : form == 1 ? WRITE_SET
                        : WRITE_NONE);
  const bool fn_pairs = p.function_code_table.len != 0;
  set_table(v, ST_FN, fn_pairs, p.function_code_bit_table.len != 0, p.function_code_table.code,
            p.function_code_bit_table.code, AC_FN_COUNT, WRITE_SET);
  v.has_codes = v.st[ST_FN].present;
  checksum_region(p, v.len, v.checksum);
  region_add(v.modelled, v.checksum, v.len);
}

// ---- one captured copy of the press ----

struct demodulated {
  uint8_t byte[FRAME_MAX];
  uint8_t known[FRAME_MAX];  // bits that the capture carries
  uint16_t extension_ones;   // 1 bits where a wide byte sends its zero extension
  uint32_t deviation;
};

// What one guess (pressed function, power value) makes of a frame.
struct guess {
  bool consistent;
  bool power_written;  // the power table decided the power
  bool strict;         // the settings it does not write hold the default code's bits
  uint8_t fn;
  uint8_t power;
  uint8_t value[STAGES];  // per setting: the value, or TOLVANE_UNDETERMINED
};

[[nodiscard]] uint8_t stage_of_fn(uint8_t fn) {
  switch (fn) {
    case ACF_POWER:
      return ST_POWER;
    case ACF_MODE:
      return ST_MODE;
    case ACF_TEMP_UP:
    case ACF_TEMP_DOWN:
      return ST_TEMP;
    case ACF_WIND_SPEED:
      return ST_SPEED;
    default:
      return ST_DIR;
  }
}

// Does writing entry e over frame give the captured bits of the region (less the shadowed and
// unknown bits)? frame is restored afterwards.
[[nodiscard]] bool entry_agrees(const ac_view& v, const stage_table& t, const edit_list& e,
                                uint8_t* frame, const demodulated& dm, const bit_region& shadow) {
  uint8_t saved[FRAME_MAX];
  std::memcpy(saved, frame, v.len);
  write_list(frame, v.len, e, t.pairs, t.mode);
  bool agree = true;
  for (uint32_t i = 0; agree && i < v.len; ++i) {
    const uint8_t m = uint8_t(t.region.m[i] & ~shadow.m[i] & dm.known[i]);
    agree = ((frame[i] ^ dm.byte[i]) & m) == 0;
  }
  std::memcpy(frame, saved, v.len);
  return agree;
}

// Whether the region's captured bits equal the frame's, i.e. nothing was written.
[[nodiscard]] bool unwritten_agrees(const ac_view& v, const stage_table& t, const uint8_t* frame,
                                    const demodulated& dm, const bit_region& shadow) {
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t m = uint8_t(t.region.m[i] & ~shadow.m[i] & dm.known[i]);
    if (((frame[i] ^ dm.byte[i]) & m) != 0) return false;
  }
  return true;
}

struct stage_outcome {
  bool fail;       // no press of this guess sends the frame
  uint8_t value;   // TOLVANE_UNDETERMINED when not written or ambiguous
  bool unwritten;  // the limits left the setting at the default code's bits
};

// The limits that skip a setting: fixed in the mode, a banned value, an empty entry.
struct skip_rules {
  bool fixed;
  const uint8_t* banned;
  uint8_t banned_count;
};

[[nodiscard]] bool is_banned(const skip_rules& k, uint32_t value) {
  return k.banned != nullptr && value <= 0xFF &&
         byte_in_list(k.banned, uint8_t(value), k.banned_count) != 0;
}

// Recovers one setting written by the handler with the given skip rules; own_key is whether the
// pressed key is the setting's own (a skipped setting then sends nothing at all).
stage_outcome recover_setting(const ac_view& v, const stage_table& t, uint8_t* frame,
                              const demodulated& dm, const bit_region& shadow,
                              const skip_rules& skip, bool own_key, bool empty_fails_all) {
  if (!t.present) return stage_outcome{false, TOLVANE_UNDETERMINED, false};
  if (skip.fixed) return stage_outcome{own_key, TOLVANE_UNDETERMINED, true};
  uint32_t found = 0;
  uint8_t first = 0;
  bool skippable = false;  // some value would leave the bits unwritten
  for (uint32_t val = 0; val < t.entries; ++val) {
    const edit_list& e = t.entry[val];
    if (e.len == 0 || is_banned(skip, val)) {
      skippable = true;
      continue;
    }
    if (!entry_agrees(v, t, e, frame, dm, shadow)) continue;
    if (found++ == 0) first = uint8_t(val);
  }
  if (found == 0) {
    // No written value explains the bits: the setting was skipped, or the frame is foreign.
    if (skippable && !own_key && !empty_fails_all && unwritten_agrees(v, t, frame, dm, shadow))
      return stage_outcome{false, TOLVANE_UNDETERMINED, true};
    return stage_outcome{true, TOLVANE_UNDETERMINED, false};
  }
  write_list(frame, v.len, t.entry[first], t.pairs, t.mode);
  return stage_outcome{false, found == 1 ? first : uint8_t(TOLVANE_UNDETERMINED), false};
}

// The checksums, recomputed by the binary's rules over the captured frame whose check bits are
// rebuilt from the frame before the checksums, give the captured check values.
[[nodiscard]] bool checksums_agree(const ac_view& v, dec_session& scratch, const uint8_t* rebuilt,
                                   const demodulated& dm) {
  if (v.p->checksum_table.len == 0) return true;
  uint8_t frame[FRAME_MAX];
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t from_capture = uint8_t(dm.known[i] & ~v.checksum.m[i]);
    frame[i] = uint8_t((dm.byte[i] & from_capture) | (rebuilt[i] & ~from_capture));
  }
  scratch.ac_frame = frame;
  scratch.ac_frame_len = v.len;
  (void)apply_checksums(scratch);
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t m = uint8_t(v.checksum.m[i] & dm.known[i]);
    if (((frame[i] ^ dm.byte[i]) & m) != 0) return false;
  }
  return true;
}

// Evaluates one guess against a demodulated frame.
guess evaluate(const ac_view& v, dec_session& scratch, const demodulated& dm, uint8_t fn,
               uint8_t power) {
  const ac_profile& p = *v.p;
  guess g{};
  g.fn = fn;
  g.power = power;
  std::memset(g.value, TOLVANE_UNDETERMINED, sizeof(g.value));

  bool written[STAGES] = {};
  if (power == 1) {
    written[ST_POWER] = true;
  } else if (is_solo(p, fn)) {
    written[stage_of_fn(fn)] = true;
  } else {
    written[ST_POWER] = !is_solo(p, ACF_POWER);
    written[ST_MODE] = !is_solo(p, ACF_MODE);
    written[ST_SPEED] = !is_solo(p, ACF_WIND_SPEED);
    written[ST_DIR] = !is_solo(p, ACF_SWING) && !is_solo(p, ACF_WIND_FIX);
    written[ST_TEMP] = !is_solo(p, ACF_TEMP_UP) && !is_solo(p, ACF_TEMP_DOWN);
  }
  written[ST_FN] = true;
  bool skipped[STAGES] = {};  // written by the pass, but left alone by the mode's limits

  // The shadow of each stage: what the later written stages and the checksums may write.
  bit_region shadow[STAGES];
  bit_region later = v.checksum;
  for (int32_t i = STAGES - 1; i >= 0; --i) {
    shadow[i] = later;
    if (written[i]) region_add(later, v.st[i].region, v.len);
  }

  uint8_t frame[FRAME_MAX];
  std::memcpy(frame, v.def, v.len);

  // Power: written on every path that writes it, with any entry (an empty one writes nothing).
  if (written[ST_POWER] && v.st[ST_POWER].present) {
    const stage_table& t = v.st[ST_POWER];
    if (power >= t.entries || !entry_agrees(v, t, t.entry[power], frame, dm, shadow[ST_POWER]))
      return g;
    bool other = false;
    for (uint32_t val = 0; val < t.entries; ++val)
      other =
          other || (val != power && entry_agrees(v, t, t.entry[val], frame, dm, shadow[ST_POWER]));
    g.power_written = !other;
    write_list(frame, v.len, t.entry[power], true, WRITE_SET);
  }

  // Mode: an empty entry fails every key of the pass; a disabled mode sends nothing.
  uint8_t mode = TOLVANE_UNDETERMINED;
  if (written[ST_MODE]) {
    const stage_outcome o = recover_setting(v, v.st[ST_MODE], frame, dm, shadow[ST_MODE],
                                            skip_rules{false, nullptr, 0}, true, true);
    if (o.fail) return g;
    mode = o.value;
    g.value[ST_MODE] = mode;
    if (mode != TOLVANE_UNDETERMINED && p.mode_limits[mode].enabled != 1) return g;
  }
  const mode_limit* lim = mode != TOLVANE_UNDETERMINED ? &p.mode_limits[mode] : nullptr;

  if (written[ST_SPEED]) {
    const skip_rules k =
        lim != nullptr
            ? skip_rules{lim->speed_fixed != 0, lim->banned_speeds,
                         uint8_t(lim->banned_speed_cnt < AC_WIND_SPEED_COUNT ? lim->banned_speed_cnt
                                                                             : AC_WIND_SPEED_COUNT)}
            : skip_rules{false, nullptr, 0};
    const stage_outcome o = recover_setting(v, v.st[ST_SPEED], frame, dm, shadow[ST_SPEED], k,
                                            fn == ACF_WIND_SPEED, false);
    if (o.fail) return g;
    g.value[ST_SPEED] = o.value;
    skipped[ST_SPEED] = o.unwritten;
  }

  if (written[ST_DIR] && v.st[ST_DIR].present) {
    // The pressed key picks the entry: swing entry 0, wind fix one of the fixed positions, any
    // other key the position kept from earlier presses.
    const stage_table& t = v.st[ST_DIR];
    const bool steps = fn == ACF_WIND_FIX && p.swing_type == 1 && p.swing_count > 1;
    uint32_t found = 0;
    uint8_t first = 0;
    for (uint32_t val = 0; val < t.entries; ++val) {
      if (fn == ACF_SWING && val != 0) break;
      if (steps && val == 0) continue;
      if (fn == ACF_WIND_FIX && !steps && val != 0) continue;
      if (t.entry[val].len == 0) continue;
      if (!entry_agrees(v, t, t.entry[val], frame, dm, shadow[ST_DIR])) continue;
      if (found++ == 0) first = uint8_t(val);
    }
    if (found == 0) {
      // Nothing written: allowed when the entry cannot be written and the key still sends
      // (a direction key with a function code of its own, or any other key).
      const bool dir_key = fn == ACF_SWING || fn == ACF_WIND_FIX;
      if (dir_key && !has_function_code(p, fn)) return g;
      if (!unwritten_agrees(v, t, frame, dm, shadow[ST_DIR])) return g;
    } else {
      write_list(frame, v.len, t.entry[first], t.pairs, WRITE_SET);
      if (found == 1) g.value[ST_DIR] = first;
    }
  }

  if (written[ST_TEMP]) {
    const skip_rules k =
        lim != nullptr
            ? skip_rules{lim->temp_fixed != 0, lim->banned_temps,
                         uint8_t(lim->banned_temp_cnt < AC_TEMP_COUNT ? lim->banned_temp_cnt
                                                                      : AC_TEMP_COUNT)}
            : skip_rules{false, nullptr, 0};
    const stage_outcome o = recover_setting(v, v.st[ST_TEMP], frame, dm, shadow[ST_TEMP], k,
                                            fn == ACF_TEMP_UP || fn == ACF_TEMP_DOWN, false);
    if (o.fail) return g;
    g.value[ST_TEMP] = o.value;
    skipped[ST_TEMP] = o.unwritten;
  }

  // The function code: written as a set over everything before it; an empty code writes nothing.
  if (v.st[ST_FN].present) {
    const stage_table& t = v.st[ST_FN];
    if (!entry_agrees(v, t, t.entry[fn - 1], frame, dm, shadow[ST_FN])) return g;
    write_list(frame, v.len, t.entry[fn - 1], t.pairs, WRITE_SET);
  }

  if (!checksums_agree(v, scratch, frame, dm)) return g;
  g.consistent = true;
  // The settings this guess leaves alone: real remotes often send their current values there
  // anyway (an "off" frame with the mode and temperature), so they do not refuse the guess, but
  // a guess under which they hold the default code explains the frame better.
  bit_region free_bits = v.checksum;
  for (uint32_t i = 0; i < STAGES; ++i)
    if (written[i] && !skipped[i]) region_add(free_bits, v.st[i].region, v.len);
  g.strict = true;
  for (uint32_t i = 0; g.strict && i < ST_FN; ++i)
    if ((!written[i] || skipped[i]) && v.st[i].present)
      g.strict = unwritten_agrees(v, v.st[i], frame, dm, free_bits);
  return g;
}

// The key codes of an ac_fn, ascending.
constexpr uint8_t FN_KEYS[AC_FN_COUNT + 1][2] = {{0xFF, 0xFF}, {0, 0xFF}, {1, 0xFF},  {2, 7},
                                                 {3, 8},       {9, 0xFF}, {10, 0xFF}, {11, 0xFF}};

// Counts the known bits that no table or checksum writes and that differ from the default code.
uint16_t unmodelled(const ac_view& v, const demodulated& dm) {
  uint32_t n = dm.extension_ones;
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t diff = uint8_t((dm.byte[i] ^ v.def[i]) & dm.known[i] & ~v.modelled.m[i]);
    n += uint32_t(__builtin_popcount(diff));
  }
  return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

// Everything one demodulated copy says, as a frame result.
frame_result analyse(const ac_view& v, dec_session& scratch, const demodulated& dm) {
  frame_result fr{};
  guess gs[2 * AC_FN_COUNT];
  uint32_t n = 0;
  for (uint8_t power = 0; power < 2; ++power)
    for (uint8_t fn = ACF_POWER; fn <= AC_FN_COUNT; ++fn) {
      gs[n] = evaluate(v, scratch, dm, fn, power);
      ++n;
    }
  // The guesses that explain the frame best: those that leave the default code's bits where
  // they write nothing, then those whose power the power table decides, then power on.
  int32_t best = -1;
  for (uint32_t i = 0; i < n; ++i) {
    if (!gs[i].consistent) continue;
    if (best < 0) {
      best = int32_t(i);
      continue;
    }
    const guess& b = gs[best];
    if ((gs[i].strict && !b.strict) ||
        (gs[i].strict == b.strict && gs[i].power_written && !b.power_written))
      best = int32_t(i);
  }
  if (best < 0) return fr;
  const guess& b = gs[best];
  tolvane_match& m = fr.match;
  std::memset(&m, TOLVANE_UNDETERMINED, sizeof(m));
  uint32_t fns = 0;
  bool first = true;
  for (uint32_t i = 0; i < n; ++i) {
    const guess& g = gs[i];
    if (!g.consistent || g.power != b.power || g.strict != b.strict) continue;
    fns |= 1u << g.fn;
    // A setting is decided when every such guess decides it alike.
    const uint8_t values[4] = {g.value[ST_MODE], g.value[ST_SPEED], g.value[ST_DIR],
                               g.value[ST_TEMP]};
    uint8_t* const fields[4] = {&m.mode, &m.wind_speed, &m.wind_position, &m.temp};
    for (uint32_t k = 0; k < 4; ++k) {
      if (first) {
        *fields[k] = values[k];
      } else if (*fields[k] != values[k]) {
        *fields[k] = TOLVANE_UNDETERMINED;
      }
    }
    first = false;
  }
  if (m.wind_position != TOLVANE_UNDETERMINED) {
    m.swing = m.wind_position == 0 ? AC_SWING_ON : AC_SWING_OFF;
    if (m.wind_position == 0) m.wind_position = TOLVANE_UNDETERMINED;
  }
  m.power = b.power;
  m.toggle = TOLVANE_UNDETERMINED;
  m.key_count = 0;
  uint8_t keys[TOLVANE_RECOGNIZE_MAX_KEYS] = {};
  for (uint32_t f = ACF_POWER; f <= AC_FN_COUNT; ++f)
    if ((fns >> f) & 1u)
      for (uint8_t k : FN_KEYS[f])
        if (k != 0xFF) keys[k] = 1;
  for (uint8_t k = 0; k < TOLVANE_RECOGNIZE_MAX_KEYS; ++k)
    if (keys[k] != 0) m.keys[m.key_count++] = k;
  for (uint32_t k = m.key_count; k < TOLVANE_RECOGNIZE_MAX_KEYS; ++k) m.keys[k] = 0;
  if (v.has_codes && __builtin_popcount(fns) == 1) m.function = uint8_t(__builtin_ctz(fns));
  m.unmodelled_bits = unmodelled(v, dm);
  m.max_deviation_us = dm.deviation;
  fr.verdict = FRAME_MATCH;
  return fr;
}

// The bit that a captured mark (and space, when there is one) sends, by the two symbols.
struct bit_read {
  bool ok;
  bool known;
  uint8_t bit;
  uint32_t deviation;
};
bit_read read_bit(const match_rules& r, const ac_profile& p, const uint32_t* f, uint32_t i,
                  bool has_space) {
  const int64_t mark = corrected_us(r, f[i], i);
  const duration_fit m0 = fit_duration(r, mark, expected_us(r, p.zero.mark));
  const duration_fit m1 = fit_duration(r, mark, expected_us(r, p.one.mark));
  if (!has_space) {
    if (!m0.ok && !m1.ok) return bit_read{false, false, 0, 0};
    if (m0.ok && m1.ok) {
      // Both marks fit: the bit is unknown unless the marks differ and one fits better.
      if (p.zero.mark == p.one.mark) return bit_read{true, false, 0, m0.deviation};
      return m0.deviation <= m1.deviation ? bit_read{true, true, 0, m0.deviation}
                                          : bit_read{true, true, 1, m1.deviation};
    }
    return m0.ok ? bit_read{true, true, 0, m0.deviation} : bit_read{true, true, 1, m1.deviation};
  }
  const int64_t space = corrected_us(r, f[i + 1], i + 1);
  const duration_fit s0 = fit_duration(r, space, expected_us(r, p.zero.space));
  const duration_fit s1 = fit_duration(r, space, expected_us(r, p.one.space));
  const bool z = m0.ok && s0.ok;
  const bool o = m1.ok && s1.ok;
  const uint32_t dz = m0.deviation > s0.deviation ? m0.deviation : s0.deviation;
  const uint32_t d1 = m1.deviation > s1.deviation ? m1.deviation : s1.deviation;
  if (z && (!o || dz <= d1)) return bit_read{true, true, 0, dz};
  if (o) return bit_read{true, true, 1, d1};
  return bit_read{false, false, 0, 0};
}

}  // namespace

void recognize_ac(const dec_session& s, const uint32_t* d, uint32_t count, match_rules rules,
                  tolvane_recognition& out) {
  const ac_profile& p = *s.ac;
  if (p.default_code.len == 0 || p.default_code.data == nullptr) return;

  static_assert(sizeof(ac_template) <= 20 * 1024, "kept on the stack");
  ac_template t;
  build_template(p, p.default_code.len, t);
  if (!t.usable) return;

  ac_view v;
  prepare_view(s, v);
  dec_session scratch = s;
  scratch.diag = DIAG_SILENT;

  // The marks the binary sends and the longest space inside a press (the last duration of the
  // whole press, when a space, is the gap after it).
  mark_set marks{};
  uint32_t longest_space = 0;
  const uint32_t total = t.length * t.copies;
  const uint32_t scan = t.copies > 1 ? 2 * t.length : t.length;
  for (uint32_t g = 0; g < scan && g < total; ++g) {
    const element& e = t.el[g % t.length];
    const uint32_t value = e.kind == EL_FIXED ? e.value
                           : e.kind == EL_BIT_MARK
                               ? (p.zero.mark > p.one.mark ? p.zero.mark : p.one.mark)
                               : (p.zero.space > p.one.space ? p.zero.space : p.one.space);
    if (g % 2 == 0) {
      if (e.kind == EL_BIT_MARK) {
        marks.add(p.zero.mark);
        marks.add(p.one.mark);
      } else {
        marks.add(value);
      }
    } else if (g + 1 != total && value > longest_space) {
      longest_space = value;
    }
  }
  rules.excess_us = estimate_mark_excess(rules, marks, d, count);
  out.mark_excess_us = rules.excess_us;

  frame_cursor cursor{d, count, 0, longest_match_us(rules, longest_space)};
  uint32_t start = 0;
  uint32_t end = 0;
  bool last_was_match = false;
  demodulated dm;
  while (next_frame(cursor, start, end)) {
    const uint32_t index = out.frames++;
    const uint32_t* f = d + start;
    const uint32_t n = end - start;
    bool any_copy = false;
    bool cut = false;
    uint32_t g = 0;  // index in the whole press, all copies
    while (g < n) {
      // One copy from g on.
      std::memset(dm.byte, 0, v.len);
      std::memset(dm.known, 0, v.len);
      dm.extension_ones = 0;
      dm.deviation = 0;
      bool ok = true;
      bool complete = false;
      const uint32_t base = g;
      for (uint32_t j = 0; ok && j < t.length; ++j) {
        const uint32_t gi = base + j;
        if (gi >= n) {
          // The frame ends here: complete when only a final space (the gap) is missing.
          complete = gi + 1 == base + t.length && gi % 2 == 1;
          if (!complete && j >= CUT_MIN_DURATIONS && !any_copy) cut = true;
          ok = complete;
          break;
        }
        const element& e = t.el[j];
        if (e.kind == EL_FIXED) {
          const duration_fit fit =
              fit_duration(rules, corrected_us(rules, f[gi], gi), expected_us(rules, e.value));
          if (!fit.ok) {
            // A last mark cut short: the frame is cut.
            if (gi + 1 == n && gi % 2 == 0 && !any_copy && j >= CUT_MIN_DURATIONS &&
                corrected_us(rules, f[gi], gi) < int64_t(expected_us(rules, e.value)))
              cut = true;
            ok = false;
            break;
          }
          if (fit.deviation > dm.deviation) dm.deviation = fit.deviation;
        } else if (e.kind == EL_BIT_MARK) {
          const bool has_space = gi + 1 < n;
          const bit_read b = read_bit(rules, p, f, gi, has_space);
          if (!b.ok) {
            ok = false;
            break;
          }
          if (!has_space && j + 2 != t.length) {  // the frame stops inside the press
            if (!any_copy && j >= CUT_MIN_DURATIONS) cut = true;
            ok = false;
            break;
          }
          if (b.deviation > dm.deviation) dm.deviation = b.deviation;
          if (b.known) {
            if (e.bit < 8) {
              dm.known[e.byte] = uint8_t(dm.known[e.byte] | (1u << e.bit));
              dm.byte[e.byte] = uint8_t(dm.byte[e.byte] | (b.bit << e.bit));
            } else if (b.bit != 0) {
              ++dm.extension_ones;
            }
          }
        }
        // EL_BIT_SPACE was read with its mark.
        if (j + 1 == t.length) complete = true;
      }
      if (!ok || !complete) break;
      any_copy = true;
      frame_result fr = analyse(v, scratch, dm);
      record_frame(out, fr, index, last_was_match);
      g = base + t.length;
    }
    if (!any_copy) {
      frame_result fr{};
      fr.verdict = cut ? FRAME_CUT : FRAME_NO_MATCH;
      record_frame(out, fr, index, last_was_match);
    }
  }
}
