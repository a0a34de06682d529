// lirc-import on small lircd.conf texts: LIRC's frame of a button, the conversion of each
// supported part of a frame, every refusal sentence, the notes and the remote card, and the
// subcommand as a program.
#include "lirc/lirc_import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cmd_builder.h"
#include "describe/cmd_writer.h"
#include "formats/formats.h"
#include "json_schema_check.h"
#include "press_context.h"
#include "run_program.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using cli::cmd_layout;
using cli::cmd_layout_cycle;
using cli::cmd_layout_item;

// ---- Importing ----

// A remote with these parameter lines and codes.
std::string conf(const std::string& params, const std::string& codes = "  K0 0x01\n",
                 const std::string& name = "T") {
  return "begin remote\n  name " + name + "\n" + params + "  begin codes\n" + codes +
         "  end codes\nend remote\n";
}

// An NEC-style remote: header, 8 pre_data bits, 8 code bits, a trailing pulse.
const std::string NEC =
    "  bits 8\n  flags SPACE_ENC|CONST_LENGTH\n  header 9000 4500\n  one 560 1690\n"
    "  zero 560 560\n  ptrail 560\n  pre_data_bits 8\n  pre_data 0x5A\n  gap 108000\n"
    "  repeat 9000 2250\n  frequency 38000\n";

// Result of one import. When ok is false, error holds the sentence of whichever step refused,
// reading the text or converting it, and r is not to be used. The tests therefore assert ok, with
// error as the failure text, before they look at r.
struct imported {
  bool ok = false;
  std::string error;
  cli::lirc_import_result r;
};
// Runs the two library steps in the order the subcommand needs them: the text becomes a list of
// remotes, then the options choose one and it is converted. Default options mean no chosen remote,
// no chosen buttons and the default category.
imported import(const std::string& text, cli::lirc_import_options o = {}) {
  imported out;
  std::vector<cli::lircd_remote> remotes;
  // A text that cannot be read returns here with ok still false and the parser's sentence in
  // error, so a test can check refusals of both steps through the same two fields.
  if (!cli::parse_lircd_conf(text, remotes, out.error)) return out;
  out.ok = cli::lirc_import(remotes, o, out.r, out.error);
  return out;
}

// The durations of bits most significant first, each a pulse and a space.
std::vector<uint32_t> bits_msb(uint64_t value, int n, uint32_t pulse, uint32_t one_space,
                               uint32_t zero_space) {
  // Gives 2 * n durations and ends on the space of the last bit, so a pulse such as ptrail has to
  // follow. For example 0x5A in 8 bits is 0,1,0,1,1,0,1,0, which with one_space 1690 and
  // zero_space 560 gives the spaces 560, 1690, 560, 1690, 1690, 560, 1690, 560.
  std::vector<uint32_t> out;
  for (int i = n - 1; i >= 0; --i) {
    out.push_back(pulse);
    // The value is shifted as 64 bits, so n may go up to 64, the most bits a frame holds. Bits of
    // the value above n are ignored.
    out.push_back(((value >> i) & 1) != 0 ? one_space : zero_space);
  }
  return out;
}
// Joins the parts end to end and does not add up neighbours of the same level. Each part must
// therefore begin on the level opposite to the end of the one before it: {9000, 4500} ends on a
// space, so the bits may follow with a pulse. Where two pulses or two spaces meet, the caller has
// to write their sum.
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(LircImport, SpaceEncodedRemoteOntoTheLayout) {
  // The two codes have no set bit in common, 0x01 and 0x80, so both ends of the code byte are seen
  // to land in the right place and a reversed bit order would show.
  const imported im = import(conf(NEC, "  K0 0x01\n  K1 0x80\n"));
  ASSERT_TRUE(im.ok) << im.error;
  const cmd_layout& s = im.r.desc;
  EXPECT_EQ(s.sub_cate, 1);
  EXPECT_EQ(s.header, "T");
  // An assertion rather than an expectation, since the lines below index into the symbols and
  // would read past the end of a shorter vector.
  ASSERT_EQ(s.symbols.size(), 8u);
  EXPECT_EQ(s.symbols[0].size(), 1u);  // header
  EXPECT_EQ(s.symbols[0][0].mark, 9000);
  EXPECT_EQ(s.symbols[0][0].space, 4500);
  // The mark-only cycle has space 0. It ends the frame on a pulse, which is why the expected
  // presses below end with a lone 560.
  ASSERT_EQ(s.symbols[1].size(), 1u);  // ptrail: a mark alone
  EXPECT_EQ(s.symbols[1][0].mark, 560);
  EXPECT_EQ(s.symbols[1][0].space, 0);
  // Symbol 3 sends a one and symbol 4 a zero. Order 0 is pulse before space; the bi-phase tests
  // further down have order 1 for the opposite.
  EXPECT_EQ(s.symbols[3][0].space, 1690);  // one, pulse first
  EXPECT_EQ(s.symbols[3][0].order, 0);
  EXPECT_EQ(s.symbols[4][0].space, 560);
  // Four items in sending order: header, pre_data, code, ptrail. Items 1 and 2 carry data, and
  // their index is the column they read, counted from 1, so index 1 reads rows[k][0].
  ASSERT_EQ(s.items.size(), 4u);
  EXPECT_EQ(s.items[1].bit_count, 8);
  EXPECT_EQ(s.items[1].bit_direction, 1);
  EXPECT_EQ(s.items[1].index, 1);
  EXPECT_EQ(s.items[2].index, 2);
  EXPECT_EQ(s.row_width, 2);
  // One row for each key code of the default category, not for each button. Rows 2 to 23 have no
  // button and hold the constant pre_data with code 0, as row 23 shows: 0x5A, 0x00.
  ASSERT_EQ(s.rows.size(), 24u);
  EXPECT_EQ(s.rows[0], (std::vector<uint8_t>{0x5A, 0x01}));
  EXPECT_EQ(s.rows[1], (std::vector<uint8_t>{0x5A, 0x80}));
  EXPECT_EQ(s.rows[23], (std::vector<uint8_t>{0x5A, 0x00}));
  EXPECT_EQ(im.r.frame,
            (std::vector<std::string>{"header: symbol 0 (pulse 9000, space 4500)",
                                      "pre_data bits 7-0: column 1, most significant bit first",
                                      "code bits 7-0: column 2, most significant bit first",
                                      "ptrail: symbol 1 (pulse 560)"}));

  press_context d;
  // The bytes are decoded again, so from here on the test checks what a reader of the binary gets,
  // not only the description it was written from.
  ASSERT_TRUE(d.open(im.r.bytes));
  // The press has 2 + 16 + 16 + 1 = 35 durations. No neighbours join here because header and bits
  // each end on a space and the next part starts with a pulse.
  EXPECT_EQ(d.press(0), cat({{9000, 4500},
                             bits_msb(0x5A, 8, 560, 1690, 560),
                             bits_msb(0x01, 8, 560, 1690, 560),
                             {560}}));
  EXPECT_EQ(d.press(1), cat({{9000, 4500},
                             bits_msb(0x5A, 8, 560, 1690, 560),
                             bits_msb(0x80, 8, 560, 1690, 560),
                             {560}}));
  // The expected durations are computed a second way, from the protocol and the code without the
  // binary. The last argument is the number of the press, which matters once a remote has a toggle
  // bit.
  EXPECT_EQ(cli::lircd_press(im.r.protocol, 0x80, 0), d.press(1));
}

TEST(LircImport, NotesWhatIsNotCarriedOver) {
  const imported im = import(conf(NEC + "  duty_cycle 33\n  repeat_gap 20000\n"
                                        "  repeat_mask 0x3\n  flags NO_HEAD_REP\n"));
  // The second flags line adds to the first one in NEC instead of replacing it: the expected notes
  // mention both CONST_LENGTH and NO_HEAD_REP.
  ASSERT_TRUE(im.ok) << im.error;
  // The whole list is compared, so the order of the notes is part of what is checked, and a new
  // note in the importer has to be added here as well. The key code note comes last; other tests
  // rely on that with notes.back().
  EXPECT_EQ(
      im.r.notes,
      (std::vector<std::string>{
          "The carrier frequency, 38000 Hz, is not stored in a binary but in its card: send the "
          "durations on a "
          "38000 Hz carrier.",
          "The duty cycle, 33 %, is not stored in a binary but in its card.",
          "The gap after the frame (108000 µs, with CONST_LENGTH the length of the whole "
          "signal) is not stored: a binary holds the frame of one press, which ends on its last "
          "pulse.",
          "While a button is held the remote sends the repeat code (pulse 9000, space 2250) "
          "instead of the frame; a binary holds only the frame of a press.",
          "repeat_gap 20000 (the gap between repeats) is not carried over.",
          "repeat_mask 0x3 (bits inverted in repeats) is not carried over.",
          "Flag NO_HEAD_REP concerns repeats while a button is held; it is not carried over.",
          "Key codes 1 to 23 have no button: they send the frame with code 0x0."}));
  const imported bare =
      import(conf("  bits 8\n  one 500 1500\n  zero 500 500\n"
                  "  header 9000 0\n",
                  "  K0 0x00\n  K1 0x01\n"));
  // This remote names no encoding flag, no frequency and no gap. It still converts, as pulse and
  // space bits, the carrier falls back to the default of 38000 Hz, and no note about a gap
  // appears. As K0 has code 0x0, the note on unused key codes can name the button whose frame they
  // repeat.
  ASSERT_TRUE(bare.ok) << bare.error;
  EXPECT_EQ(bare.r.notes,
            (std::vector<std::string>{
                "header 9000 0 has a zero duration, so LIRC does not send it; neither does the "
                "binary.",
                "The carrier frequency, 38000 Hz (LIRC's default), is not stored in a binary but "
                "in its card: "
                "send the durations on a 38000 Hz carrier.",
                "Key codes 2 to 23 have no button: they send the frame with code 0x0, the code "
                "of button K0."}));
}

