// Heap use: a decode allocates nothing, and an open allocates only what the loaded binary keeps.
//
// Every heap call of the decoder goes through its heap hooks; a heap_probe counts them while it
// lives (tests/support/heap_probe.h). That works alike in every build, the sanitizer's included.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "heap_probe.h"
#include "session.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

struct sample {
  const char* file;
  uint8_t remote_category;
  uint8_t sub_cate;
};
constexpr sample AC_SAMPLE = {"ac_sample.bin", REMOTE_CATEGORY_AC, 1};
constexpr sample CMD_SAMPLES[] = {
    {"tv_sub1.bin", 2, REMOTE_SUB_CATE_8_SYMBOLS},
    {"box_sub2.bin", 2, REMOTE_SUB_CATE_20_SYMBOLS},
};

std::string sample_path(const sample& s) { return sample_file(s.file); }
std::vector<uint8_t> read_sample(const sample& s) { return read_bytes(sample_path(s)); }

// Every state the AC key presses below are made with: on and off, each mode, the extremes of
// temperature and wind speed, and a wind direction that steps.
std::vector<ac_status> ac_states() {
  std::vector<ac_status> states;
  for (uint32_t power = 0; power <= 1; ++power)
    for (uint32_t mode = 0; mode <= 4; ++mode)
      states.push_back(
          ac_status{power, mode * 3, mode, mode % 2, mode % 4, {0, 0, 0}, uint8_t(mode % 2)});
  states.push_back(ac_status{0, 14, 0, 0, 3, {0, 0, 0}, 1});
  return states;
}

struct silent_ctx {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ~silent_ctx() { tolvane_ctx_free(ctx); }
};

// The heap blocks a loaded session holds: the owned copy of a binary, the loaded part (the
// command-typed state and its prepared runs, or the air-conditioner record), the frame buffer
// and every array of the air-conditioner record (the ones that ac_release frees, the blocks of
// its prepared edits and layout among them). The record's byte lists are cut from one block,
// counted once; a list outside it would be a block of its own.
unsigned long blocks_held(const dec_session& s) {
  unsigned long n = 0;
  if (s.cmd != nullptr) n += 1 + (s.cmd->plans.ops != nullptr ? 1 : 0);
  n += s.owned.data != nullptr ? 1 : 0;
  if (s.ac == nullptr) return n;
  ++n;
  const heap_pool& pool = s.ac->lists;
  n += pool.base != nullptr ? 1 : 0;
  auto pooled = [&pool](const uint8_t* data) {
    return pool.base != nullptr && data >= pool.base && data < pool.base + pool.size;
  };
  auto owned = [&pooled](const uint8_t* data) { return data != nullptr && !pooled(data); };
  auto list = [&](const edit_list& l) { n += owned(l.data) ? 1 : 0; };
  auto swing = [&](const ac_swing_table& t) {
    if (t.entry == nullptr) return;
    ++n;
    for (uint32_t i = 0; i < t.count; ++i) list(t.entry[i]);
  };
  const ac_profile& p = *s.ac;
  n += s.ac_frame != nullptr ? 1 : 0;
  n += p.edit_plan.op != nullptr ? 1 : 0;
  n += p.layout_plan.fixed != nullptr ? 1 : 0;
  n += p.checksum_plan.masks != nullptr ? 1 : 0;
  list(p.default_code);
  for (const edit_list& l : p.power_table.entry) list(l);
  for (const edit_list& l : p.temp_table.entry) list(l);
  for (const edit_list& l : p.temp_bit_table.entry) list(l);
  for (const edit_list& l : p.mode_table.entry) list(l);
  for (const edit_list& l : p.mode_bit_table.entry) list(l);
  for (const edit_list& l : p.wind_speed_table.entry) list(l);
  for (const edit_list& l : p.wind_speed_bit_table.entry) list(l);
  for (const edit_list& l : p.function_code_table.code) list(l);
  for (const edit_list& l : p.function_code_bit_table.code) list(l);
  swing(p.swing_table);
  swing(p.swing_bit_table);
  if (p.checksum_table.rules != nullptr) {
    ++n;
    for (uint32_t i = 0; i < p.checksum_table.count; ++i)
      n += owned(p.checksum_table.rules[i].nibbles) ? 1 : 0;
  }
  return n;
}

