// tolvane inspect, run as a program: the text and JSON reports of the bundled samples, a JSON
// document complete enough to rebuild each sample byte for byte, the findings of malformed
// binaries, and --check's output and exit status over good and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "describe/describe.h"
#include "run_program.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;

// A std::string, so that the paths below can be built with +.
const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;

std::string sample_path(const std::string& name) { return SOURCE_DIR + "/samples/" + name; }

// The extra options go directly behind the quoted path, so they must begin with a blank. Besides a
// zero status, the run must leave stderr empty, and output that is not JSON makes the parser
// throw, which fails the calling test.
json inspect_json(const std::string& path, const std::string& extra = "") {
  const run_result r = run_tool("inspect --json '" + path + "'" + extra);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return json::parse(r.out);
}

// Searches by id, because position in the array is not the tag number. The result refers into doc,
// so doc must outlive it.
const json& tag_of(const json& doc, int id) {
  for (const json& t : doc["status"]["tags"])
    if (t["id"] == id) return t;
  ADD_FAILURE() << "no tag " << id;
  // Static, so the reference returned after a failed search stays valid once the function ends.
  static const json none;
  return none;
}

// Looks for each part on its own, in no particular order, and prints the whole text for each one
// that is missing.
void expect_contains(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& p : parts)
    EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
}

// ---- Text reports -------------------------------------------------------------------------------

