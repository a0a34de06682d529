// The tolvane tool: the library's own answers for a binary (see library.h).
#include "model/library.h"

#include <memory>

#include "ac_frame.h"
#include "session.h"

namespace cli {

namespace {

// A silent session with the binary opened in it; closed when it goes.
struct opened_session {
  std::unique_ptr<dec_session> s{new dec_session{}};
  bool loads = false;

  opened_session(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate) {
    s->diag = DIAG_SILENT;
    if (bytes.size() > 0xFFFF) return;
    loads = session_open_binary(*s, category, sub_cate, bytes.empty() ? nullptr : bytes.data(),
                                uint16_t(bytes.size())) == DEC_OK;
  }
  ~opened_session() { (void)session_close(*s); }
  opened_session(const opened_session&) = delete;
  opened_session& operator=(const opened_session&) = delete;
};

}  // namespace

library_facts library_facts_of(const std::vector<uint8_t>& bytes, uint8_t category,
                               uint8_t sub_cate) {
  library_facts f;
  const opened_session o(bytes, category, sub_cate);
  f.loads = o.loads;
  if (!o.loads) return f;
  const dec_session& s = *o.s;
  if (s.type == BINARY_COMMAND_TYPED) {
    const cmd_state& c = *s.cmd;
    const uint8_t toggles = c.cycle_counts[CMD_SYMBOL_TOGGLE] == CMD_TOGGLE_CYCLES ? 2 : 1;
    const uint32_t keys = uint32_t(KEY_CODE_MAX[s.remote_category]);
    for (uint32_t k = 0; k < keys; ++k) {
      for (uint8_t t = 0; t < toggles; ++t) {
        const uint32_t n = cmd_press_length(c, uint8_t(k), t);
        if (n > f.longest_press) {
          f.longest_press = n;
          f.longest_press_key = uint8_t(k);
        }
      }
    }
    return f;
  }
  const uint8_t frame_len = s.ac_frame != nullptr ? s.ac_frame_len : 0;
  f.press_length = frame_len != 0 ? ac_press_length(*s.ac, frame_len) : 0;
  for (uint32_t k = 0; k < frame_len; ++k) f.byte_bits.push_back(bit_count_of(*s.ac, uint8_t(k)));
  // A lead-in, an end mark and the last delay code, and per byte its bits and 16 delay codes.
  std::vector<ac_press_part> parts(3u + 255u * (1u + AC_DELAY_CODE_MAX));
  if (frame_len != 0)
    f.press_parts.assign(
        parts.begin(),
        parts.begin() + ac_press_parts(*s.ac, frame_len, parts.data(), uint32_t(parts.size())));
  return f;
}

std::vector<std::vector<cmd_press_size>> measure_command_presses(const std::vector<uint8_t>& bytes,
                                                                 uint8_t category, uint8_t sub_cate,
                                                                 uint32_t key_codes) {
  std::vector<std::vector<cmd_press_size>> out;
  const opened_session o(bytes, category, sub_cate);
  if (!o.loads || o.s->type != BINARY_COMMAND_TYPED) return out;
  const cmd_state& c = *o.s->cmd;
  const uint8_t toggles = c.cycle_counts[CMD_SYMBOL_TOGGLE] == CMD_TOGGLE_CYCLES ? 2 : 1;
  for (uint32_t k = 0; k < key_codes && k < 256; ++k) {
    std::vector<cmd_press_size> phases;
    for (uint8_t t = 0; t < toggles; ++t) phases.push_back(cmd_press_measure(c, uint8_t(k), t));
    out.push_back(std::move(phases));
  }
  return out;
}

std::vector<traced_press> trace_command_presses(const std::vector<uint8_t>& bytes, uint8_t category,
                                                uint8_t sub_cate,
                                                const std::vector<uint8_t>& key_codes) {
  std::vector<traced_press> out;
  const opened_session o(bytes, category, sub_cate);
  if (!o.loads || o.s->type != BINARY_COMMAND_TYPED) return out;
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  // A press has at most 255 items of at most 255 steps each (a cycle or a symbol).
  std::vector<cmd_press_step> steps(255u * 255u);
  const int32_t keys = KEY_CODE_MAX[o.s->remote_category];
  for (uint8_t k : key_codes) {
    cmd_press_trace trace{steps.data(), uint32_t(steps.size()), 0};
    // The key-code test of a decode comes first: a refused key code sends nothing and leaves
    // the toggle as it is.
    const uint16_t n = k < keys ? cmd_decode_traced(*o.s, k, ir.data(), trace) : 0;
    traced_press p;
    p.durations.assign(ir.begin(), ir.begin() + n);
    p.steps.assign(steps.begin(), steps.begin() + trace.count);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace cli
