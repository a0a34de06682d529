// Fuzz drivers: open, decode every key code, query and close, with the decoder's invariants
// checked after every call.
//
// The invariants, each of which traps when broken:
//   - an open returns 0 or 255, a query 0 or 0xFF, and a decode at most IR_TIME_CAPACITY;
//   - a command-typed decode leaves every element after its count at 0 (it clears the array);
//     a status-typed decode that produced durations leaves every element after them untouched;
//   - a refused call (key code out of range, invalid or missing ac_status, nothing loaded, a
//     query with a bad mode, a null pointer or no air conditioner loaded) yields 0 or 0xFF and
//     writes nothing;
//   - decoding is deterministic: the same command-typed key decoded twice more gives the same
//     durations (the toggle has two states); the same AC key pressed twice with the same state
//     (change_wind_direction 0) gives the same durations, whatever the reserved bytes hold;
//   - the one-call combination equals open, first decode, close;
//   - a binary opened from a file decodes exactly as the same bytes opened from memory;
//   - recognition (of the input read as a capture, and of a decoded press as a receiver gives
//     it) is deterministic, keeps its results inside the record and its fields inside their
//     values (a match counts at least one copy per frame it covers), and is refused without a
//     write when nothing is loaded;
//   - an exact press (the decoded durations, none of them 0, a long gap after them) is one press
//     recognised (one copy, for a command-typed key), whose keys hold the pressed one (or, for an
//     air conditioner, a key that sends the same durations in that state): for a
//     command-typed binary in the toggle phase it was sent in, unless both phases send the
//     same; for an air conditioner with the power it was sent with, unless presses of both
//     powers send the frame;
//   - every press of the plan a binary's open made is the press of the reference model
//     (tests/reference): the same bytes opened twice, one session pressed by the model, give
//     the same count, every element of ir_time and the same messages after each of the same
//     presses (an air conditioner also the same frame bytes and wind-direction position, a
//     command-typed binary the same toggle);
//   - query answers stay inside their sets (modes 0x1F, wind speeds 0x0F, temperature indexes
//     0..14 or 0xFF for none, swing codes 0..3, solo functions 0x7F), and the limits of a mode
//     agree with its temperature range and wind speeds.
// ASan and UBSan watch every byte read and written, and LeakSanitizer everything allocated. The
// caller's bytes are freed right after each open, since the decoder must not keep pointers into
// them.
#include "fuzz_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "recognize.h"
#include "reference.h"
#include "session.h"
#include "tolvane/tolvane.h"

namespace fuzz {
namespace {

constexpr uint8_t RESULT_OK = 0;
constexpr uint8_t RESULT_FAIL = 0xFF;
constexpr uint16_t UNTOUCHED = 0xBEEF;
constexpr uint8_t QUERY_UNTOUCHED = 0xA5;
constexpr uint8_t AC_KEY_CODES = 14;  // KEY_CODE_MAX of category 1
constexpr uint32_t STATUS_SPREAD = 15;
constexpr uint16_t MAX_VIEW = 0xFFFF;

[[noreturn]] void fail(const char* what, long a, long b) {
  (void)std::fprintf(stderr, "fuzz invariant broken: %s (%ld, %ld)\n", what, a, b);
  (void)std::fflush(stderr);
  __builtin_trap();
}
inline void check(bool ok, const char* what, long a = 0, long b = 0) {
  if (!ok) fail(what, a, b);
}

// An exact-size heap copy of the input, so that ASan reports a read one byte past its end.
struct heap_bytes {
  uint8_t* data = nullptr;
  uint16_t size = 0;
  heap_bytes(const uint8_t* src, uint16_t n) : size(n) {
    if (n == 0) return;
    data = static_cast<uint8_t*>(std::malloc(n));
    if (data != nullptr) std::memcpy(data, src, n);
  }
  ~heap_bytes() { release(); }
  heap_bytes(const heap_bytes&) = delete;
  heap_bytes& operator=(const heap_bytes&) = delete;
  void release() {
    std::free(data);
    data = nullptr;
  }
};

// The caller's output array: exactly IR_TIME_CAPACITY elements on the heap, and the count of the
// last decode.
struct output {
  uint16_t* ir = static_cast<uint16_t*>(std::malloc(IR_TIME_CAPACITY * sizeof(uint16_t)));
  uint16_t count = 0;
  output() {
    if (ir == nullptr) fail("out of memory", 0, 0);
  }
  ~output() { std::free(ir); }
  output(const output&) = delete;
  output& operator=(const output&) = delete;
};

// Reference contents for filling and comparing the output arrays with the C library's block
// operations (the checks run after every decode, so they are kept cheap).
struct patterns {
  uint16_t untouched[IR_TIME_CAPACITY];
  uint16_t zero[IR_TIME_CAPACITY];
  patterns() {
    std::fill_n(untouched, IR_TIME_CAPACITY, UNTOUCHED);
    std::fill_n(zero, IR_TIME_CAPACITY, uint16_t(0));
  }
};
const patterns& pattern() {
  static const patterns p;
  return p;
}
void fill_untouched(output& out) {
  std::memcpy(out.ir, pattern().untouched, sizeof pattern().untouched);
}
// Whether elements [from, IR_TIME_CAPACITY) all equal the reference's.
[[nodiscard]] bool tail_is(const output& out, uint32_t from, const uint16_t* reference) {
  return std::memcmp(out.ir + from, reference + from,
                     (IR_TIME_CAPACITY - from) * sizeof(uint16_t)) == 0;
}

[[nodiscard]] bool same(const output& a, const output& b) {
  return a.count == b.count && std::memcmp(a.ir, b.ir, a.count * sizeof(uint16_t)) == 0;
}

// Where calls go: a caller-owned context, or (ctx null) the process-wide decoder.
struct api {
  tolvane_ctx* ctx;