TEST(LircImport, ReverseSendsLeastSignificantFirstOverLittleEndianColumns) {
  const imported im =
      import(conf("  bits 16\n  flags SPACE_ENC|REVERSE\n  header 4500 4500\n  one 500 1500\n"
                  "  zero 500 500\n  ptrail 500\n  post_data_bits 4\n  post_data 0x3\n",
                  "  K0 0x1234\n"));
  // With REVERSE the low byte is sent first, so it takes the first column: 0x1234 is stored as
  // 0x34, 0x12. The column values are not mirrored; only the bit direction of the items changes.
  ASSERT_TRUE(im.ok) << im.error;
  EXPECT_EQ(im.r.desc.rows[0], (std::vector<uint8_t>{0x34, 0x12, 0x3}));
  // The list of parts starts at index 1 here because index 0 is the header.
  EXPECT_EQ(im.r.frame[1], "code bits 0-7: column 1, least significant bit first");
  EXPECT_EQ(im.r.frame[2], "code bits 8-15: column 2, least significant bit first");
  EXPECT_EQ(im.r.frame[3], "post_data bits 0-3: column 3, least significant bit first");
  press_context d;
  // The decode has to walk two columns of one code and a 4-bit column after them, which catches a
  // wrong bit direction as well as swapped columns.
  ASSERT_TRUE(d.open(im.r.bytes));
  // 0x1234 least significant bit first: 0,0,1,0, 1,1,0,0, 0,1,0,0, 1,0,0,0; then 0x3: 1,1,0,0.
  const std::vector<uint32_t> one = {500, 1500}, zero = {500, 500};
  // The list is built from spelled-out bits, not with bits_msb, since the order is the opposite
  // one and an error shared with a helper could hide.
  std::vector<uint32_t> want = {4500, 4500};
  // Sixteen code bits, then four of post_data. Both names in the choice are variables of the same
  // type, so begin() and end() refer to the same vector; with temporaries they would belong to two
  // different copies.
  for (int bit : {0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0})
    want.insert(want.end(), (bit ? one : zero).begin(), (bit ? one : zero).end());
  // ptrail closes the frame, since the last bit ends on a space.
  want.push_back(500);
  EXPECT_EQ(d.press(0), want);
}

// Bit counts that are not whole bytes: the short piece comes first (most significant first) and
// is never a single bit.
TEST(LircImport, SplitsCodesIntoItemsOfTwoToEightBits) {
  // A data item takes 2 to 8 bits, as an item with bit count 1 sends a fixed symbol instead. So 13
  // bits split as 5 + 8, but 9 bits as 2 + 7 and not 1 + 8, and 17 bits as 2 + 7 + 8 and not 1 + 8
  // + 8.
  const struct {
    const char* bits;
    const char* flags;
    std::vector<std::string> frame;
  } cases[] = {
      {"13",
       "SPACE_ENC",
       {"code bits 12-8: column 1, most significant bit first",
        "code bits 7-0: column 2, most significant bit first"}},
      {"9",
       "SPACE_ENC",
       {"code bits 8-7: column 1, most significant bit first",
        "code bits 6-0: column 2, most significant bit first"}},
      {"17",
       "SPACE_ENC",
       {"code bits 16-15: column 1, most significant bit first",
        "code bits 14-8: column 2, most significant bit first",
        "code bits 7-0: column 3, most significant bit first"}},
      {"2", "SPACE_ENC", {"code bits 1-0: column 1, most significant bit first"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bits) + " " + c.flags);
    // The codes 0x1 and 0x2 differ in both low bits, so even the 2-bit remote has real data to
    // send and not a constant.
    const imported im = import(conf(std::string("  bits ") + c.bits + "\n  flags " + c.flags +
                                        "\n  one 500 1500\n  zero 500 500\n  ptrail 500\n",
                                    "  K0 0x1\n  K1 0x2\n"));
    ASSERT_TRUE(im.ok) << im.error;
    // One part more than listed in the case: the ptrail at the end. This also fails when the
    // importer makes an additional item that the loop below would not look at.
    EXPECT_EQ(im.r.frame.size(), c.frame.size() + 1);
    for (size_t i = 0; i < c.frame.size(); ++i) EXPECT_EQ(im.r.frame[i], c.frame[i]);
  }
}

TEST(LircImport, ReverseNineBitsKeepsEveryItemAtTwoBitsOrMore) {
  const imported im =
      import(conf("  bits 9\n  flags SPACE_ENC|REVERSE\n  one 500 1500\n"
                  "  zero 500 500\n  ptrail 500\n",
                  "  K0 0x101\n"));
  // In this direction the full pieces come first and the rest last, so a plain split would leave
  // bit 8 alone. The first piece gives up one bit: 7 + 2 instead of 8 + 1. Bits 0 and 8 of 0x101
  // are set, one in each piece.
  ASSERT_TRUE(im.ok) << im.error;
  for (const cmd_layout_item& item : im.r.desc.items) {
    // Items with bit count 1 are fixed symbols, here the ptrail, and are passed over. What remains
    // are data items, which need two bits or more.
    if (item.bit_count != 1) {
      EXPECT_GE(item.bit_count, 2);
    }
  }
  EXPECT_EQ(im.r.frame[0], "code bits 0-6: column 1, least significant bit first");
  EXPECT_EQ(im.r.frame[1], "code bits 7-8: column 2, least significant bit first");
}

TEST(LircImport, BiphaseBitsAndTheToggleSymbol) {
  // RC5-style: plead, 8 pre_data bits with the toggle as their second bit, 6 code bits.
  const imported im =
      import(conf("  bits 6\n  flags RC5|CONST_LENGTH\n  one 889 889\n  zero 889 889\n"
                  "  plead 889\n  pre_data_bits 8\n  pre_data 0xA3\n  gap 108344\n"
                  "  toggle_bit 2\n",
                  "  KEY_1 0x01\n"));
  // toggle_bit counts from 1 in sending order over the whole frame, so 2 is pre_data bit 6. It
  // cuts pre_data, 0xA3 = 10100011, in three: bit 7 alone in front, the toggle, and bits 5-0 =
  // 100011 as a column. The lone bit 7 can be sent because pre_data is the same for every button.
  ASSERT_TRUE(im.ok) << im.error;
  const cmd_layout& s = im.r.desc;
  // Pulse and space of a one and a zero have the same lengths here, 889 and 889, so order is the
  // only thing that tells the two bits apart.
  EXPECT_EQ(s.symbols[3][0].order, 1);  // a one is the space, then the pulse
  EXPECT_EQ(s.symbols[4][0].order, 0);
  // Exactly two cycles make symbol 5 alternate from press to press. A fixed part placed on symbol
  // 5 must avoid that count; the test of four fixed parts shows how.
  ASSERT_EQ(s.symbols[5].size(), 2u);  // the toggle: a one, then a zero
  EXPECT_EQ(s.symbols[5][0].order, 1);
  EXPECT_EQ(s.symbols[5][1].order, 0);
  EXPECT_EQ(im.r.frame,
            (std::vector<std::string>{
                "plead: symbol 0 (pulse 889)", "pre_data bit 7: always 1, symbol 3",
                "pre_data bit 6: the toggle bit, symbol 5 (1 on the first press, then 0, in turn)",
                "pre_data bits 5-0: column 1, most significant bit first",
                "code bits 5-0: column 2, most significant bit first"}));
  press_context d;
  // One context stays open for all three presses below, as it carries the toggle state from one to
  // the next.
  ASSERT_TRUE(d.open(im.r.bytes));
  // Half bits of 889: plead P; 1 = SP; toggle 1 = SP (first press); 1 = SP; 0 = PS x3; 1 = SP x2;
  // 0 = PS x5; 1 = SP.
  const std::vector<uint32_t> first = {889, 889, 889,  889, 889, 889,  1778, 889, 889,
                                       889, 889, 1778, 889, 889, 1778, 889,  889, 889,
                                       889, 889, 889,  889, 889, 1778, 889};
  // Where a bit starts on the level the last one ended on, the halves join into 1778. The first
  // join is between 1 (space, pulse) and the 0 after it (pulse, space), at the seventh duration.
  EXPECT_EQ(d.press(0), first);
  // The second press sends the toggle as 0: plead P, 1 = SP, 0 = PS, ...
  const std::vector<uint32_t> second = {889, 889,  1778, 1778, 1778, 889,  889, 889,
                                        889, 1778, 889,  889,  1778, 889,  889, 889,
                                        889, 889,  889,  889,  889,  1778, 889};
  // With the toggle sent as pulse, space, its pulse joins the one before it and its space the one
  // after it, so three durations of 1778 stand in a row. The number of durations falls from 25 to
  // 23, though the frame lasts as long as before.
  EXPECT_EQ(d.press(0), second);
  // The third press is the first again: the toggle has two states and starts over.
  EXPECT_EQ(d.press(0), first);
  EXPECT_EQ(cli::lircd_press(im.r.protocol, 0x01, 0), first);
  // The press number stands in for the state of the context: even numbers send the toggle as 1,
  // odd numbers as 0.
  EXPECT_EQ(cli::lircd_press(im.r.protocol, 0x01, 1), second);
}

