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
// the pressed function and of the power value, the press is followed setting by setting: every
// value whose edits, written over the frame rebuilt so far, give the captured bits that nothing
// later in the press can still write is kept, and each is followed to the end, where the whole
// frame decides. The limits of the mode decide as the key handlers do whether a setting was
// written at all (a fixed or banned value leaves the bits as they were). At the end, the
// compared bits must be the captured ones: for an "on" press every bit in which two frames of
// the binary differ, for an "off" press the bits telling off from on that no setting writes and
// the function codes' bits (real remotes send their current settings in an "off" frame). Then
// the checksums, computed by the binary's own rules over the captured frame (its check bits, which
// a rule may read before it writes them, taken from the rebuilt frame), must give the captured
// check values. A setting is given when every press of the guess that sends the frame agrees on
// it. Bits in which no two frames of the binary differ may differ from the default code
// (features the binary does not model): they are counted, not refused.
//
// The work per captured frame is the template's length plus, for each of the 14 guesses, the
// values whose visible bits agree: a choice that a later edit covers leads to a frame already
// followed, whose outcome is reused. It depends on the binary, not on the number of states.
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
  bit_region vary;    // the bits some entry sets to another value than the default code's
  uint8_t lo, hi;     // the bytes [lo, hi) that region touches
};

