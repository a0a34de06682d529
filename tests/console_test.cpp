// The console program, run as a child process with key codes on its standard input: arguments,
// prompts, key-code reading, both loops and the exact text they print.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "run_program.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

const std::string DOC_URL = TOLVANE_KEYCODE_DOC_URL;
const std::string FIRST_CMD_PROMPT =
    "please input valid key code (Key code could be referenced from " + DOC_URL + ") : \n";
const std::string FIRST_AC_PROMPT =
    "please input valid key code (key code could be referenced from " + DOC_URL + ") : \n";
const std::string PROMPT = "please input valid key code : \n";
const std::string REINPUT = "invalid number format, please re-input : ";
const std::string TV_CLOSE = "tv binary close\n";
const std::string AC_CLOSE = "ac binary close\n";

// Runs the program with args after its name and input as its whole standard input.
run_result run_console(const std::vector<std::string>& args, const std::string& input) {
  return run_program(TOLVANE_TEST_PROGRAM, args, input);
}

void expect_run(const run_result& r, int exit_status, const std::string& out) {
  EXPECT_EQ(r.status, exit_status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");  // the program writes nothing to standard error
}

// ---- command-typed mode ----

// The minimal sub-category 1 binary (cmd_minimal_desc): symbol 0 (900, 450) opens the frame,
// symbol 3 (50, 150) is a logical 1 and symbol 4 (50, 50) a logical 0; the frame is symbol 0,
// then the low four bits of the key's one-byte row, least significant bit first. Rows 0, 1 and
// 23 of category 2's 24 hold 0x05, 0x0A and 0x0F.
std::vector<uint8_t> tiny_cmd_binary() {
  return cmd_with([](cmd_binary_desc& d) {
    d.rows[1] = 0x0A;
    d.rows[23] = 0x0F;
  });
}
const std::string KEY_0 = "900, 450, 50, 150, 50, 50, 50, 150, 50, 50, ";     // row 0x05
const std::string KEY_1 = "900, 450, 50, 50, 50, 150, 50, 50, 50, 150, ";     // row 0x0A
const std::string ROW_ZERO = "900, 450, 50, 50, 50, 50, 50, 50, 50, 50, ";    // row 0x00
const std::string KEY_23 = "900, 450, 50, 150, 50, 150, 50, 150, 50, 150, ";  // row 0x0F

std::string cmd_decoded(const std::string& durations, int count) {
  return "remote_category = 2, KEY_CODE_MAX = 24\n\n === binary decoded : " +
         std::to_string(count) + "\n" + durations + "===\n";
}
const std::string CMD_REFUSED =
    "remote_category = 2, KEY_CODE_MAX = 24\nkey_code exceeded!\n\n === binary decoded : 0\n===\n";

std::string cmd_header(const std::string& path, int sub_cate) {
  return "decode " + path + " as command-typed binary in sub_cate " + std::to_string(sub_cate) +
         "\n";
}

TEST(ConsoleCommand, DecodesEachKeyUntil99) {
  const std::string path = write_binary("cmd", tiny_cmd_binary());
  const run_result r = run_console({"1", path, "1"}, "0\n1\n23\n99\n");
  expect_run(r, 0,
             cmd_header(path, 1) + FIRST_CMD_PROMPT + cmd_decoded(KEY_0, 10) + PROMPT +
                 cmd_decoded(KEY_1, 10) + PROMPT + cmd_decoded(KEY_23, 10) + PROMPT + TV_CLOSE);
}

// What follows the first prompt for a given standard input (the binary is tiny_cmd_binary()).
struct key_input_case {
  const char* name;
  const char* input;
  std::string after_first_prompt;
};

TEST(ConsoleCommand, KeyCodeReading) {
  const std::string path = write_binary("cmd", tiny_cmd_binary());
  const key_input_case cases[] = {
      {"leading zeros: 099 quits", "099\n0\n", TV_CLOSE},
      {"007 is key code 7", "007\n99\n", cmd_decoded(ROW_ZERO, 10) + PROMPT + TV_CLOSE},
      {"355 reaches the decoder as 99, is refused and does not quit", "355\n99\n",
       CMD_REFUSED + PROMPT + TV_CLOSE},
      {"256 decodes key code 0", "256\n99\n", cmd_decoded(KEY_0, 10) + PROMPT + TV_CLOSE},
      {"24 is refused", "24\n99\n", CMD_REFUSED + PROMPT + TV_CLOSE},
      {"2^32 + 99 wraps to 99 and quits", "4294967395\n0\n", TV_CLOSE},
      {"12ab is refused and the next token read", "12ab\n1\n99\n",
       REINPUT + cmd_decoded(KEY_1, 10) + PROMPT + TV_CLOSE},
      {"a sign is not a digit", "-1\n+1\n1\n99\n",
       REINPUT + REINPUT + cmd_decoded(KEY_1, 10) + PROMPT + TV_CLOSE},
      {"12 34 on one line: two key codes", "12 34\n99\n",
       cmd_decoded(ROW_ZERO, 10) + PROMPT + CMD_REFUSED + PROMPT + TV_CLOSE},
      {"no input at all", "", TV_CLOSE},
      {"input ends without 99", "0\n", cmd_decoded(KEY_0, 10) + PROMPT + TV_CLOSE},
      {"input ends without a line end", "1", cmd_decoded(KEY_1, 10) + PROMPT + TV_CLOSE},
      {"input ends while re-reading", "abc\n", REINPUT + TV_CLOSE},
  };
  for (const key_input_case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_run(run_console({"1", path, "1"}, c.input), 0,
               cmd_header(path, 1) + FIRST_CMD_PROMPT + c.after_first_prompt);
  }
}

// ---- command line ----

struct argument_case {
  const char* name;
  std::vector<std::string> args;
  int exit_status;
  std::string out;
};

TEST(ConsoleArguments, Table) {
  const std::string missing = temp_path("missing.bin");  // never created
  const std::string usage = std::string("usage: ") + TOLVANE_TEST_PROGRAM +
                            " [function] [file] [subcate]\n"
                            "[function] : 0 - decode for AC; 1 - decode for others\n"
                            "[file]     : the remote control binary file\n"
                            "[sub_cate]  : the sub_cate value from remote_index";
  const std::string cmd_missing =
      "file open failed\nfailed to open file : " + missing + "\n" + TV_CLOSE;
  const argument_case cases[] = {
      {"no arguments", {}, 255, usage},
      {"two arguments", {"1", missing}, 255, usage},
      {"four arguments", {"1", missing, "1", "1"}, 255, usage},
      {"function 0x counts as 0",
       {"0x", missing, "1"},
       0,
       "decode " + missing + " as status-typed binary\n\nfile open failed\n" + AC_CLOSE},
      {"function 10 counts as 1", {"10", missing, "1"}, 0, cmd_header(missing, 1) + cmd_missing},
      {"sub_cate 25 counts as 2", {"1", missing, "25"}, 0, cmd_header(missing, 2) + cmd_missing},
      {"sub_cate a is 49 and refused",
       {"1", missing, "a"},
       0,
       cmd_header(missing, 49) + "wrong remote sub category : 49\nfailed to open file : " +
           missing + "\n" + AC_CLOSE},  // refused before the kind of binary is set
      {"function 2", {"2", missing, "1"}, 0, "decode functionality not supported : 2\n"},
      {"function x", {"x", missing, "1"}, 0, "decode functionality not supported : x\n"},
  };
  for (const argument_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Key codes are never read on these paths; 0 would decode if one were.
    expect_run(run_console(c.args, "0\n0\n99\n"), c.exit_status, c.out);
  }
}

TEST(ConsoleArguments, CommandBinaryThatFailsToLoad) {
  const std::string path = write_binary("cmd_bad_magic", cmd_binary_builder()
                                                             .counts({1, 0, 0, 1, 1, 0, 0, 0})
                                                             .cycle(0, 900, 450)
                                                             .cycle(0, 50, 150)
                                                             .cycle(0, 50, 50)
                                                             .items({{1, 0, 0, 0}})
                                                             .magic("IRDA")
                                                             .rows(1, {0x05})
                                                             .build());
  expect_run(run_console({"1", path, "1"}, "0\n99\n"), 0,
             cmd_header(path, 1) + "parse irda binary failed\nfailed to open file : " + path +
                 "\n" + TV_CLOSE);
}

// ---- status-typed (air-conditioner) mode ----

// The smallest useful air conditioner (ac_base): 0 and 1 bits, a power table (power 0 writes
// 0xA5 into byte 0, power 1 writes 0xA4) and the default frame 0x00 0x5A. extra adds tags.
std::vector<uint8_t> tiny_ac_binary(const std::map<uint16_t, std::string>& extra = {}) {
  ac_binary_builder b = ac_base();
  for (const auto& [id, value] : extra) b.tag(id, value);
  return b.build();
}
const std::string TINY_AC_PARSE =
    "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\nAC parse done\n";

// The frame's bits, most significant first: 500, 900 for a 1 and 500, 500 for a 0; then the end
// mark 500.
std::string ac_pulses(const std::vector<uint8_t>& frame) {
  std::string s;
  for (uint8_t byte : frame)
    for (int bit = 7; bit >= 0; --bit) s += (byte >> bit) & 1 ? "500, 900, " : "500, 500, ";
  return s + "500, ";
}

struct ac_press {
  int key_code, power, mode, temp, speed, swing, change_wind_dir;
};

// The switch line, the decoder's lines and the durations of one decoded key code of the tiny
// binary, whose frame depends on power alone.
std::string ac_decoded(const ac_press& p, int count = 33) {
  const std::string fields = "power = " + std::to_string(p.power) +
                             ", mode = " + std::to_string(p.mode) +
                             ", temp = " + std::to_string(p.temp);
  std::string s = "switch AC to " + fields + ", speed = " + std::to_string(p.speed) +
                  ", swing = " + std::to_string(p.swing) +
                  ", change_wind_dir = " + std::to_string(p.change_wind_dir) +
                  ", with key_code = " + std::to_string(p.key_code) + "\n";
  s += "remote_category = 1, KEY_CODE_MAX = 14\n";
  s += "ac status is not null in decode core : power = " + std::to_string(p.power) +
       ", mode = " + std::to_string(p.mode) + ", temp = " + std::to_string(p.temp) +
       ", wind_dir = " + std::to_string(p.swing) + ", wind_speed = " + std::to_string(p.speed) +
       ", change_wind_direction = " + std::to_string(p.change_wind_dir) +
       ", key_code = " + std::to_string(p.key_code) + "\n";
  s += "\n === binary decoded : " + std::to_string(count) + "\n";
  if (count != 0) s += ac_pulses({uint8_t(p.power == 0 ? 0xA5 : 0xA4), 0x5A});
  return s + "\n";
}

std::string ac_header(const std::string& path) {
  return "decode " + path + " as status-typed binary\n";
}

// Feeds the key codes of presses one per line, then 99, and expects each press's state.
void expect_presses(const std::string& path, const std::vector<ac_press>& presses) {
  std::string input;
  std::string want = ac_header(path) + TINY_AC_PARSE + FIRST_AC_PROMPT;
  for (const ac_press& p : presses) {
    input += std::to_string(p.key_code) + "\n";
    want += ac_decoded(p) + PROMPT;
  }
  expect_run(run_console({"0", path, "1"}, input + "99\n"), 0, want + AC_CLOSE);
}

TEST(ConsoleAc, PulsesOfTheTinyFrame) {
  EXPECT_EQ(ac_pulses({0xA5, 0x5A}),
            "500, 900, 500, 500, 500, 900, 500, 500, 500, 500, 500, 900, 500, 500, 500, 900, "
            "500, 500, 500, 900, 500, 500, 500, 900, 500, 900, 500, 500, 500, 900, 500, 500, "
            "500, ");
}

TEST(ConsoleAc, KeysChangeTheStateThatIsDecoded) {
  const std::string path = write_binary("ac", tiny_ac_binary());
  expect_presses(path,
                 {
                     // key, power, mode, temp, speed, swing, change_wind_dir
                     {0, 1, 0, 4, 0, 0, 0},  // power 0 becomes 1
                     {0, 0, 0, 4, 0, 0, 0},  // and back
                     {1, 0, 1, 4, 0, 0, 0},  // mode steps modulo 5
                     {1, 0, 2, 4, 0, 0, 0},  {1, 0, 3, 4, 0, 0, 0},  {1, 0, 4, 4, 0, 0, 0},
                     {1, 0, 0, 4, 0, 0, 0},  {2, 0, 0, 5, 0, 0, 0},  // temperature up: 2 and 7
                     {7, 0, 0, 6, 0, 0, 0},  {3, 0, 0, 5, 0, 0, 0},  // temperature down: 3 and 8
                     {8, 0, 0, 4, 0, 0, 0},  {9, 0, 0, 4, 1, 0, 0},  // wind speed steps modulo 4
                     {9, 0, 0, 4, 2, 0, 0},  {9, 0, 0, 4, 3, 0, 0},  {9, 0, 0, 4, 0, 0, 0},
                     {11, 0, 0, 4, 0, 0, 0},  // wind_dir 0: no direction change
                     {10, 0, 0, 4, 0, 1, 0},  // wind_dir toggles
                     {11, 0, 0, 4, 0, 1, 1},  // wind_dir 1: change for this key code only
                     {9, 0, 0, 4, 1, 1, 0},  {10, 0, 0, 4, 1, 0, 0},
                 });
}

TEST(ConsoleAc, TemperatureStopsAtBothEnds) {
  const std::string path = write_binary("ac", tiny_ac_binary());
  std::vector<ac_press> presses;
  for (int temp = 5; temp <= 14; ++temp) presses.push_back({2, 0, 0, temp, 0, 0, 0});
  presses.push_back({2, 0, 0, 14, 0, 0, 0});  // already 14: the line and the decode still come
  presses.push_back({7, 0, 0, 14, 0, 0, 0});
  for (int temp = 13; temp >= 0; --temp) presses.push_back({temp % 2 ? 3 : 8, 0, 0, temp, 0, 0, 0});
  presses.push_back({3, 0, 0, 0, 0, 0, 0});
  presses.push_back({8, 0, 0, 0, 0, 0, 0});
  expect_presses(path, presses);
}

TEST(ConsoleAc, OtherKeyCodesPrintNothing) {
  const std::string path = write_binary("ac", tiny_ac_binary());
  // The first of them still gets the long prompt, every later one the short one; 2^32 - 1 wraps
  // to -1. The state is untouched: the closing key code 0 switches power on from the start.
  const run_result r =
      run_console({"0", path, "1"}, "5\n4\n6\n12\n13\n18\n98\n100\n4294967295\n0\n99\n");
  std::string want = ac_header(path) + TINY_AC_PARSE + FIRST_AC_PROMPT;
  for (int i = 0; i < 9; ++i) want += PROMPT;
  want += ac_decoded({0, 1, 0, 4, 0, 0, 0}) + PROMPT + AC_CLOSE;
  expect_run(r, 0, want);
}

TEST(ConsoleAc, QueriesAnswerWithoutDecoding) {
  // Mode 1 has a fixed temperature (no range: 255, 255), mode 2 bans wind speeds 0 and 3.
  const std::string path = write_binary(
      "ac_limits", tiny_ac_binary({{AC_TAG_MODE_LIMIT_1, "T"}, {AC_TAG_MODE_LIMIT_2, "S&0,3"}}));
  const run_result r = run_console({"0", path, "1"}, "14\n15\n16\n17\n1\n16\n1\n15\n99\n");
  expect_run(r, 0,
             ac_header(path) +
                 "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\n"
                 "tag(42).len = 1\ntag(43).len = 5\nAC parse done\n" +
                 FIRST_AC_PROMPT + "supported mode = 1F\n" + PROMPT +
                 "supported wind speed in 0 = 0F\n" + PROMPT +
                 "supported temperature range in mode 0 = 0, 14\n" + PROMPT +
                 "supported swing type = 01\n" + PROMPT + ac_decoded({1, 0, 1, 4, 0, 0, 0}) +
                 PROMPT + "supported temperature range in mode 1 = -1, -1\n" + PROMPT +
                 ac_decoded({1, 0, 2, 4, 0, 0, 0}) + PROMPT + "supported wind speed in 2 = 06\n" +
                 PROMPT + AC_CLOSE);
}

TEST(ConsoleAc, RefusedPressPrintsCountZero) {
  // Mode 0 is disabled: with power 0 nothing is sent; power 1 sends the power setting alone.
  const std::string path = write_binary("ac_na", tiny_ac_binary({{AC_TAG_MODE_LIMIT_0, "NA"}}));
  const run_result r = run_console({"0", path, "1"}, "9\n0\n99\n");
  expect_run(r, 0,
             ac_header(path) +
                 "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\ntag(22).len = 6\n"
                 "tag(41).len = 2\nAC parse done\n" +
                 FIRST_AC_PROMPT + ac_decoded({9, 0, 0, 4, 1, 0, 0}, 0) + PROMPT +
                 ac_decoded({0, 1, 0, 4, 1, 0, 0}) + PROMPT + AC_CLOSE);
}

TEST(ConsoleAc, EndOfInputEndsTheLoop) {
  const std::string path = write_binary("ac", tiny_ac_binary());
  const std::string start = ac_header(path) + TINY_AC_PARSE + FIRST_AC_PROMPT;
  expect_run(run_console({"0", path, "1"}, ""), 0, start + AC_CLOSE);
  expect_run(run_console({"0", path, "1"}, "0\n"), 0,
             start + ac_decoded({0, 1, 0, 4, 0, 0, 0}) + PROMPT + AC_CLOSE);
  expect_run(run_console({"0", path, "1"}, "zz"), 0, start + REINPUT + AC_CLOSE);
}

TEST(ConsoleAc, BinaryThatFailsToLoad) {
  // A directory count other than 29 is refused before anything is printed.
  const std::string path = write_binary(
      "ac_count", ac_binary_builder().tag(AC_TAG_DEFAULT_CODE, "02005A").tag_count(28).build());
  expect_run(run_console({"0", path, "1"}, "0\n99\n"), 0, ac_header(path) + AC_CLOSE);
}

// ---- the key-code page that the first prompt names ----

TEST(ConsoleKeyCodePage, ListsEveryCategoryWithItsKeyCount) {
  const std::string page = read_text(std::string(TOLVANE_SOURCE_DIR) + "/docs/key-codes.md");
  ASSERT_FALSE(page.empty());
  for (uint8_t category = 1; category <= 14; ++category) {
    SCOPED_TRACE(int(category));
    const int keys = dec_key_code_max(category);
    const std::string row_start = "\n| " + std::to_string(category) + " | ";
    const size_t row = page.find(row_start);
    ASSERT_NE(row, std::string::npos);
    const std::string line = page.substr(row + 1, page.find('\n', row + 1) - row - 1);
    EXPECT_NE(
        line.find("0 to " + std::to_string(keys - 1) + " (" + std::to_string(keys) + " key codes)"),
        std::string::npos)
        << line;
  }
  // The default address is the page's place in the source tree.
  if (DOC_URL.find("://") == std::string::npos && DOC_URL.front() != '/') {
    EXPECT_EQ(read_text(std::string(TOLVANE_SOURCE_DIR) + "/" + DOC_URL), page);
  }
}

}  // namespace