// RC6: bi-phase bits like RC5, and the bits of rc6_mask (the trailer bit) at double width.
TEST(LircImport, Rc6DoubleWidthBits) {
  // Like the Media Center remotes: start bit, three mode bits and the trailer bit (double width,
  // always 1) in pre_data, then the code with the toggle bit first, at single width.
  const imported mce =
      import(conf("  bits 8\n  flags RC6|CONST_LENGTH\n  header 2667 889\n  one 444 444\n"
                  "  zero 444 444\n  pre_data_bits 5\n  pre_data 0x03\n  gap 105000\n"
                  "  toggle_bit_mask 0x80\n  rc6_mask 0x100\n",
                  "  K0 0x35\n"));
  // Both masks count over the whole frame of 5 + 8 = 13 bits, with the last bit sent as bit 0. So
  // 0x80 is code bit 7, and 0x100 is the bit in front of it, pre_data bit 0, whose value in 0x03
  // is 1.
  ASSERT_TRUE(mce.ok) << mce.error;
  const cmd_layout& s = mce.r.desc;
  // The trailer bit is constant, so it needs one cycle on a symbol for fixed parts and no column.
  // Its halves are 2 * 444 = 888.
  ASSERT_EQ(s.symbols[1].size(), 1u);  // the trailer bit: a one, doubled, space first
  EXPECT_EQ(s.symbols[1][0].order, 1);
  EXPECT_EQ(s.symbols[1][0].mark, 888);
  EXPECT_EQ(s.symbols[1][0].space, 888);
  // The toggle bit lies outside rc6_mask, so it keeps 444 even though the remote has a
  // double-width bit.
  ASSERT_EQ(s.symbols[5].size(), 2u);  // the toggle bit at single width
  EXPECT_EQ(s.symbols[5][0].mark, 444);
  EXPECT_EQ(mce.r.frame,
            (std::vector<std::string>{
                "header: symbol 0 (pulse 2667, space 889)",
                "pre_data bits 4-1: column 1, most significant bit first",
                "pre_data bit 0 (double width, always 1): symbol 1 (space 888, pulse 888)",
                "code bit 7: the toggle bit, symbol 5 (1 on the first press, then 0, in turn)",
                "code bits 6-0: column 2, most significant bit first"}));
  press_context d;
  // Pressed twice below, so that both toggle states pass beside the doubled bit.
  ASSERT_TRUE(d.open(mce.r.bytes));
  // 0 0 0 1 as PS PS PS SP, the trailer SSPP, the toggle 1 (SP) then 0 (PS), code 0110101.
  const std::vector<uint32_t> first = {2667, 889, 444, 444, 444, 444, 444, 888, 444, 888, 888,
                                       444,  888, 888, 444, 444, 888, 888, 888, 888, 444};
  // The 1332 is the doubled pulse of the trailer, 888, joined with the 444 that a toggle of 0
  // starts with. In the first press the toggle starts with a space, so the 888 stands by itself.
  const std::vector<uint32_t> second = {2667, 889, 444, 444, 444, 444, 444, 888, 444, 888, 1332,
                                        444,  444, 888, 444, 444, 888, 888, 888, 888, 444};
  EXPECT_EQ(d.press(0), first);
  // The toggle changes between two presses of the same key; the code 0x35 and its column stay as
  // they are.
  EXPECT_EQ(d.press(0), second);
  EXPECT_EQ(cli::lircd_press(mce.r.protocol, 0x35, 0), first);
  EXPECT_EQ(cli::lircd_press(mce.r.protocol, 0x35, 1), second);

  // Flag RC6 with toggle_bit and no rc6_mask: the toggle bit is the double-width one, and the
  // toggle symbol's two cycles are doubled.
  const imported rc6 =
      import(conf("  bits 4\n  flags RC6\n  header 2667 889\n  one 444 444\n  zero 444 444\n"
                  "  pre_data_bits 4\n  pre_data 0x7\n  gap 100000\n  toggle_bit 5\n",
                  "  K0 0x5\n  K1 0x2\n"));
  // pre_data takes the first four places, so toggle_bit 5 is the first code bit, bit 3. The codes
  // 0x5 and 0x2 differ in the bits after it, which go into a column at single width.
  ASSERT_TRUE(rc6.ok) << rc6.error;
  // Cycle 0 is the one, space first, and cycle 1 the zero, pulse first, each with halves of 888.
  ASSERT_EQ(rc6.r.desc.symbols[5].size(), 2u);
  EXPECT_EQ(rc6.r.desc.symbols[5][0].order, 1);
  EXPECT_EQ(rc6.r.desc.symbols[5][0].mark, 888);
  EXPECT_EQ(rc6.r.desc.symbols[5][1].order, 0);
  EXPECT_EQ(rc6.r.desc.symbols[5][1].space, 888);
  EXPECT_EQ(rc6.r.frame[2],
            "code bit 3 (double width): the toggle bit, symbol 5 (1 on the first press, then 0, "
            "in turn)");
  press_context t;
  ASSERT_TRUE(t.open(rc6.r.bytes));
  // Four presses, two of each key: key code press / 2 gives 0, 0, 1, 1. The toggle state belongs
  // to the context and not to the key, so the press number runs on over the change of key and is
  // passed to lircd_press as it is.
  for (uint32_t press = 0; press < 4; ++press) {
    std::vector<uint32_t> got = t.press(uint8_t(press / 2));
    // Durations start on a pulse, so an even count ends on a space. Code 0x2 ends in a 0 bit,
    // pulse then space, and lircd_press leaves such a last space out.
    if (got.size() % 2 == 0) got.pop_back();  // a last bit's space, silence before silence
    EXPECT_EQ(got, cli::lircd_press(rc6.r.protocol, press < 2 ? 0x5 : 0x2, press));
  }

  // rc6_mask without flag RC6 sends the remote as RC6 all the same.
  const imported masked =
      import(conf("  bits 8\n  one 444 444\n  zero 444 444\n  rc6_mask 0x80\n  gap 100000\n"));
  // With code 0x01 the masked bit 7 is 0 for the one button there is, so it can be sent as a fixed
  // doubled part. Two buttons that differed in it would be refused.
  ASSERT_TRUE(masked.ok) << masked.error;
  EXPECT_TRUE(masked.r.protocol.biphase);
  // double_width counts from the first bit sent, the other way round than rc6_mask: of 8 bits,
  // 0x80 in the file becomes 0x1 here.
  EXPECT_EQ(masked.r.protocol.double_width, 0x1u);  // the first bit sent
  EXPECT_EQ(masked.r.frame[0],
            "code bit 7 (double width, always 0): symbol 0 (pulse 888, space 888)");
}

