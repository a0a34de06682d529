// Builds command-typed binaries for tests, field by field, so that offsets can be checked by eye;
// and a session with captured messages that opens and decodes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "captured_ctx.h"
#include "reference.h"
#include "session.h"

struct cmd_item {
  uint8_t bit_count, bit_direction, invert, index;
};

struct cmd_binary_builder {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(20, 0);  // header: never read

  cmd_binary_builder& counts(std::initializer_list<uint8_t> c) {
    bytes.insert(bytes.end(), c);
    return *this;
  }
  cmd_binary_builder& cycle(uint8_t order, uint16_t mark, uint16_t space) {
    bytes.insert(bytes.end(),
                 {order, uint8_t(mark), uint8_t(mark >> 8), uint8_t(space), uint8_t(space >> 8)});
    return *this;
  }
  cmd_binary_builder& items(std::initializer_list<cmd_item> list) {
    bytes.push_back(uint8_t(list.size()));
    for (const cmd_item& i : list)
      bytes.insert(bytes.end(), {i.bit_count, i.bit_direction, i.invert, i.index});
    return *this;
  }
  cmd_binary_builder& magic(const std::string& m = "irda") {
    bytes.insert(bytes.end(), m.begin(), m.end());
    return *this;
  }
  // row_width, then the rows back to back (rows.size() should be a multiple of width).
  cmd_binary_builder& rows(uint8_t width, std::initializer_list<uint8_t> data) {
    bytes.push_back(width);
    bytes.insert(bytes.end(), data);
    return *this;
  }
  cmd_binary_builder& raw(std::initializer_list<uint8_t> data) {
    bytes.insert(bytes.end(), data);
    return *this;
  }
  // Runtime forms of items() and rows(), for descriptions built in tests.
  cmd_binary_builder& items(const std::vector<cmd_item>& list) {
    bytes.push_back(uint8_t(list.size()));
    for (const cmd_item& i : list)
      bytes.insert(bytes.end(), {i.bit_count, i.bit_direction, i.invert, i.index});
    return *this;
  }
  cmd_binary_builder& rows(uint8_t width, const std::vector<uint8_t>& data) {
    bytes.push_back(width);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  std::vector<uint8_t> build() const { return bytes; }
};

// ---- A command-typed binary as a description: symbols with their cycles, items, rows ----

struct cmd_cycle_desc {
  uint8_t order;
  uint16_t mark, space;
};
struct cmd_binary_desc {
  uint8_t symbol_count = 8;  // 8 for sub_cate 1, 20 for sub_cate 2
  std::vector<std::vector<cmd_cycle_desc>> symbols = std::vector<std::vector<cmd_cycle_desc>>(8);
  std::vector<cmd_item> items;
  std::string magic = "irda";
  uint8_t row_width = 1;
  std::vector<uint8_t> rows;

  // Writes the counts, then every symbol's cycles in symbol order, then the rest.
  std::vector<uint8_t> build() const {
    cmd_binary_builder b;
    for (uint8_t sym = 0; sym < symbol_count; ++sym)
      b.bytes.push_back(sym < symbols.size() ? uint8_t(symbols[sym].size()) : uint8_t(0));
    for (uint8_t sym = 0; sym < symbol_count && sym < symbols.size(); ++sym)
      for (const cmd_cycle_desc& c : symbols[sym]) b.cycle(c.order, c.mark, c.space);
    return b.items(items).magic(magic).rows(row_width, rows).build();
  }
};

// The smallest sub_cate 1 binary: symbol 0 (order 0, 900, 450), logical 1 = symbol 3 (order 0,
// 50, 150), logical 0 = symbol 4 (order 0, 50, 50); a direct item for symbol 0 and a 4-bit data
// item (least significant bit first, column 1); row_width 1 and 24 rows (category 2), the row of
// key code 0 holding 0x05. Counts at 20..27, cycles at 28, 33, 38, item_count at 43, items at
// 44..51, magic at 52..55, row_width at 56, the row of key code 0 at 57.
inline cmd_binary_desc cmd_minimal_desc() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 900, 450}};
  d.symbols[3] = {{0, 50, 150}};
  d.symbols[4] = {{0, 50, 50}};
  d.items = {{1, 0, 0, 0}, {4, 0, 0, 1}};
  d.rows = std::vector<uint8_t>(24, 0);
  d.rows[0] = 0x05;
  return d;
}

