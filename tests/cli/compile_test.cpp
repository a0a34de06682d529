// tolvane compile: the bundled descriptions rebuild the committed samples and follow the published
// schema; inspect reports of samples, built and malformed binaries compile back to the same
// bytes; every structured form writes the tag texts the readers take back; what the format
// cannot hold is refused with the member's JSON Pointer and a sentence; the program's errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "describe/describe.h"
#include "json_schema_check.h"
#include "model/model.h"
#include "run_program.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using json = nlohmann::json;

const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;
// DescriptionsFollowTheSchema holds the length of this list to the number of descriptions in
// samples/, so a new sample has to be added here as well.
const char* const SAMPLES[] = {"tv_sub1", "box_sub2", "ac_sample", "ac_bitfield"};

std::string sample_path(const std::string& name) { return SOURCE_DIR + "/samples/" + name; }

// Compiles a description's text in the library; the refusal's "PATH: message" otherwise.
struct compile_result {
  // Stays false unless the compile ran to its end; then bytes holds the binary and error is empty.
  // After a refusal it is the other way round.
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
};
// Runs the two library steps, parse_description and compile_description, without the program. The
// error therefore starts at the JSON Pointer, with no program or file name in front. Exceptions
// other than description_error are let through and fail the test.
compile_result compile_text(const std::string& text) {
  compile_result r;
  try {
    r.bytes = cli::compile_description(cli::parse_description(text)).bytes;
    // Set after the assignment above, so a refusal thrown by either step leaves it false.
    r.ok = true;
  } catch (const cli::description_error& e) {
    r.error = cli::error_text(e);
  }
  return r;
}

// ---- The bundled samples --------------------------------------------------------------------

TEST(CliCompile, SamplesRebuildTheirBinaries) {
  for (const char* name : SAMPLES) {
    SCOPED_TRACE(name);
    const std::string out = temp_path(std::string(name) + ".bin");
    // run_tool takes one command line, so paths stand in single quotes; temporary names in these
    // tests can hold spaces.
    const run_result r =
        run_tool("compile '" + sample_path(std::string(name) + ".json") + "' -o '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --verbose a successful compile prints nothing on either stream.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(out), read_bytes(sample_path(std::string(name) + ".bin")));
  }
}

// Read and parsed on the first use, then shared by the tests that check descriptions or inspect
// reports.
const json& description_schema() {
  static const json schema = json::parse(read_text(SOURCE_DIR + "/docs/description.schema.json"));
  return schema;
}

TEST(CliCompile, DescriptionsFollowTheSchema) {
  // Counts the descriptions that were really checked; a loop over a directory passes without a
  // word when it finds nothing.
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR + "/samples")) {
    // samples/NAME.bin.json are the samples' remote cards, held against their own schema.
    if (entry.path().extension() != ".json" || entry.path().stem().extension() == ".bin") continue;
    ++seen;
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(json_schema_errors(description_schema(), json::parse(read_text(entry.path()))),
              std::vector<std::string>{});
  }
  // Fails when the directory held no descriptions, and also when a sample was added to it but not
  // to SAMPLES.
  EXPECT_EQ(seen, std::size(SAMPLES));
  // Inspect reports are descriptions too.
  for (const char* name : {"tv_sub1", "ac_bitfield"}) {
    const run_result r =
        run_tool("inspect --json '" + sample_path(std::string(name) + ".bin") + "'");
    EXPECT_EQ(json_schema_errors(description_schema(), json::parse(r.out)),
              std::vector<std::string>{})
        << name;
  }
}

// The schema is not vacuous: breaking a sample in one place breaks the schema there.
TEST(CliCompile, SchemaRejectsBrokenDescriptions) {
  // The pointer says where the sample is changed and the value what is put there, so a case breaks
  // one rule and leaves the rest of the sample valid.
  struct broken_case {
    const char* sample;
    const char* pointer;
    json value;
  };
  // The values cover the kinds of rule a schema can state: a word or number outside a fixed set
  // (sub_cate 3), a value out of range (256 for a byte), a list or object that is too short (one
  // duration for zero), and a member that is not known (colour).
  const broken_case cases[] = {
      {"tv_sub1", "/kind", "remote"},
      {"tv_sub1", "/sub_cate", 3},
      {"tv_sub1", "/items/1/data/bits", 1},
      {"tv_sub1", "/items/1/data/order", "up"},
      {"tv_sub1", "/symbols/lead/cycles/0/0", 2},
      {"tv_sub1", "/symbols/lead/colour", "red"},
      {"tv_sub1", "/keys/0/bytes/0", "0x123"},
      {"ac_sample", "/timing/zero", json::array({560})},
      {"ac_sample", "/timing/delay_codes", json::array({{{"after", "later"}, {"durations", {1}}}})},
      {"ac_sample", "/checksums/0/type", "crc"},
      {"ac_sample", "/mode_limits/turbo", json::object()},
      {"ac_sample", "/mode/pairs/cool/0/1", 256},
      {"ac_bitfield", "/solo/1", "swing"},
      {"ac_bitfield", "/swing/positions", 1},
      {"ac_bitfield", "/power/bits", json::array()},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.pointer);
    // Parsed afresh for each case, so one break does not carry over into the next and hide a rule
    // that is not enforced.
    json doc = json::parse(read_text(sample_path(std::string(c.sample) + ".json")));
    // Indexing with a pointer replaces a member that is there and creates one that is not, which
    // is how the unknown member colour gets in.
    doc[json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(json_schema_errors(description_schema(), doc).empty());
  }
}

// ---- Inspect reports compile back to their bytes ---------------------------------------------

struct report_case {
  // Serves as the trace and as the base of the file names, so two cases with one name would write
  // the same files.
  std::string name;
  std::vector<uint8_t> bytes;
  std::string kind;  // the inspect options that say how to read it
};

// Writes the binary, makes its inspect report and compiles the report with the program.
std::vector<uint8_t> round_trip(const report_case& c, std::string* error = nullptr) {
  const std::string bin = write_binary(c.name, c.bytes);
  // The options are left out of the quotes so that they reach the program as separate words; just
  // the path is quoted.
  const run_result report = run_tool("inspect --json " + c.kind + " '" + bin + "'");
  EXPECT_EQ(report.status, 0) << report.err;
  const std::string doc = write_temp(c.name + ".json", report.out);
  const std::string out = temp_path(c.name + ".rebuilt");
  // An earlier run may have left this file. If it stayed, a compile that reported success without
  // writing would be judged by the old bytes.
  std::remove(out.c_str());
  const run_result r = run_tool("compile '" + doc + "' -o '" + out + "'");
  if (error != nullptr) *error = r.err;
  // A refused report gives an empty vector, and the caller finds the reason in error. The exit
  // status decides, not whether a file exists.
  return r.status == 0 ? read_bytes(out) : std::vector<uint8_t>{};
}

