// The tolvane tool: `tolvane recognize`, from a captured signal back to the key press, and the
// pieces of it that the tests call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/captures.h"
#include "tolvane/tolvane.h"

namespace cli {

// The durations of a list as the raw capture format reads it (read_duration_list), nullopt
// where that refuses it.
std::optional<std::vector<uint32_t>> parse_duration_list(const std::string& text);

// What a subcommand was given to recognise: the list of --durations (one unnamed signal), or
// else the signals of the --capture file (`format`, or found). Throws failure with one sentence
// when the list is not one of durations, or the file cannot be read or is not a capture.
capture_file read_capture_input(const std::optional<std::string>& durations,
                                const std::optional<std::string>& capture,
                                const std::string& format);

// A capture file's durations in microseconds, alternating and starting with a mark: its
// signals (formats/captures.h) one after the other with a long gap between them. The format is
// the given one, or (empty) the first whose reader accepts the text. Throws failure when the
// text is not of the format.
std::vector<uint32_t> read_capture(const std::string& text, const std::string& format,
                                   const std::string& path);

// One binary's recognition of the capture.
struct file_recognition {
  std::string file;
  uint8_t category = 0;
  tolvane_recognition result{};
  std::map<uint8_t, std::string> key_names;  // from the binary's card: shown beside the codes
  // From a catalogue: the remote's folder and the button that sends the best match; empty
  // otherwise.
  std::string remote, button;
};

// One signal of the capture and the binaries that recognise it.
struct signal_recognition {
  std::string name;  // empty for the one signal of --durations or of an unnamed capture
  std::vector<file_recognition> matched;  // best first
  std::vector<std::string> cut;           // binaries whose press the signal starts, then breaks off
};

// A whole run: every signal in capture order, and the signals of the file that were not read.
struct recognition_run {
  bool named = false;  // the capture file names its signals
  std::vector<signal_recognition> signals;
  std::vector<std::string> not_read;
};

// The JSON document of a run: {"results": [...]}, one entry per signal and matching binary,
// best first within a signal; with named signals each entry names its signal, and the names of
// the signals nothing recognises ("unrecognized") and the sentences of those not read
// ("not_read") follow when there are any.
std::string recognition_json(const recognition_run& run);
// The text form: one line per binary, one indented line per recognised press; with named
// signals, a "signal NAME:" line before each signal's binaries, or "signal NAME: no key press
// matches".
std::string recognition_text(const recognition_run& run);

// Orders the matching binaries best first: fewer unmodelled bits, then a smaller deviation.
void sort_best_first(std::vector<file_recognition>& matched);

}  // namespace cli
