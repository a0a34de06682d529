// Learning command-typed binaries from captures: presses rendered from binaries built here (every
// coding, toggles, repeats, a receiver's distortion, Broadlink and Pronto quantisation) must be
// learned back into binaries that send the same frames; irsimsend's presses of real LIRC remotes
// and the raw signals of the Flipper-IRDB sample are learned and checked with the library; bad
// captures are kept out with one sentence each.
#include "commands/learn_cmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "formats/captures.h"
#include "formats/formats.h"
#include "ir_file_builder.h"
#include "irsimsend.h"
#include "learn/cmd_learn.h"
#include "lirc/lirc_import.h"
#include "receiver.h"
#include "run_program.h"
#include "support/failure.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using namespace cli;

using ctx_ptr = std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)>;

ctx_ptr open_ctx(const std::vector<uint8_t>& bytes, uint8_t sub_cate = 1) {
  ctx_ptr c(tolvane_ctx_new(nullptr), tolvane_ctx_free);
  EXPECT_EQ(tolvane_open_binary(c.get(), 2, sub_cate, bytes.data(), uint16_t(bytes.size())), 0);
  return c;
}

std::vector<uint16_t> decode(tolvane_ctx* c, uint8_t key) {
  std::vector<uint16_t> ir(IR_TIME_CAPACITY, 0);
  ir.resize(tolvane_decode(c, key, ir.data(), nullptr));
  return ir;
}

// The key codes of the first match when the binary recognises the durations.
std::vector<uint8_t> recognised(tolvane_ctx* c, const std::vector<uint32_t>& d) {
  tolvane_recognition r{};
  if (tolvane_recognize(c, d.data(), uint32_t(d.size()), nullptr, &r) != TOLVANE_RECOGNIZE_MATCH ||
      r.match_count == 0)
    return {};
  return std::vector<uint8_t>(r.matches[0].keys, r.matches[0].keys + r.matches[0].key_count);
}
bool has(const std::vector<uint8_t>& keys, size_t k) {
  return std::find(keys.begin(), keys.end(), uint8_t(k)) != keys.end();
}

// ---- Binaries built here, their presses and how a capture distorts them ----

constexpr uint16_t NEC_GAP = 40000;

// NEC-like: lead-in 9000/4500, 32 bits of pulse distance, end mark, and a repeat frame
// 9000/2250/560 after a gap.
cmd_binary_desc nec_like(bool repeat) {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 9000, 4500}};
  d.symbols[3] = {{0, 560, 1690}};
  d.symbols[4] = {{0, 560, 560}};
  if (repeat) {
    d.symbols[1] = {{0, 560, NEC_GAP}, {0, 9000, 2250}, {0, 560, 0}};
  } else {
    d.symbols[1] = {{0, 560, 0}};
  }
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {8, 1, 0, 2}, {8, 1, 0, 3}, {8, 1, 0, 4}, {1, 0, 0, 1}};
  d.row_width = 4;
  for (uint8_t k = 0; k < 24; ++k)
    d.rows.insert(d.rows.end(), {0x20, 0xDF, uint8_t(k * 7), uint8_t(~(k * 7))});
  return d;
}

// SIRC-like: lead-in 2400/600, 12 bits of pulse width (1200 or 600, then 600), sent three times;
// the last bit's space runs into the gap.
cmd_binary_desc sirc_like() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 2400, 600}};
  d.symbols[3] = {{0, 1200, 600}};
  d.symbols[4] = {{0, 600, 600}};
  d.symbols[1] = {{0, 0, 25000}};
  const std::vector<cmd_item> frame = {{1, 0, 0, 0}, {7, 0, 0, 1}, {5, 0, 0, 2}};
  for (int copy = 0; copy < 3; ++copy) {
    if (copy) d.items.push_back({1, 0, 0, 1});
    d.items.insert(d.items.end(), frame.begin(), frame.end());
  }
  d.row_width = 2;
  for (uint8_t k = 0; k < 24; ++k) d.rows.insert(d.rows.end(), {uint8_t(k + 3), 0x01});
  return d;
}

// RC5-like bi-phase: half-bits of 889 µs, a 1 space first; two start bits, the toggle, 5
// address bits and 6 command bits.
cmd_binary_desc rc5_like() {
  cmd_binary_desc d;
  d.symbols[3] = {{1, 889, 889}};
  d.symbols[4] = {{0, 889, 889}};
  d.symbols[5] = {{0, 889, 889}, {1, 889, 889}};
  d.items = {{2, 1, 0, 1}, {1, 0, 0, 5}, {5, 1, 0, 2}, {6, 1, 0, 3}};
  d.row_width = 3;
  for (uint8_t k = 0; k < 24; ++k) d.rows.insert(d.rows.end(), {0x03, 0x05, uint8_t(k + 1)});
  return d;
}

// RC6-like: lead-in 2664/889, half-bits of 444 µs with a 1 mark first, a start bit and 3 mode
// bits, a toggle bit of twice the length, 8 address and 8 command bits.
cmd_binary_desc rc6_like() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 2664, 889}};
  d.symbols[3] = {{0, 444, 444}};
  d.symbols[4] = {{1, 444, 444}};
  d.symbols[5] = {{0, 889, 889}, {1, 889, 889}};
  d.items = {{1, 0, 0, 0}, {4, 1, 0, 1}, {1, 0, 0, 5}, {8, 1, 0, 2}, {8, 1, 0, 3}};
  d.row_width = 3;
  for (uint8_t k = 0; k < 24; ++k) d.rows.insert(d.rows.end(), {0x08, 0x00, uint8_t(k * 9 + 1)});
  return d;
}

