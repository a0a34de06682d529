// Contexts in the caller's memory (tolvane_ctx_init): the size a binary needs, presses equal to a
// heap context's, no heap call from the placing to the free, memory too small, any alignment, and
// the memory used again after a close.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decode_keys.h"
#include "heap_probe.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

struct sample {
  const char* file;
  uint8_t category;
  uint8_t sub_cate;
};
constexpr sample SAMPLES[] = {
    {"tv_sub1.bin", 2, REMOTE_SUB_CATE_8_SYMBOLS},
    {"box_sub2.bin", 2, REMOTE_SUB_CATE_20_SYMBOLS},
    {"ac_sample.bin", REMOTE_CATEGORY_AC, 1},
    {"ac_bitfield.bin", REMOTE_CATEGORY_AC, 1},
};

// Every key code of the category twice (a toggle alternates, the wind direction steps).
std::vector<uint8_t> every_key_twice(uint8_t category) {
  std::vector<uint8_t> keys;
  for (int round = 0; round < 2; ++round)
    for (uint8_t k = 0; k < dec_key_code_max(category); ++k) keys.push_back(k);
  return keys;
}

// Caller memory of `size` bytes whose first byte lies `offset` bytes past an 8-byte boundary,
// filled with a pattern so that nothing can rely on it being zero.
struct caller_memory {
  std::vector<uint8_t> bytes;
  uint8_t* at;
  caller_memory(size_t size, size_t offset) : bytes(size + 16, 0xA5) {
    const auto base = reinterpret_cast<uintptr_t>(bytes.data());
    at = bytes.data() + ((8 - base % 8) % 8) + offset;
  }
};

const ac_status STATE = {0, 8, 1, 0, 2, {0, 0, 0}, 1};

TEST(CtxMemory, EverySampleOpensAndPressesInTheSizeItNeeds) {
  for (const sample& smp : SAMPLES) {
    SCOPED_TRACE(smp.file);
    const std::vector<uint8_t> bytes = read_bytes(sample_file(smp.file));
    ASSERT_FALSE(bytes.empty());
    const size_t need =
        tolvane_ctx_size_for(smp.category, smp.sub_cate, bytes.data(), uint16_t(bytes.size()));
    ASSERT_GT(need, 0u);
    // As on the heap, plus the parse's scratch blocks (an arena does not hand out again what
    // was given back before the close) and the alignment of every block.
    EXPECT_LE(need, smp.category == REMOTE_CATEGORY_AC ? 3584u : 1536u);
    const ac_status* st = smp.category == REMOTE_CATEGORY_AC ? &STATE : nullptr;
    const std::vector<uint8_t> keys = every_key_twice(smp.category);
    const key_presses want = decode_keys(bytes, smp.category, smp.sub_cate, keys, st);
    ASSERT_FALSE(want.empty());

    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE("8n + " + std::to_string(offset));
      caller_memory mem(need, offset);
      heap_probe probe;
      tolvane_ctx* ctx = tolvane_ctx_init(mem.at, need, nullptr);
      ASSERT_NE(ctx, nullptr);
      EXPECT_GE(reinterpret_cast<uint8_t*>(ctx), mem.at);
      ASSERT_EQ(tolvane_open_binary(ctx, smp.category, smp.sub_cate, bytes.data(),
                                    uint16_t(bytes.size())),
                0);
      EXPECT_EQ(decode_keys(ctx, keys, st), want);
      tolvane_recognition r{};
      const std::vector<uint32_t> capture(want[1].begin(), want[1].end());
      (void)tolvane_recognize(ctx, capture.data(), uint32_t(capture.size()), nullptr, &r);
      EXPECT_EQ(tolvane_close(ctx), 0);
      tolvane_ctx_free(ctx);
      const heap_counts seen = probe.take();
      EXPECT_EQ(seen.calls(), 0u) << "allocs " << seen.allocs << ", frees " << seen.frees;
      EXPECT_EQ(mem.bytes.back(), 0xA5) << "written past the memory";
    }
  }
}

