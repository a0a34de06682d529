// Status-typed container: hex codec, byte_in_list, the tag directory and the counted hex reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_tags.h"
#include "captured_ctx.h"
#include "session.h"

namespace {

// ---- Hex codec and membership ----

struct hex_case {
  const char* text;
  // Number of character pairs to decode and so of bytes written. The decoder is given no text
  // length, so this must not exceed half the characters in text.
  uint16_t pairs;
  std::vector<uint8_t> want;
};

TEST(AcHexCodec, DecodesPairsHighNibbleFirst) {
  const hex_case cases[] = {
      {"7f", 1, {0x7F}},
      {"7F", 1, {0x7F}},
      {"zz", 1, {0x00}},
      {"0A1", 3 / 2, {0x0A}},  // an odd last character is ignored
      {"a5B6c7", 3, {0xA5, 0xB6, 0xC7}},
      {"G1", 1, {0x01}},  // not a hex digit: 0
      {"\x80\xff", 1, {0x00}},
      {"", 0, {}},
  };
  for (const hex_case& c : cases) {
    SCOPED_TRACE(c.text);
    // The guard also keeps the buffer from being empty in the row with 0 pairs, where nothing at
    // all may be written.
    std::vector<uint8_t> out(c.pairs + 1, 0xEE);  // one guard byte
    hex_to_bytes(c.text, out.data(), c.pairs);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.pairs), c.want);
    EXPECT_EQ(out[c.pairs], 0xEE) << "nothing written past n bytes";
  }
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('f'), 15);
  EXPECT_EQ(hex_digit_value('g'), 0);
}

TEST(AcHexCodec, ByteInList) {
  const uint8_t list[] = {6, 7, 1};
  EXPECT_FALSE(byte_in_list(list, 6, 0)) << "n = 0 finds nothing";
  EXPECT_TRUE(byte_in_list(list, 6, 1));
  EXPECT_FALSE(byte_in_list(list, 1, 2)) << "only the first n bytes are searched";
  EXPECT_TRUE(byte_in_list(list, 1, 3));
  EXPECT_FALSE(byte_in_list(list, 2, 3));
}

// ---- Counted hex bytes ----

struct counted_case {
  const char* name;
  std::string text;
  // Bytes the destination can take, which may be fewer than the text holds.
  uint16_t room;
  bool ok;
  std::vector<uint8_t> want;  // the stored bytes; len is their number
};

// The stored length is the smallest of the count byte, the pairs after it and the room. For
// "05AABB" with room 2 that is min(5, 2, 2) = 2. A count that is too large is cut, not refused;
// the read fails only when there is no full pair to hold the count itself.
TEST(AcHexCounted, CountIsCutToThePairsPresentAndTheRoom) {
  const counted_case cases[] = {
      {"count and bytes", "03AABBCC", 3, true, {0xAA, 0xBB, 0xCC}},
      {"count of 0 reads nothing more", "00AABB", 2, true, {}},
      {"count above the pairs present", "05AABB", 2, true, {0xAA, 0xBB}},
      {"count above the room", "03AABBCC", 1, true, {0xAA}},
      {"odd last character ignored", "03AABBC", 3, true, {0xAA, 0xBB}},
      {"count byte alone", "07", 0, true, {}},
      {"one character", "0", 0, false, {}},
      {"no text", "", 0, false, {}},
  };
  for (const counted_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size copies: a read or write one byte too far is caught by the sanitizer build.
    std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
    c.text.copy(text.get(), c.text.size());
    // A room of 0 gets a null buffer, so "07" has to succeed without storing through it.
    std::unique_ptr<uint8_t[]> room(c.room != 0 ? new uint8_t[c.room] : nullptr);
    // No row expects a length of 0x55, so a len that was left alone can be told from one that was
    // written.
    edit_list dst{0x55, room.get()};
    const bool ok = hex_counted_bytes(text_view{text.get(), uint16_t(c.text.size())}, dst, c.room);
    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(dst.len, 0x55) << "a failed read leaves dst alone";
      continue;
    }
    ASSERT_EQ(dst.len, c.want.size());
    EXPECT_EQ(std::vector<uint8_t>(dst.data, dst.data + dst.len), c.want);
  }
}

// ---- Directory ----

// A session whose diagnostics are collected, with the binary held in an exact-size heap copy.
struct directory_run {
  message_capture log;
  ac_tag_directory directory{};  // as a parse holds it while it runs
  dec_session s{};
  // The data pointers in the tag table point into this buffer, so they are valid only as long as
  // this object lives.
  std::unique_ptr<uint8_t[]> bytes;

