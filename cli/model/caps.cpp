// The tolvane tool: an air conditioner's capabilities, as the library's queries answer them, in one
// JSON document (described by docs/caps.schema.json).
#include "model/caps.h"

#include <string>
#include <vector>

#include "formats/names.h"
#include "support/failure.h"

namespace cli {

namespace {

// Keys stay in the order they are written, so that the document reads top-down.
using json = nlohmann::ordered_json;

constexpr uint8_t MODE_COUNT = 5;
constexpr uint8_t SPEED_COUNT = 4;
constexpr uint8_t NO_INDEX = 0xFF;  // a temperature answer without an index
constexpr int DEGREES_OF_INDEX_0 = 16;

// The swing type codes of the swing query.
const char* swing_type_name(uint8_t code) {
  switch (code) {
    case 0:
      return "none";  // the binary says the unit has no swing
    case 2:
      return "single";  // one position; the wind-fix key does not step
    case 3:
      return "stepped";  // a swing position and fixed positions the wind-fix key steps through
    default:
      return "other";
  }
}

// The key functions (bit f - 1 of the solo mask is function f) and the key codes that press them,
// named as --key names their keys (KEY_FUNCTION_NAMES).
struct key_function {
  uint8_t id;
  std::vector<int> key_codes;
};
const key_function KEY_FUNCTIONS[] = {
    {1, {AC_KEY_POWER}},
    {2, {AC_KEY_MODE}},
    {3, {AC_KEY_TEMP_UP, AC_KEY_TEMP_UP_ALT}},
    {4, {AC_KEY_TEMP_DOWN, AC_KEY_TEMP_DOWN_ALT}},
    {5, {AC_KEY_WIND_SPEED}},
    {6, {AC_KEY_SWING}},
    {7, {AC_KEY_WIND_FIX}},
};

// The queries answer once a status-typed binary is loaded; a refusal then is a fault of ours.
void check(uint8_t result, const char* what) {
  if (result != 0) fail(std::string("the decoder refused the ") + what + " query");
}

json temperature_of(tolvane_ctx* ctx, uint8_t mode, const tolvane_mode_limits& limits) {
  uint8_t lo = NO_INDEX;
  uint8_t hi = NO_INDEX;
  check(tolvane_ac_temperature_range(ctx, mode, &lo, &hi), "temperature range");
  json t = {{"fixed", limits.temp_fixed == 1}, {"min_c", nullptr}, {"max_c", nullptr}};
  json banned = json::array();
  if (lo != NO_INDEX && hi != NO_INDEX && lo <= hi) {
    t["min_c"] = lo + DEGREES_OF_INDEX_0;
    t["max_c"] = hi + DEGREES_OF_INDEX_0;
    // The range gives its ends only; a temperature between them can still be banned by the
    // mode's limits or be missing from the binary's temperature tables.
    for (int i = lo; i <= hi; ++i) {
      if ((limits.allowed_temps & (1u << i)) == 0) banned.push_back(i + DEGREES_OF_INDEX_0);
    }
  }
  t["banned_c"] = banned;
  return t;
}

json mode_of(tolvane_ctx* ctx, uint8_t mode, uint8_t supported_modes) {
  tolvane_mode_limits limits{};
  check(tolvane_ac_mode_limits(ctx, mode, &limits), "mode limits");
  uint8_t speeds = 0;
  check(tolvane_ac_supported_wind_speeds(ctx, mode, &speeds), "wind speeds");
  json speed_list = json::array();
  for (uint8_t w = 0; w < SPEED_COUNT; ++w) {
    if ((speeds >> w) & 1u) speed_list.push_back({{"index", w}, {"name", FAN_NAMES[w]}});
  }
  return {{"mode", MODE_NAMES[mode]},
          {"index", mode},
          {"supported", ((supported_modes >> mode) & 1u) != 0},
          {"wind_speeds", speed_list},
          {"speed_fixed", limits.speed_fixed == 1},
          {"temperature", temperature_of(ctx, mode, limits)}};
}

// The whole document, from the loaded binary's queries.
}  // namespace

json caps_document(tolvane_ctx* ctx) {
  uint8_t supported = 0;
  check(tolvane_ac_supported_modes(ctx, &supported), "supported modes");
  json modes = json::array();
  for (uint8_t m = 0; m < MODE_COUNT; ++m) modes.push_back(mode_of(ctx, m, supported));

  uint8_t swing = 0;
  check(tolvane_ac_supported_swing(ctx, 0, &swing), "swing");  // the same answer for every mode
  uint8_t positions = 0;
  check(tolvane_ac_supported_wind_direction(ctx, &positions), "wind direction");
  // The query answers 255 for a binary with no wind-direction positions at all (not even the
  // swing one): there is then no fixed position either.
  if (positions == 0xFF) positions = 0;

  uint8_t solo = 0;
  check(tolvane_ac_solo_functions(ctx, &solo), "solo functions");
  json solo_keys = json::array();
  for (const key_function& k : KEY_FUNCTIONS) {
    if ((solo >> (k.id - 1)) & 1u)
      solo_keys.push_back({{"function", KEY_FUNCTION_NAMES[k.id - 1]},
                           {"function_id", k.id},
                           {"key_codes", k.key_codes}});
  }
  return {{"category", REMOTE_CATEGORY_AC},
          {"modes", modes},
          {"swing",
           {{"type", swing},
            {"type_name", swing_type_name(swing)},
            {"wind_direction_positions", positions}}},
          {"solo_keys", solo_keys}};
}

}  // namespace cli
