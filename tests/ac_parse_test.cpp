// AC parse driver and release: directory refusals, pass order, defaults, solo mask, ownership.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_tags.h"
#include "captured_ctx.h"
#include "session.h"

namespace {

// A session whose diagnostics are collected, parsing an exact-size heap copy of a binary (a
// byte read past the end is caught by the sanitizer build). Teardown closes like the session.
struct parse_run {
  // The capture is declared before the session, so it is destroyed after it: the session holds
  // log.file as its output and must not outlive that file.
  message_capture log;
  dec_session s{};
  // The session gets a pointer to this copy, not the copy itself, so the buffer has to live for as
  // long as the session may look at it. The destructor body releases the session before this
  // member is freed.
  std::unique_ptr<uint8_t[]> bytes;

  parse_run() {
    // Both fields are set before the first parse, because the tests compare the printed text from
    // its very first message.
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
  }
  ~parse_run() { session_release(s); }
  uint8_t parse(const std::vector<uint8_t>& binary) {
    // An empty binary becomes a null pointer with size 0, and the copy below is skipped for it,
    // since memcpy must not be given a null pointer even for 0 bytes. A repeated call frees the
    // earlier copy here, so the attach has to come before the session is used again.
    bytes.reset(binary.empty() ? nullptr : new uint8_t[binary.size()]);
    if (!binary.empty()) std::memcpy(bytes.get(), binary.data(), binary.size());
    // The size is narrowed to 16 bits, so a test binary has to stay below 65536 bytes.
    attach_ac_binary(s, bytes.get(), uint16_t(binary.size()));
    return ac_parse(s);
  }
  // Everything printed since the last call.
  std::string take() { return log.take(); }
};

// Copies the bytes into a vector so that a mismatch prints them. An empty list is answered without
// touching its data pointer, which is null after a release.
std::vector<uint8_t> list_bytes(const edit_list& l) {
  return l.len != 0 ? std::vector<uint8_t>(l.data, l.data + l.len) : std::vector<uint8_t>{};
}

// A binary that carries every tag, so that every kind of array gets allocated: a 13-byte frame
// with a checksum in its last byte, all five settings in both encodings, function codes, a solo
// function, mode limits, two swing positions, repeats and a short last byte.
ac_binary_builder every_tag() {
  // Table values are hex text in which a length byte precedes each segment: "020108" is one
  // segment holding the pair (1, 8), and "0401000C0C" is a 4-byte rule of type 1 over bytes 0 to
  // 12 with its target in byte 12. The builder is returned unbuilt so that a test can set a tag
  // again; the tests that do so expect the later value to count.
  return ac_binary_builder()
      .tag(AC_TAG_BOOT_CODE, "9000,4500")
      .tag(AC_TAG_ZERO, "560,560")
      .tag(AC_TAG_ONE, "560,1690")
      .tag(AC_TAG_DELAY_CODE, "12&560,8000|-1&560,20000")
      .tag(AC_TAG_SPARE_NUMBER, "7")
      .tag(AC_TAG_BIT_ORDER, "1")
      .tag(AC_TAG_END_MARK, "0")
      .tag(AC_TAG_POWER, "020920020900")
      .tag(AC_TAG_DEFAULT_CODE, "0DC3400000A00020000020000500")
      .tag(AC_TAG_TEMP, "020108")
      .tag(AC_TAG_MODE, "0206200206800206000206C0020640")
      .tag(AC_TAG_WIND_SPEED, "0204A0020460020440020420")
      .tag(AC_TAG_SWING, "0202000202E0")
      .tag(AC_TAG_CHECKSUM, "0401000C0C")
      .tag(AC_TAG_SOLO_FUNCTION, "0106")
      .tag(AC_TAG_FUNCTION_CODE, "03010B0503020B0603030B00")
      .tag(AC_TAG_TEMP_BITS, "03101302")
      .tag(AC_TAG_MODE_BITS, "030003010300030203000303")
      .tag(AC_TAG_WIND_SPEED_BITS, "0300020103000202")
      .tag(AC_TAG_SWING_BITS, "0300010103000100")
      .tag(AC_TAG_FUNCTION_CODE_BITS, "0406000101")
      .tag(AC_TAG_MODE_LIMIT_0, "S&0,3|T&30")
      .tag(AC_TAG_MODE_LIMIT_1, "NA")
      .tag(AC_TAG_MODE_LIMIT_2, "T")
      .tag(AC_TAG_MODE_LIMIT_3, "S")
      .tag(AC_TAG_MODE_LIMIT_4, "t&20")
      .tag(AC_TAG_SWING_INFO, "0,1")
      .tag(AC_TAG_REPEAT, "2")
      .tag(AC_TAG_BIT_NUM, "-1&4");
}

// ---- Defaults and the whole example ----

TEST(AcParse, EveryTagAbsentParsesWithTheDefaults) {
  // With no tags the binary is just the directory: one count byte and 29 offsets of 2 bytes, 59
  // bytes in all. These defaults differ from a zeroed record in the swing type, swing count,
  // repeat count and enabled flags, so the parse has to fill them in.
  parse_run r;
  ASSERT_EQ(r.parse(ac_binary_builder().build()), DEC_OK);
  EXPECT_EQ(r.take(), "AC parse done\n");
  const ac_profile& p = *r.s.ac;
  EXPECT_EQ(p.swing_type, 1);
  EXPECT_EQ(p.swing_count, 2);
  EXPECT_EQ(p.repeat_count, 1);
  EXPECT_EQ(p.bit_order, 0);
  EXPECT_EQ(p.skip_end_mark, 0);
  EXPECT_EQ(p.wind_dir_position, 0);
  EXPECT_EQ(p.solo_mask, 0);
  EXPECT_EQ(p.default_code.len, 0);
  EXPECT_EQ(r.s.ac_frame_len, 0);
  EXPECT_EQ(r.s.ac_frame, nullptr) << "an empty default code gives no frame buffer";
  // A mode without a limit tag is allowed and unrestricted. One sum covers the four limit fields,
  // which are all expected to be 0.
  for (const mode_limit& m : p.mode_limits) {
    EXPECT_EQ(m.enabled, 1);
    EXPECT_EQ(m.speed_fixed + m.temp_fixed + m.banned_speed_cnt + m.banned_temp_cnt, 0);
  }
}

TEST(AcParse, SmallWholeBinary) {
  const std::vector<uint8_t> bin = ac_binary_builder()
                                       .tag(AC_TAG_ZERO, "500,500")
                                       .tag(AC_TAG_ONE, "500,900")
                                       .tag(AC_TAG_POWER, "0200A50200A4")
                                       .tag(AC_TAG_DEFAULT_CODE, "02005A")
                                       .build();
  // The directory takes 59 bytes and the values 7 + 7 + 12 + 6 = 32 characters, packed without
  // separators, which gives 91.
  ASSERT_EQ(bin.size(), 91u);
  parse_run r;
  ASSERT_EQ(r.parse(bin), DEC_OK);
  EXPECT_EQ(r.take(),
            "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\nAC parse done\n");
  const ac_profile& p = *r.s.ac;
  EXPECT_EQ(p.zero.mark, 500);
  EXPECT_EQ(p.zero.space, 500);
  EXPECT_EQ(p.one.space, 900);
  EXPECT_EQ(list_bytes(p.default_code), (std::vector<uint8_t>{0x00, 0x5A}));
  // The table length counts the decoded bytes including the length bytes: 12 hex characters give
  // 6. The entries below hold 2 bytes each, because their length byte is dropped.
  EXPECT_EQ(p.power_table.len, 6);
  EXPECT_EQ(list_bytes(p.power_table.entry[0]), (std::vector<uint8_t>{0x00, 0xA5}));
  EXPECT_EQ(list_bytes(p.power_table.entry[1]), (std::vector<uint8_t>{0x00, 0xA4}));
  ASSERT_EQ(r.s.ac_frame_len, 2);
  ASSERT_NE(r.s.ac_frame, nullptr);
  // The OR of the two bytes is 0 exactly when both are 0. The default code 00 5A must therefore
  // not have been copied into the frame by the parse.
  EXPECT_EQ(r.s.ac_frame[0] | r.s.ac_frame[1], 0) << "the frame buffer starts zeroed";
}

TEST(AcParse, EveryTagIsRead) {
  parse_run r;
  ASSERT_EQ(r.parse(every_tag().build()), DEC_OK);
  const std::string printed = r.take();
  EXPECT_NE(printed.find("tag(1).len = 9\n"), std::string::npos);
  // The final message is 14 characters long with its newline, so this checks that nothing was
  // printed after it.
  EXPECT_EQ(printed.substr(printed.size() - 14), "AC parse done\n");
  const ac_profile& p = *r.s.ac;
  EXPECT_EQ(p.boot_code.count, 2);
  EXPECT_EQ(p.boot_code.time[0], 9000);
  EXPECT_EQ(p.delay_code_count, 2);
  // A delay code keeps its -1 as it was written, whereas the bit-number entry checked below has
  // its -1 turned into a real position during the parse.
  EXPECT_EQ(p.delay_codes[1].position, -1);
  EXPECT_EQ(p.spare_number, 7);
  EXPECT_EQ(p.bit_order, 1);
  EXPECT_EQ(p.default_code.len, 13);
  EXPECT_EQ(r.s.ac_frame_len, 13);
  EXPECT_EQ(p.temp_table.form, 0);
  EXPECT_EQ(p.swing_type, 1);
  EXPECT_EQ(p.swing_count, 2);
  EXPECT_EQ(p.swing_table.count, 2);
  EXPECT_EQ(list_bytes(p.swing_table.entry[1]), (std::vector<uint8_t>{0x02, 0xE0}));
  EXPECT_EQ(p.checksum_table.count, 1);
  // The value "0106" is a count of 1 and the id 6, and id n sets bit n - 1, so the mask is 1 << 5
  // = 0x20.
  EXPECT_EQ(p.solo_mask, 0x20);
  // The segment 03 01 0B 05 has length 3 and id 1. The id selects the slot, id - 1 = 0, and is not
  // stored, which leaves the edit 0B 05.
  EXPECT_EQ(list_bytes(p.function_code_table.code[0]), (std::vector<uint8_t>{0x0B, 0x05}));
  EXPECT_EQ(p.mode_limits[1].enabled, 0);
  EXPECT_EQ(p.repeat_count, 2);
  EXPECT_EQ(p.bit_num_cnt, 1);
  // The value -1 means the last byte of the default code, here 13 - 1 = 12.
  EXPECT_EQ(p.bit_num[0].position, 12) << "tag 48 sees the default code read before it";
}

// ---- Refusals ----

struct refusal_case {
  const char* name;
  std::vector<uint8_t> binary;
  // The complete expected output, compared for equality, so an extra message fails the case as
  // well.
  std::string printed;
};

TEST(AcParse, DirectoryRefusalsReadNoTag) {
  const std::vector<uint8_t> good = ac_binary_builder().tag(AC_TAG_ZERO, "560,560").build();
  // The count must be exactly 29, and a wrong one is refused without a message. The 58-byte case
  // is one byte short of the directory. With descending offsets tag 1 would run from 4 back to 0;
  // in the last case it would run from 0 to 4 while only 3 characters follow.
  const refusal_case cases[] = {
      {"count 28", ac_binary_builder().tag(AC_TAG_ZERO, "1,2").tag_count(28).build(), ""},
      {"count 30", ac_binary_builder().tag(AC_TAG_ZERO, "1,2").tag_count(30).build(), ""},
      {"empty", {}, "binary too short for the tag directory\n"},
      {"58 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 58),
       "binary too short for the tag directory\n"},
      {"descending offsets", ac_raw_container({0x0004, 0x0000}, "560,560,"),
       "tag(1) out of bounds\n"},
      {"value past the end", ac_raw_container({0x0000, 0x0004}, "560"), "tag(1) out of bounds\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    parse_run r;
    ac_record(r.s)->repeat_count = 9;  // the record is zeroed even when the directory is refused
    EXPECT_EQ(r.parse(c.binary), DEC_FAIL);
    EXPECT_EQ(r.take(), c.printed);
    // The expected value is 0 and not the default 1: the refusal comes after the record is zeroed
    // but before the defaults are filled in.
    EXPECT_EQ(r.s.ac->repeat_count, 0);
    EXPECT_EQ(r.s.ac->zero.mark, 0) << "no tag was read";
  }
}

TEST(AcParse, SameOffsetsAreValid) {
  // Tags 1 and 2 share offset 0: tag 1 has no characters and counts as absent.
  std::vector<uint16_t> offsets(AC_TAG_COUNT, TAG_ABSENT);
  offsets[0] = 0;
  // A tag ends where the next present one starts, so tag 1 spans 0 to 0. Tag 2 has no successor
  // and runs to the end of the data, 7 characters.
  offsets[1] = 0;
  parse_run r;
  ASSERT_EQ(r.parse(ac_raw_container(offsets, "560,560")), DEC_OK);
  EXPECT_EQ(r.take(), "tag(2).len = 7\nAC parse done\n");
  EXPECT_EQ(r.s.ac->zero.mark, 560);
  EXPECT_EQ(r.s.ac->boot_code.count, 0);
}

TEST(AcParse, ReaderFailuresStopTheParse) {
  // The solo list fails because of its size in bytes: 18 characters are 9 bytes, a count and 8
  // ids. A count that is merely too large for the ids present is accepted, as the solo mask cases
  // show. The other two failures print nothing beyond the length line of their tag.
  const refusal_case cases[] = {
      {"solo list of 9 bytes",
       ac_binary_builder().tag(AC_TAG_SOLO_FUNCTION, "080102030405060708").build(),
       "tag(28).len = 18\n\nsolo function code exceeded!!\n"},
      {"checksum rule of type 9", ac_binary_builder().tag(AC_TAG_CHECKSUM, "0409000909").build(),
       "tag(27).len = 10\n"},
      {"default code of one character", ac_binary_builder().tag(AC_TAG_DEFAULT_CODE, "0").build(),
       "tag(22).len = 1\n"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    parse_run r;
    EXPECT_EQ(r.parse(c.binary), DEC_FAIL);
    EXPECT_EQ(r.take(), c.printed) << "no \"AC parse done\"";
    // The frame buffer is made after the readers have succeeded, so a failed parse leaves none
    // behind.
    EXPECT_EQ(r.s.ac_frame, nullptr);
    EXPECT_EQ(r.s.ac->solo_mask, 0);
  }
}

// ---- Order of the passes ----

TEST(AcParse, SwingInfoIsSettledBeforeTheSwingTables) {
  const std::string four = "020201020202020203020204";  // entry i: the pair (2, i + 1)
  // The swing info decides how many positions there are and whether the swing tables are read at
  // all, although its tag comes after theirs in the directory. Each case gives the same tables and
  // varies just that tag.
  struct swing_case {
    const char* name;
    const char* info;  // nullptr: tag 46 absent
    int32_t type;
    uint8_t count;
    uint16_t entries;  // of swing_table and swing_bit_table; 0: not read
  };
  // With the tag absent, two positions are assumed and the last two of the four entries given are
  // ignored. A single "0" or "1" selects another swing type and leaves both tables unread, and so
  // does the invalid "x", which the parse nevertheless accepts.
  const swing_case cases[] = {
      {"absent: two positions", nullptr, 1, 2, 2},
      {"0,1,2,3: four positions", "0,1,2,3", 1, 4, 4},
      {"0: tables ignored", "0", 2, 0, 0},
      {"1: tables ignored", "1", 0, 1, 0},
      {"invalid single character: not a failure", "x", 0, 0, 0},
  };
  for (const swing_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_binary_builder b;
    b.tag(AC_TAG_SWING, four).tag(AC_TAG_SWING_BITS, "0300010103000100");
    if (c.info != nullptr) b.tag(AC_TAG_SWING_INFO, c.info);
    parse_run r;
    ASSERT_EQ(r.parse(b.build()), DEC_OK);
    const ac_profile& p = *r.s.ac;
    EXPECT_EQ(p.swing_type, c.type);
    EXPECT_EQ(p.swing_count, c.count);
    EXPECT_EQ(p.wind_dir_position, 0);
    // The arrays were never allocated in these cases, so the loop has to go on before the element
    // checks below index them.
    if (c.entries == 0) {
      EXPECT_EQ(p.swing_table.entry, nullptr);
      EXPECT_EQ(p.swing_table.len, 0);
      EXPECT_EQ(p.swing_bit_table.entry, nullptr);
      continue;
    }
    ASSERT_NE(p.swing_table.entry, nullptr);
    EXPECT_EQ(p.swing_table.count, c.entries);
    // The count follows the positions and not the value: the bit table is given two segments, yet
    // has 4 entries when there are four positions.
    EXPECT_EQ(p.swing_bit_table.count, c.entries);
    for (uint16_t i = 0; i < c.entries; ++i)
      EXPECT_EQ(list_bytes(p.swing_table.entry[i]), (std::vector<uint8_t>{2, uint8_t(i + 1)}));
  }
}

TEST(AcParse, DelayCodesAndEndMarkAreReadLast) {
  // Tags 4 and 7 come before tag 27 in the directory, but are read only after every other tag:
  // when tag 27 fails, tag 1 has been read and tags 4 and 7 have not. Tag 48, after 27, neither.
  const std::vector<uint8_t> failing = ac_binary_builder()
                                           .tag(AC_TAG_BOOT_CODE, "9000,4500")
                                           .tag(AC_TAG_DELAY_CODE, "0&100")
                                           .tag(AC_TAG_END_MARK, "1")
                                           .tag(AC_TAG_CHECKSUM, "0409000909")
                                           .tag(AC_TAG_BIT_NUM, "0&4")
                                           .build();
  parse_run bad;
  EXPECT_EQ(bad.parse(failing), DEC_FAIL);
  EXPECT_EQ(bad.s.ac->boot_code.count, 2);
  EXPECT_EQ(bad.s.ac->delay_code_count, 0);
  EXPECT_EQ(bad.s.ac->skip_end_mark, 0);
  EXPECT_EQ(bad.s.ac->bit_num_cnt, 0);

  // The counterpart of the failing binary, with a checksum rule of the valid type 1. It shows that
  // the zeros above came from the early stop and not from tags that are never read.
  parse_run good;
  ASSERT_EQ(good.parse(ac_binary_builder()
                           .tag(AC_TAG_DELAY_CODE, "0&100")
                           .tag(AC_TAG_END_MARK, "1")
                           .tag(AC_TAG_CHECKSUM, "0401000909")
                           .build()),
            DEC_OK);
  EXPECT_EQ(good.s.ac->delay_code_count, 1);
  EXPECT_EQ(good.s.ac->skip_end_mark, 1);
}

TEST(AcParse, BitNumSeesTheDefaultCode) {
  parse_run r;
  ASSERT_EQ(r.parse(ac_binary_builder()
                        .tag(AC_TAG_DEFAULT_CODE, "09000102030405060708")
                        .tag(AC_TAG_BIT_NUM, "2&6|-1&4")
                        .build()),
            DEC_OK);
  ASSERT_EQ(r.s.ac->bit_num_cnt, 2);
  EXPECT_EQ(r.s.ac->bit_num[0].position, 2);
  // The length byte 09 announces 9 bytes, so the last one is at position 8. The positive position
  // of the first entry is kept as given.
  EXPECT_EQ(r.s.ac->bit_num[1].position, 8);
  EXPECT_EQ(r.s.ac->bit_num[1].bits, 4);
}

// ---- Solo mask ----

TEST(AcParse, SoloMaskFromTheStoredIds) {
  struct solo_case {
    const char* value;  // nullptr: tag 28 absent
    uint8_t mask;
  };
  // Id n sets bit n - 1: ids 1 and 5 give 0x01 | 0x10 = 0x11, ids 6 and 7 give 0x20 | 0x40 = 0x60.
  // The number of ids used is the smaller of the count and the ids present, so a count of 9 with 7
  // ids gives 0x7F, and a count of 2 with 4 ids takes the first two.
  const solo_case cases[] = {
      {nullptr, 0x00},
      {"020105", 0x11},  // ids 1 and 5
      {"020607", 0x60},  // swing and wind fix
      {"00", 0x00},      // present, count 0
      {"0106", 0x20},
      {"03010809", 0x01},          // 8 and 9 are no key functions
      {"0701", 0x01},              // the count claims 7 ids, one is there
      {"0901020304050607", 0x7F},  // the count claims 9, the 7 stored ids are used
      {"0201050607", 0x11},        // only the first count ids
  };
  for (const solo_case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
    ac_binary_builder b;
    if (c.value != nullptr) b.tag(AC_TAG_SOLO_FUNCTION, c.value);
    parse_run r;
    ASSERT_EQ(r.parse(b.build()), DEC_OK);
    EXPECT_EQ(r.s.ac->solo_mask, c.mask);
  }
}

// ---- Ownership ----

void expect_released(const dec_session& s) {
  // The frame checks come first because they hold both after a release, which keeps the record,
  // and after a close, which drops it.
  EXPECT_EQ(s.ac_frame, nullptr);
  EXPECT_EQ(s.ac_frame_len, 0);
  if (s.ac == nullptr) return;  // closed: the record itself is gone
  const ac_profile& p = *s.ac;
  // Length and pointer must both be cleared: a length left over a null pointer would send the next
  // reader of the list through it.
  auto empty = [](const edit_list& l) { return l.len == 0 && l.data == nullptr; };
  EXPECT_TRUE(empty(p.default_code));
  for (const edit_list& l : p.power_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.temp_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.temp_bit_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.mode_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.mode_bit_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.wind_speed_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.wind_speed_bit_table.entry) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.function_code_table.code) EXPECT_TRUE(empty(l));
  for (const edit_list& l : p.function_code_bit_table.code) EXPECT_TRUE(empty(l));
  // These three arrays are allocated whole, so their pointer is checked and not their elements.
  // Their counts survive a release, which means a loop up to the count would run over a null
  // pointer here.
  EXPECT_EQ(p.swing_table.entry, nullptr);
  EXPECT_EQ(p.swing_bit_table.entry, nullptr);
  EXPECT_EQ(p.checksum_table.rules, nullptr);
  EXPECT_EQ(s.ac_frame, nullptr);
  EXPECT_EQ(s.ac_frame_len, 0);
}

TEST(AcRelease, FreesEveryArrayAndKeepsTheRest) {
  parse_run r;
  ASSERT_EQ(r.parse(every_tag().build()), DEC_OK);
  // The release is called directly, unlike in the teardown, so that the record can still be
  // examined afterwards.
  EXPECT_EQ(ac_release(r.s), DEC_OK);
  expect_released(r.s);
  EXPECT_EQ(r.s.ac->swing_table.count, 2) << "counts keep their values until the next parse";
  EXPECT_EQ(r.s.ac->checksum_table.count, 1);
  EXPECT_EQ(r.s.ac->repeat_count, 2);
  EXPECT_EQ(ac_release(r.s), DEC_OK) << "a second release finds only null pointers";
  expect_released(r.s);
}

TEST(AcRelease, AfterAPartialParse) {
  // Tag 27 fails after the default code, the setting tables and the swing tables were read; the
  // release frees what they allocated (the sanitizer build reports a leak or a double free).
  std::vector<uint8_t> bin = every_tag().tag(AC_TAG_CHECKSUM, "0401000C0C|0409000909").build();
  parse_run r;
  ASSERT_EQ(r.parse(bin), DEC_FAIL);
  // These two checks make sure that the failed parse really left allocations behind; otherwise the
  // release below would have nothing to free and the test would prove nothing.
  EXPECT_NE(r.s.ac->swing_table.entry, nullptr);
  EXPECT_NE(r.s.ac->mode_table.entry[0].data, nullptr);
  EXPECT_EQ(r.s.ac->checksum_table.rules, nullptr) << "tag 27 released its own rules";
  EXPECT_EQ(r.s.ac_frame, nullptr);
  EXPECT_EQ(ac_release(r.s), DEC_OK);
  expect_released(r.s);
  EXPECT_EQ(ac_release(r.s), DEC_OK);
}

TEST(AcRelease, ParsingAgainWithoutAReleaseLeaksNothing) {
  parse_run r;
  ASSERT_EQ(r.parse(every_tag().build()), DEC_OK);
  // The second parse starts on a record that still owns the arrays of the first and must free them
  // before it clears the pointers. The repeat count shows that the new binary was read; a leak
  // shows up in the sanitizer build alone.
  ASSERT_EQ(r.parse(every_tag().tag(AC_TAG_REPEAT, "3").build()), DEC_OK);
  EXPECT_EQ(r.s.ac->repeat_count, 3);
}

TEST(AcParse, TheOwnedCopyIsReleasedOnlyOnSuccess) {
  const std::vector<uint8_t> good = every_tag().build();
  const std::vector<uint8_t> bad = ac_binary_builder().tag(AC_TAG_CHECKSUM, "0409000909").build();
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "success" : "failure");
    const std::vector<uint8_t>& bin = ok ? good : bad;
    parse_run r;
    // The session takes over this buffer, so the test never frees it. The attach below points the
    // binary at the same memory, as if the session had loaded it, which is why the parse helper
    // with its own copy is not used.
    r.s.owned.data = static_cast<uint8_t*>(std::malloc(bin.size()));
    ASSERT_NE(r.s.owned.data, nullptr);
    r.s.owned.size = uint32_t(bin.size());
    std::memcpy(r.s.owned.data, bin.data(), bin.size());
    attach_ac_binary(r.s, r.s.owned.data, uint16_t(bin.size()));
    EXPECT_EQ(ac_parse(r.s), ok ? DEC_OK : DEC_FAIL);
    if (ok) {
      EXPECT_EQ(r.s.owned.data, nullptr);
      // The view pointed into the owned copy, so it has to be cleared together with it.
      EXPECT_EQ(r.s.ac_binary.content, nullptr) << "no view onto the freed copy";
    } else {
      // After a failure the copy is still owned by the session, and the teardown of parse_run
      // releases it.
      EXPECT_NE(r.s.owned.data, nullptr) << "left for the close";
    }
  }
}