  explicit directory_run(const std::vector<uint8_t>& binary)
      : bytes(binary.empty() ? nullptr : new uint8_t[binary.size()]) {
    s.tags = &directory;
    std::copy(binary.begin(), binary.end(), bytes.get());
    s.diag = DIAG_FILE;
    s.diag_file = log.file;
    attach_ac_binary(s, bytes.get(), uint16_t(binary.size()));
  }
  // The three directory steps as the parse driver runs them: 0 or 255.
  uint8_t steps() {
    if (read_tag_directory(s) != DEC_OK) return DEC_FAIL;
    if (compute_tag_lengths(s) != DEC_OK) return DEC_FAIL;
    return compute_tag_pointers(s);
  }
  std::string printed() { return log.all(); }
  uint16_t len_of(uint16_t tag) const {
    for (const tag_entry& e : s.tags->tag_table)
      if (e.tag == tag) return e.len;
    ADD_FAILURE() << "tag " << tag << " not in the table";
    return 0;
  }
};

TEST(AcDirectory, AllAbsentGivesTwentyNineEmptyEntriesAndNoLines) {
  const std::vector<uint8_t> bin = ac_binary_builder().build();
  ASSERT_EQ(bin.size(), 59u);
  directory_run r(bin);
  ASSERT_EQ(r.steps(), DEC_OK);
  EXPECT_EQ(r.s.tags->tag_count, 29);
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i) {
    EXPECT_EQ(r.s.tags->tag_table[i].tag, AC_TAG_ORDER[i]);
    EXPECT_EQ(r.s.tags->tag_table[i].len, 0);
    EXPECT_EQ(r.s.tags->tag_table[i].offset, TAG_ABSENT);
    EXPECT_EQ(r.s.tags->tag_table[i].data, nullptr);
  }
  print_tag_lengths(r.s);
  EXPECT_EQ(r.printed(), "");
}

TEST(AcDirectory, OnlyTheDefaultCodeRunsToTheEnd) {
  const std::vector<uint8_t> bin = ac_binary_builder().tag(AC_TAG_DEFAULT_CODE, "03AABBCC").build();
  directory_run r(bin);
  ASSERT_EQ(r.steps(), DEC_OK);
  EXPECT_EQ(r.len_of(AC_TAG_DEFAULT_CODE), bin.size() - 59);
  const tag_entry& e = r.s.tags->tag_table[8];
  ASSERT_EQ(e.tag, AC_TAG_DEFAULT_CODE);
  EXPECT_EQ(e.offset, 0);
  EXPECT_EQ(std::string(e.data, e.len), "03AABBCC");
}

struct length_case {
  const char* name;
  std::vector<uint16_t> offsets;  // directory offsets of the first tags; the rest absent
  std::string area;
  std::vector<uint16_t> want;  // len of those same first tags
};

TEST(AcDirectory, LengthsAreDistancesToTheNextPresentTag) {
  const length_case cases[] = {
      {"0x0000, 0xFFFF, 0x0004: tag 3 runs to the end",
       {0x0000, 0xFFFF, 0x0004},
       "9,45560,1690",
       {4, 0, 8}},
      {"0x0000, 0xFFFF, 0x0004 and tag 4 at 0x000A",
       {0x0000, 0xFFFF, 0x0004, 0x000A},
       "9,45560,163&1,2",
       {4, 0, 6, 5}},
      {"same offsets: the first counts as absent", {0x0000, 0x0000, 0x0003}, "abcdef", {0, 3, 3}},
      {"last present tag at the very end: length 0", {0x0000, 0x0003}, "abc", {3, 0}},
  };
  for (const length_case& c : cases) {
    SCOPED_TRACE(c.name);
    directory_run r(ac_raw_container(c.offsets, c.area));
    ASSERT_EQ(r.steps(), DEC_OK);
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(r.s.tags->tag_table[i].len, c.want[i]) << i;
    for (size_t i = c.offsets.size(); i < AC_TAG_COUNT; ++i)
      EXPECT_EQ(r.s.tags->tag_table[i].len, 0) << i;
  }
}

TEST(AcDirectory, LastEntryRunsToTheEnd) {
  std::vector<uint16_t> offsets(AC_TAG_COUNT, TAG_ABSENT);
  offsets[28] = 0;  // tag 48
  directory_run r(ac_raw_container(offsets, "2&4"));
  ASSERT_EQ(r.steps(), DEC_OK);
  EXPECT_EQ(r.len_of(AC_TAG_BIT_NUM), 3);
  EXPECT_EQ(std::string(r.s.tags->tag_table[28].data, 3), "2&4");
}

