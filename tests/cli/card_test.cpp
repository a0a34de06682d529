// The remote card: reading and writing it, refusing a malformed one with one line, the cards that
// lirc-import, compile and the samples have, all held against docs/card.schema.json, and the
// subcommands reading a card beside the binary, with the options winning over it.
#include "formats/card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json_schema_check.h"
#include "lirc/lirc_import.h"
#include "run_program.h"
#include "support/failure.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;
// Root of the source tree, from a macro the build defines; the schema, the sample binaries and
// their descriptions are all reached through it.
const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;

// The schema is parsed on the first call and kept for the whole run, so a broken schema file
// throws inside the test that first asks for it, not while the program starts.
const json& card_schema() {
  static const json schema = json::parse(read_text(SOURCE_DIR + "/docs/card.schema.json"));
  return schema;
}

// An empty list means the schema accepts the card. The text must be JSON, since json::parse throws
// otherwise. Of a member given twice the parse keeps the last value, so the schema cannot notice
// duplicates.
std::vector<std::string> schema_errors_of(const std::string& text) {
  return json_schema_errors(card_schema(), json::parse(text));
}

// The message parse_card fails with, or "" when it reads the card.
std::string refusal(const std::string& text) {
  // Only cli::failure counts as a refusal; another exception type leaves this helper and fails the
  // calling test. The name handed to parse_card is the prefix that the expected messages below
  // start with.
  try {
    (void)cli::parse_card(text, "r.bin.json");
  } catch (const cli::failure& f) {
    return f.message;
  }
  return "";
}

// Goes through a card twice: text to struct, where each value is checked, then struct to text and
// back, where only the text is compared. The input puts key 10 before key 0 on purpose, so the
// order found later is the writer's own.
TEST(Card, ReadsEveryMemberAndWritesItBack) {
  const std::string text =
      R"({"$schema": "card.schema.json", "category": 2, "sub_cate": 1, "carrier_hz": 36000,)"
      R"( "duty_cycle_percent": 33.3, "unit_us": 0.5, "brand": "Acme", "model": "T-1",)"
      R"( "keys": {"10": "mute", "0": "power"}, "notes": ["one", "two"],)"
      R"( "lirc": {"conf": "a.conf", "remote": "A", "codes": {"0": "0x1F"}, "frame": ["x"]}})";
  EXPECT_EQ(schema_errors_of(text), std::vector<std::string>{});
  const cli::remote_card c = cli::parse_card(text, "r.bin.json");
  EXPECT_EQ(c.category, 2);
  EXPECT_EQ(c.sub_cate, 1);
  EXPECT_EQ(c.carrier_hz, 36000u);
  // Exact comparison of doubles holds here because the JSON text 33.3 and the C++ literal are both
  // rounded to the same nearest double.
  EXPECT_EQ(c.duty_cycle_percent, 33.3);
  EXPECT_EQ(c.unit_us, 0.5);
  EXPECT_EQ(c.brand, "Acme");
  EXPECT_EQ(c.model, "T-1");
  EXPECT_EQ(c.keys.at(10), "mute");
  // The lookup from name to key code gives an optional and respects case: "power" finds 0, "Power"
  // finds nothing.
  EXPECT_EQ(cli::card_key_code(c, "power"), 0);
  EXPECT_EQ(cli::card_key_code(c, "Power"), std::nullopt);
  EXPECT_EQ(c.notes.size(), 2u);
  // Written back in the documented order, keys by number, and read again unchanged.
  const std::string written = cli::card_json(c);
  EXPECT_EQ(schema_errors_of(written), std::vector<std::string>{});
  EXPECT_LT(written.find("\"0\": \"power\""), written.find("\"10\": \"mute\""));
  // Comparing the written texts covers the whole card at once, the lirc member included, which has
  // no check of its own above.
  EXPECT_EQ(cli::card_json(cli::parse_card(written, "again")), written);
  // Every member is optional, and one that was not given is left out on writing rather than
  // written with a default.
  EXPECT_EQ(cli::card_json(cli::parse_card("{}", "empty")), "{}\n");
}

