// Command-typed key encoder: one key code of a loaded command-typed binary into durations.
//
// The frame items run in order. A direct item (bit_count 1) sends the cycles of the symbol it
// names; a data item sends bit_count bits of one byte of the key's row as symbol values, 1, 2 or
// 4 bits per symbol. Every duration goes through one merge rule, so that the output starts with
// a mark and alternates strictly: a duration of the same level as the last element is added to
// that element (16-bit, wrapping), a space before anything was written is dropped, and any other
// duration is appended as a new element.
//
// Writes stop at IR_TIME_CAPACITY elements. An append that would need element 2049 ends its item
// with "time index exceeded\n", for data items as for direct items, and every later item prints
// the same at its start. Merging into the last element stays possible at the limit.
//
// At open, cmd_prepare_plans lays the frame out as ops over runs (a chunk of data bits, a direct
// item's symbol, after a mark or after a space), each made by the merge rule, and keeps only the
// runs a press can reach: that plan is how every key press is written (cmd_plans, cmd.h). The
// tools' measuring and tracing walks below follow the items one duration at a time instead, so
// that they can see every step.
#include <cstring>

#include "press.h"
#include "session.h"

// A host press writes each key from the plan that the open laid out (cmd_prepare_plans). A build
// for size (a firmware's -Os) keeps no plan, so that a context holds nothing beyond the loaded
// state: its press walks the frame items straight from the binary (cmd_press_walked), sending
// the same durations and messages.
#if defined(__OPTIMIZE_SIZE__)
#define CMD_PLANNED_PRESS 0
#else
#define CMD_PLANNED_PRESS 1
#endif

namespace {

// The walk serves two outputs of the tools, so that a measure and a trace can never disagree. Each
// output has the same small interface: push (a new element; false when it does not fit), merge (add
// to the last element, if any), and step_begin/step_end around each labelled step (no-ops but for
// the trace).

// The output of a traced press: the bounded sink and the level of its last element.
struct cmd_writer {
  duration_sink sink;
  uint8_t last_level;

  [[nodiscard]] bool push(uint16_t d) { return sink_push(sink, d); }
  void merge(uint16_t d) {
    if (sink.count != 0) sink.out[sink.count - 1] = wrap_add_u16(sink.out[sink.count - 1], d);
  }
  [[nodiscard]] uint32_t count() const { return sink.count; }
  [[nodiscard]] bool full() const { return sink.count >= IR_TIME_CAPACITY; }
  void step_begin(uint8_t /*item*/, uint8_t /*part*/) {}
  void step_end() {}
};

// Counts the elements a press writes, with no output limit, and finds the widest element in 32
// bits (where the decoder's 16-bit element would wrap).
struct cmd_counter {
  uint32_t n;
  uint8_t last_level;
  uint32_t current;  // the last element, in 32 bits
  uint32_t widest;
  uint32_t widest_at;

  void note() {
    if (current > widest) {
      widest = current;
      widest_at = n - 1;
    }
  }
  [[nodiscard]] bool push(uint16_t d) {
    ++n;
    current = d;
    note();
    return true;
  }
  void merge(uint16_t d) {
    if (n == 0) return;
    current += d;
    note();
  }
  [[nodiscard]] uint32_t count() const { return n; }
  [[nodiscard]] bool full() const { return false; }  // no limit
  void step_begin(uint8_t /*item*/, uint8_t /*part*/) {}
  void step_end() {}
};

// A decode that also records, for each step, which elements it touched.
struct cmd_tracer {
  cmd_writer w;
  cmd_press_trace* trace;
  cmd_press_step step;
  bool touched;