// The recogniser's view of the loaded binary, prepared once per call.
struct ac_view {
  const ac_profile* p;
  uint8_t len;
  const uint8_t* def;
  stage_table st[STAGES];
  bit_region checksum;       // bits the checksum rules write
  bit_region modelled;       // bits of every region
  bit_region varying;        // bits in which two frames of the binary may differ
  bit_region settings;       // bits that mode, wind speed, wind direction or temperature change
  bit_region power_bits;     // bits that the power entries change
  bit_region function_bits;  // bits that the function codes change
  bool has_codes;            // the binary has function codes
  // Per function (ac_fn - 1): the bits its code writes, and the default code with it written.
  bit_region fn_own[AC_FN_COUNT];
  uint8_t fn_frame[AC_FN_COUNT][FRAME_MAX];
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
  std::memset(t.vary.m, 0, sizeof(t.vary.m));
  for (uint32_t i = 0; i < t.entries; ++i) {
    list_region(t.entry[i], t.pairs, v.len, t.region);
    uint8_t f[FRAME_MAX];
    std::memcpy(f, v.def, v.len);
    write_list(f, v.len, t.entry[i], t.pairs, mode == WRITE_NONE ? WRITE_NONE : WRITE_SET);
    for (uint32_t k = 0; k < v.len; ++k) t.vary.m[k] |= uint8_t(f[k] ^ v.def[k]);
  }
  // Added values carry into any bit of what they add to.
  if (mode == WRITE_ADD) region_add(t.vary, t.region, v.len);
  t.lo = v.len;
  t.hi = 0;
  for (uint32_t k = 0; k < v.len; ++k)
    if (t.region.m[k] != 0) {
      if (t.lo == v.len) t.lo = uint8_t(k);
      t.hi = uint8_t(k + 1);
    }
  region_add(v.modelled, t.region, v.len);
  region_add(v.varying, t.vary, v.len);
  if (id == ST_POWER) region_add(v.power_bits, t.vary, v.len);
  if (id == ST_FN) region_add(v.function_bits, t.vary, v.len);
  if (id != ST_POWER && id != ST_FN) region_add(v.settings, t.vary, v.len);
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
  std::memset(v.varying.m, 0, sizeof(v.varying.m));
  std::memset(v.settings.m, 0, sizeof(v.settings.m));
  std::memset(v.power_bits.m, 0, sizeof(v.power_bits.m));
  std::memset(v.function_bits.m, 0, sizeof(v.function_bits.m));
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
  for (uint32_t f = 0; f < AC_FN_COUNT; ++f) {
    std::memset(v.fn_own[f].m, 0, v.len);
    std::memcpy(v.fn_frame[f], v.def, v.len);
    if (!v.has_codes) continue;
    const stage_table& t = v.st[ST_FN];
    list_region(t.entry[f], t.pairs, v.len, v.fn_own[f]);
    write_list(v.fn_frame[f], v.len, t.entry[f], t.pairs, WRITE_SET);
  }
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

// Whether two captured copies can be copies of one frame: no bit that both carry differs.
[[nodiscard]] bool same_frame(uint8_t len, const demodulated& a, const demodulated& b) {
  for (uint32_t i = 0; i < len; ++i)
    if (((a.byte[i] ^ b.byte[i]) & a.known[i] & b.known[i]) != 0) return false;
  return true;
}

// Adds what copy b carries to a: a bit that one copy does not carry (the last bit of a press
// without an end mark, whose space merges into the gap, is read from its mark alone) may be
// carried by another.
void merge_copy(uint8_t len, demodulated& a, const demodulated& b) {
  for (uint32_t i = 0; i < len; ++i) {
    a.byte[i] = uint8_t(a.byte[i] | (b.byte[i] & b.known[i] & ~a.known[i]));
    a.known[i] = uint8_t(a.known[i] | b.known[i]);
  }
  if (b.extension_ones > a.extension_ones) a.extension_ones = b.extension_ones;
  if (b.deviation > a.deviation) a.deviation = b.deviation;
}

// What one guess (pressed function, power value) makes of a frame: whether some press of the
// guess sends it, and per setting the value every such press agrees on.
struct guess {
  bool consistent;
  bool strict;  // the settings it does not write hold the default code's bits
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

// The limits that skip a setting: fixed in the mode, a banned value.
struct skip_rules {
  bool fixed;
  const uint8_t* banned;
  uint8_t banned_count;
};

[[nodiscard]] bool is_banned(const skip_rules& k, uint32_t value) {
  return k.banned != nullptr && value <= 0xFF &&
         byte_in_list(k.banned, uint8_t(value), k.banned_count) != 0;
}

// A mode's limits of the wind speed and of the temperature (none without a mode), the banned
// lists cut to their room as the handlers read them.
[[nodiscard]] skip_rules speed_rules(const mode_limit* lim) {
  if (lim == nullptr) return skip_rules{false, nullptr, 0};
  return skip_rules{lim->speed_fixed != 0, lim->banned_speeds,
                    uint8_t(lim->banned_speed_cnt < AC_WIND_SPEED_COUNT ? lim->banned_speed_cnt
                                                                        : AC_WIND_SPEED_COUNT)};
}
[[nodiscard]] skip_rules temp_rules(const mode_limit* lim) {
  if (lim == nullptr) return skip_rules{false, nullptr, 0};
  return skip_rules{
      lim->temp_fixed != 0, lim->banned_temps,
      uint8_t(lim->banned_temp_cnt < AC_TEMP_COUNT ? lim->banned_temp_cnt : AC_TEMP_COUNT)};
}

// The last checksum answer on a frame, with the rebuilt bits it was computed from.
struct checksum_memo {
  bool valid;
  bool ok;
  uint8_t rebuilt[FRAME_MAX];
};

// A value that has not been met yet, while the leaves of a guess are merged.
constexpr uint8_t NOT_SEEN = 0xFE;

// A frame rebuilt along the settings chosen so far must give the captured bits wherever nothing
// later in the press can still write: those bits are final. A setting is tried with every value
// whose entry passes that test, and each choice is followed to the end of the press, so that a
// value is kept until the whole frame (the function code, the compared bits, the checksums)
// has decided. NODE_BUDGET bounds the choices followed for one guess.
constexpr uint32_t NODE_BUDGET = 4096;

// The last frame from which the rest of a press was followed at a stage (with the limits of a
// mode), and what that rest gave: whether it met presses that send the capture, strict ones or
// loose ones.
struct followed {
  bool valid;
  uint8_t limits;
  bool strict;
  bool loose;
  uint8_t frame[FRAME_MAX];
};

// The bits one guess works with; only the frame's bytes are written and read.
struct guess_masks {
  bit_region shadow[STAGES];   // per stage: bits that a later step of the guess may write
  bit_region compared;         // bits a press of this guess fixes, checksums left out
  bit_region settled[STAGES];  // per stage: the bits of its region that settled_agree compares
  followed seen[STAGES];
};

struct search {
  const ac_view& v;
  const demodulated& dm;
  checksum_memo& memo;
  dec_session& scratch;
  uint8_t fn;
  uint8_t power;
  bool written[STAGES];
  guess_masks& k;
  uint8_t chosen[STAGES];  // the value of each stage on the current path
  uint32_t nodes;
  guess& g;
  bool seen_strict;
  bool solo;  // a solo key's press: a setting it cannot write leaves the bits and still sends
  uint32_t strict_leaves;  // presses met that send the capture, strict and loose
  uint32_t loose_leaves;
  // The mode whose limits the current path presses with, AC_MODE_COUNT for none (an off press).
  // It is the chosen mode's, also where the press does not write the mode (no mode table, a solo
  // mode key, a solo key's press): the handlers read the state's mode limits all the same.
  uint8_t limits;
};

// Whether the frame's bits that the stage writes and nothing later rewrites are the captured ones.
[[nodiscard]] bool settled_agree(const search& s, uint32_t stage, const uint8_t* frame) {
  const stage_table& t = s.v.st[stage];
  const bit_region& m = s.k.settled[stage];
  for (uint32_t i = t.lo; i < t.hi; ++i)
    if (((frame[i] ^ s.dm.byte[i]) & m.m[i]) != 0) return false;
  return true;
}

// The checksums, computed by the binary's rules over the captured frame itself, give the
// captured check values. Only the check bits (which a rule may read before it writes them) and
// the bits that the capture does not carry come from the rebuilt frame. Those bits are mostly
// the same for every press tried on a frame, so the last answer is kept with them.
[[nodiscard]] bool checksums_agree(const ac_view& v, dec_session& scratch, const uint8_t* rebuilt,
                                   const demodulated& dm, checksum_memo& memo) {
  if (v.p->checksum_table.len == 0) return true;
  bool same = memo.valid;
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t from_rebuilt = uint8_t(v.checksum.m[i] | ~dm.known[i]);
    const uint8_t b = uint8_t(rebuilt[i] & from_rebuilt);
    same = same && memo.rebuilt[i] == b;
    memo.rebuilt[i] = b;
  }
  if (same) return memo.ok;
  uint8_t frame[FRAME_MAX];
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t from_capture = uint8_t(dm.known[i] & ~v.checksum.m[i]);
    frame[i] = uint8_t((dm.byte[i] & from_capture) | memo.rebuilt[i]);
  }
  scratch.ac_frame = frame;
  scratch.ac_frame_len = v.len;
  (void)apply_checksums(scratch);
  bool ok = true;
  for (uint32_t i = 0; ok && i < v.len; ++i) {
    const uint8_t m = uint8_t(v.checksum.m[i] & dm.known[i]);
    ok = ((frame[i] ^ dm.byte[i]) & m) == 0;
  }
  memo.valid = true;
  memo.ok = ok;
  return ok;
}