TEST(Card, MalformedCardsAreOneLineNamingTheFault) {
  struct bad_case {
    const char* text;
    // Only the start of the expected message; the loop compares it as a prefix, so entries may
    // stop before the wording that follows.
    const char* message;
    // With false, nothing is asserted about the schema. With true on a text that is not JSON, such
    // as "{", the schema check is skipped, as there is no value to hand it.
    bool schema_refuses;  // false: a rule the schema cannot state (uniqueness, per-category)
  };
  // Numbers sit just outside their limits where possible, such as 9999 for a least carrier of
  // 10000 or category 15 for a highest of 14. Changing a limit in the parser means changing it
  // here and in docs/card.schema.json too.
  const bad_case cases[] = {
      {"{", "r.bin.json: not a remote card: not JSON:", true},
      {"[1]", "r.bin.json: a remote card is a JSON object, not a list", true},
      {R"({"carrier": 38000})", "r.bin.json: a remote card has no member \"carrier\"", true},
      {R"({"carrier_hz": 9999})", "r.bin.json: carrier_hz is a whole number 10000 to 500000", true},
      {R"({"carrier_hz": 38000.5})", "r.bin.json: carrier_hz is a whole number", true},
      {R"({"category": 15})", "r.bin.json: category is a whole number 1 to 14", true},
      {R"({"sub_cate": "1"})", "r.bin.json: sub_cate is a whole number 1 to 2", true},
      {R"({"duty_cycle_percent": 0})", "r.bin.json: duty_cycle_percent is a number 1 to 100", true},
      {R"({"unit_us": 0})", "r.bin.json: unit_us is a number 0.001 to 1000", true},
      {R"({"brand": 3})", "r.bin.json: brand is a string", true},
      {R"({"keys": ["power"]})", "r.bin.json: keys is an object of key code to name", true},
      {R"({"keys": {"01": "power"}})", "r.bin.json: keys: \"01\" is not a key code", true},
      {R"({"keys": {"x": "power"}})", "r.bin.json: keys: \"x\" is not a key code", true},
      {R"({"keys": {"0": ""}})", "r.bin.json: keys/0: a key name has 1 to 128 characters", true},
      {R"({"keys": {"0": " power"}})", "r.bin.json: keys/0: a key name does not start", true},
      {R"({"keys": {"0": "a\tb"}})", "r.bin.json: keys/0: a key name has no control", true},
      {R"({"notes": "one"})", "r.bin.json: notes is a list of strings", true},
      {R"({"lirc": {"conf": "a", "buttons": []}})", "r.bin.json: lirc has no member", true},
      {R"({"keys": {"0": "power", "1": "power"}})",
       "r.bin.json: the key name \"power\" is given to two key codes", false},
      {R"({"category": 4, "keys": {"14": "x"}})",
       "r.bin.json: keys/14: category 4 has the key codes 0 to 13", false},
      {R"({"carrier_hz": 38000, "carrier_hz": 36000})",
       "r.bin.json: the member \"carrier_hz\" is given twice", false},
      {R"({"notes": [["a", "b"]]})", "r.bin.json: a note is a string, not a list", true},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string m = refusal(c.text);
    // rfind with position 0 is a starts-with test. A card that is wrongly accepted gives an empty
    // string, which starts with none of the messages, so it fails here as well.
    EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos);
    // The false turns exceptions off: bad JSON comes back as a discarded value that can be tested
    // for, instead of a throw that would end the loop.
    const json doc = json::parse(c.text, nullptr, false);
    if (c.schema_refuses && !doc.is_discarded()) {
      EXPECT_NE(json_schema_errors(card_schema(), doc), std::vector<std::string>{});
    }
  }
  // Nesting far beyond a card's three levels is refused while reading, in one line (written out
  // in a message it would cost the stack).
  for (const char* open : {"[", "{\"lirc\": [", "{\"keys\": {\"0\": ["}) {
    // What `open` begins is left unclosed, so the text is also broken at its end. Getting the
    // nesting message shows that reading stops at the depth limit and does not go on to the end.
    const std::string deep = open + std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(refusal(deep).rfind("r.bin.json: not a remote card: nested more than 16 levels", 0),
              0u)
        << open;
  }
  // Digits-only names are allowed (LIRC's digit buttons); --key reaches them by key code.
  EXPECT_EQ(refusal(R"({"keys": {"3": "1"}})"), "");
}

TEST(Card, SampleCardsFollowTheSchemaAndLoad) {
  for (const char* name : {"tv_sub1", "box_sub2", "ac_sample", "ac_bitfield"}) {
    SCOPED_TRACE(name);
    const std::string path = SOURCE_DIR + "/samples/" + name + ".bin.json";
    const std::string text = read_text(path);
    // An empty text would make json::parse throw in the next check. The assertion leaves the whole
    // test, so the samples after this one are not looked at.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(schema_errors_of(text), std::vector<std::string>{});
    const cli::remote_card c = cli::parse_card(text, path);
    // A card may leave these three out, but a sample card has to give them.
    EXPECT_TRUE(c.category && c.carrier_hz && c.unit_us);
  }
}

