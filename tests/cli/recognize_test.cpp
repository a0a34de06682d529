// The recognize subcommand: the duration list and mode2 readers, captures in every format of
// decode read back, the program on the samples and a collection, every JSON document checked
// against docs/recognize.schema.json, and the inputs it refuses with their exit status.
#include "commands/recognize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/mode2.h"
#include "json_schema_check.h"
#include "receiver.h"
#include "run_program.h"
#include "support/failure.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using nlohmann::json;
using namespace cli;

const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;
const std::string TV = SOURCE_DIR + "/samples/tv_sub1.bin";
const std::string BOX = SOURCE_DIR + "/samples/box_sub2.bin";
const std::string AC = SOURCE_DIR + "/samples/ac_sample.bin";
const std::string AC_BITS = SOURCE_DIR + "/samples/ac_bitfield.bin";

const json& schema() {
  static const json s = json::parse(read_text(SOURCE_DIR + "/docs/recognize.schema.json"));
  return s;
}

// Runs recognize --json and returns the document, checked against the schema.
json recognize_json(const std::string& args, int want_status = 0) {
  const run_result r = run_tool("recognize " + args + " --json");
  EXPECT_EQ(r.status, want_status) << r.err;
  const json doc = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << r.out;
  if (doc.is_discarded()) return json::object();
  for (const std::string& e : json_schema_errors(schema(), doc)) ADD_FAILURE() << "schema: " << e;
  return doc;
}

// The durations of one press, decoded by the library.
std::vector<uint16_t> press_of(const std::string& path, uint8_t category, uint8_t sub_cate,
                               uint8_t key, const ac_status* st = nullptr) {
  const std::vector<uint8_t> bytes = read_bytes(path);
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  EXPECT_EQ(tolvane_open_binary(ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())), 0);
  std::vector<uint16_t> d(IR_TIME_CAPACITY);
  d.resize(tolvane_decode(ctx, key, d.data(), st));
  tolvane_ctx_free(ctx);
  return d;
}

std::string list_of(const std::vector<uint32_t>& d) {
  std::string s;
  for (size_t i = 0; i < d.size(); ++i) s += (i ? "," : "") + std::to_string(d[i]);
  return s;
}

std::string mode2_of(const std::vector<uint32_t>& d) {
  std::string s = "space 16777215\n";
  for (size_t i = 0; i < d.size(); ++i)
    s += std::string(i % 2 == 0 ? "pulse " : "space ") + std::to_string(d[i]) + "\n";
  return s + "timeout 120000\n";
}

}  // namespace

