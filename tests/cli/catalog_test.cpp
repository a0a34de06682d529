// The catalogue: button names normalised, frames hashed alike through a receiver's distortion,
// the index written and read (and refused when truncated or forged), a catalogue built from small
// .ir and LIRC files written here (bad files counted by kind, nothing written outside the
// catalogue), searched and asked to identify presses; and the figures on the Flipper-IRDB sample
// when the data is there.
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "catalog/identify.h"
#include "commands/options.h"
#include "commands/recognize.h"
#include "describe/describe.h"
#include "formats/card.h"
#include "formats/exports.h"
#include "formats/flipper_ir.h"
#include "ir_file_builder.h"
#include "json_schema_check.h"
#include "lcg.h"
#include "learn/ac_learn.h"
#include "protocols/protocols.h"
#include "receiver.h"
#include "run_program.h"
#include "support/failure.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace cli;

const tolvane_tolerance TOLERANCE{100, 30, 1000};

void write_tree(const std::string& root, const std::map<std::string, std::string>& files) {
  for (const auto& [relative, content] : files) {
    const fs::path p = fs::path(root) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
}

// Every file under a folder with its size, to see that nothing changed there.
std::map<std::string, uintmax_t> files_under(const std::string& root) {
  std::map<std::string, uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = e.file_size();
  return out;
}

// The durations of presses of a key of a binary: `presses` presses after opening it (a toggle bit
// changes with each), the last one returned, in microseconds.
std::vector<uint16_t> press_of(const std::string& file, uint8_t category, uint8_t sub_cate,
                               uint8_t key, int presses = 1) {
  const std::vector<uint8_t> bytes = read_bytes(file);
  context c(false);
  std::vector<uint16_t> out(IR_TIME_CAPACITY);
  if (tolvane_open_binary(c.ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())) != 0)
    return {};
  uint16_t n = 0;
  for (int i = 0; i < presses; ++i) n = tolvane_decode(c.ctx, key, out.data(), nullptr);
  out.resize(n);
  return out;
}

std::vector<uint16_t> narrow(const std::vector<uint32_t>& v) {
  return std::vector<uint16_t>(v.begin(), v.end());
}

// ---- Button names -------------------------------------------------------------------------------

TEST(CatalogVocabulary, SourceNamesNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"Power", "power"},
      {"POWER", "power"},
      {"KEY_POWER", "power"},
      {"Vol_up", "vol_up"},
      {"VOL+", "vol_up"},
      {"Volume Up", "vol_up"},
      {"KEY_VOLUMEUP", "vol_up"},
      {"Vol_dn", "vol_down"},
      {"VOL-", "vol_down"},
      {"Ch_next", "ch_next"},
      {"CH+", "ch_next"},
      {"Channel_Up", "ch_next"},
      {"Ch_prev", "ch_prev"},
      {"P-", "ch_prev"},
      {"Mute", "mute"},
      {"5", "5"},
      {"KEY_5", "5"},
      {"Num_0", "0"},
      {"OK", "ok"},
      {"Enter", "ok"},
      {"FF", "fast_forward"},
      {"Play/Pause", "play_pause"},
      {"Source", "input"},
      {"Netflix", ""},
      {"Cool_22", ""},
      {"", ""},
      {"10", ""},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(normalise_button(name), want) << name;
  // Every word a name normalises to is in the documented vocabulary.
  const std::vector<std::string_view>& v = button_vocabulary();
  for (const auto& [name, want] : cases)
    if (*want != '\0') {
      EXPECT_NE(std::find(v.begin(), v.end(), want), v.end()) << want;
    }
  const std::string doc = read_text(std::string(TOLVANE_SOURCE_DIR) + "/docs/catalog.md");
  for (const std::string_view w : v)
    EXPECT_NE(doc.find("`" + std::string(w) + "`"), std::string::npos)
        << w << " in docs/catalog.md";
}

// ---- Frames hashed ------------------------------------------------------------------------------

struct hash_case {
  const char* protocol;
  uint32_t address, command;
};
const hash_case HASH_CASES[] = {
    {"NEC", 0x04, 0x08},  {"NECext", 0x7F00, 0x15}, {"Samsung32", 0x07, 0x02},
    {"RC5", 0x00, 0x0C},  {"RC5X", 0x08, 0x3F},     {"RC6", 0x00, 0x0C},
    {"SIRC", 0x01, 0x15}, {"SIRC20", 0xC5A, 0x7C},  {"Kaseikyo", 0x32002B0, 0x3E4},
    {"RCA", 0x0F, 0xFC},  {"Pioneer", 0xAF, 0xD3},  {"NEC42", 0x6E, 0x86},
};

// The press as sent and as a receiver gives it (marks longer, spaces shorter, jitter, two or three
// copies): the same hashes; another command: another hash.
TEST(CatalogFrames, DistortionKeepsTheHash) {
  for (const hash_case& c : HASH_CASES) {
    std::string error;
    const auto press = render_protocol_press(c.protocol, c.address, c.command, 0, error);
    ASSERT_TRUE(press) << c.protocol << ": " << error;
    const std::vector<uint64_t> sent = capture_hashes(press->durations);
    ASSERT_FALSE(sent.empty()) << c.protocol;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      receiver_model m;
      m.seed = seed;
      m.leading_space = seed % 2 == 0;
      const std::vector<uint64_t> got = capture_hashes(receive(narrow(press->durations), m));
      EXPECT_EQ(got, sent) << c.protocol << " seed " << seed;
    }
    const auto other = render_protocol_press(c.protocol, c.address, c.command ^ 1, 0, error);
    ASSERT_TRUE(other) << error;
    EXPECT_NE(capture_hashes(other->durations), sent) << c.protocol;
  }
}

TEST(CatalogFrames, SplitAtLongSpaces) {
  const std::vector<uint32_t> two = {0, 50000, 900, 900, 1800, 9000, 900, 900, 900, 9000};
  const auto frames = split_frames(two);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0], (std::vector<uint32_t>{900, 900, 1800}));
  EXPECT_EQ(frames[1], (std::vector<uint32_t>{900, 900, 900}));
  // Frames too short to tell a button (a repeat code) are not hashed.
  EXPECT_TRUE(capture_hashes({9000, 2250, 560, 40000, 9000, 2250, 560}).empty());

  // A space ends a frame when it is 6 ms or more and at least twice the median space, unless it
  // follows a lead-in's long mark.
  struct split_case {
    const char* what;
    std::vector<uint32_t> durations;
    std::vector<size_t> frame_sizes;
  };
  const split_case cases[] = {
      {"a second frame after 7 ms",
       {9000, 4500, 560, 560, 560, 1690, 560, 7000, 560, 1690, 560},
       {7, 3}},
      {"bits of 5 and 7 ms spaces", {500, 5000, 500, 7000, 500, 5000, 500, 7000, 500}, {9}},
      {"a gap after them", {500, 5000, 500, 7000, 500, 5000, 500, 30000, 500, 5000, 500}, {7, 3}},
      {"the final space no gap", {500, 500, 500, 500, 500, 40000}, {5}},
      {"a part's lead-in of 3 and 9 ms",
       {508, 519, 508, 1494, 508, 2900, 3000, 9000, 508, 519, 508, 30000, 508, 519, 508},
       {11, 3}},
  };
  for (const split_case& c : cases) {
    std::vector<size_t> sizes;
    for (const auto& f : split_frames(c.durations)) sizes.push_back(f.size());
    EXPECT_EQ(sizes, c.frame_sizes) << c.what;
  }
}

// A capture is read from its first frame of five durations or more on, as the learner reads a
// press: a leading idle space and a blip of noise before a silence are passed over.
TEST(CatalogFrames, NoiseAheadPassedOver) {
  const std::vector<uint32_t> press = {9000, 4500, 560, 560, 560, 1690, 560, 40000};
  const auto after = [&](std::vector<uint32_t> ahead) {
    ahead.insert(ahead.end(), press.begin(), press.end());
    return ahead;
  };
  struct noise_case {
    const char* what;
    std::vector<uint32_t> durations, read;
  };
  const noise_case cases[] = {
      {"nothing ahead", press, press},
      {"an idle start", after({0, 50000}), press},
      {"a blip and a silence", after({160, 30000}), press},
      {"an idle start, then two blips", after({0, 9000, 200, 15000, 180, 170, 190, 25000}), press},
      {"no frame of five", {560, 30000, 560, 30000, 560}, {560, 30000, 560, 30000, 560}},
  };
  for (const noise_case& c : cases) {
    EXPECT_EQ(without_noise_ahead(c.durations), c.read) << c.what;
    EXPECT_EQ(capture_hashes(c.durations), capture_hashes(c.read)) << c.what;
  }
}