// A code of two parts, each after a lead-in of 3000/9000 (as some air conditioners send): 16 bits
// the same in every button, a separator 508/2900, the second lead-in and 16 bits per button, an
// end mark. The lead-in's 9 ms space starts a part; it does not end the frame.
cmd_binary_desc two_parts() {
  cmd_binary_desc d;
  d.symbols[0] = {{0, 3000, 9000}};
  d.symbols[1] = {{0, 508, 2900}};
  d.symbols[2] = {{0, 508, 0}};
  d.symbols[3] = {{0, 508, 1494}};
  d.symbols[4] = {{0, 508, 519}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {8, 1, 0, 2}, {1, 0, 0, 1},
             {1, 0, 0, 0}, {8, 1, 0, 3}, {8, 1, 0, 4}, {1, 0, 0, 2}};
  d.row_width = 4;
  for (uint8_t k = 0; k < 24; ++k)
    d.rows.insert(d.rows.end(), {0x4D, 0xB2, uint8_t(k * 5 + 1), uint8_t(~(k * 5 + 1))});
  return d;
}

// A sub_cate 2 binary of many fixed parts: a lead-in, four separators of their own between runs
// of 4 bits, and an end mark; each data item sends two bits as symbols of value 0 or 1.
cmd_binary_desc separated() {
  cmd_binary_desc d;
  d.symbol_count = 20;
  d.symbols.assign(20, {});
  d.symbols[0] = {{0, 4000, 4000}};
  d.symbols[3] = {{0, 500, 1500}};
  d.symbols[4] = {{0, 500, 500}};
  d.symbols[1] = {{0, 3000, 1000}};
  d.symbols[2] = {{0, 2500, 1300}};
  d.symbols[6] = {{0, 2000, 2000}};
  d.symbols[7] = {{0, 1400, 3000}};
  d.symbols[8] = {{0, 500, 0}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}, {8, 1, 0, 2}, {1, 0, 0, 1}, {8, 1, 0, 3},
             {8, 1, 0, 4}, {1, 0, 0, 2}, {8, 1, 0, 5}, {8, 1, 0, 6}, {1, 0, 0, 6},
             {8, 1, 0, 7}, {8, 1, 0, 8}, {1, 0, 0, 7}, {1, 0, 0, 8}};
  d.row_width = 8;
  for (uint8_t k = 0; k < 24; ++k)
    for (int c = 0; c < 8; ++c) {
      const uint8_t two = uint8_t((k * 37 + c * 11) >> (c % 3));
      d.rows.push_back(uint8_t(((two >> 1) & 1) << 4 | (two & 1)));
    }
  return d;
}

enum class quantise { none, broadlink, pronto };

struct render_case {
  const char* name;
  std::function<cmd_binary_desc()> desc;
  size_t buttons;
  size_t presses;  // per button, one after another (a toggle alternates)
  int32_t excess_min, excess_max, jitter;
  quantise q;
  const char* layout;  // the start of the layout found
};

const render_case RENDER_CASES[] = {
    {"nec clean", [] { return nec_like(false); }, 12, 1, 0, 0, 0, quantise::none, "pulse-distance"},
    {"nec distorted", [] { return nec_like(false); }, 24, 1, 40, 150, 30, quantise::none,
     "pulse-distance"},
    {"nec repeat frame", [] { return nec_like(true); }, 8, 2, 40, 150, 30, quantise::none,
     "pulse-distance"},
    {"nec broadlink", [] { return nec_like(false); }, 10, 1, 40, 120, 20, quantise::broadlink,
     "pulse-distance"},
    {"nec pronto", [] { return nec_like(false); }, 10, 1, 0, 0, 10, quantise::pronto,
     "pulse-distance"},
    {"sirc three copies", sirc_like, 16, 1, 40, 150, 30, quantise::none, "pulse-width"},
    {"sirc broadlink", sirc_like, 16, 1, 0, 80, 20, quantise::broadlink, "pulse-width"},
    {"rc5 toggle", rc5_like, 10, 2, 40, 120, 30, quantise::none, "bi-phase"},
    {"rc5 pronto", rc5_like, 10, 2, 0, 0, 10, quantise::pronto, "bi-phase"},
    {"rc6 toggle", rc6_like, 10, 2, 40, 100, 25, quantise::none, "bi-phase"},
    {"rc6 one press", rc6_like, 20, 1, 0, 60, 20, quantise::broadlink, "bi-phase"},
    {"two parts", two_parts, 12, 1, 40, 150, 30, quantise::none, "pulse-distance, lead-in 30"},
};

std::vector<uint32_t> quantised(std::vector<uint32_t> d, quantise q) {
  for (uint32_t& v : d) {
    if (q == quantise::broadlink)
      v = uint32_t(std::lround(broadlink_ticks_to_us(broadlink_ticks(v))));
    if (q == quantise::pronto) v = uint32_t(std::lround(pronto_periods(v, 38000) * 1e6 / 38000.0));
  }
  return d;
}

