// Learning an air-conditioner binary from a table of learned codes. Each case is a binary made
// here from a description, exported as a SmartIR climate file whose every code went through a
// receiver (longer marks, shorter spaces, jitter) and Broadlink's 32.84 us ticks; the learner
// must give back a binary that sends, under every key path of the table, the frame the original
// sends there. Bad tables get one sentence naming the file and the code. The run over the
// development collection of real SmartIR files prints its figures and holds a measured floor.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "describe/describe.h"
#include "formats/broadlink_learned.h"
#include "formats/exports.h"
#include "formats/formats.h"
#include "learn/ac_demod.h"
#include "learn/ac_learn.h"
#include "receiver.h"
#include "run_program.h"
#include "test_files.h"

namespace {

using json = nlohmann::ordered_json;

std::vector<uint8_t> compile(const std::string& description) {
  return cli::compile_description(cli::parse_description(description)).bytes;
}

// The SmartIR file of a binary, every code as a receiver captured it and Broadlink stored it, in
// the compact layout (a code for the settings each mode lets the state set) or that of every
// lookup (a code for every mode, fan and temperature, what the binary sends instead under a
// value a mode bans or fixes).
std::string captured_smartir(const std::vector<uint8_t>& bin, uint32_t seed,
                             cli::smartir_layout layout = cli::smartir_layout::catch_all) {
  json doc = json::parse(cli::export_smartir(bin, {"tolvane", {"learn test"}, 1.0, layout}));
  receiver_model m;
  m.copies_min = m.copies_max = 1;
  m.gap_min = 30000;
  m.gap_max = 60000;
  m.excess_min = 20;
  m.excess_max = 90;
  m.jitter = 25;
  uint32_t n = 0;
  const std::function<void(json&)> walk = [&](json& node) {
    if (node.is_object()) {
      for (auto& [k, v] : node.items()) walk(v);
      return;
    }
    const cli::learned_code c = cli::read_learned_broadlink(node.get<std::string>());
    m.seed = seed + n++;
    // The press without the gap the export ends it with.
    std::vector<uint16_t> sent(c.durations_us.begin(), c.durations_us.end());
    if (sent.size() % 2 == 0) sent.pop_back();
    const std::vector<uint32_t> got = receive(sent, m);
    node = cli::encode_broadlink(std::vector<uint16_t>(got.begin(), got.end()), {38000, 1.0});
  };
  walk(doc["commands"]);
  return doc.dump(1);
}

// Every code of a SmartIR file by key path, as durations.
std::map<std::string, std::vector<uint32_t>> codes_of(const std::string& text) {
  cli::ac_table t;
  std::string error;
  EXPECT_TRUE(cli::read_smartir_table(text, "t.json", t, error)) << error;
  std::map<std::string, std::vector<uint32_t>> out;
  for (const cli::ac_table_code& c : t.codes) out[c.path] = c.durations_us;
  return out;
}

bool close_enough(uint32_t a, uint32_t b) {
  const uint32_t room = std::max<uint32_t>(100, std::max(a, b) * 3 / 10);
  return (a > b ? a - b : b - a) <= room;
}

struct learn_case {
  const char* name;
  const char* description;
  const char* checksum;  // the type the learner must find, "" for none
  size_t delay_codes;    // between the frame's parts, and after its last copy
  uint32_t repeat;
};

const learn_case CASES[] = {
    {"byte edits and a byte sum",
     R"({"kind": "ac",
         "timing": {"lead_in": [9000, 4500], "zero": [560, 560], "one": [560, 1690],
                    "bit_order": "lsb"},
         "default_code": "C3 40 E0 00 A0 00 20 00 00 20 00 05 00",
         "power": {"pairs": {"on": [[9, "20"]], "off": [[9, "00"]]}},
         "temperature": {"delta": {"pairs": [[1, "08"]]}},
         "mode": {"pairs": {"cool": [[6, "20"]], "heat": [[6, "80"]], "fan": [[6, "C0"]],
                            "dry": [[6, "40"]]}},
         "wind_speed": {"pairs": {"auto": [[4, "A0"]], "low": [[4, "60"]], "medium": [[4, "40"]],
                                  "high": [[4, "20"]]}},
         "swing": {"positions": 3, "pairs": {"swing": [[2, "E0"]], "1": [[2, "20"]],
                                             "2": [[2, "40"]]}},
         "checksums": [{"type": "sum_bytes", "start": 0, "end": 12, "target": 12}],
         "mode_limits": {"fan": {"temp_fixed": true, "banned_speeds": ["auto"]},
                         "dry": {"speed_fixed": true, "banned_temps_c": [16, 17]}}})",
     "sum_bytes", 0, 1},
    {"bit fields, a two-part frame and an inverted half-byte sum",
     R"({"kind": "ac",
         "timing": {"lead_in": [4400, 4400], "zero": [540, 540], "one": [540, 1620],
                    "bit_order": "msb",
                    "delay_codes": [{"after": 3, "durations": [540, 7000, 4400, 4400]}]},
         "default_code": "B2 4D 14 0E 10 80 00",
         "power": {"pairs": {"off": [[5, "00"]]}},
         "temperature": {"delta": {"bits": [[24, 28, 1]]}},
         "mode": {"bits": {"cool": [[16, 19, 0]], "heat": [[16, 19, 3]], "auto": [[16, 19, 2]],
                           "dry": [[16, 19, 1]]}},
         "wind_speed": {"bits": {"auto": [[19, 22, 5]], "low": [[19, 22, 1]],
                                 "medium": [[19, 22, 2]], "high": [[19, 22, 3]]}},
         "checksums": [{"type": "sum_nibbles_inv", "start": 0, "end": 6, "target": 6}],
         "mode_limits": {"auto": {"temp_fixed": true}, "heat": {"banned_temps_c": [29, 30]}}})",
     "sum_nibbles_inv", 1, 1},
    {"pulse width, a half-byte checksum and a frame sent twice",
     R"({"kind": "ac",
         "timing": {"lead_in": [3000, 3000], "zero": [500, 700], "one": [1300, 700],
                    "bit_order": "lsb", "repeat": 2,
                    "delay_codes": [{"after": "end", "durations": [12000]}]},
         "default_code": "23 CB 26 01 00 24 03 07 00",
         "power": {"pairs": {"off": [[5, "20"]]}},
         "temperature": {"table": {"bits": {"16": [[56, 60, 15]], "17": [[56, 60, 14]],
                                            "18": [[56, 60, 13]], "20": [[56, 60, 11]],
                                            "24": [[56, 60, 7]], "28": [[56, 60, 3]]}}},
         "mode": {"bits": {"cool": [[53, 56, 3]], "heat": [[53, 56, 1]], "dry": [[53, 56, 2]]}},
         "wind_speed": {"bits": {"auto": [[60, 63, 0]], "low": [[60, 63, 2]],
                                 "high": [[60, 63, 5]]}},
         "checksums": [{"type": "pick_nibbles_to_nibble", "target": 17, "addend": 0,
                        "nibbles": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]}]})",
     "pick_nibbles_to_nibble", 1, 2},
    // Bytes 7 and 8 are the complements of bytes 1 and 2, which a checksum could be read to
    // explain the other way round; fan mode fixes the temperature and dry the fan at values of
    // their own; the frame closes with a mark and a long space before an end mark longer than
    // a bit's.
    {"complements, a sum inside the frame, values fixed per mode and closing durations",
     R"({"kind": "ac",
         "timing": {"lead_in": [6000, 7400], "zero": [550, 600], "one": [550, 1700],
                    "bit_order": "lsb", "end_mark": false,
                    "delay_codes": [{"after": 8, "durations": [550, 7400, 1000]}]},
         "default_code": "85 20 00 FF FF 00 7A 00 00",
         "power": {"pairs": {"off": [[6, "5A"]]}},
         "temperature": {"delta": {"bits": [[16, 21, 1]]}},
         "mode": {"bits": {"cool": [[8, 11, 1]], "heat": [[8, 11, 6]],
                           "fan": [[8, 11, 3], [16, 21, 20]], "dry": [[8, 11, 4], [11, 14, 5]]}},
         "wind_speed": {"bits": {"auto": [[11, 14, 0]], "low": [[11, 14, 1]],
                                 "medium": [[11, 14, 2]], "high": [[11, 14, 3]]}},
         "checksums": [{"type": "sum_bytes", "start": 1, "end": 3, "target": 5, "addend": 130},
                       {"type": "sum_bytes_inv", "start": 1, "end": 2, "target": 7},
                       {"type": "sum_bytes_inv", "start": 2, "end": 3, "target": 8}],
         "mode_limits": {"fan": {"temp_fixed": true}, "dry": {"speed_fixed": true}}})",
     "sum_bytes", 1, 1},
};