// A key press is indexed by its frames of 8 durations or more; one that has none (a code of a few
// pulses far apart) by its frames of 5 or more, which a capture of it hashes alike.
TEST(CatalogFrames, PressesOfShortFramesIndexed) {
  const std::vector<uint32_t> nec_with_repeat = {9000, 4500, 560, 560,   560,  1690, 560, 560,
                                                 560,  1690, 560, 40000, 9000, 2250, 560};
  const std::vector<uint32_t> short_frames = {180, 3044, 179, 5141, 173, 20000,
                                              180, 3044, 179, 3044, 173};
  // The first frame only; its lengths lie far apart, so its coarse classes are its fine ones.
  EXPECT_EQ(press_hashes(nec_with_repeat),
            std::vector<uint64_t>{frame_hash(split_frames(nec_with_repeat)[0])});
  const std::vector<uint64_t> short_hashes = press_hashes(short_frames);
  EXPECT_EQ(short_hashes.size(), 2U);
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    receiver_model m;
    m.seed = seed;
    m.excess_max = 60;
    for (const uint64_t h : capture_hashes(receive(narrow(short_frames), m)))
      EXPECT_NE(std::find(short_hashes.begin(), short_hashes.end(), h), short_hashes.end()) << seed;
  }
}

// A recorded frame whose lengths spread between two of the code's lengths, or lie near a quarter
// apart, changes its fine hash but keeps the coarse one.
TEST(CatalogFrames, CoarseClassesKeepSpreadFrames) {
  // Spaces of 560 and 1690 and a recording of which one 560 came out as 820.
  const std::vector<uint32_t> learned = {9000, 4500, 560, 560,  560, 1690, 560, 560,
                                         560,  560,  560, 1690, 560, 1690, 560};
  std::vector<uint32_t> recorded = learned;
  recorded[7] = 820;
  EXPECT_NE(frame_hash(learned), frame_hash(recorded));
  EXPECT_EQ(frame_hash(learned, true), frame_hash(recorded, true));
  // Another bit is another coarse hash too.
  std::vector<uint32_t> other = learned;
  other[5] = 560;
  EXPECT_NE(frame_hash(learned, true), frame_hash(other, true));
}

// ---- The index ----------------------------------------------------------------------------------

catalog_index small_index() {
  catalog_index x;
  x.remotes = {"src/TVs/A/one", "src/TVs/B/two"};
  x.names = {"Power", "Vol_up"};
  x.binaries = {{0, "NEC-0x4.bin", 2, 1}, {1, "RC5-0x0.bin", 2, 1}};
  x.entries = {{0x20, 1, 3, 1}, {0x10, 0, 0, 0}, {0x20, 0, 1, 1}};
  return x;
}

TEST(CatalogIndex, WrittenAndReadBack) {
  catalog_index x = small_index();
  const std::vector<uint8_t> bytes = write_catalog_index(x);
  catalog_index back;
  std::string error;
  ASSERT_TRUE(read_catalog_index(bytes, back, error)) << error;
  EXPECT_EQ(back.remotes, x.remotes);
  EXPECT_EQ(back.names, x.names);
  ASSERT_EQ(back.binaries.size(), 2U);
  EXPECT_EQ(back.binaries[1].file, "RC5-0x0.bin");
  const auto [lo, hi] = back.find(0x20);
  EXPECT_EQ(hi - lo, 2U);
  EXPECT_EQ(back.find(0x30).first, back.find(0x30).second);
}