// Binaries that a written description could not ask for must come back too: an inspect report has
// to carry what the bytes hold, even where they break the format's rules. All cases are gathered
// in one list first and then run through round_trip.
TEST(CliCompile, InspectReportsRoundTrip) {
  const std::string sub1 = "--category 2 --sub-cate 1";
  std::vector<report_case> cases;
  for (const char* name : SAMPLES) {
    // The first letter of the sample's name picks the options: the two ac_ samples are category 1,
    // box_sub2 is sub_cate 2, and tv_sub1 is left with sub_cate 1.
    const bool ac = name[0] == 'a';
    cases.push_back({name, read_bytes(sample_path(std::string(name) + ".bin")),
                     ac ? "--category 1"
                        : "--category 2 --sub-cate " + std::string(name[0] == 'b' ? "2" : "1")});
  }
  std::vector<uint8_t> odd_header = cmd_minimal_desc().build();
  // Fills the 20 header bytes with 0xF0 to 0xFF and then 0xF0 to 0xF3, none of them printable
  // ASCII, so the report cannot give the header as plain text.
  for (size_t i = 0; i < 20; ++i) odd_header[i] = uint8_t(0xF0 + i % 16);
  std::vector<uint8_t> sub2(20, 0);  // 20 symbols: only 3 and 4 with cycles, 4-bit data items
  for (int s = 0; s < 20; ++s) sub2.push_back(s == 3 || s == 4 ? 1 : 0);
  cmd_binary_builder b2;
  // Sets the first 40 bytes by hand: 20 header bytes of zero and then one cycle count for each of
  // the 20 symbols. The two counts of 1 have to match the two cycles added next.
  b2.bytes = sub2;
  b2.cycle(0, 300, 650)
      .cycle(0, 300, 500)
      .items({{4, 1, 0, 1}})
      .magic()
      .rows(1, std::vector<uint8_t>(24, 0));
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cmd_cases = {
      {"minimal", cmd_minimal_desc().build()},
      {"toggle", cmd_with([](cmd_binary_desc& d) {
         // Symbol 5 gets the two cycles a toggle needs, one with the mark first and one with the
         // space first. The item added after it has bit count 1, which marks a direct item, and
         // names symbol 5.
         d.symbols[5] = {{0, 300, 3000}, {1, 300, 3300}};
         d.items.push_back({1, 0, 0, 5});
       })},
      {"rows past the key codes", cmd_with([](cmd_binary_desc& d) { d.rows.resize(30, 0x11); })},
      {"a cut last row", cmd_with([](cmd_binary_desc& d) {
         // Rows of 2 bytes with 49 bytes in all make 24 whole rows and a single byte of a 25th,
         // which the report must not drop or pad.
         d.row_width = 2;
         d.rows.resize(49, 0x22);
       })},
      {"row width 0 and trailing bytes", cmd_with([](cmd_binary_desc& d) {
         // With a row width of 0 no row can take the three bytes, so they have to survive as bytes
         // left over at the end.
         d.row_width = 0;
         d.rows = {1, 2, 3};
       })},
      {"unprintable header", odd_header},
      {"logical 1 with two cycles", cmd_with([](cmd_binary_desc& d) {
         // A second cycle on symbol 3, one of the two symbols that code the data bits, must come
         // back from the report with both cycles.
         d.symbols[3].push_back({0, 50, 150});
       })},
      {"magic in capitals", cmd_with([](cmd_binary_desc& d) { d.magic = "IRDA"; })},
      {"unprintable magic", cmd_with([](cmd_binary_desc& d) { d.magic = "ir\xff\x01"; })},
      {"data item of 9 bits and column 0", cmd_with([](cmd_binary_desc& d) {
         // A written description is held to 2 to 8 bits and to columns from 1. A report has to
         // give 9 and 0 back as they stand in the binary.
         d.items[1] = {9, 1, 0, 0};
       })},
      {"more than 255 cycles", cmd_wrapped_total()},
  };
  // The binaries built above have the layout with 8 symbols, so they share the options for
  // sub_cate 1; the one with 20 symbols follows separately.
  for (const auto& [name, bytes] : cmd_cases) cases.push_back({name, bytes, sub1});
  cases.push_back({"sub_cate 2", b2.build(), "--category 2 --sub-cate 2"});

  // One offset for each of 29 directory entries, counted from the start of the text, with 0xFFFF
  // for a tag that is absent. In this case "500,500," takes characters 0 to 7, "9000,450" 8 to 15
  // and "02005A" starts at 16, so the second entry points before the first.
  std::vector<uint16_t> descending(29, 0xFFFF);
  descending[0] = 8;   // tag 1 after tag 2
  descending[1] = 0;   // tag 2
  descending[8] = 16;  // tag 22
  // The text "500,500" has 7 characters, so tag 3 runs from 0 to the offset 7 of the last tag,
  // while tag 2 starts and ends at 0.
  std::vector<uint16_t> same(29, 0xFFFF);
  same[1] = 0;  // tags 2 and 3 at one offset: tag 2 is empty
  same[2] = 0;
  same[8] = 7;
  std::vector<uint16_t> gap(29, 0xFFFF);
  gap[8] = 4;  // four bytes after the directory that no tag takes
  // The text of this case has 6 characters, so offset 0x100 (256) points far beyond its end; the
  // report has to keep the offset although there is no text to show for it.
  std::vector<uint16_t> past(29, 0xFFFF);
  past[7] = 0;
  past[8] = 0x100;
  // The first four cases vary a regular binary from the builder. The others are put together from
  // raw offsets and text, for directories whose offsets or texts are out of the ordinary.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> ac_cases = {
      {"small AC", ac_base().build()},
      {"unprintable text", ac_base().tag(AC_TAG_SPARE_NUMBER, "7\xff").build()},
      {"not a hex digit", ac_base().tag(AC_TAG_MODE, "0201Z5").build()},
      {"tag count 28", ac_base().tag_count(28).build()},
      {"offsets not ascending", ac_raw_container(descending, "500,500,9000,45002005A")},
      {"two tags at one offset", ac_raw_container(same, "500,50002005A")},
      {"unreferenced bytes", ac_raw_container(gap, "abcd02005A")},
      {"a tag past the end", ac_raw_container(past, "0200A5")},
      {"no tags", ac_raw_container(std::vector<uint16_t>(29, 0xFFFF), "")},
  };
  for (const auto& [name, bytes] : ac_cases) cases.push_back({name, bytes, "--category 1"});

  for (const report_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Compares the bytes themselves and prints the compile's stderr on a mismatch, since an empty
    // result by itself does not tell why the report was refused.
    EXPECT_EQ(round_trip(c, &error), c.bytes) << error;
  }
}