  [[nodiscard]] uint8_t open_binary(uint8_t cat, uint8_t sub, const uint8_t* b, uint16_t n) const {
    return ctx != nullptr ? tolvane_open_binary(ctx, cat, sub, b, n)
                          : dec_open_binary(cat, sub, b, n);
  }
  [[nodiscard]] uint8_t open_file(uint8_t cat, uint8_t sub, const char* path) const {
    return ctx != nullptr ? tolvane_open_file(ctx, cat, sub, path) : dec_open_file(cat, sub, path);
  }
  [[nodiscard]] uint16_t decode(uint8_t key, uint16_t* ir, const ac_status* st) const {
    return ctx != nullptr ? tolvane_decode(ctx, key, ir, st) : dec_decode(key, ir, st);
  }
  [[nodiscard]] uint16_t combo(uint8_t cat, uint8_t sub, const uint8_t* b, uint16_t n, uint8_t key,
                               uint16_t* ir, const ac_status* st) const {
    return ctx != nullptr ? tolvane_decode_combo(ctx, cat, sub, b, n, key, ir, st)
                          : dec_decode_combo(cat, sub, b, n, key, ir, st);
  }
  void close() const {
    const uint8_t r = ctx != nullptr ? tolvane_close(ctx) : dec_close();
    check(r == RESULT_OK, "close result", r);
  }
  [[nodiscard]] uint8_t modes(uint8_t* out) const {
    return ctx != nullptr ? tolvane_ac_supported_modes(ctx, out) : dec_ac_supported_modes(out);
  }
  [[nodiscard]] uint8_t swing(uint8_t mode, uint8_t* out) const {
    return ctx != nullptr ? tolvane_ac_supported_swing(ctx, mode, out)
                          : dec_ac_supported_swing(mode, out);
  }
  [[nodiscard]] uint8_t wind_direction(uint8_t* out) const {
    return ctx != nullptr ? tolvane_ac_supported_wind_direction(ctx, out)
                          : dec_ac_supported_wind_direction(out);
  }
  [[nodiscard]] uint8_t wind_speeds(uint8_t mode, uint8_t* out) const {
    return ctx != nullptr ? tolvane_ac_supported_wind_speeds(ctx, mode, out)
                          : dec_ac_supported_wind_speeds(mode, out);
  }
  [[nodiscard]] uint8_t temperature_range(uint8_t mode, uint8_t* lo, uint8_t* hi) const {
    return ctx != nullptr ? tolvane_ac_temperature_range(ctx, mode, lo, hi)
                          : dec_ac_temperature_range(mode, lo, hi);
  }
  [[nodiscard]] uint8_t mode_limits(uint8_t mode, tolvane_mode_limits* out) const {
    return ctx != nullptr ? tolvane_ac_mode_limits(ctx, mode, out) : dec_ac_mode_limits(mode, out);
  }
  [[nodiscard]] uint8_t solo_functions(uint8_t* out) const {
    return ctx != nullptr ? tolvane_ac_solo_functions(ctx, out) : dec_ac_solo_functions(out);
  }
  [[nodiscard]] uint8_t recognize(const uint32_t* d, uint32_t n, const tolvane_tolerance* t,
                                  tolvane_recognition* out) const {
    return ctx != nullptr ? tolvane_recognize(ctx, d, n, t, out) : dec_recognize(d, n, t, out);
  }
};

// A silent context of its own, freed at the end of the scope.
struct silent_context {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ~silent_context() { tolvane_ctx_free(ctx); }
  silent_context() = default;
  silent_context(const silent_context&) = delete;
  silent_context& operator=(const silent_context&) = delete;
};

// One decode into out, with the bound and the tail checked.
uint16_t decode(const api& a, uint8_t key, const ac_status* st, output& out, bool command_typed) {
  fill_untouched(out);
  const uint16_t n = a.decode(key, out.ir, st);
  check(n <= IR_TIME_CAPACITY, "decode count above IR_TIME_CAPACITY", key, n);
  if (n != 0) {
    check(tail_is(out, n, command_typed ? pattern().zero : pattern().untouched),
          "an element after the count was written", key, n);
  }
  out.count = n;
  return n;
}

// A decode that must be refused: 0, and nothing written.
void decode_refused(const api& a, uint8_t key, const ac_status* st, output& out, const char* why) {
  fill_untouched(out);
  const uint16_t n = a.decode(key, out.ir, st);
  check(n == 0, why, key, n);
  check(tail_is(out, 0, pattern().untouched), "a refused decode wrote ir_time", key);
  out.count = 0;
}

// Status i of the spread: every mode, temperature, wind speed and both wind directions come
// round; one in four has power 1 (the power-only path).
[[nodiscard]] ac_status spread_status(uint32_t i) {
  ac_status st{};
  st.power = i % 4 == 3 ? 1 : 0;
  st.temp = i % 15;
  st.mode = i % 5;
  st.wind_dir = (i / 2) % 2;
  st.wind_speed = i % 4;
  st.change_wind_direction = 0;
  return st;
}

// The limits of one mode: refused without a write, or inside their records and in agreement
// with the temperature-range and wind-speed answers, which rest on the same limits.
void check_mode_limits(const api& a, uint8_t mode, bool allowed) {
  tolvane_mode_limits limits;
  std::memset(&limits, QUERY_UNTOUCHED, sizeof limits);
  const uint8_t r = a.mode_limits(mode, &limits);
  check(r == RESULT_OK || r == RESULT_FAIL, "mode limits result", mode, r);
  if (!allowed || r != RESULT_OK) {
    check(r == (allowed ? RESULT_OK : RESULT_FAIL), "mode limits", mode, r);
    tolvane_mode_limits untouched;
    std::memset(&untouched, QUERY_UNTOUCHED, sizeof untouched);
    check(std::memcmp(&limits, &untouched, sizeof limits) == 0, "refused mode limits wrote", mode);
    return;
  }
  check(limits.enabled <= 1 && limits.speed_fixed <= 1 && limits.temp_fixed <= 1,
        "mode limit flags", mode);
  check(limits.banned_temp_count <= 15 && limits.banned_speed_count <= 4, "banned list counts",
        limits.banned_temp_count, limits.banned_speed_count);
  check(limits.allowed_temps <= 0x7FFF, "allowed temperatures outside 0..14", limits.allowed_temps);

  uint8_t lo = QUERY_UNTOUCHED;
  uint8_t hi = QUERY_UNTOUCHED;
  check(a.temperature_range(mode, &lo, &hi) == RESULT_OK, "temperature range", mode);
  const uint32_t allowed_temps = limits.allowed_temps;
  if (allowed_temps == 0) {
    check(lo == 0xFF && hi == 0xFF, "temperature range without an allowed index", lo, hi);
  } else {
    check(lo == uint32_t(__builtin_ctz(allowed_temps)) &&
              hi == uint32_t(31 - __builtin_clz(allowed_temps)),
          "temperature range differs from the allowed indexes", lo, hi);
  }
  if (limits.temp_fixed == 1) check(allowed_temps == 0, "a fixed temperature allows an index");

  uint8_t speeds = QUERY_UNTOUCHED;
  check(a.wind_speeds(mode, &speeds) == RESULT_OK, "wind speeds", mode);
  if (limits.speed_fixed == 1) check(speeds == 0, "a fixed wind speed allows a speed", speeds);
  for (uint32_t i = 0; i < limits.banned_speed_count; ++i) {
    const uint8_t banned = limits.banned_speeds[i];
    if (banned < 4) check(((speeds >> banned) & 1u) == 0, "a banned wind speed is offered", banned);
  }
  for (uint32_t i = 0; i < limits.banned_temp_count; ++i) {
    const uint8_t banned = limits.banned_temps[i];
    if (banned < 15)
      check(((allowed_temps >> banned) & 1u) == 0, "a banned temperature is allowed", banned);
  }
}

// Every query, on a decoder that holds an air-conditioner binary (loaded) or does not.
void check_queries(const api& a, bool loaded) {
  uint8_t v = QUERY_UNTOUCHED;
  uint8_t w = QUERY_UNTOUCHED;
  auto answered = [&](uint8_t r, bool allowed, const char* what, long mode) {
    check(r == RESULT_OK || r == RESULT_FAIL, what, mode, r);
    if (!allowed) {
      check(r == RESULT_FAIL, what, mode, r);
      check(v == QUERY_UNTOUCHED && w == QUERY_UNTOUCHED, "a refused query wrote", mode);
    }
    return r == RESULT_OK;
  };
  if (answered(a.modes(&v), loaded, "supported modes", -1))
    check(v <= 0x1F, "supported modes outside 0x1F", v);
  v = QUERY_UNTOUCHED;
  if (answered(a.wind_direction(&v), loaded, "wind direction", -1)) {
    // Any byte: swing_count - 1 on 8 bits.
  }
  for (uint8_t mode = 0; mode <= 5; ++mode) {
    const bool allowed = loaded && mode < 5;
    v = w = QUERY_UNTOUCHED;
    if (answered(a.wind_speeds(mode, &v), allowed, "wind speeds", mode))
      check(v <= 0x0F, "wind speeds outside 0x0F", mode, v);
    v = w = QUERY_UNTOUCHED;
    if (answered(a.temperature_range(mode, &v, &w), allowed, "temperature range", mode))
      check((v == 0xFF && w == 0xFF) || (v <= w && w <= 14), "temperature range", v, w);
    v = w = QUERY_UNTOUCHED;
    if (answered(a.swing(mode, &v), allowed, "swing", mode)) check(v <= 3, "swing code", v);
    check_mode_limits(a, mode, allowed);
  }
  v = QUERY_UNTOUCHED;
  if (answered(a.solo_functions(&v), loaded, "solo functions", -1))
    check(v <= 0x7F, "solo functions outside the 7 functions", v);
  check(a.solo_functions(nullptr) == RESULT_FAIL, "solo functions with a null pointer");
  check(a.mode_limits(0, nullptr) == RESULT_FAIL, "mode limits with a null pointer");
  // Null out pointers are refused.
  check(a.modes(nullptr) == RESULT_FAIL, "modes with a null pointer");
  check(a.wind_direction(nullptr) == RESULT_FAIL, "wind direction with a null pointer");
  check(a.wind_speeds(0, nullptr) == RESULT_FAIL, "wind speeds with a null pointer");
  check(a.swing(0, nullptr) == RESULT_FAIL, "swing with a null pointer");
  v = QUERY_UNTOUCHED;
  check(a.temperature_range(0, &v, nullptr) == RESULT_FAIL && v == QUERY_UNTOUCHED,
        "temperature range with a null pointer");
  check(a.temperature_range(0, nullptr, &v) == RESULT_FAIL && v == QUERY_UNTOUCHED,
        "temperature range with a null pointer");
}

// ---- Recognition ----

constexpr uint8_t RECOGNITION_UNTOUCHED = 0x5C;

// Two records hold the same values, member by member (their padding carries none). Every member
// is bound by name, so a field added to a record stops the build here until it is compared.
bool same_match(const tolvane_match& a, const tolvane_match& b) {
  const auto& [key_count, keys, toggle, function, power, mode, temp, wind_speed, swing,
               wind_position, unmodelled_bits, frames, copies, first_frame, max_deviation_us] = a;
  return key_count == b.key_count && std::equal(std::begin(keys), std::end(keys), b.keys) &&
         toggle == b.toggle && function == b.function && power == b.power && mode == b.mode &&
         temp == b.temp && wind_speed == b.wind_speed && swing == b.swing &&
         wind_position == b.wind_position && unmodelled_bits == b.unmodelled_bits &&
         frames == b.frames && copies == b.copies && first_frame == b.first_frame &&
         max_deviation_us == b.max_deviation_us;
}

// The same for a whole recognition, every entry of matches included (those past match_count
// too, so that a stray write there shows).
bool same_recognition(const tolvane_recognition& a, const tolvane_recognition& b) {
  const auto& [result, kind, match_count, frames, cut_frames, more_matches, mark_excess_us,
               matches] = a;
  return result == b.result && kind == b.kind && match_count == b.match_count &&
         frames == b.frames && cut_frames == b.cut_frames && more_matches == b.more_matches &&
         mark_excess_us == b.mark_excess_us &&
         std::equal(std::begin(matches), std::end(matches), b.matches, same_match);
}

// One recognition of a capture, twice: refused without a write when nothing is loaded, otherwise
// the same record both times, with every field inside its range.
void recognize_once(const api& a, bool loaded, uint8_t category, const uint32_t* d, uint32_t n,
                    const tolvane_tolerance* tol, bool twice = true) {
  tolvane_recognition r1;
  tolvane_recognition r2;
  std::memset(&r1, RECOGNITION_UNTOUCHED, sizeof r1);
  std::memset(&r2, RECOGNITION_UNTOUCHED, sizeof r2);
  const uint8_t x1 = a.recognize(d, n, tol, &r1);
  if (!loaded) {
    check(x1 == TOLVANE_RECOGNIZE_REFUSED, "recognition with nothing loaded", x1);
    tolvane_recognition untouched;
    std::memset(&untouched, RECOGNITION_UNTOUCHED, sizeof untouched);
    check(same_recognition(r1, untouched), "a refused recognition wrote");
    return;
  }
  if (twice) {
    const uint8_t x2 = a.recognize(d, n, tol, &r2);
    check(x1 == x2 && same_recognition(r1, r2), "recognition not deterministic", x1, x2);
  }
  check(x1 == r1.result && x1 <= TOLVANE_RECOGNIZE_CUT, "recognition result", x1, r1.result);
  check(r1.match_count <= TOLVANE_RECOGNIZE_MAX_MATCHES, "match count", r1.match_count);
  check((x1 == TOLVANE_RECOGNIZE_MATCH) == (r1.match_count != 0), "match and its count", x1,
        r1.match_count);
  check(r1.frames <= n, "more frames than durations", long(r1.frames), long(n));
  check(r1.mark_excess_us >= -400 && r1.mark_excess_us <= 400, "mark excess", r1.mark_excess_us);
  const uint8_t key_max = dec_key_code_max(category);
  for (uint32_t i = 0; i < r1.match_count; ++i) {
    const tolvane_match& m = r1.matches[i];
    check(m.key_count >= 1 && m.key_count <= TOLVANE_RECOGNIZE_MAX_KEYS, "key count", m.key_count);
    for (uint32_t k = 0; k < m.key_count; ++k) {
      check(m.keys[k] < key_max, "a key code outside the category", m.keys[k]);
      check(k == 0 || m.keys[k] > m.keys[k - 1], "key codes not ascending", m.keys[k]);
    }
    check(m.frames >= 1 && uint64_t(m.first_frame) + m.frames <= r1.frames, "match frames",
          long(m.first_frame), m.frames);
    check(m.copies >= m.frames, "fewer copies than frames", m.copies, m.frames);
    check(m.toggle <= 1 || m.toggle == TOLVANE_UNDETERMINED, "toggle", m.toggle);
    const bool ac = category == REMOTE_CATEGORY_AC;
    const auto in = [&](uint8_t v, uint8_t top) { return v == TOLVANE_UNDETERMINED || v <= top; };
    check(ac || (m.function == TOLVANE_UNDETERMINED && m.power == TOLVANE_UNDETERMINED),
          "command-typed match with an air-conditioner state");
    check(!ac || m.power <= 1 || m.power == TOLVANE_UNDETERMINED, "power", m.power);
    check(in(m.function, 7) && m.function != 0, "function", m.function);
    check(in(m.mode, 4) && in(m.temp, 14) && in(m.wind_speed, 3) && in(m.swing, 1),
          "state outside its values", m.mode, m.temp);
  }
}

// Recognition of captures made from the input itself and from the last decode.
void check_recognition(const api& a, bool loaded, uint8_t category, const uint8_t* data,
                       size_t size, const output* last) {
  // Two bytes per duration (a third byte adds 2^16 to every eighth, for long gaps).
  std::vector<uint32_t> capture;
  for (size_t i = 0; i + 1 < size && capture.size() < 1024; i += 2) {
    uint32_t v = uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8);
    if (capture.size() % 8 == 7) v += 0x10000;
    capture.push_back(v);
  }
  const tolvane_tolerance loose{300, 50, 0};
  recognize_once(a, loaded, category, capture.data(), uint32_t(capture.size()), nullptr);
  recognize_once(a, loaded, category, capture.data(), uint32_t(capture.size()), &loose, false);
  if (last != nullptr && last->count != 0) {
    // The press itself as a receiver gives it: marks 70 longer, spaces 70 shorter, twice.
    std::vector<uint32_t> sent;
    for (uint32_t c = 0; c < 2; ++c) {
      for (uint32_t i = 0; i < last->count; ++i) {
        const uint32_t v = last->ir[i];
        sent.push_back(i % 2 == 0 ? v + 70 : (v > 70 ? v - 70 : 1));
      }
      if (last->count % 2 == 1) sent.push_back(200000);
    }
    recognize_once(a, loaded, category, sent.data(), uint32_t(sent.size()), nullptr, false);
  }
  check(a.recognize(nullptr, 3, nullptr, nullptr) == TOLVANE_RECOGNIZE_REFUSED,
        "recognition into a null record");
}

// Whether one of the keys of a match, pressed first on the binary opened afresh with the state
// `st`, sends exactly `press`: an air conditioner whose keys send the same frame in that state
// may be read as any of them.
bool a_listed_key_sends(const tolvane_match& m, const output& press, const uint8_t* data,
                        uint16_t size, const ac_status& st) {
  for (uint32_t k = 0; k < m.key_count; ++k) {
    silent_context c;
    if (c.ctx == nullptr) return false;
    const api b{c.ctx};
    if (b.open_binary(REMOTE_CATEGORY_AC, 1, data, size) != RESULT_OK) return false;
    output again;
    again.count = b.decode(m.keys[k], again.ir, &st);
    if (same(again, press)) return true;
  }
  return false;
}

// An exact press recognised as its key (or, for an air conditioner given its binary and the
// state it was pressed in, as a key that sends the same press in that state). phase: the toggle
// phase it was sent in, or TOLVANE_UNDETERMINED when unknown; power: the air conditioner's, or
// TOLVANE_UNDETERMINED.
void check_exact_press(const api& a, const output& press, uint8_t key, uint8_t phase, uint8_t power,
                       const uint8_t* data = nullptr, uint16_t size = 0,
                       const ac_status* st = nullptr) {
  // A duration of 0 is nothing a receiver sees: such a press has no exact capture.
  if (press.count == 0 || std::find(press.ir, press.ir + press.count, 0) != press.ir + press.count)
    return;
  std::vector<uint32_t> capture(press.ir, press.ir + press.count);
  if (capture.size() % 2 == 0) capture.pop_back();  // the last space runs into the gap
  capture.push_back(200000);
  tolvane_recognition r;
  const uint8_t x = a.recognize(capture.data(), uint32_t(capture.size()), nullptr, &r);
  check(x == TOLVANE_RECOGNIZE_MATCH && r.match_count == 1, "an exact press not recognised", key,
        x);
  const tolvane_match& m = r.matches[0];
  bool found = false;
  for (uint32_t k = 0; k < m.key_count; ++k) found = found || m.keys[k] == key;
  if (!found && data != nullptr && st != nullptr)
    found = a_listed_key_sends(m, press, data, size, *st);
  check(found, "an exact press recognised as other keys", key, m.keys[0]);
  // A command-typed press is one copy of its key's sequence.
  check(st != nullptr || m.copies == 1, "an exact press seen as several copies", key, m.copies);
  check(phase == TOLVANE_UNDETERMINED || m.toggle == phase || m.toggle == TOLVANE_UNDETERMINED,
        "an exact press recognised in the other toggle phase", key, m.toggle);
  // The other power is a right reading too when a listed key sends the same press with it.
  bool power_ok =
      power == TOLVANE_UNDETERMINED || m.power == power || m.power == TOLVANE_UNDETERMINED;
  if (!power_ok && data != nullptr && st != nullptr) {
    ac_status other = *st;
    other.power = m.power;
    power_ok = a_listed_key_sends(m, press, data, size, other);
  }
  check(power_ok, "an exact press recognised with the other power", key, m.power);
}

// After a close, or after an open that failed: nothing is loaded and nothing is read.
void check_unloaded(const api& a, uint8_t category, output& out) {
  const ac_status st = spread_status(0);
  for (uint8_t key : {uint8_t(0), uint8_t(1), uint8_t(dec_key_code_max(category) - 1)})
    decode_refused(a, key, &st, out, "a decode with nothing loaded");
  check_queries(a, false);
  const uint32_t capture[] = {9000, 4500, 560};
  recognize_once(a, false, category, capture, 3, nullptr);
}

// ---- Command-typed ----

void run_command_keys(const api& a, uint8_t category, output& first_key0, output& x, output& y) {
  const uint8_t key_max = dec_key_code_max(category);
  for (uint32_t k = 0; k < key_max; ++k) {
    const uint8_t key = uint8_t(k);
    decode(a, key, nullptr, x, true);
    if (k == 0) {
      first_key0.count = x.count;
      std::memcpy(first_key0.ir, x.ir, x.count * sizeof(uint16_t));
    }
    decode(a, key, nullptr, y, true);
    decode(a, key, nullptr, y, true);
    check(same(x, y), "command-typed decode not deterministic", key);
  }
  // Key codes outside the category are refused before anything is read.
  decode_refused(a, key_max, nullptr, x, "key code at KEY_CODE_MAX");
  decode_refused(a, 0xFF, nullptr, x, "key code 255");
  // A command-typed binary is not an air conditioner.
  check_queries(a, false);
}

// The key presses' recognition: the first key's durations and the input read as a capture.
void run_command_recognition(const api& a, uint8_t category, const uint8_t* data, uint16_t size,
                             const output& first_key0) {
  check_recognition(a, true, category, data, size, &first_key0);
  // The first press after the open is in phase 0; the phase of later ones is not followed here.
  check_exact_press(a, first_key0, 0, 0, TOLVANE_UNDETERMINED);
  output x;
  const uint8_t key_max = dec_key_code_max(category);
  for (uint8_t key : {uint8_t(1), uint8_t(key_max / 2), uint8_t(key_max - 1)}) {
    decode(a, key, nullptr, x, true);
    check_exact_press(a, x, key, TOLVANE_UNDETERMINED, TOLVANE_UNDETERMINED);
  }
}

void compare_command_plan(const uint8_t* data, uint16_t size, uint8_t category, uint8_t sub_cate);

void drive_command(const uint8_t* data, uint16_t size, uint8_t category, uint8_t sub_cate) {
  silent_context c;
  if (c.ctx == nullptr) return;
  const api a{c.ctx};
  output combo, first, x, y;

  {
    heap_bytes bytes(data, size);
    combo.count = a.combo(category, sub_cate, bytes.data, size, 0, combo.ir, nullptr);
    check(combo.count <= IR_TIME_CAPACITY, "combo count", combo.count);
  }
  check_unloaded(a, category, x);

  heap_bytes bytes(data, size);
  const uint8_t r = a.open_binary(category, sub_cate, bytes.data, size);
  bytes.release();  // the decoder keeps its own copy
  check(r == RESULT_OK || r == RESULT_FAIL, "open result", r);
  if (r == RESULT_OK) {
    run_command_keys(a, category, first, x, y);
    check(same(combo, first), "combo differs from open, decode, close", combo.count, first.count);
    run_command_recognition(a, category, data, size, first);
    compare_command_plan(data, size, category, sub_cate);
  } else {
    check(combo.count == 0, "combo decoded a binary that does not open", combo.count);
    check_unloaded(a, category, x);
  }
  a.close();
  check_unloaded(a, category, x);
}

// ---- Status-typed ----

// Presses every key code with three states of the spread (the first one twice, the second time
// with the reserved bytes set), the refused ones, and the wind-direction sequences.
void run_status_keys(const api& a, output& x, output& y) {
  for (uint32_t k = 0; k < AC_KEY_CODES; ++k) {
    const uint8_t key = uint8_t(k);
    for (uint32_t j = 0; j < 3; ++j) {
      ac_status st = spread_status((k * 3 + j) % STATUS_SPREAD);
      decode(a, key, &st, x, false);
      if (j == 0) {
        std::memset(st.reserved, 0xFF, sizeof st.reserved);  // never read
        decode(a, key, &st, y, false);
        check(same(x, y), "AC key press not deterministic", key, long(x.count));
      }
    }
  }

  // States outside the accepted values are refused after the status line.
  const ac_status base = spread_status(0);
  for (uint32_t field = 0; field < 6; ++field) {
    ac_status st = base;
    switch (field) {
      case 0:
        st.power = 2;
        break;
      case 1:
        st.temp = 15;
        break;
      case 2:
        st.mode = 5;
        break;
      case 3:
        st.wind_dir = 2;
        break;
      case 4:
        st.wind_speed = 4;
        break;
      default:
        st.change_wind_direction = 2;
        break;
    }
    decode_refused(a, AC_KEY_POWER, &st, x, "an invalid ac_status");
  }
  decode_refused(a, AC_KEY_POWER, nullptr, x, "a null ac_status");
  decode_refused(a, AC_KEY_CODES, &base, x, "AC key code 14");
  decode_refused(a, 0xFF, &base, x, "AC key code 255");
  // Nothing is written through a null ir_time.
  check(a.decode(AC_KEY_POWER, nullptr, &base) == 0, "decode into a null ir_time");

  // Repeated wind-direction presses that step the position, a swing press between them, and
  // presses that send the current position again.
  ac_status step = base;
  step.change_wind_direction = 1;
  for (uint32_t i = 0; i < 5; ++i) decode(a, AC_KEY_WIND_FIX, &step, x, false);
  decode(a, AC_KEY_SWING, &step, x, false);
  decode(a, AC_KEY_WIND_FIX, &step, x, false);
  decode(a, AC_KEY_WIND_FIX, &step, x, false);
  ac_status hold = base;
  decode(a, AC_KEY_WIND_FIX, &hold, x, false);
  decode(a, AC_KEY_WIND_FIX, &hold, y, false);
  check(same(x, y), "wind-direction press without a step not deterministic");
  decode(a, AC_KEY_SWING, &step, x, false);
  decode(a, AC_KEY_SWING, &step, y, false);
  check(same(x, y), "swing press not deterministic");
}

// ---- The plan against the reference model ----

// Messages of one session collected in memory for the whole process, rewound before each press.
struct message_sink {
  char* buf = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buf, &size);
  message_sink() {
    if (file == nullptr) fail("cannot collect messages", 0, 0);
  }
  ~message_sink() {
    (void)std::fclose(file);  // a memory stream: nothing is lost when its close fails
    std::free(buf);
  }
  message_sink(const message_sink&) = delete;
  message_sink& operator=(const message_sink&) = delete;
};

