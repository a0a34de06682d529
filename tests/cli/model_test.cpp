// The tool's binary model: what it reads from the bundled samples, the findings it reports for
// binaries outside the formats (one malformed builder output per rule), agreement with the
// decoder's own counts, and bounded reading of every prefix and of damaged bytes.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "tolvane/tolvane.h"

namespace {

// A sample that cannot be opened fails the test here with its name, but the helper goes on and
// returns an empty vector. Binary mode keeps the bytes unchanged on platforms that translate line
// ends.
std::vector<uint8_t> sample(const std::string& name) {
  std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string codes(const std::vector<cli::finding>& fs) {
  std::string out;
  for (const cli::finding& f : fs)
    out += f.code + " @" + std::to_string(f.offset) + " (" + f.message + ")\n";
  return out;
}

// The durations of every key press of a binary, by the decoder through the public API.
std::vector<uint16_t> decoder_counts(const std::vector<uint8_t>& bytes, uint8_t category,
                                     uint8_t sub_cate, const std::vector<uint8_t>& keys) {
  // One context serves the whole key list, so state that the decoder carries from press to press,
  // such as a toggle's position, carries over here as well. The status is all zero, and the buffer
  // has the full output capacity, which a longer press fills exactly.
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  EXPECT_EQ(tolvane_open_binary(ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())), 0);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  ac_status st{};
  std::vector<uint16_t> out;
  for (uint8_t k : keys) out.push_back(tolvane_decode(ctx, k, ir.data(), &st));
  tolvane_ctx_free(ctx);
  return out;
}

// ---- The bundled samples ----------------------------------------------------------------------

TEST(CliModel, TvSampleLayout) {
  // The offsets checked below follow from the layout: the count bytes of the 8 symbols sit at 20
  // to 27, cycles of 5 bytes start at 28, then come one byte for the number of items, items of 4
  // bytes, the 4-byte magic, the row width and the rows.
  const cli::model m = cli::read_model(sample("tv_sub1.bin"), 2, 1);
  ASSERT_EQ(m.kind, cli::model_kind::command_typed);
  EXPECT_TRUE(m.findings.empty()) << codes(m.findings);
  const cli::cmd_model& c = m.cmd;
  EXPECT_EQ(c.symbol_count, 8);
  EXPECT_EQ(c.bits_per_symbol, 1);
  ASSERT_EQ(c.symbols.size(), 8u);
  // Four cycles in all, so the item count sits at 28 + 4 * 5 = 48. Symbol 2 has none, which makes
  // symbol 3's cycle the third one, at 28 + 2 * 5 = 38.
  const uint8_t counts[8] = {1, 1, 0, 1, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.symbols[i].count, counts[i]) << i;
  ASSERT_EQ(c.symbols[0].cycles.size(), 1u);
  EXPECT_EQ(c.symbols[0].cycles[0].offset, 28u);
  EXPECT_EQ(c.symbols[0].cycles[0].mark, 9000);
  EXPECT_EQ(c.symbols[0].cycles[0].space, 4500);
  // A space of 0 makes this symbol a lone mark, one duration and not two, which is why the press
  // length below is odd.
  EXPECT_EQ(c.symbols[1].cycles[0].space, 0);
  EXPECT_EQ(c.symbols[3].role, cli::symbol_role::logical_one);
  EXPECT_EQ(c.symbols[3].cycles[0].offset, 38u);
  EXPECT_EQ(c.symbols[3].cycles[0].space, 1690);
  EXPECT_EQ(c.symbols[4].role, cli::symbol_role::logical_zero);
  EXPECT_EQ(c.symbols[4].cycles[0].space, 560);
  EXPECT_EQ(c.symbols[5].role, cli::symbol_role::free);  // no cycles: not the toggle
  // Symbols 3 and 4 are one and zero; from symbol 6 on the value is the index less 4, so 19 stands
  // for 15 in the box sample.
  EXPECT_EQ(c.symbols[6].symbol_value, 2);
  EXPECT_EQ(c.item_count_offset, 48u);
  ASSERT_EQ(c.items.size(), 6u);
  EXPECT_TRUE(c.items[0].direct());
  EXPECT_EQ(c.items[0].index, 0);
  // Items start at 49, behind their count, so the third is at 49 + 2 * 4 = 57 and the magic
  // follows the sixth at 49 + 6 * 4 = 73.
  EXPECT_EQ(c.items[2].offset, 57u);
  EXPECT_EQ(c.items[2].bit_count, 8);
  EXPECT_EQ(c.items[2].bit_direction, 0);
  EXPECT_EQ(c.items[2].invert, 1);
  EXPECT_EQ(c.items[2].index, 1);
  EXPECT_EQ(c.items[5].index, 1);
  EXPECT_EQ(c.magic_offset, 73u);
  EXPECT_TRUE(c.magic_ok);
  EXPECT_EQ(c.row_width, 2);
  EXPECT_EQ(c.rows_offset, 78u);
  ASSERT_EQ(c.rows.size(), 24u);
  EXPECT_EQ(c.rows[3].offset, 84u);
  EXPECT_EQ(c.rows[3].bytes, (std::vector<uint8_t>{0x07, 0x1A}));
  EXPECT_TRUE(c.trailing.empty());
  EXPECT_EQ(c.longest_press, 67u);  // lead-in 2, 32 bits of 2, closing mark 1
}

TEST(CliModel, BoxSampleLayout) {
  const cli::model m = cli::read_model(sample("box_sub2.bin"), 2, 2);
  EXPECT_TRUE(m.findings.empty()) << codes(m.findings);
  const cli::cmd_model& c = m.cmd;
  // 20 count bytes move the first cycle to 20 + 20 = 40. Symbol 5 at 60 therefore has four cycles
  // before it, and the item count at 140 leaves room for 20 cycles in all.
  EXPECT_EQ(c.symbol_count, 20);
  EXPECT_EQ(c.bits_per_symbol, 4);
  ASSERT_EQ(c.symbols.size(), 20u);
  // Two cycles make symbol 5 the toggle: one press sends the first and the next press the second.
  // In the TV sample the same symbol has no cycles and is free.
  EXPECT_EQ(c.symbols[5].role, cli::symbol_role::toggle);
  ASSERT_EQ(c.symbols[5].cycles.size(), 2u);
  EXPECT_EQ(c.symbols[5].cycles[0].offset, 60u);
  EXPECT_EQ(c.symbols[5].cycles[1].space, 3300);
  EXPECT_EQ(c.symbols[19].role, cli::symbol_role::value);
  EXPECT_EQ(c.symbols[19].symbol_value, 15);
  EXPECT_EQ(c.symbols[19].cycles[0].space, 2750);
  EXPECT_EQ(c.item_count_offset, 140u);
  ASSERT_EQ(c.items.size(), 6u);
  EXPECT_EQ(c.items[1].bit_direction, 1);
  EXPECT_EQ(c.magic_offset, 165u);
  EXPECT_EQ(c.rows.size(), 24u);
  EXPECT_EQ(c.rows[2].bytes, (std::vector<uint8_t>{0x3A, 0xCC}));
  EXPECT_EQ(c.longest_press, 17u);
}

TEST(CliModel, AcSampleTags) {
  const cli::model m = cli::read_model(sample("ac_sample.bin"), 1, 1);
  ASSERT_EQ(m.kind, cli::model_kind::status_typed);
  EXPECT_TRUE(m.findings.empty()) << codes(m.findings);
  const cli::ac_model& a = m.ac;
  EXPECT_EQ(a.tag_count, 29);
  ASSERT_EQ(a.tags.size(), 29u);
  // 59 is the size of the table in front of the values: one count byte and 29 offsets of two
  // bytes. The offsets in the table are relative to this point.
  EXPECT_EQ(a.tags[0].start, 59u);
  EXPECT_EQ(a.tags[0].text, "9000,4500");
  EXPECT_FALSE(a.tags[3].present);  // no delay code
  EXPECT_EQ(a.timing.boot_code, (std::vector<uint16_t>{9000, 4500}));
  EXPECT_EQ(a.timing.zero.space, 560);
  EXPECT_EQ(a.timing.one.space, 1690);
  EXPECT_EQ(a.timing.bit_order, 1);
  EXPECT_EQ(a.timing.frame_len, 13);
  EXPECT_EQ(a.default_code.size(), 13u);
  EXPECT_EQ(a.default_code[0], 0xC3);
  EXPECT_EQ(a.temp.form, 0);  // one segment: steps per degree
  ASSERT_EQ(a.temp.entries.size(), 1u);
  // The data is a pair of a byte position and a number. The length byte that stands before a
  // segment in the tag's text is not part of it.
  EXPECT_EQ(a.temp.entries[0].data, (std::vector<uint8_t>{0x01, 0x08}));
  ASSERT_EQ(a.mode.entries.size(), 5u);
  EXPECT_EQ(a.mode.entries[3].data, (std::vector<uint8_t>{0x06, 0xC0}));
  EXPECT_EQ(a.swing_type, 1);
  EXPECT_EQ(a.swing_count, 4);
  EXPECT_EQ(a.swing.entries.size(), 4u);
  ASSERT_EQ(a.checksums.size(), 1u);
  EXPECT_EQ(a.checksums[0].type, 1);
  EXPECT_EQ(a.checksums[0].start, 0);
  EXPECT_EQ(a.checksums[0].end, 12);
  EXPECT_EQ(a.checksums[0].target, 12);
  ASSERT_EQ(a.function_codes.segments.size(), 7u);
  EXPECT_EQ(a.function_codes.segments[5].fn, 6);
  EXPECT_EQ(a.function_codes.segments[5].data, (std::vector<uint8_t>{0x0B, 0x07}));
  EXPECT_TRUE(a.mode_limits[2].temp_fixed);
  EXPECT_EQ(a.mode_limits[3].banned_speeds, (std::vector<int32_t>{0}));
  EXPECT_TRUE(a.mode_limits[4].speed_fixed);
  EXPECT_EQ(a.mode_limits[4].banned_temps, (std::vector<int32_t>{16, 17}));
  EXPECT_FALSE(a.mode_limits[0].present);
  EXPECT_EQ(a.longest_press, 2u + 13u * 16u + 1u);
}

TEST(CliModel, AcBitfieldSampleTags) {
  const cli::model m = cli::read_model(sample("ac_bitfield.bin"), 1, 1);
  EXPECT_TRUE(m.findings.empty()) << codes(m.findings);
  const cli::ac_model& a = m.ac;
  ASSERT_EQ(a.timing.delay_codes.size(), 2u);
  EXPECT_EQ(a.timing.delay_codes[0].position, 3);
  EXPECT_EQ(a.timing.delay_codes[0].durations, (std::vector<uint16_t>{540, 5200}));
  // Here -1 means behind the whole frame, after the end mark, and is kept as it is. In a bit
  // number the same -1 is resolved to the last byte of the frame.
  EXPECT_EQ(a.timing.delay_codes[1].position, -1);
  EXPECT_EQ(a.timing.repeat_count, 2);
  ASSERT_EQ(a.timing.bit_nums.size(), 1u);
  EXPECT_EQ(a.timing.bit_nums[0].raw_position, -1);
  EXPECT_EQ(a.timing.bit_nums[0].position, 6);  // the last of 7 bytes
  ASSERT_EQ(a.timing.byte_bits.size(), a.timing.frame_len);
  EXPECT_EQ(a.timing.byte_bits[6], 4);
  EXPECT_EQ(a.timing.byte_bits[5], 8);
  EXPECT_EQ(a.solo, (std::vector<uint8_t>{2, 6, 7}));
  EXPECT_TRUE(a.temp_bits.triples);
  EXPECT_EQ(a.temp_bits.form, 0);
  // A triple is a first bit, the bit after the last one and a number, counted over the whole
  // frame: 0x18 to 0x1C is bits 24 to 27, one half of byte 3.
  EXPECT_EQ(a.temp_bits.entries[0].data, (std::vector<uint8_t>{0x18, 0x1C, 0x01}));
  ASSERT_EQ(a.swing_bits.entries.size(), 3u);
  ASSERT_EQ(a.function_code_bits.segments.size(), 7u);
  ASSERT_EQ(a.checksums.size(), 1u);
  EXPECT_EQ(a.checksums[0].type, 5);
  EXPECT_EQ(a.checksums[0].target, 13);
  EXPECT_EQ(a.checksums[0].nibbles.size(), 12u);
  // Lead-in 2; bytes 0..5 of 8 bits and byte 6 of 4; 2 after byte 3; end mark; 1 after it; twice.
  EXPECT_EQ(a.longest_press, (2u + 6u * 16u + 8u + 2u + 1u + 1u) * 2u);
}

// The model's press lengths are the decoder's own counts.
TEST(CliModel, PressLengthsMatchTheDecoder) {
  struct file_case {
    const char* name;
    uint8_t category, sub_cate;
  };
  for (const file_case& fc :
       {file_case{"tv_sub1.bin", 2, 1}, file_case{"box_sub2.bin", 2, 2},
        file_case{"ac_sample.bin", 1, 1}, file_case{"ac_bitfield.bin", 1, 1}}) {
    const std::vector<uint8_t> bytes = sample(fc.name);
    const cli::model m = cli::read_model(bytes, fc.category, fc.sub_cate);
    std::vector<uint8_t> keys;
    // AC samples are decoded for key 0 alone, with the all-zero status, the command-typed ones for
    // their 24 key codes. The press length of these samples does not depend on the key, so one
    // expected number does for the whole list.
    for (uint8_t k = 0; k < (fc.category == 1 ? 1 : 24); ++k) keys.push_back(k);
    const uint32_t want = fc.category == 1 ? m.ac.longest_press : m.cmd.longest_press;
    for (uint16_t n : decoder_counts(bytes, fc.category, fc.sub_cate, keys))
      EXPECT_EQ(n, want) << fc.name;
  }
  // A press longer than the output: the decoder stops at the limit, the model counts on.
  cmd_binary_desc d = cmd_minimal_desc();
  // 255 is the most that the one-byte item count can hold. A first value of 1 makes an item
  // direct, so it sends symbol 0 whole: 5 cycles of 2 durations, 2550 in all, which is more than
  // the output takes.
  d.symbols[0] = std::vector<cmd_cycle_desc>(5, {0, 900, 450});
  d.items = std::vector<cmd_item>(255, {1, 0, 0, 0});
  const cli::model m = cli::read_model(d.build(), 2, 1);
  EXPECT_EQ(m.cmd.longest_press, 255u * 10u);
  EXPECT_EQ(decoder_counts(d.build(), 2, 1, {0})[0], IR_TIME_CAPACITY);
}

// ---- Findings, one rule at a time ------------------------------------------------------------

struct want_finding {
  std::string code;
  uint32_t offset;
  uint16_t tag;
};
struct finding_case {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t category, sub_cate;
  std::vector<want_finding> want;
};

// The list has to match in full and in order, so a case also shows that its damage raises nothing
// else. The ASSERT leaves only this helper when the sizes differ: it protects the indexing below,
// and the caller goes on with its next case.
void expect_findings(const finding_case& c) {
  const cli::model m = cli::read_model(c.bytes, c.category, c.sub_cate);
  ASSERT_EQ(m.findings.size(), c.want.size()) << c.name << "\n" << codes(m.findings);
  for (size_t i = 0; i < c.want.size(); ++i) {
    EXPECT_EQ(m.findings[i].code, c.want[i].code) << c.name;
    EXPECT_EQ(m.findings[i].offset, c.want[i].offset) << c.name;
    EXPECT_EQ(m.findings[i].tag, c.want[i].tag) << c.name;
    EXPECT_FALSE(m.findings[i].message.empty()) << c.name;
  }
}

TEST(CliModel, CommandTypedFindings) {
  // Offsets in the minimal binary: counts at 20, three cycles from 28, the item count at 43, items
  // at 44 and 48, magic at 52, row width at 56 and 24 one-byte rows from 57. An added cycle shifts
  // what follows by 5 bytes.
  const std::vector<finding_case> cases = {
      {"minimal is clean", cmd_minimal_desc().build(), 2, 1, {}},
      {"symbol 3 with two cycles",
       cmd_with([](cmd_binary_desc& d) {
         // The finding points at the symbol's count byte, 20 + 3, and not at the added cycle.
         d.symbols[3].push_back({0, 50, 150});
       }),
       2,
       1,
       {{"logic-symbol", 23, 0}}},
      {"symbol 4 without cycles",
       cmd_with([](cmd_binary_desc& d) { d.symbols[4].clear(); }),
       2,
       1,
       {{"logic-symbol", 24, 0}}},
      {"direct item for a symbol without cycles",
       cmd_with([](cmd_binary_desc& d) { d.items[0].index = 2; }),
       2,
       1,
       {{"direct-no-cycles", 44, 0}}},
      {"direct item past the symbols",
       cmd_with([](cmd_binary_desc& d) { d.items[0].index = 8; }),
       2,
       1,
       {{"direct-no-cycles", 44, 0}}},
      {"direct item for a symbol of 6 cycles",  // 5 more cycles: items from 44 + 25
       cmd_with([](cmd_binary_desc& d) {
         d.symbols[0] = std::vector<cmd_cycle_desc>(6, {0, 900, 450});
       }),
       2,
       1,
       {{"direct-cycles", 69, 0}}},
      {"data column 0",
       cmd_with([](cmd_binary_desc& d) { d.items[1].index = 0; }),
       2,
       1,
       {{"data-column", 48, 0}}},
      {"data column past the row",
       cmd_with([](cmd_binary_desc& d) { d.items[1].index = 2; }),
       2,
       1,
       {{"data-column", 48, 0}}},
      {"data item of 9 bits",
       cmd_with([](cmd_binary_desc& d) { d.items[1].bit_count = 9; }),
       2,
       1,
       {{"data-bits", 48, 0}}},
      {"23 rows for 24 key codes",
       cmd_with([](cmd_binary_desc& d) { d.rows.resize(23); }),
       2,
       1,
       {{"rows-missing", 57 + 23, 0}}},
      {"14 rows are enough for category 4",
       cmd_with([](cmd_binary_desc& d) { d.rows.resize(14); }),
       4,
       1,
       {}},
      {"magic in capitals",
       cmd_with([](cmd_binary_desc& d) { d.magic = "IRDA"; }),
       2,
       1,
       {{"magic", 52, 0}}},
      {"cut inside the items",
       [] {
         // The first item takes bytes 44 to 47, so the cut removes its last byte. The finding is
         // put at the end of the bytes that are left.
         std::vector<uint8_t> b = cmd_minimal_desc().build();
         b.resize(47);
         return b;
       }(),
       2,
       1,
       {{"truncated", 47, 0}}},
      {"more than 255 cycles", cmd_wrapped_total(), 2, 1, {{"cycle-total", 20, 0}}},
      {"a press longer than the output",
       cmd_with([](cmd_binary_desc& d) {
         d.symbols[0] = std::vector<cmd_cycle_desc>(5, {0, 900, 450});
         d.items = std::vector<cmd_item>(255, {1, 0, 0, 0});
       }),
       2,
       1,
       {{"press-overflow", cli::no_offset, 0}}},
  };
  for (const finding_case& c : cases) expect_findings(c);
}

std::vector<uint8_t> ac_with(uint16_t tag, const std::string& value) {
  return ac_base().tag(tag, value).build();
}
// Where a tag's value starts in a builder's output.
uint32_t ac_start(const std::vector<uint8_t>& b, uint16_t tag) {
  // Entry i of the offset table sits at bytes 1 + 2i and 2 + 2i, low byte first, in the order of
  // AC_TAG_ORDER and not by tag number: tag 22 is entry 8, at 17. The tag has to be set in the
  // binary, since an absent one has the offset 0xFFFF.
  for (uint8_t i = 0; i < AC_TAG_COUNT; ++i)
    if (AC_TAG_ORDER[i] == tag) return 59u + uint32_t(b[1 + 2 * i] | (b[2 + 2 * i] << 8));
  return 0;
}
finding_case ac_case(const char* name, uint16_t tag, const std::string& value, const char* code) {
  std::vector<uint8_t> b = ac_with(tag, value);
  // Read from the built bytes before they are moved into the case. This helper suits rules whose
  // finding points at the start of the tag's value; a finding elsewhere needs its own entry in the
  // table.
  const uint32_t start = ac_start(b, tag);
  return finding_case{name, std::move(b), 1, 1, {{code, start, tag}}};
}
std::string repeat(const std::string& piece, int n, const std::string& sep) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + piece;
  return out;
}