// min_repeat: every press sends its frame and the repetitions, with the spaces between them, as
// further frame items of the one press.
TEST(LircImport, MinRepeatSendsEveryFrameOfAPress) {
  // The timings are chosen for round sums. With 0x9 or 0x6, both with two ones and two zeros, the
  // frame takes 13500 + 2 * 2000 + 2 * 1000 + 500 = 20000 µs including a ptrail of 500.
  const std::string frame4 =
      "  bits 4\n  flags SPACE_ENC|CONST_LENGTH\n  header 9000 4500\n  one 500 1500\n"
      "  zero 500 500\n  gap 40000\n";
  // The whole frame three times; with CONST_LENGTH each space is what the frame leaves of the
  // gap (40000 - 20000).
  const imported whole =
      import(conf(frame4 + "  ptrail 500\n  min_repeat 2\n", "  K0 0x9\n  K1 0x6\n"));
  // Both buttons need frames of equal length here: the space after a frame is a fixed symbol
  // shared by all keys, and CONST_LENGTH derives it from the length. A code with another number of
  // ones would be refused.
  ASSERT_TRUE(whole.ok) << whole.error;
  const std::vector<uint32_t> f9 = cat({{9000, 4500}, bits_msb(0x9, 4, 500, 1500, 500), {500}});
  press_context d;
  ASSERT_TRUE(d.open(whole.r.bytes));
  // min_repeat counts the repetitions after the first frame, so 2 gives three frames with two
  // spaces between them. The press ends on a pulse; the space after the last frame is left to a
  // note.
  EXPECT_EQ(d.press(0), cat({f9, {20000}, f9, {20000}, f9}));
  EXPECT_EQ(whole.r.desc.row_width, 1);  // every frame sends the same column
  // The parts between two runs of data bits are put together on one symbol with several cycles.
  // That saves symbols and frame items, both of which are limited, and it is why one line names
  // ptrail, gap and the next header together.
  EXPECT_EQ(whole.r.frame[2],
            "ptrail and gap and repeat 1 header: symbol 1 (pulse 500, space 20000; pulse 9000, "
            "space 4500)");
  // Index 0 is the note on the carrier, so the notes on repetitions begin at 1.
  EXPECT_EQ(whole.r.notes[1],
            "Every press sends the frame 3 times (min_repeat 2), with the spaces between them; "
            "the binary holds them all.");
  EXPECT_EQ(whole.r.notes[2],
            "The gap after the last frame of a press (40000 µs, with CONST_LENGTH the length of "
            "the whole signal) is not stored: a binary holds the frames of one press, which ends "
            "on its last pulse.");
  // min_code_repeat up to min_repeat changes nothing without a repeat code.
  EXPECT_TRUE(
      import(conf(frame4 + "  ptrail 500\n  min_repeat 2\n  min_code_repeat 2\n", "  K0 0x9\n"))
          .ok);

  // A repeat code: plead, the repeat pulse and space and ptrail, with repeat_gap after it.
  const imported coded =
      import(conf(frame4 + "  ptrail 600\n  plead 700\n  repeat 8000 2000\n  repeat_gap 30000\n"
                           "  min_repeat 2\n",
                  "  K0 0x9\n"));
  // Opening the new bytes in the same context replaces the binary from above.
  ASSERT_TRUE(coded.ok) << coded.error;
  ASSERT_TRUE(d.open(coded.r.bytes));
  // This frame lasts 20800 µs: 13500 for the header, 700 for plead, 6000 for the bits and 600 for
  // ptrail. The first bit's pulse of 500 joins plead to 1200.
  const std::vector<uint32_t> f = cat({{9000, 4500, 1200, 1500},
                                       {500, 500, 500, 500, 500, 1500},
                                       {600}});  // plead joins the first bit's pulse
  // CONST_LENGTH applies to the space after the frame, 40000 - 20800 = 19200, while repeat_gap is
  // used in full after a repeat code. Each repeat code starts with plead joined to its pulse, 700
  // + 8000 = 8700, and has neither the header nor data bits.
  EXPECT_EQ(d.press(0), cat({f, {40000 - 20800, 8700, 2000, 600, 30000, 8700, 2000, 600}}));
  EXPECT_EQ(coded.r.notes[1],
            "Every press sends the frame, then the repeat code 2 times (min_repeat 2), with the "
            "spaces between them; the binary holds them all.");
  EXPECT_EQ(coded.r.notes[3],
            "While a button is held the remote sends the repeat code (pulse 8000, space 2000) "
            "again and again after the press; a binary holds only the press.");
  // lircd_press returns the whole press, with the repeat codes and the spaces between, not just
  // the first frame.
  EXPECT_EQ(cli::lircd_press(coded.r.protocol, 0x9, 0), d.press(0));

  // Repetitions without their header (NO_HEAD_REP), with the code inverted by repeat_mask (a
  // column of its own), and a toggle bit that every frame of a press sends alike.
  const imported masked =
      import(conf("  bits 8\n  flags SPACE_ENC|NO_HEAD_REP\n  header 9000 4500\n  one 560 1690\n"
                  "  zero 560 560\n  ptrail 560\n  pre_data_bits 8\n  pre_data 0x5A\n  gap 30000\n"
                  "  min_repeat 1\n  repeat_mask 0xFF\n  toggle_bit_mask 0x1\n",
                  "  K0 0x35\n"));
  // toggle_bit_mask 0x1 takes code bit 0 out of the data, which leaves bits 7-1 for the columns.
  // The other bits of repeat_mask decide what the repeated frame sends.
  ASSERT_TRUE(masked.ok) << masked.error;
  // The second frame sends other code bits, so it needs a column of its own: 0x35 >> 1 = 0x1A for
  // the first frame and 0xCA >> 1 = 0x65 for the repetition. pre_data lies outside the mask, so
  // both frames read the same column for it.
  EXPECT_EQ(masked.r.desc.rows[0], (std::vector<uint8_t>{0x5A, 0x35 >> 1, (0x35 ^ 0xFF) >> 1}));
  // The part names the mask as 0xFE, not as the 0xFF of the file, since bit 0 is sent as the
  // toggle and is no part of this column.
  EXPECT_NE(std::find(masked.r.frame.begin(), masked.r.frame.end(),
                      "code bits 7-1 inverted by repeat_mask 0xFE: column 3, most significant "
                      "bit first"),
            masked.r.frame.end());
  ASSERT_TRUE(d.open(masked.r.bytes));
  // Builds a frame as sent, so the caller gives the code with the toggle bit already set or
  // cleared. With header false the header is left out, as NO_HEAD_REP asks of the repetitions.
  const auto frame = [](uint8_t code, bool header) {
    return cat({header ? std::vector<uint32_t>{9000, 4500} : std::vector<uint32_t>{},
                bits_msb(0x5A, 8, 560, 1690, 560),
                bits_msb(code, 8, 560, 1690, 560),
                {560}});
  };
  // The toggle is not inverted in the repetition although repeat_mask covers it. 0x35 ^ 0xFF is
  // 0xCA, but with the toggle at 1 the second frame sends 0xCB. The space is the full 30000, as
  // this remote has no CONST_LENGTH.
  EXPECT_EQ(d.press(0), cat({frame(0x35, true), {30000}, frame(0xCB, false)}));  // toggle 1
  // The toggle moves on once for a press, not once for a frame: both frames of this press have it
  // at 0, giving 0x34 and 0xCA.
  EXPECT_EQ(d.press(0), cat({frame(0x34, true), {30000}, frame(0xCA, false)}));  // toggle 0
}

TEST(LircImport, FixedPartsShareAndPadSymbols) {
  // header with plead, pre, post, ptrail with foot: four fixed parts on symbols 0, 1, 2 and 5;
  // symbol 5 gets an empty third cycle so that it does not toggle.
  const imported im =
      import(conf("  bits 4\n  one 500 1500\n  zero 500 500\n  header 9000 4500\n  plead 700\n"
                  "  pre_data_bits 2\n  pre_data 0x2\n  pre 600 700\n  post 800 900\n"
                  "  post_data_bits 2\n  post_data 0x1\n  ptrail 550\n  foot 1100 1200\n",
                  "  K0 0x9\n"));
  // Without a toggle bit symbol 5 is free, so a fourth fixed part can go there. With one, the same
  // four parts are refused, as the case "four fixed parts and a toggle" shows.
  ASSERT_TRUE(im.ok) << im.error;
  const cmd_layout& s = im.r.desc;
  // ptrail and foot fill two cycles, which by themselves would alternate between presses. The
  // third, with mark and space 0, sends nothing and only changes the count.
  ASSERT_EQ(s.symbols[5].size(), 3u);
  EXPECT_EQ(s.symbols[5][2].mark, 0);
  EXPECT_EQ(s.symbols[5][2].space, 0);
  EXPECT_EQ(im.r.frame[0], "header and plead: symbol 0 (pulse 9000, space 4500; pulse 700)");
  // foot is sent space first. Its 1200 therefore completes the cycle begun by the ptrail pulse,
  // and its 1100 is a pulse alone in the next cycle.
  EXPECT_EQ(im.r.frame[6], "ptrail and foot: symbol 5 (pulse 550, space 1200; pulse 1100)");
  press_context d;
  ASSERT_TRUE(d.open(im.r.bytes));
  // The third duration is plead and the first bit's pulse, 700 + 500 = 1200. After that the parts
  // alternate properly: pre_data 10, pre, code 1001, post, post_data 01, then ptrail and foot.
  const std::vector<uint32_t> want = {9000, 4500, 1200, 1500, 500, 500,  600,  700, 500,
                                      1500, 500,  500,  500,  500, 500,  1500, 800, 900,
                                      500,  500,  500,  1500, 550, 1200, 1100};
  EXPECT_EQ(d.press(0), want);
  // Pressing again is the actual check of the padding: an alternating symbol 5 would send a
  // different end the second time.
  EXPECT_EQ(d.press(0), want);  // no toggling
}

TEST(LircImport, ButtonsChosenAndButtonsDefinedTwice) {
  const std::string codes = "  A 0x01\n  B 0x02\n  A 0x03\n  C 0x04\n";
  const imported all = import(conf(NEC, codes));
  ASSERT_TRUE(all.ok) << all.error;
  // The second A makes no key of its own and leaves no hole: A, B and C are the keys 0, 1 and 2.
  ASSERT_EQ(all.r.keys.size(), 3u);
  EXPECT_EQ(all.r.keys[0].codes[0], 0x01u);  // the first definition of A
  EXPECT_EQ(all.r.keys[2].name, "C");
  EXPECT_NE(std::find(all.r.notes.begin(), all.r.notes.end(),
                      "Button A is defined again on line 17 (code 0x3); LIRC sends its first "
                      "definition (line 15), and so does the binary."),
            all.r.notes.end());

  // The order of the choice decides the key codes, not the order in the file: C gets key code 0
  // and A key code 1. Column 2, index 1 in a row, holds the code.
  cli::lirc_import_options o;
  o.buttons = {"C", "A"};
  const imported chosen = import(conf(NEC, codes), o);
  ASSERT_TRUE(chosen.ok) << chosen.error;
  ASSERT_EQ(chosen.r.keys.size(), 2u);
  EXPECT_EQ(chosen.r.keys[0].name, "C");
  EXPECT_EQ(chosen.r.desc.rows[0][1], 0x04);
  EXPECT_EQ(chosen.r.desc.rows[1][1], 0x01);

  // A chosen button must exist in the remote; one wrong name refuses the whole import instead of
  // being left out.
  o.buttons = {"C", "Z"};
  EXPECT_EQ(import(conf(NEC, codes), o).error, "remote T: it has no button named Z.");
  // A repeated choice is refused too, as it would give one button two key codes.
  o.buttons = {"C", "C"};
  EXPECT_EQ(import(conf(NEC, codes), o).error, "remote T: button C is chosen twice.");
}

TEST(LircImport, ChoosesTheRemote) {
  // The two remotes differ in their name alone, so the name in the result or in the message tells
  // which one was taken.
  const std::string two = conf(NEC) + conf(NEC, "  K0 0x01\n", "U");
  // With more than one remote and no choice there is no default, such as the first of the file.
  EXPECT_EQ(import(two).error, "the file holds 2 remotes (T, U); choose one with --remote.");
  cli::lirc_import_options o;
  o.remote = "U";
  EXPECT_TRUE(import(two, o).ok);
  o.remote = "V";
  EXPECT_EQ(import(two, o).error, "the file holds no remote named V (it holds T, U).");
  // A name that fits two remotes is refused as well, so a choice by name has to be unique.
  o.remote = "T";
  EXPECT_EQ(import(conf(NEC) + conf(NEC), o).error, "the file holds two remotes named T.");
  // Cleared first, so that the name left from the step above does not take part in the choice by
  // index. The index counts from 0: 1 is U.
  o = {};
  o.remote_index = 1;
  EXPECT_EQ(import(two, o).r.remote_name, "U");
  // An empty text reads without an error as a list of no remotes; the refusal comes from the
  // conversion.
  EXPECT_EQ(import("").error, "the file holds no remote.");
  o = {};
  o.remote_category = 1;
  EXPECT_EQ(import(conf(NEC), o).error,
            "the remote category must be 2 to 14 (command-typed remotes), not 1.");
}

