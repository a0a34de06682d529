// Air-conditioner key presses from the plan against the reference model (tests/reference): the
// same bytes opened twice, one session pressed by the model, the same presses on both,
// everything a press leaves behind compared after each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "captured_ctx.h"
#include "lcg.h"
#include "recognize.h"
#include "reference.h"
#include "session.h"
#include "test_files.h"

namespace {

// ---- Sessions and presses ----

// How a session presses: by the reference model (KEEP_NONE) or from the whole plan its parse
// made (KEEP_ALL), which every parse makes complete.
enum piece_mask : uint8_t {
  KEEP_NONE = 0,
  KEEP_EDITS = 1,
  KEEP_CHECKSUMS = 2,
  KEEP_LAYOUT = 4,
  KEEP_ALL = 7,
  // Not a piece: the session was parsed in another block and copied here, and that block then
  // overwritten, as recognition works on a copy of the session on its stack. Prepared forms that
  // pointed into the record they were made in would read the overwritten block.
  MOVED = 8,
};

// The pieces of the plan a parse made: all of them, for the frame length of that parse.
[[nodiscard]] uint8_t ready_mask(const ac_profile& p) {
  return uint8_t((p.edit_plan.frame_len == p.default_code.len ? KEEP_EDITS : 0) |
                 (p.checksum_plan.frame_len == p.default_code.len ? KEEP_CHECKSUMS : 0) |
                 (p.layout_plan.frame_len == p.default_code.len ? KEEP_LAYOUT : 0));
}

std::string mask_name(uint8_t keep) {
  if (keep == KEEP_ALL) return "every prepared form";
  if (keep == (KEEP_ALL | MOVED)) return "every prepared form, on a copy of the session";
  std::string name;
  if ((keep & KEEP_EDITS) != 0) name += "edits ";
  if ((keep & KEEP_CHECKSUMS) != 0) name += "checksums ";
  if ((keep & KEEP_LAYOUT) != 0) name += "layout ";
  if (name.empty()) return "none";
  name.pop_back();
  return "only the prepared " + name;
}

// One press: a key code and the wanted state (or none), into the caller's array (or none).
struct press {
  uint8_t key;
  ac_status st;
  bool null_status;
  bool null_ir;
};

// A session opened from a binary's bytes, its messages collected, with its own output array
// filled with a pattern before every press so that the elements a press leaves alone are
// compared too.
struct press_run {
  message_capture log;
  std::unique_ptr<dec_session> owner = std::make_unique<dec_session>();
  dec_session& s = *owner;
  std::unique_ptr<dec_session> staging;  // where a moved session was parsed
  struct free_block {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, free_block> old_record;  // where a moved session's record was parsed
  std::vector<uint16_t> ir = std::vector<uint16_t>(IR_TIME_CAPACITY);
  uint16_t count = 0;
  std::string messages;
  bool reference = false;  // pressed by the reference model

  press_run() {
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
  }
  ~press_run() { (void)session_close(s); }
  press_run(const press_run&) = delete;
  press_run& operator=(const press_run&) = delete;