// A cut binary's report lacks the bytes of an element the cut went through (a partial cycle,
// item or directory entry): it is rebuilt exactly, or refused for the bytes it does not hold.
TEST(CliCompile, CutBinariesRebuildOrSayWhatIsMissing) {
  struct whole_case {
    std::vector<uint8_t> bytes;
    std::string kind;
  };
  // One small binary of either kind. The options are given because a short prefix may not hold
  // enough to tell what it is.
  const whole_case wholes[] = {{cmd_minimal_desc().build(), "--category 2 --sub-cate 1"},
                               {ac_base().build(), "--category 1"}};
  size_t rebuilt = 0;
  for (const whole_case& w : wholes) {
    // A step of 3 shares no factor with 2 or 5, so the cuts fall at every place within elements of
    // those sizes: modulo 5 they go 0, 3, 1, 4, 2 and round again.
    for (size_t n = 0; n <= w.bytes.size(); n += 3) {  // every residue of 2 and 5
      SCOPED_TRACE(n);
      const report_case c{
          "prefix" + std::to_string(n),
          std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + std::ptrdiff_t(n)), w.kind};
      std::string error;
      const std::vector<uint8_t> got = round_trip(c, &error);
      // An exact rebuild is one of the two results allowed. Different bytes with a successful exit
      // would leave error without the message looked for below, and so fail.
      if (got == c.bytes) {
        ++rebuilt;
        continue;
      }
      // The message is looked for in two pieces because the last byte the report accounts for,
      // which stands between them, depends on the cut. The size after it must be the length of
      // this prefix.
      EXPECT_NE(error.find(": /size: the report says what bytes 0 to "), std::string::npos)
          << error;
      EXPECT_NE(error.find(" hold, but the binary has " + std::to_string(n) + ".\n"),
                std::string::npos)
          << error;
    }
  }
  // Refusing every cut would satisfy the checks in the loop, so a fair number of prefixes must
  // really come back exactly.
  EXPECT_GT(rebuilt, 40u);
}

// ---- Structured forms write the texts the readers take back -----------------------------------

const char* const AC_BASE =
    R"({"kind": "ac", "timing": {"zero": [500, 500], "one": [500, 900]},
        "default_code": "00 5A 00 00")";

// The text of tag `id` in a status-typed binary, and no finding.
std::string tag_text(const std::vector<uint8_t>& bytes, uint16_t id) {
  // Reads the binary with the same reader that inspection works from, so the text is what a reader
  // takes out, not what the compiler believes it wrote.
  const cli::model m = cli::read_model(bytes, 1, 1);
  // A finding fails the test but does not stop it, so the text of the tag is still returned and
  // compared.
  for (const cli::finding& f : m.findings) ADD_FAILURE() << f.message;
  for (const cli::ac_tag& t : m.ac.tags)
    if (t.id == id) return t.present ? t.text : "(absent)";
  // Told apart from "(absent)": here the id is not in the model's list at all, there it is listed
  // without a text.
  return "(no such tag)";
}

