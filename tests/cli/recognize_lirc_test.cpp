// Recognition of real signals: LIRC's own encoder, irsimsend, sends every button of a spread of
// remotes from the lirc-compat-remotes collection; each press, passed through a receiver model
// (mark excess, jitter, two or three copies, long gaps), must be recognised as its button by the
// binary that lirc-import makes of the remote, and must not be taken for a press of another
// remote's binary. Skipped when irsimsend or the collection is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "irsimsend.h"
#include "lirc/lirc_import.h"
#include "receiver.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using namespace cli;

const std::string REMOTES_DIR = "/usr/share/lirc/remotes";

struct real_remote {
  const char* file;  // under the collection's directory
  const char* remote;
};
const real_remote REMOTES[] = {
    {"avermedia/lircd.conf.avermedia", "Avermedia"},
    {"leadtek/lircd.conf.RM-0010", "RM-0010"},
    {"animax/lircd.conf.animax", "ANIMAX_MOUSE_PAD"},
    {"sigma_designs/lircd.conf.realmagic", "REALMagic_SIR"},
    {"technisat/lircd.conf.mediafocusI", "TECHNISAT"},
    {"streamzap/lircd.conf.streamzap", "Streamzap_PC_Remote"},
    {"hauppauge/lircd.conf.hauppauge", "Hauppauge_MVP"},
};

// One remote imported: its binary in a silent context, its button names in key-code order, and
// its definition as a block of its own for irsimsend.
struct imported {
  std::string name, conf;
  std::vector<std::string> buttons;
  std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx{tolvane_ctx_new(nullptr),
                                                           tolvane_ctx_free};
};

// A remote's first 24 button names (a name defined again counts once), in file order: as many
// as the key codes of remote category 2.
std::vector<std::string> first_buttons(const lircd_remote& remote) {
  std::vector<std::string> names;
  for (const lircd_button& b : remote.buttons)
    if (names.size() < 24 && std::find(names.begin(), names.end(), b.name) == names.end())
      names.push_back(b.name);
  return names;
}

bool import(const real_remote& r, imported& out, std::string& why) {
  const std::string text = read_text(REMOTES_DIR + "/" + r.file);
  std::vector<lircd_remote> remotes;
  if (!parse_lircd_conf(text, remotes, why)) return false;
  int index = -1;
  for (size_t i = 0; i < remotes.size(); ++i)
    if (remotes[i].name == r.remote) index = int(i);
  if (index < 0) {
    why = "no remote " + std::string(r.remote);
    return false;
  }
  const lircd_remote& remote = remotes[size_t(index)];
  lirc_import_options o;
  o.remote_index = index;
  o.buttons = first_buttons(remote);
  lirc_import_result res;
  if (!lirc_import(remotes, o, res, why)) return false;
  out.conf = lircd_block(text, remote.begin_line, remote.end_line);
  out.name = r.remote;
  for (const lircd_button& b : res.keys) out.buttons.push_back(b.name);
  if (tolvane_open_binary(out.ctx.get(), res.remote_category, res.sub_cate, res.bytes.data(),
                          uint16_t(res.bytes.size())) != 0) {
    why = "the decoder refused the binary";
    return false;
  }
  return true;
}

// One press of a button by irsimsend, without the gap that ends it.
bool irsimsend_press(const temp_dir& dir, const imported& r, const std::string& button,
                     std::vector<uint16_t>& out, std::string& why) {
  std::vector<level_duration> sent;
  if (!irsimsend(dir, r.conf, {button}, sent, why)) return false;
  out.clear();
  for (const level_duration& d : sent) {
    if (d.pulse != (out.size() % 2 == 0) || d.us > 0xFFFF) {
      if (!d.pulse && out.size() % 2 == 1) break;  // the gap
      why = "irsimsend's levels do not alternate";
      return false;
    }
    out.push_back(uint16_t(d.us));
  }
  if (out.size() % 2 == 0 && !out.empty()) out.pop_back();  // the gap, when it fits 16 bits
  return !out.empty();
}

}  // namespace

TEST(RecognizeLircReal, IrsimsendPressesAreRecognisedAsTheirButtons) {
  if (!have_irsimsend() || !std::filesystem::is_directory(REMOTES_DIR))
    GTEST_SKIP() << "irsimsend (package lirc) or the remotes (lirc-compat-remotes) are missing";
  temp_dir dir("tolvane-recognize-lirc");
  ASSERT_FALSE(dir.path.empty());
  std::vector<std::unique_ptr<imported>> all;
  std::vector<std::vector<std::vector<uint16_t>>> sent;
  for (const real_remote& r : REMOTES) {
    auto im = std::make_unique<imported>();
    std::string why;
    ASSERT_TRUE(import(r, *im, why)) << r.remote << ": " << why;
    std::vector<std::vector<uint16_t>> presses(im->buttons.size());
    for (size_t k = 0; k < im->buttons.size(); ++k)
      ASSERT_TRUE(irsimsend_press(dir, *im, im->buttons[k], presses[k], why))
          << r.remote << ": " << why;
    all.push_back(std::move(im));
    sent.push_back(std::move(presses));
  }
  uint32_t seed = 1;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]->name);
    for (size_t k = 0; k < sent[i].size(); ++k) {
      SCOPED_TRACE("button " + all[i]->buttons[k]);
      receiver_model m;
      m.seed = seed++;
      m.leading_space = k % 2 == 0;
      const std::vector<uint32_t> capture = receive(sent[i][k], m);
      tolvane_recognition r{};
      ASSERT_EQ(tolvane_recognize(all[i]->ctx.get(), capture.data(), uint32_t(capture.size()),
                                  nullptr, &r),
                TOLVANE_RECOGNIZE_MATCH);
      ASSERT_GE(r.match_count, 1);
      const tolvane_match& got = r.matches[0];
      EXPECT_NE(std::find(got.keys, got.keys + got.key_count, uint8_t(k)),
                got.keys + got.key_count);
      // Another remote's binary does not take it for one of its presses.
      const size_t j = (i + 1) % all.size();
      tolvane_recognition other{};
      EXPECT_NE(tolvane_recognize(all[j]->ctx.get(), capture.data(), uint32_t(capture.size()),
                                  nullptr, &other),
                TOLVANE_RECOGNIZE_MATCH)
          << "taken for a press of " << all[j]->name;
    }
  }
}

