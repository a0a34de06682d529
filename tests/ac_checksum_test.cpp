// Frame checksums: byte sums, half-byte sums and picked half bytes, plain and inverted.
#include <gtest/gtest.h>

#include "ac_session_fixture.h"

namespace {

// One frame, one rule and the frame expected afterwards. The want field holds the whole frame, so
// a rule that also changes a byte outside its target fails its row.
struct rule_case {
  const char* name;
  std::vector<uint8_t> frame;
  checksum_rule rule;
  std::vector<uint8_t> want;
};

// Builds a fresh session for each row, so no row sees bytes another one wrote. A skipped rule also
// has to return DEC_OK, which means a skip shows only as an unchanged frame.
void run_rule_cases(std::initializer_list<rule_case> cases) {
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_session f;
    f.set_frame(c.frame);
    f.checksums({c.rule});
    EXPECT_EQ(apply_checksums(f.s), DEC_OK);
    EXPECT_EQ(f.frame(), c.want);
  }
}

// Half bytes are numbered from the high half of byte 0, so 0 to 3 are 1, 2, 3, 4 and half bytes 6
// and 7 make up byte 3.
const std::vector<uint8_t> EXAMPLE = {0x12, 0x34, 0x00, 0x00};

}  // namespace

// The range end is exclusive: 0 to 2 sums 0x12 + 0x34 = 0x46, inverted 0xB9. A pick rule's target
// is a half-byte position. The TO_NIBBLE types write just that half, so an inverted 0x0A leaves 5
// there, while the TO_BYTE types write the whole byte target / 2, which is why 6 and 7 both land
// in byte 3.
TEST(AcChecksum, WorkedExample) {
  run_rule_cases({
      {"byte sum", EXAMPLE, range_rule(CK_SUM_BYTES, 0, 2, 2), {0x12, 0x34, 0x46, 0x00}},
      {"byte sum inverted",
       EXAMPLE,
       range_rule(CK_SUM_BYTES_INV, 0, 2, 2),
       {0x12, 0x34, 0xB9, 0x00}},
      {"half-byte sum", EXAMPLE, range_rule(CK_SUM_NIBBLES, 0, 2, 2), {0x12, 0x34, 0x0A, 0x00}},
      {"half-byte sum inverted",
       EXAMPLE,
       range_rule(CK_SUM_NIBBLES_INV, 0, 2, 2),
       {0x12, 0x34, 0xF5, 0x00}},
      {"picked into the low half",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_NIBBLE, 7, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0x0A}},
      {"picked into the high half",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_NIBBLE, 6, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0xA0}},
      {"picked into a half, inverted",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_NIBBLE_INV, 7, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0x05}},
      {"picked into the byte, even target",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_BYTE, 6, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0x0A}},
      {"picked into the byte, odd target",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_BYTE, 7, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0x0A}},
      {"picked into the byte, inverted",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_BYTE_INV, 7, {0, 1, 2, 3}),
       {0x12, 0x34, 0x00, 0xF5}},
  });
}

// The sum is kept to 8 bits, so 0xFF + 0x02 gives 0x01, and the addend joins before inversion:
// 0x46 + 0x10 = 0x56, stored as 0xA9. A target inside its range is summed with its old value: 1 +
// 2 + 3 = 6.
TEST(AcChecksum, EdgeCases) {
  run_rule_cases({
      {"empty range stores the addend",
       EXAMPLE,
       range_rule(CK_SUM_BYTES, 2, 2, 3, 0x5C),
       {0x12, 0x34, 0x00, 0x5C}},
      {"empty range, inverted",
       EXAMPLE,
       range_rule(CK_SUM_BYTES_INV, 2, 2, 3, 0x5C),
       {0x12, 0x34, 0x00, 0xA3}},
      {"start after end sums nothing",
       EXAMPLE,
       range_rule(CK_SUM_BYTES, 3, 1, 3, 1),
       {0x12, 0x34, 0x00, 0x01}},
      {"target inside its own range",
       {0x01, 0x02, 0x03},
       range_rule(CK_SUM_BYTES, 0, 3, 1),
       {0x01, 0x06, 0x03}},
      {"sum wraps", {0xFF, 0x02, 0x00}, range_rule(CK_SUM_BYTES, 0, 2, 2), {0xFF, 0x02, 0x01}},
      {"addend before inverting",
       EXAMPLE,
       range_rule(CK_SUM_BYTES_INV, 0, 2, 2, 0x10),
       {0x12, 0x34, 0xA9, 0x00}},
      {"picked half bytes may repeat",
       EXAMPLE,
       pick_rule(CK_PICK_NIBBLES_TO_BYTE, 4, {3, 3, 3}),
       {0x12, 0x34, 0x0C, 0x00}},
  });
}

