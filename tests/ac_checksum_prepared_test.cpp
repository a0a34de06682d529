// Checksums prepared at the end of a parse, against the plain walk over the parsed rules: parsed
// binaries of generated rule tables, the corpus and the samples, and the limits of the room.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_frame.h"
#include "lcg.h"
#include "session.h"

namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof(two), "%02X", b);
    out += two;
  }
  return out;
}

// One rule as the tag holds it: its length byte (the bytes after it), then type and fields.
std::string rule_text(uint8_t type, const std::vector<uint8_t>& fields) {
  std::vector<uint8_t> b = {uint8_t(fields.size() + 1), type};
  b.insert(b.end(), fields.begin(), fields.end());
  return hex(b);
}

std::string default_code_text(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> b = {uint8_t(frame.size())};
  b.insert(b.end(), frame.begin(), frame.end());
  return hex(b);
}

// A binary with a default code of frame_len bytes and the given checksum tag (absent when empty).
std::vector<uint8_t> checksum_binary(uint8_t frame_len, const std::string& checksum_tag) {
  ac_binary_builder b = ac_base();
  b.tag(AC_TAG_DEFAULT_CODE, default_code_text(std::vector<uint8_t>(frame_len, 0x5A)));
  if (!checksum_tag.empty()) b.tag(AC_TAG_CHECKSUM, checksum_tag);
  return b.build();
}

// A silent session opened from bytes, closed when it goes.
struct opened {
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  explicit opened(const std::vector<uint8_t>& bytes) {
    s->diag = DIAG_SILENT;
    result = session_open_binary(*s, REMOTE_CATEGORY_AC, 1, bytes.data(), uint16_t(bytes.size()));
  }
  ~opened() { session_close(*s); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;
  uint8_t result = DEC_FAIL;
};

// Two sessions of the same bytes: `planned` runs the plan's checksums, `walked` walks the parsed
// rules (apply_checksums).
struct pair_of_sessions {
  opened planned;
  opened walked;
  explicit pair_of_sessions(const std::vector<uint8_t>& bytes) : planned(bytes), walked(bytes) {}
};

// Runs the checksums of both sessions on the same frame bytes and expects the same frame back.
// With a frame_len other than the parsed one, both run on a buffer of that length instead, as
// recognition does.
void expect_same_frames(pair_of_sessions& p, const std::vector<uint8_t>& bytes) {
  dec_session& a = *p.planned.s;
  dec_session& b = *p.walked.s;
  std::vector<uint8_t> fa = bytes;
  std::vector<uint8_t> fb = bytes;
  uint8_t* const own_a = a.ac_frame;
  uint8_t* const own_b = b.ac_frame;
  const uint8_t len_a = a.ac_frame_len;
  const uint8_t len_b = b.ac_frame_len;
  if (bytes.size() == len_a) {
    if (len_a != 0) std::memcpy(a.ac_frame, bytes.data(), len_a);
    if (len_b != 0) std::memcpy(b.ac_frame, bytes.data(), len_b);
  } else {
    a.ac_frame = fa.empty() ? nullptr : fa.data();
    b.ac_frame = fb.empty() ? nullptr : fb.data();
    a.ac_frame_len = b.ac_frame_len = uint8_t(bytes.size());
  }
  if (bytes.size() == len_a && a.ac_frame != nullptr) {
    apply_checksum_plan(a);
  } else {
    EXPECT_EQ(apply_checksums(a), DEC_OK);
  }
  EXPECT_EQ(apply_checksums(b), DEC_OK);
  const std::vector<uint8_t> got(a.ac_frame, a.ac_frame + a.ac_frame_len);
  const std::vector<uint8_t> want(b.ac_frame, b.ac_frame + b.ac_frame_len);
  EXPECT_EQ(got, want);
  a.ac_frame = own_a;
  b.ac_frame = own_b;
  a.ac_frame_len = len_a;
  b.ac_frame_len = len_b;
}

std::vector<uint8_t> random_frame(lcg& r, uint32_t len) {
  std::vector<uint8_t> f(len);
  for (uint8_t& b : f) b = uint8_t(r.next(256));
  return f;
}

// A position from 0 to limit - 1 mostly, sometimes just past it or anywhere in 8 bits.
uint8_t position(lcg& r, uint32_t limit) {
  switch (r.next(12)) {
    case 0:
      return uint8_t(limit + r.next(3));
    case 1:
      return uint8_t(r.next(256));
    default:
      return uint8_t(limit == 0 ? 0 : r.next(limit));
  }
}

// One generated rule of any type 1 to 8: ranges inside, empty, reversed and outside the frame;
// targets inside and outside; listed half bytes inside, repeated and outside; rules shorter
// than their type needs and longer ones. Some list an earlier rule's target, so that they sum
// what it wrote.
std::string random_rule(lcg& r, uint8_t frame_len, std::vector<uint8_t>& targets) {
  const uint8_t type = uint8_t(1 + r.next(8));
  std::vector<uint8_t> fields;
  if (type <= CK_SUM_NIBBLES_INV) {
    uint8_t start = position(r, frame_len + 1u);
    uint8_t end = position(r, frame_len + 1u);
    if (r.next(2) == 0 && start > end) std::swap(start, end);
    const uint8_t target = position(r, frame_len);
    fields = {start, end, target, uint8_t(r.next(256)), uint8_t(r.next(256))};
    // 2 to 5 fields: the start alone, no target, no addend, or one byte more than needed.
    fields.resize(r.next(6) == 0 ? 1 + r.next(2) : 3 + r.next(3));
    targets.push_back(target);
  } else {
    const uint32_t halves = 2u * frame_len;
    const uint8_t target = position(r, halves);
    fields = {target, uint8_t(r.next(4) == 0 ? r.next(256) : 0)};
    const uint32_t count = r.next(8) == 0 ? 0 : r.next(r.next(4) == 0 ? 30 : 16);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t q = position(r, halves);
      if (i > 0 && r.next(8) == 0) q = fields[2 + r.next(i)];  // repeated
      if (!targets.empty() && r.next(8) == 0) {                // what an earlier rule wrote
        const uint8_t t = targets[r.next(uint32_t(targets.size()))];
        q = uint8_t(2 * t + r.next(2));
      }
      fields.push_back(q);
    }
    if (r.next(10) == 0) fields.resize(r.next(2));  // no addend, or no target either
    targets.push_back(uint8_t(target / 2));
  }
  return rule_text(type, fields);
}

