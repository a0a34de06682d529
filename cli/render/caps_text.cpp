// The tolvane tool: the readable form of an air conditioner's capabilities, printed from the caps
// document.
#include "render/caps_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// The separator goes in only once `out` holds text, so one word comes back unchanged and an empty
// list gives an empty string.
std::string join(const std::vector<std::string>& words, const char* between) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// The readable form: one line per mode, then the swing and the solo keys.
}  // namespace

// Each key read below must be in the document: `doc` is const, so `operator[]` cannot add a
// missing member, and a `get` on a value of another type throws.
std::string caps_table(const nlohmann::ordered_json& doc) {
  std::string out;
  char line[160];
  (void)std::snprintf(line, sizeof line, "%-6s %-10s %-23s %s\n", "mode", "supported",
                      "wind speeds", "temperature");
  out += line;
  for (const json& m : doc["modes"]) {
    std::vector<std::string> speeds;
    for (const json& w : m["wind_speeds"]) speeds.push_back(w["name"].get<std::string>());
    // A fixed speed wins over the list, so "none allowed" means that the speed can be set but the
    // list is empty.
    const std::string speed_text = m["speed_fixed"].get<bool>() ? "fixed"
                                   : speeds.empty()             ? "none allowed"
                                                                : join(speeds, " ");
    const json& t = m["temperature"];
    std::string temp_text;
    // The order matters: `min_c` and `max_c` are read as numbers only after the fixed case and the
    // null case are ruled out, because `get<int>` throws on null.
    if (t["fixed"].get<bool>()) {
      temp_text = "fixed";
    } else if (t["min_c"].is_null()) {
      temp_text = "none allowed";
    } else {
      temp_text = std::to_string(t["min_c"].get<int>()) + "-" +
                  std::to_string(t["max_c"].get<int>()) + " C";
      // Banned degrees are exceptions inside the printed range: 16 to 30 with 17 and 18 banned
      // gives "16-30 C, not 17 18".
      std::vector<std::string> banned;
      for (const json& b : t["banned_c"]) banned.push_back(std::to_string(b.get<int>()));
      if (!banned.empty()) temp_text += ", not " + join(banned, " ");
    }
    (void)std::snprintf(
        line, sizeof line, "%-6s %-10s %-23s %s\n", m["mode"].get<std::string>().c_str(),
        m["supported"].get<bool>() ? "yes" : "no", speed_text.c_str(), temp_text.c_str());
    out += line;
  }
  const json& s = doc["swing"];
  out += "swing: " + s["type_name"].get<std::string>() + " (type " +
         std::to_string(s["type"].get<int>()) + "), " +
         std::to_string(s["wind_direction_positions"].get<int>()) +
         " fixed wind-direction positions\n";
  std::vector<std::string> solo;
  // One solo function can sit on several keys, so its codes are joined first and the function is
  // then one word of the outer list, as in "name (key 3, 4)".
  for (const json& k : doc["solo_keys"]) {
    std::vector<std::string> codes;
    for (const json& c : k["key_codes"]) codes.push_back(std::to_string(c.get<int>()));
    solo.push_back(k["function"].get<std::string>() + " (key " + join(codes, ", ") + ")");
  }
  out += "solo keys: " + (solo.empty() ? std::string("none") : join(solo, ", ")) + "\n";
  return out;
}

}  // namespace cli