  // The open's messages are left out: only those of the presses are compared. With moved, the
  // bytes are parsed in another block, copied into this one, and the other block overwritten.
  [[nodiscard]] bool open(const std::vector<uint8_t>& bytes, bool moved = false) {
    if (moved) staging = std::make_unique<dec_session>();
    dec_session& target = moved ? *staging : s;
    target.diag = DIAG_FILE;
    target.diag_file = log.file;
    const uint8_t r = session_open_binary(target, REMOTE_CATEGORY_AC, 1, bytes.data(),
                                          uint16_t(std::min<size_t>(bytes.size(), 0xFFFF)));
    if (moved) {
      s = *staging;  // what the staging block allocated is this session's now
      // Kept, overwritten, for as long as this session: what still reads it reads 0xA5 bytes.
      std::memset(static_cast<void*>(staging.get()), 0xA5, sizeof(dec_session));
      // The record moves too, and its old block is overwritten alike.
      if (s.ac != nullptr) {
        void* record = std::malloc(sizeof(ac_profile));
        std::memcpy(record, static_cast<const void*>(s.ac), sizeof(ac_profile));
        old_record.reset(s.ac);
        std::memset(static_cast<void*>(s.ac), 0xA5, sizeof(ac_profile));
        s.ac = static_cast<ac_profile*>(record);
      }
    }
    (void)log.take();
    return r == DEC_OK;
  }
  void keep(uint8_t mask) { reference = (mask & KEEP_ALL) == KEEP_NONE; }
  void run(const press& k, const std::vector<uint16_t>& fill) {
    std::memcpy(ir.data(), fill.data(), IR_TIME_CAPACITY * sizeof(uint16_t));
    uint16_t* const out = k.null_ir ? nullptr : ir.data();
    const ac_status* const st = k.null_status ? nullptr : &k.st;
    count =
        reference ? reference_session_decode(s, k.key, out, st) : session_decode(s, k.key, out, st);
    messages = log.take();
  }
};

std::string describe(const press& k) {
  char text[200];
  std::snprintf(
      text, sizeof text, "key %d, power %u temp %u mode %u wind_dir %u wind_speed %u change %u%s%s",
      int(k.key), unsigned(k.st.power), unsigned(k.st.temp), unsigned(k.st.mode),
      unsigned(k.st.wind_dir), unsigned(k.st.wind_speed), unsigned(k.st.change_wind_direction),
      k.null_status ? ", no status" : "", k.null_ir ? ", no array" : "");
  return text;
}

// Everything a press leaves behind, the plain run's against the prepared one's.
testing::AssertionResult same_outcome(const press_run& plain, const press_run& prepared) {
  if (plain.count != prepared.count)
    return testing::AssertionFailure()
           << "count " << prepared.count << ", the plain walk's " << plain.count;
  const bool same_array =
      std::memcmp(plain.ir.data(), prepared.ir.data(), IR_TIME_CAPACITY * sizeof(uint16_t)) == 0;
  for (uint32_t i = 0; !same_array && i < IR_TIME_CAPACITY; ++i)
    if (plain.ir[i] != prepared.ir[i])
      return testing::AssertionFailure()
             << "ir_time[" << i << "] " << prepared.ir[i] << ", the plain walk's " << plain.ir[i]
             << " (count " << plain.count << ")";
  if (plain.messages != prepared.messages)
    return testing::AssertionFailure() << "messages\n"
                                       << prepared.messages << "the plain walk's\n"
                                       << plain.messages;
  const dec_session& a = plain.s;
  const dec_session& b = prepared.s;
  if (a.ac_frame_len != b.ac_frame_len || (a.ac_frame == nullptr) != (b.ac_frame == nullptr))
    return testing::AssertionFailure() << "frame buffers differ";
  for (uint32_t i = 0; a.ac_frame != nullptr && i < a.ac_frame_len; ++i)
    if (a.ac_frame[i] != b.ac_frame[i])
      return testing::AssertionFailure() << "frame byte " << i << " " << int(b.ac_frame[i])
                                         << ", the plain walk's " << int(a.ac_frame[i]);
  if (a.ac->wind_dir_position != b.ac->wind_dir_position ||
      a.ac->wind_dir_index != b.ac->wind_dir_index)
    return testing::AssertionFailure()
           << "wind direction position " << int(b.ac->wind_dir_position) << " index "
           << int(b.ac->wind_dir_index) << ", the plain walk's " << int(a.ac->wind_dir_position)
           << " index " << int(a.ac->wind_dir_index);
  if (a.ac->time_count != b.ac->time_count ||
      a.ac->change_wind_direction != b.ac->change_wind_direction)
    return testing::AssertionFailure() << "time_count or change_wind_direction differ";
  return testing::AssertionSuccess();
}

// Recognition of a press works on a copy of the session and runs the checksum rules over frames
// of its own: the answers must not depend on the prepared forms either.
testing::AssertionResult same_recognition(const press_run& plain, const press_run& prepared) {
  if (plain.count == 0) return testing::AssertionSuccess();
  std::vector<uint32_t> capture(plain.ir.begin(), plain.ir.begin() + plain.count);
  capture.push_back(100000);  // the gap after the press
  tolvane_recognition a{};
  tolvane_recognition b{};
  const uint8_t ra =
      session_recognize(plain.s, capture.data(), uint32_t(capture.size()), nullptr, &a);
  const uint8_t rb =
      session_recognize(prepared.s, capture.data(), uint32_t(capture.size()), nullptr, &b);
  bool same = ra == rb && a.result == b.result && a.kind == b.kind &&
              a.match_count == b.match_count && a.frames == b.frames &&
              a.cut_frames == b.cut_frames && a.more_matches == b.more_matches &&
              a.mark_excess_us == b.mark_excess_us;
  for (uint32_t i = 0; same && i < a.match_count && i < TOLVANE_RECOGNIZE_MAX_MATCHES; ++i) {
    const tolvane_match& x = a.matches[i];
    const tolvane_match& y = b.matches[i];
    same = x.key_count == y.key_count && std::memcmp(x.keys, y.keys, sizeof x.keys) == 0 &&
           x.toggle == y.toggle && x.function == y.function && x.power == y.power &&
           x.mode == y.mode && x.temp == y.temp && x.wind_speed == y.wind_speed &&
           x.swing == y.swing && x.wind_position == y.wind_position &&
           x.unmodelled_bits == y.unmodelled_bits && x.frames == y.frames &&
           x.first_frame == y.first_frame && x.max_deviation_us == y.max_deviation_us;
  }
  if (same) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "recognition of the press differs (result " << int(rb)
                                     << ", the plain walk's " << int(ra) << ")";
}

[[nodiscard]] ac_status valid_status(lcg& r) {
  ac_status st{};
  st.power = r.one_in(4) ? 1 : 0;
  st.temp = r.next(15);
  st.mode = r.next(5);
  st.wind_dir = r.next(2);
  st.wind_speed = r.next(4);
  st.change_wind_direction = uint8_t(r.next(2));
  for (uint8_t& b : st.reserved) b = uint8_t(r.next(256));
  return st;
}

// One field past its values: the first value out, or the largest.
[[nodiscard]] ac_status invalid_status(lcg& r) {
  ac_status st = valid_status(r);
  const bool largest = r.one_in(2);
  switch (r.next(6)) {
    case 0:
      st.power = largest ? 0xFFFFFFFFu : 2;
      break;
    case 1:
      st.temp = largest ? 0xFFFFFFFFu : 15;
      break;
    case 2:
      st.mode = largest ? 0xFFFFFFFFu : 5;
      break;
    case 3:
      st.wind_dir = largest ? 0xFFFFFFFFu : 2;
      break;
    case 4:
      st.wind_speed = largest ? 0xFFFFFFFFu : 4;
      break;
    default:
      st.change_wind_direction = largest ? 0xFF : 2;
      break;
  }
  return st;
}

// The presses every binary gets: every key code (0 to 13, and some past them) with a spread of
// states that brings round every mode, temperature, wind speed and power; states with one field
// out of range; runs of the wind-fix key long enough for the position to come back to 1, with
// swing presses, presses that hold the position and other keys between them; presses without a
// state or an array.
std::vector<press> press_sequence(uint32_t seed, uint32_t swing_count) {
  lcg r{seed * 2654435761u + 17};
  std::vector<press> out;
  auto add = [&](uint8_t key, const ac_status& st) { out.push_back(press{key, st, false, false}); };
  uint32_t spread = r.next(60);
  for (uint32_t key = 0; key < 14; ++key) {
    for (uint32_t j = 0; j < 4; ++j, ++spread) {
      ac_status st = valid_status(r);
      st.mode = spread % 5;
      st.temp = spread % 15;
      st.wind_speed = spread % 4;
      st.power = spread % 7 == 6 ? 1 : 0;
      add(uint8_t(key), st);
    }
  }
  for (uint8_t key : {14, 15, 23, 200, 255}) add(key, valid_status(r));
  for (uint32_t i = 0; i < 12; ++i) add(uint8_t(r.next(14)), invalid_status(r));

  // The wind-direction positions. With change_wind_direction 1 the wind-fix key steps through
  // positions 1 to swing_count - 1 and comes back to 1; other keys send the position in use.
  const uint32_t run = std::min<uint32_t>(swing_count, 260) + 2;
  for (uint32_t round = 0; round < 2; ++round) {
    ac_status st = valid_status(r);
    st.power = 0;
    st.change_wind_direction = 1;
    add(AC_KEY_SWING, st);
    for (uint32_t i = 0; i < run; ++i) {
      add(AC_KEY_WIND_FIX, st);
      if (r.one_in(5)) add(uint8_t(r.next(10)), st);  // other keys do not step
    }
    st.change_wind_direction = 0;
    add(AC_KEY_WIND_FIX, st);
    add(AC_KEY_WIND_FIX, st);
    add(uint8_t(r.next(10)), st);
    add(AC_KEY_SWING, st);
    add(AC_KEY_WIND_FIX, st);  // holds the position the swing key left behind
    st.change_wind_direction = 1;
    add(AC_KEY_WIND_FIX, st);
  }
  for (uint32_t i = 0; i < 24; ++i) add(uint8_t(r.next(16)), valid_status(r));
  press no_status{AC_KEY_POWER, valid_status(r), true, false};
  press no_array{uint8_t(r.next(12)), valid_status(r), false, true};
  out.push_back(no_status);
  out.push_back(no_array);
  add(AC_KEY_POWER, valid_status(r));
  return out;
}

// The contents the output arrays get before a press: two patterns, taken in turn, so that an
// element a press leaves alone still holds what the one before it left there.
const std::vector<uint16_t>& fill_pattern(size_t which) {
  static const std::array<std::vector<uint16_t>, 2> patterns = [] {
    std::vector<uint16_t> a(IR_TIME_CAPACITY);
    std::vector<uint16_t> b(IR_TIME_CAPACITY);
    for (uint32_t i = 0; i < IR_TIME_CAPACITY; ++i) {
      a[i] = uint16_t(0xA55A ^ (i * 40503u));
      b[i] = uint16_t(0x1234 + i * 7919u);
    }
    return std::array<std::vector<uint16_t>, 2>{a, b};
  }();
  return patterns[which];
}

// Totals over a test.
struct tally {
  uint32_t binaries = 0;
  uint32_t presses = 0;    // comparisons of one press, prepared against plain
  uint32_t produced = 0;   // of them, presses that yielded durations
  uint32_t ready[3] = {};  // binaries whose parse left edits, checksums, layout ready
  uint32_t any_ready = 0;
  // What the loaded binaries hold and what their presses ran into, so that a generator that
  // stopped making some shape is noticed: binaries with each of them (presses for the last).
  struct {
    uint32_t pair_tables, bit_tables, both_tables, delta_temps, function_pairs, function_bits;
    uint32_t checksum_type[9];  // binaries with a rule of type 1 to 8
    uint32_t solo, disabled_mode, fixed_setting, banned_values;
    uint32_t delay_at_end, delays_at_one_byte, delay_outside, bit_counts, wide_bytes;
    uint32_t bit_counts_out_of_order, bit_counts_full, repeats, lsb_first, no_end_mark;
    uint32_t many_positions, no_positions, pairs_outside, fields_outside, long_frames;
    uint32_t presses_too_long;
  } has{};
};

// Whether an edit list of pairs or triples reaches outside the frame or the format.
[[nodiscard]] bool strays(const edit_list& l, uint8_t frame_len, bool bit_fields) {
  const uint32_t size = bit_fields ? 3 : 2;
  if (l.len % size != 0) return true;
  for (uint32_t i = 0; i + size <= l.len; i += size) {
    if (!bit_fields && l.data[i] >= frame_len) return true;
    if (bit_fields) {
      const uint32_t s = l.data[i];
      const uint32_t e = l.data[i + 1];
      if (e == 0 || s >= e || e - s > 8 || (e - 1) / 8 >= frame_len || (e - 1) / 8 - s / 8 > 1)
        return true;
    }
  }
  return false;
}

void note_shapes(const dec_session& s, tally& t) {
  const ac_profile& p = *s.ac;
  auto& h = t.has;
  const uint8_t n = s.ac_frame_len;
  const bool pairs = p.power_table.len != 0 || p.mode_table.len != 0 ||
                     p.wind_speed_table.len != 0 || p.temp_table.len != 0 || p.swing_table.len != 0;
  const bool bits = p.mode_bit_table.len != 0 || p.wind_speed_bit_table.len != 0 ||
                    p.temp_bit_table.len != 0 || p.swing_bit_table.len != 0;
  h.pair_tables += pairs;
  h.bit_tables += bits;
  h.both_tables += (p.mode_table.len != 0 && p.mode_bit_table.len != 0) ||
                   (p.temp_table.len != 0 && p.temp_bit_table.len != 0);
  h.delta_temps += (p.temp_table.len != 0 && p.temp_table.form == 0) ||
                   (p.temp_bit_table.len != 0 && p.temp_bit_table.form == 0);
  h.function_pairs += p.function_code_table.len != 0;
  h.function_bits += p.function_code_bit_table.len != 0;
  bool type_seen[9] = {};
  for (uint32_t i = 0; p.checksum_table.rules != nullptr && i < p.checksum_table.count; ++i)
    if (p.checksum_table.rules[i].type <= 8) type_seen[p.checksum_table.rules[i].type] = true;
  for (uint32_t type = 1; type <= 8; ++type) h.checksum_type[type] += type_seen[type];
  h.solo += p.solo_mask != 0;
  bool disabled = false, fixed = false, banned = false;
  for (const mode_limit& l : p.mode_limits) {
    disabled |= l.enabled != 1;
    fixed |= l.speed_fixed != 0 || l.temp_fixed != 0;
    banned |= l.banned_speed_cnt != 0 || l.banned_temp_cnt != 0;
  }
  h.disabled_mode += disabled;
  h.fixed_setting += fixed;
  h.banned_values += banned;
  bool at_end = false, twice = false, outside = false;
  const uint32_t delays = std::min<uint32_t>(p.delay_code_count, AC_DELAY_CODE_MAX);
  for (uint32_t i = 0; i < delays; ++i) {
    const int pos = p.delay_codes[i].position;
    at_end |= pos == -1;
    outside |= pos < -1 || pos >= n;
    for (uint32_t j = 0; j < i; ++j) twice |= pos >= 0 && p.delay_codes[j].position == pos;
  }
  h.delay_at_end += at_end;
  h.delays_at_one_byte += twice;
  h.delay_outside += outside;
  const uint32_t counts = std::min<uint32_t>(p.bit_num_cnt, MAX_BITNUM);
  bool wide = false, unordered = false;
  for (uint32_t i = 0; i < counts; ++i) {
    wide |= uint8_t(p.bit_num[i].bits) > 8;
    unordered |= i != 0 && p.bit_num[i].position < p.bit_num[i - 1].position;
  }
  h.bit_counts += counts != 0;
  h.wide_bytes += wide;
  h.bit_counts_out_of_order += unordered;
  h.bit_counts_full += p.bit_num_cnt == MAX_BITNUM;  // the parse keeps the first 16
  h.repeats += p.repeat_count >= 2;
  h.lsb_first += p.bit_order != 0;
  h.no_end_mark += p.skip_end_mark != 0;
  h.many_positions += p.swing_type == 1 && p.swing_count > 2;
  h.no_positions += p.swing_type == 1 && p.swing_count == 0;
  bool pair_out = false, field_out = false;
  for (const edit_list& l : p.mode_table.entry) pair_out |= strays(l, n, false);
  for (const edit_list& l : p.power_table.entry) pair_out |= strays(l, n, false);
  for (const edit_list& l : p.mode_bit_table.entry) field_out |= strays(l, n, true);
  for (const edit_list& l : p.temp_bit_table.entry) field_out |= strays(l, n, true);
  for (const edit_list& l : p.wind_speed_bit_table.entry) field_out |= strays(l, n, true);
  h.pairs_outside += pair_out;
  h.fields_outside += field_out;
  h.long_frames += n > 40;
}

// Opens the bytes in a session pressed by the reference model and in a session pressed from its
// plan, plus one that was parsed elsewhere and copied, presses the sequence on all of them and
// compares each with the reference after every press. False when the bytes do not load.
bool compare_presses(const std::vector<uint8_t>& bytes, uint32_t seed, tally& t,
                     bool recognise = true) {
  press_run plain;
  if (!plain.open(bytes)) return false;
  const uint8_t made = ready_mask(*plain.s.ac);
  plain.keep(KEEP_NONE);

  std::vector<std::unique_ptr<press_run>> runs;
  EXPECT_EQ(made, KEEP_ALL) << "every parse makes the whole plan";
  const std::vector<uint8_t> masks = {KEEP_ALL, KEEP_ALL | MOVED};
  for (uint8_t mask : masks) {
    runs.push_back(std::make_unique<press_run>());
    EXPECT_TRUE(runs.back()->open(bytes, (mask & MOVED) != 0)) << "the same bytes opened once";
    EXPECT_EQ(ready_mask(*runs.back()->s.ac), made) << "two parses of the same bytes";
    runs.back()->keep(mask);
  }

  ++t.binaries;
  note_shapes(plain.s, t);
  for (uint32_t piece = 0; piece < 3; ++piece) t.ready[piece] += (made >> piece) & 1u;
  t.any_ready += made != 0;

  const std::vector<press> presses = press_sequence(seed, plain.s.ac->swing_count);
  for (size_t n = 0; n < presses.size(); ++n) {
    const press& k = presses[n];
    const std::vector<uint16_t>& fill = fill_pattern(n % 2);
    plain.run(k, fill);
    // Every session is pressed and compared before a difference is reported, so that the report
    // names each set of prepared forms that goes wrong, and with it the piece at fault.
    std::string differences;
    const bool recognised = recognise && (n == 0 || (k.key == AC_KEY_WIND_FIX && n % 16 == 5));
    for (size_t v = 0; v < runs.size(); ++v) {
      runs[v]->run(k, fill);
      testing::AssertionResult same = same_outcome(plain, *runs[v]);
      // The first press, and some wind-fix presses, are also recognised.
      if (same && recognised) same = same_recognition(plain, *runs[v]);
      if (!same) differences += "\n  with " + mask_name(masks[v]) + ": " + same.message();
      ++t.presses;
      t.produced += plain.count != 0;
      t.has.presses_too_long += plain.messages.find("time index exceeded") != std::string::npos;
    }
    if (!differences.empty()) {
      ADD_FAILURE() << "press " << n << " (" << describe(k) << ")" << differences;
      return true;
    }
  }
  return true;
}

// ---- Generated binaries ----

std::string hex_of(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

// Segments of a setting table: each a length byte and its bytes.
std::vector<uint8_t> segments(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) {
    out.push_back(uint8_t(p.size()));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The shape of one generated binary: its frame length, and whether it keeps to the shapes real
// binaries have (every edit and rule inside the frame and the format) or strays anywhere.
struct shape {
  lcg& r;
  uint32_t frame_len;
  bool tame;

  // A frame byte position: inside the frame, or (untamed, now and then) anywhere.
  uint8_t position() {
    if (frame_len == 0 || (!tame && r.one_in(8))) return uint8_t(r.next(256));
    if (!tame && r.one_in(10)) return uint8_t(frame_len + r.next(3));
    return uint8_t(r.next(frame_len));
  }
  uint8_t value() { return uint8_t(r.next(256)); }

  // (position, value) pairs; untamed lists are now and then of odd length.
  std::vector<uint8_t> pairs(uint32_t max_edits = 3) {
    std::vector<uint8_t> out;
    const uint32_t n = r.range(1, max_edits);
    for (uint32_t i = 0; i < n; ++i) {
      out.push_back(position());
      out.push_back(value());
    }
    if (!tame && r.one_in(12)) out.push_back(value());
    return out;
  }

  // A bit field inside the format and the frame: one byte, or two neighbouring ones.
  void field(uint32_t& start, uint32_t& end) {
    const uint32_t b = frame_len == 0 ? 0 : r.next(frame_len);
    const uint32_t width = r.range(1, 8);
    const bool two = b + 1 < frame_len && r.one_in(3);
    const uint32_t first = two ? 8 * b + 8 - r.range(1, width) : 8 * b + r.next(9 - width);
    // Bit numbers are one byte: a field can end at bit 255 at most, so in a frame of more than
    // 31 bytes the fields keep to the first bits.
    const uint32_t over = first + width > 255 ? first + width - 255 : 0;
    start = first - over;
    end = first + width - over;
  }
  // (start, end, value) triples: valid fields, and (untamed) an end bit of 0, fields wider than
  // 8 bits or over three bytes, fields past the frame, a start after the end, odd lengths.
  std::vector<uint8_t> triples(uint32_t max_edits = 3) {
    std::vector<uint8_t> out;
    const uint32_t n = r.range(1, max_edits);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t s = 0;
      uint32_t e = 0;
      field(s, e);
      if (!tame && r.one_in(6)) {
        switch (r.next(6)) {
          case 0:
            e = 0;
            break;
          case 1:
            e = std::min<uint32_t>(s + 9 + r.next(6), 255);
            break;
          case 2:
            s = (s / 8) * 8 + 7;
            e = std::min<uint32_t>(s + 10, 255);  // three bytes
            break;
          case 3:
            s = 8 * frame_len + r.next(8);
            e = s + 1 + r.next(4);
            break;
          case 4:
            std::swap(s, e);
            break;
          default:
            s = r.next(256);
            e = r.next(256);
            break;
        }
      }
      out.push_back(uint8_t(s));
      out.push_back(uint8_t(e));
      out.push_back(value());
    }
    if (!tame && r.one_in(12)) out.push_back(value());
    return out;
  }
  std::vector<uint8_t> edits(bool bit_fields, uint32_t max_edits = 3) {
    return bit_fields ? triples(max_edits) : pairs(max_edits);
  }

  // A table of n entries: every entry (some empty), sometimes fewer or more segments, and
  // (untamed) a last length byte that claims more than the value holds.
  std::string table(uint32_t n, bool bit_fields) {
    std::vector<std::vector<uint8_t>> parts;
    uint32_t count = n;
    if (!tame && r.one_in(6)) count = r.next(n + 3);
    for (uint32_t i = 0; i < count; ++i)
      parts.push_back(r.one_in(tame ? 30 : 8) ? std::vector<uint8_t>{} : edits(bit_fields));
    std::vector<uint8_t> bytes = segments(parts);
    if (!tame && r.one_in(15) && !bytes.empty()) bytes.push_back(uint8_t(5 + r.next(40)));
    std::string text = hex_of(bytes);
    if (!tame && r.one_in(20)) text += "7";  // a lone last character
    return text;
  }

  // A temperature table: the delta form (one segment whose steps are multiplied by the index)
  // or the table form of 15 entries.
  std::string temperature(bool bit_fields) {
    if (r.one_in(2)) return hex_of(segments({edits(bit_fields, 2)}));
    return table(AC_TEMP_COUNT, bit_fields);
  }

  // Function codes: a length byte, the function id and its edits; every function, or some, and
  // (untamed) ids outside 1 to 7.
  std::string function_codes(bool bit_fields) {
    std::vector<uint8_t> bytes;
    const uint32_t n = r.range(1, 7);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t id = uint8_t(r.one_in(2) ? i + 1 : r.range(1, 7));
      if (!tame && r.one_in(10)) id = uint8_t(r.one_in(2) ? 0 : r.range(8, 255));
      std::vector<uint8_t> e = r.one_in(10) ? std::vector<uint8_t>{} : edits(bit_fields, 2);
      bytes.push_back(uint8_t(e.size() + 1));
      bytes.push_back(id);
      bytes.insert(bytes.end(), e.begin(), e.end());
    }
    return hex_of(bytes);
  }

  // One checksum rule of type 1 to 8, as the binary writes it.
  std::vector<uint8_t> checksum_rule(uint8_t type) {
    const uint32_t nibbles = 2 * frame_len;
    std::vector<uint8_t> b = {0, type};
    auto nibble = [&] {
      if (nibbles == 0 || (!tame && r.one_in(10))) return uint8_t(r.next(256));
      return uint8_t(r.next(nibbles));
    };
    if (type <= CK_SUM_NIBBLES_INV) {
      const uint32_t n = std::max<uint32_t>(frame_len, 1);
      uint32_t start = r.next(n);
      uint32_t end = r.range(start, n);
      uint32_t target = r.next(n);
      if (!tame && r.one_in(6)) {
        switch (r.next(4)) {
          case 0:
            std::swap(start, end);  // an empty range
            break;
          case 1:
            end = frame_len + 1 + r.next(4);
            break;
          case 2:
            target = frame_len + r.next(4);
            break;
          default:
            start = end;
            break;
        }
      }
      b.push_back(uint8_t(start));
      b.push_back(uint8_t(end));
      b.push_back(uint8_t(target));
      if (r.one_in(2)) b.push_back(value());               // the addend
      if (!tame && r.one_in(15)) b.resize(2 + r.next(3));  // too short for its type
    } else {
      b.push_back(nibble());  // target
      b.push_back(value());   // addend
      const uint32_t count = tame ? r.range(1, 16) : r.next(20);
      for (uint32_t i = 0; i < count; ++i) b.push_back(nibble());
    }
    b[0] = uint8_t(b.size() - 1);
    return b;
  }
  // Rules of every type separated by "|", kept under the 255 characters the tag allows; now and
  // then (untamed) a malformed one (a wrong length byte, a type outside 1 to 8), which refuses
  // the binary.
  std::string checksums() {
    std::string text;
    const uint32_t n = r.range(1, tame ? 2 : 4);
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<uint8_t> rule = checksum_rule(uint8_t(r.range(1, 8)));
      if (!tame && r.one_in(40)) rule[1] = uint8_t(r.one_in(2) ? 0 : r.range(9, 255));
      if (!tame && r.one_in(40)) rule[0] = uint8_t(rule[0] + 1);
      const std::string piece = hex_of(rule);
      if (text.size() + piece.size() + 1 > AC_CHECKSUM_TEXT_MAX) break;
      if (!text.empty()) text += "|";
      text += piece;
    }
    return text;
  }
};

std::string number_list(lcg& r, uint32_t n, uint32_t lo, uint32_t hi, char sep = ',') {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    if (i != 0) out += sep;
    out += std::to_string(r.range(lo, hi));
  }
  return out;
}