// A session of the decoder's own, its messages in a sink, pressed straight through ac_decode
// (the entry point's own lines are the same for both sessions and are left out).
struct press_session {
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  std::unique_ptr<dec_session> staging;  // where a moved session was parsed, overwritten
  void* old_record = nullptr;            // where its record was parsed, overwritten likewise
  message_sink& sink;
  output out;
  long printed = 0;
  bool reference = false;  // pressed by the reference model

  // The array is filled once: the two sessions press alike, so their arrays stay alike whole,
  // the elements that no press wrote included.
  explicit press_session(message_sink& m) : sink(m) { fill_untouched(out); }
  ~press_session() {
    (void)session_close(*s);
    std::free(old_record);
    std::rewind(sink.file);
  }
  press_session(const press_session&) = delete;
  press_session& operator=(const press_session&) = delete;

  [[nodiscard]] bool open(const uint8_t* data, uint16_t size, uint8_t category = REMOTE_CATEGORY_AC,
                          uint8_t sub_cate = 1) {
    heap_bytes bytes(data, size);
    s->diag = DIAG_FILE;
    s->diag_file = sink.file;
    return session_open_binary(*s, category, sub_cate, bytes.data, size) == RESULT_OK;
  }
  // Moves the session into another block by a plain copy, as recognition copies a session onto
  // its stack, and overwrites the block it was parsed in (kept, for as long as this session):
  // prepared forms that point into the record they were made in read 0xA5 bytes then.
  void move() {
    staging = std::move(s);
    s = std::make_unique<dec_session>(*staging);
    std::memset(static_cast<void*>(staging.get()), 0xA5, sizeof(dec_session));
    // The record moves too: it lives in a block of its own.
    if (s->ac == nullptr) return;
    void* record = std::malloc(sizeof(ac_profile));
    if (record == nullptr) return;
    std::memcpy(record, static_cast<const void*>(s->ac), sizeof(ac_profile));
    std::memset(static_cast<void*>(s->ac), 0xA5, sizeof(ac_profile));
    std::free(old_record);
    old_record = s->ac;
    s->ac = static_cast<ac_profile*>(record);
  }
  void press(uint8_t key, const ac_status& st) {
    std::rewind(sink.file);
    out.count =
        reference ? reference_ac_decode(*s, st, out.ir, key) : ac_decode(*s, st, out.ir, key);
    printed = std::ftell(sink.file);
  }
  void press_command(uint8_t key) {
    std::rewind(sink.file);
    out.count = reference ? reference_cmd_decode(*s, key, out.ir) : cmd_decode(*s, key, out.ir);
    printed = std::ftell(sink.file);
  }
};

