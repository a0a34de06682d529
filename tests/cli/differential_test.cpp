// The tool's model against the decoder, over every binary the project keeps: the bundled samples,
// the malformed corpus and the fuzz corpus, each opened as an air conditioner and as command-typed
// remotes of both sub-categories and both key-code counts. Whatever the model reports of a press
// (the longest command-typed press and its key, the length of every AC press, the durations of
// each traced press) must be what the decoder sends through the public API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/library.h"
#include "model/model.h"
#include "support/files.h"
#include "tolvane/tolvane.h"

namespace {

namespace fs = std::filesystem;

// Every file of the corpora, with its path for the failure messages.
std::vector<std::string> corpus_files() {
  std::vector<std::string> out;
  const std::string root = TOLVANE_SOURCE_DIR;
  for (const char* dir : {"/samples", "/tests/malformed", "/fuzz/corpus"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(root + dir)) {
      const std::string p = e.path().string();
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || ext == ".json" || ext == ".txt" || ext == ".md") continue;
      out.push_back(p);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct opening {
  uint8_t category, sub_cate;
};
// An air conditioner; remotes of 24 (category 2) and 14 (category 4) key codes, both layouts.
constexpr opening OPENINGS[] = {{1, 1}, {2, 1}, {2, 2}, {4, 1}, {4, 2}};

// The AC key codes that have a function.
constexpr uint8_t AC_KEYS[] = {0, 1, 2, 3, 7, 8, 9, 10, 11};

// One public-API context with the binary opened in it.
struct opened {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  bool loads = false;
  opened(const std::vector<uint8_t>& b, const opening& o) {
    loads = b.size() <= 0xFFFF &&
            tolvane_open_binary(ctx, o.category, o.sub_cate, b.empty() ? nullptr : b.data(),
                                uint16_t(b.size())) == 0;
  }
  ~opened() { tolvane_ctx_free(ctx); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;
};

void check_command_typed(const std::vector<uint8_t>& bytes, const opening& o, const cli::model& m) {
  const uint8_t keys = dec_key_code_max(o.category);
  // Every key code twice: with a toggle symbol, that is both of its cycles.
  std::vector<uint8_t> order;
  for (uint8_t k = 0; k < keys; ++k) order.insert(order.end(), {k, k});
  const std::vector<cli::traced_press> traced =
      cli::trace_command_presses(bytes, o.category, o.sub_cate, order);
  ASSERT_EQ(traced.size(), order.size());

  opened d(bytes, o);
  ASSERT_TRUE(d.loads);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  uint32_t longest = 0;
  uint8_t longest_key = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint16_t n = tolvane_decode(d.ctx, order[i], ir.data(), nullptr);
    const std::vector<uint16_t> sent(ir.begin(), ir.begin() + n);
    EXPECT_EQ(traced[i].durations, sent) << "key " << int(order[i]);
    for (const tolvane_press_step& s : traced[i].steps) {
      EXPECT_LT(s.first, s.end);
      EXPECT_LE(s.end, n);
    }
    if (n > longest) {
      longest = n;
      longest_key = order[i];
    }
  }
  const cli::cmd_model& c = m.cmd;
  if (c.longest_press <= IR_TIME_CAPACITY) {
    EXPECT_EQ(c.longest_press, longest);
    if (longest != 0) {
      EXPECT_EQ(c.longest_press_key, longest_key);
    }
  } else {
    // The decoder stops at the output's end; the model counts on.
    EXPECT_EQ(longest, IR_TIME_CAPACITY);
  }
}

void check_status_typed(const std::vector<uint8_t>& bytes, const opening& o, const cli::model& m) {
  opened d(bytes, o);
  ASSERT_TRUE(d.loads);
  const cli::ac_model& a = m.ac;
  EXPECT_EQ(a.timing.byte_bits.size(), a.timing.frame_len);
  // The parts plot labels lie end to end, and the sequence they make, repeated, is the press.
  uint32_t at = 0;
  for (const tolvane_ac_part& p : a.timing.press_parts) {
    EXPECT_EQ(p.first, at);
    EXPECT_LE(p.first, p.end);
    at = p.end;
  }
  const uint32_t repeats = a.timing.repeat_count < 2 ? 1u : a.timing.repeat_count;
  if (a.timing.frame_len != 0) {
    EXPECT_EQ(at * repeats, a.longest_press);
  }
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  for (uint8_t power : {0, 1}) {
    for (uint8_t k : AC_KEYS) {
      ac_status st{};
      st.power = power;
      const uint16_t n = tolvane_decode(d.ctx, k, ir.data(), &st);
      // A press the state or the key refuses sends nothing; any other has the model's length.
      if (n != 0) {
        EXPECT_EQ(n, a.longest_press) << "key " << int(k) << ", power " << int(power);
      }
      if (a.longest_press > IR_TIME_CAPACITY) {
        EXPECT_EQ(n, 0) << "key " << int(k);
      }
    }
  }
}

TEST(CliDifferential, ModelPressesAreTheDecodersOverEveryCorpus) {
  const std::vector<std::string> files = corpus_files();
  ASSERT_GT(files.size(), 150u);  // the samples, the malformed corpus and the fuzz corpus
  size_t loaded = 0;
  for (const std::string& path : files) {
    const std::vector<uint8_t> bytes = cli::read_file(path);
    for (const opening& o : OPENINGS) {
      SCOPED_TRACE(path + " as category " + std::to_string(o.category) + ", sub_cate " +
                   std::to_string(o.sub_cate));
      const cli::model m = cli::read_model(bytes, o.category, o.sub_cate);
      const opened d(bytes, o);
      ASSERT_EQ(m.decoder_loads, d.loads);
      if (!d.loads) {
        // Nothing loads, so nothing is sent: the model reports no press either.
        EXPECT_EQ(o.category == 1 ? m.ac.longest_press : m.cmd.longest_press, 0u);
        continue;
      }
      ++loaded;
      if (o.category == 1) {
        check_status_typed(bytes, o, m);
      } else {
        check_command_typed(bytes, o, m);
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_GT(loaded, 100u);
}

}  // namespace