TEST(AcChecksum, RulesThatDoNothing) {
  // At full length this same rule writes 0x46 to byte 2, so the shortened len alone must stop it.
  checksum_rule short_range = range_rule(CK_SUM_BYTES, 0, 2, 2);
  short_range.len = 2;
  checksum_rule short_pick = pick_rule(CK_PICK_NIBBLES_TO_BYTE, 6, {});
  checksum_rule unknown = range_rule(9, 0, 2, 2);
  checksum_rule zero_type = range_rule(0, 0, 2, 2);
  // The frame has 4 bytes and 8 half bytes, so target 4, range end 5 and half byte 8 are the first
  // positions outside. In the list {0, 8} the valid half byte must not be stored as a partial sum.
  run_rule_cases({
      {"range rule shorter than 3 bytes", EXAMPLE, short_range, EXAMPLE},
      {"pick rule shorter than 4 bytes", EXAMPLE, short_pick, EXAMPLE},
      {"type 9", EXAMPLE, unknown, EXAMPLE},
      {"type 0", EXAMPLE, zero_type, EXAMPLE},
      // Positions from the binary that leave the frame: the whole rule is skipped.
      {"target past the frame", EXAMPLE, range_rule(CK_SUM_BYTES, 0, 2, 4), EXAMPLE},
      {"range past the frame", EXAMPLE, range_rule(CK_SUM_BYTES, 0, 5, 3), EXAMPLE},
      {"half byte past the frame", EXAMPLE, pick_rule(CK_PICK_NIBBLES_TO_BYTE, 6, {0, 8}), EXAMPLE},
      {"target half byte past the frame", EXAMPLE, pick_rule(CK_PICK_NIBBLES_TO_NIBBLE, 8, {0, 1}),
       EXAMPLE},
  });
}

TEST(AcChecksum, NoChecksumTableLeavesTheFrame) {
  ac_session f;
  f.set_frame(EXAMPLE);
  f.checksums({range_rule(CK_SUM_BYTES, 0, 2, 2)});
  // Just len is cleared and the rule stays in the table, so running it anyway would show as 0x46
  // in byte 2.
  f.p.checksum_table.len = 0;  // the tag was absent
  EXPECT_EQ(apply_checksums(f.s), DEC_OK);
  EXPECT_EQ(f.frame(), EXAMPLE);
}

TEST(AcChecksum, RulesRunInOrderOnTheSameFrame) {
  ac_session f;
  f.set_frame(EXAMPLE);
  // Run in the opposite order, byte 3 would be 0x34 + 0x00 = 0x34 instead of 0x7A.
  f.checksums({
      range_rule(CK_SUM_BYTES, 0, 2, 2),  // byte 2 = 0x46
      range_rule(9, 0, 1, 1),             // skipped; the next rule still runs
      range_rule(CK_SUM_BYTES, 1, 3, 3),  // byte 3 = 0x34 + 0x46, the new byte 2 included
  });
  EXPECT_EQ(apply_checksums(f.s), DEC_OK);
  EXPECT_EQ(f.frame(), (std::vector<uint8_t>{0x12, 0x34, 0x46, 0x7A}));
}