TEST(CliModel, StatusTypedFindings) {
  std::string ascending_bit_nums;  // 0&8|1&8|...|16&8 over a 20-byte frame
  // Ascending positions keep the order rule quiet, and a frame of 20 bytes (14 in hexadecimal)
  // keeps positions 0 to 16 inside it, so the number of entries is all that is left to report.
  for (int i = 0; i < 17; ++i) ascending_bit_nums += (i ? "|" : "") + std::to_string(i) + "&8";
  std::vector<uint8_t> long_frame = ac_base()
                                        .tag(AC_TAG_DEFAULT_CODE, "14" + std::string(40, '0'))
                                        .tag(AC_TAG_BIT_NUM, ascending_bit_nums)
                                        .build();
  const uint32_t bit_num_start = ac_start(long_frame, AC_TAG_BIT_NUM);
  // 0xFFFF marks a tag as absent, so the tables below set just the entries they need.
  const std::vector<uint16_t> absent(29, 0xFFFF);
  std::vector<uint16_t> descending = absent;
  // Tag 2 starts at 0, before the 8 of the entry in front of it. The finding is put at the second
  // entry, bytes 3 and 4 of the binary.
  descending[0] = 8;   // tag 1 after tag 2
  descending[1] = 0;   // tag 2
  descending[8] = 16;  // tag 22
  std::vector<uint16_t> past_end = absent;
  past_end[8] = 0x100;  // tag 22 beyond the 65 bytes
  // A tag ends where the next present one starts, so one bad offset gives two findings: the length
  // of tag 21 at its entry, 15, and the offset of tag 22 at 17.
  std::vector<uint16_t> runs_past = absent;
  runs_past[7] = 0;      // tag 21 runs up to tag 22 ...
  runs_past[8] = 0x100;  // ... which lies beyond the end
  // This finding points at the bad character itself and not at the start of the value: Z is
  // character 11 of the text, counted from 0.
  const uint32_t hex_start = ac_start(ac_with(AC_TAG_POWER, "0200A50200AZ"), AC_TAG_POWER);

  const std::vector<finding_case> cases = {
      {"base is clean", ac_base().build(), 1, 1, {}},
      {"tag count 28", ac_base().tag_count(28).build(), 1, 1, {{"tag-count", 0, 0}}},
      {"offsets not ascending",
       ac_raw_container(descending, "500,500,9000,45002005A"),
       1,
       1,
       {{"offset-order", 3, 2}}},
      {"offset past the end",
       ac_raw_container(past_end, "02005A"),
       1,
       1,
       {{"offset-past-end", 17, 22}}},
      {"length past the end",
       ac_raw_container(runs_past, "0200A5"),
       1,
       1,
       {{"length-past-end", 15, 21}, {"offset-past-end", 17, 22}}},
      {"no default code",
       ac_binary_builder().tag(AC_TAG_ZERO, "500,500").build(),
       1,
       1,
       {{"default-code-missing", cli::no_offset, 22}}},
      ac_case("default code count too big", AC_TAG_DEFAULT_CODE, "05005A", "default-code-count"),
      ac_case("17 boot durations", AC_TAG_BOOT_CODE, repeat("100", 17, ","), "boot-code-count"),
      ac_case("17 delay codes", AC_TAG_DELAY_CODE, repeat("0&10", 17, "|"), "delay-code-count"),
      ac_case("9 durations in a delay code", AC_TAG_DELAY_CODE, "0&1,2,3,4,5,6,7,8,9",
              "delay-durations"),
      ac_case("delay after a byte outside the frame", AC_TAG_DELAY_CODE, "2&100", "delay-position"),
      {"17 bit numbers", long_frame, 1, 1, {{"bit-num-count", bit_num_start, AC_TAG_BIT_NUM}}},
      ac_case("bit numbers out of order", AC_TAG_BIT_NUM, "1&4|0&4", "bit-num-order"),
      ac_case("zero without a comma", AC_TAG_ZERO, "500", "symbol-comma"),
      ac_case("5 banned wind speeds", AC_TAG_MODE_LIMIT_0, "S&0,1,2,3,0", "banned-over-room"),
      ac_case("16 banned temperatures", AC_TAG_MODE_LIMIT_1,
              "T&16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,16", "banned-over-room"),
      ac_case("unknown mode limit item", AC_TAG_MODE_LIMIT_2, "X", "mode-limit-item"),
      ac_case("solo id 8", AC_TAG_SOLO_FUNCTION, "0108", "solo-id"),
      ac_case("9 solo bytes", AC_TAG_SOLO_FUNCTION, "010101010101010101", "solo-too-long"),
      ac_case("pair outside the frame", AC_TAG_POWER, "0205A50200A4", "edit-outside-frame"),
      ac_case("odd pair list", AC_TAG_MODE, "0301A500", "pair-odd"),
      ac_case("triples not a multiple of 3", AC_TAG_WIND_SPEED_BITS, "0400080100", "triple-len"),
      ac_case("bit field of 10 bits", AC_TAG_MODE_BITS, "03040E01", "bit-field-wide"),
      ac_case("bit field past the frame", AC_TAG_MODE_BITS, "03101201", "edit-outside-frame"),
      ac_case("segment past the decoded bytes", AC_TAG_WIND_SPEED, "0500A5", "segment-past-end"),
      ac_case("checksum outside the frame", AC_TAG_CHECKSUM, "0401000205",
              "checksum-outside-frame"),
      ac_case("checksum length byte wrong", AC_TAG_CHECKSUM, "0401000101FF", "checksum-length"),
      ac_case("checksum type 9", AC_TAG_CHECKSUM, "0409000101", "checksum-type"),
      ac_case("function id 9", AC_TAG_FUNCTION_CODE, "030900A5", "function-id"),
      ac_case("invalid swing info", AC_TAG_SWING_INFO, "x", "swing-info"),
      ac_case("a press longer than the output", AC_TAG_REPEAT, "100", "press-overflow"),
      {"not a hex digit",
       ac_with(AC_TAG_POWER, "0200A50200AZ"),
       1,
       1,
       {{"hex-char", hex_start + 11, AC_TAG_POWER}}},
  };
  // Taken by value because the table is const and the overflow case, which ac_case gave a start
  // and a tag, has to be changed.
  for (finding_case c : cases) {
    // The overflow has no byte offset of its own.
    if (!c.want.empty() && c.want[0].code == "press-overflow") {
      c.want[0].offset = cli::no_offset;
      c.want[0].tag = 0;
    }
    expect_findings(c);
  }
}

