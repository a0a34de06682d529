// The tolvane tool: the one table of the names it gives an air conditioner's settings, in the
// decoder's index order, for every subcommand, document and message that names them.
#pragma once

#include <cstddef>

namespace cli {

// Power table entries: AC_POWER_ON (0), AC_POWER_OFF (1).
inline constexpr const char* POWER_NAMES[] = {"on", "off"};
// Modes: AC_MODE_COOL (0) to AC_MODE_DRY (4).
inline constexpr const char* MODE_NAMES[] = {"cool", "heat", "auto", "fan", "dry"};
// The same modes as Home Assistant names its HVAC modes (SmartIR files).
inline constexpr const char* HA_MODE_NAMES[] = {"cool", "heat", "auto", "fan_only", "dry"};
// Wind speeds: AC_WIND_SPEED_AUTO (0) to AC_WIND_SPEED_HIGH (3).
inline constexpr const char* FAN_NAMES[] = {"auto", "low", "medium", "high"};
// The key functions 1 to 7 (power, mode, temperature up and down, wind speed, swing, wind
// direction fix), as decode's --key names them.
inline constexpr const char* KEY_FUNCTION_NAMES[] = {"power", "mode",  "temp-up", "temp-down",
                                                     "fan",   "swing", "wind-fix"};

// The checksum rule types 1 to 8, as descriptions and the learner's report name them.
inline constexpr const char* CHECKSUM_TYPE_NAMES[] = {"sum_bytes",
                                                      "sum_bytes_inv",
                                                      "sum_nibbles",
                                                      "sum_nibbles_inv",
                                                      "pick_nibbles_to_nibble",
                                                      "pick_nibbles_to_nibble_inv",
                                                      "pick_nibbles_to_byte",
                                                      "pick_nibbles_to_byte_inv"};

inline constexpr size_t MODE_NAME_COUNT = sizeof MODE_NAMES / sizeof MODE_NAMES[0];
inline constexpr size_t FAN_NAME_COUNT = sizeof FAN_NAMES / sizeof FAN_NAMES[0];

}  // namespace cli