// Merges a press that sends the capture into the guess, with the values of its first `stages`
// stages taken from the current path (the later ones were merged already).
void merge_press(search& s, bool strict, uint32_t stages) {
  guess& g = s.g;
  ++(strict ? s.strict_leaves : s.loose_leaves);
  if (strict && !s.seen_strict) {
    s.seen_strict = true;
    std::memset(g.value, NOT_SEEN, sizeof(g.value));
  } else if (!strict && s.seen_strict) {
    return;
  }
  g.consistent = true;
  g.strict = strict;
  for (uint32_t k = 0; k < stages; ++k) {
    if (g.value[k] == NOT_SEEN) {
      g.value[k] = s.chosen[k];
    } else if (g.value[k] != s.chosen[k]) {
      g.value[k] = TOLVANE_UNDETERMINED;
    }
  }
}

// The end of one path: every compared bit and the checksums decide; the values of the path are
// merged into the guess (a strict path replaces the loose ones met before it).
void leaf(search& s, const uint8_t* frame) {
  const ac_view& v = s.v;
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t m = uint8_t(s.k.compared.m[i] & s.dm.known[i] & ~v.checksum.m[i]);
    if (((frame[i] ^ s.dm.byte[i]) & m) != 0) return;
  }
  if (!checksums_agree(v, s.scratch, frame, s.dm, s.memo)) return;
  // Strict: the settings that the press leaves alone hold what the binary would send there.
  bool strict = true;
  for (uint32_t i = 0; strict && i < v.len; ++i) {
    const uint8_t m =
        uint8_t(v.settings.m[i] & ~s.k.compared.m[i] & ~v.checksum.m[i] & s.dm.known[i]);
    strict = ((frame[i] ^ s.dm.byte[i]) & m) == 0;
  }
  merge_press(s, strict, STAGES);
}