// Every way an index can be broken is refused with one sentence, and nothing of it is kept.
TEST(CatalogIndex, TruncatedOrForgedRefused) {
  catalog_index x = small_index();
  const std::vector<uint8_t> good = write_catalog_index(x);
  struct broken_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  std::vector<broken_case> cases;
  cases.push_back({"empty", {}, "not a catalogue index"});
  cases.push_back({"another magic", good, "not a catalogue index"});
  cases.back().bytes[0] = 'X';
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 9), "checksum"});
  cases.push_back({"a byte changed", good, "checksum"});
  cases.back().bytes[good.size() / 2] ^= 0x40;
  cases.push_back({"another version", good, "format version is 9"});
  cases.back().bytes[4] = 9;
  for (const broken_case& c : cases) {
    catalog_index out;
    out.remotes = {"left over"};
    std::string error;
    EXPECT_FALSE(read_catalog_index(c.bytes, out, error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    EXPECT_TRUE(out.remotes.empty()) << c.what;
  }
}

// A forged index with a valid checksum but tables pointing outside themselves, or counts larger
// than the file: refused.
TEST(CatalogIndex, ForgedTablesRefused) {
  struct forged_case {
    const char* what;
    void (*forge)(catalog_index&);
  };
  const forged_case cases[] = {
      {"an entry of a binary that is not there", [](catalog_index& x) { x.entries[0].binary = 7; }},
      {"an entry of a name that is not there", [](catalog_index& x) { x.entries[0].button = 9; }},
      {"a binary of a remote that is not there",
       [](catalog_index& x) { x.binaries[0].remote = 5; }},
  };
  for (const forged_case& c : cases) {
    catalog_index x = small_index();
    c.forge(x);
    const std::vector<uint8_t> bytes = write_catalog_index(x);
    catalog_index out;
    std::string error;
    EXPECT_FALSE(read_catalog_index(bytes, out, error)) << c.what;
    EXPECT_NE(error.find("tables do not fit"), std::string::npos) << c.what << ": " << error;
  }
  // Paths that would reach outside the catalogue.
  const std::pair<const char*, const char*> paths[] = {
      {"../../etc", "NEC.bin"}, {"/etc", "NEC.bin"}, {"a/../../b", "NEC.bin"}, {"a//b", "NEC.bin"},
      {"a", "../x.bin"},        {"a", "b/x.bin"},    {"", "NEC.bin"},
  };
  for (const auto& [folder, file] : paths) {
    catalog_index x = small_index();
    x.remotes[0] = folder;
    x.binaries[0].file = file;
    const std::vector<uint8_t> bytes = write_catalog_index(x);
    catalog_index out;
    std::string error;
    EXPECT_FALSE(read_catalog_index(bytes, out, error)) << folder << " " << file;
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
    EXPECT_TRUE(out.remotes.empty());
  }
}

// ---- Building from small sources ----------------------------------------------------------------

// A press of a protocol as a receiver captures it, for a raw signal.
std::vector<uint32_t> captured(const char* protocol, uint32_t address, uint32_t command,
                               uint32_t seed) {
  std::string error;
  const auto press = render_protocol_press(protocol, address, command, 0, error);
  receiver_model m;
  m.seed = seed;
  m.copies_min = m.copies_max = 1;
  std::vector<uint32_t> d = receive(narrow(press->durations), m);
  d.pop_back();  // a raw signal ends with its last mark
  return d;
}

// A source of three remotes: a TV of NEC and NECext buttons (30 NECext commands: two binaries of
// 24 and 6 keys), an RC5 box, and an air conditioner of raw signals only: two recorded buttons
// of a NEC-like code (one pressed twice) and a recording cut short.
std::map<std::string, std::string> small_source() {
  ir_file_builder tv;
  tv.parsed("Power", "NEC", 0x04, 0x08).parsed("Vol_up", "NEC", 0x04, 0x02);
  tv.parsed("Mute", "NEC", 0x04, 0x09).parsed("POWER", "NEC", 0x04, 0x08);  // the same command
  for (uint32_t c = 0; c < 30; ++c)
    tv.parsed("Key_" + std::to_string(c), "NECext", 0x7F00, 0x40 + c);
  ir_file_builder box;
  box.parsed("Ch_next", "RC5", 0x05, 0x20).parsed("Ch_prev", "RC5", 0x05, 0x21);
  ir_file_builder raw;
  raw.raw("Cool_22", captured("NEC", 0x10, 0x22, 1)).raw("Off", captured("NEC", 0x10, 0x02, 2));
  raw.raw("Cool_22", captured("NEC", 0x10, 0x22, 3)).raw("Fan", {4446, 4349, 597});
  return {{"TVs/Acme/Acme_T100.ir", tv.text},
          {"Cable_Boxes/Boxco/BX-2.ir", box.text},
          {"ACs/Coolco/CC1.ir", raw.text},
          {"LICENSE", "Creative Commons Legal Code\n\nCC0 1.0 Universal\n"},
          {"README.md", "not a remote\n"}};
}

struct built {
  temp_dir src{"catalog-src"}, out_parent{"catalog-out"};
  std::string out;
  catalog_report report;
  explicit built(const std::map<std::string, std::string>& files) {
    write_tree(src.path + "/irdb", files);
    out = out_parent.path + "/cat";
    report = build_catalog({src.path + "/irdb"}, out);
  }
};

TEST(CatalogBuild, RemotesBinariesCardsAndIndex) {
  const built b(small_source());
  const catalog_report& r = b.report;
  EXPECT_EQ(r.files, 3U);
  EXPECT_EQ(r.remotes, 3U);
  EXPECT_EQ(r.remotes_without, 0U);
  EXPECT_EQ(r.binaries, 5U);  // NEC, NECext 1 and 2, RC5, the learned one
  EXPECT_EQ(r.parsed_signals, 36U);
  EXPECT_EQ(r.parsed_converted, 36U);
  EXPECT_EQ(r.raw_signals, 4U);
  EXPECT_EQ(r.raw_converted, 3U);
  ASSERT_EQ(r.failures.count("a raw signal the learner keeps out"), 1U);
  EXPECT_NE(r.failures.at("a raw signal the learner keeps out")
                .example.find("ACs/Coolco/CC1.ir: raw signal 'Fan' is kept out: it is cut short"),
            std::string::npos)
      << r.failures.at("a raw signal the learner keeps out").example;
  EXPECT_EQ(r.files_complete, 2U);

  // The raw signals learned into one binary: the two buttons on key codes 0 and 1, the button
  // captured twice once, each sending the NEC frame it was recorded from.
  const std::string ac = b.out + "/irdb/ACs/Coolco/CC1";
  const json ac_remote = json::parse(read_text(ac + "/remote.json"));
  ASSERT_EQ(ac_remote["binaries"].size(), 1U);
  EXPECT_EQ(ac_remote["binaries"][0]["file"], "raw.bin");
  EXPECT_EQ(ac_remote["binaries"][0]["protocol"], "learned");
  EXPECT_EQ(ac_remote["buttons"], json::parse(R"([
    {"name": "Cool_22", "normalised": null, "binary": "raw.bin", "key_code": 0},
    {"name": "Off", "normalised": "power_off", "binary": "raw.bin", "key_code": 1}])"));
  EXPECT_EQ(ac_remote["not_converted"].size(), 1U);
  const remote_card ac_card = parse_card(read_text(ac + "/raw.bin.json"), "card");
  EXPECT_EQ(ac_card.brand, "Coolco");
  EXPECT_EQ(ac_card.keys.at(1), "Off");
  EXPECT_EQ(ac_card.carrier_hz, 38000U);
  std::string render_error;
  const auto nec_off = render_protocol_press("NEC", 0x10, 0x02, 0, render_error);
  const std::vector<uint16_t> learned_off = press_of(ac + "/raw.bin", 2, 1, 1);
  ASSERT_EQ(learned_off.size() | 1, nec_off->durations.size() | 1);
  for (size_t i = 0; i + 1 < learned_off.size(); ++i)
    EXPECT_NEAR(learned_off[i], nec_off->durations[i], 160) << i;

  const std::string tv = b.out + "/irdb/TVs/Acme/Acme_T100";
  for (const char* f : {"NEC-0x4.bin", "NECext-0x7F00.bin", "NECext-0x7F00-2.bin", "remote.json"})
    EXPECT_TRUE(fs::is_regular_file(tv + "/" + f)) << f;
  const remote_card card = parse_card(read_text(tv + "/NEC-0x4.bin.json"), "card");
  EXPECT_EQ(card.brand, "Acme");
  EXPECT_EQ(card.model, "Acme_T100");
  EXPECT_EQ(card.keys.at(0), "Power");
  EXPECT_NE(card.notes.back().find("Device kind TVs; from "), std::string::npos)
      << card.notes.back();
  EXPECT_NE(card.notes.back().find("(CC0-1.0)"), std::string::npos);

  const json remote = json::parse(read_text(tv + "/remote.json"));
  EXPECT_EQ(remote["kind"], "TVs");
  EXPECT_EQ(remote["licence"], "CC0-1.0");
  ASSERT_EQ(remote["buttons"].size(), 34U);
  // Both names of one command, on one key code, each with its normalised name.
  EXPECT_EQ(remote["buttons"][0], json({{"name", "Power"},
                                        {"normalised", "power"},
                                        {"binary", "NEC-0x4.bin"},
                                        {"key_code", 0}}));
  EXPECT_EQ(remote["buttons"][3]["key_code"], 0);
  EXPECT_EQ(remote["buttons"][3]["name"], "POWER");
  EXPECT_EQ(remote["buttons"][33]["binary"], "NECext-0x7F00-2.bin");
  EXPECT_EQ(remote["buttons"][33]["key_code"], 5);
  EXPECT_TRUE(remote["buttons"][33]["normalised"].is_null());

  // Each key of each binary presses its own protocol's rendering.
  std::string error;
  const auto want = render_protocol_press("NEC", 0x04, 0x02, 0, error);
  EXPECT_EQ(press_of(tv + "/NEC-0x4.bin", 2, 1, 1), narrow(want->durations));
  const auto last = render_protocol_press("NECext", 0x7F00, 0x40 + 29, 0, error);
  EXPECT_EQ(press_of(tv + "/NECext-0x7F00-2.bin", 2, 1, 5), narrow(last->durations));

  const catalog_index index = load_catalog_index(b.out);
  EXPECT_EQ(index.remotes.size(), 3U);
  EXPECT_EQ(index.binaries.size(), 5U);
  const json report = json::parse(read_text(b.out + "/report.json"));
  EXPECT_EQ(report["parsed_signals"]["converted"], 36);
}

// Each kind of damaged file or signal: one sentence, counted by its kind, and the rest of the
// collection still converted.
TEST(CatalogBuild, BadInputCountedByKind) {
  struct bad_case {
    const char* file;
    std::string text;
    const char* kind;
    const char* says;
  };
  std::vector<uint32_t> long_raw(1025, 500);
  const bad_case cases[] = {
      {"a.ir", "Filetype: Bruce IR File\nVersion: 1\n", "a .ir file that is not an IR signals file",
       "'Bruce IR File'"},
      {"b.ir", "this is not a .ir file\n", "a .ir file that is not an IR signals file", "Filetype"},
      {"c.ir", ir_file_builder().parsed_text("Netflix", "NEC", "04 00 00 00", "00 00 00").text,
       "an address or command that is not 4 bytes in hex", "signal 'Netflix' has a command"},
      {"d.ir", ir_file_builder().parsed("Wide", "RC5", 0x05, 0x5F).text,
       "a value wider than its protocol", "The RC5 command 0x5F is wider than its 6 bits"},
      {"e.ir", ir_file_builder().parsed("X", "Zenith", 1, 1).text,
       "a parsed signal of an unknown protocol", "Zenith"},
      {"f.ir", ir_file_builder().raw("Long", long_raw).text,
       "a raw signal of more than 1024 durations", "holds 1025 durations"},
      {"g.ir", ir_file_builder().raw("Low", {900, 900, 900}, 5000).text,
       "a raw signal whose frequency is out of range", "the frequency '5000'"},
      {"h.ir", ir_file_builder().line("#").line("name: T").line("type: pronto").text,
       "a signal that is neither raw nor parsed", "the type 'pronto'"},
      {"i.ir",
       ir_file_builder().raw("Bad", {900, 900, 900}).text + "#\nname: Y\ntype: raw\ndata: 1 x 2\n",
       "a raw signal whose data is not whole numbers", "signal 'Y'"},
      {"j.lircd.conf",
       "begin remote\n  name broken\n  bits 8\n  one 560 1690\n  zero 560 560\nend remote\n",
       "a LIRC remote the converter refuses: it has no buttons", "remote broken"},
  };
  std::map<std::string, std::string> files = small_source();
  for (const bad_case& c : cases) files["Bad/Brand/" + std::string(c.file)] = c.text;
  const built b(files);
  for (const bad_case& c : cases) {
    const auto f = b.report.failures.find(c.kind);
    ASSERT_NE(f, b.report.failures.end()) << c.file << ": " << c.kind;
    EXPECT_GE(f->second.count, 1U) << c.file;
    EXPECT_EQ(f->second.example.find('\n'), std::string::npos) << c.file;
  }
  for (const bad_case& c : cases) {
    // The first of a kind is the example; a.ir and b.ir share theirs.
    const auto f = b.report.failures.find(c.kind);
    if (f->second.example.find(c.file) != std::string::npos) {
      EXPECT_NE(f->second.example.find(c.says), std::string::npos) << f->second.example;
    }
  }
  EXPECT_EQ(b.report.failures.at("a .ir file that is not an IR signals file").count, 2U);
  // The good remotes are all there.
  EXPECT_EQ(b.report.remotes, 3U);
  EXPECT_EQ(b.report.parsed_converted, 36U);
  const std::string text = catalog_report_text(b.report);
  EXPECT_NE(text.find("1 × a raw signal of more than 1024 durations; the first: Bad/Brand/f.ir"),
            std::string::npos)
      << text;
}

// A SmartIR climate folder: each file learned into an air-conditioner binary by the
// air-conditioner learner, with the file's brand and model and the folder's kind; its codes are
// indexed as states, and a captured code finds its remote with the key path it was learned
// under. A .json file that is not a climate file is one sentence.
TEST(CatalogBuild, SmartirClimateFolder) {
  const std::vector<uint8_t> original = compile_description(parse_description(R"({"kind": "ac",
        "timing": {"lead_in": [9000, 4500], "zero": [560, 560], "one": [560, 1690],
                   "bit_order": "lsb"},
        "default_code": "C3 40 E0 00 A0 00 20 00 00 20 00 05 00",
        "power": {"pairs": {"on": [[9, "20"]], "off": [[9, "00"]]}},
        "temperature": {"delta": {"pairs": [[1, "08"]]}},
        "mode": {"pairs": {"cool": [[6, "20"]], "heat": [[6, "80"]]}},
        "wind_speed": {"pairs": {"auto": [[4, "A0"]], "low": [[4, "60"]], "medium": [[4, "40"]],
                                 "high": [[4, "20"]]}},
        "checksums": [{"type": "sum_bytes", "start": 0, "end": 12, "target": 12}]})"))
                                            .bytes;
  const std::string smartir =
      export_smartir(original, {"Coolco", {"CC-9", "CC-10"}, 1.0, smartir_layout::catch_all});
  const built b({{"codes/climate/1234.json", smartir},
                 {"codes/climate/9999.json", R"({"manufacturer": "Nobody"})"},
                 {"LICENSE", "MIT License\n"}});
  const catalog_report& r = b.report;
  EXPECT_EQ(r.ac_files, 1U);
  EXPECT_EQ(r.ac_learned, 1U);
  EXPECT_GT(r.ac_codes, 100U);
  EXPECT_EQ(r.ac_codes_reproduced, r.ac_codes);
  ASSERT_EQ(r.failures.count("a .json file that is not a SmartIR climate file"), 1U);
  EXPECT_NE(r.failures.at("a .json file that is not a SmartIR climate file")
                .example.find("codes/climate/9999.json"),
            std::string::npos);
  const std::string dir = b.out + "/irdb/codes/climate/1234";
  const json remote = json::parse(read_text(dir + "/remote.json"));
  EXPECT_EQ(remote["brand"], "Coolco");
  EXPECT_EQ(remote["model"], "CC-9, CC-10");
  EXPECT_EQ(remote["kind"], "climate");
  EXPECT_EQ(remote["licence"], "MIT");
  ASSERT_EQ(remote["binaries"].size(), 1U);
  EXPECT_EQ(remote["binaries"][0]["category"], 1);
  EXPECT_EQ(remote["buttons"][0], json({{"name", "power"},
                                        {"normalised", "power"},
                                        {"binary", "ac.bin"},
                                        {"key_code", AC_KEY_POWER}}));
  const remote_card card = parse_card(read_text(dir + "/ac.bin.json"), "card");
  EXPECT_EQ(card.category, 1);
  EXPECT_EQ(card.brand, "Coolco");

  // Every code of the file, captured again, finds the remote under its own key path or one that
  // sends the same frame (without a swing setting, the swinging and fixed positions do).
  const catalog_index index = load_catalog_index(b.out);
  ac_table table;
  std::string error;
  ASSERT_TRUE(read_smartir_table(smartir, "1234.json", table, error)) << error;
  std::map<std::string, std::vector<uint32_t>> by_path;
  for (const ac_table_code& c : table.codes) by_path[c.path] = c.durations_us;
  uint32_t seed = 1;
  size_t own_path = 0;
  for (const ac_table_code& c : table.codes) {
    receiver_model m;
    m.seed = seed++;
    m.excess_max = 60;
    const std::vector<uint16_t> sent(c.durations_us.begin(), c.durations_us.end());
    std::vector<std::string> warnings;
    const auto found = identify_signal(b.out, index, receive(sent, m), TOLERANCE, warnings);
    ASSERT_EQ(found.size(), 1U) << c.path;
    EXPECT_EQ(found[0].remote, "irdb/codes/climate/1234");
    ASSERT_EQ(by_path.count(found[0].button), 1U) << found[0].button;
    EXPECT_EQ(capture_hashes(by_path[found[0].button]), capture_hashes(c.durations_us))
        << c.path << " found as " << found[0].button;
    own_path += found[0].button == c.path ? 1 : 0;
  }
  EXPECT_GT(own_path, table.codes.size() / 3);
  EXPECT_EQ(search_catalog(read_catalog_remotes(b.out), {"coolco", "climate"}).size(), 1U);
}

// The build writes only under its output folder, and wants it new or empty.
TEST(CatalogBuild, NothingWrittenOutsideTheCatalogue) {
  temp_dir src("catalog-src"), out("catalog-out");
  write_tree(src.path, small_source());
  const auto before = files_under(src.path);
  (void)build_catalog({src.path}, out.path + "/cat");
  EXPECT_EQ(files_under(src.path), before);
  for (const auto& [path, size] : files_under(out.path))
    EXPECT_EQ(path.compare(0, out.path.size() + 5, out.path + "/cat/"), 0) << path;
  // Again into the same, now full, folder: refused, and nothing changed.
  const auto built_files = files_under(out.path);
  try {
    (void)build_catalog({src.path}, out.path + "/cat");
    ADD_FAILURE() << "a full folder taken";
  } catch (const failure& f) {
    EXPECT_NE(f.message.find("is not an empty folder"), std::string::npos) << f.message;
  }
  EXPECT_EQ(files_under(out.path), built_files);
  // A catalogue inside its own source is not read back as a source.
  const catalog_report inside = build_catalog({src.path}, src.path + "/cat");
  EXPECT_EQ(inside.files, 3U);
}

// A LIRC folder: its remotes converted through lirc-import's converter, one folder each.
TEST(CatalogBuild, LircRemotes) {
  const std::string nec_like =
      "begin remote\n  name  demo\n  bits 16\n  flags SPACE_ENC|CONST_LENGTH\n  eps 30\n"
      "  aeps 100\n  header 9000 4500\n  one 560 1690\n  zero 560 560\n  ptrail 560\n"
      "  pre_data_bits 16\n  pre_data 0x20DF\n  gap 108000\n  begin codes\n"
      "    KEY_POWER 0x10EF\n    KEY_MUTE 0x906F\n  end codes\nend remote\n";
  const built b({{"acme/lircd.conf.demo", nec_like}});
  EXPECT_EQ(b.report.lirc_remotes, 1U);
  EXPECT_EQ(b.report.lirc_converted, 1U);
  const json remote = json::parse(read_text(b.out + "/irdb/acme/lircd.conf.demo/remote.json"));
  EXPECT_EQ(remote["brand"], "acme");
  EXPECT_EQ(remote["model"], "demo");
  EXPECT_EQ(remote["buttons"][0]["normalised"], "power");
  // Its press is found again.
  const std::vector<uint16_t> sent =
      press_of(b.out + "/irdb/acme/lircd.conf.demo/lirc.bin", 2, 1, 1);
  const catalog_index index = load_catalog_index(b.out);
  std::vector<std::string> warnings;
  const auto found =
      identify_signal(b.out, index, receive(sent, receiver_model{}), TOLERANCE, warnings);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].button, "KEY_MUTE");
}

