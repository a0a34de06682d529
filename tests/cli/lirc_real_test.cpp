// lirc-import against LIRC itself. Remotes of the lirc-compat-remotes collection (and a few small
// definitions that use the parts of a frame the collection does not) are converted, every mapped
// key is decoded by the decoder, and the durations are compared with what LIRC's own encoder,
// irsimsend, sends for the same button. Skipped when irsimsend or the collection is missing.
//
// The two outputs differ only in how a frame ends, and these normalisations make them comparable
// (both are in microseconds):
// - irsimsend writes one "pulse N" or "space N" line per duration and ends every frame with one
//   space: the remote's gap (with CONST_LENGTH, what is left of it after the frame), into which
//   the space of the last bit goes when the remote has no trailing pulse. That space is dropped.
// - The decoder ends a frame on its last pulse, or on the space of its last bit when the remote
//   has no trailing pulse. That final space is silence followed by silence, and is dropped too.
// Every other duration must be equal, in number, level and value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "irsimsend.h"
#include "lirc/lirc_import.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using namespace cli;

const std::string REMOTES_DIR = "/usr/share/lirc/remotes";
constexpr size_t CHUNK = 24;  // the key codes of remote category 2

bool have_remotes() { return std::filesystem::is_directory(REMOTES_DIR); }

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A decode in microseconds (`unit_us` per duration unit, as the card says), normalised: without
// a final space.
std::vector<uint32_t> decoded(tolvane_ctx* ctx, uint8_t key_code, uint32_t unit_us = 1) {
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  const uint16_t n = tolvane_decode(ctx, key_code, ir.data(), nullptr);
  std::vector<uint32_t> out;
  for (uint16_t i = 0; i < n; ++i) out.push_back(uint32_t(ir[i]) * unit_us);
  if (!out.empty() && out.size() % 2 == 0) out.pop_back();
  return out;
}

std::string show(const std::vector<uint32_t>& d, size_t from) {
  std::string s;
  for (size_t i = from; i < d.size() && i < from + 6; ++i) s += std::to_string(d[i]) + " ";
  return s;
}

// Compares irsimsend's stream of frames with the decoder's frames, press by press: each frame
// must be followed by exactly one space (the gap), and nothing may be left over. Empty when
// they agree, else where they part.
std::string compare_stream(const std::vector<level_duration>& lirc,
                           const std::vector<std::vector<uint32_t>>& frames,
                           const std::vector<std::string>& names) {
  size_t at = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const std::vector<uint32_t>& d = frames[f];
    for (size_t i = 0; i < d.size(); ++i, ++at) {
      if (at >= lirc.size() || lirc[at].pulse != (i % 2 == 0) || lirc[at].us != d[i]) {
        std::vector<uint32_t> theirs;
        for (size_t j = at; j < lirc.size() && j < at + 6; ++j) theirs.push_back(lirc[j].us);
        return "press " + std::to_string(f + 1) + " (" + names[f] + "), duration " +
               std::to_string(i + 1) + ": decoder " + show(d, i) + "| irsimsend " + show(theirs, 0);
      }
    }
    if (at >= lirc.size() || lirc[at].pulse)
      return "press " + std::to_string(f + 1) + " (" + names[f] + "): irsimsend goes on after " +
             "the decoder's frame ends";
    ++at;  // the gap
  }
  if (at != lirc.size()) return "irsimsend sent more than the decoder";
  return "";
}