TEST(LircImport, CategoryDecidesTheKeyCodes) {
  std::string codes;
  // The buttons K0 to K14 have their own number as code: fifteen, one more than category 4 can
  // take and well within the 24 of category 3.
  for (int i = 0; i < 15; ++i) codes += "  K" + std::to_string(i) + " " + std::to_string(i) + "\n";
  cli::lirc_import_options o;
  o.remote_category = 4;  // 14 key codes
  // A remote that is too large is refused as a whole and not cut to the first 14 buttons.
  EXPECT_EQ(import(conf(NEC, codes), o).error,
            "remote T: it has 15 buttons, but remote category 4 has 14 key codes (0 to 13); "
            "choose at most 14 with --buttons.");
  o.remote_category = 3;  // 24 key codes
  const imported im = import(conf(NEC, codes), o);
  ASSERT_TRUE(im.ok) << im.error;
  // The number of rows follows the category, so the nine key codes after the last button have rows
  // too.
  EXPECT_EQ(im.r.desc.rows.size(), 24u);
  press_context d;
  // The category is passed when opening as well, since the decode has to read the same number of
  // key codes that the import wrote.
  ASSERT_TRUE(d.open(im.r.bytes, 3));
  // Key code 14 is the last button. Its press is complete: header 2, pre_data 16, code 16 and
  // ptrail 1 make 35 durations.
  EXPECT_EQ(d.press(14).size(), 35u);
}

// One refused text: name labels a failure, text is the lircd.conf and error the exact sentence.
// text is a std::string because the cases build it with conf() or raw_conf().
struct refusal_case {
  const char* name;
  std::string text;
  const char* error;
};

// Every refusal, with its sentence.
TEST(LircImport, RefusesWhatCannotBeExpressedExactly) {
  const std::string bits = "  bits 8\n  one 560 1690\n  zero 560 560\n  ptrail 560\n";
  // The figures in the sentences follow from the timings. A zero lasts 1120 and a one 2250, so
  // code 0x01 takes 7840 + 2250 + 560 = 10650 and leaves 29350 of a gap of 40000, while 0x03 takes
  // 11780 and leaves 28220. A frame has 17 durations, so 256 frames with 255 spaces between them
  // make 4607.
  const refusal_case cases[] = {
      {"raw codes beside codes",
       "begin remote\n name T\n flags RAW_CODES\n begin codes\n  B 0x1\n end codes\n"
       " begin raw_codes\n  name A\n  100 200 100\n end raw_codes\nend remote\n",
       "remote T: its buttons are raw_codes (recorded durations), not codes of a protocol; a "
       "binary holds one frame layout for all its keys."},
      {"a double-width code bit that differs",
       conf("  bits 8\n  flags RC6\n  one 444 444\n  zero 444 444\n  rc6_mask 0x2\n",
            "  K0 0x02\n  K1 0x00\n"),
       "remote T: code bit 1 is sent at double width (RC6) and differs between buttons; only "
       "the toggle bit can change at double width."},
      {"RC6 and SPACE_ENC", conf(bits + "  flags RC6|SPACE_ENC\n"),
       "remote T: flags SPACE_ENC and RC6 name two encodings."},
      {"RC6 and RC5", conf(bits + "  flags RC6|RC5\n"),
       "remote T: flags RC5 and RC6 name two encodings."},
      {"rc6_mask and SPACE_ENC", conf(bits + "  flags SPACE_ENC\n  rc6_mask 0x1\n"),
       "remote T: flag SPACE_ENC and rc6_mask (RC6's double-width bits) name two encodings."},
      {"RC-MM", conf(bits + "  flags RCMM\n"), "remote T: RC-MM (flag RCMM) is not converted."},
      {"XMP", conf(bits + "  flags XMP\n"), "remote T: XMP (flag XMP) is not converted."},
      {"Grundig", conf(bits + "  flags GRUNDIG\n"),
       "remote T: the Grundig encoding (flag GRUNDIG) is not converted."},
      {"unknown flag", conf(bits + "  flags SPACE_ENC|FANCY\n"), "remote T: unknown flag 'FANCY'."},
      {"two encodings", conf(bits + "  flags SPACE_ENC|RC5\n"),
       "remote T: flags SPACE_ENC and RC5 name two encodings."},
      {"serial", conf(bits + "  serial_mode 8N1\n  baud 9600\n"),
       "remote T: it is a serial protocol (serial_mode, baud), not pulses and spaces."},
      {"unknown parameter", conf(bits + "  wobble 3\n"),
       "remote T: line 7: unknown parameter 'wobble'."},
      {"a parameter's values", conf(bits + "  header 9000\n"),
       "remote T: line 7: header takes 2 values."},
      {"a parameter's number", conf(bits + "  gap 10ms\n"),
       "remote T: line 7: gap: '10ms' is not a number."},
      {"no timings", conf("  bits 16\n  one 0 0\n  zero 0 0\n"),
       "remote T: it has no pulse and space timings (one and zero are 0 0): its codes come from "
       "a receiver that decodes them itself, not from infrared durations."},
      {"no one", conf("  bits 16\n  zero 500 500\n"),
       "remote T: it has no pulse and space timings (one and zero are 0 0): its codes come from "
       "a receiver that decodes them itself, not from infrared durations."},
      {"a single-level bit", conf("  bits 8\n  one 0 833\n  zero 833 0\n"),
       "remote T: one 0 833 has a zero duration: a bit sent as a single pulse or space cannot "
       "be expressed (a data bit sends a pulse and a space)."},
      {"RC-MM timings", conf(bits + "  two 300 400\n"),
       "remote T: two and three are RC-MM timings; they are not converted."},
      {"rc6_mask outside", conf(bits + "  rc6_mask 0x100\n"),
       "remote T: rc6_mask 0x100 lies outside the 8 bits of the frame."},
      {"min_repeat without a gap", conf(bits + "  min_repeat 2\n"),
       "remote T: min_repeat 2 without a gap: the repeated frames would run into each other."},
      // (Odd timings: no coarser unit than 1 µs counts them exactly.)
      {"min_repeat with a space too long", conf(bits + "  min_repeat 1\n  gap 70001\n"),
       "remote T: min_repeat 1 makes every press send the frame 2 times, with a space of 70001 "
       "µs after frame 1; a binary's durations hold at most 65535 µs, and a longer space cannot "
       "be split, since a pulse would come between."},
      {"min_repeat with repeat_gap too long",
       conf(bits + "  min_repeat 2\n  gap 40000\n  repeat 9000 2250\n  repeat_gap 96001\n"),
       "remote T: min_repeat 2 makes every press send the frame and repeat codes, with a space "
       "of 96001 µs after frame 2; a binary's durations hold at most 65535 µs, and a longer "
       "space cannot be split, since a pulse would come between."},
      {"CONST_LENGTH spaces that depend on the code",
       conf(bits + "  flags SPACE_ENC|CONST_LENGTH\n  min_repeat 1\n  gap 40000\n",
            "  K0 0x01\n  K1 0x03\n"),
       "remote T: with CONST_LENGTH the space after frame 1 of a press depends on the code "
       "(29350 µs for button K0, 28220 µs for button K1); a binary sends the same fixed "
       "durations for every press."},
      {"more durations than a decode writes", conf(bits + "  min_repeat 255\n  gap 20000\n"),
       "remote T: button K0 sends 4607 durations in a press (its frame 256 times with "
       "min_repeat 255), more than the 2048 a decode writes."},
      {"min_repeat beyond the frame items", conf(bits + "  min_repeat 256\n  gap 20000\n"),
       "remote T: min_repeat 256 repeats the frame more often than a binary's 255 frame items "
       "can."},
      {"CONST_LENGTH without a gap", conf(bits + "  flags CONST_LENGTH\n"),
       "remote T: flag CONST_LENGTH without a gap: LIRC sends nothing for its buttons."},
      {"CONST_LENGTH with a gap shorter than the frame",
       conf(bits + "  flags CONST_LENGTH\n  gap 1000\n"),
       "remote T: with CONST_LENGTH its gap, 1000 µs, is not longer than a frame of button K0, "
       "so LIRC sends nothing for it."},
      {"min_code_repeat above min_repeat", conf(bits + "  min_code_repeat 1\n"),
       "remote T: min_code_repeat 1 above min_repeat 0 is not converted: LIRC's encoder does "
       "not send it, so what a press sends is not defined."},
      {"min_code_repeat with a repeat code",
       conf(bits + "  min_repeat 2\n  min_code_repeat 1\n  gap 40000\n  repeat 9000 2250\n"),
       "remote T: min_code_repeat 1 (the whole code sent again before the repeat code) is not "
       "converted: LIRC's encoder does not send it, so what a press sends is not defined."},
      {"toggle_mask", conf(bits + "  toggle_mask 0x8\n"),
       "remote T: toggle_mask 0x8 (bits that change from press to press) is not converted."},
      {"no code bits", conf("  bits 0\n  one 560 1690\n  zero 560 560\n"),
       "remote T: bits is 0: the buttons have no code bits."},
      {"more than 64 bits", conf(bits + "  pre_data_bits 32\n  post_data_bits 32\n"),
       "remote T: pre_data_bits, bits and post_data_bits add up to 72; a frame holds at most 64 "
       "bits."},
      {"pre_data too wide", conf(bits + "  pre_data_bits 4\n  pre_data 0x1F\n"),
       "remote T: pre_data 0x1F does not fit in 4 bits."},
      {"post_data too wide", conf(bits + "  post_data 0x1\n"),
       "remote T: post_data 0x1 does not fit in 0 bits."},
      {"toggle_bit outside", conf(bits + "  toggle_bit 9\n"),
       "remote T: toggle_bit 9 lies outside the 8 bits of the frame."},
      {"toggle_bit_mask outside", conf(bits + "  toggle_bit_mask 0x100\n"),
       "remote T: toggle_bit_mask 0x100 lies outside the 8 bits of the frame."},
      {"toggle of several bits", conf(bits + "  toggle_bit_mask 0x81\n"),
       "remote T: toggle_bit_mask 0x81 toggles 2 bits; only a single toggle bit is converted."},
      {"toggles that disagree", conf(bits + "  toggle_bit 1\n  toggle_bit_mask 0x1\n"),
       "remote T: toggle_bit and toggle_bit_mask name different bits."},
      {"a duration too long", conf(bits + "  header 70000 4500\n"),
       "remote T: header 70000 4500 has a duration above 65535 µs, the longest a binary "
       "holds."},
      {"plead too long", conf(bits + "  plead 65536\n"),
       "remote T: plead 65536 is above 65535 µs, the longest a binary holds."},
      {"joined durations too long",
       conf("  bits 8\n  one 560 60000\n  zero 560 560\n  foot 1100 6001\n"),
       "remote T: button K0 sends a space of 66001 µs (adjacent durations of one level add "
       "up); a duration holds at most 65535."},
      {"no buttons", conf(bits, ""), "remote T: it has no buttons."},
      {"a button with two codes", conf(bits, "  K0 0x1 0x2\n"),
       "remote T: button K0 has 2 codes; only buttons with one code are converted."},
      {"a code too wide", conf(bits, "  K0 0x100\n"),
       "remote T: the code of button K0, 0x100, does not fit in 8 bits."},
      {"a lone code bit that differs",
       conf("  bits 8\n  one 560 1690\n  zero 560 560\n  ptrail 560\n  toggle_bit 2\n",
            "  K0 0x80\n  K1 0x00\n"),
       "remote T: code bit 7 stands alone between other parts of the frame and differs between "
       "buttons; a data item sends 2 to 8 bits."},
      {"a 1-bit code", conf("  bits 1\n  one 560 1690\n  zero 560 560\n", "  K0 0\n  K1 1\n"),
       "remote T: code bit 0 stands alone between other parts of the frame and differs between "
       "buttons; a data item sends 2 to 8 bits."},
      {"four fixed parts and a toggle",
       conf("  bits 8\n  one 500 1500\n  zero 500 500\n  header 9000 4500\n"
            "  pre_data_bits 4\n  pre_data 0x9\n  pre 600 700\n  post 800 900\n"
            "  post_data_bits 3\n  post_data 0x5\n  ptrail 550\n  toggle_bit 6\n"),
       "remote T: its frame has 4 fixed parts (header; pre; post; ptrail) besides the toggle "
       "bit, more than the 3 symbols the layout has for them."},
  };
  // Each case goes through the same helper, so it does not matter whether reading or converting
  // refuses it. The trace names the case, as all failures would point at the same two lines.
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const imported im = import(c.text);
    EXPECT_FALSE(im.ok);
    // The sentence is compared as a whole. A case that breaks more than one rule would depend on
    // the order of the checks, so a new case should break just one.
    EXPECT_EQ(im.error, c.error);
  }
}

