// The tolvane tool: the library's own answers for a binary (see library.h).
#include "model/library.h"

#include <memory>

namespace cli {

namespace {

// The binary opened for the tools' interface; closed when it goes. Null when the decoder does
// not open it.
struct opened_binary {
  // The deleter is a function pointer, so it must be given along with the handle. unique_ptr does
  // not call it for a null handle, so a binary that did not open needs no special case.
  std::unique_ptr<tolvane_tools_binary, decltype(&tolvane_tools_close)> b;

  opened_binary(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate)
      : b(tolvane_tools_open(category, sub_cate, bytes.empty() ? nullptr : bytes.data(),
                             bytes.size()),
          &tolvane_tools_close) {}
};

}  // namespace

library_facts library_facts_of(const std::vector<uint8_t>& bytes, uint8_t category,
                               uint8_t sub_cate) {
  library_facts f;
  const opened_binary o(bytes, category, sub_cate);
  f.loads = o.b != nullptr;
  if (!f.loads) return f;
  const tolvane_tools_binary* b = o.b.get();
  if (category != 1) {
    const uint8_t toggles = tolvane_tools_toggle_cycles(b);
    const uint32_t keys = dec_key_code_max(category);
    for (uint32_t k = 0; k < keys; ++k) {
      for (uint8_t t = 0; t < toggles; ++t) {
        const uint32_t n = tolvane_tools_press_measure(b, uint8_t(k), t).count;
        // The strict comparison keeps the first key code among equals: with lengths 68, 72, 72 for
        // keys 0 to 2, key 1 is reported.
        if (n > f.longest_press) {
          f.longest_press = n;
          f.longest_press_key = uint8_t(k);
        }
      }
    }
    return f;
  }
  // From here on the binary is status-typed: one press length stands for every key, so there is no
  // loop over key codes.
  const uint8_t frame_len = tolvane_tools_ac_frame_length(b);
  f.press_length = tolvane_tools_ac_press_length(b);
  for (uint32_t k = 0; k < frame_len; ++k)
    f.byte_bits.push_back(tolvane_tools_ac_byte_bits(b, uint8_t(k)));
  std::vector<tolvane_ac_part> parts(TOLVANE_AC_PARTS_MAX);
  // The list starts with room for the maximum and is then cut to the number of parts the call
  // returns.
  parts.resize(tolvane_tools_ac_press_parts(b, parts.data(), uint32_t(parts.size())));
  f.press_parts = std::move(parts);
  return f;
}

std::vector<std::vector<tolvane_press_size>> measure_command_presses(
    const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate, uint32_t key_codes) {
  std::vector<std::vector<tolvane_press_size>> out;
  const opened_binary o(bytes, category, sub_cate);
  const uint8_t toggles = tolvane_tools_toggle_cycles(o.b.get());
  if (toggles == 0) return out;  // not opened, or not command-typed
  // Key codes are passed on as 8 bits; without the limit of 256, key 256 would be measured as key
  // 0 again.
  for (uint32_t k = 0; k < key_codes && k < 256; ++k) {
    std::vector<tolvane_press_size> phases;
    for (uint8_t t = 0; t < toggles; ++t)
      phases.push_back(tolvane_tools_press_measure(o.b.get(), uint8_t(k), t));
    out.push_back(std::move(phases));
  }
  return out;
}

std::vector<traced_press> trace_command_presses(const std::vector<uint8_t>& bytes, uint8_t category,
                                                uint8_t sub_cate,
                                                const std::vector<uint8_t>& key_codes) {
  std::vector<traced_press> out;
  const opened_binary o(bytes, category, sub_cate);
  if (tolvane_tools_toggle_cycles(o.b.get()) == 0) return out;  // not opened, or not command-typed
  // Both buffers are allocated once and written over by each press, so a press copies out just the
  // entries its own counts cover.
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  // A press has at most 255 items of at most 255 steps each (a cycle or a symbol).
  std::vector<tolvane_press_step> steps(255u * 255u);
  for (uint8_t k : key_codes) {
    uint32_t step_count = 0;
    // The same handle serves the whole list, so the order of key_codes matters for a symbol that
    // alternates.
    const uint16_t n = tolvane_tools_press_traced(o.b.get(), k, ir.data(), steps.data(),
                                                  uint32_t(steps.size()), &step_count);
    traced_press p;
    p.durations.assign(ir.begin(), ir.begin() + n);
    p.steps.assign(steps.begin(), steps.begin() + step_count);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace cli