// ---- A session of its own, with its messages captured, for driving command-typed binaries ----

struct cmd_decode_result {
  uint16_t count;
  std::vector<uint16_t> durations;  // the first count elements of ir_time
  std::string log;                  // what the decode printed after its category line
};

struct cmd_test_session {
  message_capture messages;
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  bool reference = false;  // decodes by the reference model (tests/reference)

  cmd_test_session() {
    s->diag = DIAG_FILE;
    s->diag_file = messages.file;
  }
  ~cmd_test_session() { session_close(*s); }
  cmd_test_session(const cmd_test_session&) = delete;
  cmd_test_session& operator=(const cmd_test_session&) = delete;

  // Everything printed since the last call.
  std::string take_log() { return messages.take(); }
  // Opens from memory; the session copies the bytes into a heap block of exactly their size.
  uint8_t open(const std::vector<uint8_t>& bytes, uint8_t sub_cate = 1, uint8_t category = 2) {
    take_log();
    return session_open_binary(*s, category, sub_cate, bytes.empty() ? nullptr : bytes.data(),
                               uint16_t(bytes.size()));
  }
  // One decode through the session into an exact-size heap ir_time (or none). Checks that the
  // count is within the array and, when a binary is loaded, that every element after the frame
  // was cleared.
  cmd_decode_result decode(uint8_t key_code, bool with_ir_time = true) {
    take_log();
    std::vector<uint16_t> ir(IR_TIME_CAPACITY, 0xBEEF);
    uint16_t* const out = with_ir_time ? ir.data() : nullptr;
    const uint16_t count = reference ? reference_session_decode(*s, key_code, out, nullptr)
                                     : session_decode(*s, key_code, out, nullptr);
    std::string log = take_log();
    const size_t line_end = log.find('\n');
    EXPECT_EQ(log.rfind("remote_category = ", 0), 0u) << log;
    log.erase(0, line_end == std::string::npos ? log.size() : line_end + 1);
    EXPECT_LE(count, IR_TIME_CAPACITY);
    cmd_decode_result r{count, {}, log};
    if (with_ir_time) {
      const size_t n = count <= IR_TIME_CAPACITY ? count : IR_TIME_CAPACITY;
      r.durations.assign(ir.begin(), ir.begin() + std::ptrdiff_t(n));
      // With nothing loaded the decode returns before it touches ir_time.
      for (size_t i = n; s->loaded && i < ir.size(); ++i) {
        if (ir[i] != 0) {
          ADD_FAILURE() << "element " << i << " after the frame is " << ir[i];
          break;
        }
      }
    }
    return r;
  }
};

// The minimal command-typed binary, changed by f: counts at 20..27, cycles at 28 (symbol 0), 33
// (symbol 3), 38 (symbol 4), item count at 43, items at 44 and 48, magic at 52, row width at 56,
// rows from 57 (24 of 1 byte).
template <typename F>
std::vector<uint8_t> cmd_with(F f) {
  cmd_binary_desc d = cmd_minimal_desc();
  f(d);
  return d.build();
}

// More than 255 cycles in all: the running total wraps, so symbols 3 and 4 land at 28 + 5 x 4
// and 28 + 5 x 5, and the item count at 28 + 5 x 6; symbol 0's 250 cycles and symbol 1's 10 lie
// over everything after them, which is padded to hold them.
inline std::vector<uint8_t> cmd_wrapped_total() {
  cmd_binary_builder b;
  b.counts({250, 10, 0, 1, 1, 0, 0, 0});
  b.bytes.resize(48, 0);
  b.cycle(0, 50, 150).cycle(0, 50, 50).items({{4, 0, 0, 1}}).magic().rows(1, {});
  b.bytes.resize(28 + 5 * 260 + 10, 0);
  return b.build();
}
