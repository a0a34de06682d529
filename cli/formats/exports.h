// The tolvane tool: exports, the files that home-automation users load into their IR senders,
// written from a binary's key presses (docs/exports.md):
//   - a SmartIR climate device file (Home Assistant), every state of an air conditioner as a
//     Broadlink code, laid out from the capabilities of each mode;
//   - a Flipper Zero infrared signals file (.ir) of raw signals;
//   - ESPHome template buttons that send remote_transmitter.transmit_raw codes;
//   - a complete lircd.conf of raw codes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "tolvane/tolvane.h"

namespace cli {

// What every export of presses needs besides the presses.
struct export_settings {
  std::string source;                        // the binary's file name, for the file's comment
  std::string remote_name;                   // lircd's remote name
  uint32_t carrier_hz = 38000;               // the caller settles it (the card or --carrier)
  std::optional<double> duty_cycle_percent;  // the card's, when it gives one
  double unit_us = 1.0;                      // microseconds per duration unit
};

// An air conditioner's state in a signal name: "off", or mode, degrees and wind speed
// ("cool_24C_fan_auto"); a temperature or wind speed that the mode fixes is not named, since
// the press sends the binary's own ("auto_fan_low", "dry_24C").
std::string ac_state_name(const ac_status& st, bool temp_fixed = false, bool fan_fixed = false);

// Signal names for the presses: each press's key_name, with "_2", "_3", ... added to a name
// used before, so that every signal of a file has a name of its own.
std::vector<std::string> unique_names(const std::vector<press>& presses);

// ---- Flipper Zero ----

// The firmware refuses a raw signal of more than 1024 durations (its MAX_TIMINGS_AMOUNT) and a
// carrier outside 10000 to 56000 Hz (INFRARED_MIN_FREQUENCY, INFRARED_MAX_FREQUENCY); the
// export refuses them first, with a sentence, rather than write a file the device rejects.
inline constexpr size_t FLIPPER_RAW_MAX_DURATIONS = 1024;
inline constexpr uint32_t FLIPPER_CARRIER_MIN_HZ = 10000;
inline constexpr uint32_t FLIPPER_CARRIER_MAX_HZ = 56000;
// The duty cycle of a raw signal when the card gives none: the firmware's own default.
inline constexpr double FLIPPER_DEFAULT_DUTY_CYCLE = 0.33;

// "Filetype: IR signals file", "Version: 1", then per press a signal of type raw. Throws
// failure for a signal or a carrier the device refuses.
std::string export_flipper(const std::vector<press>& presses, const export_settings& s);

// ---- ESPHome ----

// A `button:` section with one template button per press, whose on_press action is
// remote_transmitter.transmit_raw with the carrier and the code in signed microseconds
// (+ mark, - space).
std::string export_esphome(const std::vector<press>& presses, const export_settings& s);

// ---- LIRC ----

// A complete lircd.conf: a comment, then one remote block with a raw code per press (the block
// of encode_lirc), with the duty cycle when one is given.
std::string export_lircd(const std::vector<press>& presses, const export_settings& s);

// ---- SmartIR ----

// How the codes are filed. The component looks a code up as
// commands[mode][fan][swing][temperature] for every mode, fan mode, swing mode and temperature
// (minTemperature to maxTemperature) the header declares, and a missing key sends nothing:
// every_lookup files a code at each of those places. catch_all files only the fans and
// temperatures a mode lets the state set, with "-" where it lets none be set, as some forks of
// the component read it; the component itself finds nothing there.
enum class smartir_layout { every_lookup, catch_all };

struct smartir_settings {
  std::string manufacturer;                   // the card's brand
  std::vector<std::string> supported_models;  // the card's model
  double unit_us = 1.0;
  smartir_layout layout = smartir_layout::every_lookup;
};

// The names of the file a binary was learned from, as its card records them: each mode (0 cool
// to 4 dry), wind speed (0 auto to 3 high) and wind-direction position (0 the swing, then the
// fixed ones) with the file's name for it, in the file's order. The header lists them in that
// order and the codes are filed under them; what has no name here keeps the name Home
// Assistant gives it.
struct smartir_names {
  std::vector<std::pair<uint32_t, std::string>> modes, fans, swings;
  std::pair<uint32_t, uint32_t> degrees{0, 0};  // the file's lowest and highest temperature
};

// Where one code of a SmartIR file goes and the state it sends: the mode, fan and swing names
// ("-" for the catch-all), the temperature ("-" likewise), and how to press it.
struct smartir_entry {
  std::string mode, fan, swing, temperature;  // swing empty when the file has no swing level
  ac_status state{};
  uint8_t wind_fix_presses = 0;  // wind-fix presses after loading, before the state key
  uint8_t key_code = AC_KEY_POWER;
  std::vector<uint16_t> durations;
};

// Every code of a SmartIR climate file for the air-conditioner binary `bytes`, in file order:
// "off" (mode empty), then each supported mode, fan, swing and temperature. The header declares
// every wind speed some mode lets the state set (automatic when none does) and the temperatures
// from the lowest to the highest some mode allows (16 to 30 when none does). every_lookup gives
// each mode a code for every one of them, the press of exactly that state; catch_all lists only
// a mode's own settable speeds and allowed temperatures, with "-" where there are none. Swing is
// a level of its own when the remote has fixed wind-direction positions that its state keys
// send: "swing" (the swing position) and "fixed_1", "fixed_2", ... (each reached by that many
// wind-fix presses). Throws failure when the binary does not load or a state yields no
// durations.
// `degrees` widens the header's temperatures to that range (lowest, highest; 0, 0 for none), as
// the file a binary was learned from had them.
std::vector<smartir_entry> smartir_entries(const std::vector<uint8_t>& bytes,
                                           smartir_layout layout = smartir_layout::every_lookup,
                                           std::pair<uint32_t, uint32_t> degrees = {0, 0});

// The SmartIR climate device file of those entries.
// The names a learned binary's card records in its "learned" member ({"modes": {"Cool":
// "cool", ...}, "fan_modes": {"quiet": "low", ...}, "swing_modes": {"on": "swing", "left":
// "fixed 1", ...}, "temperatures": [16, 30]}); none when the card has none.
smartir_names learned_smartir_names(const nlohmann::ordered_json& learned);

std::string export_smartir(const std::vector<uint8_t>& bytes, const smartir_settings& s,
                           const smartir_names& names = {});

}  // namespace cli