TEST(AcDirectory, PrintsOneLinePerPresentTag) {
  const std::vector<uint8_t> bin = ac_binary_builder()
                                       .tag(AC_TAG_ZERO, "500,500")
                                       .tag(AC_TAG_ONE, "500,900")
                                       .tag(AC_TAG_POWER, "0200A50200A4")
                                       .tag(AC_TAG_DEFAULT_CODE, "02005A")
                                       .build();
  // The 59 directory bytes plus values of 7, 7, 12 and 6 characters.
  EXPECT_EQ(bin.size(), 91u);
  directory_run r(bin);
  ASSERT_EQ(r.steps(), DEC_OK);
  print_tag_lengths(r.s);
  EXPECT_EQ(r.printed(), "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\n");
}

TEST(AcDirectory, CountOtherThanTwentyNineFailsAndLeavesTheTable) {
  for (const uint8_t count : {uint8_t(28), uint8_t(30), uint8_t(0)}) {
    SCOPED_TRACE(int(count));
    directory_run r(ac_binary_builder().tag(AC_TAG_ZERO, "1,2").tag_count(count).build());
    r.s.tags->tag_table[1].len = 77;  // a sentinel: the table must keep what it held
    EXPECT_EQ(read_tag_directory(r.s), DEC_FAIL);
    EXPECT_EQ(r.s.tags->tag_count, count);
    EXPECT_EQ(r.s.tags->tag_table[1].len, 77);
    EXPECT_EQ(r.printed(), "");
  }
}

TEST(AcDirectory, BinaryShorterThanTheDirectoryIsRefusedUnread) {
  const std::vector<uint8_t> full = ac_binary_builder().build();
  for (const size_t n : {size_t(0), size_t(1), size_t(30), size_t(58)}) {
    SCOPED_TRACE(n);
    directory_run r(std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(n)));
    r.s.tags->tag_count = 0x42;
    EXPECT_EQ(read_tag_directory(r.s), DEC_FAIL);
    EXPECT_EQ(r.s.tags->tag_count, 0x42) << "not even the count byte is read";
  }
  ac_tag_directory directory{};
  dec_session s{};
  s.tags = &directory;
  attach_ac_binary(s, nullptr, 100);  // no content at all
  s.tags->tag_count = 0x42;
  EXPECT_EQ(read_tag_directory(s), DEC_FAIL);
  EXPECT_EQ(s.tags->tag_count, 0x42);
}

struct bounds_case {
  const char* name;
  std::vector<uint16_t> offsets;
  std::string area;
  // Names the tag whose end is wrong, which is the earlier of the two when offsets descend.
  const char* message;
};

// A tag's end is the next present offset, and it may lie neither before the tag's start nor past
// the area. With 6, then 2, tag 3 would end before it starts; with 0, then 9 in an area of 8, tag
// 1 would end outside. 0xFFFE is one below the absent mark, so it counts as a real offset and is
// refused.
TEST(AcDirectory, OffsetsThatDescendOrRunPastTheEndAreRefused) {
  const bounds_case cases[] = {
      {"descending offsets", {0x0004, 0x0000}, "12345678", "tag(1) out of bounds\n"},
      {"descending after an absent tag",
       {0x0000, 0xFFFF, 0x0006, 0x0002},
       "12345678",
       "tag(3) out of bounds\n"},
      {"the next offset lies past the end", {0x0000, 0x0009}, "12345678", "tag(1) out of bounds\n"},
      {"only tag starts past the end", {0x0010}, "12345678", "tag(1) out of bounds\n"},
      {"offset 0xFFFE", {0xFFFE}, "", "tag(1) out of bounds\n"},
  };
  for (const bounds_case& c : cases) {
    SCOPED_TRACE(c.name);
    directory_run r(ac_raw_container(c.offsets, c.area));
    // Reading the directory accepts these offsets; the bounds are checked when the lengths are
    // computed.
    ASSERT_EQ(read_tag_directory(r.s), DEC_OK);
    EXPECT_EQ(compute_tag_lengths(r.s), DEC_FAIL);
    EXPECT_EQ(r.printed(), c.message);
  }
}

TEST(AcDirectory, PointersAddressTheValueInsideTheBinary) {
  const std::vector<uint8_t> bin =
      ac_binary_builder().tag(AC_TAG_BOOT_CODE, "9000,4500").tag(AC_TAG_REPEAT, "2").build();
  directory_run r(bin);
  ASSERT_EQ(r.steps(), DEC_OK);
  const char* base = reinterpret_cast<const char*>(r.bytes.get());
  EXPECT_EQ(r.s.tags->tag_table[0].data, base + 59);
  EXPECT_EQ(r.s.tags->tag_table[27].data, base + 59 + 9);
  EXPECT_EQ(r.s.tags->tag_table[27].len, 1);
  EXPECT_EQ(r.s.tags->tag_table[1].data, nullptr) << "an absent tag gets no pointer";
}

}  // namespace