class LearnAc : public testing::TestWithParam<learn_case> {};

// The learned binary sends, under every key path of the table, the original's frame, and
// reproduces every code of the table by its own account, from a table of each layout: the
// compact one, and one of every lookup whose codes under a value a mode bans or fixes are what
// the binary sends instead.
TEST_P(LearnAc, GivesBackTheBinarysFrames) {
  const learn_case& c = GetParam();
  const std::vector<uint8_t> original = compile(c.description);
  for (const cli::smartir_layout layout :
       {cli::smartir_layout::catch_all, cli::smartir_layout::every_lookup}) {
    SCOPED_TRACE(layout == cli::smartir_layout::catch_all ? "compact table" : "every lookup");
    const std::string table_text = captured_smartir(original, 7, layout);
    cli::ac_table table;
    std::string error;
    ASSERT_TRUE(cli::read_smartir_table(table_text, "t.json", table, error)) << error;
    EXPECT_TRUE(table.not_read.empty());
    const cli::ac_learned l = cli::learn_ac(table, table_text.size());
    ASSERT_TRUE(l.learned) << l.error;
    SCOPED_TRACE(cli::ac_report_text(l.report));
    EXPECT_EQ(l.report["codes_reproduced"], table.codes.size());
    EXPECT_EQ(cli::ac_codes_reproduced(table, l.binary), table.codes.size());
    EXPECT_TRUE(l.report["not_reproduced"].empty());
    EXPECT_EQ(l.report["layout"]["delay_codes"].size(), c.delay_codes);
    EXPECT_EQ(l.report["layout"]["repeat"], c.repeat);
    if (std::string(c.checksum).empty()) {
      EXPECT_TRUE(l.report["checksums"].empty());
    } else {
      ASSERT_FALSE(l.report["checksums"].empty());
      EXPECT_EQ(l.report["checksums"][0]["type"], c.checksum);
    }
    EXPECT_LT(l.binary.size() * 20, table_text.size());

    // The same frames, by key path, as the learned binary exports them.
    const cli::smartir_settings compact{"tolvane", {"x"}, 1.0, cli::smartir_layout::catch_all};
    const auto sent = codes_of(cli::export_smartir(original, compact));
    const auto learned = codes_of(cli::export_smartir(l.binary, compact));
    for (const auto& [path, want] : sent) {
      SCOPED_TRACE(path);
      const auto it = learned.find(path);
      ASSERT_NE(it, learned.end());
      ASSERT_EQ(it->second.size(), want.size());
      for (size_t i = 0; i + 1 < want.size(); ++i)
        ASSERT_TRUE(close_enough(it->second[i], want[i]))
            << "duration " << i << ": " << it->second[i] << " for " << want[i];
    }
    // The card names the file's modes and fans as the binary's.
    EXPECT_EQ(l.card.brand, "tolvane");
    EXPECT_EQ(l.card.learned["fan_modes"]["auto"], "auto");
    EXPECT_EQ(l.card.learned["modes"]["cool"], "cool");
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, LearnAc, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<learn_case>& p) {
                           std::string n;
                           for (const char* s = p.param.name; *s != 0; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s)) != 0) n += *s;
                           return n;
                         });