// ---- The committed sample ----

TEST(AcParse, TheSampleLoadsFromItsFile) {
  parse_run r;
  const std::string path = std::string(TOLVANE_SOURCE_DIR) + "/samples/ac_sample.bin";
  ASSERT_EQ(session_open_file(r.s, 1, 1, path.c_str()), DEC_OK);
  const std::string printed = r.take();
  EXPECT_EQ(printed.substr(0, 15), "tag(1).len = 9\n");
  EXPECT_EQ(printed.substr(printed.size() - 14), "AC parse done\n");
  EXPECT_EQ(r.s.owned.data, nullptr) << "the file's bytes are released after the parse";
  const ac_profile& p = *r.s.ac;
  EXPECT_EQ(p.boot_code.count, 2);
  EXPECT_EQ(p.boot_code.time[0], 9000);
  EXPECT_EQ(p.boot_code.time[1], 4500);
  EXPECT_EQ(p.zero.space, 560);
  EXPECT_EQ(p.one.space, 1690);
  EXPECT_EQ(p.bit_order, 1);
  EXPECT_EQ(list_bytes(p.default_code),
            (std::vector<uint8_t>{0xC3, 0x40, 0xE0, 0, 0xA0, 0, 0x20, 0, 0, 0x20, 0, 0x05, 0}));
  EXPECT_EQ(r.s.ac_frame_len, 13);
  EXPECT_EQ(p.temp_table.form, 0);
  // Form 0 stores one step and the parse multiplies its value by the temperature index: 112 at
  // index 14 is a step of 8.
  EXPECT_EQ(list_bytes(p.temp_table.entry[14]), (std::vector<uint8_t>{1, 112}));
  EXPECT_EQ(list_bytes(p.mode_table.entry[3]), (std::vector<uint8_t>{6, 0xC0}));
  EXPECT_EQ(list_bytes(p.wind_speed_table.entry[1]), (std::vector<uint8_t>{4, 0x60}));
  EXPECT_EQ(p.swing_count, 4);
  EXPECT_EQ(list_bytes(p.swing_table.entry[3]), (std::vector<uint8_t>{2, 0x60}));
  ASSERT_EQ(p.checksum_table.count, 1);
  EXPECT_EQ(p.checksum_table.rules[0].type, CK_SUM_BYTES);
  EXPECT_EQ(p.checksum_table.rules[0].end, 12);
  // Function ids start at 1 and the array at 0, hence the - 1.
  EXPECT_EQ(list_bytes(p.function_code_table.code[ACF_WIND_FIX - 1]),
            (std::vector<uint8_t>{0x0B, 0x08}));
  EXPECT_EQ(p.mode_limits[3].temp_fixed, 1);
  EXPECT_EQ(p.mode_limits[3].banned_speed_cnt, 1);
  EXPECT_EQ(p.mode_limits[4].speed_fixed, 1);
  EXPECT_EQ(p.mode_limits[4].banned_temp_cnt, 2);
  EXPECT_EQ(p.solo_mask, 0);
  // The close is called here to check its result and what it leaves. The teardown then releases
  // the same session again, so a release after a close has to be harmless.
  EXPECT_EQ(session_close(r.s), DEC_OK);
  expect_released(r.s);
}

