// Frame-timing tags: the number reader and the readers of tags 1 to 7, 47 and 48.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ac_tags.h"
#include "captured_ctx.h"
#include "heap.h"
#include "heap_probe.h"
#include "session.h"
#include "tag_value.h"

namespace {

// Joins n copies of piece with sep between them and none at the ends; repeated("2&7", 3, "|")
// gives "2&7|2&7|2&7". An n of 0 gives an empty string.
std::string repeated(const std::string& piece, int n, const std::string& sep) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i != 0 ? sep : "") + piece;
  return out;
}

// ---- Numbers ----

struct number_case {
  std::string text;
  int32_t want;
};

// The reader skips leading blanks, takes one optional sign and then digits up to the first other
// character. Without a digit the result is 0, which covers "- 5" as well, since no blank may
// follow the sign. Values outside 32 bits stop at INT32_MAX or INT32_MIN instead of wrapping.
TEST(AcTimingNumber, BlanksSignDigitsSaturation) {
  const number_case cases[] = {
      {"", 0},
      {"560", 560},
      {"  12", 12},
      {"\t\n\v\f\r7", 7},
      {"+7", 7},
      {"-1", -1},
      {"12abc", 12},
      {"abc", 0},
      {"-", 0},
      {"- 5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
      {"000000000000000000000042", 42},  // longer than any format limit: read whole
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    tag_value v(0, c.text);
    EXPECT_EQ(text_read_number(tag_text(v.entry)), c.want);
  }
  // Reading stops at the end of the piece, not at the end of the text around it.
  tag_value v(0, "1234");
  // The slice covers "12" while the digits go on behind it, so a reader that ignored the length of
  // its piece would return 1234.
  EXPECT_EQ(text_read_number(text_slice(tag_text(v.entry), 0, 2)), 12);
}

// ---- Tag 1 ----

struct list_case {
  std::string text;
  std::vector<uint16_t> want;
};

// Each comma starts another duration, so a trailing comma adds a 0 and ",," gives three of them.
// Numbers are read in 32 bits and then cut to 16: 70000 - 65536 = 4464, and 99999999999 first
// saturates at 0x7FFFFFFF, whose low half is 0xFFFF.
TEST(AcTimingBootCode, CommaListOfDurations) {
  std::vector<uint16_t> sixteen;
  for (uint16_t i = 1; i <= 16; ++i) sixteen.push_back(i);
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += (i != 1 ? "," : "") + std::to_string(i);
  const list_case cases[] = {
      {"900,450", {900, 450}},
      {"900,450,", {900, 450, 0}},
      {"9000,4500", {9000, 4500}},
      {",,", {0, 0, 0}},
      {"5", {5}},
      {"-1,65536,70000", {0xFFFF, 0, 4464}},  // truncated to 16 bits
      {"99999999999", {0xFFFF}},              // saturated, then truncated
      {twenty, sixteen},                      // the first 16 are kept
      {" 900, 450", {900, 450}},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.text);
    ac_profile p{};
    tag_value v(AC_TAG_BOOT_CODE, c.text);
    EXPECT_EQ(parse_boot_code_tag(p, v.entry), DEC_OK);
    // The count must be right before the next check, which reads that many elements from the
    // array.
    ASSERT_EQ(p.boot_code.count, c.want.size());
    EXPECT_EQ(std::vector<uint16_t>(p.boot_code.time, p.boot_code.time + p.boot_code.count),
              c.want);
  }
}

// ---- Tags 2 and 3 ----

struct symbol_case {
  uint16_t tag;
  std::string text;
  symbol_time want;
};

