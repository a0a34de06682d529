// The tolvane tool: learning an air-conditioner binary from a table of learned codes, one code
// per state (a SmartIR climate file, or captures labelled with their states).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formats/card.h"

namespace cli {

// One learned code and the state it was learned for. The names are the file's own; an "off"
// code has no mode, fan, swing or temperature.
struct ac_table_code {
  std::string path;  // the key path in its file ("cool/low/24", "off")
  bool off = false;
  std::string mode, fan, swing, temperature;  // empty where the table has no such level
  std::vector<uint32_t> durations_us;
};

// A table of learned codes with the names its file gives: the modes, fan and swing names in
// the file's order (they become the binary's modes, wind speeds and wind-direction positions).
struct ac_table {
  std::string file;  // the input's name, for sentences
  std::string manufacturer;
  std::vector<std::string> models;
  std::vector<std::string> modes, fans, swings;
  int min_temperature = 0, max_temperature = 0;  // the range the file declares; 0 where none
  std::vector<ac_table_code> codes;
  std::vector<std::string> not_read;  // one sentence per code that could not be read
};

// Reads a SmartIR climate file. Returns false with one sentence in `error` (naming the file)
// when it is not JSON, nested too deep, not a climate file or yields no code; a code that
// cannot be read (not base64, not a Broadlink packet, a length that lies) is left out with a
// sentence naming its key path in not_read.
bool read_smartir_table(const std::string& text, const std::string& file, ac_table& out,
                        std::string& error);

// Reads a JSON list of captures labelled with their states, each
// {"state": {"power", "mode", "temp", "fan", "swing"}, "durations": [...]} with the state's
// names as `tolvane decode --format json` writes them (swing is any name, in the order of first
// use). The same refusals as read_smartir_table.
bool read_capture_table(const std::string& text, const std::string& file, ac_table& out,
                        std::string& error);

// What learning gives: the description it made (compiled by the description compiler), the
// binary and its card, and the report. `learned` is false when nothing could be learned, and
// then binary is empty and error says why in one sentence naming the file.
struct ac_learned {  // NOLINT(bugprone-exception-escape)
  bool learned = false;
  std::string error;
  nlohmann::ordered_json description;
  std::vector<uint8_t> binary;
  remote_card card;
  nlohmann::ordered_json report;
};

// Demodulates every code of the table, finds the majority layout, the settings' fields, the
// power-off frame, the mode limits and the checksum rules, compiles the binary and verifies
// every code against it through the library. Bounded whatever the table holds: at most
// AC_LEARN_MAX_CODES codes are used and the checksum search is capped.
ac_learned learn_ac(const ac_table& table, size_t input_bytes);

inline constexpr size_t AC_LEARN_MAX_CODES = 4096;

// How many codes of a table a binary sends exactly as the table holds them, each pressed for
// its state as learn_ac presses it (for a binary learned from other codes of the same file).
size_t ac_codes_reproduced(const ac_table& table, const std::vector<uint8_t>& binary);

// The report as text, one fact a line.
std::string ac_report_text(const nlohmann::ordered_json& report);

}  // namespace cli