TEST(CtxMemory, TooSmall) {
  size_t least = 0;
  EXPECT_EQ(tolvane_ctx_init(nullptr, 4096, &least), nullptr);
  EXPECT_GT(least, 0u);
  caller_memory tiny(least, 0);
  size_t needed = 0;
  EXPECT_EQ(tolvane_ctx_init(tiny.at, 16, &needed), nullptr);
  EXPECT_GT(needed, 16u);
  EXPECT_NE(tolvane_ctx_init(tiny.at, needed, nullptr), nullptr) << "the size it asked for";

  // Room for the context but not for the binary: the open fails, nothing is loaded, and the
  // context opens a binary that fits afterwards.
  const std::vector<uint8_t> ac = read_bytes(sample_file("ac_sample.bin"));
  const std::vector<uint8_t> tv = read_bytes(sample_file("tv_sub1.bin"));
  const size_t ac_need = tolvane_ctx_size_for(1, 1, ac.data(), uint16_t(ac.size()));
  const size_t tv_need = tolvane_ctx_size_for(2, 1, tv.data(), uint16_t(tv.size()));
  ASSERT_LT(tv_need, ac_need);
  caller_memory mem(ac_need - 8, 0);
  heap_probe probe;
  tolvane_ctx* ctx = tolvane_ctx_init(mem.at, ac_need - 8, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(tolvane_open_binary(ctx, 1, 1, ac.data(), uint16_t(ac.size())), 255);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  EXPECT_EQ(tolvane_decode(ctx, 0, ir.data(), &STATE), 0) << "nothing is loaded";
  EXPECT_EQ(tolvane_open_binary(ctx, 2, 1, tv.data(), uint16_t(tv.size())), 0);
  EXPECT_GT(tolvane_decode(ctx, 0, ir.data(), nullptr), 0);
  tolvane_ctx_free(ctx);
  // A command-typed binary whose plan does not fit fails its open too: no press is ever made
  // without the plan.
  caller_memory short_of_plan(tv_need - 8, 0);
  ctx = tolvane_ctx_init(short_of_plan.at, tv_need - 8, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(tolvane_open_binary(ctx, 2, 1, tv.data(), uint16_t(tv.size())), 255);
  EXPECT_EQ(tolvane_decode(ctx, 0, ir.data(), nullptr), 0) << "nothing is loaded";
  tolvane_ctx_free(ctx);
  EXPECT_EQ(probe.take().calls(), 0u);
  EXPECT_EQ(tolvane_ctx_size_for(2, 1, tv.data(), 10), 0u) << "a binary that does not open";
}

// One memory, opened, closed and opened again with each sample in turn, in one context: each
// open finds the whole memory free again, and presses as a fresh context does.
TEST(CtxMemory, ReusedAfterClose) {
  size_t most = 0;
  std::vector<std::vector<uint8_t>> all;
  for (const sample& smp : SAMPLES) {
    all.push_back(read_bytes(sample_file(smp.file)));
    const size_t n = tolvane_ctx_size_for(smp.category, smp.sub_cate, all.back().data(),
                                          uint16_t(all.back().size()));
    most = n > most ? n : most;
  }
  caller_memory mem(most, 3);
  tolvane_ctx* ctx = tolvane_ctx_init(mem.at, most, nullptr);
  ASSERT_NE(ctx, nullptr);
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(SAMPLES); ++i) {
      const sample& smp = SAMPLES[i];
      SCOPED_TRACE(std::string(smp.file) + ", round " + std::to_string(round));
      const ac_status* st = smp.category == REMOTE_CATEGORY_AC ? &STATE : nullptr;
      const std::vector<uint8_t> keys = every_key_twice(smp.category);
      ASSERT_EQ(tolvane_open_binary(ctx, smp.category, smp.sub_cate, all[i].data(),
                                    uint16_t(all[i].size())),
                0);
      EXPECT_EQ(decode_keys(ctx, keys, st),
                decode_keys(all[i], smp.category, smp.sub_cate, keys, st));
      EXPECT_EQ(tolvane_close(ctx), 0);
    }
  }
  tolvane_ctx_free(ctx);
}

// A command-typed binary given in memory is read where it lies: a change to the caller's bytes
// shows in the presses of a placed context, and not in those of a heap context, which copied
// them at the open.
TEST(CtxMemory, CommandTypedBytesAreReadInPlace) {
  std::vector<uint8_t> bin = read_bytes(sample_file("tv_sub1.bin"));
  ASSERT_FALSE(bin.empty());
  const std::vector<uint8_t> keys = every_key_twice(2);
  const key_presses before = decode_keys(bin, 2, 1, keys);
  const size_t need = tolvane_ctx_size_for(2, 1, bin.data(), uint16_t(bin.size()));
  caller_memory mem(need, 0);
  tolvane_ctx* placed = tolvane_ctx_init(mem.at, need, nullptr);
  ASSERT_NE(placed, nullptr);
  tolvane_ctx* copied = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(placed, 2, 1, bin.data(), uint16_t(bin.size())), 0);
  ASSERT_EQ(tolvane_open_binary(copied, 2, 1, bin.data(), uint16_t(bin.size())), 0);
  bin.back() = uint8_t(bin.back() ^ 0xFF);  // the last key's row
  EXPECT_EQ(decode_keys(copied, keys), before);
  EXPECT_NE(decode_keys(placed, keys), before);
  tolvane_ctx_free(placed);
  tolvane_ctx_free(copied);
}

}  // namespace