// ---- Search and identification ------------------------------------------------------------------

TEST(CatalogSearch, ByBrandModelKindAndButton) {
  const built b(small_source());
  const std::vector<catalog_remote> remotes = read_catalog_remotes(b.out);
  ASSERT_EQ(remotes.size(), 3U);
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"acme"}, {"irdb/TVs/Acme/Acme_T100"}},
      {{"BX-2"}, {"irdb/Cable_Boxes/Boxco/BX-2"}},
      {{"tvs", "mute"}, {"irdb/TVs/Acme/Acme_T100"}},
      {{"ch_next"}, {"irdb/Cable_Boxes/Boxco/BX-2"}},
      {{"power"}, {"irdb/ACs/Coolco/CC1", "irdb/TVs/Acme/Acme_T100"}},  // power_off too
      {{"acme", "ch_next"}, {}},
      {{"coolco", "cool_22"}, {"irdb/ACs/Coolco/CC1"}},  // learned from its raw signals
      {{"coolco", "fan"}, {}},                           // the one cut short
  };
  for (const auto& [words, want] : cases) {
    std::vector<std::string> got;
    for (const catalog_remote& r : search_catalog(remotes, words)) got.push_back(r.folder);
    EXPECT_EQ(got, want) << words[0];
  }
}

TEST(CatalogIdentify, DistortedPressesFindTheirButton) {
  const built b(small_source());
  const catalog_index index = load_catalog_index(b.out);
  struct press_case {
    const char* protocol;
    uint32_t address, command;
    uint8_t toggle;
    const char* remote;
    const char* button;
  };
  const press_case cases[] = {
      {"NEC", 0x04, 0x09, 0, "irdb/TVs/Acme/Acme_T100", "Mute"},
      {"NEC", 0x04, 0x08, 0, "irdb/TVs/Acme/Acme_T100", "Power"},
      {"NECext", 0x7F00, 0x40 + 29, 0, "irdb/TVs/Acme/Acme_T100", "Key_29"},
      {"RC5", 0x05, 0x21, 0, "irdb/Cable_Boxes/Boxco/BX-2", "Ch_prev"},
      {"RC5", 0x05, 0x21, 1, "irdb/Cable_Boxes/Boxco/BX-2", "Ch_prev"},  // the toggle bit set
      {"NEC", 0x10, 0x02, 0, "irdb/ACs/Coolco/CC1", "Off"},  // learned from its raw signal
  };
  for (const press_case& c : cases) {
    std::string error;
    const auto press = render_protocol_press(c.protocol, c.address, c.command, c.toggle, error);
    ASSERT_TRUE(press) << error;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      receiver_model m;
      m.seed = seed;
      std::vector<std::string> warnings;
      const auto found =
          identify_signal(b.out, index, receive(narrow(press->durations), m), TOLERANCE, warnings);
      ASSERT_EQ(found.size(), 1U) << c.button << " seed " << seed;
      EXPECT_EQ(found[0].remote, c.remote);
      EXPECT_EQ(found[0].button, c.button);
      EXPECT_TRUE(warnings.empty());
    }
  }
  // Presses of no remote of the catalogue: another command, another address, noise.
  lcg g{7};
  std::vector<std::vector<uint32_t>> strangers;
  for (const auto& [p, a, c] :
       {std::tuple{"NEC", 0x04u, 0x0Au}, std::tuple{"NEC", 0x05u, 0x08u},
        std::tuple{"RC5", 0x06u, 0x21u}, std::tuple{"SIRC", 0x01u, 0x15u}}) {
    std::string error;
    strangers.push_back(render_protocol_press(p, a, c, 0, error)->durations);
  }
  for (int i = 0; i < 20; ++i) {
    std::vector<uint32_t> noise(g.range(8, 120));
    for (uint32_t& d : noise) d = g.range(200, 6000);
    strangers.push_back(noise);
  }
  for (const std::vector<uint32_t>& s : strangers) {
    std::vector<std::string> warnings;
    EXPECT_TRUE(
        identify_signal(b.out, index, receive(narrow(s), receiver_model{}), TOLERANCE, warnings)
            .empty());
  }
}