// Imports `buttons` of remote number `index` and compares every key with irsimsend: each
// decoded alone after a fresh load (the first press) against its own irsimsend run when
// `one_by_one`, and all of them in key-code order through one load against one irsimsend run
// (which carries the toggle bit from press to press). Empty when all agree.
std::string check_remote(const temp_dir& dir, const std::string& text,
                         const std::vector<lircd_remote>& remotes, int index,
                         const std::vector<std::string>& buttons, bool one_by_one) {
  lirc_import_options o;
  o.remote_index = index;
  o.buttons = buttons;
  lirc_import_result r;
  std::string error;
  if (!lirc_import(remotes, o, r, error)) return "import refused: " + error;
  const std::string conf =
      lircd_block(text, remotes[size_t(index)].begin_line, remotes[size_t(index)].end_line);
  std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                           tolvane_ctx_free);
  const auto open = [&] {
    tolvane_close(ctx.get());
    return tolvane_open_binary(ctx.get(), r.remote_category, r.sub_cate, r.bytes.data(),
                               uint16_t(r.bytes.size())) == 0;
  };
  std::vector<std::string> names;
  for (const lircd_button& b : r.keys) names.push_back(b.name);
  const uint32_t count = r.protocol.min_repeat + 1;
  std::vector<level_duration> lirc;
  if (one_by_one) {
    for (size_t k = 0; k < r.keys.size(); ++k) {
      if (!irsimsend(dir, conf, {names[k]}, lirc, error, count)) return error;
      if (!open()) return "the decoder refused the binary";
      const std::string diff =
          compare_stream(lirc, {decoded(ctx.get(), uint8_t(k), r.unit_us)}, {names[k]});
      if (!diff.empty()) return "first press: " + diff;
    }
  }
  if (!irsimsend(dir, conf, names, lirc, error, count)) return error;
  if (!open()) return "the decoder refused the binary";
  std::vector<std::vector<uint32_t>> frames;
  for (size_t k = 0; k < r.keys.size(); ++k)
    frames.push_back(decoded(ctx.get(), uint8_t(k), r.unit_us));
  const std::string diff = compare_stream(lirc, frames, names);
  return diff.empty() ? "" : "presses in turn: " + diff;
}

// The button names of a remote (a name defined again counts once) in chunks of at most 24, in
// file order.
std::vector<std::vector<std::string>> chunks_of(const lircd_remote& r) {
  std::vector<std::string> names;
  for (const lircd_button& b : r.buttons)
    if (std::find(names.begin(), names.end(), b.name) == names.end()) names.push_back(b.name);
  std::vector<std::vector<std::string>> out;
  for (size_t i = 0; i < names.size(); i += CHUNK)
    out.emplace_back(names.begin() + std::ptrdiff_t(i),
                     names.begin() + std::ptrdiff_t(std::min(names.size(), i + CHUNK)));
  return out;
}

int index_of(const std::vector<lircd_remote>& remotes, const std::string& name) {
  for (size_t i = 0; i < remotes.size(); ++i)
    if (remotes[i].name == name) return int(i);
  return -1;
}

// ---- A spread of real remotes, every button, each press against its own irsimsend run ----

struct real_case {
  const char* file;  // under the collection's directory
  const char* remote;
  const char* what;
};
const real_case SPREAD[] = {
    {"avermedia/lircd.conf.avermedia", "Avermedia", "NEC-style, 16 pre_data bits, repeat code"},
    {"kworld/lircd.conf.kworld", "KWorld_DVB-T", "NEC-style, a button defined twice"},
    {"leadtek/lircd.conf.RM-0010", "RM-0010", "NEC-style, 56 buttons"},
    {"animax/lircd.conf.animax", "ANIMAX_MOUSE_PAD", "REVERSE, 4500/4500 header"},
    {"sigma_designs/lircd.conf.realmagic", "REALMagic_SIR", "SPACE_ENC without CONST_LENGTH"},
    {"technisat/lircd.conf.mediafocusI", "TECHNISAT", "a 1-bit pre_data and a toggle bit"},
    {"streamzap/lircd.conf.streamzap", "Streamzap_PC_Remote", "RC5 with its toggle bit"},
    {"hauppauge/lircd.conf.hauppauge", "Hauppauge", "SHIFT_ENC, toggle as repeat_bit"},
    {"hauppauge/lircd.conf.hauppauge", "Hauppauge_MVP", "RC5 with toggle_bit_mask"},
    {"mceusb/lircd.conf.mceusb", "mceusb",
     "RC6 mode 6A (Media Center), its double-width trailer bit in pre_data, toggle_bit"},
    {"mceusb/lircd.conf.mceusb", "vista_mce", "RC6 Media Center, toggle_bit_mask, no CONST_LENGTH"},
    {"acer/lircd.conf.Aspire_6530G", "Acer_Aspire_6530G_MCE",
     "RC6 Media Center, 24 pre_data bits holding the toggle bit"},
    {"creative/lircd.conf.infracd", "CREATIVE_INFRA", "min_repeat 1 with a repeat code"},
    {"asus/lircd.conf.digimatrix", "ASUS_DigiMatrixMk2", "min_repeat 1, the whole frame again"},
};

