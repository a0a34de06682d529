// Recognition of real air-conditioner captures: the remotes of other people, learned by Broadlink
// devices (SmartIR climate files) and by a Flipper Zero (Flipper-IRDB), with the state each was
// labelled with (ac-captures/README.md of the shared data says how the answers were derived).
// Every capture is recognised through the library against its binary and must give the labelled
// state wherever it gives one, with the bits the binary does not model counted; and each one is
// refused by the other four binaries. Skipped when the shared data is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

using nlohmann::json;

// The shared data: $TOLVANE_SHARED_DATA, else ../shared/data beside the project.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One context per binary, opened once.
struct ac_binaries {
  std::map<std::string, tolvane_ctx*> ctx;
  explicit ac_binaries(const std::string& dir) {
    for (const char* name : {"coolix", "gree", "midea", "daikin", "haier"}) {
      const std::vector<uint8_t> bytes = read_bytes(dir + "/ac-binaries/" + name + ".bin");
      tolvane_ctx* c = tolvane_ctx_new(nullptr);
      EXPECT_EQ(tolvane_open_binary(c, REMOTE_CATEGORY_AC, 1, bytes.data(), uint16_t(bytes.size())),
                0)
          << name;
      ctx[name] = c;
    }
  }
  ~ac_binaries() {
    for (auto& [name, c] : ctx) tolvane_ctx_free(c);
  }
  ac_binaries(const ac_binaries&) = delete;
  ac_binaries& operator=(const ac_binaries&) = delete;
};

// The binary's name in a case's path ("data/ac-binaries/gree.bin").
std::string binary_name(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

// Whether a recognised field lies in an accepted list (null: the frame does not decide it).
bool accepted(const json& list, uint8_t value) {
  if (value == TOLVANE_UNDETERMINED || list.is_null()) return true;
  return std::find(list.begin(), list.end(), int(value)) != list.end();
}

// The unmodelled frame bits that the notes list, or -1 when they name none.
int listed_unmodelled_bits(const json& notes) {
  static const std::regex bits(R"(at frame bits \[([0-9, ]*)\])");
  for (const json& n : notes) {
    std::smatch m;
    const std::string text = n.get<std::string>();
    if (std::regex_search(text, m, bits)) return int(std::count(m[1].first, m[1].second, ',')) + 1;
  }
  return -1;
}

}  // namespace

TEST(RecognizeCaptures, RealAirConditionerCaptures) {
  const std::string dir = shared_data_dir();
  const std::string cases_path = dir + "/ac-captures/cases.jsonl";
  if (!std::filesystem::exists(cases_path)) GTEST_SKIP() << "no shared data at " << dir;
  ac_binaries bins(dir);
  std::ifstream in(cases_path);
  std::string line;
  uint32_t cases = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const json c = json::parse(line);
    SCOPED_TRACE(c["id"].get<std::string>());
    const std::vector<uint32_t> d = c["durations"].get<std::vector<uint32_t>>();
    const std::string own = binary_name(c["binary"].get<std::string>());
    const json& acc = c["expect"]["accept"];
    ++cases;

    tolvane_recognition r;
    ASSERT_EQ(tolvane_recognize(bins.ctx[own], d.data(), uint32_t(d.size()), nullptr, &r),
              TOLVANE_RECOGNIZE_MATCH);
    EXPECT_EQ(r.kind, REMOTE_CATEGORY_AC);
    ASSERT_GE(r.match_count, 1);
    const tolvane_match& m = r.matches[0];
    EXPECT_EQ(int(m.power), acc["power"].get<int>());
    // An off frame is every key's press with the power off; the labels name the power key.
    const std::vector<uint8_t> keys(m.keys, m.keys + m.key_count);
    const bool off = m.power == AC_POWER_OFF;
    for (uint8_t k : keys) EXPECT_TRUE(off || accepted(acc["keys"], k)) << "key " << +k;
    EXPECT_TRUE(
        std::any_of(keys.begin(), keys.end(), [&](uint8_t k) { return accepted(acc["keys"], k); }));
    if (!off) {
      EXPECT_TRUE(accepted(acc["mode"], m.mode)) << +m.mode;
      EXPECT_TRUE(accepted(acc["temp"], m.temp)) << +m.temp;
      EXPECT_TRUE(accepted(acc["wind_speed"], m.wind_speed)) << +m.wind_speed;
      const uint8_t entry = m.swing == AC_SWING_ON ? 0 : m.wind_position;
      EXPECT_TRUE(accepted(acc["wind_dir_entry"], entry)) << +entry;
      // The labelled state is not left open where the frame decides it.
      EXPECT_EQ(m.mode == TOLVANE_UNDETERMINED, acc["mode"].is_null() || acc["mode"].size() > 1);
    }
    // The notes list every bit outside the compared ones that differs from the binary's press;
    // the count takes only those that no setting, power entry or function code writes (an off
    // frame's current settings are modelled bits).
    const int listed = listed_unmodelled_bits(c["notes"]);
    EXPECT_EQ(listed >= 0, !c["exact"].get<bool>());
    if (listed >= 0) {
      if (!off) {
        EXPECT_GT(m.unmodelled_bits, 0);
      }
      EXPECT_LE(int(m.unmodelled_bits), listed);
    } else {
      EXPECT_EQ(m.unmodelled_bits, 0);
    }

    for (auto& [name, other] : bins.ctx) {
      if (name == own) continue;
      EXPECT_NE(tolvane_recognize(other, d.data(), uint32_t(d.size()), nullptr, &r),
                TOLVANE_RECOGNIZE_MATCH)
          << "recognised by " << name;
    }
  }
  EXPECT_GT(cases, 0u);
}