TEST(HeapUse, AcKeyPressesAllocateNothing) {
  const std::vector<uint8_t> bytes = read_sample(AC_SAMPLE);
  ASSERT_FALSE(bytes.empty()) << sample_path(AC_SAMPLE);
  silent_ctx c;
  ASSERT_EQ(tolvane_open_binary(c.ctx, AC_SAMPLE.remote_category, AC_SAMPLE.sub_cate, bytes.data(),
                                uint16_t(bytes.size())),
            0);
  const std::vector<ac_status> states = ac_states();
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  unsigned long produced = 0;

  // Every key code of the category, the unsupported ones included, in every state.
  heap_probe probe;
  for (const ac_status& st : states)
    for (uint8_t key = 0; key < dec_key_code_max(REMOTE_CATEGORY_AC); ++key)
      produced += tolvane_decode(c.ctx, key, ir_time.data(), &st);
  const heap_counts seen = probe.take();

  EXPECT_GT(produced, 0u) << "no key press produced durations: nothing was measured";
  EXPECT_EQ(seen.calls(), 0u) << "allocs " << seen.allocs << ", frees " << seen.frees;
}

TEST(HeapUse, CommandKeyPressesAllocateNothing) {
  for (const sample& s : CMD_SAMPLES) {
    SCOPED_TRACE(s.file);
    const std::vector<uint8_t> bytes = read_sample(s);
    ASSERT_FALSE(bytes.empty()) << sample_path(s);
    silent_ctx c;
    ASSERT_EQ(tolvane_open_binary(c.ctx, s.remote_category, s.sub_cate, bytes.data(),
                                  uint16_t(bytes.size())),
              0);
    std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
    unsigned long produced = 0;

    // Every key code twice (a toggle symbol alternates), one past the last, and a null array.
    heap_probe probe;
    for (int round = 0; round < 2; ++round)
      for (uint8_t key = 0; key <= dec_key_code_max(s.remote_category); ++key)
        produced += tolvane_decode(c.ctx, key, ir_time.data(), nullptr);
    produced += tolvane_decode(c.ctx, 0, nullptr, nullptr);
    const heap_counts seen = probe.take();

    EXPECT_GT(produced, 0u);
    EXPECT_EQ(seen.calls(), 0u) << "allocs " << seen.allocs << ", frees " << seen.frees;
  }
}

// With a diagnostics file the messages are written too, and the decoder takes no block for them.
TEST(HeapUse, KeyPressesWithMessagesAllocateNothing) {
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  tolvane_ctx* ctx = tolvane_ctx_new(log);
  const std::vector<uint8_t> ac = read_sample(AC_SAMPLE);
  const std::vector<uint8_t> tv = read_sample(CMD_SAMPLES[0]);
  ASSERT_FALSE(ac.empty());
  ASSERT_FALSE(tv.empty());
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  const ac_status st = {0, 8, 0, 0, 0, {0, 0, 0}, 0};

  ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, ac.data(), uint16_t(ac.size())), 0);
  heap_probe ac_probe;
  for (uint8_t key = 0; key < 16; ++key) (void)tolvane_decode(ctx, key, ir_time.data(), &st);
  const heap_counts ac_seen = ac_probe.take();
  tolvane_close(ctx);

  ASSERT_EQ(tolvane_open_binary(ctx, 2, 1, tv.data(), uint16_t(tv.size())), 0);
  heap_probe tv_probe;
  for (uint8_t key = 0; key < 26; ++key) (void)tolvane_decode(ctx, key, ir_time.data(), nullptr);
  const heap_counts tv_seen = tv_probe.take();
  tolvane_close(ctx);

  tolvane_ctx_free(ctx);
  EXPECT_GT(std::ftell(log), 0) << "nothing was printed: the messages were not exercised";
  std::fclose(log);
  EXPECT_EQ(ac_seen.calls(), 0u);
  EXPECT_EQ(tv_seen.calls(), 0u);
}