TEST(LircReal, SpreadOfRemotesMatchesIrsimsend) {
  if (!have_irsimsend() || !have_remotes())
    GTEST_SKIP() << "irsimsend (package lirc) or the remotes (lirc-compat-remotes) are missing";
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  for (const real_case& c : SPREAD) {
    SCOPED_TRACE(std::string(c.file) + " " + c.remote + " (" + c.what + ")");
    const std::string text = read_text(REMOTES_DIR + "/" + c.file);
    std::vector<lircd_remote> remotes;
    std::string error;
    ASSERT_TRUE(parse_lircd_conf(text, remotes, error)) << error;
    const int index = index_of(remotes, c.remote);
    ASSERT_GE(index, 0);
    for (const std::vector<std::string>& chunk : chunks_of(remotes[size_t(index)]))
      EXPECT_EQ(check_remote(dir, text, remotes, index, chunk, true), "");
  }
}

// ---- Parts of a frame that the collection's remotes do not use ----

struct feature_case {
  const char* what;
  const char* conf;
};
const feature_case FEATURES[] = {
    {"every part of a space-encoded frame, REVERSE",
     "begin remote\n name F1\n bits 12\n flags SPACE_ENC|REVERSE\n header 9000 4500\n"
     " plead 1000\n one 500 1500\n zero 500 500\n pre_data_bits 4\n pre_data 0x9\n"
     " pre 600 700\n post 800 900\n post_data_bits 3\n post_data 0x5\n ptrail 550\n"
     " foot 1100 1200\n gap 40000\n begin codes\n  K1 0x123\n  K2 0xFFF\n  K3 0x0\n"
     " end codes\nend remote\n"},
    {"REVERSE and a toggle bit inside the code",
     "begin remote\n name F1T\n bits 12\n flags SPACE_ENC|REVERSE\n header 9000 4500\n"
     " one 500 1500\n zero 500 500\n pre_data_bits 4\n pre_data 0x9\n ptrail 550\n"
     " gap 40000\n toggle_bit_mask 0x20\n begin codes\n  K1 0x123\n  K2 0xFFF\n  K3 0x0\n"
     " end codes\nend remote\n"},
    {"every part of an RC5 frame, most significant bit first",
     "begin remote\n name F2\n bits 5\n flags RC5|CONST_LENGTH\n header 3000 2000\n plead 50\n"
     " one 100 200\n zero 300 400\n pre_data_bits 3\n pre_data 0x6\n pre 1000 1100\n"
     " post 1200 1300\n post_data_bits 2\n post_data 0x1\n ptrail 77\n foot 1400 1500\n"
     " gap 100000\n begin codes\n  K1 0x19\n  K2 0x00\n  K3 0x1F\n end codes\n"
     "end remote\n"},
    {"RC5 without plead (a leading one loses its space), a toggle bit in the code",
     "begin remote\n name F3\n bits 6\n flags RC5\n one 100 200\n zero 300 400\n gap 100000\n"
     " toggle_bit 3\n begin codes\n  K1 0x21\n  K2 0x01\n  K3 0x3F\n end codes\nend remote\n"},
    {"no flags (space-encoded), a pair with a zero duration, a 9-bit code",
     "begin remote\n name F4\n bits 9\n header 9000 0\n one 560 1690\n zero 560 560\n"
     " ptrail 560\n gap 30000\n begin codes\n  K1 0x1AB\n  K2 0x100\n  K3 0x0FF\n end codes\n"
     "end remote\n"},
    {"REVERSE and a toggle_bit, which counts from the first bit sent",
     "begin remote\n name F6\n bits 8\n flags SPACE_ENC|REVERSE\n header 4500 4500\n"
     " one 500 1500\n zero 500 500\n pre_data_bits 8\n pre_data 0x1E\n ptrail 500\n"
     " toggle_bit 11\n gap 50000\n begin codes\n  K1 0x12\n  K2 0xFF\n end codes\n"
     "end remote\n"},
    {"no trailing pulse: the last bit's space goes into the gap",
     "begin remote\n name F5\n bits 4\n flags CONST_LENGTH\n one 500 1500\n zero 500 500\n"
     " gap 40000\n begin codes\n  K1 0x9\n  K2 0x6\n end codes\nend remote\n"},
    {"RC6 whose toggle bit is its double-width trailer bit (no rc6_mask)",
     "begin remote\n name R1\n bits 8\n flags RC6|CONST_LENGTH\n header 2667 889\n"
     " one 444 444\n zero 444 444\n pre_data_bits 13\n pre_data 0xEFB\n gap 108000\n"
     " toggle_bit 5\n begin codes\n  K1 0x0C\n  K2 0xFF\n  K3 0x00\n end codes\n"
     "end remote\n"},
    {"rc6_mask of two bits with flag RC5, one of them a code bit alike in every button",
     "begin remote\n name R2\n bits 6\n flags RC5\n plead 500\n one 300 400\n zero 500 200\n"
     " pre_data_bits 3\n pre_data 0x5\n rc6_mask 0x120\n toggle_bit_mask 0x4\n gap 50000\n"
     " begin codes\n  K1 0x23\n  K2 0x3C\n end codes\nend remote\n"},
    {"RC6 with REVERSE: rc6_mask counts from the end of the frame, a code bit alike in every "
     "button",
     "begin remote\n name R3\n bits 6\n flags RC6|REVERSE\n header 2000 1000\n one 100 200\n"
     " zero 300 400\n pre_data_bits 3\n pre_data 0x6\n rc6_mask 0x20\n gap 40000\n"
     " begin codes\n  K1 0x15\n  K2 0x17\n  K3 0x3F\n end codes\nend remote\n"},
    {"min_repeat 2 with CONST_LENGTH, NO_HEAD_REP and NO_FOOT_REP",
     "begin remote\n name M1\n bits 4\n flags SPACE_ENC|CONST_LENGTH|NO_HEAD_REP|NO_FOOT_REP\n"
     " header 9000 4500\n plead 700\n one 500 1500\n zero 500 500\n pre_data_bits 2\n"
     " pre_data 0x2\n ptrail 600\n foot 3000 1000\n gap 40000\n min_repeat 2\n"
     " begin codes\n  K1 0x9\n  K2 0x6\n end codes\nend remote\n"},
    {"min_repeat 3 with a repeat code, REPEAT_HEADER and repeat_gap, a gap of two values",
     "begin remote\n name M2\n bits 8\n flags SPACE_ENC|REPEAT_HEADER\n header 9000 4500\n"
     " one 560 1690\n zero 560 560\n ptrail 560\n repeat 9000 2250\n repeat_gap 40000\n"
     " gap 45000 30000\n min_repeat 3\n begin codes\n  K1 0x12\n  K2 0xED\n end codes\n"
     "end remote\n"},
    {"min_repeat 1 with repeat_mask and a toggle bit, min_code_repeat without a repeat code",
     "begin remote\n name M3\n bits 8\n flags SPACE_ENC\n header 4500 4500\n"
     " one 500 1500\n zero 500 500\n ptrail 500\n pre_data_bits 4\n pre_data 0xA\n"
     " repeat_mask 0x0F\n toggle_bit_mask 0x80\n min_repeat 1\n min_code_repeat 1\n"
     " gap 60000\n begin codes\n  K1 0x3C\n  K2 0x5A\n  K3 0xFF\n end codes\nend remote\n"},
    {"min_repeat 1 on RC6 with a toggle bit, the last bit's space in the space between frames",
     "begin remote\n name M4\n bits 8\n flags RC6|CONST_LENGTH\n header 2667 889\n"
     " one 444 444\n zero 444 444\n pre_data_bits 5\n pre_data 0x03\n gap 60000\n"
     " min_repeat 1\n toggle_bit_mask 0x80\n rc6_mask 0x100\n begin codes\n  K1 0x35\n"
     "  K2 0x4A\n  K3 0x00\n end codes\nend remote\n"},
};