// A checksum tag of 1 to 10 rules, within the 255 characters a tag value holds.
std::string random_table(lcg& r, uint8_t frame_len) {
  std::vector<uint8_t> targets;
  std::string tag;
  const uint32_t count = 1 + r.next(r.next(4) == 0 ? 10 : 5);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string rule = random_rule(r, frame_len, targets);
    const size_t grown = tag.size() + (tag.empty() ? 0 : 1) + rule.size();
    if (grown > AC_CHECKSUM_TEXT_MAX) break;
    if (!tag.empty()) tag += '|';
    tag += rule;
  }
  return tag;
}

uint8_t random_frame_len(lcg& r) {
  switch (r.next(6)) {
    case 0:
      return uint8_t(r.next(8));  // one window reaching past the frame, or none
    case 1:
      return uint8_t(8 + r.next(100));
    default:
      return uint8_t(8 + r.next(32));
  }
}

}  // namespace

// Every generated table, parsed, gives with its prepared checksums the frame that the plain walk
// gives: for random frames of the parsed length, and for frames of another length (which take
// the walk). Some tables then get a rule of an unknown type, which a parse refuses, by hand,
// and are prepared again.
TEST(AcChecksumPrepared, WritesWhatThePlainWalkWrites) {
  uint32_t prepared_rules = 0;  // tables whose prepared form holds at least one rule
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    lcg r{seed};
    const uint8_t frame_len = random_frame_len(r);
    const std::string tag = random_table(r, frame_len);
    SCOPED_TRACE(tag);
    pair_of_sessions p(checksum_binary(frame_len, tag));
    ASSERT_EQ(p.planned.result, DEC_OK);
    ASSERT_EQ(p.walked.result, DEC_OK);
    ac_checksum_table& ta = p.planned.s->ac->checksum_table;
    ac_checksum_table& tb = p.walked.s->ac->checksum_table;
    if (r.next(8) == 0 && ta.count > 0) {
      const uint32_t k = r.next(ta.count);
      const uint8_t unknown[] = {0, 9, 0xFF};
      ta.rules[k].type = tb.rules[k].type = unknown[r.next(3)];
      prepare_checksums(*p.planned.s);
    }
    const ac_prepared_checksums& c = p.planned.s->ac->checksum_plan;
    EXPECT_EQ(c.frame_len, frame_len);
    if (c.rule_count > 0) ++prepared_rules;
    for (int i = 0; i < 6; ++i) expect_same_frames(p, random_frame(r, frame_len));
    expect_same_frames(p, random_frame(r, frame_len + 1u + r.next(8)));
    if (frame_len > 0) expect_same_frames(p, random_frame(r, r.next(frame_len)));
  }
  // Every table is in the plan, whatever its size or its frame's.
  EXPECT_GT(prepared_rules, 950u);
}

// The corpus and the samples: every rule is prepared, and the frames are the walk's.
TEST(AcChecksumPrepared, CorpusAndSamples) {
  const char* files[] = {
      "bench/corpus/ac_short14.bin",    "bench/corpus/ac_twice13.bin",
      "bench/corpus/ac_nibbles10.bin",  "bench/corpus/ac_long21.bin",
      "bench/corpus/ac_sections35.bin", "bench/corpus/ac_bits36.bin",
      "samples/ac_sample.bin",          "samples/ac_bitfield.bin",
  };
  lcg r{7};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TOLVANE_SOURCE_DIR) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(65536);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    pair_of_sessions p(bytes);
    ASSERT_EQ(p.planned.result, DEC_OK);
    const ac_prepared_checksums& c = p.planned.s->ac->checksum_plan;
    EXPECT_EQ(c.rule_count, p.planned.s->ac->checksum_table.count);
    std::vector<uint8_t> frame(p.planned.s->ac->default_code.data,
                               p.planned.s->ac->default_code.data + c.frame_len);
    expect_same_frames(p, frame);
    for (int i = 0; i < 50; ++i) expect_same_frames(p, random_frame(r, c.frame_len));
  }
}