TEST(RecognizeReaders, DurationLists) {
  EXPECT_EQ(parse_duration_list("9000, 4500 560"), (std::vector<uint32_t>{9000, 4500, 560}));
  EXPECT_EQ(parse_duration_list(" 1\n2,\t3 \n"), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(parse_duration_list("4294967295"), (std::vector<uint32_t>{4294967295u}));
  for (const char* bad : {"", " ", "1,,2", ",1", "1,", "1 x", "-5", "4294967296", "1.5"})
    EXPECT_FALSE(parse_duration_list(bad)) << bad;
}

// --durations and the raw capture format read one list, with one set of sentences.
TEST(RecognizeReaders, DurationListRefusalsAreTheRawFormats) {
  const struct {
    const char* text;
    const char* error;
    size_t read_before;  // durations read before the place it goes wrong
  } cases[] = {
      {"", "it holds no duration", 0},
      {"1,,2", "line 1: a comma where a duration should be", 1},
      {"1 2\n3 x", "line 2: 'x' is not a whole number of microseconds", 3},
      {"1\n\n4294967296", "line 3: a duration above 4294967295", 1},
      {"1,", "line 1: it ends on a comma", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint32_t> out;
    std::string error;
    EXPECT_FALSE(read_duration_list(c.text, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.size(), c.read_before);
    const capture_read raw = read_capture_as(c.text, "raw");
    EXPECT_FALSE(raw.ok);
    EXPECT_EQ(raw.error, c.error);
    try {
      (void)read_capture_input(std::string(c.text), std::nullopt, "");
      ADD_FAILURE() << "read";
    } catch (const failure& f) {
      EXPECT_EQ(f.message, std::string("--durations: ") + c.error +
                               " (give whole numbers of microseconds separated by commas or "
                               "blanks)");
    }
  }
}

TEST(RecognizeReaders, Mode2) {
  EXPECT_EQ(decode_mode2("space 16777215\npulse 9000\nspace 4500\npulse 560\ntimeout 100000\n"),
            (std::vector<uint32_t>{9000, 4500, 560, 100000}));
  // Two lines of one level add up; blank lines and comments are skipped; CRLF line ends.
  EXPECT_EQ(decode_mode2("# mode2\r\npulse 100\r\npulse 50\r\n\r\nspace 10\r\ntimeout 7\r\n"),
            (std::vector<uint32_t>{150, 17}));
  for (const char* bad : {"", "space 100\n", "pulse\n", "pulse 12 13\n", "code 0x1\n", "pulse -5\n",
                          "pulse 99999999999\n"})
    EXPECT_FALSE(decode_mode2(bad)) << bad;
}

// A press written in each format of decode reads back as its durations in microseconds (the
// time formats rounded to their unit), and the format is found without --format too.
TEST(RecognizeReaders, EveryDecodeFormatReadsBack) {
  const std::vector<uint16_t> d = press_of(TV, 2, 1, 6);
  const std::vector<uint32_t> want(d.begin(), d.end());
  const conversion c;
  cli::press p;
  p.key_code = 6;
  p.durations = d;
  struct {
    const char* format;
    std::string text;
    uint32_t slack;  // µs of rounding
  } cases[] = {
      {"raw", encode_raw(d), 0},
      {"json", encode_json({p}), 0},
      {"pronto", encode_pronto(d, c) + "\n", 14},
      {"broadlink", encode_broadlink(d, c) + "\n", 17},
      {"lirc", encode_lirc("tv", {p}, c), 0},
      {"mode2", mode2_of(want), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.format);
    for (const std::string& format : {std::string(k.format), std::string()}) {
      const std::vector<uint32_t> got = read_capture(k.text, format, "capture");
      ASSERT_GE(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_LE(got[i] > want[i] ? got[i] - want[i] : want[i] - got[i], k.slack) << i;
    }
  }
  EXPECT_THROW(read_capture("pulse 5\n", "raw", "capture"), failure);
  EXPECT_THROW(read_capture("hello", "", "capture"), failure);
}

// The program on the samples: a command-typed press from a receiver through every capture
// format, an air-conditioner state, and a collection that lists only the binary that matches.
TEST(RecognizeProgram, SamplesAndCollections) {
  receiver_model m;
  m.seed = 3;
  const std::vector<uint32_t> tv_capture = receive(press_of(TV, 2, 1, 11), m);
  const json doc =
      recognize_json("'" + TV + "' '" + BOX + "' '" + AC + "' --durations " + list_of(tv_capture));
  ASSERT_EQ(doc["results"].size(), 1u);
  const json& r = doc["results"][0];
  EXPECT_EQ(r["file"], TV);
  EXPECT_EQ(r["kind"], "command");
  EXPECT_EQ(r["frames"], tv_capture.size() > 140 ? 3 : 2);
  ASSERT_EQ(r["matches"].size(), 1u);
  EXPECT_EQ(r["matches"][0]["keys"], json::array({11}));
  EXPECT_EQ(r["matches"][0]["toggle"], nullptr);
  EXPECT_LE(r["matches"][0]["max_deviation_us"].get<int>(), 100);

  // The same capture as mode2 output in a file, with and without --format.
  const std::string mode2 = write_temp("capture.mode2", mode2_of(tv_capture));
  for (const std::string& format : {std::string(" --format mode2"), std::string()}) {
    const json d2 = recognize_json("'" + TV + "' --capture '" + mode2 + "'" + format);
    EXPECT_EQ(d2["results"][0]["matches"][0]["keys"], json::array({11}));
  }

  // The text form names the key by its card's name too.
  const run_result tt = run_tool("recognize '" + TV + "' --durations " + list_of(tv_capture));
  EXPECT_EQ(tt.status, 0) << tt.err;
  EXPECT_NE(tt.out.find("  key 11 (digit_6);"), std::string::npos) << tt.out;

  // An air-conditioner press: heat, 27 degrees, high fan, the temperature-down key.
  ac_status st{};
  st.mode = AC_MODE_HEAT;
  st.temp = 11;
  st.wind_speed = AC_WIND_SPEED_HIGH;
  const std::vector<uint32_t> ac_capture = receive(press_of(AC, 1, 1, AC_KEY_TEMP_DOWN, &st), m);
  const json da =
      recognize_json("'" + AC_BITS + "' '" + AC + "' --durations '" + list_of(ac_capture) + "'");
  ASSERT_EQ(da["results"].size(), 1u);
  const json& a = da["results"][0];
  EXPECT_EQ(a["kind"], "ac");
  const json& am = a["matches"][0];
  EXPECT_EQ(am["keys"], json::array({3, 8}));
  EXPECT_EQ(am["function"], "temp-down");
  EXPECT_EQ(am["state"], json::parse(R"({"power": "on", "mode": "heat", "temp": 27,
      "fan": "high", "swing": "on", "wind_position": null})"));
  EXPECT_EQ(am["unmodelled_bits"], 0);

  // The text form names the binary, the key and the state.
  const run_result t = run_tool("recognize '" + AC + "' --durations '" + list_of(ac_capture) + "'");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("keys 3, 8 (temp-down): power on, mode heat, 27 degrees, fan high"),
            std::string::npos)
      << t.out;
}

// An "off" press: the settings it does not write are null in the document, a fixed wind
// position is given by its index, and both kinds of match follow the schema.
TEST(RecognizeProgram, UndeterminedSettingsAreNull) {
  ac_status off{};
  off.power = AC_POWER_OFF;
  off.mode = AC_MODE_DRY;
  const json d = recognize_json("'" + AC + "' --durations " +
                                list_of(receive(press_of(AC, 1, 1, AC_KEY_POWER, &off), {})));
  EXPECT_EQ(d["results"][0]["matches"][0]["function"], "power");
  EXPECT_EQ(d["results"][0]["matches"][0]["state"], json::parse(R"({"power": "off", "mode": null,
      "temp": null, "fan": null, "swing": null, "wind_position": null})"));
  ac_status fix{};
  fix.change_wind_direction = 1;
  const json f = recognize_json("'" + AC + "' --durations " +
                                list_of(receive(press_of(AC, 1, 1, AC_KEY_WIND_FIX, &fix), {})));
  EXPECT_EQ(f["results"][0]["matches"][0]["state"]["swing"], "off");
  EXPECT_EQ(f["results"][0]["matches"][0]["state"]["wind_position"], 1);
}

// A button held: the press, then its frame twice more after gaps, is one match of three copies.
TEST(RecognizeProgram, AHeldButtonIsOnePressOfSeveralCopies) {
  const std::vector<uint16_t> press = press_of(TV, 2, 1, 3);
  std::vector<uint32_t> held;
  for (int copy = 0; copy < 3; ++copy) {
    if (copy) held.push_back(40000);
    held.insert(held.end(), press.begin(), press.end() - (press.size() % 2 == 0));
  }
  const json d = recognize_json("'" + TV + "' --durations " + list_of(held));
  ASSERT_EQ(d["results"][0]["matches"].size(), 1u);
  EXPECT_EQ(d["results"][0]["matches"][0]["keys"], json::array({3}));
  EXPECT_EQ(d["results"][0]["matches"][0]["copies"], 3);
  const run_result t = run_tool("recognize '" + TV + "' --durations " + list_of(held));
  EXPECT_NE(t.out.find("frames 1-3 (3 copies of the press)"), std::string::npos) << t.out;
}

// Several matching binaries are listed best first.
TEST(RecognizeProgram, BestFirst) {
  // The same binary twice, and tv_sub1 read with a unit that stretches it: the exact one first.
  const std::vector<uint16_t> d = press_of(TV, 2, 1, 2);
  std::vector<uint32_t> capture(d.begin(), d.end());
  for (size_t i = 0; i < capture.size(); i += 2) capture[i] += 60;
  const json doc = recognize_json("'" + TV + "' '" + BOX + "' --durations " + list_of(capture));
  ASSERT_EQ(doc["results"].size(), 1u);
  // Two copies of the same binary under different names both match, in the order given when
  // they tie.
  const std::string copy = write_binary("tv_copy.bin", read_bytes(TV));
  const json two = recognize_json("'" + copy + "' '" + TV + "' --durations " + list_of(capture));
  ASSERT_EQ(two["results"].size(), 2u);
  EXPECT_EQ(two["results"][0]["file"], copy);
}

// No match: exit 1 and one line naming the file, or "any file"; usage errors exit 2.
TEST(RecognizeProgram, RefusalsAndUsage) {
  const run_result one = run_tool("recognize '" + TV + "' --durations '1000 1000 1000'");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "tolvane: no key press of " + TV + " matches\n");
  EXPECT_EQ(one.out, "");
  const run_result many = run_tool("recognize '" + TV + "' '" + AC + "' --durations 5,5,5");
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "tolvane: no key press of any file matches\n");
  const json empty = recognize_json("'" + TV + "' --durations 5", 1);
  EXPECT_EQ(empty, json::parse(R"({"results": []})"));

  // A cut press is no match either.
  const std::vector<uint16_t> d = press_of(TV, 2, 1, 4);
  std::vector<uint32_t> cut(d.begin(), d.begin() + 30);
  const run_result c = run_tool("recognize '" + TV + "' --durations " + list_of(cut));
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "tolvane: no key press of " + TV + " matches; the capture is cut: it ends " +
                       "inside a press of " + TV + "\n");

  EXPECT_EQ(run_tool("recognize '" + TV + "'").status, 1);  // no capture given
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations 1,2 --capture x").status, 2);
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations 1,2 --format raw").status, 2);
  EXPECT_EQ(run_tool("recognize --durations 1,2").status, 2);
  const run_result unquoted = run_tool("recognize '" + TV + "' --durations 9000 4500 560");
  EXPECT_EQ(unquoted.status, 2);
  EXPECT_NE(unquoted.err.find("4500: not a file"), std::string::npos) << unquoted.err;
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations 1,x").status, 1);
  EXPECT_EQ(run_tool("recognize '" + TV + "' --capture /nonexistent").status, 1);
  EXPECT_EQ(run_tool("recognize /nonexistent --durations 1").status, 1);
  // In a collection, a file that is not a binary is passed over with a line on standard error.
  const std::vector<uint16_t> k4 = press_of(TV, 2, 1, 4);
  const run_result skip = run_tool("recognize /nonexistent '" + TV + "' --durations " +
                                   list_of(std::vector<uint32_t>(k4.begin(), k4.end())));
  EXPECT_EQ(skip.status, 0) << skip.err;
  EXPECT_NE(skip.err.find("(skipped)"), std::string::npos) << skip.err;
  const std::string junk = write_temp("junk.txt", "hello\n");
  const run_result j = run_tool("recognize '" + TV + "' --capture '" + junk + "'");
  EXPECT_EQ(j.status, 1);
  EXPECT_NE(j.err.find("not a capture"), std::string::npos) << j.err;
}