  void touch(uint32_t i) {
    if (!touched) step.first = uint16_t(i);
    touched = true;
    step.end = uint16_t(i + 1);
  }
  [[nodiscard]] bool push(uint16_t d) {
    if (!w.push(d)) return false;
    touch(w.sink.count - 1u);
    return true;
  }
  void merge(uint16_t d) {
    w.merge(d);
    if (w.sink.count != 0) touch(w.sink.count - 1u);
  }
  [[nodiscard]] uint32_t count() const { return w.sink.count; }
  [[nodiscard]] bool full() const { return w.full(); }
  void step_begin(uint8_t item, uint8_t part) {
    step = cmd_press_step{item, part, 0, 0};
    touched = false;
  }
  void step_end() {
    if (touched && trace->count < trace->room) trace->steps[trace->count++] = step;
  }
};

// The level of the last element of an output (a build for size has no use for some of them).
[[nodiscard, maybe_unused]] inline uint8_t& last_level_of(cmd_writer& w) { return w.last_level; }
[[nodiscard, maybe_unused]] inline uint8_t& last_level_of(cmd_counter& w) { return w.last_level; }
[[nodiscard, maybe_unused]] inline uint8_t& last_level_of(cmd_tracer& w) { return w.w.last_level; }

// One cycle of a symbol, read from bytes that the loader checked.
struct cmd_cycle {
  uint8_t order;
  uint16_t mark;
  uint16_t space;
};
[[nodiscard]] inline cmd_cycle cmd_cycle_at(const uint8_t* p) {
  return cmd_cycle{p[0], uint16_t(p[1] | (p[2] << 8)), uint16_t(p[3] | (p[4] << 8))};
}

// The merge rule for one duration; false (nothing written) when it needs an element past the end.
template <typename W>
[[nodiscard]] inline bool cmd_send(W& w, uint16_t d, uint8_t level) {
  uint8_t& last = last_level_of(w);
  if (level == last) {
    // Only a space can arrive with nothing written yet; it is dropped.
    w.merge(d);
    return true;
  }
  if (!w.push(d)) return false;
  last = level;
  return true;
}

// Sends one cycle of a direct item: zero durations are skipped, and a cycle with both durations
// set sends them in its order (0 mark first, 1 space first, anything else nothing).
template <typename W>
[[nodiscard]] bool cmd_send_direct_cycle(W& w, const cmd_cycle& cy) {
  if (cy.mark != 0 && cy.space != 0) {
    if (cy.order == 0)
      return cmd_send(w, cy.mark, CMD_LEVEL_MARK) && cmd_send(w, cy.space, CMD_LEVEL_SPACE);
    if (cy.order == 1)
      return cmd_send(w, cy.space, CMD_LEVEL_SPACE) && cmd_send(w, cy.mark, CMD_LEVEL_MARK);
    return true;
  }
  if (cy.mark != 0) return cmd_send(w, cy.mark, CMD_LEVEL_MARK);
  if (cy.space != 0) return cmd_send(w, cy.space, CMD_LEVEL_SPACE);
  return true;
}

// Sends the symbol for symbol value v: its first cycle only, zero durations included. After the
// first duration the last level is always first_level, so the second is always a new element.
template <typename W>
[[nodiscard]] inline bool cmd_emit_bit_symbol(W& w, const cmd_symbol_table& t, uint32_t v) {
  const cmd_bit_symbol sym = t.bit(v);
  if (sym.plain_after == CMD_NO_LEVEL) return true;
  if (!cmd_send(w, sym.first, sym.first_level)) return false;
  if (!w.push(sym.second)) return false;
  last_level_of(w) = sym.plain_after;
  return true;
}

// Sends bit_count bits of a data byte as symbol values of bits_per_symbol bits each (a trailing
// remainder is dropped). Bit positions at 8 and above read as 0. False when the output is full.
template <typename W>
[[nodiscard]] bool cmd_emit_data(W& w, const cmd_state& c, const cmd_symbol_table& t,
                                 uint8_t item_index, uint8_t byte, uint8_t bit_count,
                                 uint8_t bit_direction) {
  const uint32_t b = 1u << c.bits_per_symbol;
  const uint32_t mask = (1u << b) - 1;
  const uint32_t n = bit_count / b;
  if (bit_direction > 1) return true;  // neither order: nothing is sent
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t shift = bit_direction == 0 ? b * i : bit_count - b * (i + 1);
    const uint32_t v = shift < 8 ? (uint32_t(byte) >> shift) & mask : 0;
    w.step_begin(item_index, uint8_t(v));
    const bool sent = cmd_emit_bit_symbol(w, t, v);
    w.step_end();
    if (!sent) return false;
  }
  return true;
}

// Runs one frame item, once symbols 3 and 4 have passed their test. A problem ends only this
// item (the tools' walks print no messages).
// False when an element found no place (the item then ends), or the output was full before it.
template <typename W>
[[nodiscard]] bool cmd_encode_item(const cmd_state& c, const cmd_symbol_table& t, W& w,
                                   uint8_t item_index, const uint8_t* item, const uint8_t* row) {
  if (w.full()) return false;
  const uint8_t bit_count = item[0];
  const uint8_t index = item[3];
  bool sent = true;

  if (bit_count == 1) {  // direct item: the cycles of symbol `index`
    const uint8_t* p = index < CMD_MAX_SYMBOLS ? c.pcycles[index] : nullptr;
    if (p == nullptr) return true;  // "pcycles is null"
    const uint8_t count = c.cycle_counts[index];
    if (count > 5) return true;  // "cycles number exceeded"
    uint8_t first = 0;
    uint8_t end = count;
    if (index == CMD_SYMBOL_TOGGLE && count == 2) {  // one of the two, alternately per decode
      first = c.toggle;
      end = uint8_t(c.toggle + 1);
    }
    for (uint8_t k = first; sent && k < end; ++k) {
      w.step_begin(item_index, k);
      sent = cmd_send_direct_cycle(w, cmd_cycle_at(p + CMD_CYCLE_SIZE * k));
      w.step_end();
    }
  } else {  // data item: column `index` (1-based) of the key's row
    // A column of 0 or past row_width, or a key row that the binary does not hold, is outside
    // the format: the item sends nothing and prints nothing, and nothing outside the row is read.
    if (row == nullptr || index == 0 || index > c.row_width) return true;
    uint8_t byte = row[index - 1];
    if (item[2] == 1) byte = uint8_t(~byte);
    // False when the output is full: the rest of the item is not sent.
    sent = cmd_emit_data(w, c, t, item_index, byte, bit_count, item[1]);
  }
  return sent;
}

// The key's row, when the binary holds one for this key code (the loader made sure it holds
// every key code of its category; this also covers a direct call with any key code).
[[nodiscard]] const uint8_t* cmd_row_of(const cmd_state& c, uint8_t key_code) {
  const uint32_t row_start = uint32_t(c.row_width) * key_code;
  return c.row_width <= c.key_rows_size && row_start <= c.key_rows_size - c.row_width
             ? c.key_rows + row_start
             : nullptr;
}

[[nodiscard]] bool cmd_logic_valid(const cmd_state& c) {
  return c.cycle_counts[CMD_SYMBOL_ONE] == 1 && c.cycle_counts[CMD_SYMBOL_ZERO] == 1;
}

// The walk over every frame item into w.
template <typename W>
void cmd_walk_key(const cmd_state& c, W& w, const uint8_t* row) {
  const cmd_symbol_table t = cmd_symbols_of(c);
  const uint8_t* item = c.frame_items;
  for (uint32_t i = 0; i < c.item_count; ++i, item += CMD_ITEM_SIZE)
    (void)cmd_encode_item(c, t, w, uint8_t(i), item, row);
}

