// The tolvane tool: the output formats of `tolvane decode` (raw, JSON, Pronto hex, Broadlink,
// LIRC raw codes), and readers that turn each of them back into durations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolvane/tolvane.h"

namespace cli {

// One key press and what it produced.
struct press {
  uint8_t key_code = 0;
  std::string key_name;             // the name of the code in a LIRC block
  std::optional<ac_status> state;   // the state sent with the press; air conditioners only
  std::vector<uint16_t> durations;  // mark, space, mark, ... in the binary's own unit
  // Where the state's mode fixes the temperature or the wind speed, the binary sends its own
  // value: the JSON state then reads "fixed" for it instead of the state's (power on only).
  bool temp_fixed = false, fan_fixed = false;
};

// How the decoder's durations become microseconds and carrier periods.
struct conversion {
  uint32_t carrier_hz = 38000;
  double unit_us = 1.0;  // microseconds per duration unit
};

// The silence that follows a frame where a format needs one written: 100 ms, longer than the
// repeat spacing of common remotes, so a receiver sees the frame as finished.
inline constexpr uint32_t CONVENTIONAL_GAP_US = 100000;

// The accepted --carrier range, in hertz. Its top keeps the conventional gap within the 16-bit
// period count of a Pronto word.
inline constexpr uint32_t CARRIER_MIN_HZ = 10000;
inline constexpr uint32_t CARRIER_MAX_HZ = 500000;

// ---- Encoders. Each returns its text without a final line feed. A duration that the format
// cannot hold (more than 65535 carrier periods or ticks) throws failure. ----

// The durations as they are: "9000, 4500, 560, ...".
std::string encode_raw(const std::vector<uint16_t>& durations);
// One compact object per press ({"key", "state", "count", "durations"}); several presses make an
// array with one press per line.
std::string encode_json(const std::vector<press>& presses);
// Learned Pronto hex: 0000, the frequency word, the once and repeat burst-pair counts, then the
// durations in carrier periods (everything in the once sequence).
std::string encode_pronto(const std::vector<uint16_t>& durations, const conversion& c);
// The Broadlink IR packet in base64.
std::string encode_broadlink(const std::vector<uint16_t>& durations, const conversion& c);
// A LIRC remote block with one raw code per press; with a duty cycle, its line (LIRC reads a
// whole percentage) follows the frequency.
std::string encode_lirc(const std::string& remote_name, const std::vector<press>& presses,
                        const conversion& c,
                        std::optional<double> duty_cycle_percent = std::nullopt);

// ---- Pieces of the encodings ----

// round(1000000 / (carrier_hz * 0.241246)): the Pronto word whose unit is one carrier period.
uint16_t pronto_frequency_word(uint32_t carrier_hz);
// A duration in carrier periods, rounded, at least 1; throws failure above 65535.
uint16_t pronto_periods(double duration_us, uint32_t carrier_hz);
// A duration in Broadlink ticks of 269/8192 ms, rounded, at least 1; throws failure above 65535.
uint16_t broadlink_ticks(double duration_us);
// A tick count as a time.
double broadlink_ticks_to_us(uint32_t ticks);
// A LIRC remote or code name: characters other than letters, digits, '_', '-' and '.' become '_'.
std::string lirc_name(const std::string& text);

std::string base64_encode(const std::vector<uint8_t>& bytes);
// Standard alphabet with '=' padding; nullopt for anything else.
std::optional<std::vector<uint8_t>> base64_decode(const std::string& text);

// ---- Readers, strict: nullopt when the text is not exactly what the format allows ----

std::optional<std::vector<uint16_t>> decode_raw(const std::string& line);
// The durations of every press (an object is one press, an array several); count must match.
std::optional<std::vector<std::vector<uint16_t>>> decode_json(const std::string& text);

struct pronto_code {
  uint16_t frequency_word = 0;
  std::vector<uint16_t> once, repeat;  // durations in carrier periods
};
std::optional<pronto_code> decode_pronto(const std::string& text);

struct broadlink_packet {
  uint8_t repeat = 0;
  std::vector<uint32_t> ticks;  // the durations
  size_t size = 0;              // bytes in the packet, padding included
};
// Checks the IR type byte, the length field, the terminator and the zero padding.
std::optional<broadlink_packet> decode_broadlink(const std::string& text);

struct lirc_code {
  std::string name;
  std::vector<uint32_t> durations_us;
};
struct lirc_remote {
  std::string name, flags;
  uint32_t eps = 0, aeps = 0, frequency = 0, gap = 0;
  std::vector<lirc_code> codes;
};
// Reads the remote blocks of a lircd.conf whose codes are raw codes, through the one lircd.conf
// reader (lirc/lircd_conf.h): the header may hold any parameter LIRC knows (only name and flags
// are needed; frequency, gap, eps and aeps are read when given), and each code must have an odd
// number of durations. nullopt with `error` ("line N: ...", one sentence) for anything else.
std::optional<std::vector<lirc_remote>> read_lirc_remotes(const std::string& text,
                                                          std::string& error);
// The one remote of such a file; nullopt when it holds another number of remotes.
std::optional<lirc_remote> decode_lirc(const std::string& text);

}  // namespace cli