// A mode limit: disabled, a fixed speed or temperature (either case), banned speeds and banned
// temperatures (in and out of their values), empty items, or nothing.
std::string mode_limit(lcg& r, bool tame) {
  std::string items[] = {
      "S",
      "T",
      "s",
      "t",
      "S&" + number_list(r, r.range(1, tame ? 2 : 6), 0, tame ? 3 : 9),
      "T&" + number_list(r, r.range(1, tame ? 3 : 17), tame ? 16 : 10, tame ? 30 : 40),
      "x&" + number_list(r, r.range(1, 3), 16, 30),
      "",
      "S&",
      "T&99999999999"};
  const uint32_t pool = tame ? 6 : 10;
  std::string out;
  const uint32_t n = r.range(1, 3);
  for (uint32_t i = 0; i < n; ++i) {
    if (i != 0) out += "|";
    out += items[r.next(pool)];
  }
  return out;
}

// A status-typed binary from a seed, every tag present or absent, most of them loading. With
// tame set, its tables keep to the shapes real binaries have (the shapes the prepared forms are
// made for); the others stray into everything the plain walks skip or refuse.
std::vector<uint8_t> generated_binary(uint32_t seed, bool tame) {
  lcg r{seed * 747796405u + 2891336453u};
  ac_binary_builder b;

  uint32_t n = r.range(4, 24);
  if (r.one_in(4)) n = r.range(25, 40);
  if (!tame && r.one_in(12)) n = r.range(41, 130);
  if (!tame && r.one_in(30)) n = r.range(200, 255);
  if (!tame && r.one_in(40)) n = r.range(1, 3);
  shape sh{r, n, tame};

  // The default code: a count byte and the frame; now and then it claims more than it holds,
  // has a lone last character, or is empty.
  std::vector<uint8_t> frame(n);
  for (uint8_t& byte : frame) byte = sh.value();
  std::string code = hex_of({uint8_t(n)}) + hex_of(frame);
  if (!tame && r.one_in(15)) code = hex_of({uint8_t(n + 1 + r.next(20))}) + hex_of(frame);
  if (!tame && r.one_in(20)) code += "A";
  if (!tame && r.one_in(40)) code = "00";
  b.tag(AC_TAG_DEFAULT_CODE, code);

  // Lead-in, symbols, bit order, end mark.
  if (!r.one_in(5)) b.tag(AC_TAG_BOOT_CODE, number_list(r, r.range(1, tame ? 4 : 19), 0, 12000));
  if (!r.one_in(tame ? 40 : 10)) {
    b.tag(AC_TAG_ZERO,
          std::to_string(r.range(100, 1200)) + "," + std::to_string(r.range(100, 1200)));
    b.tag(AC_TAG_ONE,
          std::to_string(r.range(100, 1200)) + "," + std::to_string(r.range(900, 3000)));
    if (!tame && r.one_in(10)) b.tag(AC_TAG_ONE, std::to_string(r.range(100, 1200)));  // no space
  }
  if (!r.one_in(3)) {
    const char* orders[] = {"0", "1", "256", "7", " 1", "x"};
    b.tag(AC_TAG_BIT_ORDER, orders[r.next(tame ? 2 : 6)]);
  }
  if (r.one_in(3)) {
    const char* marks[] = {"0", "1", "2", "-1"};
    b.tag(AC_TAG_END_MARK, marks[r.next(tame ? 2 : 4)]);
  }
  if (r.one_in(6)) b.tag(AC_TAG_SPARE_NUMBER, std::to_string(r.next(100000)));

  // Delay codes: after any byte, several after one byte, position -1, positions outside the
  // frame, more than 16 codes and more than 8 durations.
  if (r.one_in(3)) {
    std::string text;
    const uint32_t codes = r.range(1, tame ? 3 : 18);
    int last = -2;
    for (uint32_t i = 0; i < codes; ++i) {
      int pos = int(r.next(std::max<uint32_t>(n, 1)));
      if (r.one_in(4)) pos = -1;
      if (r.one_in(5) && last != -2) pos = last;  // another one after the same byte
      if (!tame && r.one_in(8)) pos = int(n + r.next(5)) - (r.one_in(2) ? 0 : 3 + int(n));
      last = pos;
      if (i != 0) text += "|";
      text += std::to_string(pos) + "&" + number_list(r, r.range(1, tame ? 2 : 10), 0, 30000);
    }
    if (!tame && r.one_in(10)) text += "|";  // an empty segment
    b.tag(AC_TAG_DELAY_CODE, text);
  }

  // Bytes of other than 8 bits: in ascending order or not, -1 for the last byte, 0 to 20 bits,
  // more entries than the table holds.
  if (r.one_in(3)) {
    std::string text;
    const uint32_t entries = r.range(1, tame ? 3 : 20);
    std::vector<int> positions;
    for (uint32_t i = 0; i < entries; ++i)
      positions.push_back(int(r.next(std::max<uint32_t>(n, 1))));
    if (tame || !r.one_in(3)) std::sort(positions.begin(), positions.end());
    if (r.one_in(3)) positions.back() = -1;
    if (!tame && r.one_in(6)) positions.front() = int(n + r.next(4));
    for (uint32_t i = 0; i < entries; ++i) {
      if (i != 0) text += "|";
      const uint32_t bits = tame ? r.range(1, 8) : r.one_in(4) ? r.range(9, 20) : r.next(9);
      text += std::to_string(positions[i]) + "&" + std::to_string(bits);
    }
    b.tag(AC_TAG_BIT_NUM, text);
  }

  // Repeats, including presses too long for the array.
  if (r.one_in(3)) {
    const char* repeats[] = {"2", "3", "0", "1", "7", "40", "65535", "abc"};
    b.tag(AC_TAG_REPEAT, repeats[r.next(tame ? 2 : 8)]);
  }

  // The setting tables, each as pairs or as bit fields (sometimes both: the pairs win).
  const bool bits_first = r.one_in(2);
  auto setting = [&](uint16_t pair_tag, uint16_t bit_tag, uint32_t entries) {
    if (r.one_in(5)) return;
    const bool both = !tame && r.one_in(8);
    const bool bit_fields = bits_first ? !r.one_in(4) : r.one_in(4);
    if (both || !bit_fields) b.tag(pair_tag, sh.table(entries, false));
    if (both || bit_fields) b.tag(bit_tag, sh.table(entries, true));
  };
  if (!r.one_in(5)) b.tag(AC_TAG_POWER, sh.table(AC_POWER_COUNT, false));
  setting(AC_TAG_MODE, AC_TAG_MODE_BITS, AC_MODE_COUNT);
  setting(AC_TAG_WIND_SPEED, AC_TAG_WIND_SPEED_BITS, AC_WIND_SPEED_COUNT);
  if (!r.one_in(5)) {
    const bool bit_fields = bits_first ? !r.one_in(4) : r.one_in(4);
    b.tag(bit_fields ? AC_TAG_TEMP_BITS : AC_TAG_TEMP, sh.temperature(bit_fields));
    if (!tame && r.one_in(8))
      b.tag(bit_fields ? AC_TAG_TEMP : AC_TAG_TEMP_BITS, sh.temperature(!bit_fields));
  }

  // The wind-direction positions and their table.
  uint32_t positions = 2;
  const uint32_t info = r.next(tame ? 3 : 10);
  if (info == 1) {
    positions = r.range(2, 8);
    b.tag(AC_TAG_SWING_INFO, number_list(r, positions, 0, 9));
  } else if (info == 2) {
    positions = r.range(9, 20);
    b.tag(AC_TAG_SWING_INFO, number_list(r, positions, 0, 9));
  } else if (info >= 3 && info <= 5) {
    const char* singles[] = {"0", "1", "x"};
    b.tag(AC_TAG_SWING_INFO, singles[info - 3]);
  } else if (info == 6) {
    // The count is one byte: 254 commas give 255 positions, 255 commas wrap it to 0.
    positions = r.one_in(2) ? 256 : 255;
    b.tag(AC_TAG_SWING_INFO, std::string(positions - 1, ','));
  }
  if (!r.one_in(6)) {
    const bool bit_fields = bits_first ? !r.one_in(4) : r.one_in(4);
    const uint32_t entries = std::min<uint32_t>(positions, 40);
    b.tag(bit_fields ? AC_TAG_SWING_BITS : AC_TAG_SWING, sh.table(entries, bit_fields));
  }

  // Function codes in either table or both, checksums, solo functions, mode limits.
  if (!r.one_in(4)) {
    const bool bit_fields = bits_first ? !r.one_in(4) : r.one_in(4);
    b.tag(bit_fields ? AC_TAG_FUNCTION_CODE_BITS : AC_TAG_FUNCTION_CODE,
          sh.function_codes(bit_fields));
    if (r.one_in(8))
      b.tag(bit_fields ? AC_TAG_FUNCTION_CODE : AC_TAG_FUNCTION_CODE_BITS,
            sh.function_codes(!bit_fields));
  }
  if (!r.one_in(4)) b.tag(AC_TAG_CHECKSUM, sh.checksums());
  if (r.one_in(4)) {
    std::vector<uint8_t> solo;
    const uint32_t ids = r.range(1, tame ? 2 : 7);
    solo.push_back(uint8_t(r.one_in(6) ? ids + 2 : ids));  // a count above the ids is cut
    for (uint32_t i = 0; i < ids; ++i) solo.push_back(uint8_t(tame ? r.range(1, 7) : r.next(10)));
    if (!tame && r.one_in(25)) solo.push_back(1);  // 9 bytes: refused
    b.tag(AC_TAG_SOLO_FUNCTION, hex_of(solo));
  }
  for (uint16_t tag = AC_TAG_MODE_LIMIT_0; tag <= AC_TAG_MODE_LIMIT_4; ++tag) {
    if (!r.one_in(4)) continue;
    b.tag(tag, r.one_in(6) ? std::string("NA") : mode_limit(r, tame));
  }
  return b.build();
}

