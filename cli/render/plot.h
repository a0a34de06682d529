// The tolvane tool: key presses drawn as SVG waveforms, with labels naming the parts of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/library.h"
#include "model/model.h"

namespace cli {

// What a label names. Lead-ins, symbols, bits, end marks and delay codes sit in the row right
// under the waveform; items (a data byte, a frame byte) in the row below that; repeats below
// those.
enum class label_kind { lead, symbol, bit, end_mark, delay, item, repeat };

// A named stretch of one key press: the elements start_index up to, not including, end_index.
struct label {
  uint32_t start_index = 0;
  uint32_t end_index = 0;
  std::string text;
  label_kind kind = label_kind::bit;
  std::string short_text;  // drawn when text does not fit; empty: nothing is drawn then
};

// One key press: a strip of the picture.
struct plot_strip {
  std::string title;
  std::string note;                 // drawn after the title, before the count and length
  std::vector<uint16_t> durations;  // mark first, then alternating
  std::vector<label> labels;
};

struct plot_style {
  double unit_us = 1;        // microseconds per duration unit (the samples use microseconds)
  double line_width = 1000;  // pixels of time axis in one line
  uint32_t max_lines = 24;   // a strip wraps into at most this many lines
};

// The SVG document for the strips, stacked top to bottom. Every mark is one rectangle of class
// "mark" (a mark that runs over a line break continues in a rectangle of class "mark-cont");
// spaces are the baseline. The time scale is shared by all strips: wide enough that a bit label
// fits in its pair, filling at least one line, and wrapped into lines of line_width pixels.
std::string render_svg(const std::vector<plot_strip>& strips, const plot_style& style = {});

// Labels for one key press of a command-typed binary, from the steps the decoder traced for it
// (each cycle of a direct item, each symbol of a data item, with the elements it touched), named
// from the model's layout and checked against the durations: labels stop where the traced press
// and the durations part.
std::vector<label> label_command_press(const cmd_model& m, uint8_t key_code,
                                       const traced_press& press,
                                       const std::vector<uint16_t>& durations);

// Labels for one key press of a status-typed binary: the lead-in, each frame byte's bits (read
// back from the durations: a pair equal to one's is 1, to zero's is 0), the delay codes, the end
// mark and the repeats, where the library lays them out (t.press_parts). Labels stop where the
// durations leave that layout.
std::vector<label> label_status_press(const ac_timing& t, const std::vector<uint16_t>& durations);

}  // namespace cli