// ---- A press from the plan ----

// Where a press has got to: the elements written and the level of the last one.
struct cmd_press_end {
  uint32_t count;
  uint32_t level;
};

// The steps of a press are inlined into it for its speed, except in a build for size (a
// firmware's -Os), where one copy of each takes less flash.
#if defined(__OPTIMIZE_SIZE__)
#define CMD_PRESS_INLINE inline
#else
#define CMD_PRESS_INLINE [[gnu::always_inline]] inline
#endif

#if CMD_PLANNED_PRESS
// The run an op sends for the key's row, the toggle and the level before it.
[[nodiscard]] CMD_PRESS_INLINE const cmd_run_plan& cmd_run_of(const cmd_run_plan* runs,
                                                              const cmd_op& op, const uint8_t* row,
                                                              uint32_t toggle, uint32_t level) {
  const uint32_t v = (uint32_t(row[op.column] ^ op.invert) >> op.shift) & op.mask;
  return runs[op.plan[toggle][level] + v];
}

// Writes a run whole at out + count, after at least one element: the head joins the last
// element, and all the run's elements are copied, of which run.count are kept. The rest lie past
// the count, inside the array (the plan made sure of the room), and are written again by the
// next run or cleared with the tail at the end of the decode.
CMD_PRESS_INLINE void cmd_copy_run(uint16_t* out, cmd_press_end& at, const cmd_run_plan& run) {
  out[at.count - 1] = wrap_add_u16(out[at.count - 1], run.head);
  std::memcpy(out + at.count, run.element, sizeof run.element);
  at.count += run.count;
  at.level = run.exit_level;
}

// The same before any element is written: the head is dropped, as the merge rule drops it.
void cmd_copy_first_run(uint16_t* out, cmd_press_end& at, const cmd_run_plan& run) {
  std::memcpy(out, run.element, sizeof run.element);
  at.count = run.count;
  at.level = run.exit_level;
}

// A press that need not watch the limit: every op's run copied whole.
[[nodiscard]] CMD_PRESS_INLINE cmd_press_end cmd_press_plain(const cmd_plans& plans, uint16_t* out,
                                                             const uint8_t* row, uint32_t toggle) {
  // Read into locals: the stores into the array may alias anything.
  const cmd_run_plan* const runs = plans.plan;
  const cmd_op* op = plans.ops;
  const cmd_op* const end = op + plans.op_count;
  cmd_press_end at{0, CMD_LEVEL_SPACE};
  // Until the first element is written no head joins anything.
  for (; op != end && at.count == 0; ++op)
    cmd_copy_first_run(out, at, cmd_run_of(runs, *op, row, toggle, at.level));
  for (; op != end; ++op) cmd_copy_run(out, at, cmd_run_of(runs, *op, row, toggle, at.level));
  return at;
}

// Writes a run element by element up to the limit; false when an element found no place (the
// elements before it are written, and the item ends).
[[nodiscard]] bool cmd_run_to_limit(uint16_t* out, cmd_press_end& at, const cmd_run_plan& run) {
  if (at.count == 0) {
    cmd_copy_first_run(out, at, run);
    return true;
  }
  if (at.count + CMD_PLAN_ELEMENTS <= IR_TIME_CAPACITY) {
    cmd_copy_run(out, at, run);
    return true;
  }
  out[at.count - 1] = wrap_add_u16(out[at.count - 1], run.head);
  const uint32_t room = IR_TIME_CAPACITY - at.count;
  const uint32_t n = run.count <= room ? run.count : room;
  for (uint32_t i = 0; i < n; ++i) out[at.count + i] = run.element[i];
  at.count += n;
  at.level = run.exit_level;
  return run.count <= room;
}

// A press that watches the limit: item by item, as the format says, each op copied whole while
// there is room for any run and element by element after that.
[[gnu::noinline]] cmd_press_end cmd_press_watched(dec_session& s, const cmd_plans& plans,
                                                  uint16_t* out, const uint8_t* row,
                                                  uint32_t toggle) {
  const cmd_state& c = *s.cmd;
  cmd_press_end at{0, CMD_LEVEL_SPACE};
  for (uint32_t i = 0; i < c.item_count; ++i) {
    const cmd_item_plan& item = plans.items[i];
    if (at.count >= IR_TIME_CAPACITY) {
      dec_log(s, "time index exceeded\n");
      continue;
    }
    if (item.message != CMD_ITEM_SENDS) {
      dec_log(
          s, item.message == CMD_ITEM_NO_CYCLES ? "pcycles is null\n" : "cycles number exceeded\n");
      continue;
    }
    const cmd_op* op = plans.ops + item.first_op;
    for (const cmd_op* end = op + item.op_count; op != end; ++op) {
      if (!cmd_run_to_limit(out, at, cmd_run_of(plans.plan, *op, row, toggle, at.level))) {
        dec_log(s, "time index exceeded\n");
        break;
      }
    }
  }
  return at;
}

