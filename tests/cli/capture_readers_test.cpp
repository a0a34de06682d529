// The capture readers: Flipper Zero .ir files, SmartIR climate files, Home Assistant's store of
// learned Broadlink codes, JSON captures in every form, lircd.conf with any header LIRC knows,
// learned Broadlink packets; the reasons given when no reader takes a file; and the readers
// over the shared collections of real files when they are present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "formats/broadlink_learned.h"
#include "formats/captures.h"
#include "formats/formats.h"
#include "support/failure.h"
#include "test_files.h"

namespace {

using nlohmann::ordered_json;
using namespace cli;

struct signal_want {
  std::string name;
  std::vector<uint32_t> durations;
};

// A Broadlink packet as a learning device writes it: the counted bytes are all durations, the
// last one the trailing gap 00 0D 05, and the base64 padding left off.
std::string learned_packet(const std::vector<uint16_t>& ticks) {
  std::vector<uint8_t> data;
  for (uint16_t t : ticks) {
    if (t >= 256) data.push_back(0x00);
    if (t >= 256) data.push_back(uint8_t(t >> 8));
    data.push_back(uint8_t(t & 0xFF));
  }
  for (uint8_t x : {0x00, 0x0d, 0x05}) data.push_back(x);
  std::vector<uint8_t> packet;
  for (uint8_t x : {size_t(0x26), size_t(0), data.size() & 0xFF, data.size() >> 8})
    packet.push_back(uint8_t(x));
  for (uint8_t x : data) packet.push_back(x);
  std::string text = base64_encode(packet);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// Ticks of 269/8192 ms in whole microseconds.
uint32_t us_of(uint32_t ticks) { return uint32_t(std::lround(broadlink_ticks_to_us(ticks))); }

std::string flipper(const std::string& signals) {
  return "Filetype: IR signals file\nVersion: 1\n" + signals;
}

std::string raw_signal(const std::string& name, const std::string& data) {
  return "#\nname: " + name + "\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata: " + data +
         "\n";
}

const std::string PARSED_POWER =
    "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 07 00 00 00\ncommand: 02 00 00 00\n";

std::string parsed_signal(const std::string& name, const std::string& protocol,
                          const std::string& address, const std::string& command) {
  return "#\nname: " + name + "\ntype: parsed\nprotocol: " + protocol + "\naddress: " + address +
         "\ncommand: " + command + "\n";
}

// An NEC press written out by hand: lead-in, address, its inverse, command, its inverse, each
// least significant bit first (560 of mark, then 560 of space for 0 and 1690 for 1), end mark.
std::vector<uint32_t> nec_press(uint8_t address, uint8_t command) {
  std::vector<uint32_t> d = {9000, 4500};
  for (const uint8_t byte : {address, uint8_t(~address), command, uint8_t(~command)})
    for (int bit = 0; bit < 8; ++bit) d.insert(d.end(), {560, (byte >> bit & 1) ? 1690u : 560u});
  d.push_back(560);
  return d;
}

// Every reader on a text it accepts: the format is found without --format too, each signal has
// its name and durations in microseconds, and the signals left out are said.
TEST(CaptureReaders, EveryFormatGivesItsNamedSignals) {
  const std::string code_a = learned_packet({274, 137, 17, 17});
  const std::string code_b = encode_broadlink({9000, 4500, 560}, {});  // tolvane's own form
  ordered_json smartir = {
      {"manufacturer", "x"},
      {"supportedController", "Broadlink"},
      {"commandsEncoding", "Base64"},
      {"commands",
       {{"off", code_a}, {"cool", {{"low", {{"24", code_b}, {"_comment", "x"}, {"25", ""}}}}}}}};
  ordered_json esphome = {{"supportedController", "ESPHome"},
                          {"commandsEncoding", "Raw"},
                          {"commands", {{"off", "[3500, -1700, 450]"}, {"on", {900, -450, 60}}}}};
  ordered_json pronto = {{"commandsEncoding", "Pronto"},
                         {"commands", {{"off", "0000 006D 0001 0000 0015 0015"}}}};
  ordered_json store = {
      {"version", 1},
      {"key", "broadlink_remote_aabbcc_codes"},
      {"data", {{"tv", {{"power", "b64:" + code_a}, {"vol", {code_b, code_a}}}}}}};
  const std::vector<uint32_t> a = {us_of(274), us_of(137), us_of(17), us_of(17), us_of(3333)};
  const std::vector<uint32_t> b = {us_of(274), us_of(137), us_of(17)};
  struct {
    const char* format;
    std::string text;
    std::vector<signal_want> want;
    std::vector<std::string> not_read;  // words of each sentence
  } cases[] = {
      {"flipper",
       flipper(raw_signal("Cool_22", "9000 4500 560 120000") + PARSED_POWER +
               raw_signal("Off", "1 2 3") + raw_signal("Bad", "1 x 3") +
               parsed_signal("Odd", "NEC9", "07 00 00 00", "02 00 00 00") +
               parsed_signal("Wide", "NEC", "07 01 00 00", "02 00 00 00") +
               parsed_signal("Short", "NEC", "07 00 00", "02 00 00 00") +
               parsed_signal("Hex", "NEC", "07 00 00 00", "0x2 00 00 00")),
       {{"Cool_22", {9000, 4500, 560, 120000}}, {"Power", nec_press(7, 2)}, {"Off", {1, 2, 3}}},
       {"line 22: signal 'Bad': its data is not a list of whole numbers",
        "signal 'Odd': ", "signal 'Wide': ", "signal 'Short': its address is not 4 bytes in hex",
        "signal 'Hex': its command is not 4 bytes in hex"}},
      // A byte order mark, CRLF line ends, a library file.
      {"flipper",
       "\xEF\xBB\xBF"
       "Filetype: IR library file\r\nVersion: 1\r\n#\r\nname: Power\r\ntype: "
       "raw\r\nfrequency: 38000\r\nduty_cycle: 0.33\r\ndata: 10 20 30\r\n",
       {{"Power", {10, 20, 30}}},
       {}},
      {"smartir",
       smartir.dump(2),
       {{"off", a}, {"cool/low/24", b}},
       {"key path cool/low/25: the code is empty"}},
      {"smartir", esphome.dump(), {{"off", {3500, 1700, 450}}, {"on", {900, 450, 60}}}, {}},
      {"smartir", pronto.dump(), {{"off", {552, 552}}}, {}},
      {"ha-broadlink", store.dump(), {{"tv/power", a}, {"tv/vol/1", b}, {"tv/vol/2", a}}, {}},
      {"json", "[9000, 4500, 560, 120000]", {{"", {9000, 4500, 560, 120000}}}, {}},
      {"json",
       R"({"durations": [9000, 4500, 560, 4294967295]})",
       {{"", {9000, 4500, 560, 4294967295u}}},
       {}},
      {"json",
       R"({"key": 3, "state": null, "count": 2, "durations": [560, 560]})",
       {{"", {560, 560}}},
       {}},
      {"json",
       R"([{"key": 3, "state": null, "count": 2, "durations": [560, 560]}, [1, 2, 3]])",
       {{"press 1 (key 3)", {560, 560}}, {"press 2", {1, 2, 3}}},
       {}},
      // Any header LIRC knows; neither frequency nor gap; two remotes name their codes.
      {"lirc",
       "begin remote\n name a\n flags RAW_CODES | CONST_LENGTH\n duty_cycle 33\n EPS 30\n"
       " repeat_bit 0\n"
       " header 9000 4500\n begin raw_codes\n  name k1\n   9000 4500 560\n end raw_codes\n"
       "end remote\nbegin remote\n name b\n flags RAW_CODES\n gap 0x1000\n begin raw_codes\n"
       "  name k2\n   1 2 3\n end raw_codes\nend remote\n",
       {{"a/k1", {9000, 4500, 560}}, {"b/k2", {1, 2, 3}}},
       {}},
      {"broadlink", code_a + "\n", {{"", a}}, {}},
      {"raw", "9000, 4500\n560 120000\n", {{"", {9000, 4500, 560, 120000}}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.format) + ": " + k.text.substr(0, 60));
    for (const std::string& format : {std::string(k.format), std::string()}) {
      const capture_file f = read_capture_file(k.text, format, "capture");
      EXPECT_EQ(f.format, k.format);
      ASSERT_EQ(f.signals.size(), k.want.size());
      for (size_t i = 0; i < k.want.size(); ++i) {
        EXPECT_EQ(f.signals[i].name, k.want[i].name);
        EXPECT_EQ(f.signals[i].durations_us, k.want[i].durations);
      }
      ASSERT_EQ(f.not_read.size(), k.not_read.size());
      for (size_t i = 0; i < k.not_read.size(); ++i)
        EXPECT_NE(f.not_read[i].find(k.not_read[i]), std::string::npos) << f.not_read[i];
    }
  }
}

// What a reader refuses, given as its format: one sentence naming the file and the place.
TEST(CaptureReaders, RefusalsNameTheFileAndThePlace) {
  std::string long_data;
  for (int i = 0; i < 1025; ++i) long_data += "500 ";
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  std::string deep_object = "5";
  for (int i = 0; i < 30; ++i) deep_object = R"({"commands": )" + deep_object + "}";
  const struct {
    const char* format;
    std::string text;
    std::string words;
  } cases[] = {
      {"flipper", "Filetype: Bruce IR File\nVersion: 1\n", "a 'Bruce IR File' file"},
      {"flipper", flipper("name: A\ntype: raw\n"), "line 3: signal 'A' is raw but has no data"},
      {"flipper", flipper("name: A\ntype: raw\ndata: 1 x 3\n"),
       "signal 'A': its data is not a list of whole numbers"},
      {"flipper", flipper(raw_signal("Long", long_data)), "holds 1025 durations"},
      {"flipper", flipper(parsed_signal("Power", "NEC", "07 00", "02 00 00 00")),
       "no signal of it is read; the first: line 4: signal 'Power': its address is not 4 bytes"},
      {"flipper", flipper("name: A\ntyp raw\n"), "line 4 is not a 'key: value' line"},
      {"smartir", R"({"commandsEncoding": "Raw", "supportedController": "Xiaomi", "commands": {}})",
       "written in the Raw encoding of Xiaomi"},
      {"smartir", R"({"commands": {"off": "Jg=="}})", "no code of it is read"},
      {"smartir", deep_object, "nests deeper than 16 levels"},
      {"ha-broadlink", R"({"data": {"tv": {"power": "%%%"}}})", "tv/power: the code is not base64"},
      {"json", deep, "nests deeper than 16 levels"},
      {"json", R"({"durations": [1, 2], "durations": [3]})",
       "names the member \"durations\" twice"},
      {"json", R"({"count": 3, "durations": [1, 2]})", "\"count\" is not the number"},
      {"json", "[1, 4294967296]", "duration 2 is not a whole number"},
      {"json", R"([{"durations": [1]}, {"durations": [-1]}])", "press 2: duration 1"},
      {"lirc", "begin remote\n name a\n flags RAW_CODES\n bogus 1\n",
       "line 4: 'bogus' is not a "
       "parameter LIRC knows"},
      {"lirc",
       "begin remote\n name a\n flags RAW_CODES\n begin raw_codes\n name k\n 1 2\n end raw_codes\n"
       "end remote\n",
       "code 'k' ends on a space"},
      {"lirc", "begin remote\n name a\n begin codes\n  K 0x1\n end codes\nend remote\n",
       "line 3: 'begin codes' in a remote's header; a capture is a remote of raw codes"},
      {"lirc",
       "begin remote\n name a\n begin raw_codes\n  name k\n  1 x 3\n end raw_codes\nend remote\n",
       "line 5: code 'k': 'x' is not a whole number of microseconds"},
      {"raw", "1, 2, x", "line 1: 'x' is not a whole number"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.substr(0, 60));
    try {
      read_capture_file(k.text, k.format, "cap.txt");
      ADD_FAILURE() << "read";
    } catch (const failure& f) {
      EXPECT_EQ(f.message.rfind("cap.txt: not a capture in the " + std::string(k.format), 0), 0u)
          << f.message;
      EXPECT_NE(f.message.find(k.words), std::string::npos) << f.message;
      EXPECT_EQ(f.message.find('\n'), std::string::npos) << f.message;
    }
  }
}

// Without --format, the refusal gives the reason of every reader the text looked like, not one
// sentence for all.
TEST(CaptureReaders, WithoutAFormatTheCloseReadersSayWhy) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {flipper("name: A\ntype: raw\n"),
       {"; as flipper, no signal of it is read; the first: line 3: signal 'A' is raw but has no "
        "data"}},
      {R"({"commands": {"off": 5}})",
       {"; as smartir, no code of it is read; the first: key path off: the code is not a string",
        "; as json, it is neither"}},
      {"begin remote\n name a\n",
       {"; as lirc, the file ends inside the remote block that starts on line 1"}},
      {"pulse 100\nspace x\n", {"; as mode2, a line is not"}},
      {"hello there", {"; it looks like none of them (it starts with \"hello\")"}},
      {"\n", {"; the file is empty"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    try {
      read_capture_file(k.text, "", "cap.txt");
      ADD_FAILURE() << "read";
    } catch (const failure& f) {
      EXPECT_EQ(f.message.rfind("cap.txt: not a capture in any known format (raw, json", 0), 0u)
          << f.message;
      for (const std::string& w : k.words)
        EXPECT_NE(f.message.find(w), std::string::npos) << f.message;
    }
  }
}

// Learned Broadlink codes: both endings, missing padding, blanks, non-zero bytes after the
// counted ones; refused with a reason otherwise.
TEST(CaptureReaders, LearnedBroadlinkPackets) {
  const auto b64 = [](std::vector<uint8_t> b) { return base64_encode(b); };
  const struct {
    std::string text;
    std::vector<uint32_t> want;  // empty: refused
    std::string error;
  } cases[] = {
      {learned_packet({17}), {us_of(17), us_of(3333)}, ""},
      {b64({0x26, 0, 3, 0, 0x11, 0x0d, 0x05, 0, 0, 0, 0, 0}), {us_of(17)}, ""},
      {b64({0x26, 0, 4, 0, 0x00, 0x0d, 0x05, 0x22, 7, 7, 7}), {us_of(3333), us_of(0x22)}, ""},
      {" " + b64({0x26, 0, 4, 0, 0x11, 0x00, 0x0d, 0x05}).substr(0, 6) + "\n " +
           b64({0x26, 0, 4, 0, 0x11, 0x00, 0x0d, 0x05}).substr(6) + "==",
       {us_of(17), us_of(3333)},
       ""},
      {b64({0xb2, 0, 3, 0, 0x11, 0x0d, 0x05}), {}, "a radio packet"},
      {b64({0x26, 0, 9, 0, 0x11, 0x0d, 0x05}), {}, "counts 9 bytes of durations, and 3 follow"},
      {b64({0x26, 0, 2, 0, 0x00, 0x01}), {}, "cut inside a duration"},
      {"Jg.A", {}, "character 3 is not a base64 digit"},
      {"JgA", {}, "ends inside its header"},
      {"JgAAA", {}, "ends in a lone digit"},
      {"", {}, "the code is empty"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const learned_code c = read_learned_broadlink(k.text);
    EXPECT_EQ(c.ok, !k.want.empty()) << c.error;
    EXPECT_EQ(c.durations_us, k.want);
    EXPECT_NE(c.error.find(k.error), std::string::npos) << c.error;
  }
}

// ---- The shared collections of real files ----

size_t count_lines(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

// Every Flipper-IRDB file of the sample with the signals file header: every raw signal is read
// with its name, and every parsed one either rendered or said.
TEST(CaptureReadersRealFiles, EveryRawSignalOfFlipperIrdb) {
  const std::filesystem::path dir = shared_data_dir() + "/flipper-irdb-dev";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is absent; not checked";
  size_t files = 0, raw = 0, rendered = 0, not_rendered = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".ir") continue;
    const std::string text = read_text(e.path().string());
    if (text.find("Filetype: IR signals file") == std::string::npos) continue;
    SCOPED_TRACE(e.path().string());
    const size_t raws = count_lines(text, "type: raw"), parsed = count_lines(text, "type: parsed");
    if (raws + parsed == 0) {
      EXPECT_THROW(read_capture_file(text, "flipper", e.path().string()), failure);
      continue;
    }
    capture_file f;
    try {
      f = read_capture_file(text, "", e.path().string());
    } catch (const failure&) {
      EXPECT_EQ(raws, 0u) << "a file of raw signals is refused";  // only bad parsed ones
      continue;
    }
    EXPECT_EQ(f.format, "flipper");
    EXPECT_GE(f.signals.size(), raws);
    EXPECT_EQ(f.signals.size() + f.not_read.size(), raws + parsed);
    rendered += f.signals.size() - raws;
    not_rendered += f.not_read.size();
    for (const capture_signal& s : f.signals)
      EXPECT_FALSE(s.name.empty() || s.durations_us.empty());
    ++files;
    raw += raws;
  }
  EXPECT_GT(files, 100u);
  EXPECT_GT(raw, 10000u);
  // The parsed signals of the sample render but for a few dozen with values their protocol
  // cannot hold or that are not 4 bytes.
  EXPECT_GT(rendered, 99 * (rendered + not_rendered) / 100);
}

// Every SmartIR file of the sample: the Broadlink and ESPHome ones are read, every code but the
// few that are empty or broken in the files themselves; the Xiaomi ones are refused, saying so.
TEST(CaptureReadersRealFiles, EverySmartirCode) {
  const std::filesystem::path dir = shared_data_dir() + "/smartir-dev/codes/climate";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is absent; not checked";
  size_t codes = 0, left_out = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string text = read_text(e.path().string());
    SCOPED_TRACE(e.path().string());
    const ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_object() && doc.value("supportedController", "") == "Xiaomi") {
      EXPECT_THROW(read_capture_file(text, "smartir", "f"), failure);
      continue;
    }
    const capture_file f = read_capture_file(text, "", "f");
    EXPECT_EQ(f.format, "smartir");
    for (const std::string& n : f.not_read) {
      const bool broken = n.find("the code is empty") != std::string::npos ||
                          n.find("not base64") != std::string::npos ||
                          n.find("is cut") != std::string::npos;
      EXPECT_TRUE(broken) << n;
    }
    codes += f.signals.size();
    left_out += f.not_read.size();
  }
  EXPECT_GT(codes, 26500u);
  EXPECT_LT(left_out, 80u);
}

}  // namespace