TEST(LircReal, FramePartsMatchIrsimsend) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend (package lirc) is missing";
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  for (const feature_case& c : FEATURES) {
    SCOPED_TRACE(c.what);
    std::vector<lircd_remote> remotes;
    std::string error;
    ASSERT_TRUE(parse_lircd_conf(c.conf, remotes, error)) << error;
    ASSERT_EQ(remotes.size(), 1u);
    EXPECT_EQ(check_remote(dir, c.conf, remotes, 0, {}, true), "");
    lirc_import_options o;
    lirc_import_result r;
    ASSERT_TRUE(lirc_import(remotes, o, r, error)) << error;
    // Each button twice in a row as well, so that the toggle bit takes both values on each. For a
    // remote with min_repeat every button, then every button again: irsimsend takes a button
    // sent right after itself for the same press going on (it sends its repetitions, not a new
    // press), so the fixtures with a toggle bit have an odd number of buttons.
    std::vector<std::string> twice;
    for (const lircd_button& b : remotes[0].buttons)
      twice.insert(twice.end(), r.protocol.min_repeat == 0 ? 2 : 1, b.name);
    if (r.protocol.min_repeat != 0) {
      const std::vector<std::string> round = twice;
      twice.insert(twice.end(), round.begin(), round.end());
    }
    std::vector<level_duration> lirc;
    ASSERT_TRUE(irsimsend(dir, c.conf, twice, lirc, error, r.protocol.min_repeat + 1)) << error;
    std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                             tolvane_ctx_free);
    ASSERT_EQ(tolvane_open_binary(ctx.get(), r.remote_category, r.sub_cate, r.bytes.data(),
                                  uint16_t(r.bytes.size())),
              0);
    std::vector<std::vector<uint32_t>> frames;
    if (r.protocol.min_repeat == 0) {
      for (size_t k = 0; k < r.keys.size(); ++k)
        for (int again = 0; again < 2; ++again)
          frames.push_back(decoded(ctx.get(), uint8_t(k), r.unit_us));
    } else {
      for (int again = 0; again < 2; ++again)
        for (size_t k = 0; k < r.keys.size(); ++k)
          frames.push_back(decoded(ctx.get(), uint8_t(k), r.unit_us));
    }
    EXPECT_EQ(compare_stream(lirc, frames, twice), "");
  }
}

