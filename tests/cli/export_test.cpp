// `tolvane export`, proven from the outside. Each export of the bundled samples is read back by a
// small reader of this file's own, written from the format's published description (not from
// the writer), and every code in it is turned back into durations and compared with what
// `tolvane decode` sends for the same press. For SmartIR every code filed under mode, fan, swing
// and temperature is checked to be the press of exactly that state, and the file's levels to be
// those the capabilities (`tolvane caps --json`) allow. LIRC's own irsimsend loads the lircd
// export and must send exactly the decoded durations (skipped when it is missing).
//
// The exports of the samples are committed under docs/examples/; a test keeps them current
// (TOLVANE_UPDATE_EXAMPLES=1 in the environment rewrites them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/exports.h"
#include "irsimsend.h"
#include "run_program.h"
#include "support/failure.h"
#include "test_files.h"

namespace {

using json = nlohmann::json;
using durations = std::vector<uint32_t>;
const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;

std::string sample(const std::string& name) { return SOURCE_DIR + "/samples/" + name; }

// ---- What tolvane decode sends ----

// The presses of one `tolvane decode ... --format json` run.
std::vector<durations> decoded(const std::vector<std::string>& args) {
  std::vector<std::string> all{"decode"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"--format", "json"});
  const run_result r = run_tool_args(all);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<durations> out;
  const json doc = json::parse(r.out, nullptr, false);
  if (doc.is_discarded()) return out;
  for (const json& p : doc.is_array() ? doc : json::array({doc}))
    out.push_back(p["durations"].get<durations>());
  return out;
}

durations decoded_one(const std::vector<std::string>& args) {
  const std::vector<durations> d = decoded(args);
  return d.size() == 1 ? d[0] : durations{};
}

// ---- Readers, from the formats' descriptions ----

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_number(const std::string& s) {
  return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

struct signal {
  std::string name;
  uint32_t frequency = 0;
  double duty_cycle = 0;
  durations data;
};

// A Flipper Zero signals file: "Filetype: IR signals file", "Version: 1", then "key: value"
// lines; '#' lines are comments; a signal starts with "name:", and a raw one has type, frequency
// (Hz), duty_cycle (a fraction) and data (microseconds, from a mark). nullopt for anything else.
std::optional<std::vector<signal>> read_flipper(const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  if (lines.size() < 2 || lines[0] != "Filetype: IR signals file" || lines[1] != "Version: 1")
    return std::nullopt;
  std::vector<signal> out;
  std::map<std::string, bool> seen;  // the members of the current signal
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == '#') continue;
    const size_t colon = l.find(": ");
    if (colon == std::string::npos) return std::nullopt;
    const std::string key = l.substr(0, colon), value = l.substr(colon + 2);
    if (key == "name") {
      out.push_back({value, 0, 0, {}});
      seen.clear();
    } else if (out.empty() || seen[key]) {
      return std::nullopt;
    }
    seen[key] = true;
    signal& s = out.back();
    if (key == "type") {
      if (value != "raw") return std::nullopt;
    } else if (key == "frequency") {
      if (!is_number(value)) return std::nullopt;
      s.frequency = uint32_t(std::stoul(value));
    } else if (key == "duty_cycle") {
      s.duty_cycle = std::stod(value);
    } else if (key == "data") {
      for (const std::string& w : words_of(value)) {
        if (!is_number(w)) return std::nullopt;
        s.data.push_back(uint32_t(std::stoul(w)));
      }
    } else if (key != "name") {
      return std::nullopt;
    }
  }
  for (const signal& s : out)
    if (s.frequency == 0 || s.data.empty() || !(s.duty_cycle > 0 && s.duty_cycle <= 1))
      return std::nullopt;
  return out;
}