#else
// A press in a build for size, which keeps no plan: the frame items in order, one duration at a
// time by the merge rule, as the tools' walks go, the cycles read from the binary and the data
// symbols from its symbol table. An item that cannot send prints its message, and once the
// output is full every item prints "time index exceeded\n" at its start.
[[gnu::noinline]] cmd_press_end cmd_press_walked(dec_session& s, uint16_t* out,
                                                 const uint8_t* row) {
  const cmd_state& c = *s.cmd;
  const cmd_symbol_table t = cmd_symbols_of(c);
  cmd_writer w{duration_sink{out, 0}, CMD_LEVEL_SPACE};
  const uint8_t* item = c.frame_items;
  for (uint32_t i = 0; i < c.item_count; ++i, item += CMD_ITEM_SIZE) {
    if (w.full()) {
      dec_log(s, "time index exceeded\n");
      continue;
    }
    const uint8_t index = item[3];
    if (item[0] == 1 && (index >= CMD_MAX_SYMBOLS || c.pcycles[index] == nullptr)) {
      dec_log(s, "pcycles is null\n");
      continue;
    }
    if (item[0] == 1 && c.cycle_counts[index] > 5) {
      dec_log(s, "cycles number exceeded\n");
      continue;
    }
    if (!cmd_encode_item(c, t, w, uint8_t(i), item, row)) dec_log(s, "time index exceeded\n");
  }
  return cmd_press_end{w.sink.count, w.last_level};
}
#endif

// The message of a press that sends nothing, once per item.
[[gnu::cold, gnu::noinline]] void cmd_refuse(dec_session& s, const char* message) {
  for (uint32_t i = 0; i < s.cmd->item_count; ++i) dec_log(s, "%s", message);
}

// The key's row, when the binary holds one for this key code (the loader made sure it holds
// every key code of its category, which is all a decode asks for).
[[nodiscard]] const uint8_t* cmd_press_row(const cmd_state& c, uint8_t key_code) {
  static constexpr uint8_t NO_COLUMNS[1] = {0};  // what the direct ops of a row of 0 bytes read
  const uint32_t row_start = uint32_t(c.row_width) * key_code;
  if (c.row_width > c.key_rows_size || row_start > c.key_rows_size - c.row_width) return nullptr;
  return c.row_width != 0 ? c.key_rows + row_start : NO_COLUMNS;
}

// Encodes the frame of one key code from the plan; the number of elements written. A key code
// whose row the binary does not hold sends nothing.
// Inlined into both callers: a call here costs every command-typed press a few instructions.
[[nodiscard]] CMD_PRESS_INLINE uint16_t cmd_encode_key(dec_session& s, uint8_t key_code,
                                                       uint16_t* ir_time) {
  cmd_state& c = *s.cmd;
  if (c.cycle_counts == nullptr) return 0;  // nothing loaded
  const bool logic_valid =
      c.cycle_counts[CMD_SYMBOL_ONE] == 1 && c.cycle_counts[CMD_SYMBOL_ZERO] == 1;
  const uint8_t* row = cmd_press_row(c, key_code);
#if CMD_PLANNED_PRESS
  const cmd_plans& plans = c.plans;
  const uint32_t toggle = c.toggle & 1u;
#endif
  cmd_press_end at{0, CMD_LEVEL_SPACE};

  // These two tests come first for every item, and fail alike for all of them.
  if (ir_time == nullptr) {
    cmd_refuse(s, "data or ir_time is null\n");
  } else if (!logic_valid) {
    cmd_refuse(s, "logical 1 or 0 is invalid\n");
  } else if (row == nullptr) {
    // Nothing to send: a decode never asks for such a key code.
  } else {
#if CMD_PLANNED_PRESS
    at = plans.watch == 0 ? cmd_press_plain(plans, ir_time, row, toggle)
                          : cmd_press_watched(s, plans, ir_time, row, toggle);
#else
    at = cmd_press_walked(s, ir_time, row);
#endif
  }

  c.time_index = uint16_t(at.count);
  c.last_level = uint8_t(at.level);
  // Every decode of a binary whose symbol 5 has two cycles flips the toggle, whatever it sent.
  if (c.cycle_counts[CMD_SYMBOL_TOGGLE] == 2) c.toggle = uint8_t(c.toggle ^ 1);
  return uint16_t(at.count);
}

// Sets elements from..IR_TIME_CAPACITY - 1 of ir_time to 0, with 16-byte stores. Kept out of
// line so that the instruction counts of the benchmarks can tell its cost from the encoder's.
// A build for size (a firmware's -Os) calls memset, which it links anyway, rather than carry
// the blocks' code.
[[gnu::noinline]] void cmd_clear_ir_time(uint16_t* ir_time, uint32_t from) {
#if defined(__GNUC__) && !defined(__OPTIMIZE_SIZE__)
  using block = uint16_t __attribute__((vector_size(16)));
  constexpr uint32_t per_block = sizeof(block) / sizeof(uint16_t);
  const block zero = {};
  if (from + per_block > IR_TIME_CAPACITY) {
    for (uint32_t i = from; i < IR_TIME_CAPACITY; ++i) ir_time[i] = 0;
    return;
  }
  // One block at `from`, then whole blocks from the next multiple of 8 elements on.
  std::memcpy(ir_time + from, &zero, sizeof zero);
  uint32_t i = (from + per_block) & ~(per_block - 1);
  for (; i + 16 * per_block <= IR_TIME_CAPACITY; i += 16 * per_block) {
    for (uint32_t j = 0; j < 16 * per_block; j += per_block)
      std::memcpy(ir_time + i + j, &zero, sizeof zero);
    __asm__("" : "+r"(i));  // keeps the loop from being turned back into a memset call
  }
  for (; i < IR_TIME_CAPACITY; i += per_block) std::memcpy(ir_time + i, &zero, sizeof zero);
#else
  if (from < IR_TIME_CAPACITY)
    std::memset(ir_time + from, 0, sizeof(uint16_t) * (IR_TIME_CAPACITY - from));
#endif
}