// Random changes to a binary's bytes: mostly to its values (hex digits, separators, digits,
// anything), now and then to its directory, or a cut.
std::vector<uint8_t> mutated(std::vector<uint8_t> bytes, uint32_t seed) {
  lcg r{seed * 2246822519u + 3266489917u};
  const char alphabet[] = "0123456789ABCDEFabcdef,|&-";
  const uint32_t changes = r.range(1, 4);
  for (uint32_t i = 0; i < changes && bytes.size() > TAG_AREA_START; ++i) {
    const bool directory = r.one_in(12);
    const size_t at = directory ? 1 + r.next(TAG_AREA_START - 1)
                                : TAG_AREA_START + r.next(uint32_t(bytes.size() - TAG_AREA_START));
    if (r.one_in(3))
      bytes[at] = uint8_t(r.next(256));
    else
      bytes[at] = uint8_t(alphabet[r.next(sizeof alphabet - 1)]);
  }
  if (r.one_in(10)) bytes.resize(TAG_AREA_START + r.next(uint32_t(bytes.size() - TAG_AREA_START)));
  return bytes;
}

// ---- Binaries on disk ----

// Every file of the directories that loads as an air-conditioner binary, in name order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ac_binaries_on_disk() {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (const char* dir :
       {"samples", "bench/corpus", "fuzz/corpus", "tests/regressions", "tests/malformed"}) {
    const fs::path root = fs::path(TOLVANE_SOURCE_DIR) / dir;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      const std::string ext = f.extension().string();
      if (ext == ".json" || ext == ".txt" || ext == ".cpp" || ext == ".sh" || ext == ".md")
        continue;
      std::vector<uint8_t> bytes = read_bytes(f.string());
      if (bytes.size() > 0xFFFF) continue;
      press_run probe;
      if (probe.open(bytes))
        out.emplace_back(std::string(dir) + "/" + f.filename().string(), bytes);
    }
  }
  return out;
}

