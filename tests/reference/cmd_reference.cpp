// The reference model of a command-typed key press (cmd_reference.h).
#include "cmd_reference.h"

namespace {

// The output: the array, its count and the level of its last element.
struct reference_writer {
  uint16_t* out;
  uint32_t count;
  uint8_t last_level;

  [[nodiscard]] bool full() const { return count >= IR_TIME_CAPACITY; }
  // A new element; false when it does not fit.
  [[nodiscard]] bool push(uint16_t d) {
    if (full()) return false;
    out[count++] = d;
    return true;
  }
  // The merge rule for one duration: the same level as the last element adds to it (a space
  // before anything was written is dropped), another level is a new element.
  [[nodiscard]] bool send(uint16_t d, uint8_t level) {
    if (level == last_level) {
      if (count != 0) out[count - 1] = wrap_add_u16(out[count - 1], d);
      return true;
    }
    if (!push(d)) return false;
    last_level = level;
    return true;
  }
};

// One cycle of a direct item: zero durations are skipped, and a cycle with both durations set
// sends them in its order (0 mark first, 1 space first, anything else nothing).
[[nodiscard]] bool send_direct_cycle(reference_writer& w, const uint8_t* p) {
  const uint8_t order = p[0];
  const auto mark = uint16_t(p[1] | (p[2] << 8));
  const auto space = uint16_t(p[3] | (p[4] << 8));
  if (mark != 0 && space != 0) {
    if (order == 0) return w.send(mark, CMD_LEVEL_MARK) && w.send(space, CMD_LEVEL_SPACE);
    if (order == 1) return w.send(space, CMD_LEVEL_SPACE) && w.send(mark, CMD_LEVEL_MARK);
    return true;
  }
  if (mark != 0) return w.send(mark, CMD_LEVEL_MARK);
  if (space != 0) return w.send(space, CMD_LEVEL_SPACE);
  return true;
}

// The symbol of symbol value v, as a data item sends it: the first cycle of the symbol behind
// the value (symbol 3 for 1, 4 for 0 with one bit per symbol; symbol 6 + v with more), both its
// durations in its order, zeros included, the second always a new element.
[[nodiscard]] bool send_bit_symbol(reference_writer& w, const cmd_state& c, uint32_t v) {
  const uint8_t* p = c.pcycles[cmd_symbol_for_value(uint8_t(v))];
  if (p == nullptr || p[0] > 1) return true;
  const auto mark = uint16_t(p[1] | (p[2] << 8));
  const auto space = uint16_t(p[3] | (p[4] << 8));
  const bool mark_first = p[0] == 0;
  if (!w.send(mark_first ? mark : space, mark_first ? CMD_LEVEL_MARK : CMD_LEVEL_SPACE))
    return false;
  if (!w.push(mark_first ? space : mark)) return false;
  w.last_level = mark_first ? CMD_LEVEL_SPACE : CMD_LEVEL_MARK;
  return true;
}

void send_item(dec_session& s, const cmd_state& c, reference_writer& w, const uint8_t* item,
               const uint8_t* row) {
  if (w.full()) {
    dec_log(s, "time index exceeded\n");
    return;
  }
  const uint8_t bit_count = item[0];
  const uint8_t index = item[3];
  bool sent = true;
  if (bit_count == 1) {
    const uint8_t* p = index < CMD_MAX_SYMBOLS ? c.pcycles[index] : nullptr;
    if (p == nullptr) {
      dec_log(s, "pcycles is null\n");
      return;
    }
    const uint8_t count = c.cycle_counts[index];
    if (count > 5) {
      dec_log(s, "cycles number exceeded\n");
      return;
    }
    uint32_t first = 0;
    uint32_t end = count;
    if (index == CMD_SYMBOL_TOGGLE && count == 2) {
      first = c.toggle;
      end = c.toggle + 1u;
    }
    for (uint32_t k = first; sent && k < end; ++k)
      sent = send_direct_cycle(w, p + CMD_CYCLE_SIZE * k);
  } else {
    if (row == nullptr || index == 0 || index > c.row_width) return;
    uint8_t byte = row[index - 1];
    if (item[2] == 1) byte = uint8_t(~byte);
    const uint32_t b = 1u << c.bits_per_symbol;
    const uint32_t mask = (1u << b) - 1;
    const uint32_t n = bit_count / b;
    const uint8_t direction = item[1];
    if (direction > 1) return;
    for (uint32_t i = 0; sent && i < n; ++i) {
      const uint32_t shift = direction == 0 ? b * i : bit_count - b * (i + 1);
      const uint32_t v = shift < 8 ? (uint32_t(byte) >> shift) & mask : 0;
      sent = send_bit_symbol(w, c, v);
    }
  }
  if (!sent) dec_log(s, "time index exceeded\n");
}

}  // namespace

uint16_t reference_cmd_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time) {
  cmd_state& c = *s.cmd;
  if (c.cycle_counts == nullptr) return 0;
  reference_writer w{ir_time, 0, CMD_LEVEL_SPACE};
  const uint32_t row_start = uint32_t(c.row_width) * key_code;
  const uint8_t* row = c.row_width <= c.key_rows_size && row_start <= c.key_rows_size - c.row_width
                           ? c.key_rows + row_start
                           : nullptr;
  const bool logic_valid =
      c.cycle_counts[CMD_SYMBOL_ONE] == 1 && c.cycle_counts[CMD_SYMBOL_ZERO] == 1;
  const char* refusal = ir_time == nullptr ? "data or ir_time is null\n"
                        : !logic_valid     ? "logical 1 or 0 is invalid\n"
                                           : nullptr;
  const uint8_t* item = c.frame_items;
  for (uint32_t i = 0; i < c.item_count; ++i, item += CMD_ITEM_SIZE) {
    if (refusal != nullptr) {
      dec_log(s, "%s", refusal);
    } else {
      send_item(s, c, w, item, row);
    }
  }
  c.time_index = uint16_t(w.count);
  c.last_level = w.last_level;
  if (c.cycle_counts[CMD_SYMBOL_TOGGLE] == 2) c.toggle = uint8_t(c.toggle ^ 1);
  if (ir_time != nullptr)
    for (uint32_t i = w.count; i < IR_TIME_CAPACITY; ++i) ir_time[i] = 0;
  return uint16_t(w.count);
}