// A recording of a bi-phase code of 250 µs half-bits whose lengths spread so far (half-bits of
// 200 to 320 µs, whole bits of 450 to 570) that its marks are one class, where its learned binary
// sends two: 14 bits, a lead-in of 2.5 ms, two copies 20 ms apart. `noise` puts a blip and a
// silence ahead of it.
std::vector<uint32_t> spread_biphase(uint32_t code, uint32_t seed, bool noise) {
  lcg g{seed};
  // Runs of one level, in half-bits: the lead-in's mark and space, then the bits (a 1 starts with
  // its space), a half-bit joining the run before it when it is of the same level.
  std::vector<std::pair<bool, uint32_t>> runs = {{true, 10}, {false, 3}};
  for (int bit = 13; bit >= 0; --bit) {
    const bool one = ((code >> bit) & 1) != 0;
    for (const bool mark : {!one, one}) {
      if (runs.back().first == mark) {
        ++runs.back().second;
      } else {
        runs.emplace_back(mark, 1);
      }
    }
  }
  if (!runs.back().first) runs.pop_back();
  std::vector<uint32_t> frame;
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint32_t n = runs[i].second;
    if (i < 2) {
      frame.push_back(250 * n);
    } else {
      frame.push_back(n == 1 ? g.range(200, 320) : g.range(450, 570));
    }
  }
  std::vector<uint32_t> out;
  if (noise) out = {160, 30000};
  for (int copy = 0; copy < 2; ++copy) {
    out.insert(out.end(), frame.begin(), frame.end());
    out.push_back(20000);
  }
  return out;
}

// The recordings a learned binary came from are indexed as recorded, and a capture is read from
// its first frame on: a recording whose lengths spread past its binary's classes, and one with
// noise ahead of it, find their remote and button.
TEST(CatalogIdentify, RecordingsFindTheirLearnedBinary) {
  const uint32_t codes[] = {0x2A5, 0x1C3, 0x3F0};
  const char* names[] = {"Power", "Menu", "Ok"};
  ir_file_builder raw;
  for (size_t k = 0; k < 3; ++k)
    raw.raw(names[k], spread_biphase(codes[k], uint32_t(k + 1), k == 2));
  const built b({{"SAT/Spreadco/S1.ir", raw.text}});
  ASSERT_EQ(b.report.raw_converted, 3U) << catalog_report_text(b.report);
  const catalog_index index = load_catalog_index(b.out);
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<uint32_t> recorded = spread_biphase(codes[k], uint32_t(k + 1), k == 2);
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      receiver_model m;
      m.seed = seed;
      m.excess_min = 0;
      m.excess_max = 40;
      m.jitter = 10;
      std::vector<std::string> warnings;
      const auto found = identify_signal(b.out, index, receive(recorded, m), TOLERANCE, warnings);
      ASSERT_EQ(found.size(), 1U) << names[k] << " seed " << seed;
      EXPECT_EQ(found[0].remote, "irdb/SAT/Spreadco/S1");
      EXPECT_EQ(found[0].button, names[k]);
    }
  }
}