// ESPHome buttons: a `button:` list of `platform: template` entries with a quoted name and an
// on_press action remote_transmitter.transmit_raw, whose carrier_frequency is a number with Hz
// or kHz and whose code is a flow list of signed integers: positive a mark, negative a space,
// alternating from a mark. Reads the subset the export writes; nullopt for anything else.
std::optional<std::vector<signal>> read_esphome(const std::string& text) {
  std::vector<signal> out;
  bool in_buttons = false;
  for (const std::string& raw : lines_of(text)) {
    if (raw.empty() || raw[0] == '#') continue;
    const std::string l = raw.substr(raw.find_first_not_of(' '));
    if (raw == "button:") {
      in_buttons = true;
    } else if (!in_buttons) {
      return std::nullopt;
    } else if (l == "- platform: template") {
      out.push_back({});
    } else if (out.empty()) {
      return std::nullopt;
    } else if (l.rfind("name: \"", 0) == 0 && l.back() == '"') {
      std::string name;
      for (size_t i = 7; i + 1 < l.size(); ++i) {
        if (l[i] == '\\') ++i;
        name += l[i];
      }
      out.back().name = name;
    } else if (l == "on_press:" || l == "- remote_transmitter.transmit_raw:") {
      continue;
    } else if (l.rfind("carrier_frequency: ", 0) == 0) {
      std::string v = l.substr(19);
      double scale = 1;
      if (v.size() > 3 && v.substr(v.size() - 3) == "kHz") {
        scale = 1000;
        v.resize(v.size() - 3);
      } else if (v.size() > 2 && v.substr(v.size() - 2) == "Hz") {
        v.resize(v.size() - 2);
      } else {
        return std::nullopt;
      }
      out.back().frequency = uint32_t(std::lround(std::stod(v) * scale));
    } else if (l.rfind("code: [", 0) == 0 && l.back() == ']') {
      std::string list = l.substr(7, l.size() - 8);
      for (char& ch : list)
        if (ch == ',') ch = ' ';
      for (const std::string& w : words_of(list)) {
        const bool space = w[0] == '-';
        if (space != (out.back().data.size() % 2 == 1)) return std::nullopt;  // alternating
        const std::string digits = space ? w.substr(1) : w;
        if (!is_number(digits)) return std::nullopt;
        out.back().data.push_back(uint32_t(std::stoul(digits)));
      }
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// A lircd.conf of raw codes: '#' starts a comment; "begin remote", header lines ("name",
// "flags" with RAW_CODES, "frequency", ...), "begin raw_codes", then "name N" and the code's
// durations in microseconds (pulse first, ending on a pulse), "end raw_codes", "end remote".
struct lircd_file {
  std::string remote;
  uint32_t frequency = 0, duty_cycle = 0;
  std::vector<signal> codes;
};
std::optional<lircd_file> read_lircd(const std::string& text) {
  lircd_file f;
  int stage = 0;  // 0 before, 1 header, 2 codes, 3 after codes, 4 done
  bool raw = false;
  for (std::string l : lines_of(text)) {
    l = l.substr(0, l.find('#'));
    const std::vector<std::string> w = words_of(l);
    if (w.empty()) continue;
    const std::string first = w[0] + (w.size() > 1 ? " " + w[1] : "");
    if (stage == 0 && first == "begin remote") {
      stage = 1;
    } else if (stage == 1 && first == "begin raw_codes") {
      stage = 2;
    } else if (stage == 1 && w.size() == 2) {
      if (w[0] == "name") f.remote = w[1];
      if (w[0] == "flags") raw = w[1].find("RAW_CODES") != std::string::npos;
      if (w[0] == "frequency") f.frequency = uint32_t(std::stoul(w[1]));
      if (w[0] == "duty_cycle") f.duty_cycle = uint32_t(std::stoul(w[1]));
    } else if (stage == 2 && first == "end raw_codes") {
      stage = 3;
    } else if (stage == 2 && w[0] == "name" && w.size() == 2) {
      f.codes.push_back({w[1], 0, 0, {}});
    } else if (stage == 2 && !f.codes.empty()) {
      for (const std::string& d : w) {
        if (!is_number(d)) return std::nullopt;
        f.codes.back().data.push_back(uint32_t(std::stoul(d)));
      }
    } else if (stage == 3 && first == "end remote") {
      stage = 4;
    } else {
      return std::nullopt;
    }
  }
  if (stage != 4 || !raw) return std::nullopt;
  for (const signal& s : f.codes)
    if (s.data.size() % 2 == 0) return std::nullopt;
  return f;
}

// Base64 (RFC 4648, standard alphabet, '=' padding).
std::optional<std::vector<uint8_t>> from_base64(const std::string& s) {
  static const std::string A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=') {
      if (i + 2 < s.size()) return std::nullopt;
      continue;
    }
    const size_t v = A.find(s[i]);
    if (v == std::string::npos) return std::nullopt;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  return out;
}

// A Broadlink IR packet: 0x26, a repeat count, the little-endian length of the data up to and
// including the 0x0d 0x05 terminator, then a duration per entry in ticks of 269/8192 ms (one
// byte, or 0x00 and two bytes big-endian). The durations in microseconds, not rounded.
std::optional<std::vector<double>> read_broadlink(const std::string& base64) {
  const auto b = from_base64(base64);
  if (!b || b->size() < 6 || (*b)[0] != 0x26 || (*b)[1] != 0) return std::nullopt;
  const size_t len = size_t((*b)[2]) | size_t((*b)[3]) << 8;
  if (4 + len > b->size() || len < 2 || (*b)[4 + len - 2] != 0x0d || (*b)[4 + len - 1] != 0x05)
    return std::nullopt;
  std::vector<double> us;
  for (size_t i = 4; i < 4 + len - 2;) {
    uint32_t ticks = (*b)[i];
    if (ticks == 0) {
      if (i + 3 > 4 + len - 2) return std::nullopt;
      ticks = uint32_t((*b)[i + 1]) << 8 | (*b)[i + 2];
      i += 3;
    } else {
      i += 1;
    }
    us.push_back(ticks * 269000.0 / 8192.0);
  }
  return us;
}

// Broadlink durations against the decoder's: the same count, each within half a tick.
std::string broadlink_matches(const std::vector<double>& us, const durations& d) {
  if (us.size() != d.size())
    return std::to_string(us.size()) + " durations, the decoder sends " + std::to_string(d.size());
  for (size_t i = 0; i < d.size(); ++i)
    if (std::fabs(us[i] - d[i]) > 269000.0 / 8192.0 / 2 + 1e-6)
      return "duration " + std::to_string(i) + ": " + std::to_string(us[i]) + " for " +
             std::to_string(d[i]);
  return "";
}

// ---- Running exports ----

std::string exported(const std::vector<std::string>& args) {
  std::vector<std::string> all{"export"};
  all.insert(all.end(), args.begin(), args.end());
  const run_result r = run_tool_args(all);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

// The key names of a sample's card, by key code.
std::map<std::string, std::string> card_keys(const std::string& name) {
  std::map<std::string, std::string> by_name;
  const json card = json::parse(read_text(sample(name + ".json")));
  for (auto it = card["keys"].begin(); it != card["keys"].end(); ++it)
    by_name[it.value().get<std::string>()] = it.key();
  return by_name;
}

// ---- Command-typed remotes: every key of the card, in three formats ----

class CommandExport : public ::testing::TestWithParam<const char*> {
 protected:
  std::string bin() const { return sample(std::string(GetParam()) + ".bin"); }
  // Every signal of an export against a decode of its key alone, by the card's names.
  void expect_keys(const std::vector<signal>& signals, bool ends_on_pulse) {
    const std::map<std::string, std::string> keys = card_keys(std::string(GetParam()) + ".bin");
    ASSERT_EQ(signals.size(), keys.size());
    for (const signal& s : signals) {
      SCOPED_TRACE(s.name);
      ASSERT_EQ(keys.count(s.name), 1u);
      durations want = decoded_one({bin(), "--key", keys.at(s.name)});
      if (ends_on_pulse && want.size() % 2 == 0) want.pop_back();
      EXPECT_EQ(s.data, want);
    }
  }
  uint32_t card_carrier() const {
    return json::parse(read_text(bin() + ".json"))["carrier_hz"].get<uint32_t>();
  }
};

TEST_P(CommandExport, FlipperSignalsAreTheDecodedPresses) {
  const auto signals = read_flipper(exported({bin(), "--to", "flipper"}));
  ASSERT_TRUE(signals);
  expect_keys(*signals, false);
  for (const signal& s : *signals) EXPECT_EQ(s.frequency, card_carrier());
}

TEST_P(CommandExport, EsphomeCodesAreTheDecodedPresses) {
  const auto buttons = read_esphome(exported({bin(), "--to", "esphome"}));
  ASSERT_TRUE(buttons);
  expect_keys(*buttons, false);
  for (const signal& s : *buttons) EXPECT_EQ(s.frequency, card_carrier());
}

TEST_P(CommandExport, LircdCodesAreTheDecodedPresses) {
  const auto f = read_lircd(exported({bin(), "--to", "lircd"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->frequency, card_carrier());
  expect_keys(f->codes, true);
}

INSTANTIATE_TEST_SUITE_P(Samples, CommandExport, ::testing::Values("tv_sub1", "box_sub2"));

// ---- Air conditioners: the presses chosen with --key and the state options ----

TEST(AcExport, PressesNamedAfterTheirStateInEveryFormat) {
  const std::string bin = sample("ac_sample.bin");
  const std::vector<std::string> choice = {"--key",  "power",    "--key",  "wind-fix",
                                           "--key",  "wind-fix", "--mode", "heat",
                                           "--temp", "22",       "--fan",  "high"};
  std::vector<std::string> args = {bin};
  args.insert(args.end(), choice.begin(), choice.end());
  const std::vector<durations> want = decoded(args);
  ASSERT_EQ(want.size(), 3u);
  const std::vector<std::string> names = {"power_heat_22C_fan_high", "wind-fix_heat_22C_fan_high",
                                          "wind-fix_heat_22C_fan_high_2"};
  std::vector<std::string> with = args;
  with.insert(with.end(), {"--to", "flipper"});
  const auto flipper = read_flipper(exported(with));
  ASSERT_TRUE(flipper);
  with.back() = "esphome";
  const auto esphome = read_esphome(exported(with));
  ASSERT_TRUE(esphome);
  with.back() = "lircd";
  const auto lircd = read_lircd(exported(with));
  ASSERT_TRUE(lircd);
  ASSERT_EQ(flipper->size(), 3u);
  ASSERT_EQ(esphome->size(), 3u);
  ASSERT_EQ(lircd->codes.size(), 3u);
  EXPECT_NE(want[1], want[2]);  // the second wind-fix press steps on
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ((*flipper)[k].name, names[k]);
    EXPECT_EQ((*flipper)[k].data, want[k]);
    EXPECT_NEAR((*flipper)[k].duty_cycle, 0.33, 1e-9);  // the card's 33 percent
    EXPECT_EQ((*esphome)[k].name, names[k]);
    EXPECT_EQ((*esphome)[k].data, want[k]);
    EXPECT_EQ(lircd->codes[k].name, names[k]);
    durations odd = want[k];
    if (odd.size() % 2 == 0) odd.pop_back();
    EXPECT_EQ(lircd->codes[k].data, odd);
  }
  EXPECT_EQ(lircd->duty_cycle, 33u);
  // power off is named "off".
  const auto off =
      read_flipper(exported({bin, "--key", "power", "--power", "off", "--to", "flipper"}));
  ASSERT_TRUE(off);
  EXPECT_EQ((*off)[0].name, "power_off");
}

// ---- SmartIR: every lookup the component makes finds the press of exactly its state ----

const std::map<std::string, uint32_t> HA_MODE = {{"cool", AC_MODE_COOL},
                                                 {"heat", AC_MODE_HEAT},
                                                 {"auto", AC_MODE_AUTO},
                                                 {"fan_only", AC_MODE_FAN},
                                                 {"dry", AC_MODE_DRY}};
const std::map<std::string, uint32_t> FAN = {{"auto", AC_WIND_SPEED_AUTO},
                                             {"low", AC_WIND_SPEED_LOW},
                                             {"medium", AC_WIND_SPEED_MEDIUM},
                                             {"high", AC_WIND_SPEED_HIGH}};

// What the library sends for a state: a freshly loaded binary, stepped `fixes` times with the
// wind-fix key, then the state key with power on, that mode, fan and temperature.
durations library_press(const std::vector<uint8_t>& bin, uint8_t key, uint32_t mode, uint32_t fan,
                        int degrees, size_t fixes) {
  tolvane_ctx* c = tolvane_ctx_new(nullptr);
  durations out;
  if (tolvane_open_binary(c, REMOTE_CATEGORY_AC, 1, bin.data(), uint16_t(bin.size())) == 0) {
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    ac_status st{};
    st.power = AC_POWER_ON;
    st.mode = mode;
    st.wind_speed = fan;
    st.temp = uint32_t(degrees - 16);
    for (size_t i = 0; i < fixes; ++i) {
      ac_status step = st;
      step.change_wind_direction = 1;
      (void)tolvane_decode(c, AC_KEY_WIND_FIX, ir.data(), &step);
    }
    const uint16_t n = tolvane_decode(c, key, ir.data(), &st);
    out.assign(ir.begin(), ir.begin() + n);
  }
  tolvane_ctx_free(c);
  return out;
}

// The state key: power, or the mode key where power is a solo function (caps' solo keys).
uint8_t state_key_of(const json& caps) {
  for (const json& k : caps["solo_keys"])
    if (k["function"] == "power") return AC_KEY_MODE;
  return AC_KEY_POWER;
}

json caps_of(const std::string& bin) {
  const run_result r = run_tool_args({"caps", bin, "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out, nullptr, false);
}

// The file read as the component reads it: for every operation mode, fan mode and swing mode
// the header declares and every temperature from minTemperature to maxTemperature (precision 1),
// commands[mode][fan][swing][temperature] (no swing level without swingModes) must hold a code,
// and the code must be the library's press of exactly that state. Returns the number of lookups.
size_t expect_every_lookup(const std::string& bin, const json& file) {
  const std::vector<uint8_t> bytes = read_bytes(bin);
  const json caps = caps_of(bin);
  const json card = json::parse(read_text(bin + ".json"));
  EXPECT_EQ(file["manufacturer"], card["brand"]);
  EXPECT_EQ(file["supportedModels"], json::array({card["model"]}));
  EXPECT_EQ(file["supportedController"], "Broadlink");
  EXPECT_EQ(file["commandsEncoding"], "Base64");
  EXPECT_EQ(file["temperatureUnit"], "C");
  EXPECT_EQ(file["precision"], 1);
  const json& commands = file["commands"];
  const auto off = read_broadlink(commands["off"].get<std::string>());
  EXPECT_TRUE(off);
  if (off) {
    EXPECT_EQ(broadlink_matches(*off, decoded_one({bin, "--key", "power", "--power", "off"})), "");
  }

  // The header: the supported modes, every wind speed some mode offers, the span of every
  // mode's allowed temperatures.
  std::vector<std::string> modes, fans;
  int lo = 99, hi = 0;
  std::set<std::string> offered;
  for (const json& m : caps["modes"]) {
    if (!m["supported"].get<bool>()) continue;
    modes.push_back(m["mode"] == "fan" ? "fan_only" : m["mode"].get<std::string>());
    for (const json& w : m["wind_speeds"]) offered.insert(w["name"]);
    const json& t = m["temperature"];
    if (!t["fixed"].get<bool>() && !t["min_c"].is_null()) {
      lo = std::min(lo, t["min_c"].get<int>());
      hi = std::max(hi, t["max_c"].get<int>());
    }
  }
  for (const char* f : {"auto", "low", "medium", "high"})
    if (offered.count(f)) fans.push_back(f);
  EXPECT_EQ(file["operationModes"].get<std::vector<std::string>>(), modes);
  if (!fans.empty()) {
    EXPECT_EQ(file["fanModes"].get<std::vector<std::string>>(), fans);
  }
  if (lo <= hi) {
    EXPECT_EQ(file["minTemperature"], lo);
    EXPECT_EQ(file["maxTemperature"], hi);
  }

  const uint8_t key = state_key_of(caps);
  const bool swings = file.contains("swingModes");
  const std::vector<std::string> swing_names =
      swings ? file["swingModes"].get<std::vector<std::string>>() : std::vector<std::string>{""};
  // One lookup: the key path down to a code, and the code against the library's press.
  const auto look_up = [&](const std::string& mode, const std::string& fan, size_t p, int t) {
    SCOPED_TRACE(mode + " " + fan + " " + swing_names[p] + " " + std::to_string(t));
    const json* at = &commands;
    for (const std::string& level :
         {mode, fan, swings ? swing_names[p] : std::string(), std::to_string(t)}) {
      if (level.empty()) continue;
      ASSERT_TRUE(at->is_object() && at->contains(level)) << "no key " << level;
      at = &(*at)[level];
    }
    ASSERT_TRUE(at->is_string());
    const auto code = read_broadlink(at->get<std::string>());
    ASSERT_TRUE(code);
    EXPECT_EQ(
        broadlink_matches(*code, library_press(bytes, key, HA_MODE.at(mode), FAN.at(fan), t, p)),
        "");
  };
  size_t lookups = 0;
  for (const std::string& mode : file["operationModes"].get<std::vector<std::string>>()) {
    for (const std::string& fan : file["fanModes"].get<std::vector<std::string>>()) {
      for (size_t p = 0; p < swing_names.size(); ++p) {
        for (int t = file["minTemperature"]; t <= file["maxTemperature"].get<int>(); ++t) {
          ++lookups;
          look_up(mode, fan, p, t);
        }
      }
    }
  }
  return lookups;
}

json smartir_of(const std::string& bin, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {bin, "--to", "smartir"};
  args.insert(args.end(), more.begin(), more.end());
  return json::parse(exported(args), nullptr, false);
}

struct smartir_case {
  const char* sample;
  size_t lookups;  // modes x fans x swings x temperatures
};

class SmartirExport : public ::testing::TestWithParam<smartir_case> {};

TEST_P(SmartirExport, EveryLookupFindsThePressOfItsState) {
  const std::string bin = sample(std::string(GetParam().sample) + ".bin");
  EXPECT_EQ(expect_every_lookup(bin, smartir_of(bin)), GetParam().lookups);
}

// ac_sample: 5 modes, 4 fans, 4 swing positions, 16 to 30 degrees; ac_bitfield has no swing
// level (its vane keys are solo functions).
INSTANTIATE_TEST_SUITE_P(Samples, SmartirExport,
                         ::testing::Values(smartir_case{"ac_sample", 5 * 4 * 4 * 15},
                                           smartir_case{"ac_bitfield", 5 * 4 * 15}),
                         [](const auto& p) { return std::string(p.param.sample); });

// Limits the samples do not have: a disabled mode, temperatures banned inside a range and at its
// top, banned wind speeds, a fixed speed, and solo power and temperature keys.
TEST(SmartirExportLimits, EveryLookupOfEveryLimitFindsItsPress) {
  temp_dir dir("tolvane-smartir");
  ASSERT_FALSE(dir.path.empty());
  json d = json::parse(read_text(sample("ac_sample.json")));
  d["mode_limits"] = {{"heat", "disabled"},
                      {"cool", {{"banned_temps_c", {20, 21, 30}}}},
                      {"auto", {{"temp_fixed", true}, {"banned_speeds", {"low", "high"}}}},
                      {"dry", {{"speed_fixed", true}}}};
  const std::string desc = dir.path + "/limits.json", bin = dir.path + "/limits.bin";
  const auto compile = [&] {
    std::ofstream(desc) << d.dump();
    const run_result c = run_tool_args({"compile", desc, "-o", bin});
    ASSERT_EQ(c.status, 0) << c.err;
  };
  compile();
  const json file = smartir_of(bin);
  EXPECT_EQ(expect_every_lookup(bin, file), 4u * 4 * 4 * 15);
  EXPECT_EQ(file["operationModes"], json({"cool", "auto", "fan_only", "dry"}));
  EXPECT_EQ(file["maxTemperature"], 30);  // dry still reaches 30
  // A banned temperature and a fixed one are filed too: the press the binary makes of them.
  EXPECT_TRUE(file["commands"]["cool"]["low"]["swing"].contains("20"));
  EXPECT_TRUE(file["commands"]["auto"]["high"]["fixed_2"].contains("16"));

  d["solo"] = {"power", "temp_up"};
  compile();
  const json solo = smartir_of(bin);
  EXPECT_EQ(expect_every_lookup(bin, solo), 4u * 4 * 4 * 15);
}

// The catch-all layout, only on request: "-" where a mode lets the state set no fan or no
// temperature, and only the fans and temperatures a mode allows; each code still the press of
// its state (for "-", of every value the mode ignores).
TEST(SmartirExportCatchAll, OnlyTheSettableLevelsAndTheCatchAll) {
  const std::string bin = sample("ac_sample.bin");
  const std::vector<uint8_t> bytes = read_bytes(bin);
  const json file = smartir_of(bin, {"--smartir-catch-all"});
  const json& c = file["commands"];
  EXPECT_EQ(file["fanModes"], json({"auto", "low", "medium", "high"}));
  EXPECT_EQ(c["dry"].size(), 1u);
  EXPECT_FALSE(c["dry"]["-"]["swing"].contains("17"));
  EXPECT_TRUE(c["dry"]["-"]["swing"].contains("18"));
  EXPECT_FALSE(c["fan_only"].contains("auto"));
  EXPECT_EQ(c["fan_only"]["low"]["fixed_1"].size(), 1u);
  struct lookup {
    const char *mode, *fan, *swing, *temp;
    uint32_t sent_fan;
    int sent_temp;
    size_t fixes;
  };
  const lookup lookups[] = {
      {"dry", "-", "swing", "18", AC_WIND_SPEED_HIGH, 18, 0},
      {"dry", "-", "fixed_3", "30", AC_WIND_SPEED_LOW, 30, 3},
      {"fan_only", "low", "fixed_1", "-", AC_WIND_SPEED_LOW, 16, 1},
      {"fan_only", "high", "swing", "-", AC_WIND_SPEED_HIGH, 30, 0},
      {"auto", "medium", "fixed_2", "-", AC_WIND_SPEED_MEDIUM, 22, 2},
      {"cool", "auto", "swing", "16", AC_WIND_SPEED_AUTO, 16, 0},
  };
  for (const lookup& l : lookups) {
    SCOPED_TRACE(std::string(l.mode) + " " + l.fan + " " + l.swing + " " + l.temp);
    const auto code = read_broadlink(c[l.mode][l.fan][l.swing][l.temp].get<std::string>());
    ASSERT_TRUE(code);
    EXPECT_EQ(broadlink_matches(*code, library_press(bytes, AC_KEY_POWER, HA_MODE.at(l.mode),
                                                     l.sent_fan, l.sent_temp, l.fixes)),
              "");
  }
}

TEST(SmartirExportLevels, SwingOnlyWhereTheStateKeysSendIt) {
  // ac_sample steps through three fixed positions; ac_bitfield's vane keys are solo functions,
  // so its state keys never send the vane, and the file has no swing level.
  const json stepped = smartir_of(sample("ac_sample.bin"));
  EXPECT_EQ(stepped["swingModes"], json({"swing", "fixed_1", "fixed_2", "fixed_3"}));
  const json solo = smartir_of(sample("ac_bitfield.bin"));
  EXPECT_FALSE(solo.contains("swingModes"));
  // No catch-all anywhere: fan_only has auto, the first fan mode, and every temperature; dry
  // every fan and the whole header range.
  for (const json* f : {&stepped, &solo}) {
    EXPECT_FALSE(f->dump().find("\"-\"") != std::string::npos);
    EXPECT_EQ((*f)["fanModes"][0], "auto");
    EXPECT_TRUE((*f)["commands"]["fan_only"].contains("auto"));
  }
  EXPECT_TRUE(stepped["commands"]["dry"]["high"]["swing"].contains("16"));
}

// ---- Refusals ----

TEST(ExportRefusals, OneSentenceAndNothingWritten) {
  temp_dir dir("tolvane-export");
  ASSERT_FALSE(dir.path.empty());
  const std::string out = dir.path + "/out";
  struct refusal {
    std::vector<std::string> args;
    std::string message;
    int status = 1;  // 2 for a usage error
  };
  const refusal cases[] = {
      {{sample("tv_sub1.bin"), "--to", "smartir"},
       "a SmartIR climate file is for air conditioners (category 1), not category 2"},
      {{sample("ac_sample.bin"), "--to", "flipper"},
       "an air conditioner's presses are chosen with --key",
       2},
      {{sample("ac_sample.bin"), "--to", "smartir", "--key", "power"},
       "--to smartir exports every state",
       2},
      {{sample("tv_sub1.bin"), "--to", "flipper", "--carrier", "60000"},
       "a Flipper Zero sends raw signals on 10000 to 56000 Hz, not on 60000 Hz"},
      {{sample("tv_sub1.bin"), "--to", "lircd", "--no-card"},
       "no carrier frequency: a binary does not hold one and no remote card was read"},
      {{sample("tv_sub1.bin"), "--to", "esphome", "--mode", "cool"}, "are for air conditioners", 2},
      {{sample("tv_sub1.bin"), "--to", "esphome", "--key", "louder"}, "key 'louder'", 2},
      {{sample("tv_sub1.bin"), "--to", "flipper", "--smartir-catch-all"},
       "--smartir-catch-all is for --to smartir",
       2},
      {{sample("ac_sample.bin"), "--to", "lircd", "--key", "power", "--mode", "dry", "--temp",
        "17"},
       "--temp 17: mode dry allows 18 to 30 degrees",
       2},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const run_result r = run_tool_args(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // --carrier where there is no card; -o writes the file.
  const run_result given = run_tool_args({"export", sample("tv_sub1.bin"), "--no-card", "--to",
                                          "lircd", "--carrier", "40000", "-o", out});
  EXPECT_EQ(given.status, 0) << given.err;
  const auto f = read_lircd(read_text(out));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->frequency, 40000u);
  EXPECT_EQ(f->codes.size(), 24u);  // every key code without a card, named key_N
  EXPECT_EQ(f->codes[23].name, "key_23");
}

TEST(ExportFlipper, RawLimitIsRefusedWithASentence) {
  cli::export_settings s;
  s.source = "x.bin";
  cli::press p;
  p.key_name = "long";
  p.durations.assign(cli::FLIPPER_RAW_MAX_DURATIONS, 500);
  EXPECT_TRUE(read_flipper(cli::export_flipper({p}, s)));
  p.durations.push_back(500);
  try {
    (void)cli::export_flipper({p}, s);
    ADD_FAILURE() << "a signal of 1025 durations was written";
  } catch (const cli::failure& f) {
    EXPECT_EQ(f.message,
              "signal long has 1025 durations, and a Flipper Zero raw signal holds at most 1024");
  }
  // The unit: 3 units of 2.5 us are 7.5 us, written 8 (halves away from zero).
  s.unit_us = 2.5;
  p.durations = {3, 4, 1};
  const auto signals = read_flipper(cli::export_flipper({p}, s));
  ASSERT_TRUE(signals);
  EXPECT_EQ((*signals)[0].data, (durations{8, 10, 3}));
}

// ---- Tools of others loading the exports ----

TEST(ExportLircd, IrsimsendSendsExactlyTheDecodedDurations) {
  if (!have_irsimsend()) GTEST_SKIP() << "irsimsend (package lirc) is missing";
  temp_dir dir("tolvane-export-lirc");
  ASSERT_FALSE(dir.path.empty());
  struct lircd_case {
    std::vector<std::string> args;
  };
  const lircd_case cases[] = {
      {{sample("tv_sub1.bin")}},
      {{sample("box_sub2.bin")}},
      {{sample("ac_sample.bin"), "--key", "power", "--key", "wind-fix", "--mode", "dry"}},
      {{sample("ac_bitfield.bin"), "--key", "power", "--key", "swing", "--temp", "18"}},
  };
  for (const lircd_case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--to", "lircd"});
    const std::string conf = exported(args);
    const auto f = read_lircd(conf);
    ASSERT_TRUE(f);
    std::vector<std::string> buttons;
    for (const signal& s : f->codes) buttons.push_back(s.name);
    // irsimsend writes "pulse N" and "space N", each code followed by one space (the gap).
    std::vector<level_duration> sent;
    std::string why;
    ASSERT_TRUE(irsimsend(dir, conf, buttons, sent, why)) << why;
    // What decode sends for the same presses: one run for an air conditioner (the presses share
    // a decoder), one run per key for a command-typed remote (each a first press).
    std::vector<durations> want;
    if (c.args.size() > 1) {
      want = decoded(c.args);
    } else {
      for (const signal& s : f->codes) want.push_back(decoded_one({c.args[0], "--key", s.name}));
    }
    ASSERT_EQ(want.size(), f->codes.size());
    size_t at = 0;
    for (size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(f->codes[k].name);
      durations d = want[k];
      if (d.size() % 2 == 0) d.pop_back();  // a final space: the gap stands for it
      for (size_t i = 0; i < d.size(); ++i, ++at) {
        ASSERT_LT(at, sent.size());
        EXPECT_EQ(sent[at].pulse, i % 2 == 0) << i;
        EXPECT_EQ(sent[at].us, d[i]) << i;
      }
      ASSERT_LT(at, sent.size());
      EXPECT_FALSE(sent[at].pulse);  // the gap
      ++at;
    }
    EXPECT_EQ(at, sent.size());
  }
}

TEST(ExportEsphome, LoadsAsYaml) {
  if (std::system("python3 -c 'import yaml' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 with yaml (python3-yaml) is missing";
  const std::string path =
      write_temp("buttons.yaml", exported({sample("tv_sub1.bin"), "--to", "esphome"}));
  const std::string cmd =
      "python3 -c \"import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
      "b = d['button']; a = b[0]['on_press'][0]['remote_transmitter.transmit_raw']; "
      "sys.exit(0 if len(b) == 24 and a['code'][0] > 0 > a['code'][1] else 1)\" '" +
      path + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// ---- The committed examples ----

struct example {
  const char* file;
  std::vector<std::string> args;  // after the sample's path
  const char* sample;
};
const example EXAMPLES[] = {
    {"ac_sample.smartir.json", {"--to", "smartir"}, "ac_sample.bin"},
    {"ac_bitfield.smartir.json", {"--to", "smartir"}, "ac_bitfield.bin"},
    {"ac_sample.ir",
     {"--to", "flipper", "--key", "power", "--key", "wind-fix", "--key", "swing", "--mode", "cool",
      "--temp", "24"},
     "ac_sample.bin"},
    {"tv_sub1.ir", {"--to", "flipper"}, "tv_sub1.bin"},
    {"tv_sub1.esphome.yaml", {"--to", "esphome"}, "tv_sub1.bin"},
    {"tv_sub1.lircd.conf", {"--to", "lircd"}, "tv_sub1.bin"},
    {"box_sub2.ir", {"--to", "flipper"}, "box_sub2.bin"},
    {"box_sub2.lircd.conf", {"--to", "lircd"}, "box_sub2.bin"},
    {"box_sub2.esphome.yaml", {"--to", "esphome"}, "box_sub2.bin"},
    {"ac_sample.lircd.conf",
     {"--to", "lircd", "--key", "power", "--key", "mode", "--key", "fan", "--mode", "heat",
      "--temp", "21", "--fan", "low"},
     "ac_sample.bin"},
};

TEST(ExportExamples, CommittedExamplesAreCurrent) {
  const bool update = std::getenv("TOLVANE_UPDATE_EXAMPLES") != nullptr;
  const std::string dir = SOURCE_DIR + "/docs/examples/";
  for (const example& e : EXAMPLES) {
    SCOPED_TRACE(e.file);
    std::vector<std::string> args = {"export", "samples/" + std::string(e.sample)};
    args.insert(args.end(), e.args.begin(), e.args.end());
    std::string text;
    for (const std::string& a : args) text += " " + shell_quoted(a);
    const run_result r = run_tool(text + " </dev/null", SOURCE_DIR);
    ASSERT_EQ(r.status, 0) << r.err;
    if (update) std::ofstream(dir + e.file, std::ios::binary) << r.out;
    EXPECT_EQ(read_text(dir + e.file), r.out)
        << "docs/examples/" << e.file << " is not what tolvane" << text
        << " writes; TOLVANE_UPDATE_EXAMPLES=1 rewrites it";
  }
}

}  // namespace