// Whether two presses are the same frames, duration by duration to recognition's tolerance
// (the final space of each is the gap after it).
::testing::AssertionResult same_press(const std::vector<uint16_t>& a,
                                      const std::vector<uint16_t>& b) {
  size_t n = a.size() - (a.size() % 2 == 0 ? 1 : 0), m = b.size() - (b.size() % 2 == 0 ? 1 : 0);
  if (n != m) return ::testing::AssertionFailure() << n << " durations against " << m;
  for (size_t i = 0; i < n; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > std::max(100.0, 0.3 * b[i]))
      return ::testing::AssertionFailure()
             << "duration " << i << ": " << a[i] << " against " << b[i];
  return ::testing::AssertionSuccess();
}

TEST(LearnCmd, LearnsBackTheBinariesItsCapturesCameFrom) {
  for (const render_case& rc : RENDER_CASES) {
    SCOPED_TRACE(rc.name);
    const std::vector<uint8_t> original = rc.desc().build();
    ctx_ptr sender = open_ctx(original);
    learn_cmd_input in;
    std::vector<std::vector<uint16_t>> sent;  // the first press of each button
    for (size_t k = 0; k < rc.buttons; ++k) {
      learn_button b{"key " + std::to_string(k), {}};
      for (size_t p = 0; p < rc.presses; ++p) {
        const std::vector<uint16_t> press = decode(sender.get(), uint8_t(k));
        if (p == 0) sent.push_back(press);
        receiver_model m;
        m.seed = uint32_t(k * 31 + p + 1);
        m.excess_min = rc.excess_min;
        m.excess_max = rc.excess_max;
        m.jitter = rc.jitter;
        m.copies_min = m.copies_max = 1;
        b.presses.push_back(quantised(receive(press, m), rc.q));
      }
      in.buttons.push_back(b);
    }
    const learn_cmd_result r = learn_cmd(in);
    ASSERT_EQ(r.binaries.size(), 1u);
    EXPECT_TRUE(r.rejected.empty()) << r.rejected[0].button << ": " << r.rejected[0].reason;
    EXPECT_EQ(r.buttons_read, rc.buttons);
    EXPECT_EQ(r.buttons_reproduced, rc.buttons) << r.binaries[0].layout;
    EXPECT_EQ(r.binaries[0].layout.rfind(rc.layout, 0), 0u) << r.binaries[0].layout;
    ctx_ptr learned = open_ctx(r.binaries[0].bytes);
    for (size_t k = 0; k < rc.buttons; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(r.binaries[0].buttons[k], "key " + std::to_string(k));
      // The learned press, in one of the toggle phases, is the original one, and the original
      // binary takes it for the same key.
      const std::vector<uint16_t> a = decode(learned.get(), uint8_t(k));
      const std::vector<uint16_t> b = decode(learned.get(), uint8_t(k));
      EXPECT_TRUE(same_press(a, sent[k]) || same_press(b, sent[k])) << same_press(a, sent[k]);
      EXPECT_TRUE(has(recognised(sender.get(), std::vector<uint32_t>(a.begin(), a.end())), k));
      EXPECT_TRUE(has(recognised(learned.get(), in.buttons[k].presses[0]), k));
    }
  }
}

TEST(LearnCmd, FindsTheToggleTheRepeatsAndTheFixedBits) {
  struct expect {
    const char* name;
    std::function<cmd_binary_desc()> desc;
    size_t presses;
    std::vector<const char*> parts;
  };
  const expect cases[] = {
      {"nec",
       [] { return nec_like(false); },
       1,
       {"lead-in 9000/4500", "32 bits (20 the same in every button, 12 per button)",
        "end mark 560"}},
      {"nec repeat", [] { return nec_like(true); }, 1, {"a repeat frame"}},
      {"sirc", sirc_like, 1, {"the frame sent 3 times", "12 bits"}},
      {"rc5", rc5_like, 2, {"toggle bit 2", "half-bit 889"}},
      {"rc6", rc6_like, 1, {"toggle bit 5", "half-bit 444", "lead-in 2664/889"}},
  };
  for (const expect& e : cases) {
    SCOPED_TRACE(e.name);
    ctx_ptr sender = open_ctx(e.desc().build());
    learn_cmd_input in;
    for (size_t k = 0; k < 6; ++k) {
      learn_button b{"b" + std::to_string(k), {}};
      for (size_t p = 0; p < e.presses; ++p) {
        const std::vector<uint16_t> press = decode(sender.get(), uint8_t(k));
        b.presses.emplace_back(press.begin(), press.end());
      }
      in.buttons.push_back(b);
    }
    const learn_cmd_result r = learn_cmd(in);
    ASSERT_EQ(r.binaries.size(), 1u);
    for (const char* part : e.parts)
      EXPECT_NE(r.binaries[0].layout.find(part), std::string::npos) << r.binaries[0].layout;
    EXPECT_EQ(r.buttons_reproduced, 6u);
  }
}