TEST(AcParse, TheBitFieldSampleLoadsFromItsFile) {
  parse_run r;
  const std::string path = std::string(TOLVANE_SOURCE_DIR) + "/samples/ac_bitfield.bin";
  ASSERT_EQ(session_open_file(r.s, 1, 1, path.c_str()), DEC_OK);
  const ac_profile& p = *r.s.ac;
  EXPECT_EQ(list_bytes(p.default_code),
            (std::vector<uint8_t>{0xB2, 0x4D, 0x14, 0x0E, 0x10, 0x80, 0x00}));
  EXPECT_EQ(p.bit_order, 0);
  ASSERT_EQ(p.delay_code_count, 2);
  EXPECT_EQ(p.delay_codes[0].position, 3);
  EXPECT_EQ(p.delay_codes[0].time_count, 2);
  // The position stays -1 in the record, even though the default code with its 7 bytes is known by
  // now.
  EXPECT_EQ(p.delay_codes[1].position, -1);
  EXPECT_EQ(p.delay_codes[1].time[0], 20000);
  EXPECT_EQ(p.repeat_count, 2);
  ASSERT_EQ(p.bit_num_cnt, 1);
  EXPECT_EQ(p.bit_num[0].position, 6);
  EXPECT_EQ(p.bit_num[0].bits, 4);
  EXPECT_EQ(p.temp_table.len, 0);
  EXPECT_EQ(p.temp_bit_table.form, 0);
  // A bit-field edit is a start bit, an end bit that is not included, and a value: bits 24 to 27
  // get 2. In form 0 the value is the step times the index, here 1 * 2.
  EXPECT_EQ(list_bytes(p.temp_bit_table.entry[2]), (std::vector<uint8_t>{0x18, 0x1C, 2}));
  EXPECT_EQ(list_bytes(p.mode_bit_table.entry[4]), (std::vector<uint8_t>{0x10, 0x13, 1}));
  EXPECT_EQ(list_bytes(p.wind_speed_bit_table.entry[0]), (std::vector<uint8_t>{0x13, 0x16, 5}));
  EXPECT_EQ(p.swing_count, 3);
  EXPECT_EQ(list_bytes(p.swing_bit_table.entry[2]), (std::vector<uint8_t>{0x1C, 0x1F, 2}));
  EXPECT_EQ(list_bytes(p.function_code_bit_table.code[ACF_SWING - 1]),
            (std::vector<uint8_t>{0x20, 0x24, 6}));
  ASSERT_EQ(p.checksum_table.count, 1);
  EXPECT_EQ(p.checksum_table.rules[0].type, CK_PICK_NIBBLES_TO_NIBBLE);
  // The 7 bytes hold 14 half-bytes, so 13 is the last half-byte of the frame; as a byte index it
  // would lie outside.
  EXPECT_EQ(p.checksum_table.rules[0].target, 13);
  EXPECT_EQ(p.solo_mask, 0x60);
  EXPECT_EQ(p.mode_limits[3].temp_fixed, 1);
  EXPECT_EQ(p.mode_limits[4].speed_fixed, 1);
}