// The press length the report gives is the library's: a bit_num entry of 200 bits sends its
// byte with 16, so every press of this binary has 49 durations (not 417, as 200 bits would).
TEST(CliInspect, PressLengthIsTheDecodersOnMalformedBinaries) {
  const std::string path = SOURCE_DIR + "/tests/malformed/ac_bit_num_200.bin";
  const run_result r = run_tool("inspect --category 1 '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The frame has 2 bytes: one sent with 16 bits, the other with 8. That is 24 bits of two
  // durations each, plus a final mark: 49. With 200 bits it would be 208 * 2 + 1 = 417.
  expect_contains(r.out, {"frame: 2 bytes; every key press: 49 durations",
                          "key presses (key code: durations, state power on, cool, 16 degrees, "
                          "auto): 0:49 "});
  // The length must also not be reported as too long, which a report based on the 200 in the file
  // might do.
  EXPECT_EQ(r.out.find("press-overflow"), std::string::npos) << r.out;
  EXPECT_EQ(inspect_json(path, " --category 1")["status"]["press_durations"], 49);
}

TEST(CliInspect, TextOfTheCommandTypedSamples) {
  // No category is given here, so the tool has to find both category and sub_cate itself.
  run_result r = run_tool("inspect '" + sample_path("tv_sub1.bin") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The numbers depend on each other: 8 symbols have their cycle counts at 20..27, so the first
  // cycle is at 28. 24 rows of 2 bytes from 78 end at 126, the file size, and key 3 is at 78 + 3 *
  // 2 = 84.
  expect_contains(r.out, {"command-typed binary, 126 bytes, category 2, sub_cate 1",
                          "8 (cycle counts at 20..27), 1 bit per symbol, 4 cycles in all",
                          "@28   order 0 (mark first), mark 9000, space 4500",
                          "symbol 3  logical 1", "symbol 4  logical 0",
                          "item 2  @57   data: 8 bits of column 1, least significant bit first, "
                          "inverted",
                          "item 5  @69   direct: symbol 1", "magic @73: \"irda\"",
                          "key rows from @78 (24, the category has 24 key codes)",
                          "key 3   @84    07 1A", "longest key press: 67 durations",
                          "validation: no findings", "decoder: loads it", " 0:67 1:67 "});

  r = run_tool("inspect '" + sample_path("box_sub2.bin") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // This sample covers what the first one does not: four bits per symbol, a toggle symbol of two
  // cycles and data sent with the most significant bit first.
  expect_contains(r.out, {"sub_cate 2", "4 bits per symbol", "symbol 5  toggle          2 cycles",
                          "@65   order 0 (mark first), mark 300, space 3300",
                          "symbol 19 symbol value 15", "most significant bit first",
                          "longest key press: 17 durations", "validation: no findings"});
}

TEST(CliInspect, TextOfTheAcSamples) {
  run_result r = run_tool("inspect '" + sample_path("ac_sample.bin") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The length follows from the frame: 13 bytes of 8 bits with two durations each make 208, the
  // lead-in adds 2 and the final mark 1, which gives 211. In the delta form 24 degrees is 8 steps
  // above 16, so byte 1 grows by 8 * 0x08 = 0x40.
  expect_contains(
      r.out,
      {"status-typed (air conditioner) binary, 297 bytes, category 1", "tag count: 29",
       "tag 1  AC_TAG_BOOT_CODE           @59    len 9    \"9000,4500\"", "lead-in: 9000, 4500",
       "least significant bit first", "13 bytes: C3 40 E0 00 A0 00 20 00 00 20 00 05 00",
       "delta form, per degree above 16: byte 1 += 0x08", "3 fan:           byte 6 = 0xC0",
       "0 swing:         byte 2 = 0xE0",
       "rule 0: CK_SUM_BYTES bytes 0 to 12 (exclusive) into byte 12",
       "swing:           byte 11 = 0x07", "mode 3 fan: temperature fixed; banned wind speeds 0",
       "mode 4 dry: wind speed fixed; banned degrees 16 17",
       "swing: stepped (type 3), 3 fixed wind-direction positions (swing_type 1, 4 positions with "
       "the swing position)",
       "absent tags: 4 5 28 30 31 32 33 34 41 42 47 48", "every key press: 211 durations",
       "validation: no findings", " 0:211 1:211 2:211 3:211 9:211 10:211 11:211"});

  r = run_tool("inspect '" + sample_path("ac_bitfield.bin") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // Six bytes of 8 bits and a last one of 4 make 52 bits, or 104 durations. The lead-in, the pause
  // after byte 3, and the end mark with its space add 2 each, giving 110 for a frame. Sent twice,
  // that is 220.
  expect_contains(
      r.out,
      {"after byte 3: 540, 5200", "after the end mark: 20000", "2 solo functions: swing, wind_fix",
       "delta form, per degree above 16: bits 24-27 += 1", "4 dry:           bits 16-18 = 1",
       "CK_PICK_NIBBLES_TO_NIBBLE half bytes 0,1,2,3,4,5,6,7,8,9,10,11 into "
       "half byte 13",
       "wind_fix:        bits 32-35 = 7", "sent 2 times", "byte 6: 4 bits",
       "every key press: 220 durations"});
}

// ---- JSON reports ------------------------------------------------------------------------------

TEST(CliInspect, JsonOfTheCommandTypedSamples) {
  json d = inspect_json(sample_path("tv_sub1.bin"));
  EXPECT_EQ(d["kind"], "command-typed");
  const json& c = d["command"];
  EXPECT_EQ(c["symbol_count"], 8);
  EXPECT_EQ(c["symbols"][0]["cycles"][0]["mark"], 9000);
  // The same offset that the text report prints as @28.
  EXPECT_EQ(c["symbols"][0]["cycles"][0]["offset"], 28);
  EXPECT_EQ(c["symbols"][3]["role"], "logical 1");
  // A symbol without cycles keeps its place in the array, so that an index is still the symbol
  // number.
  EXPECT_EQ(c["symbols"][2]["cycles"].size(), 0u);
  ASSERT_EQ(c["items"].size(), 6u);
  EXPECT_EQ(c["items"][0]["kind"], "direct");
  EXPECT_EQ(c["items"][0]["symbol"], 0);
  EXPECT_EQ(c["items"][2]["kind"], "data");
  EXPECT_EQ(c["items"][2]["column"], 1);
  EXPECT_EQ(c["items"][2]["inverted"], true);
  EXPECT_EQ(c["items"][2]["msb_first"], false);
  EXPECT_EQ(c["row_width"], 2);
  ASSERT_EQ(c["rows"].size(), 24u);
  // Rows are indexed by key code. The text report shows these two bytes as 07 1A, while the JSON
  // has no blank between them.
  EXPECT_EQ(c["rows"][3]["hex"], "071A");
  EXPECT_EQ(d["findings"].size(), 0u);
  EXPECT_EQ(d["decoder"]["loads"], true);
  ASSERT_EQ(d["decoder"]["presses"].size(), 24u);
  // Every key of this sample has the same length, so one number is enough for all 24.
  for (const json& p : d["decoder"]["presses"]) EXPECT_EQ(p["durations"], 67);

  d = inspect_json(sample_path("box_sub2.bin"));
  EXPECT_EQ(d["command"]["bits_per_symbol"], 4);
  EXPECT_EQ(d["command"]["symbols"][5]["role"], "toggle");
  EXPECT_EQ(d["command"]["symbols"][5]["cycles"].size(), 2u);
  // In this sample symbol 7 has value 3 and symbol 19, in the text report, has value 15: both are
  // the index minus 4.
  EXPECT_EQ(d["command"]["symbols"][7]["symbol_value"], 3);
}

TEST(CliInspect, JsonOfTheAcSamples) {
  json d = inspect_json(sample_path("ac_sample.bin"));
  EXPECT_EQ(d["kind"], "status-typed");
  // Absent tags are counted too: they have entries with present set to false, as tag 4 shows.
  ASSERT_EQ(d["status"]["tags"].size(), 29u);
  EXPECT_EQ(tag_of(d, 1)["value"]["durations"], json({9000, 4500}));
  EXPECT_EQ(tag_of(d, 4)["present"], false);
  EXPECT_EQ(tag_of(d, 22)["value"]["bytes_hex"], "C340E000A00020000020000500");
  // The raw text starts with the length, 0D for 13, which bytes_hex leaves out because it holds
  // only the frame itself.
  EXPECT_EQ(tag_of(d, 22)["text"], "0DC340E000A00020000020000500");
  EXPECT_EQ(tag_of(d, 23)["value"]["form"], "delta");
  EXPECT_EQ(tag_of(d, 24)["value"]["entries"][3]["name"], "fan");
  // Entries are indexed by mode, so entry 3 is fan. The edit is the one the text report prints as
  // byte 6 = 0xC0.
  EXPECT_EQ(tag_of(d, 24)["value"]["entries"][3]["edits"][0], json({{"byte", 6}, {"value", 0xC0}}));
  EXPECT_EQ(tag_of(d, 27)["value"]["rules"][0]["type_name"], "CK_SUM_BYTES");
  // The end is exclusive: bytes 0 to 11 are summed and the result goes into byte 12, which is not
  // part of its own sum.
  EXPECT_EQ(tag_of(d, 27)["value"]["rules"][0]["end"], 12);
  EXPECT_EQ(tag_of(d, 29)["value"]["codes"][5]["function"], "swing");
  EXPECT_EQ(tag_of(d, 45)["value"]["banned_degrees"], json({16, 17}));
  EXPECT_EQ(tag_of(d, 45)["value"]["speed_fixed"], true);
  EXPECT_EQ(tag_of(d, 46)["value"]["swing_count"], 4);
  EXPECT_EQ(d["status"]["frame_length"], 13);
  EXPECT_EQ(d["status"]["press_durations"], 211);

  d = inspect_json(sample_path("ac_bitfield.bin"));
  // The file counts this position from the end. The report resolves -1 to byte 6, the last of the
  // 7-byte frame, and keeps the stored value beside it.
  EXPECT_EQ(tag_of(d, 48)["value"]["entries"][0],
            json({{"position", 6}, {"raw_position", -1}, {"bits", 4}}));
  EXPECT_EQ(tag_of(d, 28)["value"]["ids"][1]["function"], "wind_fix");
  // end_bit is exclusive: 24 to 28 is the field the text report calls bits 24-27.
  EXPECT_EQ(tag_of(d, 30)["value"]["entries"][0]["edits"][0],
            json({{"start_bit", 24}, {"end_bit", 28}, {"value", 1}}));
  EXPECT_EQ(tag_of(d, 47)["value"]["repeat_count"], 2);
  // Here -1 is not resolved to a byte as it is for tag 48. The text report lists this sample's
  // second delay as the one after the end mark.
  EXPECT_EQ(tag_of(d, 4)["value"]["delay_codes"][1]["position"], -1);
}

TEST(CliInspect, JsonRebuildsEachSample) {
  for (const char* name : {"tv_sub1.bin", "box_sub2.bin", "ac_sample.bin", "ac_bitfield.bin"}) {
    // The report alone is enough for tolvane compile to rebuild the binary byte for byte.
    const run_result r = run_tool("inspect --json '" + sample_path(name) + "'");
    // An ASSERT, since output of a failed run could not be parsed as a description below.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli::compile_description(cli::parse_description(r.out)).bytes,
              read_bytes(sample_path(name)))
        << name;
  }
}

// Text that is not printable ASCII keeps its bytes next to the (UTF-8 safe) text.
TEST(CliInspect, JsonKeepsUnprintableText) {
  // The byte 0xFF cannot occur in UTF-8, and JSON text must be UTF-8, so the value cannot be
  // written unchanged as a string.
  const std::string path = write_binary("odd", ac_binary_builder()
                                                   .tag(AC_TAG_SPARE_NUMBER, "7\xff")
                                                   .tag(AC_TAG_DEFAULT_CODE, "02005A")
                                                   .build());
  const json d = inspect_json(path);
  // 37 is the digit 7 and FF the odd byte, so nothing of the original text is lost.
  EXPECT_EQ(tag_of(d, 5)["text_hex"], "37FF");
  // The number is read from the leading digit, and the byte after it does not spoil it.
  EXPECT_EQ(tag_of(d, 5)["value"]["number"], 7);
}

// ---- Findings in the full report --------------------------------------------------------------

TEST(CliInspect, FindingsAndTheDecodersRefusal) {
  // A checksum rule of type 9: outside the format, and the decoder refuses the binary for it.
  const std::vector<uint8_t> bytes = ac_binary_builder()
                                         .tag(AC_TAG_DEFAULT_CODE, "02005A")
                                         .tag(AC_TAG_CHECKSUM, "0409000101")
                                         .build();
  const std::string path = write_binary("type9", bytes);
  const run_result r = run_tool("inspect '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.err;  // a report, not a check
  // Tag text starts at 59, as in ac_sample.bin. The default code before the rule takes 6
  // characters, so the checksum text starts at 65, the offset the JSON gives as well.
  expect_contains(r.out, {"validation: 2 findings",
                          "@" + std::to_string(59 + 6) +
                              " tag 27: checksum rule 0 has type 9, not 1 to 8. [checksum-type]",
                          "the decoder refuses to load the binary", "decoder: refuses it"});
  const json d = inspect_json(path);
  ASSERT_EQ(d["findings"].size(), 2u);
  EXPECT_EQ(d["findings"][0], json({{"offset", 65},
                                    {"tag", 27},
                                    {"code", "checksum-type"},
                                    {"message", "checksum rule 0 has type 9, not 1 to 8."}}));
  EXPECT_EQ(d["findings"][1]["code"], "decoder-refuses");
  // The refusal concerns the binary as a whole, so it has no place in the file: the offset is
  // null, not 0, which would be a real position.
  EXPECT_EQ(d["findings"][1]["offset"], nullptr);
  EXPECT_EQ(d["decoder"]["loads"], false);
}

// Cut and damaged binaries still give a whole report (text, and JSON that parses) read as either
// kind; the sanitizer build checks that nothing is read outside the bytes.
TEST(CliInspect, ReportsOnCutAndDamagedBinaries) {
  std::vector<std::vector<uint8_t>> inputs;
  for (const char* name : {"tv_sub1.bin", "box_sub2.bin", "ac_sample.bin", "ac_bitfield.bin"}) {
    const std::vector<uint8_t> whole = read_bytes(sample_path(name));
    // The cuts run from an empty file to one that lacks only its last byte. For tv_sub1.bin, 21
    // falls inside the cycle counts; for ac_sample.bin, 60 falls just inside the text of the first
    // tag.
    for (size_t cut : {size_t(0), size_t(21), size_t(45), size_t(60), whole.size() - 1})
      inputs.emplace_back(whole.begin(),
                          whole.begin() + std::ptrdiff_t(std::min(cut, whole.size())));
    std::vector<uint8_t> flipped = whole;
    // XOR with a nonzero value changes every byte it touches, so each seventh byte from 20 on is
    // sure to be wrong. The cast is needed because ^ gives an int.
    for (size_t i = 20; i < flipped.size(); i += 7) flipped[i] = uint8_t(flipped[i] ^ 0xA5);
    inputs.push_back(flipped);
  }
  int n = 0;
  for (const std::vector<uint8_t>& bytes : inputs) {
    // The counter gives each input its own file name, so a failure message identifies the input
    // and the file is not overwritten by the next one.
    const std::string path = write_binary("damaged" + std::to_string(n++), bytes);
    // Four samples with six variants each give 24 inputs, and each is read in three ways as text
    // and as JSON: 144 runs of the program.
    for (const char* kind :
         {"--category 1", "--category 2 --sub-cate 1", "--category 3 --sub-cate 2"}) {
      const run_result text = run_tool("inspect " + std::string(kind) + " '" + path + "'");
      // Damage is something to report, not an error of the run, so the status must be 0 however
      // bad the bytes are.
      EXPECT_EQ(text.status, 0) << path << " " << kind << "\n" << text.err;
      EXPECT_NE(text.out.find("validation: "), std::string::npos) << path << " " << kind;
      const run_result doc = run_tool("inspect --json " + std::string(kind) + " '" + path + "'");
      EXPECT_EQ(doc.status, 0) << path << " " << kind << "\n" << doc.err;
      // With exceptions turned off, the parser returns a discarded value for bad JSON, so the loop
      // can name the file and go on to the next input.
      EXPECT_FALSE(json::parse(doc.out, nullptr, false).is_discarded()) << path << " " << kind;
    }
  }
}

// ---- --check --------------------------------------------------------------------------------

TEST(CliInspect, CheckPassesTheSamples) {
  const run_result r = run_tool("inspect --check '" + sample_path("tv_sub1.bin") + "' '" +
                                sample_path("box_sub2.bin") + "' '" + sample_path("ac_sample.bin") +
                                "' '" + sample_path("ac_bitfield.bin") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // A check without findings prints nothing at all, on either stream, and only the status tells
  // the result.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(CliInspect, CheckReportsBadFiles) {
  cmd_binary_desc bad = cmd_minimal_desc();
  // The minimal description already has one cycle for this symbol, so adding another makes two.
  // Everything else stays as in the good file.
  bad.symbols[3].push_back({0, 50, 150});  // logical 1 with two cycles
  const std::string bad_path = write_binary("bad", bad.build());
  const std::string good_path = write_binary("good", cmd_minimal_desc().build());
  // Only the path is made and no file is written there, so opening it must fail.
  const std::string missing = temp_path("missing.bin");

  run_result r = run_tool("inspect --check '" + good_path + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  r = run_tool("inspect --check '" + bad_path + "'");
  EXPECT_NE(r.status, 0);
  // The offset is that of the symbol's cycle count: the counts start at 20, so symbol 3 has its
  // count at 23.
  EXPECT_EQ(r.out, bad_path +
                       ": @23: symbol 3 (logical 1) has 2 cycles instead of exactly one: every key "
                       "press sends nothing. [logic-symbol]\n");
  // The findings go to stdout and the summary to stderr, so a script can read the findings alone.
  // The noun follows the total: 1 file, but 3 files below.
  EXPECT_EQ(r.err, "tolvane: findings in 1 of 1 file\n");

  // Several files: only the bad ones are listed, and a file that cannot be read counts as bad.
  r = run_tool("inspect --check '" + good_path + "' '" + bad_path + "' '" + missing + "'");
  EXPECT_NE(r.status, 0);
  // The colon matters: a finding line starts with the path and a colon, so this looks for a line
  // about the good file.
  EXPECT_EQ(r.out.find(good_path + ":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(bad_path + ": @23:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(missing + ": cannot open"), std::string::npos) << r.out;
  // The unreadable file is counted among the bad ones and does not stop the check of the others.
  EXPECT_EQ(r.err, "tolvane: findings in 2 of 3 files\n");

  r = run_tool("inspect --check --json '" + good_path + "' '" + bad_path + "'");
  EXPECT_NE(r.status, 0);
  const json d = json::parse(r.out);
  // Unlike the text output, the JSON lists good files too, in the order given on the command line.
  ASSERT_EQ(d["files"].size(), 2u);
  EXPECT_EQ(d["files"][0]["ok"], true);
  EXPECT_EQ(d["files"][1]["ok"], false);
  EXPECT_EQ(d["files"][1]["findings"][0]["offset"], 23);
  EXPECT_EQ(d["files"][1]["findings"][0]["code"], "logic-symbol");
}

TEST(CliInspect, OneFileWithoutCheck) {
  const run_result r = run_tool("inspect '" + sample_path("tv_sub1.bin") + "' '" +
                                sample_path("box_sub2.bin") + "'");
  EXPECT_NE(r.status, 0);
  // The request is refused before any report is printed, so the first file's report does not
  // appear either.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvane: inspect shows one file at a time; give --check to lint several\n");
}

}  // namespace