TEST(CliCompile, AcTagTexts) {
  struct text_case {
    const char* members;  // added to AC_BASE
    // One description can write several tags, so the same members appear in more than one case
    // with another tag: swing gives the list of positions in one and the edits for them in the
    // other.
    uint16_t tag;
    // Spaces part the groups for the reader and are taken out before comparing. A text that starts
    // with a parenthesis is one of the remarks of tag_text and is compared as it stands.
    const char* text;
  };
  // Hex tags hold a length byte and then that many bytes. The default code of 4 bytes gives 04
  // 005A0000; power gives 02 01A5 for on and then 02 01A4 for off, in the order of the values and
  // not of the members. A value without edits takes an empty group 00: a table with just 17 and 30
  // degrees has one 00 for 16 and twelve for 18 to 29.
  const text_case cases[] = {
      {"", AC_TAG_DEFAULT_CODE, "04005A0000"},
      {"", AC_TAG_ZERO, "500,500"},
      {"", AC_TAG_BIT_ORDER, "(absent)"},
      {R"(, "timing": {"zero": [1, 2], "one": {"mark": 3, "space": 4}, "lead_in": [9000, 4500]})",
       AC_TAG_BOOT_CODE, "9000,4500"},
      {R"(, "timing": {"zero": [1, 2], "one": {"mark": 3, "space": 4}})", AC_TAG_ONE, "3,4"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "bit_order": "lsb"})", AC_TAG_BIT_ORDER, "1"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "bit_order": "MSB_first"})", AC_TAG_BIT_ORDER,
       "0"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "end_mark": false})", AC_TAG_END_MARK, "1"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "repeat": 3})", AC_TAG_REPEAT, "3"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "delay_codes": [
          {"after": 1, "durations": [1, 2]}, {"after": "end", "durations": [3]},
          {"after": 1, "durations": [4]}]})",
       AC_TAG_DELAY_CODE, "1&1,2|-1&3|1&4"},
      {R"(, "timing": {"zero": [1, 2], "one": [3, 4], "bit_counts": [
          {"byte": 0, "bits": 4}, {"byte": 2, "bits": 12}, {"byte": "last", "bits": 0}]})",
       AC_TAG_BIT_NUM, "0&4|2&12|-1&0"},
      {R"(, "spare_number": 7)", AC_TAG_SPARE_NUMBER, "7"},
      {R"(, "power": {"pairs": {"off": [[1, 164]], "on": [{"byte": 1, "value": "0xA5"}]}})",
       AC_TAG_POWER, "0201A50201A4"},
      {R"(, "power": {"pairs": [[], [[0, 1], [3, "FF"]]]})", AC_TAG_POWER, "00040001 03FF"},
      {R"(, "mode": {"pairs": [[[0, 1]], [], [[0, 3]]]})", AC_TAG_MODE, "020001 00 020003"},
      {R"(, "mode": {"bits": {"dry": [[0, 3, 5]]}})", AC_TAG_MODE_BITS, "00000000 03000305"},
      {R"(, "wind_speed": {"bits": {"2": [[4, 12, 255]]}})", AC_TAG_WIND_SPEED_BITS,
       "0000 03040CFF"},
      {R"(, "temperature": {"delta": {"pairs": [[1, 8]]}})", AC_TAG_TEMP, "020108"},
      {R"(, "temperature": {"delta": {"bits": [[24, 28, 1]]}})", AC_TAG_TEMP_BITS, "03181C01"},
      {R"(, "temperature": {"table": {"pairs": {"16": [[1, "40"]]}}})", AC_TAG_TEMP, "020140 00"},
      {R"(, "temperature": {"table": {"pairs": {"17": [[1, 9]], "30": [[1, 10]]}}})", AC_TAG_TEMP,
       "00 020109 000000000000000000000000 02010A"},
      {R"(, "temperature": {"delta": {"bits": [[8, 16, 2]]}, "table": {"pairs": [[], [[1, 1]]]}})",
       AC_TAG_TEMP_BITS, "030810 02"},
      {R"(, "swing": {"positions": 3, "pairs": {"swing": [[2, "E0"]], "2": [[2, "40"]]}})",
       AC_TAG_SWING_INFO, "0,1,2"},
      {R"(, "swing": {"positions": 3, "pairs": {"swing": [[2, "E0"]], "2": [[2, "40"]]}})",
       AC_TAG_SWING, "0202E0 00 020240"},
      {R"(, "swing": {"bits": [[[28, 31, 7]]]})", AC_TAG_SWING_INFO, "(absent)"},
      {R"(, "swing": {"bits": [[[28, 31, 7]]]})", AC_TAG_SWING_BITS, "031C1F07"},
      {R"(, "swing": {"type": "none"})", AC_TAG_SWING_INFO, "0"},
      {R"(, "swing": {"type": "single"})", AC_TAG_SWING_INFO, "1"},
      {R"(, "checksums": [{"type": "sum_bytes", "start": 0, "end": 3, "target": 3}])",
       AC_TAG_CHECKSUM, "0401000303"},
      {R"(, "checksums": [{"type": "CK_SUM_NIBBLES_INV", "start": 0, "end": 3, "target": 3,
          "addend": "0x10"}, {"type": 8, "target_nibble": 7, "nibbles": [0, 1]}])",
       AC_TAG_CHECKSUM, "050400030310|050807000001"},
      {R"(, "function_codes": {"swing": [[2, "10"]], "power": []})", AC_TAG_FUNCTION_CODE,
       "0101 03060210"},
      {R"(, "function_codes": {"bits": {"wind-fix": [[8, 12, 3]]}})", AC_TAG_FUNCTION_CODE_BITS,
       "0407080C03"},
      {R"(, "solo": ["wind_fix", 1])", AC_TAG_SOLO_FUNCTION, "020701"},
      {R"(, "mode_limits": {"cool": {"speed_fixed": true, "banned_temps_c": [16, 30]}})",
       AC_TAG_MODE_LIMIT_0, "S|T&16,30"},
      {R"(, "mode_limits": {"3": {"banned_speeds": ["auto", 3], "temp_fixed": true}})",
       AC_TAG_MODE_LIMIT_3, "T|S&0,3"},
      {R"(, "mode_limits": {"dry": "disabled", "heat": {"enabled": false}})", AC_TAG_MODE_LIMIT_4,
       "NA"},
      {R"(, "mode_limits": {"dry": "disabled", "heat": {"enabled": false}})", AC_TAG_MODE_LIMIT_1,
       "NA"},
      {R"(, "mode_limits": {"auto": {}})", AC_TAG_MODE_LIMIT_2, "(absent)"},
      {R"(, "mode_limits": {"auto": {"banned_degrees": [20]}})", AC_TAG_MODE_LIMIT_2, "T&20"},
      {R"(, "raw_tags": {"48": "-1&4", "AC_TAG_SPARE_NUMBER": "12"})", AC_TAG_BIT_NUM, "-1&4"},
      {R"(, "raw_tags": {"48": "-1&4", "AC_TAG_SPARE_NUMBER": "12"})", AC_TAG_SPARE_NUMBER, "12"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.members);
    // A later "timing" member replaces the base's: cut the base's out first.
    std::string text = AC_BASE;
    if (std::string(c.members).find("\"timing\"") != std::string::npos) {
      // Takes out everything from the member's name to the first closing brace with a comma, both
      // included. This relies on the base's timing holding no nested object; left in, the member
      // would be given twice, which the compiler refuses.
      const size_t at = text.find("\"timing\"");
      const size_t end = text.find("},", at);
      text.erase(at, end + 2 - at);
    }
    // AC_BASE is left without its last brace, so the members of the case are appended first and
    // the object closed after them.
    text += std::string(c.members) + "}";
    const compile_result r = compile_text(text);
    // ASSERT, because a refused description leaves no bytes for tag_text to read.
    ASSERT_TRUE(r.ok) << r.error;
    std::string want;
    for (const char* p = c.text; *p != 0; ++p)
      if (*p != ' ') want += *p;
    EXPECT_EQ(tag_text(r.bytes, c.tag), c.text[0] == '(' ? c.text : want);
  }
}

