// `tolvane decode` run as a process: option parsing, the category guess, several presses in one
// run, and standard output holding nothing but the encoded presses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "run_program.h"
#include "test_files.h"

namespace {

std::string sample(const std::string& name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name;
}

// Runs `tolvane decode ARGS...` with standard output and standard error captured apart.
run_result run_decode(const std::vector<std::string>& args) {
  std::vector<std::string> all{"decode"};
  all.insert(all.end(), args.begin(), args.end());
  return run_tool_args(all);
}

// What the library gives for a run of presses in one silent context.
std::vector<std::vector<uint16_t>> library_presses(const std::string& name, uint8_t category,
                                                   uint8_t sub_cate,
                                                   const std::vector<uint8_t>& keys,
                                                   const ac_status* st) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<std::vector<uint16_t>> out;
  if (tolvane_open_file(ctx, category, sub_cate, sample(name).c_str()) == 0) {
    for (uint8_t k : keys) {
      std::vector<uint16_t> ir(IR_TIME_CAPACITY);
      ir.resize(tolvane_decode(ctx, k, ir.data(), st));
      out.push_back(ir);
    }
  }
  tolvane_ctx_free(ctx);
  return out;
}

// The 13 bytes of an ac_sample.bin frame: a 9000/4500 lead-in, then each bit a 560 mark and a
// 560 (0) or 1690 (1) space, least significant bit first.
std::vector<uint8_t> ac_sample_frame(const std::vector<uint16_t>& d) {
  std::vector<uint8_t> frame(13, 0);
  for (size_t bit = 0; bit < 104 && 3 + 2 * bit < d.size(); ++bit)
    if (d[3 + 2 * bit] > 1000) frame[bit / 8] = uint8_t(frame[bit / 8] | 1 << (bit % 8));
  return frame;
}

