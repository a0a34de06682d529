// The tolvane tool: exports to SmartIR, Flipper Zero, ESPHome and lircd files.
//
// Every duration goes to microseconds as in the other formats (duration x unit_us, rounded to
// the nearest whole microsecond, halves away from zero); SmartIR's Broadlink codes go on to
// Broadlink ticks (formats.cpp).
#include "formats/exports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "formats/names.h"
#include "support/failure.h"

namespace cli {

namespace {

using ojson = nlohmann::ordered_json;

constexpr int DEGREES_OF_INDEX_0 = 16;
constexpr uint32_t CATCH_ALL_TEMP_INDEX = 8;  // 24 degrees: sent where the mode ignores it

// "1 raw signal", "3 raw signals".
std::string counted(size_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string whole_us(uint16_t d, double unit_us) {
  char buf[32];
  (void)std::snprintf(buf, sizeof buf, "%.0f", std::round(double(d) * unit_us));
  return buf;
}

std::string yaml_quoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

struct ctx_deleter {
  void operator()(tolvane_ctx* c) const { tolvane_ctx_free(c); }
};
using ctx_ptr = std::unique_ptr<tolvane_ctx, ctx_deleter>;

ctx_ptr open_ac(const std::vector<uint8_t>& bytes) {
  ctx_ptr c(tolvane_ctx_new(nullptr));
  if (!c) fail("out of memory");
  if (bytes.size() > 0xFFFF || tolvane_open_binary(c.get(), REMOTE_CATEGORY_AC, 1, bytes.data(),
                                                   uint16_t(bytes.size())) != 0)
    fail("the decoder refused the air-conditioner binary (--verbose with decode tells why)");
  return c;
}

void check(uint8_t result, const char* what) {
  if (result != 0) fail(std::string("the decoder refused the ") + what + " query");
}

// The key functions, as the solo-function query numbers them: bit f - 1 for function f.
enum key_function {
  FN_POWER = 1,
  FN_MODE,
  FN_TEMP_UP,
  FN_TEMP_DOWN,
  FN_WIND_SPEED,
  FN_SWING,
  FN_WIND_FIX
};
constexpr uint8_t solo_bit(int f) { return uint8_t(1u << (f - 1)); }

}  // namespace

std::string ac_state_name(const ac_status& st, bool temp_fixed, bool fan_fixed) {
  if (st.power == AC_POWER_OFF) return "off";
  std::string name = st.mode < 5 ? MODE_NAMES[st.mode] : "mode";
  if (!temp_fixed) name += "_" + std::to_string(st.temp + DEGREES_OF_INDEX_0) + "C";
  if (!fan_fixed)
    name += std::string("_fan_") + (st.wind_speed < 4 ? FAN_NAMES[st.wind_speed] : "speed");
  return name;
}

std::vector<std::string> unique_names(const std::vector<press>& presses) {
  std::vector<std::string> names;
  for (const press& p : presses) {
    const std::string base = p.key_name.empty() ? "key_" + std::to_string(p.key_code) : p.key_name;
    std::string name = base;
    for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
      name = base + "_" + std::to_string(n);
    names.push_back(name);
  }
  return names;
}

// ---- Flipper Zero ----
//
// The signals file: "Filetype: IR signals file", "Version: 1", then per signal a "#" line and
// name, type raw, frequency in Hz, duty_cycle as a fraction with six decimals, and data: the
// durations in microseconds, blank-separated, starting with a mark.

std::string export_flipper(const std::vector<press>& presses, const export_settings& s) {
  if (s.carrier_hz < FLIPPER_CARRIER_MIN_HZ || s.carrier_hz > FLIPPER_CARRIER_MAX_HZ)
    fail("a Flipper Zero sends raw signals on " + std::to_string(FLIPPER_CARRIER_MIN_HZ) + " to " +
         std::to_string(FLIPPER_CARRIER_MAX_HZ) + " Hz, not on " + std::to_string(s.carrier_hz) +
         " Hz");
  const std::vector<std::string> names = unique_names(presses);
  const double duty =
      s.duty_cycle_percent ? *s.duty_cycle_percent / 100.0 : FLIPPER_DEFAULT_DUTY_CYCLE;
  char duty_text[32];
  (void)std::snprintf(duty_text, sizeof duty_text, "%.6f", duty);
  std::string out = "Filetype: IR signals file\nVersion: 1\n";
  out +=
      "# " + counted(presses.size(), "raw signal") + " exported by tolvane from " + s.source + "\n";
  for (size_t k = 0; k < presses.size(); ++k) {
    const std::vector<uint16_t>& d = presses[k].durations;
    if (d.size() > FLIPPER_RAW_MAX_DURATIONS)
      fail("signal " + names[k] + " has " + std::to_string(d.size()) +
           " durations, and a Flipper Zero raw signal holds at most " +
           std::to_string(FLIPPER_RAW_MAX_DURATIONS));
    out += "#\nname: " + names[k] + "\ntype: raw\nfrequency: " + std::to_string(s.carrier_hz) +
           "\nduty_cycle: " + duty_text + "\ndata:";
    for (uint16_t v : d) out.append(" ").append(whole_us(v, s.unit_us));
    out += "\n";
  }
  return out;
}

// ---- ESPHome ----

std::string export_esphome(const std::vector<press>& presses, const export_settings& s) {
  const std::vector<std::string> names = unique_names(presses);
  std::string out = "# " + counted(presses.size(), "button") + " exported by tolvane from " +
                    s.source +
                    ": each sends its key press through the configured remote_transmitter.\n";
  out += "button:\n";
  for (size_t k = 0; k < presses.size(); ++k) {
    out += "  - platform: template\n    name: " + yaml_quoted(names[k]) +
           "\n    on_press:\n      - remote_transmitter.transmit_raw:\n"
           "          carrier_frequency: " +
           std::to_string(s.carrier_hz) + "Hz\n          code: [";
    const std::vector<uint16_t>& d = presses[k].durations;
    for (size_t i = 0; i < d.size(); ++i)
      out += (i == 0 ? "" : ", ") + std::string(i % 2 == 0 ? "" : "-") + whole_us(d[i], s.unit_us);
    out += "]\n";
  }
  return out;
}

// ---- LIRC ----

std::string export_lircd(const std::vector<press>& presses, const export_settings& s) {
  std::vector<press> named = presses;
  const std::vector<std::string> names = unique_names(presses);
  for (size_t k = 0; k < named.size(); ++k) named[k].key_name = names[k];
  const std::string block =
      encode_lirc(s.remote_name, named, {s.carrier_hz, s.unit_us}, s.duty_cycle_percent);
  return "# lircd.conf exported by tolvane from " + s.source + ": " +
         counted(presses.size(), "raw code") + " in microseconds.\n#\n" + block + "\n";
}

// ---- SmartIR ----

namespace {

// What one supported mode lets the state key set.
struct smartir_mode {
  uint8_t mode = 0;
  std::vector<uint32_t> speeds;  // settable wind speeds; empty: fixed, or not sent
  std::vector<uint32_t> temps;   // allowed temperature indexes; empty: fixed, or not sent
};

}  // namespace

std::vector<smartir_entry> smartir_entries(const std::vector<uint8_t>& bytes, smartir_layout layout,
                                           std::pair<uint32_t, uint32_t> degrees) {
  ctx_ptr c = open_ac(bytes);
  uint8_t supported = 0, swing = 0, positions = 0, solo = 0;
  check(tolvane_ac_supported_modes(c.get(), &supported), "supported modes");
  check(tolvane_ac_supported_swing(c.get(), 0, &swing), "swing");
  check(tolvane_ac_supported_wind_direction(c.get(), &positions), "wind direction");
  check(tolvane_ac_solo_functions(c.get(), &solo), "solo functions");
  if (positions == 0xFF) positions = 0;
  if (supported == 0) fail("the binary supports no mode: there is no state to export");
  if ((solo & solo_bit(FN_MODE)) != 0)
    fail(
        "the mode key is a solo function of this remote, so no key press sends the mode "
        "together with the rest of the state");

  // The key that sends each state: power, unless it is sent alone; then the mode key, whose
  // press writes every setting but the solo ones.
  const uint8_t state_key = (solo & solo_bit(FN_POWER)) == 0 ? AC_KEY_POWER : AC_KEY_MODE;
  // Settings that no state key writes (their functions are solo) are the same in every code.
  const bool temps_sent = (solo & (solo_bit(FN_TEMP_UP) | solo_bit(FN_TEMP_DOWN))) == 0;
  const bool speeds_sent = (solo & solo_bit(FN_WIND_SPEED)) == 0;
  const bool directions_sent = (solo & (solo_bit(FN_SWING) | solo_bit(FN_WIND_FIX))) == 0;
  // Swing type 3: a swing position and fixed positions that the wind-fix key steps through.
  const bool swings = swing == 3 && positions > 0 && directions_sent;

  // Each supported mode's own settable speeds and allowed temperatures, and their union, which
  // is what the file's header declares.
  std::vector<smartir_mode> modes;
  uint8_t all_speeds = 0;
  uint16_t all_temps = 0;
  for (uint8_t m = 0; m < 5; ++m) {
    if (((supported >> m) & 1u) == 0) continue;
    tolvane_mode_limits limits{};
    uint8_t speeds = 0;
    check(tolvane_ac_mode_limits(c.get(), m, &limits), "mode limits");
    check(tolvane_ac_supported_wind_speeds(c.get(), m, &speeds), "wind speeds");
    smartir_mode sm;
    sm.mode = m;
    if (speeds_sent && limits.speed_fixed == 0) {
      for (uint32_t w = 0; w < 4; ++w)
        if ((speeds >> w) & 1u) sm.speeds.push_back(w);
    }
    if (temps_sent && limits.temp_fixed == 0) {
      for (uint32_t t = 0; t <= AC_TEMP_MAX_INDEX; ++t)
        if ((limits.allowed_temps >> t) & 1u) sm.temps.push_back(t);
    }
    for (uint32_t w : sm.speeds) all_speeds = uint8_t(all_speeds | (1u << w));
    for (uint32_t t : sm.temps) all_temps = uint16_t(all_temps | (1u << t));
    modes.push_back(sm);
  }
  // The header's fan modes in the decoder's order; its temperatures from the lowest to the
  // highest any mode allows. With no mode setting either, the file still needs one fan mode and
  // a range: automatic, and the whole range of the frame.
  std::vector<uint32_t> header_speeds, header_temps;
  for (uint32_t w = 0; w < 4; ++w)
    if ((all_speeds >> w) & 1u) header_speeds.push_back(w);
  if (header_speeds.empty()) header_speeds.push_back(AC_WIND_SPEED_AUTO);
  uint32_t lo = AC_TEMP_MAX_INDEX + 1, hi = 0;
  for (uint32_t t = 0; t <= AC_TEMP_MAX_INDEX; ++t) {
    if (((all_temps >> t) & 1u) == 0) continue;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  if (lo > hi) {
    lo = 0;
    hi = AC_TEMP_MAX_INDEX;
  }
  // The range of the file the binary was learned from, within the binary's.
  if (degrees.first >= DEGREES_OF_INDEX_0 && degrees.first <= degrees.second &&
      degrees.second <= DEGREES_OF_INDEX_0 + AC_TEMP_MAX_INDEX) {
    lo = std::min(lo, degrees.first - DEGREES_OF_INDEX_0);
    hi = std::max(hi, degrees.second - DEGREES_OF_INDEX_0);
  }
  for (uint32_t t = lo; t <= hi; ++t) header_temps.push_back(t);

  std::vector<std::pair<std::string, uint8_t>> directions = {{"", 0}};
  if (swings) {
    directions = {{"swing", 0}};
    for (uint8_t p = 1; p <= positions; ++p)
      directions.push_back({"fixed_" + std::to_string(p), p});
  }

  std::vector<smartir_entry> entries;
  smartir_entry off;
  off.state.power = AC_POWER_OFF;
  off.state.temp = CATCH_ALL_TEMP_INDEX;
  off.key_code = AC_KEY_POWER;
  entries.push_back(off);
  for (const smartir_mode& sm : modes) {
    // The component looks every declared fan and temperature up in every mode, so the full
    // layout files a code under each of them: the press of exactly that state, which is the
    // mode's own fixed or default setting where the binary does not let the state set it. The
    // catch-all layout files only what the mode lets the state set, "-" where that is nothing.
    std::vector<std::pair<std::string, uint32_t>> fans, temps;
    const bool full = layout == smartir_layout::every_lookup;
    for (uint32_t w : full ? header_speeds : sm.speeds) fans.push_back({FAN_NAMES[w], w});
    if (fans.empty()) fans.push_back({"-", AC_WIND_SPEED_AUTO});
    for (uint32_t t : full ? header_temps : sm.temps)
      temps.push_back({std::to_string(t + DEGREES_OF_INDEX_0), t});
    if (temps.empty()) temps.push_back({"-", CATCH_ALL_TEMP_INDEX});
    for (const auto& [fan, speed] : fans) {
      for (const auto& [direction, presses] : directions) {
        for (const auto& [temp, index] : temps) {
          smartir_entry e;
          e.mode = HA_MODE_NAMES[sm.mode];
          e.fan = fan;
          e.swing = direction;
          e.temperature = temp;
          e.state.power = AC_POWER_ON;
          e.state.mode = sm.mode;
          e.state.temp = index;
          e.state.wind_speed = speed;
          e.wind_fix_presses = presses;
          e.key_code = state_key;
          entries.push_back(e);
        }
      }
    }
  }

  // The presses: for each wind-direction position a freshly loaded binary, stepped there with
  // wind-fix presses; the state keys keep the position.
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  for (uint32_t p = 0; p <= uint32_t(swings ? positions : 0); ++p) {
    ctx_ptr pc = open_ac(bytes);
    bool stepped = false;
    for (smartir_entry& e : entries) {
      if (e.wind_fix_presses != p) continue;
      if (!stepped) {
        for (uint32_t i = 0; i < p; ++i) {
          ac_status st = e.state;
          st.change_wind_direction = 1;
          (void)tolvane_decode(pc.get(), AC_KEY_WIND_FIX, ir.data(), &st);
        }
        stepped = true;
      }
      const uint16_t n = tolvane_decode(pc.get(), e.key_code, ir.data(), &e.state);
      if (n == 0)
        fail("the state " + ac_state_name(e.state) + (e.swing.empty() ? "" : " " + e.swing) +
             " yields no durations");
      e.durations.assign(ir.begin(), ir.begin() + n);
    }
  }
  return entries;
}

namespace {

// The name a list of (value, name) pairs gives a value, or `fallback`.
std::string named(const std::vector<std::pair<uint32_t, std::string>>& names, uint32_t value,
                  const std::string& fallback) {
  for (const auto& [v, n] : names)
    if (v == value && !n.empty()) return n;
  return fallback;
}

// `list` with the names of `names` first, in their order, the others after them as they came.
void order_by(std::vector<std::string>& list,
              const std::vector<std::pair<uint32_t, std::string>>& names) {
  std::vector<std::string> out;
  for (const auto& [v, n] : names)
    if (std::find(list.begin(), list.end(), n) != list.end() &&
        std::find(out.begin(), out.end(), n) == out.end())
      out.push_back(n);
  for (const std::string& n : list)
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  list = out;
}

// A list of (value, name) pairs from one member of a card's "learned" object: each name of
// the file with its value's place in `values` (or, for the swing, 0 for "swing" and N for
// "fixed N"); a name of another value, or a second name of one value, is left out.
std::vector<std::pair<uint32_t, std::string>> learned_names(
    const ojson& learned, const char* member, const std::vector<std::string>& values) {
  std::vector<std::pair<uint32_t, std::string>> out;
  if (!learned.is_object() || !learned.contains(member) || !learned[member].is_object()) return out;
  for (const auto& [name, v] : learned[member].items()) {
    if (!v.is_string()) continue;
    const std::string value = v.get<std::string>();
    int64_t index = -1;
    if (values.empty()) {
      if (value == "swing") {
        index = 0;
      } else if (value.rfind("fixed ", 0) == 0 && value.size() > 6 && value.size() <= 9 &&
                 value.find_first_not_of("0123456789", 6) == std::string::npos) {
        index = std::stoi(value.substr(6));
      }
    } else {
      const auto it = std::find(values.begin(), values.end(), value);
      if (it != values.end()) index = it - values.begin();
    }
    if (index < 0 || std::any_of(out.begin(), out.end(),
                                 [&](const auto& p) { return p.first == uint32_t(index); }))
      continue;
    out.emplace_back(uint32_t(index), name);
  }
  return out;
}

}  // namespace

smartir_names learned_smartir_names(const nlohmann::ordered_json& learned) {
  smartir_names n;
  n.modes = learned_names(learned, "modes", {std::begin(MODE_NAMES), std::end(MODE_NAMES)});
  n.fans = learned_names(learned, "fan_modes", {std::begin(FAN_NAMES), std::end(FAN_NAMES)});
  n.swings = learned_names(learned, "swing_modes", {});
  if (learned.is_object() && learned.contains("temperatures") &&
      learned["temperatures"].is_array() && learned["temperatures"].size() == 2 &&
      learned["temperatures"][0].is_number_unsigned() &&
      learned["temperatures"][1].is_number_unsigned())
    n.degrees = {uint32_t(std::min<uint64_t>(learned["temperatures"][0].get<uint64_t>(), 255)),
                 uint32_t(std::min<uint64_t>(learned["temperatures"][1].get<uint64_t>(), 255))};
  return n;
}

std::string export_smartir(const std::vector<uint8_t>& bytes, const smartir_settings& s,
                           const smartir_names& names) {
  std::vector<smartir_entry> entries = smartir_entries(bytes, s.layout, names.degrees);
  // The learned file's own names, where its card gives them.
  for (smartir_entry& e : entries) {
    if (e.mode.empty()) continue;
    e.mode = named(names.modes, e.state.mode, e.mode);
    if (e.fan != "-") e.fan = named(names.fans, e.state.wind_speed, e.fan);
    if (!e.swing.empty()) e.swing = named(names.swings, e.wind_fix_presses, e.swing);
  }
  std::vector<std::string> modes, fans, swings;
  int lo = 99, hi = 0;
  const auto add = [](std::vector<std::string>& list, const std::string& v) {
    if (v != "-" && !v.empty() && std::find(list.begin(), list.end(), v) == list.end())
      list.push_back(v);
  };
  for (const smartir_entry& e : entries) {
    if (e.mode.empty()) continue;
    add(modes, e.mode);
    add(swings, e.swing);
    if (e.temperature != "-") {
      lo = std::min(lo, std::stoi(e.temperature));
      hi = std::max(hi, std::stoi(e.temperature));
    }
  }
  // The fan modes in the decoder's order, whichever mode lists them first.
  for (uint32_t w = 0; w < FAN_NAME_COUNT; ++w)
    for (const smartir_entry& e : entries)
      if (!e.mode.empty() && e.fan != "-" && e.state.wind_speed == w) add(fans, e.fan);
  order_by(modes, names.modes);
  order_by(fans, names.fans);
  order_by(swings, names.swings);
  // The header must name a fan mode and a range even when every mode uses the catch-all.
  if (fans.empty())
    fans.push_back(named(names.fans, AC_WIND_SPEED_AUTO, FAN_NAMES[AC_WIND_SPEED_AUTO]));
  if (lo > hi) {
    lo = DEGREES_OF_INDEX_0;
    hi = DEGREES_OF_INDEX_0 + AC_TEMP_MAX_INDEX;
  }

  ojson doc;
  doc["manufacturer"] = s.manufacturer;
  doc["supportedModels"] = s.supported_models;
  doc["supportedController"] = "Broadlink";
  doc["commandsEncoding"] = "Base64";
  doc["temperatureUnit"] = "C";
  doc["minTemperature"] = lo;
  doc["maxTemperature"] = hi;
  doc["precision"] = 1;
  doc["operationModes"] = modes;
  doc["fanModes"] = fans;
  if (!swings.empty()) doc["swingModes"] = swings;
  ojson commands = ojson::object();
  const conversion conv{38000, s.unit_us};  // a Broadlink code has no carrier of its own
  for (const smartir_entry& e : entries) {
    const std::string code = encode_broadlink(e.durations, conv);
    if (e.mode.empty()) {
      commands["off"] = code;
      continue;
    }
    ojson& by_fan = commands[e.mode][e.fan];
    ojson& by_temp = e.swing.empty() ? by_fan : by_fan[e.swing];
    by_temp[e.temperature] = code;
  }
  doc["commands"] = commands;
  return doc.dump(2) + "\n";
}

}  // namespace cli