#if CMD_PLANNED_PRESS
// ---- Laying a frame out as ops (cmd_prepare_plans) ----
//
// The runs are made on demand from the loaded state, never all of them at once: a frame's ops
// name their runs by the index layout of cmd.h, and only the runs a press can reach are made
// and kept. The layout walks the frame items twice with the same steps: the first walk counts
// the ops and the kept runs (and finds whether the longest outcome fits and whether an item
// prints a message), the second writes both straight into the binary's block, which the count
// sized. A press that must watch the limit of ir_time has its direct items unjoined, which a
// third walk counts again before the one that writes.

// The index of the run for a chunk of n data bits of value 0 (n a multiple of the symbol width).
[[nodiscard]] constexpr uint32_t cmd_chunk_plan(uint32_t direction, uint32_t level, uint32_t n) {
  return 60 * direction + 30 * level + (1u << n) - 2;
}

// A run made by the merge rule straight into its record: the element before the run is of level
// `level`, and a duration of the level of the last element joins it (the head, while the run has
// sent nothing).
struct cmd_run_maker {
  cmd_run_plan& run;
  uint32_t level;

  void send(uint16_t d, uint32_t at) {
    if (at == level) {
      uint16_t& last = run.count != 0 ? run.element[run.count - 1] : run.head;
      last = wrap_add_u16(last, d);
    } else if (run.count < CMD_PLAN_ELEMENTS) {
      run.element[run.count++] = d;
      level = at;
    }
  }
  // What cmd_emit_bit_symbol sends for one symbol value.
  void bit_symbol(const cmd_bit_symbol& sym) {
    if (sym.plain_after == CMD_NO_LEVEL) return;
    send(sym.first, sym.first_level);
    send(sym.second, sym.plain_after);  // always a new element: the level differs
  }
  // What cmd_send_direct_cycle sends for one cycle.
  void direct_cycle(const cmd_cycle& cy) {
    if (cy.mark != 0 && cy.space != 0) {
      if (cy.order == 0) {
        send(cy.mark, CMD_LEVEL_MARK);
        send(cy.space, CMD_LEVEL_SPACE);
      } else if (cy.order == 1) {
        send(cy.space, CMD_LEVEL_SPACE);
        send(cy.mark, CMD_LEVEL_MARK);
      }
    } else if (cy.mark != 0) {
      send(cy.mark, CMD_LEVEL_MARK);
    } else if (cy.space != 0) {
      send(cy.space, CMD_LEVEL_SPACE);
    }
  }
  void done() { run.exit_level = uint8_t(level); }
};

// The run at an index below CMD_PLAN_JOINED into `run`: a chunk of data bits (its symbols in
// sending order) or a direct item's symbol. A direct symbol's index is only asked for when the
// symbol has 1 to 5 cycles, which never fill more than the run's elements.
void cmd_make_run(const cmd_state& c, const cmd_symbol_table& t, uint32_t index,
                  cmd_run_plan& run) {
  run = cmd_run_plan{};
  if (index < CMD_PLAN_DIRECT) {
    const uint32_t direction = index / 60;
    const uint32_t at = index % 30 + 2;  // 2^n + v
    const uint32_t n = at >= 16 ? 4 : at >= 8 ? 3 : at >= 4 ? 2 : 1;
    const uint32_t v = at - (1u << n);
    const uint32_t level = index % 60 / 30;
    const uint32_t b = 1u << c.bits_per_symbol;
    const uint32_t mask = (1u << b) - 1;
    const uint32_t symbols = n / b;
    const auto value = [&](uint32_t i) {
      return (v >> (direction == 0 ? b * i : n - b * (i + 1))) & mask;
    };
    const uint32_t plain = t.bit_symbols_plain_after;
    if (plain != CMD_NO_LEVEL) {
      // The usual case: every symbol is a pair whose first duration is of the level other than
      // `plain`, which it joins only as the run's first, after an element of that level.
      uint16_t* out = run.element;
      for (uint32_t i = 0; i < symbols; ++i) {
        const cmd_bit_symbol sym = t.bit(value(i));
        if (i == 0 && level != plain) {
          run.head = sym.first;
        } else {
          *out++ = sym.first;
        }
        *out++ = sym.second;
      }
      run.count = uint8_t(out - run.element);
      run.exit_level = uint8_t(plain);
      return;
    }
    cmd_run_maker m{run, level};
    for (uint32_t i = 0; i < symbols; ++i) m.bit_symbol(t.bit(value(i)));
    m.done();
    return;
  }
  const uint32_t sym = (index - CMD_PLAN_DIRECT) / 2;
  cmd_run_maker m{run, (index - CMD_PLAN_DIRECT) % 2};
  // Symbol CMD_MAX_SYMBOLS stands for a toggling symbol 5's second cycle; symbol 5 then has its
  // first alone.
  const bool second = sym == CMD_MAX_SYMBOLS;
  const uint32_t real = second ? CMD_SYMBOL_TOGGLE : sym;
  const uint8_t* p = c.pcycles[real];
  const uint8_t count = c.cycle_counts[real];
  const bool toggles = real == CMD_SYMBOL_TOGGLE && count == 2;
  const uint32_t end = second ? 2 : toggles ? 1 : count;
  for (uint32_t k = second ? 1 : 0; k < end; ++k)
    m.direct_cycle(cmd_cycle_at(p + CMD_CYCLE_SIZE * k));
  m.done();
}

// Plan q appended to plan p under the merge rule, which must have room for it: q's head joins
// p's last element (or p's head, when p sends no element), then q's elements follow.
void cmd_join(cmd_run_plan& p, const cmd_run_plan& q) {
  uint16_t& last = p.count != 0 ? p.element[p.count - 1] : p.head;
  last = wrap_add_u16(last, q.head);
  for (uint32_t i = 0; i < q.count && p.count < CMD_PLAN_ELEMENTS; ++i)
    p.element[p.count++] = q.element[i];
  p.exit_level = q.exit_level;
}