TEST(CliModel, BitFieldOverThreeBytes) {
  // Bits 6 to 17 are 12 bits over bytes 0, 1 and 2, so the field is both too wide and spread too
  // far. The default code has 3 bytes here so that bit 17 lies inside the frame.
  const cli::model m = cli::read_model(
      ac_base().tag(AC_TAG_DEFAULT_CODE, "03000000").tag(AC_TAG_MODE_BITS, "03061201").build(), 1,
      1);
  ASSERT_EQ(m.findings.size(), 2u) << codes(m.findings);
  EXPECT_EQ(m.findings[0].code, "bit-field-wide");
  EXPECT_EQ(m.findings[1].code, "bit-field-span");
}

// ---- Bounded reading of hostile input ----------------------------------------------------------

// Every prefix of every sample, read as each kind: nothing may be read outside the bytes (the
// sanitizer build checks it), and a cut binary always has a finding.
TEST(CliModel, EveryPrefixOfTheSamples) {
  for (const char* name : {"tv_sub1.bin", "box_sub2.bin", "ac_sample.bin", "ac_bitfield.bin"}) {
    const std::vector<uint8_t> whole = sample(name);
    // Length 0 and the whole file are both included. The bytes are copied into a vector of n
    // elements, so a read past the prefix leaves the vector instead of finding the rest of the
    // sample there.
    for (size_t n = 0; n <= whole.size(); ++n) {
      const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      const cli::model as_ac = cli::read_model(prefix, 1, 1);
      const cli::model as_sub1 = cli::read_model(prefix, 2, 1);
      const cli::model as_sub2 = cli::read_model(prefix, 3, 2);
      // In a command-typed sample a cut takes away at least one byte that the 24 rows need. The AC
      // samples make no such promise for a cut in their tag text and are checked below for an
      // incomplete table alone.
      if (n < whole.size() && name[0] != 'a') {
        const bool sub2 = name[0] == 'b';
        EXPECT_FALSE((sub2 ? as_sub2 : as_sub1).findings.empty()) << name << " cut at " << n;
      }
      if (n < 59) {
        EXPECT_FALSE(as_ac.findings.empty()) << name << " cut at " << n;
      }
    }
  }
}

