// The tolvane tool: what a capture reader gives back. A capture file holds one signal (a list of
// durations, a mode2 dump) or several, each with its name (the buttons of a Flipper Zero file,
// the codes of a SmartIR file); every signal is recognised on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// One captured signal: durations in microseconds, alternating and starting with a mark.
struct capture_signal {
  std::string name;  // the signal's name or key path in its file; empty when the file names none
  std::vector<uint32_t> durations_us;
  uint32_t carrier_hz = 0;  // the carrier the file gives for it (10 to 500 kHz), 0 when none
};

// A reader's answer for one text.
struct capture_read {
  bool ok = false;
  // When not ok: whether the text looks like this format at all (its header, its shape), and
  // the reason it is not read, one sentence without the file's name.
  bool close = false;
  std::string error;
  std::vector<capture_signal> signals;
  // When ok: one sentence for each signal of the file that is not read, naming it.
  std::vector<std::string> not_read;
};

inline capture_read capture_refused(bool close, std::string error) {
  capture_read r;
  r.close = close;
  r.error = std::move(error);
  return r;
}

// The nesting a capture document may have: the deepest real file (a SmartIR file with a swing
// level) nests six levels; a document nested deeper is refused before it is walked.
inline constexpr int CAPTURE_MAX_DEPTH = 16;

}  // namespace cli