// Where a walk of the layout has got to.
struct cmd_layout {
  // Per block of runs below CMD_PLAN_JOINED (a chunk size's values, a direct symbol), by its
  // first index: its place among the kept runs (of its first run), or CMD_NOT_KEPT.
  uint8_t placed[CMD_PLAN_JOINED];
  // The direct op that a following direct item may join, with its runs by toggle and level:
  // the direct symbols' runs, or (joined) runs of its own that no other op shares.
  cmd_op pending;
  cmd_run_plan pending_run[2][2];
  bool has_pending;
  bool pending_joined;
  bool join;          // consecutive direct items may be joined (not when the press watches)
  bool messages;      // some item prints a message instead of sending
  uint8_t joined;     // joins made (CMD_MAX_JOINED at most, as the index layout has room for)
  uint8_t levels;     // bit L: the element before the next op may be of level L
  uint32_t op_count;  // ops made
  uint32_t kept;      // runs kept
  uint32_t longest;   // the most elements the ops written so far can write
  const cmd_symbol_table* symbols;  // the binary's, made once for the walks
  // The writing walk's output, null in the others: the ops, in order, the kept runs and (when
  // the press watches) the items.
  cmd_op* ops;
  cmd_run_plan* runs;
  cmd_item_plan* items;
};
inline constexpr uint8_t CMD_NOT_KEPT = 0xFF;
// Joining direct items makes a press copy fewer runs; the press sends the same unjoined, as one
// that watches the limit does.
inline constexpr bool CMD_JOIN_DIRECT_ITEMS = true;
static_assert(CMD_PLAN_COUNT < CMD_NOT_KEPT, "a kept run's place fits 8 bits");

// What a shared block of mask + 1 runs can do: its longest run << 2 | exits (bit L: some run of
// the block ends on level L).
[[nodiscard]] uint32_t cmd_block_info(const cmd_state& c, const cmd_symbol_table& t, uint32_t first,
                                      uint32_t mask) {
  const uint32_t plain = t.bit_symbols_plain_after;
  if (first < CMD_PLAN_DIRECT && plain != CMD_NO_LEVEL) {
    // Every run of a chunk of plain pairs is as long as the others (see cmd_make_run) and ends
    // on `plain`: the block's first index is that of n bits of value 0, at 2^n - 2.
    const uint32_t at = first % 30 + 2;
    const uint32_t n = at >= 16 ? 4 : at >= 8 ? 3 : at >= 4 ? 2 : 1;
    return (2 * (n >> c.bits_per_symbol) - (first % 60 / 30 != plain ? 1 : 0)) << 2 | 1u << plain;
  }
  uint32_t longest = 0;
  uint32_t exits = 0;
  for (uint32_t v = 0; v <= mask; ++v) {
    cmd_run_plan run;
    cmd_make_run(c, t, first + v, run);
    longest = run.count > longest ? run.count : longest;
    exits |= 1u << run.exit_level;
  }
  return longest << 2 | exits;
}

// Ends an op: its longest outcome (either toggle, either level before it, any value) is counted,
// the runs a press can reach are kept, and the levels it can leave are those they end on. A
// press starts after a space; an op's runs for a level that cannot come before it are never
// read, and the second walk points that level at the runs of one that can. `own` holds the
// op's own runs (a joined direct op), or is null when its indexes name shared blocks.
void cmd_finish_op(cmd_layout& l, const cmd_state& c, cmd_op op, const cmd_run_plan (*own)[2]) {
  const uint32_t before = l.levels;
  uint32_t most = 0;
  uint32_t after = 0;
  uint8_t place[2][2] = {};
  uint32_t info[2] = {};  // by level: the longest run << 2 | the levels the runs end on
  for (uint32_t toggle = 0; toggle < 2; ++toggle) {
    for (uint32_t level = 0; level < 2; ++level) {
      const uint32_t first = op.plan[toggle][level];
      if (own != nullptr) {
        info[level] = uint32_t(own[toggle][level].count) << 2 | 1u << own[toggle][level].exit_level;
      } else if (toggle == 0 || first != op.plan[0][level]) {  // a data op's toggles share
        info[level] = cmd_block_info(c, *l.symbols, first, op.mask);
      }
      most = (info[level] >> 2) > most ? info[level] >> 2 : most;
      if ((before >> level & 1u) == 0) continue;
      after |= info[level] & 3u;
      if (own != nullptr) {
        place[toggle][level] = uint8_t(l.kept);
        if (l.runs != nullptr) l.runs[l.kept] = own[toggle][level];
        ++l.kept;
      } else {
        if (l.placed[first] == CMD_NOT_KEPT) {
          l.placed[first] = uint8_t(l.kept);
          if (l.runs != nullptr)
            for (uint32_t v = 0; v <= op.mask; ++v)
              cmd_make_run(c, *l.symbols, first + v, l.runs[l.kept + v]);
          l.kept += uint32_t(op.mask) + 1;
        }
        place[toggle][level] = l.placed[first];
      }
    }
  }
  l.longest += most;
  l.levels = uint8_t(after);
  if (l.ops == nullptr) return;
  const uint32_t reached = before & 1u ? 0 : 1;  // a level that can come before the op
  for (uint32_t toggle = 0; toggle < 2; ++toggle)
    for (uint32_t level = 0; level < 2; ++level)
      op.plan[toggle][level] = place[toggle][(before >> level & 1u) != 0 ? level : reached];
  *l.ops++ = op;
}