// A code learned for the wrong state: the learner keeps the layout and the settings, and names
// that code with its reason.
TEST(LearnAcStrays, ACodeLearnedForTheWrongStateIsReported) {
  const std::vector<uint8_t> original = compile(CASES[0].description);
  json doc = json::parse(captured_smartir(original, 3));
  // cool/low/swing/20 gets the code of cool/low/swing/24.
  json& swing = doc["commands"]["cool"]["low"]["swing"];
  swing["20"] = swing["24"];
  cli::ac_table table;
  std::string error;
  ASSERT_TRUE(cli::read_smartir_table(doc.dump(), "t.json", table, error)) << error;
  const cli::ac_learned l = cli::learn_ac(table, 1);
  ASSERT_TRUE(l.learned) << l.error;
  EXPECT_EQ(l.report["codes_reproduced"], table.codes.size() - 1);
  ASSERT_EQ(l.report["not_reproduced"].size(), 1u);
  EXPECT_EQ(l.report["not_reproduced"][0]["key_paths"][0], "cool/low/swing/20");
}

// A temperature field that steps by one per degree: the degrees the table leaves out between
// its lowest and highest are filled in with the same steps, and the binary sends them.
TEST(LearnAcTemperatures, LeftOutDegreesOfALinearFieldAreFilledIn) {
  const std::string text = captured_smartir(compile(CASES[2].description), 11);
  cli::ac_table table;
  std::string error;
  ASSERT_TRUE(cli::read_smartir_table(text, "t.json", table, error)) << error;
  const cli::ac_learned l = cli::learn_ac(table, text.size());
  ASSERT_TRUE(l.learned) << l.error;
  const json& t = l.report["settings"]["temperature"];
  EXPECT_EQ(t["inferred"], json::parse("[19, 21, 22, 23, 25, 26, 27]"));
  EXPECT_EQ(t["values"]["23"], json::parse("[8]"));  // 15 at 16 degrees, one less per degree
}