// ---- Raw codes ----

// A remote of raw codes with these parameter lines and raw_codes section.
std::string raw_conf(const std::string& params, const std::string& codes) {
  return "begin remote\n  name R\n" + params + "  begin raw_codes\n" + codes +
         "  end raw_codes\nend remote\n";
}

// Each press of a remote of raw codes, decoded, is what LIRC sends: the code, its repetitions
// with the gap between them, in the card's unit; the key codes without a button send the first
// button's press.
TEST(LircImport, RawCodesAreSentAsRecorded) {
  // In the case with CONST_LENGTH both codes last 4500 µs, so both leave 20000 - 4500 = 15500 and
  // can share the space. In the last case 100000 is above 65535, but all durations are even, so
  // with a unit of 2 µs the space is stored as 50000.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::vector<uint32_t>> presses;  // of the buttons, in microseconds
    uint32_t unit_us;
  } cases[] = {
      {"three pairs and a last pulse, two buttons",
       raw_conf("  flags RAW_CODES\n  gap 40000\n",
                "    name A\n      9000 4500 560 560 560 1690 560\n"
                "    name B\n      9000 4500 560 1690 560 560 560\n"),
       {{9000, 4500, 560, 560, 560, 1690, 560}, {9000, 4500, 560, 1690, 560, 560, 560}},
       1},
      {"min_repeat with CONST_LENGTH: the space between is what the code leaves of the gap",
       raw_conf("  flags RAW_CODES|CONST_LENGTH\n  gap 20000\n  min_repeat 1\n",
                "    name A\n      3000 1000 500\n    name B\n      3000 500 1000\n"),
       {{3000, 1000, 500, 15500, 3000, 1000, 500}, {3000, 500, 1000, 15500, 3000, 500, 1000}},
       1},
      {"a single pulse, and the header a raw code does not send",
       raw_conf("  header 9000 4500\n  one 560 1690\n  zero 560 560\n  ptrail 560\n",
                "    name A\n      700\n"),
       {{700}},
       1},
      {"a space above 65535 µs between repetitions: units of 2 µs",
       raw_conf("  gap 100000\n  min_repeat 1\n", "    name A\n      9000 4500 560\n"),
       {{9000, 4500, 560, 100000, 9000, 4500, 560}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const imported im = import(c.text);
    ASSERT_TRUE(im.ok) << im.error;
    // Raw codes are written as sub_cate 2, while codes of a protocol give 1 in the tests above.
    EXPECT_EQ(im.r.sub_cate, 2);
    EXPECT_EQ(im.r.unit_us, c.unit_us);
    // Checked before the loop, which takes presses.size() as the number of buttons.
    ASSERT_EQ(im.r.keys.size(), c.presses.size());
    press_context d;
    // The second and third arguments are the category and the sub_cate; both must match what was
    // written.
    ASSERT_TRUE(d.open(im.r.bytes, 2, 2));
    // Runs over all 24 key codes of category 2, also those without a button.
    for (uint8_t k = 0; k < 24; ++k) {
      std::vector<uint32_t> got = d.press(k);
      // The expected lists end on a pulse, as a raw code does. A decoded press with an even count
      // ends on a space, which nothing follows, so it is dropped before the comparison.
      if (got.size() % 2 == 0 && !got.empty()) got.pop_back();  // silence before silence
      // The binary counts in units, the expected lists in microseconds. Without this step the last
      // case would compare 4500 with 9000.
      for (uint32_t& v : got) v *= c.unit_us;
      // Key codes past the last button are compared with the first button's press, index 0.
      EXPECT_EQ(got, c.presses[k < c.presses.size() ? k : 0]) << "key code " << int(k);
    }
    // The card names the buttons; a raw code has no code to give.
    const cli::remote_card card = cli::lirc_card(im.r, "r.conf");
    EXPECT_EQ(card.keys.at(0), im.r.keys[0].name);
    // The codes object is there but empty, unlike in the card of a protocol remote, where it maps
    // key codes to codes.
    EXPECT_TRUE(card.lirc["codes"].empty());
  }
}

// A binary's presses written as LIRC raw codes (decode --format lirc) convert back into a binary
// that sends them: the pairs alike in every press as direct items, the others as data.
TEST(LircImport, RawCodesOfAnExportedBinaryGiveItsPressesBack) {
  // The path starts at the source directory given by the build, so the test does not depend on the
  // directory it is run from.
  const std::string bin = read_text(std::string(TOLVANE_SOURCE_DIR) + "/samples/tv_sub1.bin");
  press_context original;
  ASSERT_TRUE(original.open(std::vector<uint8_t>(bin.begin(), bin.end())));
  std::vector<cli::press> presses;
  for (uint8_t k = 0; k < 24; ++k) {
    cli::press p;
    p.key_code = k;
    p.key_name = "key" + std::to_string(k);
    // Durations are written as 16-bit values, so the sample's presses must stay at or below 65535;
    // a longer one would be cut off here and show up as a difference at the end.
    for (uint32_t d : original.press(k)) p.durations.push_back(uint16_t(d));
    presses.push_back(p);
  }
  // The text goes through the same parser and importer as a file from disk, so this checks the
  // writer and the reader of raw codes against each other.
  const imported im = import(cli::encode_lirc("tv_sub1", presses, {38000, 1.0}));
  ASSERT_TRUE(im.ok) << im.error;
  EXPECT_EQ(im.r.sub_cate, 2);
  // Bit count 1 marks a direct item, which sends its symbol without reading a column. If the
  // importer found no common start, the first item would be data with two bits or more.
  EXPECT_EQ(im.r.desc.items.front().bit_count, 1);  // the header, alike in every press
  press_context d;
  ASSERT_TRUE(d.open(im.r.bytes, 2, 2));
  for (uint8_t k = 0; k < 24; ++k) {
    // The expectation comes from the presses taken from the sample, not from the new binary, so an
    // error in either direction of the conversion is seen.
    std::vector<uint32_t> want(presses[k].durations.begin(), presses[k].durations.end());
    if (want.size() % 2 == 0) want.pop_back();  // the format ends a code on its last pulse
    EXPECT_EQ(d.press(k), want) << "key code " << int(k);
  }
}

// What a binary's layout cannot hold of raw codes, with its sentence.
TEST(LircImport, RawCodesRefusals) {
  // 17 different pairs where two buttons differ: the pairs 0 to 8, and 9 to 16 then 0.
  const auto pairs = [](uint32_t from, uint32_t to) {
    // Writes the pairs from and to included, pair i being a pulse of 500 + i and a space of 600 +
    // i, so different numbers give different pairs. pairs(0, 0) is "500 600 ".
    std::string out;
    for (uint32_t i = from; i <= to; ++i)
      out += std::to_string(500 + i) + " " + std::to_string(600 + i) + " ";
    return out;
  };
  // Both buttons have nine pairs and a last pulse, 19 durations each, or the refusal for different
  // lengths would come first. They differ at every position, 0 against 9 up to 7 against 16 and
  // then 8 against 0, so all 17 pairs have to be data symbols, one more than there are.
  const std::string seventeen = "    name A\n      " + pairs(0, 8) + "500\n    name B\n      " +
                                pairs(9, 16) + pairs(0, 0) + "500\n";
  // The odd 70001 matters: an even duration could be halved by a unit of 2 µs, as the 100000 in
  // the test above is. The CONST_LENGTH case has a code of 400 µs in a gap of 100, which leaves no
  // space to send.
  const refusal_case cases[] = {
      {"an even count", raw_conf("", "    name A\n      100 200\n"),
       "remote R: the raw code of button A has 2 durations; a raw code ends on a pulse, so LIRC "
       "reads an odd number."},
      {"two lengths", raw_conf("", "    name A\n      100 200 100\n    name B\n      100\n"),
       "remote R: its raw codes send different numbers of durations (3 for button A, 1 for "
       "button B); a binary sends every key with one frame layout, so only buttons of one "
       "length convert together (choose them with --buttons)."},
      {"seventeen pairs", raw_conf("", seventeen),
       "remote R: its raw codes hold 17 different pairs of a pulse and a space where the buttons "
       "differ; a binary's data symbols send at most 16."},
      {"a zero duration", raw_conf("", "    name A\n      100 0 100\n"),
       "remote R: the raw code of button A holds a duration of 0 µs, which is not sent."},
      {"CONST_LENGTH, nothing left",
       raw_conf("  flags CONST_LENGTH\n  gap 100\n", "    name A\n      100 200 100\n"),
       "remote R: with CONST_LENGTH its gap, 100 µs, is not longer than the raw code of button "
       "A, so LIRC sends nothing for it."},
      {"an odd duration above 65535 µs", raw_conf("", "    name A\n      70001\n"),
       "remote R: a press sends a duration of 70001 µs; a binary's durations hold at most 65535 "
       "units, and no coarser unit divides every duration of the remote."},
      {"not a duration", raw_conf("", "    name A\n      100 x 100\n"),
       "remote R: line 5: code 'A': 'x' is not a whole number of microseconds."},
      {"no buttons", raw_conf("", ""), "remote R: it has no buttons."},
      {"more durations than a decode writes",
       raw_conf(
           "", "    name A\n" +
                   [] {
                     // Built in a loop, as the list is long. The count 2049 is odd, as a raw code
                     // must be, and the smallest one above the limit of 2048.
                     std::string d;
                     for (int i = 0; i < 2049; ++i) d += " 100";
                     return d + "\n";
                   }()),
       "remote R: a press sends 2049 durations, more than the 2048 a decode writes."},
      {"more frame items than a binary holds",
       raw_conf("",
                [] {
                  // Two buttons that differ in every other pair: a data item and a direct one in
                  // turn.
                  std::string a = "    name A\n", b = "    name B\n";
                  // Each round adds one pair that differs, 100 200 against 100 250, and one alike,
                  // 300 400, so no two neighbours can share an item and 300 rounds need 600 items.
                  // Few different pairs and 4 * 300 + 1 = 1201 durations keep the case below the
                  // other two limits.
                  for (int i = 0; i < 300; ++i) {
                    a += " 100 200 300 400";
                    b += " 100 250 300 400";
                  }
                  // The last pulse makes the count odd.
                  return a + " 100\n" + b + " 100\n";
                }()),
       "remote R: a press sends 1201 durations, more than a binary's 255 frame items hold."},
      {"an unknown parameter", raw_conf("  fancy 1\n", "    name A\n      100\n"),
       "remote R: line 3: unknown parameter 'fancy'."},
      {"more buttons than key codes",
       [] {
         // 25 buttons, one more than category 2 holds. Their recordings are all the same, so
         // nothing but the number can be refused.
         std::string codes;
         for (int i = 0; i < 25; ++i) codes += "    name K" + std::to_string(i) + "\n      100\n";
         return raw_conf("", codes);
       }(),
       "remote R: it has 25 buttons, but remote category 2 has 24 key codes (0 to 23); choose at "
       "most 24 with --buttons."},
  };
  // As in the test of the other refusals: nothing is imported, and the sentence must match to the
  // letter.
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const imported im = import(c.text);
    EXPECT_FALSE(im.ok);
    EXPECT_EQ(im.error, c.error);
  }
}

