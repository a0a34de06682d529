// Setting tags: pair and bit-field tables, temperature forms, default code and swing info.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ac_tags.h"
#include "session.h"
#include "tag_value.h"

namespace {

using bytes = std::vector<uint8_t>;

// A zeroed session whose profile the readers fill; everything they allocate is released with
// the driver's release, as at close.
struct profile_holder {
  // The reference p is bound from *s, so s has to stay declared first: members are initialised in
  // declaration order.
  std::unique_ptr<dec_session> s = std::make_unique<dec_session>();
  ac_profile& p = *ac_record(*s);
  // The body of the destructor runs before s is destroyed, so the session still exists while its
  // lists are released. It also runs when an ASSERT leaves a test early.
  ~profile_holder() { session_release(*s); }
};

// ---- Fixed tables (tags 21, 24, 25, 31, 32) ----

struct fixed_case {
  const char* name;
  std::string value;
  // Expected len of the table: the number of whole bytes in the text, length bytes included. It
  // counts what was present, not what was stored, so a value with surplus segments still reports
  // its full size.
  uint8_t want_len;
  std::vector<bytes> want;  // entries 0..4 of a mode table
};

// Each segment is a length byte followed by that many bytes, and segment i fills entry i.
// "02010402010800" splits into 02|01 04, 02|01 08 and 00, which gives {1, 4}, {1, 8} and an empty
// entry. Entries without a segment stay empty. In the case with seven segments the last two are
// dropped, yet len is still 14.
TEST(AcSettingTags, ModeTableSegments) {
  const fixed_case cases[] = {
      {"three segments, the last empty", "02010402010800", 7, {{1, 4}, {1, 8}, {}, {}, {}}},
      {"empty segment keeps its place", "000101", 3, {{}, {1}, {}, {}, {}}},
      {"more segments than entries", "0101010201030104010501060107", 14, {{1}, {2}, {3}, {4}, {5}}},
      {"odd last character ignored", "010A010", 3, {{0x0A}, {}, {}, {}, {}}},
      {"non-hex characters read as 0", "02zz01", 3, {{0, 1}, {}, {}, {}, {}}},
      // A length byte past the decoded bytes is cut to what is present.
      {"segment cut short", "0201010501", 5, {{1, 1}, {1}, {}, {}, {}}},
      {"length byte alone at the end", "020101 05", 4, {{1, 1}, {}, {}, {}, {}}},
      {"a single character: no bytes", "7", 0, {{}, {}, {}, {}, {}}},
      {"three characters: a lone length byte", "020", 1, {{}, {}, {}, {}, {}}},
      {"absent", "", 0, {{}, {}, {}, {}, {}}},
  };
  for (const fixed_case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_holder h;
    std::string value = c.value;
    // Blanks in a case only set off its parts for the reader and must go before parsing. "020101
    // 05" becomes four bytes; the last one announces five bytes, none follow, so entry 1 is empty.
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    tag_value v(AC_TAG_MODE, value);
    // Damaged and absent values are expected to return DEC_OK too; for this reader, only the
    // entries and len show what was read.
    EXPECT_EQ(parse_fixed_table_tag(v.entry, h.p.mode_table), DEC_OK);
    EXPECT_EQ(h.p.mode_table.len, c.want_len);
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(list_bytes(h.p.mode_table.entry[i]), c.want[i]) << i;
  }
}

// Two segments of one pair each: entry 0 sets position 1 to 0x01 and entry 1 sets it to 0x00.
TEST(AcSettingTags, PowerTable) {
  profile_holder h;
  tag_value v(AC_TAG_POWER, "020101020100");
  ASSERT_EQ(parse_fixed_table_tag(v.entry, h.p.power_table), DEC_OK);
  EXPECT_EQ(h.p.power_table.len, 6);
  // The parentheses around the braced value are needed: the preprocessor would otherwise split the
  // macro arguments at the comma inside the braces.
  EXPECT_EQ(list_bytes(h.p.power_table.entry[0]), (bytes{1, 0x01}));
  EXPECT_EQ(list_bytes(h.p.power_table.entry[1]), (bytes{1, 0x00}));
}

// The reader that serves pairs also serves triples, because it copies segments by length alone.
// The second segment has length 6 and so holds two triples. Its last triple, {2, 0, 0}, ends
// before it starts and is kept all the same; such a range is only refused when the edit is
// applied.
TEST(AcSettingTags, BitTablesCopyTriplesWithoutLookingInside) {
  profile_holder h;
  tag_value v(AC_TAG_WIND_SPEED_BITS, "0300030106040507020000");
  ASSERT_EQ(parse_fixed_table_tag(v.entry, h.p.wind_speed_bit_table), DEC_OK);
  EXPECT_EQ(h.p.wind_speed_bit_table.len, 11);
  EXPECT_EQ(list_bytes(h.p.wind_speed_bit_table.entry[0]), (bytes{0, 3, 1}));
  EXPECT_EQ(list_bytes(h.p.wind_speed_bit_table.entry[1]), (bytes{4, 5, 7, 2, 0, 0}));
  EXPECT_EQ(list_bytes(h.p.wind_speed_bit_table.entry[2]), bytes{});
}

TEST(AcSettingTags, TableLenKeepsTheLowEightBitsOfTheCount) {
  // 256 characters: len is (256 mod 256) / 2 = 0, and the segments are still read.
  std::string value = "02AABB";
  // The padding turns into zero bytes, each of them a segment of length 0, so the entries after
  // the first come out empty.
  value.resize(256, '0');
  profile_holder h;
  tag_value v(AC_TAG_POWER, value);
  ASSERT_EQ(parse_fixed_table_tag(v.entry, h.p.power_table), DEC_OK);
  // A len of 0 matters beyond this reader: the mode applier treats a pair table whose len is 0 as
  // not given, even when its entries are filled.
  EXPECT_EQ(h.p.power_table.len, 0);
  EXPECT_EQ(list_bytes(h.p.power_table.entry[0]), (bytes{0xAA, 0xBB}));
  EXPECT_EQ(list_bytes(h.p.power_table.entry[1]), bytes{});
}

// ---- Swing tables (tags 26, 33) ----

// A swing table has exactly swing_count entries, whatever the text holds: segments past the
// count are ignored, entries past the segments are empty, and a count of 0 (the count wrapped)
// reads nothing and allocates nothing. Both the byte-pair (26) and the bit-field (33) tag.
TEST(AcSettingTags, SwingTableHasSwingCountEntries) {
  const struct {
    const char* name;
    uint16_t tag;
    // Number of entries the table must get. It comes from the profile and not from the text, so
    // the cases can make the two disagree in either direction.
    uint8_t swing_count;
    const char* text;
    uint8_t len;                 // the tag's declared length of the entries' bytes
    std::vector<bytes> entries;  // swing_count of them
  } cases[] = {
      {"pairs, one segment per entry",
       AC_TAG_SWING,
       4,
       "020100020101020102020103",
       12,
       {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {"segments past the count ignored",
       AC_TAG_SWING_BITS,
       2,
       "030004010300040203000403",
       12,
       {{0, 4, 1}, {0, 4, 2}}},
      {"more entries than segments", AC_TAG_SWING, 3, "020100", 3, {{1, 0}, {}, {}}},
      {"no entries", AC_TAG_SWING, 0, "020100", 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    profile_holder h;
    // The count has to be in the profile before the table is parsed, since the reader sizes the
    // table from it.
    h.p.swing_count = c.swing_count;
    tag_value v(c.tag, c.text);
    // The reader is handed its target table, so the test must pair each tag with the matching
    // field itself.
    ac_swing_table& table = c.tag == AC_TAG_SWING ? h.p.swing_table : h.p.swing_bit_table;
    ASSERT_EQ(parse_swing_table_tag(h.p, v.entry, table), DEC_OK);
    // The release frees as many entries as count says, so count must agree with what was
    // allocated. The len below still covers ignored segments: three segments of four bytes give 12
    // although only two entries are kept.
    EXPECT_EQ(table.count, c.swing_count);
    EXPECT_EQ(table.len, c.len);
    // With a count of 0 there is no array, so the loop further down must not run on the null
    // pointer.
    if (c.entries.empty()) {
      EXPECT_EQ(table.entry, nullptr);
      continue;
    }
    ASSERT_NE(table.entry, nullptr);
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(list_bytes(table.entry[i]), c.entries[i]) << "entry " << i;
  }
}

// ---- Temperature (tags 23, 30) ----

TEST(AcSettingTags, TempDeltaFormOfPairs) {
  profile_holder h;
  tag_value v(AC_TAG_TEMP, "020301");
  // The last argument is the size of one edit, 2 for pairs and 3 for triples. It tells the reader
  // which byte of each edit is the value to multiply.
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_table, 2), DEC_OK);
  EXPECT_EQ(h.p.temp_table.form, 0);
  EXPECT_EQ(h.p.temp_table.len, 3);
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t)
    EXPECT_EQ(list_bytes(h.p.temp_table.entry[t]), (bytes{3, t})) << int(t);
}

// With an edit size of 3 only the third byte is scaled; the start and end bits are copied
// unchanged. The triple (0x10, 0x13, 2) gives entry 5 the value 10.
TEST(AcSettingTags, TempDeltaFormOfTriples) {
  profile_holder h;
  tag_value v(AC_TAG_TEMP_BITS, "03101302");
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_bit_table, 3), DEC_OK);
  EXPECT_EQ(h.p.temp_bit_table.form, 0);
  EXPECT_EQ(h.p.temp_bit_table.len, 4);
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t)
    EXPECT_EQ(list_bytes(h.p.temp_bit_table.entry[t]), (bytes{0x10, 0x13, uint8_t(2 * t)}))
        << int(t);
}