// ---- Spaces above 65535 µs: a coarser unit ----

// A press whose spaces exceed 65535 µs is held in a coarser unit when every timing of the remote
// is a whole number of it: the smallest such unit that brings them within 16 bits, in the card.
// Each case is checked against irsimsend, durations times the unit. Where no unit divides the
// timings, the import is refused as before.
TEST(LircReal, LongSpacesTakeACoarserUnit) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend (package lirc) is missing";
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  struct unit_case {
    const char* what;
    std::string conf;    // empty: the real remote below
    const char* file;    // under REMOTES_DIR
    const char* remote;  // its name there
    uint32_t unit_us;    // 0: refused
  };
  const std::string nec_like =
      " bits 8\n flags SPACE_ENC\n header 9000 4500\n one 560 1690\n zero 560 560\n"
      " ptrail 560\n pre_data_bits 8\n pre_data 0x40\n";
  const unit_case cases[] = {
      {"a gap of 100000 µs between two frames, every timing even: 2 µs",
       "begin remote\n name G2\n" + nec_like +
           " gap 100000\n min_repeat 1\n begin codes\n  A 0x12\n  B 0x34\n  C 0x56\n"
           " end codes\nend remote\n",
       "", "", 2},
      {"a gap of 200000 µs: 5 µs, the smallest divisor of every timing (10) that holds it",
       "begin remote\n name G4\n" + nec_like +
           " gap 200000\n min_repeat 1\n begin codes\n  A 0x12\n  B 0x34\n  C 0x56\n"
           " end codes\nend remote\n",
       "", "", 5},
      {"an odd timing: no unit keeps it exact, refused",
       "begin remote\n name G1\n bits 8\n flags SPACE_ENC\n header 9001 4500\n"
       " one 560 1690\n zero 560 560\n ptrail 560\n gap 100000\n min_repeat 1\n"
       " begin codes\n  A 0x12\n end codes\nend remote\n",
       "", "", 0},
      {"DViCO_Utraview: repeat codes 93500 µs apart", "", "dvico/lircd.conf.fusionHDTV",
       "DViCO_Utraview", 2},
  };
  for (const unit_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.conf;
    if (text.empty()) {
      if (!have_remotes()) continue;  // lirc-compat-remotes missing: the fixtures still run
      text = read_text(REMOTES_DIR + "/" + c.file);
    }
    std::vector<lircd_remote> remotes;
    std::string error;
    ASSERT_TRUE(parse_lircd_conf(text, remotes, error)) << error;
    int index = 0;
    for (size_t i = 0; i < remotes.size(); ++i)
      if (c.conf.empty() && remotes[i].name == c.remote) index = int(i);
    std::vector<std::string> buttons;
    for (const lircd_button& b : remotes[size_t(index)].buttons)
      if (buttons.size() < 5) buttons.push_back(b.name);
    lirc_import_options o;
    o.remote_index = index;
    o.buttons = buttons;
    lirc_import_result r;
    const bool ok = lirc_import(remotes, o, r, error);
    if (c.unit_us == 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find("a binary's durations hold at most 65535 µs"), std::string::npos)
          << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(r.unit_us, c.unit_us);
    EXPECT_EQ(lirc_card(r, "x.conf").unit_us, double(c.unit_us));
    EXPECT_EQ(check_remote(dir, text, remotes, index, buttons, true), "");
  }
}

