// The caps subcommand: the bundled air-conditioner samples and small built binaries, each JSON
// document checked against docs/caps.schema.json, the table form, and the inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "json_schema_check.h"
#include "run_program.h"
#include "test_files.h"

namespace {

using nlohmann::json;

// Compares what the caps subcommand prints with expected JSON fragments built here. caps_of runs
// the program and checks its output against the schema before handing the document on; speeds,
// temperature and swing build the expected members, and expect_modes compares the five modes in
// order. Tests on built binaries start from a binary holding just the default code and add a few
// tags, so a difference from the default answer comes from those tags. The last test turns to the
// schema checker, because the check inside caps_of is worth nothing if the checker accepts
// everything.
const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;

const json& caps_schema() {
  // Read and parsed on the first call and kept for the rest of the run. This parse throws on
  // malformed text, so a broken schema file fails the test that asks for it first.
  static const json schema = json::parse(read_text(SOURCE_DIR + "/docs/caps.schema.json"));
  return schema;
}

// Gives one message for each violation found; an empty result means the document follows the
// schema.
std::vector<std::string> schema_errors(const json& doc) {
  return json_schema_errors(caps_schema(), doc);
}

// Runs caps --json on a file and returns the document after checking that the run succeeded,
// that the output parses as JSON and that it follows the schema.
json caps_of(const std::string& path) {
  const run_result r = run_tool("caps '" + path + "' --json");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // With exceptions turned off, bad output yields a discarded value instead of throwing, so the
  // failure below can show the text that did not parse.
  const json doc = json::parse(r.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << r.out;
  // An empty object keeps the callers' lookups by name valid: a missing member reads as null and
  // fails its comparison.
  if (doc.is_discarded()) return json::object();
  for (const std::string& e : schema_errors(doc)) ADD_FAILURE() << "schema: " << e;
  return doc;
}

// Builds the wind_speeds array for the given indexes, in the order given. Each index must be 0 to
// 3, as it selects from NAMES without a check; speeds({1, 2}) gives low and medium.
json speeds(std::initializer_list<int> indexes) {
  static const char* const NAMES[] = {"auto", "low", "medium", "high"};
  json out = json::array();
  for (int i : indexes) out.push_back({{"index", i}, {"name", NAMES[i]}});
  return out;
}
const json ALL_SPEEDS = speeds({0, 1, 2, 3});

// The bounds are json rather than int so that null can stand for "no temperature to choose". A
// braced list such as {20, 22} becomes a JSON array, and so does {25} with its single element.
json temperature(bool fixed, json min_c, json max_c, json banned = json::array()) {
  return {{"fixed", fixed}, {"min_c", min_c}, {"max_c", max_c}, {"banned_c", banned}};
}
const json FULL_RANGE = temperature(false, 16, 30);
// Null bounds alone do not mean fixed: a mode with every temperature banned also has them, but
// with fixed false. The flag tells the two apart.
const json FIXED_TEMP = temperature(true, nullptr, nullptr);

// What one mode of a document should say.
struct mode_want {
  bool supported;
  json wind_speeds;
  // In the cases here a true value goes with an empty wind_speeds array, as the speed cannot be
  // chosen.
  bool speed_fixed;
  json temperature;
};
// Takes a copy: a member that is missing then reads as null and fails the comparison.
void expect_modes(json doc, const std::vector<mode_want>& want) {
  static const char* const NAMES[] = {"cool", "heat", "auto", "fan", "dry"};
  // A failure here leaves just this function, not the calling test, and keeps the loop from
  // indexing modes that are not there. `want` itself must hold five entries, one for each name
  // above, because it is indexed unchecked.
  ASSERT_EQ(doc["modes"].size(), 5u);
  for (size_t m = 0; m < 5; ++m) {
    SCOPED_TRACE(NAMES[m]);
    json& got = doc["modes"][m];
    EXPECT_EQ(got["mode"], NAMES[m]);
    // A mode's place in the array must equal its own index, so a program that dropped or reordered
    // modes fails here.
    EXPECT_EQ(got["index"], m);
    EXPECT_EQ(got["supported"], want[m].supported);
    EXPECT_EQ(got["wind_speeds"], want[m].wind_speeds);
    EXPECT_EQ(got["speed_fixed"], want[m].speed_fixed);
    EXPECT_EQ(got["temperature"], want[m].temperature);
  }
}

json swing(int type, const char* name, int positions) {
  return {{"type", type}, {"type_name", name}, {"wind_direction_positions", positions}};
}

// A temperature pair table in table form, one segment per index; the indexes in `gaps` get an
// empty segment.
std::string temp_table_with_gaps(std::set<int> gaps) {
  std::string value;
  // Fifteen indexes stand for 16 to 30 degrees, so index t is 16 + t: gaps {0, 7} take out 16 and
  // 23.
  for (int t = 0; t < 15; ++t) {
    char segment[8];
    // Six digits and the terminator fit the buffer. Index 0 gives 020140 and index 14 gives
    // 0201B0, so each temperature has a value of its own.
    std::snprintf(segment, sizeof segment, "0201%02X", 0x40 + 8 * t);
    value += gaps.count(t) ? "00" : segment;
  }
  return value;
}

}  // namespace

// ---- The bundled samples ----

TEST(CapsCommand, AcSample) {
  json doc = caps_of(SOURCE_DIR + "/samples/ac_sample.bin");
  EXPECT_EQ(doc["category"], 1);
  expect_modes(doc, {
                        {true, ALL_SPEEDS, false, FULL_RANGE},                   // cool: no limits
                        {true, ALL_SPEEDS, false, FULL_RANGE},                   // heat: no limits
                        {true, ALL_SPEEDS, false, FIXED_TEMP},                   // auto: T
                        {true, speeds({1, 2, 3}), false, FIXED_TEMP},            // fan: T|S&0
                        {true, json::array(), true, temperature(false, 18, 30)}  // dry: S|T&16,17
                    });
  // The 0 entry does not count as a fixed position: 0,1,2,3 gives three, and 0,1,2 in the next
  // sample gives two.
  EXPECT_EQ(doc["swing"], swing(3, "stepped", 3));  // swing_info 0,1,2,3
  EXPECT_EQ(doc["solo_keys"], json::array());
}

TEST(CapsCommand, AcBitfieldSample) {
  json doc = caps_of(SOURCE_DIR + "/samples/ac_bitfield.bin");
  expect_modes(doc, {
                        {true, ALL_SPEEDS, false, FULL_RANGE},
                        {true, ALL_SPEEDS, false, FULL_RANGE},
                        {true, ALL_SPEEDS, false, FULL_RANGE},
                        {true, ALL_SPEEDS, false, FIXED_TEMP},                   // fan: T
                        {true, json::array(), true, temperature(false, 17, 30)}  // dry: S|T&16
                    });
  EXPECT_EQ(doc["swing"], swing(3, "stepped", 2));  // swing_info 0,1,2
  EXPECT_EQ(doc["solo_keys"],
            json::parse(R"([{"function": "swing", "function_id": 6, "key_codes": [10]},
                            {"function": "wind-fix", "function_id": 7, "key_codes": [11]}])"));
}

TEST(CapsCommand, TableForm) {
  const run_result r = run_tool("caps '" + SOURCE_DIR + "/samples/ac_sample.bin'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "mode   supported  wind speeds             temperature\n"
            "cool   yes        auto low medium high    16-30 C\n"
            "heat   yes        auto low medium high    16-30 C\n"
            "auto   yes        auto low medium high    fixed\n"
            "fan    yes        low medium high         fixed\n"
            "dry    yes        fixed                   18-30 C\n"
            "swing: stepped (type 3), 3 fixed wind-direction positions\n"
            "solo keys: none\n");
}

// ---- Built binaries: one feature each ----

TEST(CapsCommand, BuiltBinaries) {
  struct built_case {
    const char* name;
    std::vector<std::pair<uint16_t, std::string>> tags;  // besides the default code
    size_t mode;  // the mode that differs from the defaults; 5: every mode (a table's gap)
    mode_want want;
  };
  // A ban at either end moves the bound and is left out of banned_c, while a ban inside is listed.
  // T&20,22,30 gives 16 to 29 with 20 and 22 banned; T&16,17,25 gives 18 to 30 with 25 banned. The
  // mode table in the sixth case splits into 020620, 020680, 00, 0206C0 and 020640, so the empty
  // third segment makes mode 2 unsupported. The lower-case s must act like S.
  const built_case cases[] = {
      {"banned temperatures inside the range",
       {{AC_TAG_MODE_LIMIT_1, "T&20,22,30"}},
       1,
       {true, ALL_SPEEDS, false, temperature(false, 16, 29, {20, 22})}},
      {"banned temperatures at the ends move the range",
       {{AC_TAG_MODE_LIMIT_0, "T&16,17,25"}},
       0,
       {true, ALL_SPEEDS, false, temperature(false, 18, 30, {25})}},
      {"a temperature the tables do not encode",
       {{AC_TAG_TEMP, temp_table_with_gaps({0, 7})}},
       5,
       {true, ALL_SPEEDS, false, temperature(false, 17, 30, {23})}},
      {"every temperature banned",
       {{AC_TAG_MODE_LIMIT_0, "T&16,17,18,19,20,21,22,23,24,25,26,27,28,29,30"}},
       0,
       {true, ALL_SPEEDS, false, temperature(false, nullptr, nullptr)}},
      {"a disabled mode keeps its place and its limits",
       {{AC_TAG_MODE_LIMIT_3, "NA"}},
       3,
       {false, ALL_SPEEDS, false, FULL_RANGE}},
      {"a mode the mode table does not encode",
       {{AC_TAG_MODE, "020620020680000206C0020640"}},
       2,
       {false, ALL_SPEEDS, false, FULL_RANGE}},
      {"fixed wind speed",
       {{AC_TAG_MODE_LIMIT_4, "s"}},
       4,
       {true, json::array(), true, FULL_RANGE}},
      {"banned wind speeds",
       {{AC_TAG_MODE_LIMIT_1, "S&0,3"}},
       1,
       {true, speeds({1, 2}), false, FULL_RANGE}},
      {"fixed speed and temperature",
       {{AC_TAG_MODE_LIMIT_2, "S|T"}},
       2,
       {true, json::array(), true, FIXED_TEMP}},
  };
  for (const built_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_binary_builder b;
    b.tag(AC_TAG_DEFAULT_CODE, "0100");
    for (const auto& [id, value] : c.tags) b.tag(id, value);
    json doc = caps_of(write_binary("built", b.build()));
    // caps_of hands back an empty object when the output does not parse; stopping here avoids a
    // string of follow-on failures.
    ASSERT_TRUE(doc.contains("modes"));
    // All five modes start from the defaults, so the modes a case does not name are checked too: a
    // limit that leaks into a neighbouring mode fails.
    std::vector<mode_want> want(5, mode_want{true, ALL_SPEEDS, false, FULL_RANGE});
    for (size_t m = 0; m < 5; ++m)
      if (m == c.mode || c.mode == 5) want[m] = c.want;
    expect_modes(doc, want);
  }
}

TEST(CapsCommand, SoloKeysAndSwing) {
  struct solo_case {
    const char* name;
    std::vector<std::pair<uint16_t, std::string>> tags;
    json solo_keys;
    json swing;
  };
  // The solo value starts with a count, followed by that many function ids, two digits each.
  // 03050403 lists functions 5, 4 and 3, and the document must give them in ascending order, each
  // temperature function with two key codes. Without swing information the answer is stepped with
  // one position, which differs from both the 0 and the 1 case.
  const solo_case cases[] = {
      {"no solo functions, no swing information", {}, json::array(), swing(3, "stepped", 1)},
      {"power solo",
       {{AC_TAG_SOLO_FUNCTION, "0101"}},
       json::parse(R"([{"function": "power", "function_id": 1, "key_codes": [0]}])"),
       swing(3, "stepped", 1)},
      {"both temperature keys and wind speed, listed out of order",
       {{AC_TAG_SOLO_FUNCTION, "03050403"}},
       json::parse(R"([{"function": "temp-up", "function_id": 3, "key_codes": [2, 7]},
                       {"function": "temp-down", "function_id": 4, "key_codes": [3, 8]},
                       {"function": "fan", "function_id": 5, "key_codes": [9]}])"),
       swing(3, "stepped", 1)},
      {"swing information 0: no swing",
       {{AC_TAG_SWING_INFO, "0"}},
       json::array(),
       swing(0, "none", 0)},
      {"swing information 1: a single position",
       {{AC_TAG_SWING_INFO, "1"}},
       json::array(),
       swing(2, "single", 0)},
  };
  for (const solo_case& c : cases) {
    SCOPED_TRACE(c.name);
    ac_binary_builder b;
    b.tag(AC_TAG_DEFAULT_CODE, "0100");
    for (const auto& [id, value] : c.tags) b.tag(id, value);
    json doc = caps_of(write_binary("solo", b.build()));
    EXPECT_EQ(doc["solo_keys"], c.solo_keys);
    EXPECT_EQ(doc["swing"], c.swing);
  }
}