namespace {

// The header of every remote of lirc-compat-remotes, given raw codes instead of its codes, is
// read: every parameter those files use is one LIRC knows.
TEST(CaptureReadersRealFiles, EveryLircCompatHeaderIsAccepted) {
  const std::filesystem::path dir = "/usr/share/lirc/remotes";
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << dir << " (lirc-compat-remotes) is absent";
  size_t remotes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename().string().rfind("lircd.conf", 0) != 0) continue;
    const std::string text = read_text(e.path().string());
    // Each block's header as written, up to its codes, then one raw code.
    for (size_t at = text.find("begin remote"); at != std::string::npos;
         at = text.find("begin remote", at + 1)) {
      const size_t codes = text.find("begin codes", at);
      if (codes == std::string::npos) break;
      // A later flags line takes the place of the remote's own.
      const std::string raw = text.substr(at, codes - at) +
                              "\n  flags RAW_CODES\n  begin raw_codes\n    name k\n" +
                              "      900 450 900\n  end raw_codes\nend remote\n";
      SCOPED_TRACE(e.path().string() + "\n" + raw);
      std::string error;
      EXPECT_TRUE(read_lirc_remotes(raw, error)) << error;
      ++remotes;
    }
  }
  EXPECT_GT(remotes, 100u);
}

}  // namespace