// Damaged copies of the samples and of malformed builders' outputs.
TEST(CliModel, DamagedBytes) {
  // The two built seeds start where the samples do not: a cycle total above 255, and a tag table
  // whose 29 offsets are all 0 with no text behind it.
  std::vector<std::vector<uint8_t>> seeds = {
      sample("tv_sub1.bin"),   sample("box_sub2.bin"),
      sample("ac_sample.bin"), sample("ac_bitfield.bin"),
      cmd_wrapped_total(),     ac_raw_container(std::vector<uint16_t>(29, 0), "")};
  // The seed is fixed and mt19937 gives the same sequence on any platform, so a failing copy comes
  // up again in the next run.
  std::mt19937 rng(12345);
  for (const std::vector<uint8_t>& seed : seeds) {
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> b = seed;
      // Between 1 and 8 random bytes are overwritten; two may hit the same place or write the
      // value already there. About a quarter of the copies are then cut to between 0 and size - 1
      // bytes, so empty input can occur as well.
      const int flips = 1 + int(rng() % 8);
      for (int i = 0; i < flips && !b.empty(); ++i) b[rng() % b.size()] = uint8_t(rng());
      if (rng() % 4 == 0 && !b.empty()) b.resize(rng() % b.size());
      for (uint8_t cat : {uint8_t(1), uint8_t(2), uint8_t(5)}) {
        for (uint8_t sub : {uint8_t(1), uint8_t(2)}) {
          // Whatever the bytes, the model describes them: their size and kind, findings of one
          // sentence each at offsets inside the bytes, the same on a second reading, and the
          // decoder's verdict as the library itself gives it.
          const cli::model m = cli::read_model(b, cat, sub);
          EXPECT_EQ(m.size, b.size());
          EXPECT_EQ(m.kind,
                    cat == 1 ? cli::model_kind::status_typed : cli::model_kind::command_typed);
          for (const cli::finding& f : m.findings) {
            // An offset equal to the size is allowed: a truncated binary is reported at the first
            // byte it lacks, as with 47 for the one of 47 bytes above.
            EXPECT_TRUE(f.offset == cli::no_offset || f.offset <= b.size())
                << f.code << " @" << f.offset << " of " << b.size();
            EXPECT_FALSE(f.code.empty());
            EXPECT_FALSE(f.message.empty());
            EXPECT_EQ(f.message.find('\n'), std::string::npos) << f.message;
          }
          // A new context for this reading, so the verdict depends on these bytes alone and not on
          // a binary opened before.
          tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
          const bool loads = tolvane_open_binary(ctx, cat, sub, b.data(), uint16_t(b.size())) == 0;
          tolvane_ctx_free(ctx);
          EXPECT_EQ(m.decoder_loads, loads);
          const cli::model again = cli::read_model(b, cat, sub);
          ASSERT_EQ(again.findings.size(), m.findings.size());
          for (size_t i = 0; i < m.findings.size(); ++i)
            EXPECT_EQ(again.findings[i].message, m.findings[i].message);
          if (::testing::Test::HasFailure()) return;  // one damaged copy is enough to look at
        }
      }
    }
  }
}

}  // namespace