void explore(search& s, uint32_t stage, const uint8_t* frame);

// Follows one choice of a stage: writes entry e (unless null) over a copy of frame, checks the
// bits that are final and goes on with the next stage.
void follow(search& s, uint32_t stage, const uint8_t* frame, const stage_table* t,
            const edit_list* e, uint8_t value) {
  if (++s.nodes > NODE_BUDGET) return;
  uint8_t next[FRAME_MAX];
  std::memcpy(next, frame, s.v.len);
  if (e != nullptr) {
    write_list(next, s.v.len, *e, t->pairs, t->mode);
    if (!settled_agree(s, stage, next)) return;
  } else if (t != nullptr && !settled_agree(s, stage, next)) {
    return;
  }
  s.chosen[stage] = value;
  explore(s, stage + 1, next);
  s.chosen[stage] = TOLVANE_UNDETERMINED;
}

// A setting that the mode's limits may leave unwritten (wind speed, temperature): every value
// that may be written, and the unwritten frame when a value of the mode is not written (that
// value, when it is the only one).
void explore_limited(search& s, uint32_t stage, const uint8_t* frame, const skip_rules& k,
                     bool own_key) {
  const stage_table& t = s.v.st[stage];
  if (k.fixed) {
    if (!own_key) follow(s, stage, frame, &t, nullptr, TOLVANE_UNDETERMINED);
    return;
  }
  uint32_t unwritable = 0;  // values that leave the bits alone: the one, or more than one
  uint8_t which = TOLVANE_UNDETERMINED;
  for (uint32_t val = 0; val < t.entries; ++val) {
    const edit_list& e = t.entry[val];
    if (e.len == 0 || is_banned(k, val)) {
      which = unwritable++ == 0 ? uint8_t(val) : uint8_t(TOLVANE_UNDETERMINED);
      continue;
    }
    follow(s, stage, frame, &t, &e, uint8_t(val));
  }
  if (unwritable != 0 && !own_key) follow(s, stage, frame, &t, nullptr, which);
}

void explore_stage(search& s, uint32_t stage, const uint8_t* frame);

// Follows the rest of the press from stage on. Different choices of an earlier setting often
// give the same frame once a later edit covers them: the rest is then what it was, and only the
// earlier values are merged again.
void explore(search& s, uint32_t stage, const uint8_t* frame) {
  if (stage == STAGES) {
    leaf(s, frame);
    return;
  }
  followed& f = s.k.seen[stage];
  const uint8_t mode = s.limits;
  if (stage != 0 && f.valid && f.limits == mode && std::memcmp(f.frame, frame, s.v.len) == 0) {
    if (f.strict) merge_press(s, true, stage);
    if (f.loose) merge_press(s, false, stage);
    return;
  }
  const uint32_t strict_before = s.strict_leaves;
  const uint32_t loose_before = s.loose_leaves;
  explore_stage(s, stage, frame);
  f.valid = true;
  f.limits = mode;
  f.strict = s.strict_leaves != strict_before;
  f.loose = s.loose_leaves != loose_before;
  std::memcpy(f.frame, frame, s.v.len);
}