TEST(CapsCommand, TableFormShowsGapsAndSoloKeys) {
  // Mode 1 combines NA with S to show that the rest of a disabled mode's limits is ignored: its
  // row still lists every speed. Mode 2 bans each speed and temperature by value, which must print
  // as "none allowed" and not as "fixed".
  const std::vector<uint8_t> bytes = ac_binary_builder()
                                         .tag(AC_TAG_DEFAULT_CODE, "0100")
                                         .tag(AC_TAG_SOLO_FUNCTION, "0106")
                                         .tag(AC_TAG_MODE_LIMIT_0, "T&20,22")
                                         .tag(AC_TAG_MODE_LIMIT_1, "NA|S")
                                         .tag(AC_TAG_MODE_LIMIT_2,
                                              "T&16,17,18,19,20,21,22,23,"
                                              "24,25,26,27,28,29,30|S&0,1,2,3")
                                         .build();
  const run_result r = run_tool("caps '" + write_binary("table", bytes) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  // The text is compared whole, so column widths and the order of the rows are part of what is
  // checked.
  EXPECT_EQ(r.out,
            "mode   supported  wind speeds             temperature\n"
            "cool   yes        auto low medium high    16-30 C, not 20 22\n"
            "heat   no         auto low medium high    16-30 C\n"
            "auto   yes        none allowed            none allowed\n"
            "fan    yes        auto low medium high    16-30 C\n"
            "dry    yes        auto low medium high    16-30 C\n"
            "swing: stepped (type 3), 1 fixed wind-direction positions\n"
            "solo keys: swing (key 10)\n");
}

// ---- Refusals ----

TEST(CapsCommand, RefusesWhatIsNotAnAirConditioner) {
  const std::string tv = SOURCE_DIR + "/samples/tv_sub1.bin";
  const std::string missing = temp_path("no_such_file.bin");
  // The cases fail at different stages, from a missing file to a binary that loads but is of the
  // wrong type, and all must look alike from outside: non-zero status, empty standard output and
  // one prefixed line.
  const std::string cases[] = {
      "caps '" + tv + "' --json",               // command-typed, told from its bytes
      "caps '" + tv + "' --category 2 --json",  // command-typed, said so
      "caps '" + tv + "' --category 1 --json",  // said to be an air conditioner: refused at open
      "caps '" + missing + "' --json",          // no file
      "caps '" + write_binary("short", {29, 1, 2}) + "' --category 1",  // does not load
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const run_result r = run_tool(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tolvane: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
  }
  // The loop accepts any message, so this run, in table form, pins the wording for a binary of the
  // wrong type.
  EXPECT_NE(run_tool("caps '" + tv + "'").err.find("not an air-conditioner binary"),
            std::string::npos);
}

// ---- The checker itself: it must reject documents that break the schema ----

TEST(CapsSchema, CheckerRejectsBrokenDocuments) {
  // The modes array starts empty and is filled below, as the schema wants exactly five entries.
  json good = json::parse(R"({
    "category": 1,
    "modes": [],
    "swing": {"type": 3, "type_name": "stepped", "wind_direction_positions": 2},
    "solo_keys": [{"function": "swing", "function_id": 6, "key_codes": [10]}]})");
  const json mode = {{"mode", "cool"},       {"index", 0},
                     {"supported", true},    {"wind_speeds", speeds({0, 1})},
                     {"speed_fixed", false}, {"temperature", temperature(false, 16, 30, {20})}};
  // The same mode five times over is enough, since the schema does not ask for distinct names or
  // indexes.
  for (int m = 0; m < 5; ++m) good["modes"].push_back(mode);
  // The starting document has to pass first; otherwise the rejections below could come from a
  // fault it already had.
  EXPECT_EQ(schema_errors(good), std::vector<std::string>{});

  struct broken_case {
    const char* name;
    json pointer_value;
    // Where pointer_value goes: a JSON pointer into a copy of the good document, with numbers
    // selecting array elements.
    const char* pointer;
  };
  const broken_case cases[] = {
      {"wrong category", 2, "/category"},
      {"wrong type", "3", "/swing/type"},
      {"name outside the enum", "turbo", "/modes/0/mode"},
      {"temperature below the range", 12, "/modes/1/temperature/min_c"},
      {"speed index above 3", 4, "/modes/2/wind_speeds/0/index"},
      {"unknown member", json::object(), "/swing/extra"},
      {"repeated key codes", json::array({10, 10}), "/solo_keys/0/key_codes"},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.name);
    json bad = good;
    // Assigning through a pointer replaces an existing member or creates a missing one, which is
    // how /swing/extra adds a member the schema does not know.
    bad[json::json_pointer(c.pointer)] = c.pointer_value;
    EXPECT_FALSE(schema_errors(bad).empty());
  }
  // Assignment cannot take a member away, so the documents with something missing are made by
  // erasing.
  json missing = good;
  missing.erase("solo_keys");
  EXPECT_FALSE(schema_errors(missing).empty());
  json four_modes = good;
  // Erases by position: index 4 is the fifth and last mode, leaving four.
  four_modes["modes"].erase(4);
  EXPECT_FALSE(schema_errors(four_modes).empty());
  json no_temperature = good;
  no_temperature["modes"][0].erase("temperature");
  EXPECT_FALSE(schema_errors(no_temperature).empty());
}