TEST(Card, LircImportWritesACard) {
  std::vector<cli::lircd_remote> remotes;
  std::string error;
  ASSERT_TRUE(cli::parse_lircd_conf(
      "begin remote\n name T\n bits 16\n flags SPACE_ENC\n header 9000 4500\n one 560 1690\n"
      " zero 560 560\n ptrail 560\n pre_data_bits 16\n pre_data 0x00FF\n frequency 36000\n"
      " duty_cycle 40\n gap 108000\n begin codes\n  POWER 0x01FE\n  1 0x807F\n end codes\n"
      "end remote\n",
      remotes, error))
      << error;
  cli::lirc_import_result r;
  // The empty braces are default options, so the category and sub_cate checked below are the
  // importer's own choice; the conf names neither.
  ASSERT_TRUE(cli::lirc_import(remotes, {}, r, error)) << error;
  const std::string text = cli::card_json(cli::lirc_card(r, "t.conf"));
  EXPECT_EQ(schema_errors_of(text), std::vector<std::string>{});
  const json j = json::parse(text);
  EXPECT_EQ(j["category"], 2);
  EXPECT_EQ(j["sub_cate"], 1);
  EXPECT_EQ(j["carrier_hz"], 36000);
  EXPECT_EQ(j["duty_cycle_percent"], 40);
  EXPECT_EQ(j["unit_us"], 1);
  EXPECT_EQ(j["model"], "T");
  // Key codes are given in the order of the codes block: POWER is 0 and the button named "1" is 1.
  // That the second name equals its code is chance.
  EXPECT_EQ(j["keys"], json({{"0", "POWER"}, {"1", "1"}}));
  // Codes are written as hex without leading zeros, so 0x01FE in the conf becomes 0x1FE here.
  EXPECT_EQ(j["lirc"]["codes"], json({{"0", "0x1FE"}, {"1", "0x807F"}}));
  EXPECT_EQ(j["lirc"]["conf"], "t.conf");
  EXPECT_EQ(j["lirc"]["remote"], "T");
  // Frame lines and notes are compared by count with the import result: none may be lost or added
  // on the way into the card, while their wording is left open.
  EXPECT_EQ(j["lirc"]["frame"].size(), r.frame.size());
  EXPECT_EQ(j["notes"].size(), r.notes.size());
}

// ---- The subcommands with a card beside the binary ----

struct card_dir : temp_dir {
  card_dir() : temp_dir("tolvane-card") {}
  // A copy of a sample, with `card` beside it (none when empty).
  std::string binary(const std::string& sample, const std::string& card) const {
    // The file name is the same on every call, so a second call replaces the pair made by the
    // first, and a path returned earlier then names the new binary and card.
    const std::string bin = path + "/remote.bin";
    std::filesystem::copy_file(SOURCE_DIR + "/samples/" + sample, bin,
                               std::filesystem::copy_options::overwrite_existing);
    // Takes away the card of an earlier call; without this, an empty `card` would still leave the
    // old one beside the binary. Removing a file that is not there is no error.
    std::filesystem::remove(bin + ".json");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool is run on it.
    if (!card.empty()) std::ofstream(bin + ".json") << card;
    return bin;
  }
};

