// The tools' interface (tolvane/tolvane_tools.h) against the public API: a binary is opened when
// the decoder opens it, each reading answers 0 for the other kind of binary, a traced press sends
// what tolvane_decode sends (toggle and refused key codes included) with steps that cover it, and
// an air conditioner's parts lay out exactly the press a decode writes; only an open and a close
// touch the heap.
#define TOLVANE_TOOLS_API  // the unstable interface is what this file tests

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "decode_keys.h"
#include "heap_probe.h"
#include "test_files.h"
#include "tolvane/tolvane.h"
#include "tolvane/tolvane_tools.h"

namespace {

using tools_binary = std::unique_ptr<tolvane_tools_binary, decltype(&tolvane_tools_close)>;

tools_binary open_tools(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate) {
  return tools_binary(tolvane_tools_open(category, sub_cate, bytes.data(), bytes.size()),
                      &tolvane_tools_close);
}

// The minimal binary with a toggle symbol: symbol 5 has two cycles, sent by a direct item after
// the data item, so that every press alternates between them.
std::vector<uint8_t> toggle_binary() {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[5] = {{0, 300, 700}, {0, 600, 400}};
  d.items.push_back({1, 0, 0, 5});
  d.rows[1] = 0x0A;
  return d.build();
}

TEST(ToolsInterface, OpensWhatTheDecoderOpensAndAnswersZeroForTheOtherKind) {
  const std::vector<uint8_t> ac = read_bytes(sample_file("ac_sample.bin"));
  const std::vector<uint8_t> tv = read_bytes(sample_file("tv_sub1.bin"));
  ASSERT_FALSE(ac.empty());
  ASSERT_FALSE(tv.empty());
  struct opening {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t category, sub_cate;
    bool opens;
  };
  std::vector<uint8_t> cut = tv;
  cut.resize(30);
  const std::vector<opening> cases = {
      {"tv_sub1", tv, 2, 1, true},
      {"ac_sample", ac, 1, 1, true},
      {"a cut command-typed binary", cut, 2, 1, false},
      {"a command-typed binary with the wrong sub_cate", tv, 2, 2, false},
      {"a category outside 1..14", tv, 15, 1, false},
      {"more than 65,535 bytes", std::vector<uint8_t>(0x10000, 0), 2, 1, false},
      {"nothing", {}, 2, 1, false},
  };
  for (const opening& c : cases) {
    SCOPED_TRACE(c.what);
    const tools_binary b = open_tools(c.bytes, c.category, c.sub_cate);
    EXPECT_EQ(b != nullptr, c.opens);
  }

  std::vector<uint16_t> ir(IR_TIME_CAPACITY, 7);
  std::vector<tolvane_ac_part> parts(TOLVANE_AC_PARTS_MAX);
  std::vector<tolvane_press_step> steps(16);
  uint32_t step_count = 99;
  const tools_binary a = open_tools(ac, 1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tolvane_tools_toggle_cycles(a.get()), 0);
  EXPECT_EQ(tolvane_tools_press_measure(a.get(), 0, 0).count, 0u);
  EXPECT_EQ(tolvane_tools_press_traced(a.get(), 0, ir.data(), steps.data(), 16, &step_count), 0);
  EXPECT_EQ(step_count, 0u);
  EXPECT_EQ(ir[0], 7);  // nothing written
  const tools_binary t = open_tools(tv, 2, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tolvane_tools_ac_frame_length(t.get()), 0);
  EXPECT_EQ(tolvane_tools_ac_press_length(t.get()), 0u);
  EXPECT_EQ(tolvane_tools_ac_byte_bits(t.get(), 0), 0);
  EXPECT_EQ(tolvane_tools_ac_press_parts(t.get(), parts.data(), uint32_t(parts.size())), 0u);
  // A null handle reads as nothing opened.
  EXPECT_EQ(tolvane_tools_toggle_cycles(nullptr), 0);
  EXPECT_EQ(tolvane_tools_ac_press_length(nullptr), 0u);
  tolvane_tools_close(nullptr);
}

TEST(ToolsInterface, TracedPressesSendWhatADecodeSends) {
  // Key code 24 is outside category 2: refused, it sends nothing and leaves the toggle as it is.
  const std::vector<uint8_t> keys = {0, 0, 1, 24, 1, 5, 0};
  struct binary {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t toggles;
  };
  const std::vector<binary> binaries = {
      {"tv_sub1", read_bytes(sample_file("tv_sub1.bin")), 1},
      {"a toggle symbol", toggle_binary(), 2},
  };
  for (const binary& bin : binaries) {
    SCOPED_TRACE(bin.what);
    const key_presses decoded = decode_keys(bin.bytes, 2, 1, keys);
    ASSERT_EQ(decoded.size(), keys.size());
    if (bin.toggles == 2) {
      ASSERT_NE(decoded[0], decoded[1]);  // the same key, the other cycle
    }
    const tools_binary b = open_tools(bin.bytes, 2, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tolvane_tools_toggle_cycles(b.get()), bin.toggles);
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    std::vector<tolvane_press_step> steps(255u * 255u);
    uint8_t toggle = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE("press " + std::to_string(i) + ", key code " + std::to_string(keys[i]));
      // Measured before the press, with the cycle the press is about to send.
      const tolvane_press_size size = tolvane_tools_press_measure(b.get(), keys[i], toggle);
      uint32_t step_count = 0;
      const uint16_t n = tolvane_tools_press_traced(b.get(), keys[i], ir.data(), steps.data(),
                                                    uint32_t(steps.size()), &step_count);
      EXPECT_EQ(std::vector<uint16_t>(ir.begin(), ir.begin() + n), decoded[i]);
      if (keys[i] >= dec_key_code_max(2)) {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(step_count, 0u);
        continue;
      }
      if (bin.toggles == 2) toggle ^= 1u;
      EXPECT_EQ(size.count, n);
      ASSERT_GT(step_count, 0u);
      // In frame order, each step starting where the one before ended or on the element it
      // merged into, the last one ending with the press.
      EXPECT_EQ(steps[0].first, 0);
      for (uint32_t s = 0; s < step_count; ++s) {
        EXPECT_LT(steps[s].first, steps[s].end);
        if (s > 0) {
          EXPECT_GE(steps[s].item, steps[s - 1].item);
          EXPECT_TRUE(steps[s].first == steps[s - 1].end || steps[s].first + 1 == steps[s - 1].end)
              << "step " << s;
        }
      }
      EXPECT_EQ(steps[step_count - 1].end, n);
    }
  }
}