// Learned from every other code of a table, the binary sends the other half too. With an odd
// number of degrees per swing position, the half holds the even degrees at one position and the
// odd ones at the other, so the swing bit, beside the temperature field in its byte, follows the
// parity of the degrees as well as the swing: it is told from the temperature because the field
// steps by degrees without it and does not with it.
TEST(LearnAcHalf, ASwingThatAlternatesWithTheDegreesIsToldFromThem) {
  const std::vector<uint8_t> original = compile(R"({"kind": "ac",
      "timing": {"lead_in": [9000, 4500], "zero": [560, 560], "one": [560, 1690],
                 "bit_order": "lsb"},
      "default_code": "A1 00 00 00 5C",
      "power": {"pairs": {"off": [[4, "1C"]]}},
      "temperature": {"delta": {"bits": [[24, 28, 1]]}},
      "mode": {"bits": {"cool": [[8, 11, 1]], "heat": [[8, 11, 4]]}},
      "wind_speed": {"bits": {"auto": [[11, 13, 0]], "low": [[11, 13, 1]],
                              "medium": [[11, 13, 2]], "high": [[11, 13, 3]]}},
      "swing": {"positions": 2, "bits": {"swing": [[28, 29, 1]], "1": [[28, 29, 0]]}}})");
  const std::string text = captured_smartir(original, 13, cli::smartir_layout::every_lookup);
  cli::ac_table table;
  std::string error;
  ASSERT_TRUE(cli::read_smartir_table(text, "t.json", table, error)) << error;
  cli::ac_table even = table, odd = table;
  even.codes.clear();
  odd.codes.clear();
  for (size_t i = 0; i < table.codes.size(); ++i)
    (i % 2 == 0 ? even : odd).codes.push_back(table.codes[i]);
  const cli::ac_learned l = cli::learn_ac(even, text.size());
  ASSERT_TRUE(l.learned) << l.error;
  SCOPED_TRACE(cli::ac_report_text(l.report));
  EXPECT_EQ(l.report["settings"]["swing"]["fields"], json::parse("[[28, 29]]"));
  EXPECT_EQ(cli::ac_codes_reproduced(odd, l.binary), odd.codes.size());
}