// The messages and the array of two presses.
void check_same_output(const press_session& plain, const press_session& prepared, uint8_t key) {
  check(plain.out.count == prepared.out.count, "planned press count differs", key,
        prepared.out.count);
  check(std::memcmp(plain.out.ir, prepared.out.ir, IR_TIME_CAPACITY * sizeof(uint16_t)) == 0,
        "planned press durations differ", key, plain.out.count);
  check(plain.printed == prepared.printed &&
            (plain.printed <= 0 ||
             std::memcmp(plain.sink.buf, prepared.sink.buf, size_t(plain.printed)) == 0),
        "planned press messages differ", key, prepared.printed);
}

// The same command-typed bytes opened twice, the second session pressed by the reference model:
// every key code of the category twice (both toggle phases) and key code 0 again.
void compare_command_plan(const uint8_t* data, uint16_t size, uint8_t category, uint8_t sub_cate) {
  static message_sink sinks[2];
  press_session planned(sinks[0]);
  if (!planned.open(data, size, category, sub_cate)) return;
  press_session plain(sinks[1]);
  check(plain.open(data, size, category, sub_cate), "a second open of the same bytes differs");
  plain.reference = true;
  const uint32_t keys = uint32_t(dec_key_code_max(category));
  for (uint32_t k = 0; k <= 2 * keys; ++k) {
    const auto key = uint8_t(k % keys);
    plain.press_command(key);
    planned.press_command(key);
    check_same_output(plain, planned, key);
    check(plain.s->cmd->toggle == planned.s->cmd->toggle, "planned press toggle differs", key);
  }
}