namespace {

// The real air-conditioner captures of ../shared/data/ac-captures were taken from SmartIR and
// Flipper-IRDB files: reading those files gives each capture under its key path or button.
TEST(CaptureReadersRealFiles, AcCapturesAreTheSignalsOfTheirFiles) {
  const std::string cases = shared_data_dir() + "/ac-captures/cases.jsonl";
  if (!std::filesystem::exists(cases)) GTEST_SKIP() << cases << " is absent; not checked";
  std::istringstream lines(read_text(cases));
  std::string line;
  size_t found = 0;
  while (std::getline(lines, line)) {
    const ordered_json c = ordered_json::parse(line);
    const ordered_json& src = c["source"];
    const bool smartir = src.contains("key_path");
    std::string name;
    if (smartir) {
      for (const auto& k : src["key_path"])
        name += (name.empty() ? "" : "/") + k.get<std::string>();
    } else {
      name = src["button"];
    }
    const std::string file = shared_data_dir() +
                             (smartir ? "/smartir-dev/" : "/flipper-irdb-dev/") +
                             src["file"].get<std::string>();
    SCOPED_TRACE(c["id"].get<std::string>() + ": " + file + " " + name);
    const capture_file f = read_capture_file(read_text(file), "", file);
    const std::vector<uint32_t> want = c["durations"].get<std::vector<uint32_t>>();
    bool same = false;
    for (const capture_signal& s : f.signals)
      same = same || (s.name == name && s.durations_us == want);
    EXPECT_TRUE(same);
    found += same;
  }
  EXPECT_GT(found, 150u);
}

}  // namespace