// A lone code bit that every button has alike is sent as a constant, and the key codes without
// a button keep it.
TEST(LircImport, LoneConstantBitsAreDirectItems) {
  const imported im =
      import(conf("  bits 8\n  one 560 1690\n  zero 560 560\n  ptrail 560\n  toggle_bit 2\n",
                  "  K0 0x81\n  K1 0x82\n"));
  // toggle_bit 2 is code bit 6, so bit 7 stands alone before it. It is set in both 0x81 and 0x82
  // and can be sent as a fixed symbol 3, a one. Were it different between the two, the remote
  // would be refused.
  ASSERT_TRUE(im.ok) << im.error;
  EXPECT_EQ(im.r.frame[0], "code bit 7: always 1, symbol 3");
  EXPECT_EQ(im.r.notes.back(),
            "Key codes 2 to 23 have no button: they send the frame with code 0x80.");
  // The row of an unused key code holds just the column of bits 5-0, all zero. Bit 7 is not in it
  // but in the direct item, which is why the note gives the code as 0x80 and not 0x0.
  EXPECT_EQ(im.r.desc.rows[5], (std::vector<uint8_t>{0x00}));
}

// Every card a test here makes follows docs/card.schema.json.
std::vector<std::string> card_schema_errors(const std::string& text) {
  // Static, so the schema is read and parsed on the first call and kept for the later ones. A text
  // that is not JSON ends the calling test with an exception instead of a list of errors.
  static const nlohmann::json schema =
      nlohmann::json::parse(read_text(std::string(TOLVANE_SOURCE_DIR) + "/docs/card.schema.json"));
  return json_schema_errors(schema, nlohmann::json::parse(text));
}

TEST(LircImport, CardNamesEveryKey) {
  const imported im = import(conf(NEC, "  POWER 0x01\n  MUTE 0x80\n"));
  // Two buttons with names that differ from their key codes, so the maps below show which of the
  // two is used as the key.
  ASSERT_TRUE(im.ok) << im.error;
  const std::string card = cli::card_json(cli::lirc_card(im.r, "remote.conf"));
  // Compared with an empty list instead of a bare size, so a failure prints the schema's
  // complaints.
  EXPECT_EQ(card_schema_errors(card), std::vector<std::string>{});
  const nlohmann::json j = nlohmann::json::parse(card);
  EXPECT_EQ(j["lirc"]["conf"], "remote.conf");
  EXPECT_EQ(j["lirc"]["remote"], "T");
  EXPECT_EQ(j["model"], "T");
  EXPECT_EQ(j["category"], 2);
  EXPECT_EQ(j["sub_cate"], 1);
  EXPECT_EQ(j["carrier_hz"], 38000);
  EXPECT_EQ(j["unit_us"], 1);
  EXPECT_FALSE(j.contains("duty_cycle_percent"));  // not given by the remote
  // Only key codes with a button are in the map, 2 of 24; the rest is left to the note checked at
  // the end.
  ASSERT_EQ(j["keys"].size(), 2u);
  // JSON object keys are strings, so key code 1 is "1". The codes below use the same keys and give
  // the code as hexadecimal text.
  EXPECT_EQ(j["keys"]["1"], "MUTE");
  EXPECT_EQ(j["lirc"]["codes"]["1"], "0x80");
  EXPECT_EQ(j["lirc"]["frame"].size(), 4u);
  EXPECT_EQ(j["notes"].size(), im.r.notes.size());
  // The key codes without a button are said in a note.
  EXPECT_NE(j["notes"].dump().find("Key codes 2 to 23 have no button"), std::string::npos);
}

// ---- The subcommand ----

// A directory of the test's own, where the subcommand runs.
struct lirc_cmd_dir : temp_dir {
  lirc_cmd_dir() : temp_dir("tolvane-lirc-cmd") {}
  // The program runs inside the directory, so the arguments can use bare file names, and the
  // expected output holds no path that changes from run to run.
  run_result run(const std::string& args) const { return run_tool("lirc-import " + args, path); }
};