void print(const char* what, const tally& t) {
  std::printf(
      "%s: %u binaries, %u presses compared (%u with durations); prepared edits on %u, "
      "checksums on %u, layout on %u, any on %u\n",
      what, t.binaries, t.presses, t.produced, t.ready[0], t.ready[1], t.ready[2], t.any_ready);
}

// Each shape the generator is to make, with the number of loaded binaries that have it.
std::vector<std::pair<std::string, uint32_t>> shapes_of(const tally& t) {
  const auto& h = t.has;
  std::vector<std::pair<std::string, uint32_t>> out = {
      {"pair tables", h.pair_tables},
      {"bit-field tables", h.bit_tables},
      {"pair and bit-field tables of one setting", h.both_tables},
      {"temperature steps (delta form)", h.delta_temps},
      {"function codes as pairs", h.function_pairs},
      {"function codes as bit fields", h.function_bits},
      {"solo functions", h.solo},
      {"a disabled mode", h.disabled_mode},
      {"a fixed speed or temperature", h.fixed_setting},
      {"banned speeds or temperatures", h.banned_values},
      {"a delay code after the end mark", h.delay_at_end},
      {"two delay codes after one byte", h.delays_at_one_byte},
      {"a delay code outside the frame", h.delay_outside},
      {"bit counts", h.bit_counts},
      {"bytes of more than 8 bits", h.wide_bytes},
      {"bit counts out of order", h.bit_counts_out_of_order},
      {"a full bit-count table (16 entries or more given)", h.bit_counts_full},
      {"repeats", h.repeats},
      {"least significant bit first", h.lsb_first},
      {"no end mark", h.no_end_mark},
      {"more than two wind-direction positions", h.many_positions},
      {"a wind-direction count of 0", h.no_positions},
      {"pairs outside the frame or of odd length", h.pairs_outside},
      {"bit fields outside the frame or the format", h.fields_outside},
      {"frames of more than 40 bytes", h.long_frames},
      {"presses too long for the array (presses)", h.presses_too_long},
  };
  for (uint32_t type = 1; type <= 8; ++type)
    out.emplace_back("checksum rules of type " + std::to_string(type), h.checksum_type[type]);
  return out;
}

}  // namespace