// Ends the pending direct op, if there is one.
void cmd_finish_pending(cmd_layout& l, const cmd_state& c) {
  if (!l.has_pending) return;
  l.has_pending = false;
  cmd_finish_op(l, c, l.pending,
                CMD_JOIN_DIRECT_ITEMS && l.pending_joined ? l.pending_run : nullptr);
}

// The ops of one frame item, or the message it prints (message). A direct item that follows
// another joins it when joining is on and the two fit one run; a data item that sends nothing
// leaves a direct op before it open to joining.
void cmd_add_ops(cmd_layout& l, const cmd_state& c, const uint8_t* item, uint8_t& message) {
  const uint8_t bit_count = item[0];
  const uint8_t index = item[3];
  if (bit_count == 1) {
    if (index >= CMD_MAX_SYMBOLS || c.pcycles[index] == nullptr || c.cycle_counts[index] > 5) {
      // It prints its message and sends nothing; the press watches for it.
      message = index >= CMD_MAX_SYMBOLS || c.pcycles[index] == nullptr ? CMD_ITEM_NO_CYCLES
                                                                        : CMD_ITEM_TOO_MANY_CYCLES;
      l.messages = true;
      return;
    }
    const bool toggles = index == CMD_SYMBOL_TOGGLE && c.cycle_counts[index] == 2;
    cmd_op op{};
    for (uint32_t toggle = 0; toggle < 2; ++toggle) {
      const uint32_t sym = toggles && toggle == 1 ? CMD_MAX_SYMBOLS : index;
      for (uint32_t level = 0; level < 2; ++level)
        op.plan[toggle][level] = uint8_t(CMD_PLAN_DIRECT + 2 * sym + level);
    }
    if (CMD_JOIN_DIRECT_ITEMS && l.join && l.has_pending && l.joined < CMD_MAX_JOINED) {
      bool fits = true;
      for (uint32_t toggle = 0; toggle < 2; ++toggle) {
        for (uint32_t level = 0; level < 2; ++level) {
          const cmd_run_plan& p = l.pending_run[toggle][level];
          cmd_run_plan q;
          cmd_make_run(c, *l.symbols, op.plan[toggle][p.exit_level], q);
          fits = fits && p.count + q.count <= CMD_PLAN_ELEMENTS;
        }
      }
      if (fits) {
        const uint32_t first = CMD_PLAN_JOINED + 4 * l.joined++;
        for (uint32_t toggle = 0; toggle < 2; ++toggle) {
          for (uint32_t level = 0; level < 2; ++level) {
            cmd_run_plan& p = l.pending_run[toggle][level];
            cmd_run_plan q;
            cmd_make_run(c, *l.symbols, op.plan[toggle][p.exit_level], q);
            cmd_join(p, q);
            l.pending.plan[toggle][level] = uint8_t(first + 2 * toggle + level);
          }
        }
        l.pending_joined = true;
        return;
      }
    }
    cmd_finish_pending(l, c);
    ++l.op_count;
    l.pending = op;
    for (uint32_t toggle = 0; toggle < 2; ++toggle)
      for (uint32_t level = 0; level < 2; ++level)
        cmd_make_run(c, *l.symbols, op.plan[toggle][level], l.pending_run[toggle][level]);
    l.has_pending = true;
    l.pending_joined = false;
    if (!l.join) cmd_finish_pending(l, c);  // every op belongs to its own item
    return;
  }
  // Data items that send nothing: no bits, neither order, or a column outside the row.
  if (bit_count == 0 || item[1] > 1 || index == 0 || index > c.row_width) return;
  cmd_finish_pending(l, c);
  const uint32_t b = 1u << c.bits_per_symbol;
  const uint32_t bits = bit_count / b * b;  // the data bits sent
  const uint32_t direction = item[1];
  // Chunks of up to 4 bits in sending order: from bit 0 up, or from bit bit_count - 1 down. Bits
  // from 8 up read as 0: a chunk wholly above bit 7 reads the byte shifted by 8.
  uint32_t done = 0;
  while (done < bits) {
    const uint32_t n = bits - done < 4 ? bits - done : 4;
    cmd_op op{};
    for (uint32_t toggle = 0; toggle < 2; ++toggle)
      for (uint32_t level = 0; level < 2; ++level)
        op.plan[toggle][level] = uint8_t(cmd_chunk_plan(direction, level, n));
    op.column = uint8_t(index - 1);
    op.invert = item[2] == 1 ? 0xFF : 0x00;
    const uint32_t shift = direction == 0 ? done : bit_count - done - n;
    op.shift = uint8_t(shift < 8 ? shift : 8);  // the byte shifted by 8 is 0
    op.mask = uint8_t((1u << n) - 1);
    ++l.op_count;
    cmd_finish_op(l, c, op, nullptr);
    done += n;
  }
}

// One walk of the layout over every frame item into l (its output, if any, set by the caller,
// and join chosen); whether a press must watch the limit of ir_time.
[[nodiscard]] bool cmd_lay_out(cmd_layout& l, const cmd_state& c) {
  std::memset(l.placed, CMD_NOT_KEPT, sizeof l.placed);
  l.has_pending = false;
  l.pending_joined = false;
  l.messages = false;
  l.joined = 0;
  l.levels = 1u << CMD_LEVEL_SPACE;
  l.op_count = 0;
  l.kept = 0;
  l.longest = 0;
  const uint8_t* item = c.frame_items;
  for (uint32_t i = 0; i < c.item_count; ++i, item += CMD_ITEM_SIZE) {
    const uint32_t first = l.op_count;
    uint8_t message = CMD_ITEM_SENDS;
    cmd_add_ops(l, c, item, message);
    if (l.items != nullptr)
      l.items[i] = cmd_item_plan{uint16_t(first), uint8_t(l.op_count - first), message};
  }
  cmd_finish_pending(l, c);
  // The last copy writes CMD_PLAN_ELEMENTS elements from where the frame has got to.
  return l.messages || l.longest + CMD_PLAN_ELEMENTS > IR_TIME_CAPACITY;
}

