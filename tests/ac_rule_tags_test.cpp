// Rule tags: checksum rules, function codes, solo functions and mode limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ac_tags.h"
#include "captured_ctx.h"
#include "session.h"
#include "tag_value.h"

namespace {

using bytes = std::vector<uint8_t>;

// A zeroed session with its diagnostics collected in memory; released as at close.
struct session_holder {
  // Member order matters: s must exist before p binds to the record inside it, and log is
  // destroyed after s, so the diagnostics file outlives the session that points to it.
  message_capture log;
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  ac_profile& p = *ac_record(*s);
  session_holder() {
    s->diag = DIAG_FILE;
    s->diag_file = log.file;
    // The mode limit tests rely on this reset leaving enabled at 1 for each mode.
    ac_profile_reset(p);
  }
  // Runs before the members are destroyed, so what the parsers allocated is released while the
  // session object still exists.
  ~session_holder() { session_release(*s); }
  std::string printed() { return log.all(); }
};

// ---- Tag 27: checksum rules ----

struct rule_want {
  // Order of the braced initializers below. A sum rule such as 05 01 00 09 09 0A gives its bytes
  // in this same order; a pick rule such as 07 05 0B 00 00 02 04 06 has no start or end, so its
  // third byte is the target, its fourth the addend and the rest are half bytes.
  uint8_t len, type, start, end, target, addend;
  // Empty means that the parsed rule must hold a null pointer, not an empty allocation.
  bytes nibbles;
};

// Returns void because the fatal ASSERT_NE needs it; a failure there leaves only this helper and
// the calling test goes on.
void expect_rule(const checksum_rule& r, const rule_want& w) {
  EXPECT_EQ(r.len, w.len);
  EXPECT_EQ(r.type, w.type);
  EXPECT_EQ(r.start, w.start);
  EXPECT_EQ(r.end, w.end);
  EXPECT_EQ(r.target, w.target);
  EXPECT_EQ(r.addend, w.addend);
  if (w.nibbles.empty()) {
    EXPECT_EQ(r.nibbles, nullptr);
  } else {
    ASSERT_NE(r.nibbles, nullptr);
    // The rule stores no separate count of half bytes: it follows from len as len - 3, for example
    // 7 - 3 = 4. Only the expected number is compared here, so the check on len above is what
    // catches a surplus.
    EXPECT_EQ(bytes(r.nibbles, r.nibbles + w.nibbles.size()), w.nibbles);
  }
}

TEST(AcRuleTags, ChecksumRules) {
  struct checksum_case {
    const char* name;
    std::string value;
    // Sum of the decoded bytes of the rules, without the bars. The three rules take 32 characters
    // with their bars, yet the length is 5 + 5 + 5 = 15, not 16.
    uint8_t want_len;
    std::vector<rule_want> want;
  };
  const checksum_case cases[] = {
      {"sum of bytes with addend", "05010009090A", 6, {{5, 1, 0, 9, 9, 0x0A, {}}}},
      {"sum of bytes without addend", "0401000909", 5, {{4, 1, 0, 9, 9, 0, {}}}},
      {"picked half bytes", "07050B0000020406", 8, {{7, 5, 0, 0, 0x0B, 0, {0, 2, 4, 6}}}},
      {"two rules in order",
       "05010009090A|07050B0000020406",
       14,
       {{5, 1, 0, 9, 9, 0x0A, {}}, {7, 5, 0, 0, 0x0B, 0, {0, 2, 4, 6}}}},
      {"three rules",
       "0401000909|0402000A0A|04070C0101",
       15,
       {{4, 1, 0, 9, 9, 0, {}}, {4, 2, 0, 10, 10, 0, {}}, {4, 7, 0, 0, 0x0C, 1, {1}}}},
      {"bytes after the sixth are ignored", "0703000506FE1122", 8, {{7, 3, 0, 5, 6, 0xFE, {}}}},
      {"odd last character ignored", "0401000909F", 5, {{4, 1, 0, 9, 9, 0, {}}}},
      // Rules shorter than their type needs: the bytes present, the rest 0.
      {"short sum rule", "03010203", 4, {{3, 1, 2, 3, 0, 0, {}}}},
      {"short pick rule", "020507", 3, {{2, 5, 0, 0, 7, 0, {}}}},
      {"pick rule without half bytes", "03080B01", 4, {{3, 8, 0, 0, 0x0B, 1, {}}}},
  };
  for (const checksum_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, so no table from an earlier value can satisfy the checks.
    session_holder h;
    tag_value v(AC_TAG_CHECKSUM, c.value);
    ASSERT_EQ(parse_checksum_tag(h.p, v.entry), DEC_OK);
    const ac_checksum_table& t = h.p.checksum_table;
    EXPECT_EQ(t.len, c.want_len);
    // Fatal, as are the checks around it, because the loop below indexes t.rules by the expected
    // size.
    ASSERT_EQ(t.count, c.want.size());
    ASSERT_NE(t.rules, nullptr);
    for (size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      expect_rule(t.rules[i], c.want[i]);
    }
  }
}

// A failure is all or nothing: even when the first rule is good, as in the cases with an empty or
// bad later rule, the table ends with a null pointer and zero counts. Nothing is printed, unlike
// for the function code and solo tags.
TEST(AcRuleTags, ChecksumFailures) {
  std::string too_long = "7F01000909";  // a valid rule of 128 bytes, but 256 characters
  // The zeros bring the value to 128 bytes, which agrees with 0x7F + 1, so the length of the text
  // is the only ground left for rejecting it.
  too_long.resize(256, '0');
  const std::pair<const char*, std::string> cases[] = {
      {"byte count is not the first byte + 1", "0401000909FF"},
      {"type 9", "0409000909"},
      {"type 0", "0400000909"},
      {"a lone character", "4"},
      {"an empty rule after a bar", "05010009090A|"},
      {"an empty rule between bars", "0401000909||0401000909"},
      // The second rule fails after the first allocated its half bytes: both are released.
      {"a later rule fails", "07050B0000020406|0409000909"},
      {"256 characters", too_long},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    session_holder h;
    tag_value v(AC_TAG_CHECKSUM, value);
    EXPECT_EQ(parse_checksum_tag(h.p, v.entry), DEC_FAIL);
    EXPECT_EQ(h.p.checksum_table.rules, nullptr);
    EXPECT_EQ(h.p.checksum_table.count, 0);
    EXPECT_EQ(h.p.checksum_table.len, 0);
    EXPECT_EQ(h.printed(), "");
  }
}

TEST(AcRuleTags, ChecksumOfTheLongestValue) {
  // 255 characters: one rule of 127 bytes (the last character is odd and ignored).
  std::string value = "7E070B05";
  // 4 leading bytes plus these 123 make 127, which matches the first byte 0x7E (126) + 1. The text
  // is then 8 + 246 = 254 characters, and the odd one below brings it to 255, one less than the
  // length that fails above.
  for (int i = 0; i < 123; ++i) value += "01";
  value += "0";
  ASSERT_EQ(value.size(), 255u);
  session_holder h;
  tag_value v(AC_TAG_CHECKSUM, value);
  ASSERT_EQ(parse_checksum_tag(h.p, v.entry), DEC_OK);
  EXPECT_EQ(h.p.checksum_table.len, 127);
  ASSERT_EQ(h.p.checksum_table.count, 1);
  expect_rule(h.p.checksum_table.rules[0], {126, 7, 0, 0, 0x0B, 5, bytes(123, 1)});
}

// A wholly empty value is accepted and yields no rules, whereas an empty rule next to a bar makes
// the parse fail.
TEST(AcRuleTags, ChecksumAbsent) {
  session_holder h;
  tag_value v(AC_TAG_CHECKSUM, "");
  EXPECT_EQ(parse_checksum_tag(h.p, v.entry), DEC_OK);
  EXPECT_EQ(h.p.checksum_table.len, 0);
  EXPECT_EQ(h.p.checksum_table.rules, nullptr);
}

// ---- Tags 29 and 34: function codes ----

struct function_case {
  const char* name;
  // Segments of a length byte, an id and the code. The length counts the id too: 05 06 05 10 06 01
  // gives function 6 the four bytes 05 10 06 01. Length 0 still takes up its id byte, so 00 09 is
  // a whole segment and the next one starts right after it.
  std::string value;
  std::vector<bytes> want;  // code of ac_fn 1 to 7
  // The message shows the id less 1 in eight bits, so id 8 prints 7 and id 0 wraps to 255.
  std::string printed;
};

TEST(AcRuleTags, FunctionCodes) {
  const std::string none;
  const function_case cases[] = {
      {"swing with two pairs", "050605100601", {{}, {}, {}, {}, {}, {5, 0x10, 6, 1}, {}}, none},
      {"power with an empty code", "0101", {{}, {}, {}, {}, {}, {}, {}}, none},
      {"id 8 is reported and skipped",
       "03080102020133",
       {{0x33}, {}, {}, {}, {}, {}, {}},
       "\nunsupported function id : 7\n"},
      {"id 0 is reported as 255",
       "0100020255",
       {{}, {0x55}, {}, {}, {}, {}, {}},
       "\nunsupported function id : 255\n"},
      {"a skipped segment of length 0",
       "0009020344",
       {{}, {}, {0x44}, {}, {}, {}, {}},
       "\nunsupported function id : 8\n"},
      {"a later segment replaces the code", "020111020122", {{0x22}, {}, {}, {}, {}, {}, {}}, none},
      {"length 0 empties the code", "0201110001", {{}, {}, {}, {}, {}, {}, {}}, none},
      {"seven segments at most",
       "020111020222020333020444020555020666020777020188",
       {{0x11}, {0x22}, {0x33}, {0x44}, {0x55}, {0x66}, {0x77}},
       none},
      {"unsupported ids count as segments",
       "0009000900090009000900090009020111",
       {{}, {}, {}, {}, {}, {}, {}},
       "\nunsupported function id : 8\n\nunsupported function id : 8\n"
       "\nunsupported function id : 8\n\nunsupported function id : 8\n"
       "\nunsupported function id : 8\n\nunsupported function id : 8\n"
       "\nunsupported function id : 8\n"},
      // Lengths past the decoded bytes are cut to what is present.
      {"edits cut short", "0501AABB", {{0xAA, 0xBB}, {}, {}, {}, {}, {}, {}}, none},
      {"a lone length byte at the end", "02011105", {{0x11}, {}, {}, {}, {}, {}, {}}, none},
      {"a skipped segment past the end",
       "050901",
       {{}, {}, {}, {}, {}, {}, {}},
       "\nunsupported function id : 8\n"},
  };
  for (const function_case& c : cases) {
    SCOPED_TRACE(c.name);
    session_holder h;
    tag_value v(AC_TAG_FUNCTION_CODE, c.value);
    ASSERT_EQ(parse_function_code_tag(*h.s, v.entry, h.p.function_code_table), DEC_OK);
    // Counts all the decoded bytes, including those of skipped segments and of segments past the
    // seventh, which are never stored.
    EXPECT_EQ(h.p.function_code_table.len, c.value.size() / 2);
    for (size_t f = 0; f < AC_FN_COUNT; ++f)
      EXPECT_EQ(list_bytes(h.p.function_code_table.code[f]), c.want[f]) << "ac_fn " << f + 1;
    EXPECT_EQ(h.printed(), c.printed);
  }
}

// The same parser serves both tags and writes only to the table it is handed, so the other table
// must stay empty. Here length 4 covers id 2 and one triple.
TEST(AcRuleTags, FunctionCodeBitsHoldTriples) {
  session_holder h;
  tag_value v(AC_TAG_FUNCTION_CODE_BITS, "04020A0B01");
  ASSERT_EQ(parse_function_code_tag(*h.s, v.entry, h.p.function_code_bit_table), DEC_OK);
  EXPECT_EQ(h.p.function_code_bit_table.len, 5);
  EXPECT_EQ(list_bytes(h.p.function_code_bit_table.code[1]), (bytes{0x0A, 0x0B, 0x01}));
  EXPECT_EQ(h.p.function_code_table.len, 0);
}

TEST(AcRuleTags, FunctionCodeLenKeepsEightBits) {
  // 600 characters: 300 decoded bytes, len 300 mod 256 = 44; the first segment is still read.
  std::string value = "020111";
  // The padding decodes to segments of length 0 and id 0, an unsupported id, so it cannot
  // overwrite the code stored for the first function.
  value.resize(600, '0');
  session_holder h;
  tag_value v(AC_TAG_FUNCTION_CODE, value);
  ASSERT_EQ(parse_function_code_tag(*h.s, v.entry, h.p.function_code_table), DEC_OK);
  EXPECT_EQ(h.p.function_code_table.len, 44);
  EXPECT_EQ(list_bytes(h.p.function_code_table.code[0]), bytes{0x11});
}

// ---- Tag 28: solo functions ----

TEST(AcRuleTags, SoloFunctions) {
  struct solo_case {
    const char* name;
    std::string value;
    // The count is the first byte, cut to the ids present: 05 01 02 announces five but carries
    // two, so it becomes 2. The length is the number of decoded bytes, count byte included.
    uint8_t want_len, want_count;
    bytes want_ids;  // all 7 ids
  };
  const solo_case cases[] = {
      {"swing and wind fix", "020607", 3, 2, {6, 7, 0, 0, 0, 0, 0}},
      {"eight bytes", "0701020304050607", 8, 7, {1, 2, 3, 4, 5, 6, 7}},
      {"count above the ids is cut", "050102", 3, 2, {1, 2, 0, 0, 0, 0, 0}},
      {"count 0", "00", 1, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"count below the ids", "01030405", 4, 1, {3, 4, 5, 0, 0, 0, 0}},
      {"a single character", "5", 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"odd last character ignored", "0106F", 2, 1, {6, 0, 0, 0, 0, 0, 0}},
  };
  for (const solo_case& c : cases) {
    SCOPED_TRACE(c.name);
    session_holder h;
    tag_value v(AC_TAG_SOLO_FUNCTION, c.value);
    ASSERT_EQ(parse_solo_tag(*h.s, v.entry), DEC_OK);
    const ac_solo_functions& solo = h.p.solo_functions;
    EXPECT_EQ(solo.len, c.want_len);
    EXPECT_EQ(solo.count, c.want_count);
    // Compares the whole array rather than count entries, since ids beyond the count are stored as
    // well: 01 03 04 05 has count 1 but keeps 3, 4 and 5.
    EXPECT_EQ(bytes(solo.id, solo.id + AC_SOLO_MAX), c.want_ids);
    EXPECT_EQ(h.printed(), "");
  }
}

// One count byte and seven ids are the most that fit, so a ninth byte is refused with a message
// instead of being cut, and the length stays 0.
TEST(AcRuleTags, SoloFunctionsOfNineBytesFail) {
  session_holder h;
  tag_value v(AC_TAG_SOLO_FUNCTION, "080102030405060701");
  EXPECT_EQ(parse_solo_tag(*h.s, v.entry), DEC_FAIL);
  EXPECT_EQ(h.printed(), "\nsolo function code exceeded!!\n");
  EXPECT_EQ(h.p.solo_functions.len, 0);
}

// ---- Tags 41 to 45: mode limits ----

struct limit_case {
  const char* name;
  std::string value;
  // An S or T standing alone sets the fixed flag; with more text after the letter the item is a
  // list of banned values and the flag stays 0.
  uint8_t enabled, speed_fixed, temp_fixed;
  // Speeds are stored as given, temperatures less 16 in eight bits: 20 becomes 4, an empty number
  // counts as 0 and becomes 240, and -2 becomes 238. The 16-character number loses its last digit,
  // reads as 2 and becomes 242.
  bytes speeds, temps;
};

TEST(AcRuleTags, ModeLimits) {
  // "S&3" and 60 blanks fill exactly 63 characters. The T after the bar must still be seen, which
  // shows that cutting an item does not lose the next one.
  std::string long_item = "S&3" + std::string(60, ' ') + ",2|T";  // the ",2" lies past 63
  const limit_case cases[] = {
      {"not available", "NA", 0, 0, 0, {}, {}},
      {"not available, the rest unread", "NA|S", 0, 0, 0, {}, {}},
      {"speed fixed, lower case", "s", 1, 1, 0, {}, {}},
      {"both fixed", "S|T", 1, 1, 1, {}, {}},
      {"temperature list in lower case", "t&20", 1, 0, 0, {}, {4}},
      {"an empty speed list bans speed 0", "S&", 1, 0, 0, {0}, {}},
      {"an empty temperature list", "T&", 1, 0, 0, {}, {240}},
      {"speeds and a temperature", "S&0,3|T&30", 1, 0, 0, {0, 3}, {14}},
      {"a trailing comma adds a 0", "S&1,", 1, 0, 0, {1, 0}, {}},
      {"a list without &", "ST", 1, 0, 0, {0}, {}},
      {"a later list replaces", "S&1,2|S&3", 1, 0, 0, {3}, {}},
      {"blanks and signs", "T& 17,+18,-2", 1, 0, 0, {}, {1, 2, 238}},
      {"other single characters", "x|N", 1, 0, 0, {}, {}},
      {"an empty item", "S||T", 1, 1, 1, {}, {}},
      {"N alone is not NA", "N", 1, 0, 0, {}, {}},
      // Lists longer than their room keep their first entries.
      {"five speeds", "S&0,1,2,3,1", 1, 0, 0, {0, 1, 2, 3}, {}},
      {"sixteen temperatures",
       "T&16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31",
       1,
       0,
       0,
       {},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      // Numbers are read from their first 15 characters, items from their first 63.
      {"a number of 16 characters", "T&0000000000000020", 1, 0, 0, {}, {242}},
      {"an item of 65 characters", long_item, 1, 0, 1, {3}, {}},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    session_holder h;
    tag_value v(AC_TAG_MODE_LIMIT_2, c.value);
    ASSERT_EQ(parse_mode_limit_tag(h.p, v.entry, 2), DEC_OK);
    const mode_limit& m = h.p.mode_limits[2];
    EXPECT_EQ(m.enabled, c.enabled);
    EXPECT_EQ(m.speed_fixed, c.speed_fixed);
    EXPECT_EQ(m.temp_fixed, c.temp_fixed);
    EXPECT_EQ(bytes(m.banned_speeds, m.banned_speeds + m.banned_speed_cnt), c.speeds);
    EXPECT_EQ(bytes(m.banned_temps, m.banned_temps + m.banned_temp_cnt), c.temps);
    // Only the mode passed in may change; the others keep their value from the reset.
    for (uint8_t other : {0, 1, 3, 4}) EXPECT_EQ(h.p.mode_limits[other].enabled, 1);
  }
}

TEST(AcRuleTags, ModeLimitOutsideTheModesChangesNothing) {
  session_holder h;
  // "NA" would clear enabled, so a write to any of the five modes would show up below.
  tag_value v(AC_TAG_MODE_LIMIT_0, "NA");
  EXPECT_EQ(parse_mode_limit_tag(h.p, v.entry, 5), DEC_OK);
  for (const mode_limit& m : h.p.mode_limits) EXPECT_EQ(m.enabled, 1);
}

}  // namespace

namespace {

// Every prefix of a well-formed value is read without touching a byte past it (checked by the
// sanitizer build) and leaves the record in a state that the release frees.
TEST(AcRuleTags, EveryPrefixIsSafe) {
  const std::string checksum = "05010009090A|07050B0000020406", function = "050605100601020111",
                    solo = "020607", limit = "S&0,3|T&30|s";
  // The bound is inclusive, so both the empty and the complete value are tried. The other strings
  // are shorter; substr stops at their end, and they are then parsed in full again.
  for (size_t n = 0; n <= checksum.size(); ++n) {
    SCOPED_TRACE(n);
    // All four tags fill one record, and the tag values, declared later, are destroyed before the
    // session is released.
    session_holder h;
    const tag_value v_checksum(AC_TAG_CHECKSUM, checksum.substr(0, n));
    const tag_value v_function(AC_TAG_FUNCTION_CODE, function.substr(0, n));
    const tag_value v_solo(AC_TAG_SOLO_FUNCTION, solo.substr(0, n));
    const tag_value v_limit(AC_TAG_MODE_LIMIT_0, limit.substr(0, n));
    (void)parse_checksum_tag(h.p, v_checksum.entry);
    // These three must succeed on each prefix, while the checksum result above is ignored because
    // a rule cut in the middle is rejected.
    EXPECT_EQ(parse_function_code_tag(*h.s, v_function.entry, h.p.function_code_table), DEC_OK);
    EXPECT_EQ(parse_solo_tag(*h.s, v_solo.entry), DEC_OK);
    EXPECT_EQ(parse_mode_limit_tag(h.p, v_limit.entry, 0), DEC_OK);
    EXPECT_LE(h.p.mode_limits[0].banned_speed_cnt, AC_WIND_SPEED_COUNT);
  }
}

}  // namespace