// ---- Truncation ----

TEST(AcParse, EveryPrefixIsRefusedOrParsesWithinBounds) {
  const std::vector<uint8_t> full = every_tag().build();
  // One context serves all the prefixes, so anything a refused or closed binary leaves behind
  // would disturb the ones after it.
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ASSERT_NE(ctx, nullptr);
  uint16_t ir_time[IR_TIME_CAPACITY];
  const ac_status status{};
  size_t parsed = 0;
  for (size_t n = 0; n < full.size(); ++n) {
    std::unique_ptr<uint8_t[]> cut(new uint8_t[n == 0 ? 1 : n]);  // exact size (1 for n = 0)
    std::memcpy(cut.get(), full.data(), n);
    const uint8_t result = tolvane_open_binary(ctx, 1, 1, cut.get(), uint16_t(n));
    // Below 59 bytes the directory itself is incomplete, so refusal is certain. From there on
    // either result is allowed, and the test asks that a prefix that parses can also be decoded
    // within the capacity.
    if (n < 59) {
      EXPECT_EQ(result, DEC_FAIL) << "prefix " << n;
    }
    if (result == DEC_OK) {
      ++parsed;
      EXPECT_LE(tolvane_decode(ctx, 0, ir_time, &status), IR_TIME_CAPACITY) << "prefix " << n;
    } else {
      EXPECT_EQ(result, DEC_FAIL);
    }
    // The close also follows a failed open, because a partial parse leaves arrays to free. It runs
    // before the prefix buffer goes out of scope, so the context is done with those bytes when
    // they are freed.
    tolvane_close(ctx);
  }
  // Without this check the decode branch might never run unnoticed. The last tag ends wherever the
  // data ends, so cutting "-1&4" to "-1&" moves no tag out of bounds, while a cut further forward
  // leaves a later offset past the end.
  EXPECT_GT(parsed, 0u) << "prefixes that end inside the last value still parse";
  tolvane_ctx_free(ctx);
}

}  // namespace