void check_same_press(const press_session& plain, const press_session& prepared, uint8_t key) {
  check_same_output(plain, prepared, key);
  const dec_session& a = *plain.s;
  const dec_session& b = *prepared.s;
  check(a.ac_frame_len == b.ac_frame_len &&
            (a.ac_frame_len == 0 || std::memcmp(a.ac_frame, b.ac_frame, a.ac_frame_len) == 0),
        "prepared press frame differs", key);
  check(a.ac->wind_dir_position == b.ac->wind_dir_position &&
            a.ac->wind_dir_index == b.ac->wind_dir_index,
        "prepared press wind direction differs", key, b.ac->wind_dir_position);
}

// Recognition runs the checksum rules on a copy of the session, over frames of its own: the
// press just sent is recognised alike by both sessions.
void check_same_recognition(const press_session& plain, const press_session& prepared) {
  if (plain.out.count == 0) return;
  std::vector<uint32_t> capture(plain.out.ir, plain.out.ir + plain.out.count);
  capture.push_back(200000);
  tolvane_recognition a;
  tolvane_recognition b;
  std::memset(&a, 0, sizeof a);
  std::memset(&b, 0, sizeof b);
  const uint32_t n = uint32_t(capture.size());
  const uint8_t ra = session_recognize(*plain.s, capture.data(), n, nullptr, &a);
  const uint8_t rb = session_recognize(*prepared.s, capture.data(), n, nullptr, &b);
  check(ra == rb && same_recognition(a, b), "prepared recognition differs", ra, rb);
}