// A catalogue edited by hand: a binary removed or overwritten is passed over with a sentence;
// an index cut short is refused.
TEST(CatalogIdentify, EditedCatalogue) {
  const built b(small_source());
  const std::string tv = b.out + "/irdb/TVs/Acme/Acme_T100";
  std::string error;
  const auto press = render_protocol_press("NEC", 0x04, 0x09, 0, error);
  const std::vector<uint32_t> capture = receive(narrow(press->durations), receiver_model{});
  const catalog_index index = load_catalog_index(b.out);
  {
    fs::remove(tv + "/NEC-0x4.bin");
    std::vector<std::string> warnings;
    EXPECT_TRUE(identify_signal(b.out, index, capture, TOLERANCE, warnings).empty());
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("NEC-0x4.bin"), std::string::npos) << warnings[0];
  }
  {
    std::ofstream(tv + "/NEC-0x4.bin", std::ios::binary) << "not a binary";
    std::vector<std::string> warnings;
    EXPECT_TRUE(identify_signal(b.out, index, capture, TOLERANCE, warnings).empty());
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("refused"), std::string::npos) << warnings[0];
  }
  // A list of remotes that is not one.
  std::ofstream(b.out + "/index.json", std::ios::binary | std::ios::trunc) << "{\"remotes\": 3";
  try {
    (void)read_catalog_remotes(b.out);
    ADD_FAILURE() << "a broken index.json taken";
  } catch (const failure& f) {
    EXPECT_NE(f.message.find("index.json: not a catalogue's list of remotes"), std::string::npos)
        << f.message;
  }
  const std::string bytes = read_text(b.out + "/index.bin");
  std::ofstream(b.out + "/index.bin", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  try {
    (void)load_catalog_index(b.out);
    ADD_FAILURE() << "a truncated index taken";
  } catch (const failure& f) {
    EXPECT_NE(f.message.find("index.bin: refused: its checksum"), std::string::npos) << f.message;
  }
}