// The bundled samples, the benchmark corpus, the fuzz corpus and regressions and the malformed
// corpus: every file that loads as an air conditioner.
TEST(AcPrepared, BinariesOnDiskSendWhatThePlainWalksSend) {
  const auto binaries = ac_binaries_on_disk();
  tally t;
  uint32_t seed = 1;
  for (const auto& [name, bytes] : binaries) {
    SCOPED_TRACE(name);
    const uint32_t before[3] = {t.ready[0], t.ready[1], t.ready[2]};
    EXPECT_TRUE(compare_presses(bytes, seed++, t));
    if (HasFailure()) break;
    // Every binary gets the whole plan; the bundled and benchmark ones are listed.
    if (name.rfind("samples/", 0) == 0 || name.rfind("bench/", 0) == 0) {
      std::printf("  %-31s prepared edits %u, checksums %u, layout %u\n", name.c_str(),
                  t.ready[0] - before[0], t.ready[1] - before[1], t.ready[2] - before[2]);
      for (uint32_t piece = 0; piece < 3; ++piece)
        EXPECT_EQ(t.ready[piece] - before[piece], 1u) << "prepared piece " << piece;
    }
  }
  print("binaries on disk", t);
  if (HasFailure()) return;
  // The samples (2) and the benchmark corpus (6) at least; the fuzz and malformed corpora add
  // their own.
  EXPECT_GE(t.binaries, 40u);
}