TEST(CardCommands, DecodeReadsTheCarrierTheUnitAndTheKeyNames) {
  card_dir dir;
  // With an empty path the helper would build "/remote.bin" and write to the root of the file
  // system, so the test stops first.
  ASSERT_FALSE(dir.path.empty());
  const std::string bin =
      dir.binary("tv_sub1.bin", R"({"carrier_hz": 36000, "keys": {"5": "mute"}})");
  // The Pronto frequency word of 36000 Hz is 0073, of 40000 Hz 0068.
  EXPECT_EQ(run_tool_args({"decode", bin, "--key", "mute", "--format", "pronto"}).out.substr(0, 9),
            "0000 0073");
  // The option beats the card's 36000. The word is 1000000 / (carrier * 0.241246): 36000 gives
  // 115.1, which is 0073, and 40000 gives 103.6, rounded to 104, which is 0068.
  EXPECT_EQ(run_tool_args({"decode", bin, "--key", "5", "--format", "pronto", "--carrier", "40000"})
                .out.substr(0, 9),
            "0000 0068");
  EXPECT_EQ(run_tool_args({"decode", bin, "--key", "mute"}).out,
            run_tool_args({"decode", bin, "--key", "5"}).out);
  // The key is asked for by number, yet the output carries the card's name for it.
  const run_result lirc = run_tool_args({"decode", bin, "--key", "5", "--format", "lirc"});
  EXPECT_NE(lirc.out.find("frequency 36000\n"), std::string::npos);
  EXPECT_NE(lirc.out.find("name mute\n"), std::string::npos);
  const run_result unknown = run_tool_args({"decode", bin, "--key", "volume"});
  EXPECT_EQ(unknown.status, 2);  // a usage error
  EXPECT_EQ(unknown.err,
            "tolvane: key 'volume' is not a name of the card nor a key code 0 to 23\n");
  // --no-card: the old default carrier, and no names.
  EXPECT_EQ(run_tool_args({"decode", bin, "--no-card", "--key", "5", "--format", "pronto"})
                .out.substr(0, 9),
            "0000 006D");
  // The unit: with 2 us per unit, 9000 units are 18000 us, 684 periods at 38 kHz (02AC).
  const std::string unit = dir.binary("tv_sub1.bin", R"({"unit_us": 2})");
  // The 24 characters are the first five words. The third, 0022, counts burst pairs and does not
  // depend on the unit; only the durations from the fifth word on scale with it.
  EXPECT_EQ(run_tool_args({"decode", unit, "--key", "0", "--format", "pronto"}).out.substr(0, 24),
            "0000 006D 0022 0000 02AC");
  // The option beats the card's unit: 9000 units of 1 us are 342 periods at 38 kHz, which is 0156,
  // half of the value above.
  EXPECT_EQ(run_tool_args({"decode", unit, "--key", "0", "--format", "pronto", "--unit-us", "1"})
                .out.substr(0, 24),
            "0000 006D 0022 0000 0156");
}

TEST(CardCommands, TheCardSettlesTheCategoryAndOptionsWin) {
  card_dir dir;
  ASSERT_FALSE(dir.path.empty());
  // As category 4 (14 key codes), key code 20 is refused; without the card it is guessed as 2.
  const std::string bin = dir.binary("tv_sub1.bin", R"({"category": 4})");
  const run_result as_4 = run_tool_args({"decode", bin, "--key", "20"});
  EXPECT_EQ(as_4.status, 2);
  EXPECT_EQ(as_4.err, "tolvane: key 20: category 4 has the key codes 0 to 13\n");
  // The card still says category 4; the option replaces it, and key code 20 is then within 0 to
  // 23.
  EXPECT_EQ(run_tool_args({"decode", bin, "--key", "20", "--category", "2"}).status, 0);
  // A wrong sub_cate in the card is used (the decoder refuses it), and --sub-cate mends it.
  const std::string sub = dir.binary("tv_sub1.bin", R"({"sub_cate": 2})");
  // Status 1 is a failure while decoding, as opposed to the 2 of a usage error, so the command
  // line itself was accepted.
  EXPECT_EQ(run_tool_args({"decode", sub, "--key", "0"}).status, 1);
  EXPECT_EQ(run_tool_args({"decode", sub, "--key", "0", "--sub-cate", "1"}).status, 0);
  // --card names a card elsewhere.
  const std::string other = dir.path + "/other.json";
  std::ofstream(other) << R"({"keys": {"0": "on"}})";
  // The card beside this binary still has the sub_cate that made decoding fail above. Success here
  // shows that --card takes the place of that card and is not merged with it.
  EXPECT_EQ(run_tool_args({"decode", sub, "--card", other, "--key", "on"}).status, 0);
}