size_t line_count(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// A refusal: non-zero status, nothing on standard output, one "tolvane: " line on standard error.
void expect_refused(const run_result& r, const std::string& mentions) {
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(line_count(r.err), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("tolvane: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
}

TEST(DecodeCommand, StandardOutputHoldsOnlyTheEncodedPresses) {
  const auto tv = library_presses("tv_sub1.bin", 2, 1, {0, 5}, nullptr);
  ASSERT_EQ(tv.size(), 2u);
  struct format_case {
    std::string format, want;
  };
  const cli::conversion conv;
  const format_case cases[] = {
      {"raw", cli::encode_raw(tv[0]) + "\n" + cli::encode_raw(tv[1]) + "\n"},
      {"pronto", cli::encode_pronto(tv[0], conv) + "\n" + cli::encode_pronto(tv[1], conv) + "\n"},
      {"broadlink",
       cli::encode_broadlink(tv[0], conv) + "\n" + cli::encode_broadlink(tv[1], conv) + "\n"},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.format);
    const run_result r =
        run_decode({sample("tv_sub1.bin"), "--key", "0", "--key", "5", "--format", c.format});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
  // The default format is raw; an air conditioner's press is just as quiet.
  ac_status st{};
  st.temp = 8;  // the default 24 degrees
  const auto ac = library_presses("ac_sample.bin", 1, 1, {AC_KEY_POWER}, &st);
  const run_result r = run_decode({sample("ac_sample.bin"), "--key", "power"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, cli::encode_raw(ac.at(0)) + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(DecodeCommand, LircAndJsonFromTheProgram) {
  const auto tv = library_presses("tv_sub1.bin", 2, 1, {0}, nullptr);
  const run_result lirc =
      run_decode({sample("tv_sub1.bin"), "--key", "0", "--format", "lirc", "--carrier", "36000"});
  EXPECT_EQ(lirc.status, 0);
  const auto remote = cli::decode_lirc(lirc.out);
  ASSERT_TRUE(remote) << lirc.out;
  EXPECT_EQ(remote->name, "tv_sub1");
  EXPECT_EQ(remote->frequency, 36000u);
  ASSERT_EQ(remote->codes.size(), 1u);
  EXPECT_EQ(remote->codes[0].name, "power");  // named by the sample's card
  EXPECT_EQ(remote->codes[0].durations_us, std::vector<uint32_t>(tv[0].begin(), tv[0].end()));
  const run_result unnamed =
      run_decode({sample("tv_sub1.bin"), "--no-card", "--key", "0", "--format", "lirc"});
  const auto plain = cli::decode_lirc(unnamed.out);
  ASSERT_TRUE(plain) << unnamed.out;
  EXPECT_EQ(plain->codes[0].name, "key_0");

  const run_result json = run_decode({sample("tv_sub1.bin"), "--key", "0", "--format", "json"});
  EXPECT_EQ(json.status, 0);
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["key"], 0);
  EXPECT_TRUE(doc["state"].is_null());
  EXPECT_EQ(doc["durations"].get<std::vector<uint16_t>>(), tv[0]);
}

TEST(DecodeCommand, NamesAndNumbersGiveTheSameState) {
  struct pair_case {
    std::vector<std::string> by_name, by_number;
    const char* field;
    nlohmann::json want;
  };
  const pair_case cases[] = {
      {{"--power", "off"}, {"--power", "1"}, "power", "off"},
      {{"--power", "on"}, {"--power", "0"}, "power", "on"},
      {{"--mode", "heat"}, {"--mode", "1"}, "mode", "heat"},
      {{"--mode", "dry"}, {"--mode", "4"}, "mode", "dry"},
      {{"--fan", "high"}, {"--fan", "3"}, "fan", "high"},
      {{"--temp", "30"}, {"--temp", "30"}, "temp", 30},
      {{"--key", "fan"}, {"--key", "9"}, "fan", "auto"},
      {{"--key", "temp-down"}, {"--key", "3"}, "temp", 24},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.by_name[0] + " " + c.by_name[1]);
    std::vector<std::string> a = {sample("ac_sample.bin"), "--format", "json"};
    std::vector<std::string> b = a;
    if (c.by_name[0] != "--key") {
      a.insert(a.end(), {"--key", "power"});
      b.insert(b.end(), {"--key", "power"});
    }
    a.insert(a.end(), c.by_name.begin(), c.by_name.end());
    b.insert(b.end(), c.by_number.begin(), c.by_number.end());
    const run_result ra = run_decode(a), rb = run_decode(b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(ra.out, rb.out);
    EXPECT_EQ(nlohmann::json::parse(ra.out)["state"][c.field], c.want);
  }
  // Power off is the decoder's 1: the frame carries the power-off byte (byte 9 = 00).
  const run_result off = run_decode({sample("ac_sample.bin"), "--key", "power", "--power", "off"});
  const auto d = cli::decode_raw(off.out.substr(0, off.out.size() - 1));
  ASSERT_TRUE(d);
  EXPECT_EQ(ac_sample_frame(*d)[9], 0x00);
}

TEST(DecodeCommand, OutOfRangeValuesAreRefused) {
  struct refusal {
    std::vector<std::string> args;
    const char* mentions;
  };
  const std::string ac = sample("ac_sample.bin"), tv = sample("tv_sub1.bin");
  const refusal cases[] = {
      {{ac, "--key", "0", "--temp", "15"}, "--temp"},
      {{ac, "--key", "0", "--temp", "31"}, "--temp"},
      {{ac, "--key", "0", "--mode", "5"}, "--mode"},
      {{ac, "--key", "0", "--mode", "cold"}, "--mode"},
      {{ac, "--key", "0", "--fan", "4"}, "--fan"},
      {{ac, "--key", "0", "--power", "2"}, "--power"},
      // The frame does not carry the wind direction, so there is no option for it: the keys
      // pressed set it. Whatever the value, the refusal says so.
      {{ac, "--key", "0", "--swing", "off"}, "--swing is not an option"},
      {{ac, "--key", "0", "--swing", "on"}, "--key wind-fix"},
      {{tv, "--key", "0", "--swing", "off"}, "--swing is not an option"},
      {{ac, "--key", "14"}, "key 14"},
      {{ac, "--key", "louder"}, "louder"},
      {{tv, "--key", "24"}, "key 24"},
      {{tv, "--key", "louder"}, "louder"},
      {{tv, "--key", "0", "--temp", "20"}, "air conditioners"},
      {{tv, "--key", "0", "--format", "xml"}, "--format"},
      {{tv, "--key", "0", "--carrier", "9999"}, "--carrier"},
      {{tv, "--key", "0", "--unit-us", "0"}, "--unit-us"},
      {{tv, "--key", "0", "--format", "pronto", "--unit-us", "1000"}, "Pronto"},
      {{tv}, "--key"},
      {{tv, "--key", "0", "1"}, "not expected"},  // one value per --key
  };
  for (const refusal& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    expect_refused(run_decode(c.args), c.mentions);
  }
}

TEST(DecodeCommand, CategoryGuessedOrAnError) {
  // Both command-typed layouts are told apart without --category or --sub-cate.
  const auto box = library_presses("box_sub2.bin", 2, 2, {3}, nullptr);
  const run_result r = run_decode({sample("box_sub2.bin"), "--key", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, cli::encode_raw(box.at(0)) + "\n");

  const std::string junk = temp_path("junk.bin");
  {
    std::ofstream out(junk, std::ios::binary);
    out << std::string(80, 'x');
  }
  expect_refused(run_decode({junk, "--key", "0"}), "cannot tell the kind of binary");
  // Told the category, the decoder itself refuses the bytes.
  expect_refused(run_decode({junk, "--key", "0", "--category", "2", "--sub-cate", "1"}),
                 "refused the binary");
  // An air conditioner named as a command-typed remote is refused too.
  expect_refused(
      run_decode({sample("ac_sample.bin"), "--key", "0", "--category", "2", "--sub-cate", "1"}),
      "refused the binary");
  std::remove(junk.c_str());
}

TEST(DecodeCommand, WindFixPressesStepThroughThePositions) {
  // ac_sample.bin has four wind-direction entries (byte 2): E0 swinging, then the fixed
  // positions 20, 40 and 60. Each wind-fix press steps on, a swing press selects swinging, and
  // the next wind-fix press goes on from the last fixed position; other keys keep it.
  const run_result r = run_decode({sample("ac_sample.bin"), "--key", "wind-fix", "--key",
                                   "wind-fix", "--key", "swing", "--key", "11", "--key", "wind-fix",
                                   "--key", "wind-fix", "--key", "power"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<uint8_t> vane;
  std::vector<std::vector<uint16_t>> frames;
  for (std::string line; std::getline(lines, line);) {
    const auto d = cli::decode_raw(line);
    ASSERT_TRUE(d) << line;
    frames.push_back(*d);
    vane.push_back(ac_sample_frame(*d)[2]);
  }
  EXPECT_EQ(vane, (std::vector<uint8_t>{0x20, 0x40, 0xE0, 0x60, 0x20, 0x40, 0x40}));
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[3]);
  EXPECT_EQ(frames[0], frames[4]);  // the positions cycle: 1, 2, 3, 1, ...
}

TEST(DecodeCommand, TogglesAlternateAcrossPresses) {
  // box_sub2.bin's toggle symbol sends its first cycle on one press and its second on the next.
  const auto lib = library_presses("box_sub2.bin", 2, 2, {0, 0}, nullptr);
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_NE(lib[0], lib[1]);
  const run_result r = run_decode({sample("box_sub2.bin"), "--key", "0", "--key", "0"});
  EXPECT_EQ(r.out, cli::encode_raw(lib[0]) + "\n" + cli::encode_raw(lib[1]) + "\n");
}

TEST(DecodeCommand, APressWithoutDurationsIsAnError) {
  // Key code 4 has no air-conditioner function: the decoder yields nothing.
  expect_refused(run_decode({sample("ac_sample.bin"), "--key", "power", "--key", "4"}),
                 "key 4 yields no durations");
  // Fan mode has no automatic speed in this binary: the fan key fails, named by its name.
  expect_refused(run_decode({sample("ac_sample.bin"), "--key", "fan", "--mode", "fan"}),
                 "key fan yields no durations");
  // With --verbose the decoder's diagnostics go to standard error, still nothing to stdout.
  const run_result v = run_decode({sample("ac_sample.bin"), "--key", "4", "--verbose"});
  EXPECT_NE(v.status, 0);
  EXPECT_EQ(v.out, "");
  EXPECT_NE(v.err.find("AC parse done"), std::string::npos) << v.err;
  EXPECT_NE(v.err.find("unsupported key_code"), std::string::npos) << v.err;
  EXPECT_NE(v.err.find("tolvane: key 4 yields no durations"), std::string::npos) << v.err;
}

TEST(DecodeCommand, VerboseSendsChatterToStandardErrorOnly) {
  const auto tv = library_presses("tv_sub1.bin", 2, 1, {0}, nullptr);
  const run_result r = run_decode({sample("tv_sub1.bin"), "--key", "0", "--verbose"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, cli::encode_raw(tv[0]) + "\n");
  EXPECT_NE(r.err.find("remote_category = 2"), std::string::npos) << r.err;
}

}  // namespace