// Each product keeps its low eight bits. For t = 4, 0x50 * 4 = 0x140 gives 0x40 and 0xA0 * 4 =
// 0x280 gives 0x80. For t = 14 the products are 0x460 and 0x8C0, which leave 0x60 and 0xC0.
TEST(AcSettingTags, TempDeltaValuesWrapAtEightBits) {
  profile_holder h;
  tag_value v(AC_TAG_TEMP, "04015002A0");  // two pairs: (1, 0x50 t) and (2, 0xA0 t)
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_table, 2), DEC_OK);
  EXPECT_EQ(list_bytes(h.p.temp_table.entry[0]), (bytes{1, 0, 2, 0}));
  EXPECT_EQ(list_bytes(h.p.temp_table.entry[4]), (bytes{1, 0x40, 2, 0x80}));
  EXPECT_EQ(list_bytes(h.p.temp_table.entry[14]), (bytes{1, 0x60, 2, 0xC0}));
}

TEST(AcSettingTags, TempDeltaPartialEditIsZeroFilled) {
  // Three bytes of pairs: one whole pair, then a byte that forms no edit; it is left 0.
  profile_holder h;
  tag_value v(AC_TAG_TEMP, "03050607");
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_table, 2), DEC_OK);
  EXPECT_EQ(h.p.temp_table.form, 0);
  // The pair is scaled, 6 * 2 = 12, and the list keeps its length of 3. An odd list like this is
  // later refused as a whole by the pair edit, so even its complete pair is not written.
  EXPECT_EQ(list_bytes(h.p.temp_table.entry[2]), (bytes{5, 12, 0}));
}

