// The tolvane tool: SmartIR climate files read as tables of learned codes with their states.
#include <algorithm>

#include "formats/json_capture.h"
#include "formats/smartir_read.h"
#include "learn/ac_learn.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// Takes the strings of an array member in the file's order and skips entries of other types. A
// member that is missing or not an array gives an empty list, which read_smartir_table takes as
// "the file has no such level".
std::vector<std::string> names_of(const json& doc, const char* member) {
  std::vector<std::string> out;
  // contains() has to come first: on a const json, operator[] with a missing key is undefined
  // behaviour.
  if (!doc.contains(member) || !doc[member].is_array()) return out;
  for (const json& v : doc[member])
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Starts with one empty part, so the result is never empty: "off" gives one part, "cool/low/24"
// three, and "cool//24" three with an empty middle one.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out(1);
  for (char ch : path) {
    if (ch == '/') {
      out.emplace_back();
    } else {
      out.back() += ch;
    }
  }
  return out;
}

bool listed(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

// Parses the text here for the name lists and the range, and hands the same text to read_smartir
// for the codes. Each code's key path is then matched from left to right against those lists to
// find its state. `out` is reset first, so nothing of an earlier table survives, even on failure.
bool read_smartir_table(const std::string& text, const std::string& file, ac_table& out,
                        std::string& error) {
  out = ac_table{};
  out.file = file;
  std::string why;
  const std::optional<json> doc = read_capture_json(text, why, repeated_members::last_wins);
  if (!doc) {
    error = file + ": " + why;
    return false;
  }
  if (!doc->is_object() || !doc->contains("commands") || !doc->contains("operationModes")) {
    error = file + ": it is not a SmartIR climate file (it has no \"operationModes\" and " +
            "\"commands\")";
    return false;
  }
  const capture_read codes = read_smartir(text);
  if (!codes.ok) {
    error = file + ": " + codes.error;
    return false;
  }
  if (doc->contains("manufacturer") && (*doc)["manufacturer"].is_string())
    out.manufacturer = (*doc)["manufacturer"].get<std::string>();
  out.models = names_of(*doc, "supportedModels");
  // The declared range in whole degrees Celsius (a file in Fahrenheit declares none here).
  const bool fahrenheit = doc->contains("temperatureUnit") && (*doc)["temperatureUnit"] == "F";
  for (const auto& [member, into] :
       {std::pair<const char*, int*>{"minTemperature", &out.min_temperature},
        std::pair<const char*, int*>{"maxTemperature", &out.max_temperature}})
    if (!fahrenheit && doc->contains(member) && (*doc)[member].is_number()) {
      // The range is checked on the double, before the cast, because converting a double that does
      // not fit an int is undefined. 16.5 becomes 16; 120 is ignored and leaves 0, which means no
      // declared limit.
      const double d = (*doc)[member].get<double>();
      if (d >= 0 && d <= 99) *into = int(d);
    }
  // These lists must be filled before the loop over the signals, which tells a path's levels apart
  // by looking its parts up in them.
  out.modes = names_of(*doc, "operationModes");
  out.fans = names_of(*doc, "fanModes");
  out.swings = names_of(*doc, "swingModes");
  for (const std::string& s : codes.not_read) {
    std::string sentence = file;
    sentence += ": ";
    sentence += s;
    out.not_read.push_back(std::move(sentence));
  }
  for (const capture_signal& s : codes.signals) {
    ac_table_code c;
    c.path = s.name;
    c.durations_us = s.durations_us;
    const std::vector<std::string> parts = split_path(s.name);
    // Index of the first path part not yet given to a level; a path is accepted only when this
    // reaches its end.
    size_t at = 0;
    if (parts.size() == 1 && (parts[0] == "off" || parts[0] == "on")) {
      c.off = parts[0] == "off";
      if (!c.off) {
        out.not_read.push_back(file +
                               ": key path on: an \"on\" code is not learned (every other "
                               "code turns the unit on)");
        continue;
      }
    } else {
      if (at < parts.size() && listed(out.modes, parts[at])) c.mode = parts[at++];
      // "-" stands for every fan or swing of a mode that has no choice of them.
      const auto level = [&](const std::vector<std::string>& names, std::string& into) {
        // A part that matches no name is not consumed, so the level stays empty and the next one
        // tries the same part. With fans {low} and no swings, "cool/low/24" gives fan low and
        // temperature 24, while "cool/24" gives no fan and temperature 24. A "-" counts only when
        // another part follows it.
        if (at < parts.size() && !names.empty() &&
            (listed(names, parts[at]) || (parts[at] == "-" && at + 1 < parts.size())))
          into = parts[at++];
      };
      level(out.fans, c.fan);
      level(out.swings, c.swing);
      // Exactly one part left over is the temperature, taken as text without checking that it is a
      // number. With two or more left, `at` stays short of the end and the path is refused below.
      if (at + 1 == parts.size()) c.temperature = parts[at++];
      if (c.mode.empty() || at != parts.size()) {
        out.not_read.push_back(file + ": key path " + s.name +
                               ": it does not name a mode, fan, swing and temperature of the "
                               "file's lists");
        continue;
      }
    }
    // Only accepted codes count towards the limit, and the sentence is written once because the
    // loop ends here.
    if (out.codes.size() >= AC_LEARN_MAX_CODES) {
      out.not_read.push_back(file + ": key path " + s.name + ": the table holds more than " +
                             std::to_string(AC_LEARN_MAX_CODES) + " codes; the rest are left out");
      break;
    }
    out.codes.push_back(std::move(c));
  }
  if (out.codes.empty()) {
    error = file + ": no code of it names a state" +
            (out.not_read.empty() ? std::string() : "; the first: " + out.not_read.front());
    return false;
  }
  return true;
}

// Builds the same kind of table without declared lists: modes and swings are collected as captures
// name them, so the order of the captures decides their positions. The temperature range stays 0,
// as none is declared.
bool read_capture_table(const std::string& text, const std::string& file, ac_table& out,
                        std::string& error) {
  out = ac_table{};
  out.file = file;
  std::string why;
  const std::optional<json> doc = read_capture_json(text, why);
  if (!doc) {
    error = file + ": " + why;
    return false;
  }
  if (!doc->is_array()) {
    error = file + ": it is not a list of captures with their states";
    return false;
  }
  // The binary's own names: the wind speeds keep their places whichever the captures use.
  out.fans = {"auto", "low", "medium", "high"};
  for (size_t i = 0; i < doc->size(); ++i) {
    const json& p = (*doc)[i];
    const std::string at = file + ": capture " + std::to_string(i + 1);
    if (!p.is_object() || !p.contains("state") || !p["state"].is_object() ||
        !p.contains("durations") || !p["durations"].is_array()) {
      out.not_read.push_back(at + ": it is not an object with a \"state\" and \"durations\"");
      continue;
    }
    const json& st = p["state"];
    // A missing name and one that is not a string both come back empty.
    const auto text_of = [&](const char* k) {
      return st.contains(k) && st[k].is_string() ? st[k].get<std::string>() : std::string();
    };
    ac_table_code c;
    // Only the exact text "off" makes an off code; a state without "power" counts as on and must
    // name a mode.
    c.off = text_of("power") == "off";
    if (!c.off) {
      c.mode = text_of("mode");
      c.fan = text_of("fan");
      c.swing = text_of("swing");
      // A negative or fractional temperature fails this test and leaves the field empty, but the
      // capture is still kept.
      if (st.contains("temp") && st["temp"].is_number_unsigned())
        c.temperature = std::to_string(st["temp"].get<uint64_t>());
      if (c.mode.empty()) {
        out.not_read.push_back(at + ": its state names no mode");
        continue;
      }
      if (!listed(out.modes, c.mode)) out.modes.push_back(c.mode);
      if (!c.swing.empty() && !listed(out.swings, c.swing)) out.swings.push_back(c.swing);
    }
    bool ok = true;
    for (const json& d : p["durations"]) {
      // The type test guards the get, and the limit guards the narrowing below: 4294967296 would
      // otherwise wrap to 0.
      if (!d.is_number_unsigned() || d.get<uint64_t>() > 0xFFFFFFFFull) {
        ok = false;
        break;
      }
      c.durations_us.push_back(uint32_t(d.get<uint64_t>()));
    }
    if (!ok || c.durations_us.empty()) {
      out.not_read.push_back(at + ": its durations are not a list of whole microseconds");
      continue;
    }
    // Captures have no key path, so one is made in the style of a climate file: "cool/low/24", or
    // with a swing named "wide", "cool/low/wide/24".
    c.path =
        c.off ? "off"
              : c.mode + "/" + c.fan + (c.swing.empty() ? "" : "/" + c.swing) + "/" + c.temperature;
    if (out.codes.size() >= AC_LEARN_MAX_CODES) break;
    out.codes.push_back(std::move(c));
  }
  if (out.codes.empty()) {
    error = file + ": no capture of it has a state and durations" +
            (out.not_read.empty() ? std::string() : "; the first: " + out.not_read.front());
    return false;
  }
  return true;
}

}  // namespace cli