// Whether two modes' limits skip the same wind speeds and temperatures.
[[nodiscard]] bool same_limits(const mode_limit& a, const mode_limit& b) {
  if (a.speed_fixed != b.speed_fixed || a.temp_fixed != b.temp_fixed) return false;
  const skip_rules sa = speed_rules(&a);
  const skip_rules sb = speed_rules(&b);
  const skip_rules ta = temp_rules(&a);
  const skip_rules tb = temp_rules(&b);
  for (uint32_t v = 0; v < AC_TEMP_COUNT; ++v) {
    if (v < AC_WIND_SPEED_COUNT && is_banned(sa, v) != is_banned(sb, v)) return false;
    if (is_banned(ta, v) != is_banned(tb, v)) return false;
  }
  return true;
}

// The mode of an on press. Every key of it reads the limits of the state's mode, whether the
// press writes the mode or not, and a disabled mode sends nothing. Where the press writes the
// mode, an empty entry fails every key of the pass (the mode key alone still sends, writing
// nothing). Where it does not (no mode table, a solo mode, a solo key's press), the frame does
// not carry the mode, only what its limits leave unwritten: modes with the same limits send the
// same presses and are followed once, the mode undetermined.
void explore_mode(search& s, const uint8_t* frame) {
  const ac_profile& p = *s.v.p;
  const stage_table& t = s.v.st[ST_MODE];
  const bool writes = s.written[ST_MODE] && t.present;
  uint32_t empty = 0;
  uint8_t which = TOLVANE_UNDETERMINED;
  uint8_t empty_limits = AC_MODE_COUNT;
  for (uint8_t val = 0; val < AC_MODE_COUNT; ++val) {
    const mode_limit& lim = p.mode_limits[val];
    if (lim.enabled != 1) continue;
    if (!writes) {
      bool first = true;
      for (uint8_t o = 0; first && o < val; ++o)
        first = p.mode_limits[o].enabled != 1 || !same_limits(p.mode_limits[o], lim);
      if (!first) continue;
      s.limits = val;
      follow(s, ST_MODE, frame, &t, nullptr, TOLVANE_UNDETERMINED);
    } else if (val < t.entries && t.entry[val].len != 0) {
      s.limits = val;
      follow(s, ST_MODE, frame, &t, &t.entry[val], val);
    } else {
      which = empty++ == 0 ? val : uint8_t(TOLVANE_UNDETERMINED);
      if (empty_limits == AC_MODE_COUNT) empty_limits = val;
    }
  }
  if (writes && s.solo && empty != 0) {
    s.limits = empty_limits;
    follow(s, ST_MODE, frame, &t, nullptr, which);
  }
  s.limits = AC_MODE_COUNT;
}

void explore_stage(search& s, uint32_t stage, const uint8_t* frame) {
  const ac_view& v = s.v;
  const ac_profile& p = *v.p;
  const stage_table& t = v.st[stage];
  if (stage == ST_MODE && s.power == 0) {
    explore_mode(s, frame);
    return;
  }
  if (!s.written[stage] || !t.present) {
    explore(s, stage + 1, frame);
    return;
  }
  const mode_limit* lim = s.limits < AC_MODE_COUNT ? &p.mode_limits[s.limits] : nullptr;
  switch (stage) {
    case ST_POWER:
      // Written on every path that writes it, with any entry (an empty one writes nothing).
      if (s.power < t.entries) follow(s, stage, frame, &t, &t.entry[s.power], s.power);
      return;
    case ST_MODE:  // an off press: the mode is neither written nor read
      return;
    case ST_SPEED:
      explore_limited(s, stage, frame, speed_rules(lim), s.fn == ACF_WIND_SPEED && !s.solo);
      return;
    case ST_TEMP:
      explore_limited(s, stage, frame, temp_rules(lim),
                      (s.fn == ACF_TEMP_UP || s.fn == ACF_TEMP_DOWN) && !s.solo);
      return;
    case ST_DIR: {
      // The pressed key picks the entry: swing entry 0, wind fix one of the fixed positions, any
      // other key the position kept from earlier presses. An entry that cannot be written leaves
      // the bits alone, and the key still sends when it is a direction key with a function code
      // of its own, or any other key.
      const bool steps = s.fn == ACF_WIND_FIX && p.swing_type == 1 && p.swing_count > 1;
      const bool dir_key = s.fn == ACF_SWING || s.fn == ACF_WIND_FIX;
      bool empty = false;
      for (uint32_t val = 0; val < t.entries; ++val) {
        if (s.fn == ACF_SWING && val != 0) break;
        if (steps && val == 0) continue;
        if (s.fn == ACF_WIND_FIX && !steps && val != 0) continue;
        if (t.entry[val].len == 0) {
          empty = true;
          continue;
        }
        follow(s, stage, frame, &t, &t.entry[val], uint8_t(val));
      }
      if ((empty || t.entries == 0) && (!dir_key || s.solo || has_function_code(p, s.fn)))
        follow(s, stage, frame, &t, nullptr, TOLVANE_UNDETERMINED);
      return;
    }
    default:  // ST_FN: written as a set over everything before it; an empty code writes nothing
      follow(s, stage, frame, &t, &t.entry[s.fn - 1], TOLVANE_UNDETERMINED);
      return;
  }
}