// An open from memory ends holding exactly the blocks that the session keeps: the tag readers
// may decode a value into a scratch block that they free again before they return, but nothing
// else stays behind. A command-typed open takes three blocks, its copy of the binary, its state
// and its prepared runs, and frees none. The close gives every kept block back.
TEST(HeapUse, OpenFromMemoryKeepsOnlyWhatTheSessionHolds) {
  std::vector<sample> samples(std::begin(CMD_SAMPLES), std::end(CMD_SAMPLES));
  samples.insert(samples.begin(), AC_SAMPLE);
  for (const sample& smp : samples) {
    SCOPED_TRACE(smp.file);
    const std::vector<uint8_t> bytes = read_sample(smp);
    ASSERT_FALSE(bytes.empty()) << sample_path(smp);
    auto s = std::make_unique<dec_session>();
    s->diag = DIAG_SILENT;

    heap_probe open_probe;
    const uint8_t opened = session_open_binary(*s, smp.remote_category, smp.sub_cate, bytes.data(),
                                               uint16_t(bytes.size()));
    const heap_counts at_open = open_probe.take();
    ASSERT_EQ(opened, 0);
    const unsigned long kept = at_open.allocs - at_open.frees;
    EXPECT_EQ(kept, blocks_held(*s)) << "a block taken by the open is held by nobody";
    if (smp.remote_category != REMOTE_CATEGORY_AC) {
      EXPECT_EQ(at_open.allocs, 3u) << "a command-typed open keeps its copy, its state, its runs";
      EXPECT_EQ(at_open.frees, 0u);
    }

    heap_probe close_probe;
    session_close(*s);
    const heap_counts at_close = close_probe.take();
    EXPECT_EQ(at_close.allocs, 0u);
    EXPECT_EQ(at_close.frees, kept) << "the close left blocks behind";
    EXPECT_EQ(blocks_held(*s), 0u);
  }
}

// From a file, the file's contents are read into a block of their own. A command-typed binary
// keeps it; an air-conditioner binary frees it at the end of the parse.
TEST(HeapUse, OpenFromFileFreesEverythingAtClose) {
  std::vector<sample> samples(std::begin(CMD_SAMPLES), std::end(CMD_SAMPLES));
  samples.insert(samples.begin(), AC_SAMPLE);
  for (const sample& smp : samples) {
    SCOPED_TRACE(smp.file);
    const std::string path = sample_path(smp);
    auto s = std::make_unique<dec_session>();
    s->diag = DIAG_SILENT;

    heap_probe probe;
    const uint8_t opened = session_open_file(*s, smp.remote_category, smp.sub_cate, path.c_str());
    const heap_counts at_open = probe.counts();
    const unsigned long held = blocks_held(*s);
    session_close(*s);
    const heap_counts total = probe.take();

    ASSERT_EQ(opened, 0) << path;
    EXPECT_EQ(at_open.allocs - at_open.frees, held);
    EXPECT_EQ(total.allocs, total.frees) << "the close left blocks behind";
    EXPECT_EQ(blocks_held(*s), 0u);
  }
}

// Whatever an open of a cut binary does, the close gives it all back: every prefix of the AC
// sample.
TEST(HeapUse, EveryPrefixLeavesNothingAfterClose) {
  const std::vector<uint8_t> bytes = read_sample(AC_SAMPLE);
  ASSERT_FALSE(bytes.empty());
  silent_ctx c;
  heap_probe probe;
  for (size_t n = 0; n < bytes.size(); ++n) {
    (void)tolvane_open_binary(c.ctx, 1, 1, bytes.data(), uint16_t(n));
    tolvane_close(c.ctx);
  }
  const heap_counts seen = probe.take();
  EXPECT_EQ(seen.allocs, seen.frees);
}

}  // namespace