// ---- Raw codes ----

// A remote of raw codes made from what irsimsend sends for each button of `remote` (its first
// press), as a recording of the real remote would hold them: the durations of each press without
// the gap after it. Empty with `why` when irsimsend fails.
std::string recorded_raw(const temp_dir& dir, const std::string& conf, const lircd_remote& remote,
                         const std::vector<std::string>& buttons, uint32_t count,
                         std::string& why) {
  std::string out = "begin remote\n  name " + remote.name + "_raw\n  flags RAW_CODES\n";
  for (const lircd_param& p : remote.params)
    if (p.name == "frequency" || p.name == "gap") out += "  " + p.name + " " + p.values[0] + "\n";
  out += "  begin raw_codes\n";
  for (const std::string& b : buttons) {
    std::vector<level_duration> d;
    if (!irsimsend(dir, conf, {b}, d, why, count)) return "";
    if (!d.empty()) d.pop_back();  // the gap
    out += "    name " + b + "\n     ";
    for (const level_duration& x : d) out += " " + std::to_string(x.us);
    out += "\n";
  }
  return out + "  end raw_codes\nend remote\n";
}

// Remotes of raw codes: small ones with what raw codes do (CONST_LENGTH, min_repeat, a long
// space), and recordings of real remotes of the collection, every button. Each press is
// compared with irsimsend on the raw remote itself.
TEST(LircReal, RawCodesMatchIrsimsend) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend (package lirc) is missing";
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  const feature_case fixtures[] = {
      {"raw codes with CONST_LENGTH and min_repeat",
       "begin remote\n name W1\n flags RAW_CODES|CONST_LENGTH\n gap 30000\n min_repeat 1\n"
       " begin raw_codes\n  name A\n   9000 4500 560 560 560 1690 560\n  name B\n"
       "   9000 4500 560 1690 560 560 560\n end raw_codes\nend remote\n"},
      {"raw codes without the RAW_CODES flag, a space above 65535 µs between repetitions",
       "begin remote\n name W2\n gap 100000\n min_repeat 1\n begin raw_codes\n  name A\n"
       "   2400 600 1200 600 600\n  name B\n   2400 600 600 600 1200\n end raw_codes\n"
       "end remote\n"},
  };
  for (const feature_case& c : fixtures) {
    SCOPED_TRACE(c.what);
    std::vector<lircd_remote> remotes;
    std::string error;
    ASSERT_TRUE(parse_lircd_conf(c.conf, remotes, error)) << error;
    EXPECT_EQ(check_remote(dir, c.conf, remotes, 0, {}, true), "");
  }
  if (!have_remotes()) GTEST_SKIP() << "the remotes (lirc-compat-remotes) are missing";
  const real_case recorded[] = {
      {"avermedia/lircd.conf.avermedia", "Avermedia", "NEC-style"},
      {"animax/lircd.conf.animax", "ANIMAX_MOUSE_PAD", "REVERSE"},
      {"creative/lircd.conf.infracd", "CREATIVE_INFRA", "a press of the frame and a repeat code"},
  };
  for (const real_case& c : recorded) {
    SCOPED_TRACE(std::string(c.file) + " " + c.remote + " (" + c.what + ")");
    const std::string text = read_text(REMOTES_DIR + "/" + c.file);
    std::vector<lircd_remote> remotes;
    std::string error;
    ASSERT_TRUE(parse_lircd_conf(text, remotes, error)) << error;
    const int index = index_of(remotes, c.remote);
    ASSERT_GE(index, 0);
    const lircd_remote& remote = remotes[size_t(index)];
    lircd_protocol p;
    ASSERT_TRUE(read_lircd_protocol(remote, p, error)) << error;
    const std::string conf = lircd_block(text, remote.begin_line, remote.end_line);
    for (const std::vector<std::string>& chunk : chunks_of(remote)) {
      const std::string raw = recorded_raw(dir, conf, remote, chunk, p.min_repeat + 1, error);
      ASSERT_FALSE(raw.empty()) << error;
      std::vector<lircd_remote> raw_remotes;
      ASSERT_TRUE(parse_lircd_conf(raw, raw_remotes, error)) << error;
      // Each press was checked alone when it was recorded: here all of them in turn.
      EXPECT_EQ(check_remote(dir, raw, raw_remotes, 0, {}, false), "");
    }
  }
}