// A glitch inside a recording's data (one duration stretched past its bit's spread but within
// recognition's tolerance of it) is learned as that bit: the binary sends the bit, and a press of
// it distorted once more is still its key. A cycle halfway between the two bits (the other
// symbols of a code of four space lengths) is no glitch and is sent as captured.
TEST(LearnCmd, AGlitchInTheDataIsLearnedAsItsBit) {
  struct expect {
    const char* name;
    size_t at;      // the duration of button 2's press that is changed
    uint32_t was;   // what it is in the rendered press
    uint32_t now;   // what the recording holds
    uint16_t sent;  // what the learned binary sends there
  };
  const expect cases[] = {
      {"a mark of a 0 stretched", 2 + 2 * 3, 560, 690, 560},
      {"a space of a 1 cut short", 2 + 2 * 9 + 1, 1690, 1400, 1690},
      {"a space halfway between 0 and 1", 2 + 2 * 3 + 1, 560, 1125, 1125},
  };
  ctx_ptr sender = open_ctx(nec_like(false).build());
  for (const expect& e : cases) {
    SCOPED_TRACE(e.name);
    learn_cmd_input in;
    for (size_t k = 0; k < 6; ++k) {
      const std::vector<uint16_t> press = decode(sender.get(), uint8_t(k));
      in.buttons.push_back({"b" + std::to_string(k), {{press.begin(), press.end()}}});
    }
    ASSERT_EQ(in.buttons[2].presses[0][e.at], e.was);
    in.buttons[2].presses[0][e.at] = e.now;
    const learn_cmd_result r = learn_cmd(in);
    ASSERT_FALSE(r.binaries.empty());
    EXPECT_EQ(r.buttons_reproduced, 6u);
    // Button 2 is in the first binary (the glitch read as its bit) or alone in a second.
    const learned_binary& mine = r.binaries.size() == 1 ? r.binaries[0] : r.binaries[1];
    const size_t key = r.binaries.size() == 1 ? 2 : 0;
    ASSERT_EQ(mine.buttons[key], "b2");
    EXPECT_EQ(r.binaries.size(), e.sent == e.was ? 1u : 2u) << r.binaries[0].layout;
    ctx_ptr learned = open_ctx(mine.bytes, mine.sub_cate);
    const std::vector<uint16_t> press = decode(learned.get(), uint8_t(key));
    ASSERT_GT(press.size(), e.at);
    EXPECT_EQ(press[e.at], e.sent);
    for (int32_t excess : {0, 60, 120, 150}) {
      receiver_model m;
      m.seed = uint32_t(excess) + 3;
      m.excess_min = m.excess_max = excess;
      EXPECT_TRUE(has(recognised(learned.get(), receive(press, m)), key)) << "excess " << excess;
    }
  }
}

// A button held while it was captured: more repeat frames, or more copies, than a press of the
// binary sends. The recogniser takes a press followed by more of its last frame as that press, so
// the learner keeps the press as the remote sends it: the main frame and its repeat frame, or the
// frame three times.
TEST(LearnCmd, ButtonsHeldLongerThanAPressAreLearnedAsThePress) {
  struct held_case {
    const char* name;
    std::function<cmd_binary_desc()> desc;
    size_t extra;  // frames added after the press, each a copy of its last frame
    const char* layout_part;
    bool in_layout;
  };
  const held_case cases[] = {
      {"nec, three repeat frames more", [] { return nec_like(true); }, 3, "a repeat frame", true},
      {"sirc, two copies more", sirc_like, 2, "the frame sent 3 times", true},
  };
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_ptr sender = open_ctx(c.desc().build());
    learn_cmd_input in;
    std::vector<std::vector<uint16_t>> sent;
    for (uint8_t k = 0; k < 6; ++k) {
      std::vector<uint16_t> press = decode(sender.get(), k);
      sent.push_back(press);
      // The last frame and the gap before it, sent again.
      size_t gap = press.size();
      while (gap > 1 && (gap % 2 == 1 || press[gap - 1] < 6000)) --gap;
      ASSERT_GT(gap, 1u);
      std::vector<uint16_t> held(press.begin(), press.end());
      if (held.size() % 2 == 0) held.pop_back();
      for (size_t x = 0; x < c.extra; ++x)
        held.insert(held.end(), press.begin() + std::ptrdiff_t(gap - 1),
                    press.begin() + std::ptrdiff_t(press.size() - (press.size() % 2 == 0)));
      receiver_model m;
      m.seed = k + 40u;
      m.copies_min = m.copies_max = 1;
      in.buttons.push_back({"k" + std::to_string(k), {receive(held, m)}});
    }
    const learn_cmd_result r = learn_cmd(in);
    ASSERT_EQ(r.binaries.size(), 1u);
    EXPECT_EQ(r.buttons_reproduced, 6u);
    EXPECT_EQ(r.binaries[0].layout.find(c.layout_part) != std::string::npos, c.in_layout)
        << r.binaries[0].layout;
    ctx_ptr learned = open_ctx(r.binaries[0].bytes);
    for (uint8_t k = 0; k < 6; ++k) {
      EXPECT_TRUE(has(recognised(learned.get(), in.buttons[k].presses[0]), k)) << int(k);
      // The original's press, as sent, is recognised by the learned binary as the same key.
      EXPECT_TRUE(
          has(recognised(learned.get(), std::vector<uint32_t>(sent[k].begin(), sent[k].end())), k))
          << int(k);
    }
  }
}