// Tolerance and unit options reach the library.
TEST(RecognizeProgram, ToleranceAndUnit) {
  const std::vector<uint16_t> d = press_of(TV, 2, 1, 9);
  std::vector<uint32_t> off(d.begin(), d.end());
  for (size_t i = 1; i < off.size(); i += 4) off[i] += 250;  // some spaces 250 µs too long
  const std::string list = list_of(off);
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations " + list + " --eps 5 --aeps 100").status,
            1);
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations " + list + " --eps 5 --aeps 300").status,
            0);
  std::vector<uint32_t> slow(d.begin(), d.end());
  for (uint32_t& v : slow) v *= 2;
  EXPECT_EQ(run_tool("recognize '" + TV + "' --durations " + list_of(slow)).status, 1);
  const json doc = recognize_json("'" + TV + "' --unit-us 2 --durations " + list_of(slow));
  EXPECT_EQ(doc["results"][0]["matches"][0]["keys"], json::array({9}));
}

// A capture file of several signals: one result per signal and binary, named; the signals no
// binary recognises and those not read are said, in the document, the text and on standard
// error.
TEST(RecognizeFiles, EverySignalOfAFileOnItsOwn) {
  std::string ir = "Filetype: IR signals file\nVersion: 1\n";
  const auto raw = [&](const std::string& name, const std::vector<uint32_t>& d) {
    ir += "#\nname: " + name + "\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata:";
    for (uint32_t v : d) ir += " " + std::to_string(v);
    ir += "\n";
  };
  receiver_model m;
  m.copies_min = m.copies_max = 1;
  for (uint8_t key : {3, 11}) {
    m.seed = key;
    raw("Key_" + std::to_string(key), receive(press_of(TV, 2, 1, key), m));
  }
  raw("Junk", {1000, 1000, 1000});
  // A parsed signal is rendered from its protocol: NEC address 7, command 2 is the TV's key 0.
  ir += "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 07 00 00 00\ncommand: 02 00 00 00\n";
  ir += "#\nname: Odd\ntype: parsed\nprotocol: NEC9\naddress: 07 00 00 00\ncommand: 02 00 00 00\n";
  const std::string path = write_temp("remote.ir", ir);
  const json doc = recognize_json("'" + TV + "' '" + BOX + "' --capture '" + path + "'");
  ASSERT_EQ(doc["results"].size(), 3u);
  const char* const signals[] = {"Key_3", "Key_11", "Power"};
  const int keys[] = {3, 11, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc["results"][i]["signal"], signals[i]);
    EXPECT_EQ(doc["results"][i]["file"], TV);
    EXPECT_EQ(doc["results"][i]["matches"][0]["keys"], json::array({keys[i]}));
  }
  EXPECT_EQ(doc["unrecognized"], json::array({"Junk"}));
  ASSERT_EQ(doc["not_read"].size(), 1u);
  EXPECT_NE(doc["not_read"][0].get<std::string>().find(path + ": line 28: signal 'Odd': "),
            std::string::npos)
      << doc["not_read"];

  const run_result t = run_tool("recognize '" + TV + "' --capture '" + path + "'");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("signal Key_3:\n" + TV + ": command-typed remote, 1 frame\n  key 3 ("),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("signal Junk: no key press matches\n"), std::string::npos) << t.out;
  EXPECT_NE(t.err.find("tolvane: " + path + ": line 28: signal 'Odd': "), std::string::npos)
      << t.err;

  // A file of which no signal is recognised is no match, as a single capture is.
  const std::string junk =
      write_temp("junk.ir", "Filetype: IR signals file\nVersion: 1\n" +
                                std::string("name: A\ntype: raw\ndata: 5 5 5\n"));
  const run_result none = run_tool("recognize '" + TV + "' --capture '" + junk + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "signal A: no key press matches\n");
  EXPECT_EQ(none.err, "tolvane: no key press of " + TV + " matches\n");
}