// The subcommands end to end: build, search and identify with --json in recognize's shape.
TEST(CatalogProgram, BuildSearchIdentify) {
  temp_dir src("catalog-src"), out("catalog-out");
  write_tree(src.path + "/irdb", small_source());
  const std::string cat = out.path + "/cat";
  const run_result made =
      run_tool_args({"catalog", "build", src.path + "/irdb", "-o", cat, "--json"});
  ASSERT_EQ(made.status, 0) << made.err;
  const json report = json::parse(made.out);
  EXPECT_EQ(report["remotes"], 3);
  EXPECT_EQ(report["raw_signals"], json({{"total", 4}, {"converted", 3}}));
  EXPECT_EQ(report["failures"][0]["kind"], "a raw signal the learner keeps out");

  const run_result s = run_tool_args({"catalog", "search", cat, "boxco"});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, "irdb/Cable_Boxes/Boxco/BX-2: Boxco BX-2 (Cable_Boxes), 2 buttons\n");
  const run_result sj = run_tool_args({"catalog", "search", cat, "VOL_UP", "--json"});
  ASSERT_EQ(sj.status, 0) << sj.err;
  const json found = json::parse(sj.out);
  ASSERT_EQ(found["remotes"].size(), 1U);
  EXPECT_EQ(found["remotes"][0]["folder"], "irdb/TVs/Acme/Acme_T100");
  EXPECT_EQ(found["remotes"][0]["buttons"][1]["normalised"], "vol_up");
  EXPECT_EQ(run_tool_args({"catalog"}).status, 2);
  EXPECT_EQ(run_tool_args({"catalog", "identify", cat}).status, 1);  // no capture given
  const run_result not_cat = run_tool_args({"catalog", "search", src.path, "x"});
  EXPECT_EQ(not_cat.status, 1);
  EXPECT_NE(not_cat.err.find("not a catalogue (it has no index.json)"), std::string::npos);
  const run_result none = run_tool_args({"catalog", "search", cat, "nothing-like-it"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "tolvane: no remote of " + cat + " matches every word\n");

  std::string error;
  const auto press = render_protocol_press("RC5", 0x05, 0x20, 0, error);
  std::string list;
  for (const uint32_t d : receive(narrow(press->durations), receiver_model{}))
    list += (list.empty() ? "" : ",") + std::to_string(d);
  const run_result id = run_tool_args({"catalog", "identify", cat, "--durations", list, "--json"});
  ASSERT_EQ(id.status, 0) << id.err;
  const json doc = json::parse(id.out);
  const json schema =
      json::parse(read_text(std::string(TOLVANE_SOURCE_DIR) + "/docs/recognize.schema.json"));
  for (const std::string& e : json_schema_errors(schema, doc)) ADD_FAILURE() << "schema: " << e;
  ASSERT_EQ(doc["results"].size(), 1U);
  EXPECT_EQ(doc["results"][0]["remote"], "irdb/Cable_Boxes/Boxco/BX-2");
  EXPECT_EQ(doc["results"][0]["button"], "Ch_next");
  EXPECT_EQ(doc["results"][0]["file"], cat + "/irdb/Cable_Boxes/Boxco/BX-2/RC5-0x5.bin");

  const run_result nothing = run_tool_args(
      {"catalog", "identify", cat, "--durations", "900,900,900,900,900,900,900,900,900"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "tolvane: no remote of " + cat + " sends this capture\n");

  // A forged index: refused with one line.
  std::string bytes = read_text(cat + "/index.bin");
  bytes[10] = char(bytes[10] ^ 1);
  std::ofstream(cat + "/index.bin", std::ios::binary | std::ios::trunc) << bytes;
  const run_result forged = run_tool_args({"catalog", "identify", cat, "--durations", list});
  EXPECT_EQ(forged.status, 1);
  EXPECT_EQ(forged.err, "tolvane: " + cat +
                            "/index.bin: refused: its checksum does not match its contents: it is "
                            "truncated or was changed\n");
}

// ---- The Flipper-IRDB sample: the figures of docs/catalog.md ----------------------------------

// Under the sanitizers every press costs some twenty times as much: a fifth of the keys is
// sampled there, every key in the plain builds that give the figures.
constexpr size_t KEY_STEP = UNDER_ADDRESS_SANITIZER ? 5 : 1;

// A press of a catalogue's binary, opened as its card says.
std::vector<uint16_t> press_by_card(const std::string& file, uint8_t key, int presses = 1) {
  const remote_card card = parse_card(read_text(card_path_for(file)), file);
  return press_of(file, *card.category, *card.sub_cate, key, presses);
}

// Whether a matched key of a result sends exactly `sent` (on the first or the second press, for a
// toggle bit).
bool sends_identical(const file_recognition& r, const std::vector<uint16_t>& sent) {
  for (uint32_t m = 0; m < r.result.match_count; ++m)
    for (uint32_t k = 0; k < r.result.matches[m].key_count; ++k)
      for (int presses = 1; presses <= 2; ++presses)
        if (press_by_card(r.file, r.result.matches[m].keys[k], presses) == sent) return true;
  return false;
}

// Whether two presses send one frame alike: a frame of each with the same symbols, every duration
// of the one within recognition's tolerance, max(100 µs, 30 %), of the other's. A binary learned
// from a capture of a code and the binary rendered from the code's protocol send their frame so.
bool same_frame(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  const auto frames_a = split_frames(std::vector<uint32_t>(a.begin(), a.end()));
  const auto frames_b = split_frames(std::vector<uint32_t>(b.begin(), b.end()));
  for (const auto& x : frames_a)
    for (const auto& y : frames_b) {
      if (x.size() != y.size() || x.size() < FRAME_SHORT_DURATIONS ||
          frame_hash(x) != frame_hash(y))
        continue;
      bool alike = true;
      for (size_t i = 0; i < x.size() && alike; ++i)
        alike = std::abs(double(x[i]) - double(y[i])) <=
                std::max(100.0, 0.3 * double(std::min(x[i], y[i])));
      if (alike) return true;
    }
  return false;
}

// Whether a matched key of a result sends a frame of `sent` (on the first or the second press,
// for a toggle bit).
bool sends_same_frame(const file_recognition& r, const std::vector<uint16_t>& sent) {
  for (uint32_t m = 0; m < r.result.match_count; ++m)
    for (uint32_t k = 0; k < r.result.matches[m].key_count; ++k)
      for (int presses = 1; presses <= 2; ++presses)
        if (same_frame(press_by_card(r.file, r.result.matches[m].keys[k], presses), sent))
          return true;
  return false;
}

// Whether the result is the sent button of its own binary.
bool is_source(const file_recognition& r, const std::string& file, uint8_t key) {
  if (r.file != file) return false;
  for (uint32_t m = 0; m < r.result.match_count; ++m)
    for (uint32_t k = 0; k < r.result.matches[m].key_count; ++k)
      if (r.result.matches[m].keys[k] == key) return true;
  return false;
}

// The figures come from the plain builds, on the whole sample. Under the sanitizers, where every
// press costs some thirty times as much, the catalogue is built of the folders outside
// _Converted_ only and a fifth of its keys is sampled.
TEST(CatalogFigures, FlipperIrdbSample) {
  const fs::path root = fs::path(shared_data_dir()) / "flipper-irdb-dev";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no Flipper-IRDB sample at " << root.string();
  const bool small = KEY_STEP > 1;
  std::vector<std::string> outside;  // every folder but _Converted_
  for (const auto& e : fs::directory_iterator(root))
    if (e.is_directory() && e.path().filename() != "_Converted_")
      outside.push_back(e.path().string());
  std::sort(outside.begin(), outside.end());
  temp_dir out("catalog-dev");
  const std::string cat = out.path + "/all";
  const catalog_report r =
      build_catalog(small ? outside : std::vector<std::string>{root.string()}, cat);
  const double parsed_share = 100.0 * double(r.parsed_converted) / double(r.parsed_signals);
  std::printf("Flipper-IRDB sample%s: %zu files, %zu remotes in %zu binaries\n",
              small ? " without _Converted_ (sanitizers)" : "", r.files, r.remotes, r.binaries);
  std::printf("  parsed signals converted: %zu of %zu (%.2f %%)\n", r.parsed_converted,
              r.parsed_signals, parsed_share);
  const double raw_share = 100.0 * double(r.raw_converted) / double(r.raw_signals);
  std::printf("  raw signals converted: %zu of %zu (%.2f %%)\n", r.raw_converted, r.raw_signals,
              raw_share);
  std::printf("  .ir files with every parsed signal converted: %zu of %zu (%.2f %%)\n",
              r.files_complete, r.files_with_parsed,
              100.0 * double(r.files_complete) / double(r.files_with_parsed));
  const double whole_share = 100.0 * double(r.ir_files_whole) / double(r.ir_files);
  std::printf("  .ir files with every signal converted, parsed and raw: %zu of %zu (%.2f %%)\n",
              r.ir_files_whole, r.ir_files, whole_share);
  std::printf("  build: %.2f s, projected for 9,000 files: %.1f s\n", r.seconds,
              r.seconds * 9000.0 / double(r.files));
  EXPECT_GE(parsed_share, 99.0);
  EXPECT_GE(raw_share, 90.0);
  EXPECT_GE(whole_share, 95.0);

  const catalog_index index = load_catalog_index(cat);
  const std::vector<catalog_remote> remotes = read_catalog_remotes(cat);
  std::printf("  index: %zu entries, %.2f MB in memory, projected for 10,000 remotes: %.1f MB\n",
              index.entries.size(), double(index.memory_bytes()) / 1e6,
              double(index.memory_bytes()) / 1e6 * 10000.0 / double(remotes.size()));

  // Every key of every binary of the catalogue (its first button), sent through the receiver model.
  size_t sampled = 0, found = 0, identical_only = 0, step = 0;
  double seconds = 0;
  std::vector<std::string> missed;
  uint32_t seed = 1;
  for (const catalog_remote& remote : remotes) {
    std::set<std::pair<std::string, uint8_t>> keys;
    for (const catalog_remote::button& b : remote.buttons)
      if (step++ % KEY_STEP == 0) keys.insert({b.binary, b.key_code});
    for (const auto& binary_key : keys) {
      const std::string& binary = binary_key.first;
      const uint8_t key = binary_key.second;
      const std::string file = cat + "/" + remote.folder + "/" + binary;
      const std::vector<uint16_t> sent = press_by_card(file, key);
      ASSERT_FALSE(sent.empty()) << file << " key " << int(key);
      receiver_model m;
      m.seed = seed++;
      m.leading_space = m.seed % 3 == 0;
      const std::vector<uint32_t> capture = receive(sent, m);
      std::vector<std::string> warnings;
      const auto start = std::chrono::steady_clock::now();
      const auto results = identify_signal(cat, index, capture, TOLERANCE, warnings);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++sampled;
      const bool own = std::any_of(results.begin(), results.end(), [&](const file_recognition& x) {
        return is_source(x, file, key);
      });
      const bool same =
          !own && std::any_of(results.begin(), results.end(),
                              [&](const file_recognition& x) { return sends_identical(x, sent); });
      if (own || same) {
        ++found;
        identical_only += same ? 1 : 0;
      } else if (missed.size() < 5) {
        missed.push_back(remote.folder + "/" + binary + " key " + std::to_string(key));
      }
    }
  }
  const double share = 100.0 * double(found) / double(sampled);
  std::printf(
      "  identified: %zu of %zu distorted presses (%.2f %%; %zu by a remote sending the same), "
      "%.3f ms per capture\n",
      found, sampled, share, identical_only, 1000.0 * seconds / double(sampled));
  for (const std::string& m : missed) std::printf("    missed: %s\n", m.c_str());
  // The goal is 99 %; the whole sample gives 99.84 %, and the floor keeps what it gained.
  EXPECT_GE(share, small ? 99.0 : 99.7);

  // The raw signals themselves, as they were recorded and then distorted by the receiver model
  // once more: each finds its remote with a button of its name, or a remote sending its frame.
  size_t raw_sampled = 0, raw_found = 0, raw_by_same = 0;
  std::vector<std::string> raw_missed;
  for (const catalog_remote& remote : remotes) {
    if (remote.source.size() < 3 || remote.source.compare(remote.source.size() - 3, 3, ".ir") != 0)
      continue;
    std::set<std::string> learned;  // the buttons of the remote's learned binaries
    for (const catalog_remote::button& b : remote.buttons)
      if (b.binary.rfind("raw", 0) == 0) learned.insert(b.name);
    if (learned.empty()) continue;
    const flipper_ir_blocks blocks = read_flipper_ir_blocks(read_text(remote.source));
    for (const flipper_ir_block& block : blocks.blocks) {
      if (block.type != "raw" || learned.count(block.name) == 0 || step++ % KEY_STEP != 0) continue;
      const auto data = parse_duration_list(block.data);
      if (!data) continue;
      std::vector<uint16_t> recorded;
      for (const uint32_t d : *data) recorded.push_back(uint16_t(std::min<uint32_t>(d, 65535)));
      receiver_model m;
      m.seed = seed++;
      m.excess_min = 0;
      m.excess_max = 60;  // on top of the excess the recording already has
      std::vector<std::string> warnings;
      const auto results = identify_signal(cat, index, receive(*data, m), TOLERANCE, warnings);
      ++raw_sampled;
      const bool own = std::any_of(results.begin(), results.end(), [&](const file_recognition& x) {
        if (x.remote != remote.folder) return false;
        for (uint32_t i = 0; i < x.result.match_count; ++i)
          for (uint32_t k = 0; k < x.result.matches[i].key_count; ++k) {
            const auto name = x.key_names.find(x.result.matches[i].keys[k]);
            if (name != x.key_names.end() && name->second == block.name) return true;
          }
        return false;
      });
      const bool same =
          !own && std::any_of(results.begin(), results.end(), [&](const file_recognition& x) {
            return sends_same_frame(x, recorded);
          });
      if (own || same) {
        ++raw_found;
        raw_by_same += same ? 1 : 0;
      } else if (raw_missed.size() < 5) {
        raw_missed.push_back(remote.folder + " " + block.name);
      }
    }
  }
  const double raw_found_share = 100.0 * double(raw_found) / double(raw_sampled);
  std::printf(
      "  identified: %zu of %zu converted raw signals, distorted (%.2f %%; %zu by a remote "
      "sending the same frame)\n",
      raw_found, raw_sampled, raw_found_share, raw_by_same);
  for (const std::string& x : raw_missed) std::printf("    missed: %s\n", x.c_str());
  // The goal (99 %) holds on the whole sample, at 99.70 %, which the floor keeps; the fifth the
  // sanitizers take (238 signals outside _Converted_) gives Bell's satellite receiver, whose
  // 180 µs pulses miss most, a larger share.
  EXPECT_GE(raw_found_share, small ? 95.0 : 99.5);

  // Noise finds nothing.
  lcg g{11};
  size_t noise_found = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<uint32_t> noise(g.range(8, 140));
    for (uint32_t& d : noise) d = g.range(150, 9000);
    std::vector<std::string> warnings;
    noise_found += identify_signal(cat, index, noise, TOLERANCE, warnings).empty() ? 0 : 1;
  }
  std::printf("  300 random captures: %zu found something\n", noise_found);
  EXPECT_EQ(noise_found, 0U);

  // Remotes not in a catalogue of every folder but _Converted_: the presses of _Converted_'s
  // files, converted in memory, find only remotes that send the identical press.
  const std::string part = small ? cat : out.path + "/part";
  if (!small) (void)build_catalog(outside, part);
  const catalog_index part_index = load_catalog_index(part);
  std::vector<fs::path> converted;
  for (const auto& e : fs::recursive_directory_iterator(root / "_Converted_"))
    if (e.path().extension() == ".ir") converted.push_back(e.path());
  std::sort(converted.begin(), converted.end());
  size_t strangers = 0, strangers_found = 0, wrong = 0;
  std::vector<std::string> wrong_examples;
  std::vector<uint16_t> out_buffer(IR_TIME_CAPACITY);
  for (size_t f = 0; f < converted.size(); f += 2 * KEY_STEP) {
    catalog_report ignored;
    std::vector<catalog_binary> binaries;
    std::vector<std::string> not_converted;
    convert_flipper_text(read_text(converted[f].string()), converted[f].string(), ignored, binaries,
                         not_converted);
    for (const catalog_binary& b : binaries) {
      for (size_t k = 0; k < b.buttons.size(); k += 5) {
        context c(false);
        ASSERT_EQ(tolvane_open_binary(c.ctx, *b.card.category, *b.card.sub_cate, b.bytes.data(),
                                      uint16_t(b.bytes.size())),
                  0);
        const uint16_t n = tolvane_decode(c.ctx, b.buttons[k].second, out_buffer.data(), nullptr);
        const std::vector<uint16_t> sent(out_buffer.begin(), out_buffer.begin() + n);
        receiver_model m;
        m.seed = seed++;
        std::vector<std::string> warnings;
        const auto results =
            identify_signal(part, part_index, receive(sent, m), TOLERANCE, warnings);
        ++strangers;
        strangers_found += results.empty() ? 0 : 1;
        for (const file_recognition& x : results) {
          const bool alike = sends_same_frame(x, sent);
          wrong += alike ? 0 : 1;
          if (!alike && wrong_examples.size() < 5)
            wrong_examples.push_back(converted[f].string() + " " + b.buttons[k].first + " -> " +
                                     x.file);
        }
      }
    }
  }
  std::printf(
      "  %zu presses of remotes not in the catalogue: %zu found a remote sending the same "
      "frame, %zu another\n",
      strangers, strangers_found, wrong);
  for (const std::string& x : wrong_examples) std::printf("    another: %s\n", x.c_str());
  EXPECT_GT(strangers, 0U);
  EXPECT_EQ(wrong, 0U);
}