TEST(LircImportCommand, WritesTheBinaryAndTheCard) {
  lirc_cmd_dir dir;
  // Stops before any file is written: with an empty path, names such as "/tv.conf" would point at
  // the root directory.
  ASSERT_FALSE(dir.path.empty());
  // The stream is a temporary, closed at the end of the statement. A named stream could still hold
  // the text in its buffer when the program opens the file.
  std::ofstream(dir.path + "/tv.conf") << conf(NEC, "  POWER 0x01\n  MUTE 0x80\n");
  const run_result r = dir.run("tv.conf -o tv.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the first line is compared, up to the line break. It names the binary, the key codes and
  // the card, whose name is that of the binary with .json added.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "tv.bin: remote T, 2 buttons on key codes 0 to 1 of remote category 2 (sub_cate 1); "
            "card in tv.bin.json");
  EXPECT_NE(r.out.find("note: The carrier frequency, 38000 Hz"), std::string::npos);
  const std::string bin = read_text(dir.path + "/tv.bin");
  const imported im = import(conf(NEC, "  POWER 0x01\n  MUTE 0x80\n"));
  // The program must write the very bytes that the library gives for the same text, so the tests
  // of the importer above hold for the subcommand too.
  EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.end()), im.r.bytes);
  EXPECT_EQ(card_schema_errors(read_text(dir.path + "/tv.bin.json")), std::vector<std::string>{});
  const nlohmann::json j = nlohmann::json::parse(read_text(dir.path + "/tv.bin.json"));
  EXPECT_EQ(j["keys"]["0"], "POWER");

  // The decode subcommand reads it back, with the card's button names.
  const std::string cmd = "'" + std::string(TOLVANE_CLI_PROGRAM) + "' decode '" + dir.path +
                          "/tv.bin' --key MUTE > '" + dir.path + "/decoded'";
  // The output is redirected to a file, which needs the shell. The quotes keep paths with spaces
  // in one piece. system() returns 0 when the program ran and exited with 0.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The first twelve characters are the header, enough to show that MUTE was found by name through
  // the card beside the binary.
  EXPECT_EQ(read_text(dir.path + "/decoded").substr(0, 12), "9000, 4500, ");

  // --map, --buttons and --category.
  const run_result m = dir.run("tv.conf -o a.bin --map keys.json --buttons MUTE --category 4");
  // --map sends the card to keys.json instead of the name derived from the binary. The single
  // chosen button moves to key code 0, though it is the second one in the file.
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(card_schema_errors(read_text(dir.path + "/keys.json")), std::vector<std::string>{});
  const nlohmann::json k = nlohmann::json::parse(read_text(dir.path + "/keys.json"));
  EXPECT_EQ(k["keys"]["0"], "MUTE");
  EXPECT_EQ(k["category"], 4);
}

// --split: a remote with more buttons than key codes goes on several binaries, the buttons in
// file order, each binary with its card; every key sends its button's frame.
TEST(LircImportCommand, SplitsARemoteOverSeveralBinaries) {
  lirc_cmd_dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string codes;
  // Button Bi has code i. The loop at the end relies on this when it computes the expected press
  // from the number of the button.
  for (int i = 0; i < 30; ++i) codes += "  B" + std::to_string(i) + " " + std::to_string(i) + "\n";
  std::ofstream(dir.path + "/big.conf") << conf(NEC, codes);
  const run_result refused = dir.run("big.conf -o big.bin");
  // Status 1 is a refusal by the conversion; a mistake in the arguments gives 2, as the checks
  // near the end of this test show.
  EXPECT_EQ(refused.status, 1);
  const run_result r = dir.run("big.conf --split -o big.bin");
  ASSERT_EQ(r.status, 0) << r.err;
  // 30 buttons on 24 key codes make 24 and 6. The first file keeps the name given with -o, the
  // second gets -2 before the extension, and its key codes start again at 0.
  EXPECT_NE(r.out.find("big.bin: remote T, 24 buttons on key codes 0 to 23"), std::string::npos);
  EXPECT_NE(r.out.find("big-2.bin: remote T, 6 buttons on key codes 0 to 5"), std::string::npos);
  EXPECT_NE(r.out.find("note: Binary 2 of 2: buttons B24 to B29."), std::string::npos);
  // --list gives the same reason as the refusal and adds how many binaries --split would need.
  EXPECT_EQ(dir.run("big.conf --list").out,
            "T: 30 buttons; it has 30 buttons, but remote category 2 has 24 key codes (0 to 23); "
            "choose at most 24 with --buttons. With --split it converts on 2 binaries.\n");
  const std::vector<cli::lircd_remote> remotes = [&] {
    std::vector<cli::lircd_remote> rs;
    std::string error;
    EXPECT_TRUE(cli::parse_lircd_conf(conf(NEC, codes), rs, error));
    return rs;
  }();
  // The protocol is read straight from the text, so the expected presses do not depend on the
  // binaries under test.
  cli::lircd_protocol p;
  std::string error;
  ASSERT_TRUE(cli::read_lircd_protocol(remotes[0], p, error)) << error;
  // Each file goes with the number of its first button, 0 and 24.
  for (const auto& [file, first] : {std::pair<std::string, int>{"big.bin", 0}, {"big-2.bin", 24}}) {
    SCOPED_TRACE(file);
    const nlohmann::json card = nlohmann::json::parse(read_text(dir.path + "/" + file + ".json"));
    // Key code 0 of the second card is B24: the cards count key codes anew, but the names run on.
    EXPECT_EQ(card["keys"]["0"], "B" + std::to_string(first));
    const std::string bin = read_text(dir.path + "/" + file);
    press_context d;
    ASSERT_TRUE(d.open(std::vector<uint8_t>(bin.begin(), bin.end())));
    // The first condition stops at the last button, 6 in the second file, and the other at the end
    // of the key codes, 24 in the first.
    for (int k = 0; k < 30 - first && k < 24; ++k)
      EXPECT_EQ(d.press(uint8_t(k)), cli::lircd_press(p, uint64_t(first + k), 0)) << k;
  }
  // A remote that fits writes one binary as without --split; --split chooses every button, and
  // its binaries each have their own card.
  EXPECT_EQ(dir.run("big.conf --split --buttons B1 -o x.bin").status, 2);
  // A single card file cannot serve several binaries, so this pair of options is a usage error,
  // found from the arguments alone.
  EXPECT_EQ(dir.run("big.conf --split --map keys.json -o x.bin").status, 2);
  std::ofstream(dir.path + "/small.conf") << conf(NEC, "  POWER 0x01\n");
  const run_result one = dir.run("small.conf --split -o small.bin");
  EXPECT_EQ(one.status, 0) << one.err;
  // Neither a note on the number of binaries nor a second file appears when everything fits on
  // one.
  EXPECT_EQ(one.out.find("Binary 1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/small-2.bin"));
}

TEST(LircImportCommand, NamesThatAreNotUtf8) {
  // A Latin-1 button name: the binary and its card are written, the name shows as U+FFFD.
  lirc_cmd_dir dir;
  ASSERT_FALSE(dir.path.empty());
  // The space after the escape matters: a hexadecimal escape takes in all hexadecimal digits that
  // follow, so a name that went on with such a letter would need a split literal.
  std::ofstream(dir.path + "/latin.conf") << conf(NEC, "  caf\xE9 0x01\n  MUTE 0x80\n");
  const run_result r = dir.run("latin.conf -o tv.bin");
  // JSON text has to be valid UTF-8, so the lone byte E9 could not go into the card as it is. The
  // button is still converted rather than refused.
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(read_text(dir.path + "/tv.bin.json"));
  // EF BF BD is the UTF-8 form of U+FFFD; the letters before the replaced byte are kept.
  EXPECT_EQ(j["keys"]["0"], "caf\xEF\xBF\xBD");
  EXPECT_EQ(j["keys"]["1"], "MUTE");
  // The card reads back beside the binary.
  EXPECT_EQ(run_tool("decode tv.bin --key 1", dir.path).status, 0);
}

TEST(LircImportCommand, ListsAndRefuses) {
  lirc_cmd_dir dir;
  ASSERT_FALSE(dir.path.empty());
  // T converts and U does not, so one file serves both for the listing and for a refusal of a
  // chosen remote.
  std::ofstream(dir.path + "/two.conf")
      << conf(NEC) +
             conf("  bits 8\n  flags RCMM\n  one 444 444\n  zero 444 444\n", "  K0 0x01\n", "U");
  const run_result list = dir.run("two.conf --list");
  // Listing succeeds with status 0 even when a remote in the file cannot be converted; the reason
  // is part of the output, not an error.
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "T: 1 button; converts\n"
            "U: 1 button; RC-MM (flag RCMM) is not converted.\n");

  const run_result refused = dir.run("two.conf --remote U -o u.bin");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  // The message goes to the error output with the program and the file in front of the importer's
  // sentence. Standard output stays empty, so a script reading it gets nothing by mistake.
  EXPECT_EQ(refused.err, "tolvane: two.conf: remote U: RC-MM (flag RCMM) is not converted.\n");
  // After a refusal neither the binary nor its card is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/u.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/u.bin.json"));

  const run_result no_output = dir.run("two.conf --remote T");
  EXPECT_EQ(no_output.status, 2);  // a usage error
  // T would convert, so the missing -o is the only thing wrong. It is reported as a usage error
  // before anything is written.
  EXPECT_EQ(no_output.err, "tolvane: lirc-import: give the binary to write with -o FILE\n");
  const run_result stray = dir.run("two.conf other.conf --remote T -o x.bin");
  EXPECT_EQ(stray.status, 2);
  // The second input file is refused and not ignored, and no output appears.
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/x.bin"));
  const run_result missing = dir.run("nothing.conf -o x.bin");
  EXPECT_EQ(missing.status, 1);
  // rfind with position 0 matches at the very start only, so this asks for a prefix; what follows
  // the file name in the message is left open.
  EXPECT_EQ(missing.err.rfind("tolvane: cannot open nothing.conf", 0), 0u) << missing.err;
}

}  // namespace
