// The tolvane tool: the capture readers, by format name, and reading a capture file with or
// without its format given.
#pragma once

#include <string>
#include <vector>

#include "formats/capture.h"

namespace cli {

// The capture formats: those of `tolvane decode` (raw, json, pronto, broadlink, lirc), LIRC's
// mode2 output, Flipper Zero .ir files, SmartIR climate files and Home Assistant's store of
// learned Broadlink codes.
inline const std::vector<std::string> CAPTURE_FORMATS = {
    "raw", "json", "pronto", "broadlink", "lirc", "mode2", "flipper", "smartir", "ha-broadlink"};

// The order in which the readers are tried when no format is given: the formats with a header
// of their own first, then the JSON shapes from the most particular, then the plain lists.
inline const std::vector<std::string> CAPTURE_DETECTION_ORDER = {
    "mode2", "flipper", "smartir", "ha-broadlink", "json", "lirc", "pronto", "raw", "broadlink"};

// A list of durations, the raw format: whole numbers of microseconds (at most 4294967295)
// separated by commas, blanks or line ends, at least one, and a number on each side of every
// comma. False with `error`, one sentence ("line N: ..." where the list goes wrong, or "it holds
// no duration"), and `out` holding the durations read before that place.
bool read_duration_list(const std::string& text, std::vector<uint32_t>& out, std::string& error);

// The text read as `format` (one of CAPTURE_FORMATS).
capture_read read_capture_as(const std::string& text, const std::string& format);

// A capture file read: by the given format, or (empty) by the first reader of
// CAPTURE_DETECTION_ORDER that accepts it.
struct capture_file {
  std::string format;
  std::vector<capture_signal> signals;
  std::vector<std::string> not_read;  // one sentence per signal left out, naming it
};

// Throws failure with one sentence naming `path` when the text is not a capture of the format,
// or, without one, of any: the sentence then gives the reason of every reader to which the
// text looked like its format, or when none did, how the text starts.
capture_file read_capture_file(const std::string& text, const std::string& format,
                               const std::string& path);

}  // namespace cli