TEST(LearnCmd, APressOfManyFixedPartsTakesTwentySymbols) {
  ctx_ptr sender = open_ctx(separated().build(), 2);
  learn_cmd_input in;
  std::vector<std::vector<uint16_t>> sent;
  for (uint8_t k = 0; k < 8; ++k) {
    sent.push_back(decode(sender.get(), k));
    receiver_model m;
    m.seed = k + 100u;
    m.copies_min = m.copies_max = 1;
    in.buttons.push_back({"k" + std::to_string(k), {receive(sent.back(), m)}});
  }
  const learn_cmd_result r = learn_cmd(in);
  ASSERT_EQ(r.binaries.size(), 1u);
  EXPECT_EQ(r.binaries[0].sub_cate, 2);
  EXPECT_EQ(r.binaries[0].card["sub_cate"], 2);
  EXPECT_NE(r.binaries[0].layout.find("20 symbols"), std::string::npos) << r.binaries[0].layout;
  EXPECT_EQ(r.buttons_reproduced, 8u);
  ctx_ptr learned = open_ctx(r.binaries[0].bytes, 2);
  for (uint8_t k = 0; k < 8; ++k) {
    const std::vector<uint16_t> mine = decode(learned.get(), k);
    EXPECT_TRUE(same_press(mine, sent[k])) << same_press(mine, sent[k]);
    EXPECT_TRUE(has(recognised(sender.get(), std::vector<uint32_t>(mine.begin(), mine.end())), k));
  }
}

}  // namespace

namespace {

// Every .ir file of the Flipper-IRDB sample is one remote: its raw signals, by name, are learned
// into binaries. A signal counts as converted when its button is in a binary that sends it back
// and recognises it.
// A .ir file's text with its parsed signals left out (the reader renders those from their
// protocol; this figure is of the raw signals people recorded): a block runs from its `name:`
// line to the next, and is kept when it says `type: raw`.
std::string raw_blocks_only(const std::string& text) {
  std::istringstream in(text);
  std::string line, out, block;
  bool in_block = false;
  const auto flush = [&] {
    if (block.find("\ntype: raw") != std::string::npos) out += block;
    block.clear();
  };
  while (std::getline(in, line)) {
    if (line.rfind("name:", 0) == 0) {
      if (in_block) flush();
      in_block = true;
    }
    (in_block ? block : out) += "\n" + line;
  }
  if (in_block) flush();
  return out.substr(out.empty() ? 0 : 1);
}

TEST(LearnCmdReal, FlipperIrdbRawSignals) {
  const std::filesystem::path dir = shared_data_dir() + "/flipper-irdb-dev";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is absent; not checked";
  size_t files = 0, whole_files = 0, signals = 0, converted = 0;
  std::map<std::string, size_t> reasons;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".ir") continue;
    const capture_read c =
        read_capture_as(raw_blocks_only(read_text(e.path().string())), "flipper");
    if (!c.ok || c.signals.empty()) continue;
    learn_cmd_input in;
    std::map<std::string, size_t> by_name;
    for (const capture_signal& s : c.signals) {
      const auto [at, fresh] = by_name.emplace(s.name, in.buttons.size());
      if (fresh) in.buttons.push_back({s.name, {}});
      in.buttons[at->second].presses.push_back(s.durations_us);
    }
    const learn_cmd_result r = learn_cmd(in);
    ++files;
    size_t good = 0;
    for (const learned_binary& b : r.binaries) {
      for (size_t k = 0; k < b.buttons.size(); ++k) good += b.reproduced[k] ? b.presses[k] : 0;
      for (const std::string& u : b.unverified) ++reasons[u.substr(u.find(": ") + 2)];
    }
    for (const learn_rejected& x : r.rejected) ++reasons[x.reason.substr(0, 60)];
    signals += c.signals.size();
    converted += good;
    whole_files += good == c.signals.size();
  }
  ASSERT_GT(files, 0u);
  const double signal_share = 100.0 * double(converted) / double(signals);
  const double file_share = 100.0 * double(whole_files) / double(files);
  std::printf(
      "flipper-irdb-dev: %zu of %zu raw signals converted (%.1f %%), %zu of %zu files whole (%.1f "
      "%%)\n",
      converted, signals, signal_share, whole_files, files, file_share);
  // The commonest reasons, most frequent first.
  std::vector<std::pair<size_t, std::string>> common;
  for (const auto& [why, n] : reasons) common.emplace_back(n, why);
  std::sort(common.rbegin(), common.rend());
  for (size_t i = 0; i < common.size() && i < 6; ++i)
    std::printf("  %zu: %s\n", common[i].first, common[i].second.c_str());
  // Floors a little under today's figures (99.6 % and 95.8 %); the goals are 90 % of the signals
  // and 95 % of the files. Most of what is left is buttons captured more than 16 times, presses
  // of one name that the learned binary does not send back (captures that differ by more than a
  // toggle but were grouped as one button), captures cut short, and a few codes of mixed frames.
  EXPECT_GE(signal_share, 99.0);
  EXPECT_GE(file_share, 95.0);
}

}  // namespace

