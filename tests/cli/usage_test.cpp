// The tool's edges, from the outside: what a wrong command line, a state the binary does not
// allow, a file that is no binary and text with control characters in it make of a run. Each
// refusal is one line on standard error that names what was wrong, nothing on standard output,
// and exit status 2 for a usage error, 1 for anything else.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "formats/kind.h"
#include "formats/quoted.h"
#include "run_program.h"
#include "support/files.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;

std::string sample(const std::string& name) { return sample_file(name); }

struct refusal {
  std::vector<std::string> args;
  int status;
  std::string message;  // the whole line after "tolvane: ", or its start when it ends in "..."
};

void expect_refusal(const refusal& c, const run_result& r) {
  std::string text;
  for (const std::string& a : c.args) text += " " + a;
  SCOPED_TRACE(text);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  const bool prefix = c.message.size() > 3 && c.message.substr(c.message.size() - 3) == "...";
  const std::string want =
      "tolvane: " + (prefix ? c.message.substr(0, c.message.size() - 3) : c.message + "\n");
  if (prefix) {
    EXPECT_EQ(r.err.rfind(want, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(r.err, want);
  }
}

TEST(CliUsage, UnknownNamesAndBadValuesAreUsageErrors) {
  const std::string tv = sample("tv_sub1.bin"), ac = sample("ac_sample.bin");
  const refusal cases[] = {
      {{"frobnicate"},
       2,
       "unknown subcommand 'frobnicate'; the subcommands are decode, caps, inspect, plot, "
       "lirc-import, compile, recognize, export, learn, catalog (tolvane --help)"},
      {{"decode", tv, "--keys", "3"},
       2,
       "unknown option '--keys' for decode (tolvane decode --help lists them)"},
      {{"caps", ac, "--jsn"},
       2,
       "unknown option '--jsn' for caps (tolvane caps --help lists them)"},
      {{"catalog", "frob"},
       2,
       "unknown subcommand 'frob' of catalog; its subcommands are build, search, identify "
       "(tolvane catalog --help)"},
      {{"catalog", "build", "x", "-o", "y", "--jsn"},
       2,
       "unknown option '--jsn' for catalog build (tolvane catalog build --help lists them)"},
      {{"export", tv, "--to=flipper", "--carier=40000"},
       2,
       "unknown option '--carier' for export (tolvane export --help lists them)"},
      {{"decode", tv, "--key", "0", "-x"},
       2,
       "unknown option '-x' for decode (tolvane decode --help lists them)"},
      {{"decode", ac, "--key", "0", "--mode", "warm"},
       2,
       "--mode: 'warm' is not one of cool|heat|auto|fan|dry|0 to 4"},
      {{"decode", tv, "--key", "louder"},
       2,
       "key 'louder' is not a name of the card nor a key code 0 to 23"},
      {{"decode", tv, "--key", "24"}, 2, "key 24: category 2 has the key codes 0 to 23"},
      {{"decode", tv, "--key", "0", "--mode", "cool"},
       2,
       "--power, --mode, --temp and --fan are for air conditioners (category 1)"},
      {{"inspect", tv, ac}, 2, "inspect shows one file at a time; give --check to lint several"},
      // Ranges as they are written: integers as integers.
      {{"plot", tv, "--key", "0", "-o", "-", "--width", "1"},
       2,
       "--width: Value 1 not in range 400 to 20000"},
      {{"decode", tv, "--key", "0", "--unit-us", "0"},
       2,
       "--unit-us: Value 0 not in range 0.001 to 1000"},
      {{"recognize", tv, "--durations", "1,2", "--unit-us", "0"},
       2,
       "--unit-us: Value 0 not in range 0.001 to 1000"},
      {{"decode", tv, "--key", "0", "--carrier", "5"},
       2,
       "--carrier: Value 5 not in range 10000 to 500000"},
  };
  for (const refusal& c : cases) expect_refusal(c, run_tool_args(c.args));
}

// A state the binary bans or fixes in its mode (ac_sample: dry allows 18 to 30 degrees and fixes
// the fan; fan mode bans the automatic fan; auto fixes the temperature) is refused naming what
// the binary allows, in every subcommand that presses keys.
TEST(CliUsage, StatesTheBinaryBansOrFixesAreRefused) {
  const std::string ac = sample("ac_sample.bin");
  const refusal cases[] = {
      {{"decode", ac, "--key", "power", "--mode", "dry", "--temp", "16"},
       2,
       "--temp 16: mode dry allows 18 to 30 degrees"},
      {{"decode", ac, "--key", "power", "--mode", "fan", "--fan", "auto"},
       2,
       "--fan auto: mode fan allows the fan speeds low, medium and high"},
      {{"plot", ac, "--key", "power", "--mode", "auto", "--temp", "20", "-o", "-"},
       2,
       "--temp 20: mode auto has a fixed temperature, which the binary sends itself; leave "
       "--temp out"},
      {{"export", ac, "--to", "lircd", "--key", "power", "--mode", "dry", "--fan", "high"},
       2,
       "--fan high: mode dry has a fixed fan speed, which the binary sends itself; leave --fan "
       "out"},
  };
  for (const refusal& c : cases) expect_refusal(c, run_tool_args(c.args));
}

// The JSON labels claim only what was sent: a fixed setting reads "fixed", a default the mode
// bans becomes one it allows.
TEST(CliUsage, JsonLabelsClaimOnlyWhatWasSent) {
  struct labelled {
    std::vector<std::string> state_args;
    json state;
  };
  const labelled cases[] = {
      {{"--mode", "dry"}, {{"power", "on"}, {"mode", "dry"}, {"temp", 24}, {"fan", "fixed"}}},
      {{"--mode", "fan"}, {{"power", "on"}, {"mode", "fan"}, {"temp", "fixed"}, {"fan", "low"}}},
      {{"--mode", "auto", "--fan", "high"},
       {{"power", "on"}, {"mode", "auto"}, {"temp", "fixed"}, {"fan", "high"}}},
      {{"--mode", "heat", "--temp", "26"},
       {{"power", "on"}, {"mode", "heat"}, {"temp", 26}, {"fan", "auto"}}},
  };
  for (const labelled& c : cases) {
    std::vector<std::string> args = {
        "decode", sample("ac_sample.bin"), "--key", "power", "--format", "json"};
    args.insert(args.end(), c.state_args.begin(), c.state_args.end());
    const run_result r = run_tool_args(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["state"], c.state) << r.out;
  }
}

// The same in the other subcommands that press keys: export's signal names and plot's note leave
// a fixed setting's value out.
TEST(CliUsage, NamesAndNotesClaimOnlyWhatWasSent) {
  const std::string ac = sample("ac_sample.bin");
  struct named {
    std::vector<std::string> args;
    std::string shown;
  };
  const named cases[] = {
      {{"export", ac, "--to", "lircd", "--key", "power", "--mode", "auto", "--fan", "low"},
       "    name power_auto_fan_low\n"},
      {{"export", ac, "--to", "lircd", "--key", "mode", "--mode", "dry"},
       "    name mode_dry_24C\n"},
      {{"plot", ac, "--key", "power", "--mode", "auto", "-o", "-"},
       "power on, auto, fixed temperature, fan auto;"},
      {{"plot", ac, "--key", "power", "--mode", "dry", "--temp", "20", "-o", "-"},
       "power on, dry, 20 degrees, fan fixed;"},
  };
  for (const named& c : cases) {
    SCOPED_TRACE(c.shown);
    const run_result r = run_tool_args(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out.substr(0, 400);
  }
}

TEST(CliUsage, BinaryFromStandardInput) {
  const std::string bytes = read_text(sample("tv_sub1.bin"));
  const run_result piped = run_program(TOLVANE_CLI_PROGRAM, {"decode", "-", "--key", "0"}, bytes);
  const run_result named = run_tool_args({"decode", sample("tv_sub1.bin"), "--key", "0"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, named.out);
  const run_result caps =
      run_program(TOLVANE_CLI_PROGRAM, {"caps", "-"}, read_text(sample("ac_sample.bin")));
  EXPECT_EQ(caps.status, 0) << caps.err;
  EXPECT_NE(caps.out.find("dry    yes        fixed"), std::string::npos) << caps.out;
  // A capture from standard input, as a pipe from decode gives it.
  const run_result recognized = run_program(
      TOLVANE_CLI_PROGRAM, {"recognize", sample("tv_sub1.bin"), "--capture", "-"}, named.out);
  EXPECT_EQ(recognized.status, 0) << recognized.err;
  EXPECT_NE(recognized.out.find("  key 0 (power); frame 1"), std::string::npos) << recognized.out;
  const run_result empty = run_program(TOLVANE_CLI_PROGRAM, {"decode", "-", "--key", "0"}, "");
  expect_refusal({{"decode", "-"}, 1, "standard input is not a remote-control binary: it is empty"},
                 empty);
}

// A file that is no binary says what it is, in the subcommands that load binaries.
TEST(CliUsage, AFileThatIsNoBinarySaysWhatItIs) {
  struct kind_case {
    const char* name;
    std::string text;
    const char* what;
  };
  const kind_case cases[] = {
      {"empty", "", "it is empty"},
      {"description", read_text(sample("ac_sample.json")),
       "it is a JSON description of a binary; tolvane compile makes the binary from it"},
      {"card", read_text(sample("ac_sample.bin.json")),
       "it is a remote card, the JSON file that goes beside a binary"},
      {"raw", "9000, 4500, 560\n",
       "it is a capture of durations (raw durations); tolvane recognize reads it with --capture"},
      {"mode2", "space 16777215\npulse 9000\nspace 4500\npulse 560\n",
       "it is a capture of durations (LIRC mode2 lines); tolvane recognize reads it with "
       "--capture"},
      {"json_capture", R"({"key":0,"state":null,"count":1,"durations":[560]})",
       "it is a capture of durations (tolvane decode --format json); tolvane recognize reads it "
       "with --capture"},
      {"lircd", "begin remote\n  name x\nend remote\n",
       "it is a lircd.conf; tolvane lirc-import converts its remotes into binaries"},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::what_file_is(std::vector<uint8_t>(c.text.begin(), c.text.end())), c.what);
    const std::string path = write_temp(std::string(c.name) + ".bin", c.text);
    for (const char* sub : {"decode", "caps", "inspect"}) {
      std::vector<std::string> args = {sub, path};
      if (std::string(sub) == "decode") args.insert(args.end(), {"--key", "0", "--no-card"});
      if (std::string(sub) != "decode") args.push_back("--no-card");
      const run_result r = run_tool_args(args);
      if (std::string(sub) == "inspect") {
        // inspect reads what it can of any file; its refusal to guess is the same sentence.
        EXPECT_EQ(r.status, 1) << r.out;
        continue;
      }
      expect_refusal({args, 1, path + " is not a remote-control binary: " + c.what}, r);
    }
    (void)std::remove(path.c_str());
  }
  // An empty file is said as such before a broken card beside it is read.
  const std::string empty = write_temp("empty_with_card.bin", "");
  const std::string card = write_temp("empty_with_card.bin.json", "{");
  expect_refusal(
      {{"decode", empty, "--key", "0"}, 1, empty + " is not a remote-control binary: it is empty"},
      run_tool_args({"decode", empty, "--key", "0"}));
  (void)std::remove(card.c_str());
  // Bytes that tell nothing still ask for the category; a forced category that the decoder
  // refuses without a word says what the file is.
  EXPECT_EQ(cli::what_file_is({0x01, 0x02, 0x03}), "");
  const std::string desc = sample("ac_sample.json");
  expect_refusal({{"decode", desc, "--key", "0", "--category", "1"},
                  1,
                  "the decoder refused the binary (category 1, sub-category 1); it is a JSON "
                  "description of a binary; tolvane compile makes the binary from it"},
                 run_tool_args({"decode", desc, "--key", "0", "--category", "1"}));
}

// --verbose passes the decoder's own diagnostics to standard error in every subcommand that
// loads a binary, and a refusal says where they are; without it the refusal says --verbose
// tells why only when the decoder said something.
TEST(CliUsage, VerboseShowsTheDecodersDiagnostics) {
  const std::string ac = sample("ac_sample.bin");
  temp_dir dir("tolvane-usage");
  ASSERT_FALSE(dir.path.empty());
  const std::vector<std::vector<std::string>> runs = {
      {"decode", ac, "--key", "0"},
      {"caps", ac},
      {"inspect", ac},
      {"plot", ac, "--key", "0", "-o", "-"},
      {"export", ac, "--to", "smartir"},
      {"export", ac, "--to", "lircd", "--key", "0"},
  };
  for (std::vector<std::string> args : runs) {
    SCOPED_TRACE(args[0] + " " + args.back());
    args.push_back("--verbose");
    const run_result r = run_tool_args(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("AC parse done\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("AC parse done"), std::string::npos);
  }
  // tv_sub1 as a command-typed binary of the other sub-category: the decoder says why.
  const std::string tv = sample("tv_sub1.bin");
  const run_result quiet = run_tool_args({"decode", tv, "--key", "0", "--sub-cate", "2"});
  EXPECT_EQ(quiet.err,
            "tolvane: the decoder refused the binary (category 2, sub-category 2); --verbose "
            "tells why\n");
  const run_result loud =
      run_tool_args({"decode", tv, "--key", "0", "--sub-cate", "2", "--verbose"});
  EXPECT_NE(loud.err.find("parse irda binary failed\n"), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("; its diagnostics are above\n"), std::string::npos) << loud.err;
  // As an air conditioner the decoder refuses it without a word: no promise of a reason.
  const run_result silent = run_tool_args({"decode", tv, "--key", "0", "--category", "1"});
  EXPECT_EQ(silent.err.find("--verbose"), std::string::npos) << silent.err;
}

// Text from a file or the command line is quoted with its control characters escaped: a key
// name holding an escape sequence or a line feed cannot colour the terminal or split the line.
TEST(CliUsage, EchoedTextIsQuotedWithControlCharactersEscaped) {
  struct quoting {
    std::string text, shown;
  };
  const quoting cases[] = {
      {"volume", "'volume'"},
      {"a\nb", "'a\\nb'"},
      {"\x1b[31mred", "'\\x1B[31mred'"},
      {"tab\there\r", "'tab\\there\\r'"},
      {"it's \\", "'it\\'s \\\\'"},
      {"\x7f", "'\\x7F'"},
      {"Lautst\xc3\xa4rke", "'Lautst\xc3\xa4rke'"},
  };
  for (const quoting& c : cases) EXPECT_EQ(cli::in_quotes(c.text), c.shown);
  const run_result r = run_tool_args({"decode", sample("tv_sub1.bin"), "--key", "vol\x1b[2J\nume"});
  expect_refusal(
      {{"decode"}, 2, "key 'vol\\x1B[2J\\nume' is not a name of the card nor a key code 0 to 23"},
      r);
  const run_result sub = run_tool_args({"dec\node"});
  expect_refusal({{"dec\node"}, 2, "unknown subcommand 'dec\\node'; ..."}, sub);
  // A description's member name, in its JSON Pointer and its message; a lircd.conf's names.
  // A card's member name, in the double quotes of JSON.
  temp_dir dir("tolvane-usage");
  ASSERT_FALSE(dir.path.empty());
  const std::string bin = dir.path + "/r.bin";
  ASSERT_TRUE(write_file(bin, read_bytes(sample("tv_sub1.bin"))));
  std::ofstream(bin + ".json") << R"({"\u001b[2Jcarrier\n\"x": 38000})";
  const run_result card = run_tool_args({"decode", bin, "--key", "0"});
  expect_refusal(
      {{"decode"}, 1, bin + ".json: a remote card has no member \"\\x1B[2Jcarrier\\n\\\"x\" ..."},
      card);
  // A description's member name, in its JSON Pointer and its message; a lircd.conf's names.
  const run_result compiled =
      run_program(TOLVANE_CLI_PROGRAM, {"compile", "-", "-o", dir.path + "/x.bin"},
                  "{\"kind\": \"command\", \"a\\nb\\u001b\": 1}");
  expect_refusal(
      {{"compile"}, 1, "standard input: /a\\nb\\x1B: unknown member \"a\\nb\\x1B\"; ..."},
      compiled);
  const std::string conf = dir.path + "/esc.conf";
  std::ofstream(conf) << "begin remote\n name A\x1b[2J\n bits 8\n one 560 1690\n zero 560 560\n"
                         " begin codes\n  K\x07 0x1\n end codes\nend remote\n";
  const run_result listed = run_tool_args({"lirc-import", conf, "--list"});
  EXPECT_EQ(listed.out, "A\\x1B[2J: 1 button; converts\n");
}

}  // namespace

namespace {

// caps (its JSON and its table) names the key functions as --key names their keys: temp-up,
// temp-down, fan and wind-fix; --key still takes the names descriptions give them (and caps
// --json gave them before), temp_up, temp_down, wind_speed and wind_fix, for the same keys.
TEST(CliUsage, KeyFunctionsAndKeysAreOneSpelling) {
  const std::string ac = sample("ac_sample.bin");
  const std::pair<const char*, const char*> names[] = {{"temp_up", "temp-up"},
                                                       {"temp_down", "temp-down"},
                                                       {"wind_speed", "fan"},
                                                       {"wind_fix", "wind-fix"}};
  for (const auto& [function, key] : names) {
    SCOPED_TRACE(function);
    const run_result by_function =
        run_tool_args({"decode", ac, "--key", function, "--key", function});
    const run_result by_key = run_tool_args({"decode", ac, "--key", key, "--key", key});
    EXPECT_EQ(by_function.status, 0) << by_function.err;
    EXPECT_EQ(by_function.out, by_key.out);
  }
  const run_result caps = run_tool_args({"caps", sample("ac_bitfield.bin")});
  EXPECT_NE(caps.out.find("solo keys: swing (key 10), wind-fix (key 11)\n"), std::string::npos)
      << caps.out;
  const run_result caps_json = run_tool_args({"caps", sample("ac_bitfield.bin"), "--json"});
  EXPECT_NE(caps_json.out.find(R"("function": "wind-fix")"), std::string::npos) << caps_json.out;
  EXPECT_EQ(caps_json.out.find("wind_fix"), std::string::npos) << caps_json.out;
  // inspect names the swing as caps does.
  for (const char* bin : {"ac_sample.bin", "ac_bitfield.bin"}) {
    SCOPED_TRACE(bin);
    const std::string table = run_tool_args({"caps", sample(bin)}).out;
    const size_t at = table.find("swing: ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = table.substr(at, table.find('\n', at) - at);
    EXPECT_NE(run_tool_args({"inspect", sample(bin)}).out.find("      " + line + " (swing_type"),
              std::string::npos)
        << line;
  }
}

}  // namespace

// A subcommand run inside another program (the Python package runs learn so) gives what it
// prints to the capture of its own thread: the innermost capture takes it, other threads' do not.
TEST(CliFiles, StandardOutputIsCapturedPerThread) {
  cli::standard_output_capture outer;
  cli::print_standard_output("a");
  std::string inner_text, other_text;
  {
    cli::standard_output_capture inner;
    std::thread other([&other_text] {
      const cli::standard_output_capture mine;
      cli::print_standard_output("x");
      other_text = mine.text();
    });
    cli::print_standard_output("b");
    other.join();
    inner_text = inner.text();
  }
  cli::print_standard_output("c");
  EXPECT_EQ(outer.text(), "ac");
  EXPECT_EQ(inner_text, "b");
  EXPECT_EQ(other_text, "x");
}