// The mark is the number before the first comma and the space the number after it. A missing part
// gives 0 and not an error, and both are cut to 16 bits as in the boot code.
TEST(AcTimingSymbol, MarkCommaSpace) {
  const symbol_case cases[] = {
      {AC_TAG_ZERO, "560,560", {560, 560}},
      {AC_TAG_ZERO, "560,169,7", {560, 169}},  // the second number stops at its non-digit
      {AC_TAG_ONE, "560,1690", {560, 1690}},
      {AC_TAG_ONE, " 600 , 1600", {600, 1600}},  // leading blanks of each number are skipped
      {AC_TAG_ZERO, ",9", {0, 9}},
      {AC_TAG_ZERO, "7,", {7, 0}},
      {AC_TAG_ZERO, "560", {560, 0}},  // no comma: the mark alone, space 0
      {AC_TAG_ONE, "70000,-1", {4464, 0xFFFF}},
  };
  for (const symbol_case& c : cases) {
    SCOPED_TRACE(c.text);
    ac_profile p{};
    // Distinct starting values for the two symbols make it visible when the reader writes the
    // wrong one or leaves its own untouched.
    p.zero = {11, 11};
    p.one = {22, 22};
    tag_value v(c.tag, c.text);
    EXPECT_EQ(parse_symbol_tag(p, v.entry), DEC_OK);
    // The tag number alone decides which symbol is written, so the test derives both the expected
    // target and the untouched one from it.
    const symbol_time& got = c.tag == AC_TAG_ZERO ? p.zero : p.one;
    const symbol_time& other = c.tag == AC_TAG_ZERO ? p.one : p.zero;
    EXPECT_EQ(got.mark, c.want.mark);
    EXPECT_EQ(got.space, c.want.space);
    EXPECT_EQ(other.mark, c.tag == AC_TAG_ZERO ? 22 : 11) << "the other symbol is untouched";
  }
}

// ---- Tag 4 ----

struct delay_want {
  int16_t position;
  std::vector<uint16_t> time;
};
struct delay_case {
  std::string text;
  std::vector<delay_want> want;
};

// Bars separate the codes, and the first '&' in a code splits its position from a comma list of
// durations. "3&560,999|-1&560,888" gives position 3 with {560, 999} and position -1 with {560,
// 888}. An empty list still yields one duration of 0. Surplus durations and surplus codes are
// dropped, and the tag succeeds.
TEST(AcTimingDelayCode, SegmentsOfPositionAndDurations) {
  std::vector<delay_want> sixteen_segments(16, delay_want{2, {7}});
  const delay_case cases[] = {
      {"3&560,999|-1&560,888", {{3, {560, 999}}, {-1, {560, 888}}}},
      {"5&", {{5, {0}}}},
      {"3&1|", {{3, {1}}, {0, {0}}}},  // an empty segment after a final bar
      {"abc", {{0, {0}}}},             // no '&': empty position, empty list
      {"&4", {{0, {4}}}},
      {"1&1,2,3,4,5,6,7,8,9,10", {{1, {1, 2, 3, 4, 5, 6, 7, 8}}}},  // 8 durations kept
      {repeated("2&7", 20, "|"), sixteen_segments},                 // 16 delay codes kept
      {"2&5&6", {{2, {5}}}},  // only the first '&' splits; "5&6" reads as 5
  };
  for (const delay_case& c : cases) {
    SCOPED_TRACE(c.text);
    ac_profile p{};
    tag_value v(AC_TAG_DELAY_CODE, c.text);
    EXPECT_EQ(parse_delay_code_tag(p, v.entry), DEC_OK);
    ASSERT_EQ(p.delay_code_count, c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      const ac_delay_code& d = p.delay_codes[i];
      EXPECT_EQ(d.position, c.want[i].position) << i;
      EXPECT_EQ(d.time_count, c.want[i].time.size()) << i;
      // After a wrong count the comparison below could read past the durations stored in d, so the
      // loop stops here.
      if (d.time_count != c.want[i].time.size()) break;
      EXPECT_EQ(std::vector<uint16_t>(d.time, d.time + d.time_count), c.want[i].time) << i;
    }
    // This profile stands alone, without a session whose release would free the block, so the test
    // frees it.
    heap_free(p.delay_codes);
  }
}