// ---- The whole collection ----

// The reason of a refusal, in a few words, from its sentence.
std::string reason_of(const std::string& error) {
  const struct {
    const char* needle;
    const char* reason;
  } reasons[] = {
      {"no pulse and space timings", "no pulse and space timings (codes decoded by a receiver)"},
      {"buttons, but remote category", "more buttons than the category's 24 key codes"},
      {"a longer space cannot be split",
       "min_repeat: a space between the frames of a press above 65535 µs"},
      {"depends on the code", "min_repeat: CONST_LENGTH spaces that depend on the code"},
      {"at double width", "RC6: a double-width bit that differs between buttons"},
      {"RC-MM", "RC-MM"},
      {"XMP", "XMP"},
      {"toggles", "a toggle_bit_mask of several bits"},
      {"has a zero duration: a bit sent as a single", "bits sent as a single pulse or space"},
      {"has no buttons", "no buttons (a protocol template)"},
      {"raw_codes", "raw codes"},
      {"bits is 0", "no code bits"},
      {"does not fit in", "codes wider than their bit count"},
      {"defined twice", "a button defined twice"},
  };
  for (const auto& r : reasons)
    if (error.find(r.needle) != std::string::npos) return r.reason;
  return error;
}

// The figures of docs/lirc-import.md, as measured over lirc-compat-remotes 0.9.0: at least this
// many remotes convert as they are, and at least this many whole, on one binary or, with more
// buttons than key codes, on several (--split).
constexpr size_t COLLECTION_EXACT_FLOOR = 11;
constexpr size_t COLLECTION_WHOLE_FLOOR = 43;

// Every remote of the collection converts or is refused with a sentence; every converted button
// is compared with irsimsend where it is installed (without it, the conversion still proves
// itself against its own model of LIRC's frames).
// What converting every remote of a set of lircd.conf files gives: how many remotes convert as
// they are, how many every button of on several binaries, the refusals by reason, and a table
// row per remote. Every converted button is compared with irsimsend when `compare`.
struct collection_figures {
  size_t remotes_total = 0, exact = 0, exact_in_chunks = 0;
  std::map<std::string, size_t> refused;  // reason -> remotes
  std::string table;
};