// A lone length byte of 0 covers the nothing that follows it, so this is a delta list without
// edits and not a table with one empty segment. Each entry is empty either way; only form tells
// the two apart.
TEST(AcSettingTags, TempDeltaFormWithoutEdits) {
  profile_holder h;
  tag_value v(AC_TAG_TEMP, "00");
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_table, 2), DEC_OK);
  EXPECT_EQ(h.p.temp_table.form, 0);
  EXPECT_EQ(h.p.temp_table.len, 1);
  for (const edit_list& l : h.p.temp_table.entry) EXPECT_EQ(list_bytes(l), bytes{});
}

// Table form gives each temperature its own list, split into segments as in the fixed tables.
// "02011000020112" starts with length 2 but six bytes follow, so it cannot be a single delta list.
// A value too short for even one byte also ends up in this form, with len 0.
TEST(AcSettingTags, TempTableForm) {
  struct temp_case {
    const char* name;
    std::string value;
    uint8_t want_len;
    std::vector<bytes> want;  // the first entries; the rest must be empty
  };
  const temp_case cases[] = {
      {"three segments, one empty", "02011000020112", 7, {{1, 0x10}, {}, {1, 0x12}}},
      {"segment cut short", "0201100501", 5, {{1, 0x10}, {1}}},
      {"single character", "5", 0, {}},
      {"absent", "", 0, {}},
  };
  for (const temp_case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_holder h;
    tag_value v(AC_TAG_TEMP, c.value);
    ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_table, 2), DEC_OK);
    EXPECT_EQ(h.p.temp_table.form, 1);
    EXPECT_EQ(h.p.temp_table.len, c.want_len);
    // Entries beyond the listed ones are compared with an empty list, so a reader that spilled a
    // segment into a later entry would be caught.
    for (size_t t = 0; t < AC_TEMP_COUNT; ++t)
      EXPECT_EQ(list_bytes(h.p.temp_table.entry[t]), t < c.want.size() ? c.want[t] : bytes{}) << t;
  }
}