#endif  // CMD_PLANNED_PRESS

}  // namespace

void cmd_release_plans(cmd_state& c) {
  heap_free(c.plans.ops);
  c.plans = cmd_plans{};
}

#if !CMD_PLANNED_PRESS
// A build for size keeps no plan: a press walks the frame items (cmd_press_walked).
bool cmd_prepare_plans(cmd_state& c) {
  cmd_release_plans(c);
  return true;
}
#else
bool cmd_prepare_plans(cmd_state& c) {
  cmd_release_plans(c);
  const cmd_symbol_table symbols = cmd_symbols_of(c);
  cmd_layout l;
  l.symbols = &symbols;
  l.ops = nullptr;
  l.runs = nullptr;
  l.items = nullptr;
  l.join = CMD_JOIN_DIRECT_ITEMS;
  bool watch = cmd_lay_out(l, c);
  if (watch && l.join) {
    l.join = false;
    (void)cmd_lay_out(l, c);  // counted again, unjoined
  }
  const uint32_t op_count = l.op_count;
  const uint32_t kept = l.kept;
  const uint32_t items = watch ? c.item_count : 0;
  const size_t op_bytes = sizeof(cmd_op) * op_count;
  const size_t run_bytes = sizeof(cmd_run_plan) * kept;
  // The runs start at a multiple of their alignment after the ops (ops are 8 bytes each), and
  // the items after the runs.
  static_assert(sizeof(cmd_op) % alignof(cmd_run_plan) == 0);
  static_assert(sizeof(cmd_run_plan) % alignof(cmd_item_plan) == 0);
  const size_t bytes = op_bytes + run_bytes + sizeof(cmd_item_plan) * items;
  if (bytes == 0) {  // a frame of items that send nothing: no ops and no block
    c.plans = cmd_plans{nullptr, nullptr, nullptr, 0, 0, 0};
    return true;
  }
  auto* block = static_cast<uint8_t*>(heap_malloc(bytes));
  if (block == nullptr) return false;
  auto* ops = reinterpret_cast<cmd_op*>(block);
  auto* runs = reinterpret_cast<cmd_run_plan*>(block + op_bytes);
  auto* item_plans =
      items != 0 ? reinterpret_cast<cmd_item_plan*>(block + op_bytes + run_bytes) : nullptr;
  // The writing walk takes the same steps and writes exactly what the last one counted.
  l.ops = ops;
  l.runs = runs;
  l.items = item_plans;
  (void)cmd_lay_out(l, c);
  c.plans =
      cmd_plans{ops, runs, item_plans, uint16_t(op_count), uint16_t(kept), uint8_t(watch ? 1 : 0)};
  return true;
}
#endif

uint16_t cmd_decode(dec_session& s, uint8_t key_code, uint16_t* ir_time) {
  // Every element past the frame reads 0 afterwards. Only those are cleared, after the frame is
  // written: the frame's own elements are all written by the encoder (an addition always goes to
  // an element it appended before), so the array ends up as a clear of all 2048 elements
  // followed by the frame would leave it.
  const uint16_t count = cmd_encode_key(s, key_code, ir_time);
  if (ir_time != nullptr) cmd_clear_ir_time(ir_time, count);
  return count;
}

uint16_t cmd_encode_frame(dec_session& s, uint8_t key_code, uint16_t* ir_time) {
  return cmd_encode_key(s, key_code, ir_time);
}

uint16_t cmd_decode_traced(dec_session& s, uint8_t key_code, uint16_t* ir_time,
                           cmd_press_trace& trace) {
  trace.count = 0;
  cmd_state& c = *s.cmd;
  if (c.cycle_counts == nullptr || ir_time == nullptr) return 0;
  cmd_tracer t{cmd_writer{duration_sink{ir_time, 0}, CMD_LEVEL_SPACE}, &trace, {}, false};
  if (cmd_logic_valid(c)) cmd_walk_key(c, t, cmd_row_of(c, key_code));
  // As a decode: the toggle flips, and every element past the frame reads 0.
  c.time_index = t.w.sink.count;
  c.last_level = t.w.last_level;
  if (c.cycle_counts[CMD_SYMBOL_TOGGLE] == 2) c.toggle = uint8_t(c.toggle ^ 1);
  cmd_clear_ir_time(ir_time, t.w.sink.count);
  return t.w.sink.count;
}

cmd_press_size cmd_press_measure(const cmd_state& c, uint8_t key_code, uint8_t toggle) {
  if (c.cycle_counts == nullptr || !cmd_logic_valid(c)) return cmd_press_size{0, 0, 0};
  cmd_state at = c;
  at.toggle = toggle & 1u;
  cmd_counter n{0, CMD_LEVEL_SPACE, 0, 0, 0};
  cmd_walk_key(at, n, cmd_row_of(at, key_code));
  return cmd_press_size{n.n, n.widest, n.widest_at};
}

uint32_t cmd_press_length(const cmd_state& c, uint8_t key_code, uint8_t toggle) {
  return cmd_press_measure(c, key_code, toggle).count;
}