collection_figures measure(const std::vector<std::string>& files, const std::string& root,
                           bool compare, const temp_dir& dir) {
  collection_figures f;
  size_t& remotes_total = f.remotes_total;
  size_t& exact = f.exact;
  size_t& exact_in_chunks = f.exact_in_chunks;
  std::map<std::string, size_t>& refused = f.refused;
  std::string& table = f.table;
  for (const std::string& file : files) {
    const std::string text = read_text(file);
    std::vector<lircd_remote> remotes;
    std::string error;
    const std::string rel = file.substr(root.size() + 1);
    if (!parse_lircd_conf(text, remotes, error)) {
      ADD_FAILURE() << rel << ": " << error;
      continue;
    }
    for (size_t i = 0; i < remotes.size(); ++i) {
      ++remotes_total;
      const lircd_remote& remote = remotes[i];
      lirc_import_options o;
      o.remote_index = int(i);
      lirc_import_result r;
      std::string outcome;
      // Empty when these buttons (every one when none are given) convert and send what
      // irsimsend sends.
      const auto converted = [&](const std::vector<std::string>& buttons) -> std::string {
        if (compare) return check_remote(dir, text, remotes, int(i), buttons, false);
        lirc_import_options b = o;
        b.buttons = buttons;
        lirc_import_result br;
        std::string why;
        return lirc_import(remotes, b, br, why) ? "" : why;
      };
      if (lirc_import(remotes, o, r, error)) {
        EXPECT_EQ(converted({}), "") << rel << " " << remote.name;
        ++exact;
        outcome = "imports exactly";
      } else if (reason_of(error).rfind("more buttons", 0) == 0) {
        // The protocol converts: every button is checked, 24 at a time, as --split puts them.
        bool all = true;
        const std::vector<std::vector<std::string>> chunks = chunks_of(remote);
        for (const std::vector<std::string>& chunk : chunks) {
          const std::string diff = converted(chunk);
          EXPECT_EQ(diff, "") << rel << " " << remote.name;
          all = all && diff.empty();
        }
        if (all) ++exact_in_chunks;
        ++refused[reason_of(error)];
        outcome = "more than 24 buttons: every button exact on " + std::to_string(chunks.size()) +
                  " binaries with `--split`";
      } else {
        ++refused[reason_of(error)];
        outcome = "refused: " + reason_of(error);
      }
      size_t buttons = 0;
      for (const std::vector<std::string>& chunk : chunks_of(remote)) buttons += chunk.size();
      table += "| " + rel + " | " + remote.name + " | " + std::to_string(buttons) + " | " +
               outcome + " |\n";
    }
  }
  return f;
}

// The lircd.conf files under `root` (those with a remote block), sorted: every file of LIRC's
// collection, which names its files freely, and elsewhere the files with LIRC's names
// (lircd.conf, lircd.conf.NAME, NAME.lircd.conf, NAME.conf).
std::vector<std::string> lircd_files(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (root != REMOTES_DIR && name.find("lircd.conf") == std::string::npos &&
        !(name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0))
      continue;
    if (read_text(e.path().string()).find("begin remote") != std::string::npos)
      files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(LircReal, WholeCollectionImportsExactlyOrIsRefused) {
  if (!have_remotes()) GTEST_SKIP() << "the remotes (lirc-compat-remotes) are missing";
  const bool compare = have_irsimsend();
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  const std::vector<std::string> files = lircd_files(REMOTES_DIR);
  const collection_figures f = measure(files, REMOTES_DIR, compare, dir);
  const size_t remotes_total = f.remotes_total, exact = f.exact,
               exact_in_chunks = f.exact_in_chunks;
  const std::map<std::string, size_t>& refused = f.refused;
  const std::string& table = f.table;
  std::string summary =
      std::to_string(remotes_total) + " remotes in " + std::to_string(files.size()) + " files; " +
      std::to_string(exact) + " import exactly as they are; " + std::to_string(exact_in_chunks) +
      " more convert exactly 24 buttons at a time (--split)" +
      (compare ? "" : ", not compared with irsimsend (package lirc missing)") + ";\n";
  for (const auto& [reason, n] : refused)
    summary += "  refused, " + reason + ": " + std::to_string(n) + "\n";
  std::printf("%s", summary.c_str());
  EXPECT_GE(exact, COLLECTION_EXACT_FLOOR);
  EXPECT_GE(exact + exact_in_chunks, COLLECTION_WHOLE_FLOOR);
  if (const char* report = std::getenv("TOLVANE_LIRC_REPORT"))
    write_text(report,
               summary + "\n| file | remote | buttons | outcome |\n|---|---|---|---|\n" + table);
}

// The lircd.conf files among the shared data of real users, measured as the collection is. It
// holds none today (its collections are Flipper-IRDB and SmartIR files); one added there is
// converted or refused with a sentence, and compared with irsimsend where installed.
TEST(LircReal, SharedDataRemotesImportExactlyOrAreRefused) {
  const std::string root = shared_data_dir();
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << root << " is absent";
  const std::vector<std::string> files = lircd_files(root);
  if (files.empty()) GTEST_SKIP() << "no lircd.conf among " << root;
  temp_dir dir("tolvane-lirc");
  ASSERT_FALSE(dir.path.empty());
  const collection_figures f = measure(files, root, have_irsimsend(), dir);
  std::printf("%zu remotes in %zu files of %s: %zu convert as they are, %zu more with --split\n",
              f.remotes_total, files.size(), root.c_str(), f.exact, f.exact_in_chunks);
}

}  // namespace