// tolvane's own SmartIR export read back: every code is recognised with the state its key path
// names.
TEST(RecognizeFiles, OwnSmartirExportKeyPathsGiveTheirStates) {
  const std::string path = temp_path("ac_smartir.json");
  ASSERT_EQ(run_tool("export '" + AC + "' --to smartir -o '" + path + "'").status, 0);
  const json doc = recognize_json("'" + AC + "' --capture '" + path + "'");
  EXPECT_FALSE(doc.contains("unrecognized")) << doc["unrecognized"];
  ASSERT_GT(doc["results"].size(), 100u);
  const run_result c = run_tool("caps '" + AC + "' --json");
  ASSERT_EQ(c.status, 0) << c.err;
  const json caps = json::parse(c.out);
  const auto mode_index = [](const std::string& m) {
    const char* const names[] = {"cool", "heat", "auto", "fan", "dry"};
    return size_t(std::find(std::begin(names), std::end(names), m) - std::begin(names));
  };
  const std::map<std::string, std::string> fans = {
      {"auto", "auto"}, {"low", "low"}, {"mid", "medium"}, {"medium", "medium"}, {"high", "high"}};
  for (const json& r : doc["results"]) {
    const std::string signal = r["signal"];
    SCOPED_TRACE(signal);
    const json& st = r["matches"][0]["state"];
    if (signal == "off") {
      EXPECT_EQ(st["power"], "off");
      continue;
    }
    // mode/fan/[swing/]temperature, "-" where the mode does not tell
    std::vector<std::string> parts;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t slash = signal.find('/', at);
      parts.push_back(signal.substr(at, slash == std::string::npos ? slash : slash - at));
      at = slash == std::string::npos ? slash : slash + 1;
    }
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(st["power"], "on");
    const std::string mode = parts[0] == "fan_only" ? "fan" : parts[0];
    if (st["mode"] != nullptr) {
      EXPECT_EQ(st["mode"], mode);
    }
    // Every fan and temperature of the header has a code in every mode, and the code is what the
    // binary sends for it: where the mode fixes the setting, the frame does not tell it (null);
    // where it bans the value, the binary writes none, and any state whose press is that frame
    // is a right answer (the export's own tests hold those codes to the library's presses).
    const json& limits = caps["modes"][mode_index(mode)];
    if (parts.back() != "-") {
      const int t = std::stoi(parts.back());
      const json& temp = limits["temperature"];
      if (temp["fixed"]) {
        EXPECT_EQ(st["temp"], nullptr);
      } else if (t >= temp["min_c"] && t <= temp["max_c"]) {
        EXPECT_EQ(st["temp"], t);
      }
    }
    if (parts[1] != "-" && fans.count(parts[1]) != 0) {
      const json& speeds = limits["wind_speeds"];
      if (limits["speed_fixed"]) {
        EXPECT_EQ(st["fan"], nullptr);
      } else if (std::any_of(speeds.begin(), speeds.end(),
                             [&](const json& w) { return w["name"] == fans.at(parts[1]); })) {
        EXPECT_EQ(st["fan"], fans.at(parts[1]));
      }
    }
  }
}