// The text has seventeen segments, more than the table has entries, and the surplus must be
// ignored. The edit size of 3 has no influence here: these one-byte segments are no whole triples
// and are still stored as they stand.
TEST(AcSettingTags, TempTableFormReadsFifteenSegments) {
  std::string value;
  // Segment t is the length 01 and the byte 0t. The digit for t = 16 is 'G', which is not hex, but
  // that segment lies past the table.
  for (int t = 0; t < 17; ++t) value += "010" + std::string(1, "0123456789ABCDEFG"[t]);
  profile_holder h;
  tag_value v(AC_TAG_TEMP_BITS, value);
  ASSERT_EQ(parse_temp_tag(v.entry, h.p.temp_bit_table, 3), DEC_OK);
  EXPECT_EQ(h.p.temp_bit_table.form, 1);
  for (uint8_t t = 0; t < AC_TEMP_COUNT; ++t)
    EXPECT_EQ(list_bytes(h.p.temp_bit_table.entry[t]), bytes{t}) << int(t);
}

// ---- Default code (tag 22) ----

TEST(AcSettingTags, DefaultCode) {
  struct default_case {
    const char* name;
    std::string value;
    uint8_t want_status;
    bytes want;
  };
  const default_case cases[] = {
      {"three bytes", "03AABBCC", DEC_OK, {0xAA, 0xBB, 0xCC}},
      {"count below the pairs", "01AABB", DEC_OK, {0xAA}},
      {"count above the pairs is cut", "05AABB", DEC_OK, {0xAA, 0xBB}},
      {"odd last character ignored", "02AAB", DEC_OK, {0xAA}},
      {"count 0", "00", DEC_OK, {}},
      {"count byte alone", "03", DEC_OK, {}},
      {"one character", "0", DEC_FAIL, {}},
      {"absent", "", DEC_FAIL, {}},
  };
  for (const default_case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_holder h;
    tag_value v(AC_TAG_DEFAULT_CODE, c.value);
    EXPECT_EQ(parse_default_code_tag(h.p, v.entry), c.want_status);
    // Checked for failed cases as well: the record must still hold an empty code then.
    EXPECT_EQ(list_bytes(h.p.default_code), c.want);
  }
}

// The count byte reaches 255 at most, so 255 of the 300 pairs are kept and the rest are ignored.
TEST(AcSettingTags, DefaultCodeOfTheLongestFrame) {
  std::string value = "FF";
  for (int i = 0; i < 300; ++i) value += "5A";  // more pairs than the count byte can name
  profile_holder h;
  tag_value v(AC_TAG_DEFAULT_CODE, value);
  ASSERT_EQ(parse_default_code_tag(h.p, v.entry), DEC_OK);
  // Round brackets make this 255 copies of 0x5A; braces would make a vector of two elements.
  EXPECT_EQ(list_bytes(h.p.default_code), bytes(255, 0x5A));
}

// ---- Swing info (tag 46) ----

