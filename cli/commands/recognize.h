// The tolvane tool: `tolvane recognize`, from a captured signal back to the key press, and the
// pieces of it that the tests call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tolvane/tolvane.h"

namespace cli {

// Integers separated by commas, blanks or line ends; nullopt for anything else, for a value
// above 4294967295, or for no value at all.
std::optional<std::vector<uint32_t>> parse_duration_list(const std::string& text);

// The capture formats: the formats of `tolvane decode` and LIRC's mode2 output.
inline const std::vector<std::string> CAPTURE_FORMATS = {"raw",       "json", "pronto",
                                                         "broadlink", "lirc", "mode2"};

// A capture file's durations in microseconds, alternating and starting with a mark. The format
// is the given one, or (empty) the first whose reader accepts the text. Presses of a JSON
// document or a LIRC block are put one after the other with a long gap between them. Throws
// failure when the text is not of the format.
std::vector<uint32_t> read_capture(const std::string& text, const std::string& format,
                                   const std::string& path);

// One binary's recognition of the capture.
struct file_recognition {
  std::string file;
  uint8_t category = 0;
  tolvane_recognition result{};
  std::map<uint8_t, std::string> key_names;  // from the binary's card: shown beside the codes
};

// The JSON document of a run: {"results": [...]} with the matching binaries, best first.
std::string recognition_json(const std::vector<file_recognition>& matched);
// The text form: one line per binary, one indented line per recognised press.
std::string recognition_text(const std::vector<file_recognition>& matched);

// Orders the matching binaries best first: fewer unmodelled bits, then a smaller deviation.
void sort_best_first(std::vector<file_recognition>& matched);

}  // namespace cli