// The codes take a block of exactly as many as are kept, and the release gives it back.
TEST(AcTimingDelayCode, KeptInABlockOfTheirNumber) {
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {{"3&560", 1}, {"3&560|-1&560,888", 2}, {repeated("2&7", 20, "|"), 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The probe starts before the session gets its record, so the record's own block is counted as
    // well. That is why the expected total below includes sizeof(ac_profile).
    heap_probe probe;
    dec_session s{};
    ac_profile& p = *ac_record(s);
    tag_value v(AC_TAG_DELAY_CODE, c.text);
    EXPECT_EQ(parse_delay_code_tag(p, v.entry), DEC_OK);
    EXPECT_EQ(p.delay_code_count, c.kept);
    // The last case has 20 segments but must take room for 16, so the size follows the codes that
    // are kept and not the bars in the text.
    EXPECT_EQ(probe.live_bytes(), sizeof(ac_profile) + c.kept * sizeof(ac_delay_code));
    session_release(s);
    EXPECT_EQ(probe.live.size(), 0u);
  }
}

// Without a block for them the tag fails, and the record holds none.
TEST(AcTimingDelayCode, NoBlockFailsTheTag) {
  ac_profile p{};
  tag_value v(AC_TAG_DELAY_CODE, "3&560|-1&560,888");
  heap_probe probe;
  // Makes the first allocation under the probe fail, which is the reader's request for the block.
  probe.fail_at = 1;
  EXPECT_EQ(parse_delay_code_tag(p, v.entry), DEC_FAIL);
  // Pointer and count have to agree after the failure; a count without a block would send later
  // users through a null pointer.
  EXPECT_EQ(p.delay_codes, nullptr);
  EXPECT_EQ(p.delay_code_count, 0);
}

TEST(AcTimingDelayCode, AppendsAfterTheCurrentCount) {
  ac_profile p{};
  // Only the count is preset, with no codes behind it. The test therefore looks at element 15
  // alone, where "4&1" must go; "5&2" no longer fits.
  p.delay_code_count = 15;
  tag_value v(AC_TAG_DELAY_CODE, "4&1|5&2");
  EXPECT_EQ(parse_delay_code_tag(p, v.entry), DEC_OK);
  EXPECT_EQ(p.delay_code_count, 16) << "the 17th would not fit and is ignored";
  EXPECT_EQ(p.delay_codes[15].position, 4);
  heap_free(p.delay_codes);
}

// ---- Tags 5, 6, 7, 47 ----

struct one_number_case {
  std::string text;
  uint32_t want;
};

// The four readers share the number syntax and differ in how many bits they keep. The spare number
// has 16, so 70000 becomes 4464; the bit order has 8, so 257 becomes 1 and -1 becomes 0xFF. Text
// without digits gives 0 and is not an error.
TEST(AcTimingSingleNumber, SpareBitOrderEndMarkRepeat) {
  const one_number_case spare[] = {{"1234", 1234}, {"70000", 4464}, {"x", 0}, {"-1", 0xFFFF}};
  for (const one_number_case& c : spare) {
    SCOPED_TRACE("tag 5 " + c.text);
    ac_profile p{};
    tag_value v(AC_TAG_SPARE_NUMBER, c.text);
    EXPECT_EQ(parse_spare_number_tag(p, v.entry), DEC_OK) << "no buffer, nothing that can fail";
    EXPECT_EQ(p.spare_number, c.want);
  }
  const one_number_case order[] = {{"0", 0}, {"1", 1}, {"256", 0}, {"257", 1}, {"-1", 0xFF}};
  for (const one_number_case& c : order) {
    SCOPED_TRACE("tag 6 " + c.text);
    ac_profile p{};
    tag_value v(AC_TAG_BIT_ORDER, c.text);
    EXPECT_EQ(parse_bit_order_tag(p, v.entry), DEC_OK);
    EXPECT_EQ(p.bit_order, c.want);
  }
  const one_number_case end_mark[] = {{"0", 0}, {"1", 1}, {"512", 0}};
  for (const one_number_case& c : end_mark) {
    SCOPED_TRACE("tag 7 " + c.text);
    ac_profile p{};
    tag_value v(AC_TAG_END_MARK, c.text);
    EXPECT_EQ(parse_end_mark_tag(p, v.entry), DEC_OK);
    EXPECT_EQ(p.skip_end_mark, c.want);
  }
  const one_number_case repeat[] = {{"0", 0}, {"1", 1}, {"3", 3}, {"65537", 1}};
  for (const one_number_case& c : repeat) {
    SCOPED_TRACE("tag 47 " + c.text);
    ac_profile p{};
    // A starting value of 1 lets the "0" case prove that the tag replaces the count, zero
    // included.
    p.repeat_count = 1;
    tag_value v(AC_TAG_REPEAT, c.text);
    EXPECT_EQ(parse_repeat_tag(p, v.entry), DEC_OK);
    EXPECT_EQ(p.repeat_count, c.want);
  }
}

// ---- Tag 48 ----

struct captured_session {
  message_capture log;
  dec_session s{};
  captured_session() {
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
    (void)ac_record(s);
  }
  ~captured_session() { session_release(s); }
  // A copy would hold the same record and release it a second time, so copying is ruled out.
  captured_session(const captured_session&) = delete;
  captured_session& operator=(const captured_session&) = delete;
  std::string printed() { return log.all(); }
};

struct bit_num_case {
  const char* name;
  std::string text;
  // Length given to the default code before parsing; position -1 is resolved against it.
  uint8_t default_len;
  std::vector<ac_bit_num> want;
  uint16_t want_cnt;
  std::string message;
};

// Each segment is a position and a number of bits, split at '&'. Position -1 stands for the last
// byte of the default code: a length of 9 gives 8, and with an empty code there is no last byte,
// so -1 is kept. The default code must therefore be in place before this tag is read.
TEST(AcTimingBitNum, PositionAndBitsPerSegment) {
  std::vector<ac_bit_num> sixteen;
  for (int16_t i = 0; i < 16; ++i) sixteen.push_back({i, 4});
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += (i != 0 ? "|" : "") + std::to_string(i) + "&4";
  std::string sixteen_text;
  for (int i = 0; i < 16; ++i) sixteen_text += (i != 0 ? "|" : "") + std::to_string(i) + "&4";
  // The message names the number of segments found, not the number kept, and is compared character
  // by character, line end included.
  const std::string warning =
      "Warning: bit_num_cnt (20) exceeds MAX_BITNUM (16), limiting to MAX_BITNUM\n";
  const bit_num_case cases[] = {
      {"-1 is the last byte of the default code", "-1&4", 9, {{8, 4}}, 1, ""},
      {"-1 stays with an empty default code", "-1&4", 0, {{-1, 4}}, 1, ""},
      {"two entries", "2&4|5&12", 9, {{2, 4}, {5, 12}}, 2, ""},
      {"no '&' gives 0 and 0", "7", 9, {{0, 0}}, 1, ""},
      {"empty segment after a bar", "3&6|", 9, {{3, 6}, {0, 0}}, 2, ""},
      {"exactly sixteen: no warning", sixteen_text, 20, sixteen, 16, ""},
      {"twenty: warning, the first sixteen kept", twenty, 20, sixteen, 16, warning},
  };
  for (const bit_num_case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_session cs;
    uint8_t frame[1] = {0};
    cs.s.ac->default_code = edit_list{c.default_len, frame};  // only its len is read
    tag_value v(AC_TAG_BIT_NUM, c.text);
    // The checks up to the end of the loop use EXPECT on purpose or not, but they must not leave
    // the test early: the default code still has to be cleared below.
    EXPECT_EQ(parse_bit_num_tag(cs.s, v.entry), DEC_OK);
    EXPECT_EQ(cs.s.ac->bit_num_cnt, c.want_cnt);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(cs.s.ac->bit_num[i].position, c.want[i].position) << i;
      EXPECT_EQ(cs.s.ac->bit_num[i].bits, c.want[i].bits) << i;
    }
    EXPECT_EQ(cs.printed(), c.message);
    // The code points at an array on the stack. It is cleared before cs goes out of scope, because
    // the release would otherwise try to free that array.
    cs.s.ac->default_code = edit_list{};
  }
}

TEST(AcTimingBitNum, ManySegmentsCannotWrapTheCount) {
  // 65536 segments would wrap a 16-bit count to 0; the count is kept in 32 bits.
  captured_session cs;
  // 65535 bars separate 65536 empty segments, one more than 16 bits can count.
  tag_value v(AC_TAG_BIT_NUM, std::string(65535, '|'));
  EXPECT_EQ(parse_bit_num_tag(cs.s, v.entry), DEC_OK);
  // Had the count wrapped to 0, no entry would be stored and no warning printed; both results are
  // checked.
  EXPECT_EQ(cs.s.ac->bit_num_cnt, 16);
  EXPECT_EQ(cs.printed(),
            "Warning: bit_num_cnt (65536) exceeds MAX_BITNUM (16), limiting to MAX_BITNUM\n");
}

}  // namespace