// Generated binaries of every shape; most of them load. One in three keeps to the shapes of real
// binaries, which the prepared forms are made for.
constexpr uint32_t GENERATED = 800;

[[nodiscard]] bool keeps_to_real_shapes(uint32_t seed) { return seed % 3 == 0; }

TEST(AcPrepared, GeneratedBinariesSendWhatThePlainWalksSend) {
  tally generated;
  tally tame;
  uint32_t refused = 0;
  for (uint32_t seed = 1; seed <= GENERATED && !HasFailure(); ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const bool is_tame = keeps_to_real_shapes(seed);
    if (!compare_presses(generated_binary(seed, is_tame), seed, is_tame ? tame : generated))
      ++refused;
  }
  print("generated", generated);
  print("generated, real shapes", tame);
  std::printf("generated binaries refused at the open: %u\n", refused);
  if (HasFailure()) return;  // the counts below are cut short

  // Most of them load, and their presses send something often enough for the comparison to mean
  // something.
  EXPECT_GT(generated.binaries + tame.binaries, GENERATED * 8 / 10);
  EXPECT_GT(generated.produced, generated.presses / 4);
  EXPECT_GT(tame.produced, tame.presses / 3);

  // Every shape the generator is for comes up in a few loaded binaries at least.
  for (const auto& [what, count] : shapes_of(generated)) {
    std::printf("  %-52s %u\n", what.c_str(), count);
    EXPECT_GE(count, 3u) << what;
  }

  // Every binary that loads has the whole plan.
  for (uint32_t piece = 0; piece < 3; ++piece) {
    EXPECT_EQ(tame.ready[piece], tame.binaries) << "plan piece " << piece;
    EXPECT_EQ(generated.ready[piece], generated.binaries) << "plan piece " << piece;
  }
}

// Random changes to the bytes of the generated binaries that load: whatever still loads after
// them presses alike with and without its prepared forms.
TEST(AcPrepared, ChangedBytesSendWhatThePlainWalksSend) {
  constexpr uint32_t CHANGES = 2;  // per generated binary that loads
  tally changed;
  for (uint32_t seed = 1; seed <= GENERATED && !HasFailure(); ++seed) {
    const std::vector<uint8_t> bytes = generated_binary(seed, keeps_to_real_shapes(seed));
    press_run probe;
    if (!probe.open(bytes)) continue;
    for (uint32_t m = 0; m < CHANGES && !HasFailure(); ++m) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", change " << m);
      (void)compare_presses(mutated(bytes, seed * 8 + m), seed * 8 + m, changed, false);
    }
  }
  print("changed bytes", changed);
  EXPECT_GT(changed.binaries, GENERATED);
  EXPECT_GT(changed.produced, changed.presses / 5);
}