// Evaluates one guess against a demodulated frame.
guess evaluate(const ac_view& v, dec_session& scratch, const demodulated& dm, checksum_memo& memo,
               guess_masks& k, uint8_t fn, uint8_t power) {
  const ac_profile& p = *v.p;
  guess g{};
  g.fn = fn;
  g.power = power;
  std::memset(g.value, NOT_SEEN, sizeof(g.value));

  search s{
      v, dm, memo,         scratch, fn, power, {}, k, {}, 0, g, false, power == 0 && is_solo(p, fn),
      0, 0,  AC_MODE_COUNT};
  for (followed& f : k.seen) f.valid = false;
  if (power == 1) {
    s.written[ST_POWER] = true;
  } else if (is_solo(p, fn)) {
    s.written[stage_of_fn(fn)] = true;
  } else {
    s.written[ST_POWER] = !is_solo(p, ACF_POWER);
    s.written[ST_MODE] = !is_solo(p, ACF_MODE);
    s.written[ST_SPEED] = !is_solo(p, ACF_WIND_SPEED);
    s.written[ST_DIR] = !is_solo(p, ACF_SWING) && !is_solo(p, ACF_WIND_FIX);
    s.written[ST_TEMP] = !is_solo(p, ACF_TEMP_UP) && !is_solo(p, ACF_TEMP_DOWN);
  }
  s.written[ST_FN] = true;
  std::memset(s.chosen, TOLVANE_UNDETERMINED, sizeof(s.chosen));

  // The compared bits. An "on" press: every bit in which two frames of the binary differ. An
  // "off" press writes only the power and the function code, and real remotes send their
  // current settings beside it: the bits telling off from on that no setting writes, and the
  // function-code bits.
  for (uint32_t i = 0; i < v.len; ++i)
    k.compared.m[i] = power == 1
                          ? uint8_t((v.power_bits.m[i] & ~v.settings.m[i]) | v.function_bits.m[i])
                          : v.varying.m[i];

  // The key's function code is written last, as a set, over whatever came before: the bits it
  // writes are known before any setting is tried, and a guess whose code the frame does not
  // carry ends here.
  const bit_region& own = v.fn_own[fn - 1];
  if (v.st[ST_FN].present) {
    const uint8_t* f = v.fn_frame[fn - 1];
    for (uint32_t i = v.st[ST_FN].lo; i < v.st[ST_FN].hi; ++i)
      if (((f[i] ^ dm.byte[i]) & own.m[i] & ~v.checksum.m[i] & k.compared.m[i] & dm.known[i]) != 0)
        return g;
  }

  // The shadow of each stage: what the later written stages (the function code of this key
  // only) and the checksums may write; and the bits of its region that are final once it is
  // written.
  for (uint32_t i = 0; i < v.len; ++i) {
    uint8_t later = v.checksum.m[i];
    k.shadow[ST_FN].m[i] = later;
    later = uint8_t(later | own.m[i]);
    for (int32_t st = ST_FN - 1; st >= 0; --st) {
      k.shadow[st].m[i] = later;
      if (s.written[st]) later = uint8_t(later | v.st[st].region.m[i]);
    }
  }
  for (uint32_t st = 0; st < STAGES; ++st) {
    const stage_table& t = v.st[st];
    for (uint32_t i = t.lo; i < t.hi; ++i)
      k.settled[st].m[i] =
          uint8_t(t.region.m[i] & ~k.shadow[st].m[i] & dm.known[i] & k.compared.m[i]);
  }

  uint8_t frame[FRAME_MAX];
  std::memcpy(frame, v.def, v.len);
  explore(s, 0, frame);
  if (!g.consistent) return g;
  for (uint8_t& x : g.value)
    if (x == NOT_SEEN) x = TOLVANE_UNDETERMINED;
  return g;
}