TEST(AcSettingTags, SwingInfo) {
  struct swing_case {
    const char* name;
    std::string value;
    uint8_t want_status;
    int32_t want_type;
    uint8_t want_count;
  };
  const swing_case cases[] = {
      {"four positions", "0,1,2,3", DEC_OK, 1, 4},
      {"only commas count", "ab", DEC_OK, 1, 1},
      {"0", "0", DEC_OK, 2, 0},
      {"1", "1", DEC_OK, 0, 1},
      {"other single character", "2", DEC_FAIL, 0, 0},
      {"absent", "", DEC_OK, 1, 2},
      {"255 commas wrap the count", std::string(255, ','), DEC_OK, 1, 0},
      {"256 commas", std::string(256, ','), DEC_OK, 1, 1},
  };
  for (const swing_case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_holder h;
    tag_value v(AC_TAG_SWING_INFO, c.value);
    EXPECT_EQ(parse_swing_info_tag(h.p, v.entry), c.want_status);
    EXPECT_EQ(h.p.swing_type, c.want_type);
    EXPECT_EQ(h.p.swing_count, c.want_count);
  }
}

// Starting from 7 and 9 tells "left alone" from "set to zero", which the failing case on a zeroed
// record cannot do.
TEST(AcSettingTags, InvalidSwingInfoChangesNothing) {
  profile_holder h;
  h.p.swing_type = 7;
  h.p.swing_count = 9;
  tag_value v(AC_TAG_SWING_INFO, "x");
  EXPECT_EQ(parse_swing_info_tag(h.p, v.entry), DEC_FAIL);
  EXPECT_EQ(h.p.swing_type, 7);
  EXPECT_EQ(h.p.swing_count, 9);
}

}  // namespace

namespace {

// Every prefix of a well-formed value is read without touching a byte past it (checked by the
// sanitizer build) and leaves the record in a state that the release frees.
TEST(AcSettingTags, EveryPrefixIsSafe) {
  const std::string power = "020101020100", mode = "02010402010800", temp = "02011000020112",
                    delta = "03101302", code = "03AABBCC", swing = "0201000201010201020201";
  // The longest value, swing, has 22 characters. For the shorter ones substr returns the whole
  // string once n passes their length, so they are simply parsed complete again.
  for (size_t n = 0; n <= 22; ++n) {
    SCOPED_TRACE(n);
    profile_holder h;
    // Four entries are asked for, but even the full swing text has only three whole segments and a
    // fourth that is cut after one byte.
    h.p.swing_count = 4;
    const tag_value v_power(AC_TAG_POWER, power.substr(0, n));
    const tag_value v_mode(AC_TAG_MODE_BITS, mode.substr(0, n));
    const tag_value v_temp(AC_TAG_TEMP, temp.substr(0, n));
    const tag_value v_delta(AC_TAG_TEMP_BITS, delta.substr(0, n));
    const tag_value v_code(AC_TAG_DEFAULT_CODE, code.substr(0, n));
    const tag_value v_swing(AC_TAG_SWING, swing.substr(0, n));
    EXPECT_EQ(parse_fixed_table_tag(v_power.entry, h.p.power_table), DEC_OK);
    EXPECT_EQ(parse_fixed_table_tag(v_mode.entry, h.p.mode_bit_table), DEC_OK);
    EXPECT_EQ(parse_temp_tag(v_temp.entry, h.p.temp_table, 2), DEC_OK);
    EXPECT_EQ(parse_temp_tag(v_delta.entry, h.p.temp_bit_table, 3), DEC_OK);
    // With fewer than two characters there is no count byte, and this reader is the one that
    // reports it; the table readers accept every prefix.
    EXPECT_EQ(parse_default_code_tag(h.p, v_code.entry), n < 2 ? DEC_FAIL : DEC_OK);
    EXPECT_EQ(parse_swing_table_tag(h.p, v_swing.entry, h.p.swing_table), DEC_OK);
    // The text holds three bytes after its count, so no prefix can give more. After a failure the
    // length is still 0.
    EXPECT_LE(h.p.default_code.len, 3);
  }
}

}  // namespace