// The same bytes opened twice (the first parsed elsewhere and moved), the second session pressed
// by the reference model; every key code with states of the spread (change_wind_direction both
// ways), a state past its values, then the wind-fix key often enough for the position to come
// round, a swing press and presses that hold the position.
void compare_prepared(const uint8_t* data, uint16_t size) {
  static message_sink sinks[2];
  press_session prepared(sinks[0]);
  if (!prepared.open(data, size)) return;
  prepared.move();
  press_session plain(sinks[1]);
  check(plain.open(data, size), "a second open of the same bytes differs");
  plain.reference = true;
  const ac_profile& p = *plain.s->ac;

  auto both = [&](uint8_t key, const ac_status& st) {
    plain.press(key, st);
    prepared.press(key, st);
    check_same_press(plain, prepared, key);
  };
  for (uint32_t k = 0; k < AC_KEY_CODES; ++k) {
    for (uint32_t j = 0; j < 2; ++j) {
      ac_status st = spread_status((k * 2 + j + 1) % STATUS_SPREAD);
      st.change_wind_direction = uint8_t(j);
      both(uint8_t(k), st);
    }
    // Recognition costs as much as many presses: one input in four.
    if (k == AC_KEY_POWER && size % 4 == 0) check_same_recognition(plain, prepared);
  }
  ac_status st = spread_status(2);
  st.temp = 15;
  both(AC_KEY_TEMP_UP, st);  // refused as invalid before anything is written
  st = spread_status(1);
  st.change_wind_direction = 1;
  const uint32_t steps = uint32_t(p.swing_count < 40 ? p.swing_count : 40) + 2;
  for (uint32_t i = 0; i < steps; ++i) both(AC_KEY_WIND_FIX, st);
  both(AC_KEY_SWING, st);
  both(AC_KEY_MODE, st);
  st.change_wind_direction = 0;
  both(AC_KEY_WIND_FIX, st);
  both(AC_KEY_POWER, st);
}

