// A status-typed session filled by hand, for testing the frame builder and the queries without
// a parse: heap arrays come from malloc, so that ac_release frees them like parsed ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ac_frame.h"
#include "ac_reference.h"
#include "captured_ctx.h"
#include "session.h"

inline uint8_t* heap_copy(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// An edit list owning a malloc'd copy of its bytes (empty: len 0, null data).
inline edit_list heap_list(const std::vector<uint8_t>& bytes) {
  return edit_list{uint8_t(bytes.size()), heap_copy(bytes)};
}

struct ac_session {
  std::unique_ptr<dec_session> owner = std::make_unique<dec_session>();  // value-initialised
  dec_session& s = *owner;
  ac_profile& p = *ac_record(s);
  std::unique_ptr<message_capture> log;  // once capture() was called

  // The state a parse leaves before any tag is read: a loaded status-typed binary with default
  // limits and swing information, silent.
  ac_session() {
    s.diag = DIAG_SILENT;
    s.loaded = true;
    s.type = BINARY_STATUS_TYPED;
    p.repeat_count = 1;
    for (mode_limit& l : p.mode_limits) l.enabled = 1;
    p.swing_type = 1;
    p.swing_count = 2;
    // Room for every delay code a binary can have, which the tests fill in order.
    p.delay_codes =
        static_cast<ac_delay_code*>(std::calloc(AC_DELAY_CODE_MAX, sizeof(ac_delay_code)));
  }
  ~ac_session() { session_release(s); }
  ac_session(const ac_session&) = delete;
  ac_session& operator=(const ac_session&) = delete;

  // Collects the messages from here on; messages() gives everything collected.
  void capture() {
    log = std::make_unique<message_capture>();
    s.diag = DIAG_FILE;
    s.diag_file = log->file;
  }
  std::string messages() const { return log != nullptr ? log->all() : std::string(); }

  // The default code and a frame buffer of its length, as the parse leaves them.
  void default_code(const std::vector<uint8_t>& bytes) {
    std::free(p.default_code.data);
    p.default_code = heap_list(bytes);
    set_frame(std::vector<uint8_t>(bytes.size(), 0));
  }
  // The working frame alone (for edits, checksums and timings tested on their own), in a buffer
  // as a parse makes it: never shorter than AC_FRAME_BUFFER_MIN bytes, zeros past the frame.
  void set_frame(const std::vector<uint8_t>& bytes) {
    std::free(s.ac_frame);
    s.ac_frame = nullptr;
    if (!bytes.empty()) {
      std::vector<uint8_t> buffer = bytes;
      if (buffer.size() < AC_FRAME_BUFFER_MIN) buffer.resize(AC_FRAME_BUFFER_MIN, 0);
      s.ac_frame = heap_copy(buffer);
    }
    s.ac_frame_len = uint8_t(bytes.size());
  }
  std::vector<uint8_t> frame() const {
    return std::vector<uint8_t>(s.ac_frame, s.ac_frame + s.ac_frame_len);
  }

  void symbols(symbol_time zero, symbol_time one) {
    p.zero = zero;
    p.one = one;
  }

  // Fills a table's entries; the table counts as present.
  template <typename Table>
  static void fill(Table& t, std::initializer_list<std::vector<uint8_t>> entries) {
    t.len = 1;
    uint8_t i = 0;
    for (const std::vector<uint8_t>& e : entries) t.entry[i++] = heap_list(e);
  }
  static void fill_codes(ac_function_code_table& t,
                         std::initializer_list<std::pair<uint8_t, std::vector<uint8_t>>> codes) {
    t.len = 1;
    for (const auto& [fn, bytes] : codes) t.code[fn - 1] = heap_list(bytes);
  }
  // A swing table of as many entries as given (its own count), and swing_count to match.
  void fill_swing(ac_swing_table& t, std::initializer_list<std::vector<uint8_t>> entries) {
    t.len = 1;
    t.count = uint16_t(entries.size());
    t.entry = static_cast<edit_list*>(std::calloc(entries.size(), sizeof(edit_list)));
    uint16_t i = 0;
    for (const std::vector<uint8_t>& e : entries) t.entry[i++] = heap_list(e);
    p.swing_count = uint8_t(entries.size());
  }
  void checksums(std::initializer_list<checksum_rule> rules) {
    ac_checksum_table& t = p.checksum_table;
    t.len = 1;
    t.count = uint16_t(rules.size());
    t.rules = static_cast<checksum_rule*>(std::calloc(rules.size(), sizeof(checksum_rule)));
    uint16_t i = 0;
    for (const checksum_rule& r : rules) t.rules[i++] = r;
  }
};

// A checksum rule over [start, end) into byte target (types 1 to 4).
inline checksum_rule range_rule(uint8_t type, uint8_t start, uint8_t end, uint8_t target,
                                uint8_t addend = 0) {
  return checksum_rule{4, type, start, end, target, addend, nullptr};
}
// A checksum rule over listed half bytes into half byte target (types 5 to 8); owns a copy.
inline checksum_rule pick_rule(uint8_t type, uint8_t target, const std::vector<uint8_t>& nibbles,
                               uint8_t addend = 0) {
  return checksum_rule{uint8_t(3 + nibbles.size()), type, 0, 0, target, addend, heap_copy(nibbles)};
}

// The durations of frame bytes sent whole, most significant bit first, then the end mark.
inline std::vector<uint16_t> msb_durations(const std::vector<uint8_t>& bytes, symbol_time zero,
                                           symbol_time one, bool end_mark = true) {
  std::vector<uint16_t> out;
  for (uint8_t b : bytes) {
    for (int j = 7; j >= 0; --j) {
      const symbol_time& sym = ((b >> j) & 1) ? one : zero;
      out.push_back(sym.mark);
      out.push_back(sym.space);
    }
  }
  if (end_mark) out.push_back(one.mark);
  return out;
}

// The durations of a string of '0' and '1' (other characters ignored), one pair per bit.
inline std::vector<uint16_t> bit_durations(const std::string& bits, symbol_time zero,
                                           symbol_time one) {
  std::vector<uint16_t> out;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    const symbol_time& sym = c == '1' ? one : zero;
    out.push_back(sym.mark);
    out.push_back(sym.space);
  }
  return out;
}

inline constexpr uint16_t IR_TIME_UNTOUCHED = 0xBEEF;

// One key press through ac_decode into a fresh array (filled with IR_TIME_UNTOUCHED), with the
// plan compiled from the record as filled so far, as the end of a parse compiles it; the
// durations written, and the check that nothing past them changed. reference_press is the same
// press of the reference model.
struct press_result {
  uint16_t count;
  std::vector<uint16_t> durations;
  bool tail_untouched;
};
inline press_result press(ac_session& f, uint8_t key_code, const ac_status& st,
                          bool reference = false) {
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, IR_TIME_UNTOUCHED);
  if (!reference && !ac_prepare(f.s)) return press_result{0, {}, false};
  const uint16_t count = reference ? reference_ac_decode(f.s, st, ir_time.data(), key_code)
                                   : ac_decode(f.s, st, ir_time.data(), key_code);
  press_result r{count, std::vector<uint16_t>(ir_time.begin(), ir_time.begin() + count), true};
  for (size_t i = count; i < ir_time.size(); ++i)
    if (ir_time[i] != IR_TIME_UNTOUCHED) r.tail_untouched = false;
  return r;
}
inline press_result reference_press(ac_session& f, uint8_t key_code, const ac_status& st) {
  return press(f, key_code, st, true);
}
