// Recognition: a captured signal back to the key press that sends it, by inverting what the
// loaded binary describes. Internal pieces shared by the command-typed and the air-conditioner
// recognisers.
#pragma once

#include <cstdint>

#include "session.h"

// The largest mark excess that is estimated and removed, either way.
inline constexpr int32_t RECOGNIZE_EXCESS_MAX_US = 400;

// How a capture is compared with the binary: the tolerance, the binary's time unit and the mark
// excess removed from the capture.
struct match_rules {
  uint32_t absolute_us;
  uint32_t relative_pct;
  uint32_t unit_ns;
  int32_t excess_us;
};

// A binary duration in microseconds.
[[nodiscard]] inline uint64_t expected_us(const match_rules& r, uint32_t binary_units) {
  if (r.unit_ns == 1000) return binary_units;  // most binaries speak microseconds
  return (uint64_t(binary_units) * r.unit_ns + 500) / 1000;
}

// The captured duration at index i of a frame (even: a mark) with the mark excess removed.
[[nodiscard]] inline int64_t corrected_us(const match_rules& r, uint32_t captured, uint32_t i) {
  return i % 2 == 0 ? int64_t(captured) - r.excess_us : int64_t(captured) + r.excess_us;
}

// The distance of a corrected captured duration from an expected one (µs), and whether that
// distance is within the tolerance.
struct duration_fit {
  bool ok;
  uint32_t deviation;
};
[[nodiscard]] inline duration_fit fit_duration(const match_rules& r, int64_t corrected,
                                               uint64_t expected) {
  const int64_t d = corrected - int64_t(expected);
  const uint64_t dev = uint64_t(d < 0 ? -d : d);
  const uint64_t rel = expected * r.relative_pct / 100;
  const uint64_t tol = rel > r.absolute_us ? rel : r.absolute_us;
  return duration_fit{dev <= tol, dev > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(dev)};
}

// A captured duration at index i of a frame against an expected one: with the mark excess
// removed, else as captured. Learning devices lengthen marks without shortening every space
// alike (and round every duration to their own tick), so a duration that fits either way fits.
[[nodiscard]] inline duration_fit fit_captured(const match_rules& r, uint32_t captured, uint32_t i,
                                               uint64_t expected) {
  const duration_fit a = fit_duration(r, corrected_us(r, captured, i), expected);
  if (a.ok || r.excess_us == 0) return a;
  const duration_fit b = fit_duration(r, int64_t(captured), expected);
  return b.ok ? b : a;
}

// The largest space that still matches an expected space of d binary units: any space longer
// than this, for the longest space a press holds, separates frames.
[[nodiscard]] inline uint64_t longest_match_us(const match_rules& r, uint32_t binary_units) {
  const uint64_t e = expected_us(r, binary_units);
  const uint64_t rel = e * r.relative_pct / 100;
  return e + (rel > r.absolute_us ? rel : r.absolute_us);
}

// A small set of distinct mark durations (binary units) that a binary sends, for estimating the
// mark excess. Values beyond its room are left out.
struct mark_set {
  static constexpr uint32_t ROOM = 64;
  uint32_t count;
  uint32_t value[ROOM];
  void add(uint32_t v) {
    for (uint32_t i = 0; i < count; ++i)
      if (value[i] == v) return;
    if (count < ROOM) value[count++] = v;
  }
};

// The capture's frames: [start, end) element ranges, each starting with a mark and ending with
// a mark (the space after it is the gap). Frames are found one at a time, so a capture of any
// length is walked without storing them.
struct frame_cursor {
  const uint32_t* d;
  uint32_t count;
  uint32_t pos;
  uint64_t gap_us;  // a space longer than this separates frames
};
// The next frame, or false at the end of the capture.
[[nodiscard]] bool next_frame(frame_cursor& c, uint32_t& start, uint32_t& end);

// Estimates the mark excess of a frame: the median distance of its marks from the nearest mark
// duration the binary sends, within RECOGNIZE_EXCESS_MAX_US.
[[nodiscard]] int32_t estimate_mark_excess(const match_rules& r, const mark_set& marks,
                                           const uint32_t* d, uint32_t count);

// A frame is cut when it agrees with a press for at least this many durations and then stops:
// a stray mark or two of noise is no cut press.
inline constexpr uint32_t CUT_MIN_DURATIONS = 4;

// What one frame of the capture is, as either recogniser sees it.
enum frame_verdict : uint8_t { FRAME_NO_MATCH = 0, FRAME_MATCH = 1, FRAME_CUT = 2 };

// One frame's recognition, before equal neighbours are merged into one press.
struct frame_result {
  frame_verdict verdict;
  tolvane_match match;  // with FRAME_MATCH; frames, first_frame are filled by the merger
};

// Merges one frame's result into the recognition: equal presses in a row become one match. The
// mark excess reported is that of the first frame recognised (of the first frame until then).
void record_frame(tolvane_recognition& out, const frame_result& f, uint32_t frame_index,
                  int32_t excess_us, bool& last_was_match);

// ---- the recognisers: fill out (cleared by the caller, its kind set) ----
// Command-typed: s holds a loaded command-typed binary.
void recognize_cmd(const dec_session& s, const uint32_t* d, uint32_t count, match_rules rules,
                   tolvane_recognition& out);
// Air conditioner: s holds a loaded status-typed binary.
void recognize_ac(const dec_session& s, const uint32_t* d, uint32_t count, match_rules rules,
                  tolvane_recognition& out);

// The whole recognition on a session (the public entry points pass theirs).
uint8_t session_recognize(const dec_session& s, const uint32_t* durations, uint32_t count,
                          const tolvane_tolerance* tolerance, tolvane_recognition* out);