// The SmartIR sample's climate files: each learned by the air-conditioner learner, and every
// fourth code each binary sends as learned, captured again, finds its remote.
TEST(CatalogFigures, SmartirClimate) {
  const fs::path root = fs::path(shared_data_dir()) / "smartir-dev";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no SmartIR sample at " << root.string();
  temp_dir out("catalog-smartir");
  const std::string cat = out.path + "/cat";
  // Under the sanitizers, where learning costs some twenty times as much, a fifth of the files.
  std::string source = root.string();
  if (KEY_STEP > 1) {
    source = out.path + "/smartir-dev";
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); i += KEY_STEP) {
      const fs::path to = fs::path(source) / fs::relative(files[i], root);
      fs::create_directories(to.parent_path());
      fs::copy_file(files[i], to);
    }
  }
  const catalog_report r = build_catalog({source}, cat);
  std::printf(
      "SmartIR sample: %zu files, %zu of %zu climate files learned, %zu of %zu codes sent "
      "as learned; build %.2f s\n",
      r.files, r.ac_learned, r.ac_files, r.ac_codes_reproduced, r.ac_codes, r.seconds);
  for (const auto& [kind, f] : r.failures) std::printf("  %zu × %s\n", f.count, kind.c_str());
  EXPECT_GE(r.ac_learned * 100, r.ac_files * 85);  // 80 of 87 learned today
  const catalog_index index = load_catalog_index(cat);
  size_t sampled = 0, found = 0, same_path = 0, step = 0;
  double seconds = 0;
  uint32_t seed = 1;
  for (const catalog_remote& remote : read_catalog_remotes(cat)) {
    ac_table table;
    std::string error;
    ASSERT_TRUE(read_smartir_table(read_text(remote.source), remote.source, table, error));
    const json listed = json::parse(read_text(cat + "/" + remote.folder + "/remote.json"));
    std::set<std::string> missed;  // the codes the binary does not send as learned
    if (listed.contains("not_converted")) {
      ac_learned l = learn_ac(table, 0);
      for (const auto& m : l.report["not_reproduced"])
        for (const auto& p : m["key_paths"]) missed.insert(p.get<std::string>());
    }
    for (const ac_table_code& c : table.codes) {
      if (missed.count(c.path) != 0 || step++ % (4 * KEY_STEP) != 0) continue;
      receiver_model m;
      m.seed = seed++;
      m.excess_min = 0;
      m.excess_max = 60;  // on top of what the learning device measured
      const std::vector<uint16_t> sent(c.durations_us.begin(), c.durations_us.end());
      std::vector<std::string> warnings;
      const auto start = std::chrono::steady_clock::now();
      const auto results = identify_signal(cat, index, receive(sent, m), TOLERANCE, warnings);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++sampled;
      const auto own = std::find_if(results.begin(), results.end(), [&](const file_recognition& x) {
        return x.remote == remote.folder;
      });
      found += own != results.end() ? 1 : 0;
      same_path += own != results.end() && own->button == c.path ? 1 : 0;
    }
  }
  const double share = 100.0 * double(found) / double(sampled);
  std::printf(
      "  identified: %zu of %zu captured codes find their remote (%.2f %%; %zu under "
      "their own key path, the others under another whose frame hashes alike), %.3f ms per "
      "capture\n",
      found, sampled, share, same_path, 1000.0 * seconds / double(sampled));
  EXPECT_GE(share, 99.0);
  lcg g{5};
  size_t noise_found = 0;
  for (int i = 0; i < 100; ++i) {
    std::vector<uint32_t> noise(g.range(8, 240));
    for (uint32_t& d : noise) d = g.range(300, 5000);
    std::vector<std::string> warnings;
    noise_found += identify_signal(cat, index, noise, TOLERANCE, warnings).empty() ? 0 : 1;
  }
  std::printf("  100 random captures: %zu found something\n", noise_found);
  EXPECT_EQ(noise_found, 0U);
}

// LIRC's remotes (lirc-compat-remotes): those the converter takes, each key of each found again
// after the receiver's distortion.
TEST(CatalogFigures, LircRemotes) {
  const std::string remotes_dir = "/usr/share/lirc/remotes";
  if (!fs::is_directory(remotes_dir)) GTEST_SKIP() << "no LIRC remotes at " << remotes_dir;
  temp_dir out("catalog-lirc");
  const catalog_report r = build_catalog({remotes_dir}, out.path + "/cat");
  std::printf("LIRC remotes: %zu of %zu converted, in %zu binaries\n", r.lirc_converted,
              r.lirc_remotes, r.binaries);
  for (const auto& [kind, f] : r.failures) std::printf("  %zu × %s\n", f.count, kind.c_str());
  EXPECT_GE(r.lirc_converted, 41U);
  const std::string cat = out.path + "/cat";
  const catalog_index index = load_catalog_index(cat);
  size_t sampled = 0, found = 0;
  uint32_t seed = 1;
  for (const catalog_remote& remote : read_catalog_remotes(cat)) {
    for (const catalog_remote::button& b : remote.buttons) {
      const std::string file = cat + "/" + remote.folder + "/" + b.binary;
      const std::vector<uint16_t> sent = press_by_card(file, b.key_code);
      if (sent.empty()) continue;  // a CONST_LENGTH press LIRC sends nothing for
      receiver_model m;
      m.seed = seed++;
      std::vector<std::string> warnings;
      const auto results = identify_signal(cat, index, receive(sent, m), TOLERANCE, warnings);
      ++sampled;
      found += std::any_of(results.begin(), results.end(),
                           [&](const file_recognition& x) {
                             return is_source(x, file, b.key_code) || sends_identical(x, sent);
                           })
                   ? 1
                   : 0;
    }
  }
  std::printf("  identified: %zu of %zu distorted presses\n", found, sampled);
  EXPECT_GE(100.0 * double(found), 99.0 * double(sampled));
}

}  // namespace