TEST(CardCommands, AMalformedCardStopsEverySubcommand) {
  card_dir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string bin = dir.binary("ac_sample.bin", R"({"carrier": 38000})");
  const std::string line = "tolvane: " + bin + ".json: a remote card has no member \"carrier\"";
  // One run for each subcommand that reads a card beside its binary; a new one that does so
  // belongs in this list.
  const std::vector<std::vector<std::string>> runs = {
      {"decode", bin, "--key", "0"},
      {"caps", bin},
      {"inspect", bin},
      {"plot", bin, "--key", "0", "-o", dir.path + "/plot.svg"},
      {"export", bin, "--to", "smartir"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    const run_result r = run_tool_args(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
    // Exactly one line end: together with the prefix check, no second message or usage text may
    // follow the refusal.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  }
  // The malformed card is still in place, so success means it is not even parsed, and that the
  // binary was not the cause of the failures above.
  EXPECT_EQ(run_tool_args({"caps", bin, "--no-card"}).status, 0);
  EXPECT_EQ(run_tool_args({"inspect", bin, "--no-card"}).status, 0);
}

TEST(CardCommands, CompileWritesTheCardOfTheDescription) {
  card_dir dir;
  ASSERT_FALSE(dir.path.empty());
  json d = json::parse(read_text(SOURCE_DIR + "/samples/tv_sub1.json"));
  const std::string desc = dir.path + "/tv.json";
  std::ofstream(desc) << d.dump();
  ASSERT_EQ(run_tool_args({"compile", desc, "-o", dir.path + "/tv.bin"}).status, 0);
  const std::string card = read_text(dir.path + "/tv.bin.json");
  // Compared byte for byte, so a change to the card writer or to the sample's description needs
  // the stored sample card written anew.
  EXPECT_EQ(card, read_text(SOURCE_DIR + "/samples/tv_sub1.bin.json"));
  EXPECT_EQ(schema_errors_of(card), std::vector<std::string>{});

  // Without a card member, no card; a card that breaks a rule is refused with its pointer.
  d.erase("card");
  std::ofstream(desc) << d.dump();
  ASSERT_EQ(run_tool_args({"compile", desc, "-o", dir.path + "/plain.bin"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/plain.bin.json"));
  // A braced list of pairs that start with a string becomes a JSON object, hence the nested
  // braces. Key code 24 is one past the last of category 2. A category in the card is refused even
  // though 2 is also the description's value.
  const std::pair<json, std::string> bad[] = {
      {{{"keys", {{"24", "x"}}}}, "/card: keys/24: category 2 has the key codes 0 to 23."},
      {{{"category", 2}}, "/card/category: the card's category is the description's own"},
      {{{"carrier_hz", 1}}, "/card: carrier_hz is a whole number 10000 to 500000"},
  };
  for (const auto& [card_member, message] : bad) {
    // Replaces the card of the previous round, so each description has a single fault.
    d["card"] = card_member;
    std::ofstream(desc) << d.dump();
    const run_result r = run_tool_args({"compile", desc, "-o", dir.path + "/bad.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // A refused description must leave no binary behind at the output path.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/bad.bin"));
  }
}

// A description (or its card member) nested thousands deep is refused in one line; writing
// such a value out in a message, or reading it with a recursive walk, used to overflow the stack.
TEST(CardCommands, CompileRefusesDeepNestingInOneLine) {
  card_dir dir;
  ASSERT_FALSE(dir.path.empty());
  json d = json::parse(read_text(SOURCE_DIR + "/samples/tv_sub1.json"));
  // The cases splice in a card of their own as text; keeping the sample's would give the member
  // twice.
  d.erase("card");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string text = d.dump();
  // Dropping the last character of the compact dump removes the closing brace, so a member can be
  // added before closing again. The 100000 levels break the description's limit of 64. The other
  // two stay under it, the notes case with 3 + 40 = 43 levels, and so reach the card's own checks.
  const std::pair<std::string, std::string> cases[] = {
      {text.substr(0, text.size() - 1) + ", \"card\": " + deep + "}",
       "the description nests more than 64 levels deep."},
      {text.substr(0, text.size() - 1) + ", \"card\": {\"notes\": [" + std::string(40, '[') +
           std::string(40, ']') + "]}}",
       "/card: a note is a string, not a list."},
      {text.substr(0, text.size() - 1) + ", \"card\": " + std::string(40, '[') +
           std::string(40, ']') + "}",
       "/card: the card is a JSON object, not a deeply nested list."},
  };
  for (const auto& [desc_text, message] : cases) {
    SCOPED_TRACE(message);
    const std::string desc = dir.path + "/deep.json";
    std::ofstream(desc) << desc_text;
    const run_result r = run_tool_args({"compile", desc, "-o", dir.path + "/deep.bin"});
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so the message must also be the only line and must not
    // quote the nested value.
    EXPECT_EQ(r.err, "tolvane: " + desc + ": " + message + "\n");
  }
}

}  // namespace