namespace {

// A button of each of the given binaries, one press each, rendered through the receiver model.
learn_cmd_input rendered(const std::vector<std::pair<cmd_binary_desc, size_t>>& remotes) {
  learn_cmd_input in;
  uint32_t seed = 7;
  for (const auto& [desc, buttons] : remotes) {
    ctx_ptr c = open_ctx(desc.build());
    for (size_t k = 0; k < buttons; ++k) {
      const std::vector<uint16_t> press = decode(c.get(), uint8_t(k % 24));
      receiver_model m;
      m.seed = ++seed;
      m.copies_min = m.copies_max = 1;
      in.buttons.push_back({"b" + std::to_string(in.buttons.size()), {receive(press, m)}});
    }
  }
  return in;
}

TEST(LearnCmd, SplitsARemoteIntoSeveralBinariesAndLosesNoButton) {
  struct split_case {
    const char* name;
    std::vector<std::pair<cmd_binary_desc, size_t>> remotes;
    uint8_t category;
    std::vector<size_t> sizes;  // buttons per binary
  };
  const split_case cases[] = {
      {"more buttons than key codes", {{nec_like(false), 24}, {nec_like(false), 6}}, 2, {24, 6}},
      {"two layouts", {{nec_like(false), 5}, {sirc_like(), 7}}, 2, {5, 7}},
      {"three layouts, interleaved by input",
       {{rc5_like(), 3}, {nec_like(false), 3}, {rc6_like(), 3}},
       2,
       {3, 3, 3}},
  };
  for (const split_case& sc : cases) {
    SCOPED_TRACE(sc.name);
    learn_cmd_input in = rendered(sc.remotes);
    in.category = sc.category;
    const learn_cmd_result r = learn_cmd(in);
    std::string found;
    for (const learned_binary& b : r.binaries) {
      found += std::to_string(b.buttons.size()) + " buttons: " + b.layout + "\n";
      for (const std::string& u : b.unverified) found += "  " + u + "\n";
    }
    ASSERT_EQ(r.binaries.size(), sc.sizes.size()) << found;
    size_t all = 0;
    for (size_t i = 0; i < sc.sizes.size(); ++i) {
      EXPECT_EQ(r.binaries[i].buttons.size(), sc.sizes[i]);
      all += r.binaries[i].buttons.size();
      ctx_ptr c = open_ctx(r.binaries[i].bytes);
      // Each button is its key code in its binary's card, and the binary recognises its capture.
      for (size_t k = 0; k < r.binaries[i].buttons.size(); ++k) {
        const std::string& name = r.binaries[i].buttons[k];
        EXPECT_EQ(r.binaries[i].card["keys"][std::to_string(k)], name);
        const size_t input = std::stoul(name.substr(1));
        EXPECT_TRUE(has(recognised(c.get(), in.buttons[input].presses[0]), k)) << name;
      }
    }
    EXPECT_EQ(all, in.buttons.size());
    EXPECT_EQ(r.buttons_reproduced, in.buttons.size()) << found;
    EXPECT_TRUE(r.rejected.empty());
    EXPECT_EQ(learn_cmd_paths("out/remote.bin", 3),
              (std::vector<std::string>{"out/remote.bin", "out/remote-2.bin", "out/remote-3.bin"}));
  }
}

TEST(LearnCmd, KeepsOutWhatFitsNoLayoutWithOneSentenceEach) {
  const std::vector<uint16_t> good16 = [] {
    ctx_ptr c = open_ctx(nec_like(false).build());
    return decode(c.get(), 1);
  }();
  const std::vector<uint32_t> good(good16.begin(), good16.end());
  struct bad_case {
    const char* name;
    std::vector<uint32_t> press;
    const char* reason;  // the start of the reason
  };
  std::vector<uint32_t> cut_short(good.begin(), good.begin() + 3);
  std::vector<uint32_t> absurd = good;
  absurd[10] = 4000000000u;  // a mark (a space that long is a gap)
  std::vector<uint32_t> tiny = good;
  tiny[7] = 3;
  std::vector<uint32_t> huge(LEARN_MAX_DURATIONS + 1, 560);
  const bad_case cases[] = {
      {"cut short", cut_short, "it is cut short: its first frame holds 3 durations"},
      {"one mark", {9000}, "it is cut short: its first frame holds 1 duration,"},
      {"nothing", {}, "it is cut short: its first frame holds 0 durations"},
      {"absurd mark", absurd, "it holds a mark of 4000000000 µs, outside the 10 to 65535 µs"},
      {"tiny space", tiny, "it holds a space of 3 µs"},
      {"too long", huge, "a press of 8193 durations is longer than the 8192"},
  };
  for (const bad_case& bc : cases) {
    SCOPED_TRACE(bc.name);
    learn_cmd_input in;
    in.buttons = {{"good", {good}}, {"bad", {bc.press}}, {"good too", {good}}};
    const learn_cmd_result r = learn_cmd(in);
    ASSERT_EQ(r.rejected.size(), 1u);
    EXPECT_EQ(r.rejected[0].button, "bad");
    EXPECT_EQ(r.rejected[0].reason.rfind(bc.reason, 0), 0u) << r.rejected[0].reason;
    EXPECT_EQ(std::count(r.rejected[0].reason.begin(), r.rejected[0].reason.end(), '\n'), 0);
    ASSERT_EQ(r.binaries.size(), 1u);
    EXPECT_EQ(r.binaries[0].buttons, (std::vector<std::string>{"good", "good too"}));
    EXPECT_EQ(r.buttons_reproduced, 2u);
  }
  // A press with no button, a button with too many presses, an air conditioner's category.
  learn_cmd_input in;
  in.buttons = {{"empty", {}},
                {"many", std::vector<std::vector<uint32_t>>(LEARN_MAX_PRESSES + 1, good)}};
  learn_cmd_result r = learn_cmd(in);
  ASSERT_EQ(r.rejected.size(), 2u);
  EXPECT_EQ(r.rejected[0].reason, "it has no press");
  EXPECT_EQ(r.rejected[1].button, "many, press 17");
  EXPECT_EQ(r.buttons_reproduced, 1u);
  in.category = 1;
  r = learn_cmd(in);
  EXPECT_TRUE(r.binaries.empty());
  EXPECT_EQ(r.rejected.size(), 2u);
  EXPECT_EQ(r.rejected[0].reason, "category 1 is not command-typed");
}

// What follows the first frame may be anything: a lone mark, a frame cut short.
TEST(LearnCmd, ReadsWhateverFollowsTheFirstFrame) {
  ctx_ptr rc5 = open_ctx(rc5_like().build());
  const std::vector<std::vector<uint32_t>> tails = {{889}, {1778}, {889, 889, 889}, {9000, 4500}};
  for (const std::vector<uint32_t>& tail : tails) {
    SCOPED_TRACE(tail.size());
    learn_cmd_input in;
    for (uint8_t k = 0; k < 3; ++k) {
      const std::vector<uint16_t> press = decode(rc5.get(), k);
      std::vector<uint32_t> d(press.begin(), press.end());
      if (d.size() % 2 == 0) d.pop_back();  // a last space runs into the gap
      d.push_back(50000);
      d.insert(d.end(), tail.begin(), tail.end());
      in.buttons.push_back({"k" + std::to_string(k), {d}});
    }
    const learn_cmd_result r = learn_cmd(in);
    std::string found;
    for (const learned_binary& b : r.binaries)
      found += std::to_string(b.buttons.size()) + " buttons: " + b.layout + "\n";
    ASSERT_EQ(r.binaries.size(), 1u) << found;
    EXPECT_EQ(r.binaries[0].buttons.size(), 3u);
    EXPECT_TRUE(r.rejected.empty());
  }
}

TEST(LearnCmd, TenThousandButtonsAreBounded) {
  const std::vector<uint16_t> press = [] {
    ctx_ptr c = open_ctx(nec_like(false).build());
    return decode(c.get(), 2);
  }();
  learn_cmd_input in;
  in.buttons.assign(10000, {"same", {std::vector<uint32_t>(press.begin(), press.end())}});
  const learn_cmd_result r = learn_cmd(in);
  EXPECT_EQ(r.buttons_read, 10000u);
  EXPECT_EQ(r.rejected.size(), 10000 - LEARN_MAX_BUTTONS);
  EXPECT_EQ(r.rejected.back().reason, "a run learns at most 4096 buttons; this one is past them");
  EXPECT_EQ(r.binaries.size(), LEARN_MAX_BUTTONS / 24 + 1);
  EXPECT_EQ(r.buttons_reproduced, LEARN_MAX_BUTTONS);
}

}  // namespace