TEST(ToolsInterface, TracedStepsStopAtTheRoomGiven) {
  const tools_binary b = open_tools(read_bytes(sample_file("tv_sub1.bin")), 2, 1);
  ASSERT_NE(b, nullptr);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  std::vector<tolvane_press_step> all(255u * 255u);
  uint32_t whole = 0;
  const uint16_t n =
      tolvane_tools_press_traced(b.get(), 0, ir.data(), all.data(), uint32_t(all.size()), &whole);
  ASSERT_GT(whole, 2u);
  const tolvane_press_step guard{0xEE, 0xEE, 0xEEEE, 0xEEEE};
  std::vector<tolvane_press_step> few(3, guard);
  uint32_t count = 0;
  EXPECT_EQ(tolvane_tools_press_traced(b.get(), 0, ir.data(), few.data(), 2, &count), n);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(few[1].end, all[1].end);
  EXPECT_EQ(few[2].first, guard.first);  // past the room: untouched
  // No room at all, and no count asked for: the press is sent all the same.
  EXPECT_EQ(tolvane_tools_press_traced(b.get(), 0, ir.data(), nullptr, 0, nullptr), n);
}

TEST(ToolsInterface, AnAirConditionersPartsLayOutThePressADecodeWrites) {
  for (const char* sample : {"ac_sample.bin", "ac_bitfield.bin"}) {
    SCOPED_TRACE(sample);
    const std::vector<uint8_t> bytes = read_bytes(sample_file(sample));
    const tools_binary b = open_tools(bytes, 1, 1);
    ASSERT_NE(b, nullptr);
    const uint8_t frame_len = tolvane_tools_ac_frame_length(b.get());
    ASSERT_GT(frame_len, 0);
    EXPECT_EQ(tolvane_tools_ac_byte_bits(b.get(), frame_len), 0);  // past the frame

    std::vector<tolvane_ac_part> parts(TOLVANE_AC_PARTS_MAX);
    const uint32_t n = tolvane_tools_ac_press_parts(b.get(), parts.data(), uint32_t(parts.size()));
    ASSERT_GT(n, 0u);
    uint32_t at = 0;
    uint32_t bytes_seen = 0;
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(parts[i].first, at) << "part " << i;
      at = parts[i].end;
      if (parts[i].kind == TOLVANE_AC_PART_BYTE) {
        EXPECT_EQ(parts[i].index, bytes_seen);
        EXPECT_EQ(parts[i].end - parts[i].first,
                  2u * tolvane_tools_ac_byte_bits(b.get(), parts[i].index));
        ++bytes_seen;
      }
    }
    EXPECT_EQ(bytes_seen, frame_len);
    EXPECT_EQ(tolvane_tools_ac_press_length(b.get()) % at, 0u);  // the sequence and its repeats

    const ac_status status{AC_POWER_ON, 8, AC_MODE_COOL, 0, AC_WIND_SPEED_AUTO, {}, 0};
    const key_presses pressed = decode_keys(bytes, 1, 1, {0}, &status);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].size(), tolvane_tools_ac_press_length(b.get()));

    // Fewer parts than the sequence has: as many as there is room for.
    std::vector<tolvane_ac_part> two(2);
    EXPECT_EQ(tolvane_tools_ac_press_parts(b.get(), two.data(), 2), n < 2 ? n : 2u);
    EXPECT_EQ(two[1].end, parts[1].end);
  }
}