// Any number of rules and windows, and frames shorter than a window, are in the plan, and the
// frame is the walk's. Rules the walk always skips are left out.
TEST(AcChecksumPrepared, TheRoom) {
  const std::string live = rule_text(CK_SUM_BYTES, {0, 2, 7});
  const std::string dead = rule_text(CK_SUM_BYTES, {0, 2, 200});  // target past the frame
  auto rules = [](const std::string& one, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i == 0 ? "" : "|") + one;
    return out;
  };
  auto picks = [](uint8_t q, int n) {
    return rule_text(CK_PICK_NIBBLES_TO_BYTE, [&] {
      std::vector<uint8_t> f = {0, 0};
      f.insert(f.end(), size_t(n), q);
      return f;
    }());
  };
  struct room_case {
    const char* name;
    uint8_t frame_len;
    std::string tag;
    uint8_t rule_count;
    uint32_t window_count;
  } cases[] = {
      {"no checksum tag", 10, "", 0, 0},
      {"8 rules", 10, rules(live, 8), 8, 8},
      {"9 rules", 10, rules(live, 9), 9, 9},
      {"20 rules", 10, rules(live, 20), 20, 20},
      {"8 rules among skipped ones", 10, rules(live, 8) + "|" + rules(dead, 3), 8, 8},
      {"12 windows", 100, rule_text(CK_SUM_BYTES, {0, 96, 99}), 1, 12},
      {"13 windows", 100, rule_text(CK_SUM_BYTES, {0, 97, 99}), 1, 13},
      {"a half byte listed 12 times", 10, picks(5, 12), 1, 12},
      {"a half byte listed 13 times", 10, picks(5, 13), 1, 13},
      {"a half byte listed 60 times", 10, picks(5, 60), 1, 60},
      {"a frame of 7 bytes, in one window reaching past it", 7, rule_text(CK_SUM_BYTES, {0, 6, 6}),
       1, 1},
      {"a frame of 7 bytes, half bytes", 7, picks(13, 1) + "|" + picks(0, 2), 2, 3},
      {"a frame of 3 bytes", 3, rule_text(CK_SUM_BYTES, {0, 2, 2}), 1, 1},
      {"a frame of 1 byte, half bytes", 1, picks(1, 3), 1, 3},
      {"a frame of 3 bytes, rules skipped", 3, rules(dead, 2), 0, 0},
      {"an empty range on a frame of 3 bytes", 3, rule_text(CK_SUM_BYTES_INV, {2, 2, 1, 0x21}), 1,
       0},
      {"an empty frame", 0, rules(live, 2), 0, 0},
  };
  lcg r{11};
  for (const room_case& k : cases) {
    SCOPED_TRACE(k.name);
    pair_of_sessions p(checksum_binary(k.frame_len, k.tag));
    ASSERT_EQ(p.planned.result, DEC_OK);
    const ac_prepared_checksums& c = p.planned.s->ac->checksum_plan;
    EXPECT_EQ(c.rule_count, k.rule_count);
    EXPECT_EQ(c.window_count, k.window_count);
    for (int i = 0; i < 20; ++i) expect_same_frames(p, random_frame(r, k.frame_len));
  }
}

// A half byte of the target keeps its other half, and a later rule sums what an earlier one
// wrote: checked against values worked out by hand, through a parsed binary.
TEST(AcChecksumPrepared, WorkedFrame) {
  // Byte 9 low half = half bytes 0..3 (1 + 2 + 3 + 4); byte 8 = inverted sum of bytes 8 and 9
  // plus 1, which sees the new byte 9.
  const std::string tag = rule_text(CK_PICK_NIBBLES_TO_NIBBLE, {19, 0, 0, 1, 2, 3}) + "|" +
                          rule_text(CK_SUM_BYTES_INV, {8, 10, 8, 1});
  pair_of_sessions p(checksum_binary(10, tag));
  ASSERT_EQ(p.planned.result, DEC_OK);
  ASSERT_EQ(p.planned.s->ac->checksum_plan.rule_count, 2);
  dec_session& s = *p.planned.s;
  const std::vector<uint8_t> frame = {0x12, 0x34, 0, 0, 0, 0, 0, 0, 0x20, 0xF7};
  std::memcpy(s.ac_frame, frame.data(), frame.size());
  EXPECT_EQ(apply_checksums(s), DEC_OK);
  const uint8_t byte9 = 0xFA;
  const uint8_t byte8 = uint8_t(~(0x20 + byte9 + 1));
  EXPECT_EQ(std::vector<uint8_t>(s.ac_frame, s.ac_frame + 10),
            (std::vector<uint8_t>{0x12, 0x34, 0, 0, 0, 0, 0, 0, byte8, byte9}));
}