// Every remote of the collection that lirc-import converts (as it is, or its first 24 buttons):
// irsimsend sends all its buttons in turn, and each press, through the receiver model, is
// recognised as its button, with the toggle phase that LIRC sent where the remote toggles.
TEST(RecognizeLircReal, EveryConvertingRemoteOfTheCollection) {
  if (!have_irsimsend() || !std::filesystem::is_directory(REMOTES_DIR))
    GTEST_SKIP() << "irsimsend (package lirc) or the remotes (lirc-compat-remotes) are missing";
  temp_dir dir("tolvane-recognize-lirc");
  ASSERT_FALSE(dir.path.empty());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(REMOTES_DIR))
    if (e.is_regular_file() &&
        read_text(e.path().string()).find("begin remote") != std::string::npos)
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  uint32_t remotes_checked = 0, presses_checked = 0, seed = 1;
  for (const std::string& file : files) {
    const std::string text = read_text(file);
    std::vector<lircd_remote> remotes;
    std::string why;
    if (!parse_lircd_conf(text, remotes, why)) continue;
    for (size_t i = 0; i < remotes.size(); ++i) {
      const lircd_remote& remote = remotes[i];
      lirc_import_options o;
      o.remote_index = int(i);
      lirc_import_result res;
      if (!lirc_import(remotes, o, res, why)) {
        if (why.find("buttons, but remote category") == std::string::npos) continue;
        o.buttons = first_buttons(remote);
        if (!lirc_import(remotes, o, res, why)) continue;
      }
      // A remote counted in a coarser unit sends spaces above 65535 µs, which the 16-bit
      // captures here do not hold; its presses are checked against irsimsend in LircReal.
      if (res.unit_us != 1) continue;
      SCOPED_TRACE(file + " " + remote.name);
      std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                               tolvane_ctx_free);
      ASSERT_EQ(tolvane_open_binary(ctx.get(), res.remote_category, res.sub_cate, res.bytes.data(),
                                    uint16_t(res.bytes.size())),
                0);
      const bool toggles = res.bytes.size() > 25 && res.bytes[25] == 2;  // symbol 5's cycles
      // The decoder's frame lengths, press by press, tell where irsimsend's presses end.
      std::vector<size_t> lengths;
      std::vector<std::string> buttons;
      for (size_t k = 0; k < res.keys.size(); ++k) {
        std::vector<uint16_t> ir(IR_TIME_CAPACITY);
        size_t n = tolvane_decode(ctx.get(), uint8_t(k), ir.data(), nullptr);
        if (n % 2 == 0 && n != 0) --n;
        lengths.push_back(n);
        buttons.push_back(res.keys[k].name);
      }
      // A press of a remote with min_repeat N is the frame and N repetitions: irsimsend sends
      // that with --count=N+1 (it does not read min_repeat itself).
      std::vector<level_duration> stream;
      ASSERT_TRUE(irsimsend(dir, lircd_block(text, remote.begin_line, remote.end_line), buttons,
                            stream, why, res.protocol.min_repeat + 1))
          << why;
      size_t at = 0;
      for (size_t k = 0; k < res.keys.size(); ++k) {
        SCOPED_TRACE("button " + res.keys[k].name);
        ASSERT_LE(at + lengths[k] + 1, stream.size());
        std::vector<uint16_t> sent;
        for (size_t j = 0; j < lengths[k]; ++j) sent.push_back(uint16_t(stream[at + j].us));
        at += lengths[k] + 1;  // the press and its gap
        receiver_model m;
        m.seed = seed++;
        const std::vector<uint32_t> capture = receive(sent, m);
        tolvane_recognition r{};
        ASSERT_EQ(
            tolvane_recognize(ctx.get(), capture.data(), uint32_t(capture.size()), nullptr, &r),
            TOLVANE_RECOGNIZE_MATCH);
        const tolvane_match& got = r.matches[0];
        EXPECT_NE(std::find(got.keys, got.keys + got.key_count, uint8_t(k)),
                  got.keys + got.key_count);
        if (toggles && got.toggle != TOLVANE_UNDETERMINED) {
          EXPECT_EQ(got.toggle, k % 2);
        }
        ++presses_checked;
      }
      ++remotes_checked;
    }
  }
  std::printf("%u remotes, %u presses recognised\n", remotes_checked, presses_checked);
  EXPECT_GE(remotes_checked, 30u);
}