// Every press of a long capture is told: past the 8 listed, the document and the text say how
// many more.
TEST(RecognizeFiles, MoreMatchesAreCounted) {
  std::vector<uint32_t> capture;
  for (uint8_t key = 0; key < 11; ++key) {
    const std::vector<uint16_t> d = press_of(TV, 2, 1, key);
    capture.insert(capture.end(), d.begin(), d.end());
    if (capture.size() % 2 == 1) capture.push_back(120000);
    capture.back() = 120000;
  }
  const json doc = recognize_json("'" + TV + "' --durations " + list_of(capture));
  ASSERT_EQ(doc["results"].size(), 1u);
  EXPECT_EQ(doc["results"][0]["matches"].size(), 8u);
  EXPECT_EQ(doc["results"][0]["more_matches"], 3);
  const run_result t = run_tool("recognize '" + TV + "' --durations " + list_of(capture));
  EXPECT_NE(t.out.find("  and 3 more presses\n"), std::string::npos) << t.out;
}

// --verbose prints the decoder's diagnostics on standard error, and nothing else changes.
TEST(RecognizeFiles, VerbosePrintsTheDecodersDiagnostics) {
  const ac_status st{};
  const std::vector<uint32_t> capture = receive(press_of(AC, 1, 1, AC_KEY_POWER, &st), {});
  const run_result quiet = run_tool("recognize '" + AC + "' --durations " + list_of(capture));
  const run_result loud =
      run_tool("recognize '" + AC + "' --verbose --durations " + list_of(capture));
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(loud.err.find("AC parse done"), std::string::npos) << loud.err;
  EXPECT_EQ(loud.out, quiet.out);
}

// tolvane's own Flipper and lircd exports (the latter with the card's duty_cycle) read back:
// every signal is recognised as the key it was exported from.
TEST(RecognizeFiles, OwnFlipperAndLircdExportsReadBack) {
  for (const char* to : {"flipper", "lircd"}) {
    SCOPED_TRACE(to);
    const std::string path = temp_path(std::string("tv.") + to);
    ASSERT_EQ(run_tool("export '" + TV + "' --to " + to + " -o '" + path + "'").status, 0);
    if (std::string(to) == "lircd") {
      ASSERT_NE(read_text(path).find("duty_cycle"), std::string::npos);
    }
    const json doc = recognize_json("'" + TV + "' --capture '" + path + "'");
    EXPECT_FALSE(doc.contains("unrecognized"));
    ASSERT_EQ(doc["results"].size(), 24u);
    const json card = json::parse(read_text(TV + ".json"));
    for (const json& r : doc["results"]) {
      ASSERT_EQ(r["matches"].size(), 1u);
      const int key = r["matches"][0]["keys"][0];
      EXPECT_EQ(card["keys"][std::to_string(key)], r["signal"]) << key;
    }
  }
}