// The key codes of an ac_fn, ascending.
constexpr uint8_t FN_KEYS[AC_FN_COUNT + 1][2] = {{0xFF, 0xFF}, {0, 0xFF}, {1, 0xFF},  {2, 7},
                                                 {3, 8},       {9, 0xFF}, {10, 0xFF}, {11, 0xFF}};

// Counts the known bits that no table or checksum writes and that differ from the default code.
uint16_t unmodelled(const ac_view& v, const demodulated& dm) {
  uint32_t n = dm.extension_ones;
  for (uint32_t i = 0; i < v.len; ++i) {
    const uint8_t diff =
        uint8_t((dm.byte[i] ^ v.def[i]) & dm.known[i] & ~v.varying.m[i] & ~v.checksum.m[i]);
    n += uint32_t(__builtin_popcount(diff));
  }
  return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

// Everything one demodulated copy says, as a frame result.
frame_result analyse(const ac_view& v, dec_session& scratch, const demodulated& dm) {
  frame_result fr{};
  checksum_memo memo;
  memo.valid = false;
  guess_masks masks;  // written for each guess over the frame's bytes
  guess gs[2 * AC_FN_COUNT];
  uint32_t n = 0;
  for (uint8_t power = 0; power < 2; ++power)
    for (uint8_t fn = ACF_POWER; fn <= AC_FN_COUNT; ++fn) {
      gs[n] = evaluate(v, scratch, dm, memo, masks, fn, power);
      ++n;
    }
  // The guesses that explain the frame best: those that leave the default code's bits where
  // they write nothing (an off press beside a frame carrying settings is the weaker reading).
  // Every compared bit and the checksums agree for each of them, so when guesses of both power
  // values remain, presses of both send the frame and it does not tell the power.
  int32_t best = -1;
  for (uint32_t i = 0; i < n; ++i) {
    if (!gs[i].consistent) continue;
    if (best < 0 || (gs[i].strict && !gs[best].strict)) best = int32_t(i);
  }
  if (best < 0) return fr;
  const guess& b = gs[best];
  bool powers[2] = {false, false};
  for (uint32_t i = 0; i < n; ++i)
    if (gs[i].consistent && gs[i].strict == b.strict) powers[gs[i].power] = true;
  tolvane_match& m = fr.match;
  std::memset(&m, TOLVANE_UNDETERMINED, sizeof(m));
  uint32_t fns = 0;
  bool first = true;
  for (uint32_t i = 0; i < n; ++i) {
    const guess& g = gs[i];
    if (!g.consistent || g.strict != b.strict || !powers[g.power]) continue;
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
  m.power = powers[0] && powers[1] ? uint8_t(TOLVANE_UNDETERMINED) : b.power;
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
  const duration_fit m0 = fit_captured(r, f[i], i, expected_us(r, p.zero.mark));
  const duration_fit m1 = fit_captured(r, f[i], i, expected_us(r, p.one.mark));
  if (!has_space) {
    if (!m0.ok && !m1.ok) return bit_read{false, false, 0, 0};
    if (m0.ok && m1.ok) {
      // Both marks fit: the bit is unknown unless one fits better.
      if (m0.deviation == m1.deviation) return bit_read{true, false, 0, m0.deviation};
      return m0.deviation < m1.deviation ? bit_read{true, true, 0, m0.deviation}
                                         : bit_read{true, true, 1, m1.deviation};
    }
    return m0.ok ? bit_read{true, true, 0, m0.deviation} : bit_read{true, true, 1, m1.deviation};
  }
  const duration_fit s0 = fit_captured(r, f[i + 1], i + 1, expected_us(r, p.zero.space));
  const duration_fit s1 = fit_captured(r, f[i + 1], i + 1, expected_us(r, p.one.space));
  const bool z = m0.ok && s0.ok;
  const bool o = m1.ok && s1.ok;
  const uint32_t dz = m0.deviation > s0.deviation ? m0.deviation : s0.deviation;
  const uint32_t d1 = m1.deviation > s1.deviation ? m1.deviation : s1.deviation;
  // Both symbols fit as well (two symbols that send the same durations): the bit is unknown.
  if (z && o && dz == d1) return bit_read{true, false, 0, dz};
  if (z && (!o || dz < d1)) return bit_read{true, true, 0, dz};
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
      // Either symbol's duration may stand here (a lead-in of an odd number of durations puts
      // the bits' spaces where the marks are).
      if (e.kind == EL_BIT_MARK) {
        marks.add(p.zero.mark);
        marks.add(p.one.mark);
      } else if (e.kind == EL_BIT_SPACE) {
        marks.add(p.zero.space);
        marks.add(p.one.space);
      } else {
        marks.add(value);
      }
    } else if (g + 1 != total && value > longest_space) {
      longest_space = value;
    }
  }
  frame_cursor cursor{d, count, 0, longest_match_us(rules, longest_space)};
  uint32_t start = 0;
  uint32_t end = 0;
  bool last_was_match = false;
  demodulated dm;
  demodulated press;  // the copies of one frame read so far, as one
  // One press of `copies` copies, recognised.
  const auto recognise_press = [&](uint32_t index, uint32_t copies) {
    frame_result fr = analyse(v, scratch, press);
    fr.match.copies = uint16_t(copies < 0xFFFF ? copies : 0xFFFF);
    record_frame(out, fr, index, rules.excess_us, last_was_match);
  };
  while (next_frame(cursor, start, end)) {
    const uint32_t index = out.frames++;
    // The mark excess of this frame alone: a capture may hold presses of several remotes, or
    // of one receiver whose excess drifts.
    rules.excess_us = estimate_mark_excess(rules, marks, d + start, end - start);
    if (index == 0) out.mark_excess_us = rules.excess_us;
    const uint32_t* f = d + start;
    const uint32_t n = end - start;
    bool any_copy = false;
    bool cut = false;
    uint32_t copies = 0;  // in press
    uint32_t g = 0;       // index in the whole press, all copies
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
          const duration_fit fit = fit_captured(rules, f[gi], gi, expected_us(rules, e.value));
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
      // The copies of a press (repeat_count of them, or more when the remote repeats a held
      // button) are read as one frame, each bit from any copy that carries it; a copy that
      // differs is another press.
      if (copies != 0 && !same_frame(v.len, press, dm)) {
        recognise_press(index, copies);
        copies = 0;
      }
      if (copies == 0) {
        std::memcpy(press.byte, dm.byte, v.len);
        std::memcpy(press.known, dm.known, v.len);
        press.extension_ones = dm.extension_ones;
        press.deviation = dm.deviation;
      } else {
        merge_copy(v.len, press, dm);
      }
      ++copies;
      g = base + t.length;
    }
    if (copies != 0) recognise_press(index, copies);
    if (!any_copy) {
      frame_result fr{};
      fr.verdict = cut ? FRAME_CUT : FRAME_NO_MATCH;
      record_frame(out, fr, index, rules.excess_us, last_was_match);
    }
  }
}