// Bad input: one sentence, naming the file and, for a code, its key path; nothing learned when
// no code could be.
TEST(LearnAcBadInput, OneSentenceEach) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 40; ++i) deep += "}";
  const std::string header =
      R"("operationModes": ["cool"], "fanModes": ["low"], "commandsEncoding": "Base64", )";
  // Durations with no bit symbols: every mark and space of its own length.
  std::vector<uint16_t> noise;
  for (uint16_t i = 0; i < 40; ++i) noise.push_back(uint16_t(300 + 197 * i));
  const std::string noisy = cli::encode_broadlink(noise, {38000, 1.0});
  // Four codes of 8, 16, 24 and 32 bits: bit symbols, but no layout that two codes share.
  std::string apart;
  for (uint16_t bits = 8; bits <= 32; bits += 8) {
    std::vector<uint16_t> d = {9000, 4500};
    for (uint16_t i = 0; i < bits; ++i) {
      d.push_back(560);
      d.push_back(i % 3 == 0 ? 1690 : 560);
    }
    d.push_back(560);
    apart += (apart.empty() ? "" : ", ") + std::string("\"") + std::to_string(16 + bits / 8) +
             "\": \"" + cli::encode_broadlink(d, {38000, 1.0}) + "\"";
  }
  struct bad_case {
    std::string text;
    std::string sentence;
  };
  const bad_case cases[] = {
      {"not json", "t.json: it is not JSON"},
      {deep, "t.json: it nests deeper than 16 levels"},
      {R"({"commands": {"off": "JgAA"}})", "t.json: it is not a SmartIR climate file"},
      {"{" + header + R"("commands": {"cool": {"low": {"20": "@@@"}}}})",
       "t.json: no code of it is read; the first: key path cool/low/20"},
      {"{" + header + R"("commands": {"cool": {"low": {"20": "JgAQAAEAAg=="}}}})",
       "t.json: no code of it is read; the first: key path cool/low/20"},
      {"{" + header + R"("commands": {"cool": {"low": {"20": ")" + noisy + R"("}}}})",
       "t.json: no code of it has bit symbols"},
      {"{" + header + R"("commands": {"cool": {"low": {)" + apart + "}}}}",
       "t.json: its codes share no frame layout"},
  };
  for (const bad_case& b : cases) {
    SCOPED_TRACE(b.text.substr(0, 80));
    cli::ac_table table;
    std::string error;
    if (cli::read_smartir_table(b.text, "t.json", table, error)) {
      const cli::ac_learned l = cli::learn_ac(table, b.text.size());
      EXPECT_FALSE(l.learned);
      EXPECT_TRUE(l.binary.empty());
      error = l.error;
    }
    EXPECT_EQ(error.rfind(b.sentence, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The subcommand: the binary and its card written, the report as text or JSON; for a table it
// cannot learn, one line on standard error, a non-zero status and nothing written. The binary
// is an ordinary one: caps reads the table's modes from it.
TEST(LearnAcCommand, WritesTheBinaryAndCardOnlyWhenLearned) {
  const std::string table =
      write_temp("table.json", captured_smartir(compile(CASES[0].description), 5));
  const std::string out = temp_path("learned.bin");
  const run_result r = run_program(TOLVANE_CLI_PROGRAM, {"learn", table, "-o", out, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json report = json::parse(r.out);
  EXPECT_TRUE(report["learned"].get<bool>());
  EXPECT_EQ(report["codes_reproduced"], report["codes_read"]);
  const json card = json::parse(read_text(out + ".json"));
  EXPECT_EQ(card["category"], 1);
  EXPECT_EQ(card["learned"]["modes"]["heat"], "heat");
  const run_result caps = run_program(TOLVANE_CLI_PROGRAM, {"caps", "--json", out});
  ASSERT_EQ(caps.status, 0) << caps.err;
  EXPECT_NE(caps.out.find("\"dry\""), std::string::npos);

  const run_result text = run_program(TOLVANE_CLI_PROGRAM, {"learn", table, "-o", out});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("checksums: [{\"type\":\"sum_bytes\""), std::string::npos) << text.out;

  const std::string bad = write_temp("bad.json", "{\"commands\": 3}");
  const std::string none = temp_path("none.bin");
  const run_result refused =
      run_program(TOLVANE_CLI_PROGRAM, {"learn", bad, "-o", none, "--format", "smartir"});
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.err, "tolvane: " + bad +
                             ": it is not a SmartIR climate file (it has no "
                             "\"operationModes\" and \"commands\")\n");
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_FALSE(std::filesystem::exists(none + ".json"));
}

// A SmartIR file with names of its own, level by level: the mode, fan and swing keys of its
// commands and its header's lists renamed as each level's map says.
using renames = std::map<std::string, std::string>;
void rename_levels(json& doc, const std::array<renames, 3>& levels) {
  const auto renamed = [&](size_t level, const std::string& k) {
    const auto it = levels[level].find(k);
    return it == levels[level].end() ? k : it->second;
  };
  const char* lists[] = {"operationModes", "fanModes", "swingModes"};
  for (size_t i = 0; i < 3; ++i)
    if (doc.contains(lists[i]))
      for (json& n : doc[lists[i]]) n = renamed(i, n.get<std::string>());
  const std::function<json(const json&, size_t)> walk = [&](const json& node, size_t level) {
    if (!node.is_object()) return node;
    json out = json::object();
    for (const auto& [k, v] : node.items())
      out[level < 3 ? renamed(level, k) : k] = walk(v, level + 1);
    return out;
  };
  doc["commands"] = walk(doc["commands"], 0);
}

// A learned binary exported as a SmartIR file with the names its card keeps: the header lists
// the original's modes, fan and swing names in the original's order, and under every key path
// of the original the export files a code with the frame the original binary sends there. The
// file's dry mode is called "ion", a name of none of the binary's modes: it takes the auto mode,
// which the file leaves free.
TEST(LearnAcExport, GivesBackTheOriginalsNamesAndCodes) {
  const std::vector<uint8_t> original = compile(CASES[0].description);
  const std::array<renames, 3> names = {
      renames{{"fan_only", "fan"}, {"dry", "ion"}},
      renames{{"low", "quiet"}, {"medium", "normal"}, {"high", "turbo"}},
      renames{{"swing", "on"}, {"fixed_1", "up"}, {"fixed_2", "down"}}};
  json doc = json::parse(captured_smartir(original, 9, cli::smartir_layout::every_lookup));
  rename_levels(doc, names);
  // What the original binary sends under each of those key paths, without the receiver.
  json sent = json::parse(cli::export_smartir(original, {"tolvane", {"x"}, 1.0}));
  rename_levels(sent, names);
  // The swinging position listed second: it is still the one the swing key sends.
  doc["swingModes"] = json::array({"up", "on", "down"});
  const std::string file = write_temp("named.json", doc.dump());
  const std::string bin = temp_path("named.bin");
  const run_result l = run_program(TOLVANE_CLI_PROGRAM, {"learn", file, "-o", bin});
  ASSERT_EQ(l.status, 0) << l.err;
  SCOPED_TRACE(l.out);
  const json card = json::parse(read_text(bin + ".json"));
  EXPECT_EQ(card["learned"]["modes"]["ion"], "auto");
  EXPECT_EQ(card["learned"]["fan_modes"]["turbo"], "high");
  EXPECT_EQ(card["learned"]["swing_modes"]["on"], "swing");
  EXPECT_EQ(card["learned"]["swing_modes"]["up"], "fixed 1");
  EXPECT_EQ(card["learned"]["swing_modes"]["down"], "fixed 2");
  const run_result x = run_program(TOLVANE_CLI_PROGRAM, {"export", bin, "--to", "smartir"});
  ASSERT_EQ(x.status, 0) << x.err;
  const json back = json::parse(x.out);
  for (const char* list : {"operationModes", "fanModes", "swingModes"}) {
    SCOPED_TRACE(list);
    std::vector<std::string> want = doc[list].get<std::vector<std::string>>();
    // The off code is no mode of its own in either file.
    EXPECT_EQ(back[list].get<std::vector<std::string>>(), want);
  }
  const auto table = codes_of(doc.dump());
  const auto want_by_path = codes_of(sent.dump());
  const auto exported = codes_of(x.out);
  for (const auto& [path, code] : table) {
    SCOPED_TRACE(path);
    const auto it = exported.find(path);
    ASSERT_NE(it, exported.end());
    const std::vector<uint32_t>& want = want_by_path.at(path);
    ASSERT_EQ(it->second.size(), want.size());
    for (size_t i = 0; i + 1 < want.size(); ++i)
      ASSERT_TRUE(close_enough(it->second[i], want[i]))
          << "duration " << i << ": " << it->second[i] << " for " << want[i];
  }
}

// ---- The development collection of real SmartIR files ----

// Under the sanitizers every file takes about ten times as long: there the test learns every
// fifth file and holds the figures to the same shares, not counts.
constexpr size_t FILE_STEP = UNDER_ADDRESS_SANITIZER ? 5 : 1;

// Every Broadlink file of the collection: the share of files learned, and per file the share of
// codes reproduced, printed; the floors are the figures measured when the learner was written.
TEST(LearnAcRealFiles, SmartirDevelopmentCollection) {
  const std::filesystem::path dir = shared_data_dir() + "/smartir-dev/codes/climate";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is absent; not checked";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (FILE_STEP > 1) {
    std::vector<std::filesystem::path> some;
    for (size_t i = 0; i < files.size(); i += FILE_STEP) some.push_back(files[i]);
    files = some;
  }
  size_t tables = 0, learned = 0, all = 0, most = 0, ninety = 0, codes = 0, reproduced = 0;
  // Generalisation: learned from every other code, the share of the other half reproduced.
  size_t halves = 0, half_95 = 0;
  size_t round_trips = 0, round_trip_misses = 0;
  for (const std::filesystem::path& f : files) {
    const std::string text = read_text(f.string());
    cli::ac_table table;
    std::string error;
    if (!cli::read_smartir_table(text, f.filename().string(), table, error)) continue;
    ++tables;
    const cli::ac_learned l = cli::learn_ac(table, text.size());
    const size_t n = table.codes.size();
    const size_t r = l.report.is_null() ? 0 : l.report["codes_reproduced"].get<size_t>();
    codes += n;
    reproduced += r;
    if (l.learned) ++learned;
    if (r == n) ++all;
    if (r * 100 >= n * 97) ++most;
    if (r * 100 >= n * 90) ++ninety;
    // Exported with the card's names, the binary files under every key path of a code it
    // reproduces a code of the same frame bits.
    if (l.learned) {
      std::set<std::string> missed;
      for (const json& m : l.report["not_reproduced"])
        for (const json& p : m["key_paths"]) missed.insert(p.get<std::string>());
      const auto exported = codes_of(cli::export_smartir(
          l.binary, {"x", {"y"}, 1.0}, cli::learned_smartir_names(l.card.learned)));
      std::vector<const std::vector<uint32_t>*> durations;
      for (const cli::ac_table_code& c : table.codes) durations.push_back(&c.durations_us);
      const cli::ac_symbols sy = cli::find_symbols(durations);
      for (const cli::ac_table_code& c : table.codes) {
        if (missed.count(c.path) != 0) continue;
        ++round_trips;
        const auto it = exported.find(c.path);
        const bool same = it != exported.end() && cli::demodulate(it->second, sy).blocks ==
                                                      cli::demodulate(c.durations_us, sy).blocks;
        if (!same) {
          ++round_trip_misses;
          if (round_trip_misses <= 5)
            std::printf("%s %s: the export has no code of its frame there\n",
                        f.filename().string().c_str(), c.path.c_str());
        }
      }
    }
    cli::ac_table even = table, odd = table;
    even.codes.clear();
    odd.codes.clear();
    for (size_t i = 0; i < n; ++i) (i % 2 == 0 ? even : odd).codes.push_back(table.codes[i]);
    const cli::ac_learned h = cli::learn_ac(even, text.size());
    double other = 0;
    if (h.learned && !odd.codes.empty()) {
      const size_t same = cli::ac_codes_reproduced(odd, h.binary);
      other = double(same) / double(odd.codes.size());
      ++halves;
      if (same * 100 >= odd.codes.size() * 95) ++half_95;
    }
    std::printf("%-12s %5zu codes, %5.1f %% reproduced; learned from half, %5.1f %% of the rest\n",
                f.filename().string().c_str(), n, 100.0 * double(r) / double(n), 100.0 * other);
  }
  std::printf(
      "%zu tables: %zu learned, %zu with every code reproduced, %zu with 97 %%; "
      "%zu of %zu codes\n",
      tables, learned, all, most, reproduced, codes);
  std::printf("learned from half of their codes: %zu tables, %zu with 95 %% of the rest\n", halves,
              half_95);
  std::printf("exported again: %zu of %zu reproduced codes under their key paths\n",
              round_trips - round_trip_misses, round_trips);
  // Floors under today's figures: 87 tables, 81 learned, 5 with every code, 15 with 97 %, 28
  // with 90 %, 58 % of the codes (65 % of every fifth file's under the sanitizers).
  EXPECT_GE(tables * FILE_STEP, 80u);
  EXPECT_GE(learned * 100, tables * (FILE_STEP == 1 ? 90 : 85));
  if (FILE_STEP == 1) {
    EXPECT_GE(all, 5u);
    EXPECT_GE(most, 15u);
    EXPECT_GE(ninety, 28u);
  }
  EXPECT_GE(reproduced * 100, codes * (FILE_STEP == 1 ? 57 : 62));
  // Exported again with the card's names, all but one code in a thousand under its key path
  // (a file of odd delay codes, whose clean export splits its frame otherwise).
  EXPECT_LE(round_trip_misses * 1000, round_trips);
}

}  // namespace