void drive_status(const uint8_t* data, uint16_t size) {
  silent_context c;
  if (c.ctx == nullptr) return;
  const api a{c.ctx};
  output combo, first, x, y;
  const ac_status st0 = spread_status(0);

  {
    heap_bytes bytes(data, size);
    // The sub-category plays no part for an air conditioner: 2 here, 1 for the open below.
    combo.count = a.combo(REMOTE_CATEGORY_AC, 2, bytes.data, size, AC_KEY_POWER, combo.ir, &st0);
    check(combo.count <= IR_TIME_CAPACITY, "combo count", combo.count);
  }
  check_unloaded(a, REMOTE_CATEGORY_AC, x);

  heap_bytes bytes(data, size);
  const uint8_t r = a.open_binary(REMOTE_CATEGORY_AC, 1, bytes.data, size);
  // Parsed in place: the bytes need to live only until the open returns.
  bytes.release();
  check(r == RESULT_OK || r == RESULT_FAIL, "open result", r);
  if (r != RESULT_OK) {
    check(combo.count == 0, "combo decoded a binary that does not open", combo.count);
    check_unloaded(a, REMOTE_CATEGORY_AC, x);
    a.close();
    check_unloaded(a, REMOTE_CATEGORY_AC, x);
    return;
  }
  decode(a, AC_KEY_POWER, &st0, first, false);
  check(same(combo, first), "combo differs from open, decode, close", combo.count, first.count);
  run_status_keys(a, x, y);
  compare_prepared(data, size);
  check_queries(a, true);
  check_recognition(a, true, REMOTE_CATEGORY_AC, data, size, &first);
  check_exact_press(a, first, AC_KEY_POWER, TOLVANE_UNDETERMINED, uint8_t(st0.power), data, size,
                    &st0);
  // Every key with a state of the spread (the wind-fix key stepping the position), one input in
  // two: recognition costs as much as many presses.
  for (uint32_t k = 0; size % 2 == 0 && k < AC_KEY_CODES; ++k) {
    ac_status st = spread_status((k * 5 + size) % STATUS_SPREAD);
    st.change_wind_direction = 1;
    decode(a, uint8_t(k), &st, x, false);
    check_exact_press(a, x, uint8_t(k), TOLVANE_UNDETERMINED, uint8_t(st.power), data, size, &st);
  }

  // An open over a loaded binary (callers close first, but nothing may leak or dangle if they do
  // not) loads it afresh: the first press is the same again.
  heap_bytes again(data, size);
  const uint8_t r2 = a.open_binary(REMOTE_CATEGORY_AC, 1, again.data, size);
  again.release();
  check(r2 == r, "a second open of the same bytes differs", r, r2);
  decode(a, AC_KEY_POWER, &st0, x, false);
  check(same(x, first), "a reopened binary decodes differently", x.count, first.count);

  a.close();
  check_unloaded(a, REMOTE_CATEGORY_AC, x);
}

// ---- Through a file ----