// Every block of an open, refused in turn, leaves nothing behind; the readings allocate nothing;
// a close gives back every block the open took.
TEST(ToolsInterface, OnlyAnOpenAndACloseTouchTheHeap) {
  struct binary {
    const char* file;
    uint8_t category;
  };
  for (const binary& bin : {binary{"tv_sub1.bin", 2}, binary{"ac_sample.bin", 1}}) {
    SCOPED_TRACE(bin.file);
    const std::vector<uint8_t> bytes = read_bytes(sample_file(bin.file));
    unsigned long blocks = 0;
    unsigned long given_back = 0;
    {
      heap_probe probe;
      tolvane_tools_binary* b = tolvane_tools_open(bin.category, 1, bytes.data(), bytes.size());
      ASSERT_NE(b, nullptr);
      blocks = probe.counts().allocs;
      given_back = probe.counts().frees;
      std::vector<uint16_t> ir(IR_TIME_CAPACITY);
      std::vector<tolvane_press_step> steps(64);
      std::vector<tolvane_ac_part> parts(TOLVANE_AC_PARTS_MAX);
      uint32_t step_count = 0;
      (void)tolvane_tools_press_measure(b, 0, 1);
      (void)tolvane_tools_press_traced(b, 0, ir.data(), steps.data(), 64, &step_count);
      (void)tolvane_tools_ac_press_length(b);
      (void)tolvane_tools_ac_byte_bits(b, 0);
      (void)tolvane_tools_ac_press_parts(b, parts.data(), uint32_t(parts.size()));
      EXPECT_EQ(probe.counts().allocs, blocks);
      EXPECT_EQ(probe.counts().frees, given_back);
      tolvane_tools_close(b);
      EXPECT_TRUE(probe.live.empty());
    }
    for (unsigned long refused = 1; refused <= blocks; ++refused) {
      SCOPED_TRACE("block " + std::to_string(refused) + " refused");
      heap_probe probe;
      probe.fail_at = refused;
      EXPECT_EQ(tolvane_tools_open(bin.category, 1, bytes.data(), bytes.size()), nullptr);
      EXPECT_TRUE(probe.live.empty());
    }
  }
}

}  // namespace