// Other spellings of the samples (lists instead of objects, objects instead of lists, numbers
// instead of names, hex strings instead of lists) compile to the very same bytes.
TEST(CliCompile, OtherSpellingsOfTheSamples) {
  json tv = json::parse(read_text(sample_path("tv_sub1.json")));
  // The symbols as a list, each placed by its number or its role. Roles are matched loosely
  // ("Logical-Zero"), a number beside a role has to agree with it, and a cycle may be an object or
  // a list of three with the order first.
  tv["symbols"] = json::parse(R"([
      {"number": 0, "name": "lead", "cycles": [{"mark": 9000, "space": 4500}]},
      {"number": 1, "name": "end", "cycles": [[0, 560, 0]]},
      {"role": "one", "cycles": [{"order": "mark_first", "mark": 560, "space": 1690}]},
      {"number": 4, "role": "Logical-Zero", "cycles": [[0, 560, 560]]}])");
  // Symbol 0 is the lead in the list above, so the number selects the same symbol as its name.
  tv["items"][0] = {{"direct", 0}};
  tv["items"][1]["data"]["order"] = "LSB_first";
  // Leaving the member out must mean the same as the value the sample gives.
  tv["items"][1]["data"].erase("invert");
  // Without its code a key takes its place in the list as key code, so this needs the sample's
  // keys to stand in order from 0.
  for (json& k : tv["keys"]) {
    k.erase("code");  // the place in the list
    // Joins the two byte strings of a row into one string with a space between them, which the
    // compiler reads as the same two bytes.
    k["bytes"] = k["bytes"][0].get<std::string>() + " " + k["bytes"][1].get<std::string>();
  }
  // The row width then has to be found from the rows themselves, 2 bytes in each.
  tv.erase("row_width");
  compile_result r = compile_text(tv.dump());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, read_bytes(sample_path("tv_sub1.bin")));

  json ac = json::parse(read_text(sample_path("ac_sample.json")));
  // The same default code as one string: 26 hex digits for 13 bytes.
  ac["default_code"] = "C340E000A00020000020000500";
  // In a list the place is the value, so the edits for power on come first and those for off
  // second.
  ac["power"]["pairs"] = json::parse(R"([[[9, 32]], [{"byte": 9, "value": "0x00"}]])");
  // Numbers, names and capitals are mixed as keys, and so are "c0" and 64 as values: a string is
  // read as hex and a number as it is, which makes "20" the value 32.
  ac["mode"]["pairs"] = json::parse(R"({"0": [[6, "20"]], "HEAT": [[6, "80"]], "2": [[6, 0]],
                                         "fan": [[6, "c0"]], "4": [[6, 64]]})");
  // The rule's number in place of its name, and an addend of 0 written out; neither may change the
  // bytes.
  ac["checksums"][0]["type"] = 1;
  ac["checksums"][0]["addend"] = 0;
  // The other way to give function codes: wrapped in "pairs" instead of directly in the object.
  // Mixing the two is refused, so the whole object is moved.
  ac["function_codes"] = {{"pairs", ac["function_codes"]}};
  // Copied under the new spelling before the old one is erased, as both name the same function and
  // the edits would be lost otherwise.
  ac["function_codes"]["pairs"]["temp-up"] = ac["function_codes"]["pairs"]["temp_up"];
  ac["function_codes"]["pairs"].erase("temp_up");
  // The modes by number, with banned_degrees as another name for banned_temps_c, speed 0 for auto,
  // and an enabled member of true that adds no limit.
  ac["mode_limits"] = json::parse(R"({"2": {"temp_fixed": true},
      "3": {"banned_speeds": [0], "temp_fixed": true},
      "4": {"banned_degrees": [16, 17], "speed_fixed": true, "enabled": true}})");
  r = compile_text(ac.dump());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, read_bytes(sample_path("ac_sample.bin")));
}

// What a compiled description sends, through the decoder.
TEST(CliCompile, DecodesAsDescribed) {
  // Builds one row for each of the 24 key codes of category 2, as a missing row is refused. Key
  // code 3 alone gets the value 5, so decoding another row would send four zero bits.
  std::string keys;
  for (int k = 0; k < 24; ++k)
    keys += std::string(k ? ", " : "") + "{\"name\": \"k" + std::to_string(k) + "\", \"bytes\": [" +
            (k == 3 ? "5" : "0") + "]}";
  const compile_result cmd = compile_text(
      R"({"kind": "command", "sub_cate": 1,
          "symbols": {"lead": {"number": 0, "cycles": [[0, 900, 450]]},
                      "one": {"cycles": [[0, 50, 150]]}, "zero": {"cycles": [[0, 50, 50]]},
                      "toggle": {"cycles": [[0, 70, 700], [1, 80, 800]]}},
          "items": [{"direct": "lead"}, {"data": {"bits": 4, "order": "lsb", "column": 1}},
                    {"direct": "toggle"}],
          "keys": [)" +
      keys + "]}");
  // Stops the test before an empty vector is handed to the decoder.
  ASSERT_TRUE(cmd.ok) << cmd.error;
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(ctx, 2, 1, cmd.bytes.data(), uint16_t(cmd.bytes.size())), 0);
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  uint16_t n = tolvane_decode(ctx, 3, ir.data(), nullptr);
  // 0x5 least significant bit first: 1, 0, 1, 0; then the toggle's first cycle.
  EXPECT_EQ(std::vector<uint16_t>(ir.begin(), ir.begin() + n),
            (std::vector<uint16_t>{900, 450, 50, 150, 50, 50, 50, 150, 50, 50, 70, 700}));
  // The same context is used again because it remembers which toggle cycle is next. The second
  // cycle starts with its space of 800, which joins the space of 50 of the last bit to make 850,
  // and its mark of 80 closes the output.
  n = tolvane_decode(ctx, 3, ir.data(), nullptr);  // the next press: space first, merged
  EXPECT_EQ(std::vector<uint16_t>(ir.begin(), ir.begin() + n),
            (std::vector<uint16_t>{900, 450, 50, 150, 50, 50, 50, 150, 50, 850, 80}));
  // Freed here since ctx is given a new context for the AC binary below; the first one would be
  // lost.
  tolvane_ctx_free(ctx);

  // The three sources give byte 0 different values, 01 by default, 81 for power on and 83 for the
  // power key, so the bits sent show which edit was applied last.
  const compile_result ac = compile_text(
      R"({"kind": "ac", "default_code": ["01"],
          "timing": {"zero": [500, 500], "one": [500, 900], "lead_in": [3000]},
          "power": {"pairs": {"on": [[0, "81"]], "off": [[0, "00"]]}},
          "function_codes": {"power": [{"byte": 0, "value": "83"}]}})");
  ASSERT_TRUE(ac.ok) << ac.error;
  ctx = tolvane_ctx_new(nullptr);
  ASSERT_EQ(tolvane_open_binary(ctx, 1, 1, ac.bytes.data(), uint16_t(ac.bytes.size())), 0);
  ac_status st{};  // power on
  // 0x83 is 1000 0011, so the first and the last two bits are sent as 500, 900 and the five
  // between them as 500, 500. The lead-in of 3000 stands in front and a mark of 500 closes the
  // frame.
  n = tolvane_decode(ctx, AC_KEY_POWER, ir.data(), &st);
  // 0x83 (the power key's function code over the power-on 0x81), most significant bit first.
  EXPECT_EQ(std::vector<uint16_t>(ir.begin(), ir.begin() + n),
            (std::vector<uint16_t>{3000, 500, 900, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500,
                                   500, 900, 500, 900, 500}));
  tolvane_ctx_free(ctx);
}

