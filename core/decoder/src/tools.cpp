// The tools' interface (tolvane/tolvane_tools.h): a binary opened on a silent session of its own,
// and thin readings of its plan through the walks the tools measure and trace with.
#include "ac_frame.h"
#include "format.h"
#include "press.h"
#include "session.h"
#include "tolvane/tolvane_tools.h"

struct tolvane_tools_binary {
  dec_session session;
};

namespace {

[[nodiscard]] const cmd_state* command_typed(const tolvane_tools_binary* b) {
  if (b == nullptr || b->session.type != BINARY_COMMAND_TYPED) return nullptr;
  return b->session.cmd;
}

// The frame of an air conditioner and the record it belongs to, or null.
[[nodiscard]] const ac_profile* status_typed(const tolvane_tools_binary* b) {
  if (b == nullptr || b->session.type != BINARY_STATUS_TYPED || b->session.ac_frame == nullptr ||
      b->session.ac_frame_len == 0)
    return nullptr;
  return b->session.ac;
}

}  // namespace

tolvane_tools_binary* tolvane_tools_open(uint8_t remote_category, uint8_t sub_cate,
                                         const uint8_t* bytes, size_t size) {
  if (size > 0xFFFF) return nullptr;
  // The zeroed block is a session with nothing loaded.
  auto* b = static_cast<tolvane_tools_binary*>(heap_calloc(1, sizeof(tolvane_tools_binary)));
  if (b == nullptr) return nullptr;
  b->session.diag = DIAG_SILENT;
  if (session_open_binary(b->session, remote_category, sub_cate, size == 0 ? nullptr : bytes,
                          uint16_t(size)) != DEC_OK) {
    tolvane_tools_close(b);
    return nullptr;
  }
  return b;
}

void tolvane_tools_close(tolvane_tools_binary* b) {
  if (b == nullptr) return;
  (void)session_close(b->session);
  heap_free(b);
}

uint8_t tolvane_tools_toggle_cycles(const tolvane_tools_binary* b) {
  const cmd_state* c = command_typed(b);
  if (c == nullptr) return 0;
  return c->cycle_counts[CMD_SYMBOL_TOGGLE] == CMD_TOGGLE_CYCLES ? 2 : 1;
}

tolvane_press_size tolvane_tools_press_measure(const tolvane_tools_binary* b, uint8_t key_code,
                                               uint8_t toggle) {
  const cmd_state* c = command_typed(b);
  if (c == nullptr) return tolvane_press_size{0, 0, 0};
  return cmd_press_measure(*c, key_code, toggle);
}

uint16_t tolvane_tools_press_traced(tolvane_tools_binary* b, uint8_t key_code, uint16_t* ir_time,
                                    tolvane_press_step* steps, uint32_t room,
                                    uint32_t* step_count) {
  if (step_count != nullptr) *step_count = 0;
  // The key-code test of a decode comes first: a refused key code sends nothing and leaves the
  // toggle as it is.
  if (command_typed(b) == nullptr || ir_time == nullptr ||
      int32_t(key_code) >= KEY_CODE_MAX[b->session.remote_category])
    return 0;
  cmd_press_trace trace{steps, steps != nullptr ? room : 0, 0};
  const uint16_t n = cmd_decode_traced(b->session, key_code, ir_time, trace);
  if (step_count != nullptr) *step_count = trace.count;
  return n;
}

uint8_t tolvane_tools_ac_frame_length(const tolvane_tools_binary* b) {
  return status_typed(b) != nullptr ? b->session.ac_frame_len : 0;
}

uint32_t tolvane_tools_ac_press_length(const tolvane_tools_binary* b) {
  const ac_profile* p = status_typed(b);
  return p != nullptr ? ac_press_length(*p, b->session.ac_frame_len) : 0;
}

uint8_t tolvane_tools_ac_byte_bits(const tolvane_tools_binary* b, uint8_t index) {
  const ac_profile* p = status_typed(b);
  if (p == nullptr || index >= b->session.ac_frame_len) return 0;
  return bit_count_of(*p, index);
}

uint32_t tolvane_tools_ac_press_parts(const tolvane_tools_binary* b, tolvane_ac_part* parts,
                                      uint32_t room) {
  const ac_profile* p = status_typed(b);
  if (p == nullptr || parts == nullptr) return 0;
  return ac_press_parts(*p, b->session.ac_frame_len, parts, room);
}