namespace {

// ---- The command line: capture files in, binaries with their cards and the report out ----

std::string flipper_file(
    const std::vector<std::pair<std::string, std::vector<uint16_t>>>& signals) {
  std::string t = "Filetype: IR signals file\nVersion: 1\n";
  for (const auto& [name, d] : signals) {
    t += "#\nname: " + name + "\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata:";
    for (uint16_t v : d) t += " " + std::to_string(v);
    t += "\n";
  }
  return t;
}

TEST(LearnCmdCli, WritesEveryBinaryWithItsCardAndReports) {
  temp_dir dir;
  ctx_ptr nec = open_ctx(nec_like(false).build());
  ctx_ptr sirc = open_ctx(sirc_like().build());
  // Two NEC buttons in a Flipper file, a SIRC button in a raw list, and a capture cut short.
  std::ofstream(dir.path + "/remote.ir") << flipper_file({{"Power", decode(nec.get(), 0)},
                                                          {"Vol_up", decode(nec.get(), 1)},
                                                          {"Broken", {9000, 4500}}});
  std::string raw;
  for (uint16_t v : decode(sirc.get(), 4)) raw += std::to_string(v) + " ";
  std::ofstream(dir.path + "/tv.txt") << raw << "\n";
  const std::string out = dir.path + "/learned.bin";
  for (bool json : {false, true}) {
    SCOPED_TRACE(json);
    testing::internal::CaptureStdout();
    const int status =
        run_learn_cmd({dir.path + "/remote.ir", dir.path + "/tv.txt"}, out, "", json);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);  // one capture was kept out
    for (const std::string& bin : {out, dir.path + "/learned-2.bin"}) {
      ASSERT_TRUE(std::filesystem::exists(bin)) << bin;
      const auto card = nlohmann::json::parse(read_text(bin + ".json"));
      EXPECT_EQ(card["category"], 2);
      EXPECT_EQ(card["sub_cate"], 1);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/learned-3.bin"));
    const auto card = nlohmann::json::parse(read_text(out + ".json"));
    EXPECT_EQ(card["carrier_hz"], 38000);  // from the Flipper file's frequency
    EXPECT_EQ(card["keys"]["0"], "Power");
    EXPECT_EQ(card["keys"]["1"], "Vol_up");
    ctx_ptr learned = open_ctx(read_bytes(out));
    const std::vector<uint16_t> vol = decode(nec.get(), 1);
    EXPECT_TRUE(has(recognised(learned.get(), std::vector<uint32_t>(vol.begin(), vol.end())), 1));
    if (!json) {
      EXPECT_NE(printed.find("key 1: Vol_up"), std::string::npos) << printed;
      EXPECT_NE(printed.find("kept out: Broken: it is cut short"), std::string::npos) << printed;
      EXPECT_NE(printed.find("4 buttons read, 3 reproduced exactly, 1 kept out"), std::string::npos)
          << printed;
    } else {
      const auto doc = nlohmann::json::parse(printed);
      EXPECT_EQ(doc["buttons_read"], 4);
      EXPECT_EQ(doc["buttons_reproduced"], 3);
      ASSERT_EQ(doc["binaries"].size(), 2u);
      EXPECT_EQ(doc["binaries"][0]["file"], out);
      EXPECT_EQ(doc["binaries"][0]["buttons"][1]["name"], "Vol_up");
      EXPECT_EQ(doc["binaries"][0]["buttons"][1]["key_code"], 1);
      EXPECT_EQ(doc["binaries"][1]["buttons"][0]["name"], dir.path + "/tv.txt");
      EXPECT_EQ(doc["rejected"][0]["button"], "Broken");
    }
  }
  // Category 3 has other key codes, written into the card.
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_learn_cmd({dir.path + "/tv.txt"}, dir.path + "/c3.bin", "raw", false, 3), 0);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(nlohmann::json::parse(read_text(dir.path + "/c3.bin.json"))["category"], 3);
  // Nothing to learn, and a file in no capture format: one sentence, nothing written.
  std::ofstream(dir.path + "/bad.ir") << flipper_file({{"Broken", {9000, 4500}}});
  std::ofstream(dir.path + "/notes.txt") << "hello\n";
  for (const char* input : {"/bad.ir", "/notes.txt"}) {
    try {
      (void)run_learn_cmd({dir.path + input}, dir.path + "/none.bin", "", false);
      ADD_FAILURE() << input << " was learned";
    } catch (const failure& f) {
      EXPECT_EQ(std::count(f.message.begin(), f.message.end(), '\n'), 0) << f.message;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/none.bin"));
  }
}

// ---- irsimsend's presses of real LIRC remotes ----

const std::string LIRC_REMOTES = "/usr/share/lirc/remotes";

struct lirc_case {
  const char* file;
  const char* remote;
};
const lirc_case LIRC_CASES[] = {
    {"avermedia/lircd.conf.avermedia", "Avermedia"},
    {"hauppauge/lircd.conf.hauppauge", "Hauppauge_MVP"},
    {"sigma_designs/lircd.conf.realmagic", "REALMagic_SIR"},
    {"streamzap/lircd.conf.streamzap", "Streamzap_PC_Remote"},
};

TEST(LearnCmdReal, IrsimsendPressesOfLircRemotes) {
  if (!have_irsimsend() || !std::filesystem::is_directory(LIRC_REMOTES))
    GTEST_SKIP() << "irsimsend (lirc) or lirc-compat-remotes is absent; not checked";
  temp_dir dir;
  for (const lirc_case& lc : LIRC_CASES) {
    SCOPED_TRACE(lc.remote);
    const std::string text = read_text(LIRC_REMOTES + "/" + lc.file);
    std::vector<lircd_remote> remotes;
    std::string why;
    ASSERT_TRUE(parse_lircd_conf(text, remotes, why)) << why;
    const lircd_remote* remote = nullptr;
    for (const lircd_remote& r : remotes)
      if (r.name == lc.remote) remote = &r;
    ASSERT_NE(remote, nullptr);
    const std::string conf = lircd_block(text, remote->begin_line, remote->end_line);
    learn_cmd_input in;
    for (const lircd_button& b : remote->buttons) {
      if (in.buttons.size() == 30) break;
      std::vector<level_duration> sent;
      ASSERT_TRUE(irsimsend(dir, conf, {b.name}, sent, why)) << why;
      std::vector<uint32_t> press;
      for (const level_duration& d : sent) press.push_back(d.us);
      in.buttons.push_back({b.name, {press}});
    }
    const learn_cmd_result r = learn_cmd(in);
    EXPECT_TRUE(r.rejected.empty()) << r.rejected[0].button << ": " << r.rejected[0].reason;
    EXPECT_EQ(r.buttons_reproduced, in.buttons.size());
    size_t all = 0;
    for (const learned_binary& b : r.binaries) {
      all += b.buttons.size();
      std::printf("%s: %zu buttons: %s\n", lc.remote, b.buttons.size(), b.layout.c_str());
    }
    EXPECT_EQ(all, in.buttons.size());
    // One binary per 24 buttons: every button of these remotes shares one layout.
    EXPECT_EQ(r.binaries.size(), (in.buttons.size() + 23) / 24);
  }
}

// The learn subcommand sends a file of captured presses to this learner: a Flipper file of NEC
// buttons becomes one binary whose keys send them; a SmartIR climate file goes to the
// air-conditioner learner instead, and an air conditioner's category is no choice here.
TEST(LearnCmdProgram, CapturedPressesBecomeACommandTypedBinary) {
  ir_file_builder ir;
  ir.parsed("Power", "NEC", 0x04, 0x08).parsed("Mute", "NEC", 0x04, 0x09);
  ir.parsed("Vol_up", "NEC", 0x04, 0x02);
  const std::string in = write_temp("remote.ir", ir.text), out = temp_path("remote.bin");
  const run_result r = run_program(TOLVANE_CLI_PROGRAM, {"learn", in, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 buttons"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(out + ".json"));
  const run_result back =
      run_program(TOLVANE_CLI_PROGRAM, {"recognize", out, "--capture", in, "--json"});
  ASSERT_EQ(back.status, 0) << back.err;
  const nlohmann::json doc = nlohmann::json::parse(back.out);
  ASSERT_EQ(doc["results"].size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(doc["results"][i]["matches"][0]["keys"], nlohmann::json::array({int(i)}));

  const run_result ac =
      run_program(TOLVANE_CLI_PROGRAM, {"learn", in, "-o", out, "--category", "1"});
  EXPECT_EQ(ac.status, 2);
}

}  // namespace