// ---- Refusals ---------------------------------------------------------------------------------

const char* const CMD_BASE =
    R"({"kind": "command", "sub_cate": 1,
        "symbols": {"one": {"cycles": [[0, 50, 150]]}, "zero": {"cycles": [[0, 50, 50]]})";
// A default code of 2 bytes, which sets the bounds in the refusals: bytes 0 to 1, bits 0 to 15,
// half bytes 0 to 3. The last brace is left off for the members of a case to follow.
const char* const AC_SHORT =
    R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [500, 500], "one": [500, 900]})";

// Returns a whole keys member with the same row 24 times, without surrounding braces, for pasting
// into a description. No key code is written, so the place in the list counts as 0 to 23. The
// bytes are put between quotes unescaped.
std::string one_key(const std::string& bytes) {
  std::string keys;
  for (int k = 0; k < 24; ++k)
    keys += std::string(k ? ", " : "") + "{\"bytes\": \"" + bytes + "\"}";
  return "\"keys\": [" + keys + "]";
}

TEST(CliCompile, Refusals) {
  struct refusal_case {
    std::string text;
    // Compared in full: the JSON Pointer, a colon and the sentence. A fault of the document as a
    // whole, such as a list instead of an object, has no pointer in front.
    std::string error;
  };
  // A valid set of rows, so that a case about symbols or items is not refused for missing keys
  // instead.
  const std::string keys = one_key("00");
  // Leaves two objects open, the symbols and the description. A case either adds a symbol first or
  // closes the symbols with one brace, and ends with another for the description.
  const std::string cmd = CMD_BASE;
  // Closed by the case with one brace after its own member, which makes that member the one thing
  // wrong with the description.
  const std::string ac = AC_SHORT;
  // The numbers follow from the short descriptions. For 200 repeats, 2 bytes make 16 bits of 2
  // durations plus an end mark, 33 in all, and 33 times 200 is 6600. In the report with
  // overlapping tags, one count byte and 29 offsets of 2 bytes put the text at byte 59, so "12"
  // and a "3" at offset 1 disagree about byte 60.
  const refusal_case cases[] = {
      {"[1, 2]", "a description is a JSON object, not [1,2]."},
      {R"({"kind": "remote"})",
       "/kind: the kind is \"command\" or \"ac\" (or \"command-typed\" or \"status-typed\" in a "
       "tolvane inspect --json report), not \"remote\"."},
      {R"({"kind": "ac", "kind": "command"})",
       "/kind: the member \"kind\" is given twice in one object."},
      {R"({"kind": "ac", "timing": {"zero": [1, 2], "one": [3, 4], "zero": [1, 2]}})",
       "/timing/zero: the member \"zero\" is given twice in one object."},
      {R"({"kind": "command", "sub_cate": 3})",
       "/sub_cate: sub_cate (1: 8 symbols, 2: 20 symbols) is 1 or 2, not 3."},
      {R"({"kind": "command", "sub_cate": 1, "symbols": {"one": {"cycles": [[0, 50, 150]]}}, "items": [], "keys": []})",
       "/symbols: symbol 4 (\"zero\", logical 0) must have exactly one cycle, not 0."},
      {cmd + R"(, "lead": {"cycles": [[0, 1, 1]]}}, "items": [], )" + keys + "}",
       "/symbols/lead: give the symbol a \"number\": only one, zero, toggle and value_N name a "
       "fixed symbol, and \"lead\" is none of them."},
      {cmd + R"(, "toggle": {"cycles": [[0, 1, 1]]}}, "items": [], )" + keys + "}",
       "/symbols/toggle/cycles: the toggle symbol has exactly two cycles (one per press, in "
       "turn), not 1."},
      {cmd + R"(, "x": {"number": 9, "cycles": [[0, 1, 1]]}}, "items": [], )" + keys + "}",
       "/symbols/x/number: a symbol number (sub_cate 1) is 0 to 7, not 9."},
      {cmd + R"(, "x": {"number": 0, "cycles": [[0, 1, 70000]]}}, "items": [], )" + keys + "}",
       "/symbols/x/cycles/0/2: a duration is 0 to 65535, not 70000."},
      {cmd + R"(, "x": {"number": 0, "colour": "red", "cycles": []}}, "items": [], )" + keys + "}",
       "/symbols/x/colour: unknown member \"colour\"; this object takes number, name, role, cycles "
       "and note."},
      {cmd + R"(}, "items": [{"direct": "lead"}], )" + keys + "}",
       "/items/0/direct: no symbol is named \"lead\"."},
      {cmd + R"(}, "items": [{"direct": 2}], )" + keys + "}",
       "/items/0/direct: symbol 2 has no cycles; a direct item sends a symbol's cycles."},
      {cmd + R"(, "x": {"number": 0, "cycles": [[0,1,1],[0,1,1],[0,1,1],[0,1,1],[0,1,1],[0,1,1]]}},
          "items": [{"direct": "x"}], )" +
           keys + "}",
       "/items/0/direct: symbol 0 has 6 cycles; a direct item sends a symbol of 1 to 5 cycles."},
      {cmd + R"(}, "items": [{"data": {"bits": 1, "order": "lsb", "column": 1}}], )" + keys + "}",
       "/items/0/data/bits: a data item sends 2 to 8 bits; a bit count of 1 is how the layout "
       "marks a direct item, so a single bit cannot be sent this way."},
      {R"({"kind": "command", "sub_cate": 2,
           "symbols": {"one": {"cycles": [[0, 50, 150]]}, "zero": {"cycles": [[0, 50, 50]]}},
           "items": [{"data": {"bits": 6, "order": "lsb", "column": 1}}], )" +
           keys + "}",
       "/items/0/data/bits: 6 bits is not a whole number of symbols of 4 bits (sub_cate 2)."},
      {cmd + R"(}, "items": [{"data": {"bits": 8, "order": "up", "column": 1}}], )" + keys + "}",
       "/items/0/data/order: a data item's bit order is \"lsb\" (least significant bit first) or "
       "\"msb\", not \"up\"."},
      {cmd + R"(}, "items": [{"data": {"bits": 8, "order": "lsb", "column": 2}}], )" + keys + "}",
       "/items/0/data/column: column 2 lies outside the key rows of 1 bytes (columns count from "
       "1)."},
      {cmd + R"(}, "items": [], "keys": [{"bytes": "00"}]})",
       "/keys: there is no row for key code 1; category 2 needs one for each of its key codes 0 "
       "to 23."},
      {cmd + R"(}, "items": [], "keys": [{"bytes": "00"}, {"bytes": [0, 0]}]})",
       "/keys/1/bytes: the row has 2 bytes, but the row width is 1 (/keys/0/bytes)."},
      {cmd + R"(}, "items": [], "keys": [{"code": 24, "bytes": "00"}]})",
       "/keys/0/code: category 2 has the key codes 0 to 23, not 24: no other key can be "
       "pressed."},
      {cmd + R"(}, "category": 4, "items": [], )" + keys + "}",
       "/keys/14: category 4 has 14 key codes; this key would be key code 14."},
      {cmd + R"(}, "items": [], "keys": [{"code": 0, "bytes": "00"}, {"code": 0, "bytes": "01"}]})",
       "/keys/1: key code 0 is already given at /keys/0."},
      {cmd + R"(}, "items": [], "keys": [{"bytes": "0G"}]})",
       "/keys/0/bytes: a key row written as a string holds hex digits only, not \"0G\"."},
      {cmd + R"(}, "header": "a header of twenty-one", "items": [], )" + keys + "}",
       "/header: the header holds at most 20 bytes, not 22."},
      {R"({"kind": "ac", "default_code": "00 5A", "timing": {"zero": [500, 500]}})",
       "/timing: the member \"one\" is missing."},
      {R"({"kind": "ac", "default_code": "", "timing": {"zero": [500, 500], "one": [500, 900]}})",
       "/default_code: the default code holds 1 to 255 bytes, not 0."},
      {R"({"kind": "ac", "default_code": "0x5A", "timing": {}})",
       "/default_code: the default code written as a string holds hex digits only, not "
       "\"0x5A\"."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4], "lead_in": []}})",
       "/timing/lead_in: this list holds 1 to 16 lead-in durations, not 0."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4], "bit_order": "big"}})",
       "/timing/bit_order: the bit order is \"msb\" (most significant bit first) or \"lsb\", not "
       "\"big\"."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4],
           "delay_codes": [{"after": 2, "durations": [1]}]}})",
       "/timing/delay_codes/0/after: byte 2 is not a byte of the 2-byte default code (bytes 0 to "
       "1); a delay code follows one of them, or the end mark (\"end\")."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4],
           "delay_codes": [{"after": "end", "durations": [1]}, {"after": -1, "durations": [2]}]}})",
       "/timing/delay_codes/1/after: only one delay code can follow the end mark (the later one "
       "would replace /timing/delay_codes/0)."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4],
           "delay_codes": [{"after": 0, "durations": [1, 2, 3, 4, 5, 6, 7, 8, 9]}]}})",
       "/timing/delay_codes/0/durations: this list holds 1 to 8 durations, not 9."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4],
           "bit_counts": [{"byte": "last", "bits": 4}, {"byte": 0, "bits": 4}]}})",
       "/timing/bit_counts/1/byte: the bit counts are in ascending order of byte; byte 0 comes "
       "after byte 1."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4],
           "bit_counts": [{"byte": 0, "bits": 17}]}})",
       "/timing/bit_counts/0/bits: a bit count is 0 to 16, not 17."},
      {R"({"kind": "ac", "default_code": "005A", "timing": {"zero": [1, 2], "one": [3, 4], "repeat": 200}})",
       "/timing: the binary would fall outside the format: a key press needs 6600 durations, more "
       "than the 2048 the output holds."},
      {ac + R"(, "power": {"bits": []}})",
       "/power/bits: power has no bit-field table in the format: give its edits as byte pairs "
       "(\"pairs\")."},
      {ac + R"(, "power": {"pairs": [[[2, 1]]]}})",
       "/power/pairs/0/0/0: byte 2 is outside the 2-byte default code (bytes 0 to 1)."},
      {ac + R"(, "power": {"pairs": [[], [], []]}})",
       "/power/pairs: power has 2 values, but 3 edit lists are given."},
      {ac + R"(, "mode": {"pairs": {"turbo": []}}})",
       "/mode/pairs/turbo: \"turbo\" is not a value of the mode (cool, heat, auto, fan, dry; or 0 "
       "to 4)."},
      {ac + R"(, "mode": {"pairs": {"cool": [], "0": []}}})",
       "/mode/pairs/0: this value is already given at /mode/pairs/cool."},
      {ac + R"(, "mode": {"pairs": [[[0, 256]]]}})",
       "/mode/pairs/0/0/1: a value is 0 to 255, not 256."},
      {ac + R"(, "mode": {"bits": [[[4, 8, 16]]]}})",
       "/mode/bits/0/0/2: the value 16 does not fit the 4-bit field (0 to 15)."},
      {ac + R"(, "mode": {"bits": [[[4, 14, 1]]]}})",
       "/mode/bits/0/0/1: the field is 10 bits wide; a field holds at most 8 bits."},
      {ac + R"(, "mode": {"bits": [[[7, 7, 1]]]}})",
       "/mode/bits/0/0/1: the end bit (7) is one past the field's last bit, so it lies above the "
       "start bit (7)."},
      {ac + R"(, "mode": {"bits": [[[12, 17, 1]]]}})",
       "/mode/bits/0/0/1: bit 16 is outside the 2-byte default code (bits 0 to 15)."},
      {ac +
           R"(, "temperature": {"delta": {"pairs": [[0, 1]]}, "table": {"pairs": {"16": [[0, 1]]}}}})",
       "/temperature/table/pairs: the temperature has one pair table; it is already given at "
       "/temperature/delta/pairs."},
      {ac + R"(, "temperature": {"table": {"pairs": {"15": [[0, 1]]}}}})",
       "/temperature/table/pairs/15: \"15\" is not a value of the temperature (16 to 30 "
       "degrees)."},
      {ac + R"(, "swing": {"positions": 2, "pairs": [[], [], []]}})",
       "/swing/pairs: the wind direction has 2 positions, but 3 edit lists are given."},
      {ac + R"(, "swing": {"pairs": {"swing": [], "fixed": []}}})",
       "/swing/pairs/fixed: \"fixed\" is not a value of the wind direction (swing, or 0 to 1)."},
      {ac + R"(, "swing": {"type": "none", "pairs": []}})",
       "/swing/pairs: a swing of type \"none\" has no wind-direction tables: they are read for a "
       "stepped swing only."},
      {ac + R"(, "checksums": [{"type": "sum_bytes", "start": 0, "end": 3, "target": 1}]})",
       "/checksums/0/end: the summed bytes run to byte 2, outside the 2-byte default code."},
      {ac + R"(, "checksums": [{"type": "sum_bytes", "start": 0, "end": 1, "target": 2}]})",
       "/checksums/0/target: byte 2 is outside the 2-byte default code."},
      {ac + R"(, "checksums": [{"type": "pick_nibbles_to_nibble", "target": 4, "nibbles": [0]}]})",
       "/checksums/0/target: half byte 4 is outside the 2-byte default code (half bytes 0 to "
       "3)."},
      {ac + R"(, "checksums": [{"type": 5, "target": 3, "nibbles": []}]})",
       "/checksums/0/nibbles: this list holds 1 to 123 half bytes, not 0."},
      {ac + R"(, "function_codes": {"turbo": []}})",
       "/function_codes/turbo: the key functions are power, mode, temp_up, temp_down, wind_speed, "
       "swing and wind_fix (or 1 to 7), not \"turbo\"."},
      {ac + R"(, "function_codes": {"pairs": {}, "power": []}})",
       "/function_codes/power: give every function code under \"pairs\" or \"bits\", or all of "
       "them without those two; not both ways."},
      {ac + R"(, "solo": ["swing", "swing"]})", "/solo/1: the function swing is listed twice."},
      {ac + R"(, "mode_limits": {"dry": {"enabled": false, "temp_fixed": true}}})",
       "/mode_limits/dry/temp_fixed: a disabled mode has no other limits (the format reads "
       "nothing after \"NA\")."},
      {ac + R"(, "mode_limits": {"dry": {"banned_speeds": [0, 1, 2, 3, 0]}}})",
       "/mode_limits/dry/banned_speeds: this list holds 1 to 4 banned wind speeds, not 5."},
      {ac + R"(, "mode_limits": {"dry": {"banned_temps_c": [15]}}})",
       "/mode_limits/dry/banned_temps_c/0: a temperature in degrees is 16 to 30, not 15."},
      {ac + R"(, "raw_tags": {"power": "0200A5"}, "power": {"pairs": [[[0, 1]]]}})",
       "/raw_tags/power: tag 21 is already written by /power/pairs."},
      {ac + R"(, "raw_tags": {"turbo": "1"}})",
       "/raw_tags/turbo: \"turbo\" names no tag (give its id, e.g. \"23\", or its name, e.g. "
       "\"temp\" or \"AC_TAG_TEMP\")."},
      {ac + R"(, "raw_tags": {"checksum": "0409000101"}})",
       "/raw_tags/checksum: the binary would fall outside the format: checksum rule 0 has type 9, "
       "not 1 to 8."},
      {R"({"kind": "status-typed", "size": 61, "status": {"tag_count": 29, "tags": [], "unreferenced_hex": ""}})",
       "/size: the report says what bytes 0 to 0 hold, but the binary has 61."},
      {R"({"kind": "status-typed", "status": {"tag_count": 29, "unreferenced_hex": "",
           "tags": [{"offset": 0, "text": "12"}, {"offset": 1, "text": "3"}]}})",
       "/status/tags/1/text: byte 60 is 0x33 here but 0x32 at /status/tags/0/text."},
      {R"({"kind": "command-typed", "category": 2, "sub_cate": 1, "command": {"header_hex": "",
           "symbols": [{"count": 0, "cycles": [{"order": 0, "mark": 1, "space": 1}]}]}})",
       "/command/symbols/0/cycles: the symbol's count is 0, but the report lists 1 of its cycles."},
      {R"({"kind": "command", "sub_cate": 1e400})",
       "a number is too large to read (beyond the range of a double)."},
  };
  // EXPECT is used throughout, so a changed message shows up for every case it touches in one run
  // instead of stopping at the first.
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.text);
    const compile_result r = compile_text(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

// ---- The program ------------------------------------------------------------------------------

TEST(CliCompile, ProgramErrorsAndStandardInput) {
  const std::string out = temp_path("out.bin");
  // A file left by an earlier run would fail the check further down that a refused description
  // writes nothing.
  std::remove(out.c_str());
  // The same fault as in the library refusals, now through the program, which puts its own name
  // and the path of the description in front of the pointer.
  const std::string bad =
      write_temp("bad.json", std::string(AC_SHORT) + R"(, "power": {"bits": []}})");
  run_result r = run_tool("compile '" + bad + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tolvane: " + bad +
                       ": /power/bits: power has no bit-field table in the format: give its edits "
                       "as byte pairs (\"pairs\").\n");
  EXPECT_FALSE(std::filesystem::exists(out));  // nothing is written for a refused description

  // The comma after "ac" is column 14, so the parser gives up on the brace at column 15. Just the
  // start of the message is compared, as the rest is the JSON library's wording.
  const std::string not_json = write_temp("not.json", "{\"kind\": \"ac\",}\n");
  r = run_tool("compile '" + not_json + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tolvane: " + not_json + ": not JSON: parse error at line 1, column 15", 0),
            0u)
      << r.err;

  r = run_tool("compile '" + temp_path("missing.json") + "' -o '" + out + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tolvane: cannot open ", 0), 0u) << r.err;

  // A single - reads the description from standard input, which the shell fills from the sample.
  // The refusals above wrote nothing to out, so the bytes read back below come from this run.
  r = run_tool("compile - -o '" + out + "' --verbose < '" + sample_path("box_sub2.json") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The summary of --verbose goes to stderr and names the output file, while stdout stays empty as
  // in a run without it.
  EXPECT_EQ(r.err, out + ": 218 bytes, command-typed, category 2, sub_cate 2\n");
  EXPECT_EQ(read_bytes(out), read_bytes(sample_path("box_sub2.bin")));

  // The output has no default: without -o the compile is refused, and the message names the long
  // form of the option.
  r = run_tool("compile '" + sample_path("ac_sample.json") + "'");  // no -o
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--output"), std::string::npos) << r.err;
}

}  // namespace