// Recognition of captured presses allocates nothing either, on both kinds of binary, whether it
// matches or not.
TEST(HeapUse, RecognitionAllocatesNothing) {
  const sample all[] = {AC_SAMPLE, CMD_SAMPLES[0], CMD_SAMPLES[1]};
  for (const sample& s : all) {
    SCOPED_TRACE(s.file);
    const std::vector<uint8_t> bytes = read_sample(s);
    silent_ctx c;
    ASSERT_EQ(tolvane_open_binary(c.ctx, s.remote_category, s.sub_cate, bytes.data(),
                                  uint16_t(bytes.size())),
              0);
    std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
    const ac_status st = ac_states()[0];
    const uint16_t n = tolvane_decode(c.ctx, 1, ir_time.data(), &st);
    ASSERT_GT(n, 0);
    std::vector<uint32_t> capture(ir_time.begin(), ir_time.begin() + n);
    capture.push_back(100000);
    capture.insert(capture.end(), ir_time.begin(), ir_time.begin() + n);
    const std::vector<uint32_t> noise(300, 777);
    tolvane_recognition r{};
    heap_probe probe;
    const uint8_t matched =
        tolvane_recognize(c.ctx, capture.data(), uint32_t(capture.size()), nullptr, &r);
    const uint8_t refused =
        tolvane_recognize(c.ctx, noise.data(), uint32_t(noise.size()), nullptr, &r);
    const heap_counts seen = probe.take();
    EXPECT_EQ(matched, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_NE(refused, TOLVANE_RECOGNIZE_MATCH);
    EXPECT_EQ(seen.calls(), 0u) << "allocs " << seen.allocs << ", frees " << seen.frees;
  }
}

// A context holds what is loaded and little else: its heap, from tolvane_ctx_new through an open
// from memory (the context itself, the loaded part, the copy a command-typed binary keeps), is
// sized to the binary, not to the largest one the layout allows. The close gives back all of it
// but the context.
TEST(HeapUse, AContextHoldsLittleBeyondWhatIsLoaded) {
  struct bound_case {
    sample smp;
    size_t most;  // bytes
  };
  const bound_case cases[] = {
      {CMD_SAMPLES[0], 1536},
      {AC_SAMPLE, 3072},
  };
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.smp.file);
    const std::vector<uint8_t> bytes = read_sample(c.smp);
    ASSERT_FALSE(bytes.empty()) << sample_path(c.smp);
    heap_probe probe;
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    ASSERT_NE(ctx, nullptr);
    const size_t empty = probe.live_bytes();
    ASSERT_EQ(tolvane_open_binary(ctx, c.smp.remote_category, c.smp.sub_cate, bytes.data(),
                                  uint16_t(bytes.size())),
              0);
    const size_t loaded = probe.live_bytes();
    EXPECT_LE(loaded, c.most) << "the context alone takes " << empty << " bytes";
    tolvane_close(ctx);
    EXPECT_EQ(probe.live_bytes(), empty) << "the close keeps only the context";
    tolvane_ctx_free(ctx);
    EXPECT_TRUE(probe.live.empty());
  }
}

// The lists of a pool are cut from its block and given back with it; a list that does not fit
// is a block of the heap, given back on its own; without a pool every list is a block.
TEST(HeapUse, APoolCutsListsFromItsBlockAndTheRestFromTheHeap) {
  heap_probe probe;
  uint8_t block[8];
  std::memset(block, 0xAA, sizeof block);
  heap_pool pool{block, sizeof block, 0};
  {
    const heap_pool_scope in_use(&pool);
    uint8_t* a = pool_alloc(3, false);
    uint8_t* b = pool_alloc(5, true);
    EXPECT_EQ(a, block);
    EXPECT_EQ(b, block + 3);
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3] | b[4], 0) << "a zeroed list is zeroed";
    EXPECT_EQ(pool.used, 8u);
    uint8_t* c = pool_alloc(1, false);  // the pool is full
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c < block || c >= block + sizeof block);
    pool_free(a);
    pool_free(b);
    EXPECT_EQ(probe.counts().frees, 0u) << "a list of the pool is not a heap block";
    pool_free(c);
    pool_free(nullptr);
  }
  EXPECT_EQ(heap_pool_in_use, nullptr);
  uint8_t* d = pool_alloc(2, false);  // no pool in use
  ASSERT_NE(d, nullptr);
  pool_free(d);
  const heap_counts counts = probe.take();
  EXPECT_EQ(counts.allocs, 2u);
  EXPECT_EQ(counts.frees, 2u);
  EXPECT_TRUE(probe.live.empty());
}

// The AC sample's byte lists (about 40) come from one block: its open takes the record, that
// block, the frame, the prepared forms and a few arrays and scratch blocks, not a block a list.
TEST(HeapUse, AnAcOpenTakesFewBlocks) {
  const std::vector<uint8_t> bytes = read_sample(AC_SAMPLE);
  ASSERT_FALSE(bytes.empty()) << sample_path(AC_SAMPLE);
  auto s = std::make_unique<dec_session>();
  s->diag = DIAG_SILENT;
  heap_probe probe;
  ASSERT_EQ(session_open_binary(*s, AC_SAMPLE.remote_category, AC_SAMPLE.sub_cate, bytes.data(),
                                uint16_t(bytes.size())),
            0);
  const heap_counts at_open = probe.take();
  EXPECT_LE(at_open.allocs, 16u) << at_open.allocs << " blocks";
  session_close(*s);
}