// A private temporary file for the whole process, rewritten for every input.
const std::string& temp_path() {
  static const std::string path = [] {
    char name[] = "/tmp/tolvane-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) fail("cannot create a temporary file", 0, 0);
    ::close(fd);
    // Removing the file at exit is tidiness only: a failure there leaves a file in /tmp.
    (void)std::atexit([] { (void)std::remove(temp_path().c_str()); });
    return std::string(name);
  }();
  return path;
}

void write_file(const std::string& path, const uint8_t* data, size_t size, size_t padding) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot write the temporary file", 0, 0);
  bool ok = size == 0 || std::fwrite(data, size, 1, f) == 1;
  if (padding != 0) {
    const std::vector<uint8_t> zeros(padding, 0);
    ok = ok && std::fwrite(zeros.data(), padding, 1, f) == 1;
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok) fail("cannot write the temporary file", long(size), long(padding));
}

// Opens the file through `file_side` and the same bytes from memory through a silent context,
// for one kind of binary, and checks that both load and decode alike.
void compare_file_and_memory(const api& file_side, const char* path, const uint8_t* data,
                             uint16_t view_len, bool oversized, uint8_t category,
                             uint8_t sub_cate) {
  silent_context m;
  if (m.ctx == nullptr) return;
  const api mem{m.ctx};
  const bool command_typed = category != REMOTE_CATEGORY_AC;
  output fx, mx;

  const uint8_t rf = file_side.open_file(category, sub_cate, path);
  heap_bytes bytes(data, view_len);
  const uint8_t rm = mem.open_binary(category, sub_cate, bytes.data, view_len);
  bytes.release();
  if (oversized) {
    // No binary is longer than 65535 bytes: a longer file is refused before it is read.
    check(rf == RESULT_FAIL, "a file above 65535 bytes opened", rf);
  } else {
    check(rf == rm, "file and memory opens differ", rf, rm);
  }

  if (rf == RESULT_OK) {
    if (command_typed) {
      for (uint32_t k = 0; k < dec_key_code_max(category); ++k) {
        decode(file_side, uint8_t(k), nullptr, fx, true);
        decode(mem, uint8_t(k), nullptr, mx, true);
        check(same(fx, mx), "file and memory decodes differ", long(k));
      }
    } else {
      for (uint32_t k = 0; k < AC_KEY_CODES; ++k) {
        ac_status st = spread_status(k);
        st.change_wind_direction = k % 2 == 1 ? 1 : 0;
        decode(file_side, uint8_t(k), &st, fx, false);
        decode(mem, uint8_t(k), &st, mx, false);
        check(same(fx, mx), "file and memory key presses differ", long(k));
      }
      uint8_t fv = 0, mv = 0, fw = 0, mw = 0;
      check(file_side.modes(&fv) == mem.modes(&mv) && fv == mv, "modes differ");
      check(file_side.wind_direction(&fv) == mem.wind_direction(&mv) && fv == mv,
            "wind directions differ");
      check(file_side.solo_functions(&fv) == mem.solo_functions(&mv) && fv == mv,
            "solo functions differ");
      for (uint8_t mode = 0; mode < 5; ++mode) {
        tolvane_mode_limits fl{};
        tolvane_mode_limits ml{};
        check(file_side.mode_limits(mode, &fl) == mem.mode_limits(mode, &ml) &&
                  std::memcmp(&fl, &ml, sizeof fl) == 0,
              "mode limits differ", mode);
        check(file_side.wind_speeds(mode, &fv) == mem.wind_speeds(mode, &mv) && fv == mv,
              "wind speeds differ", mode);
        check(
            file_side.temperature_range(mode, &fv, &fw) == mem.temperature_range(mode, &mv, &mw) &&
                fv == mv && fw == mw,
            "temperature ranges differ", mode);
      }
    }
  } else {
    check_unloaded(file_side, category, fx);
  }
  file_side.close();
  mem.close();
  check_unloaded(file_side, category, fx);
}

}  // namespace

uint8_t command_category(const uint8_t* data, size_t size) {
  return size == 0 ? uint8_t(REMOTE_CATEGORY_COMMAND_FIRST)
                   : uint8_t(REMOTE_CATEGORY_COMMAND_FIRST + data[0] % 13);
}

void drive_memory(const uint8_t* data, size_t size) {
  if (size > MAX_VIEW) return;  // a length handed to an open is 16 bits wide
  const uint16_t n = uint16_t(size);
  const uint8_t category = command_category(data, size);
  drive_command(data, n, category, REMOTE_SUB_CATE_8_SYMBOLS);
  drive_command(data, n, category, REMOTE_SUB_CATE_20_SYMBOLS);
  drive_status(data, n);
}

void drive_file(const uint8_t* data, size_t size) {
  if (size > MAX_VIEW) return;
  // One input in sixteen goes into a file of 65536 more bytes, which no binary can be.
  const size_t padding = size % 16 == 15 ? size_t(MAX_VIEW) + 1 : 0;
  const std::string& path = temp_path();
  write_file(path, data, size, padding);
  const uint16_t view_len = uint16_t(size);
  const uint8_t category = command_category(data, size);

  // The file side goes through a silent context or, for odd sizes, the process-wide decoder
  // (which prints its messages on standard output).
  silent_context f;
  const api file_side{size % 2 == 1 ? nullptr : f.ctx};
  if (size % 2 == 0 && f.ctx == nullptr) return;
  const bool oversized = padding != 0;
  compare_file_and_memory(file_side, path.c_str(), data, view_len, oversized, category,
                          REMOTE_SUB_CATE_8_SYMBOLS);
  compare_file_and_memory(file_side, path.c_str(), data, view_len, oversized, category,
                          REMOTE_SUB_CATE_20_SYMBOLS);
  compare_file_and_memory(file_side, path.c_str(), data, view_len, oversized, REMOTE_CATEGORY_AC,
                          1);

  // A path that does not exist is refused for both kinds.
  const std::string missing = path + ".missing";
  check(file_side.open_file(category, 1, missing.c_str()) == RESULT_FAIL, "missing file opened");
  file_side.close();
  check(file_side.open_file(REMOTE_CATEGORY_AC, 1, missing.c_str()) == RESULT_FAIL,
        "missing file opened");
  file_side.close();
}

}  // namespace fuzz
