// Recognition: the capture's frames, the mark excess, and the merging of equal frames into presses.
#include "recognize.h"

#include <cstring>

namespace {

// Histogram of mark excesses: 8 µs bins over -RECOGNIZE_EXCESS_MAX_US .. +RECOGNIZE_EXCESS_MAX_US.
constexpr int32_t EXCESS_BIN_US = 8;
constexpr uint32_t EXCESS_BINS = 2 * RECOGNIZE_EXCESS_MAX_US / EXCESS_BIN_US + 1;

constexpr tolvane_tolerance DEFAULT_TOLERANCE = {100, 30, 1000};

[[nodiscard]] bool same_press(const tolvane_match& a, const tolvane_match& b) {
  return a.key_count == b.key_count && std::memcmp(a.keys, b.keys, a.key_count) == 0 &&
         a.toggle == b.toggle && a.function == b.function && a.power == b.power &&
         a.mode == b.mode && a.temp == b.temp && a.wind_speed == b.wind_speed &&
         a.swing == b.swing && a.wind_position == b.wind_position &&
         a.unmodelled_bits == b.unmodelled_bits;
}

}  // namespace

// A frame runs from a mark to the last mark before a space longer than gap_us, or to the end of
// the capture (a final space is the gap after it). A leading mark of 0 stands for a capture that
// starts with a space and is no frame.
bool next_frame(frame_cursor& c, uint32_t& start, uint32_t& end) {
  while (c.pos < c.count) {
    const uint32_t s = c.pos;
    uint32_t i = s + 1;  // the space after the mark at s
    while (i < c.count && uint64_t(c.d[i]) <= c.gap_us) i += 2;
    const uint32_t e = i < c.count ? i : (c.count - s) % 2 == 0 ? c.count - 1 : c.count;
    c.pos = i < c.count ? i + 1 : c.count;
    if (e - s == 1 && c.d[s] == 0) continue;
    start = s;
    end = e;
    return true;
  }
  return false;
}

int32_t estimate_mark_excess(const match_rules& r, const mark_set& marks, const uint32_t* d,
                             uint32_t count) {
  if (marks.count == 0) return 0;
  uint64_t expected[mark_set::ROOM];
  for (uint32_t k = 0; k < marks.count; ++k) expected[k] = expected_us(r, marks.value[k]);
  uint32_t bins[EXCESS_BINS] = {};
  int64_t sums[EXCESS_BINS] = {};
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; i += 2) {
    const int64_t c = d[i];
    int64_t best = 0;
    bool found = false;
    for (uint32_t k = 0; k < marks.count; ++k) {
      const int64_t diff = c - int64_t(expected[k]);
      if (!found || (diff < 0 ? -diff : diff) < (best < 0 ? -best : best)) {
        best = diff;
        found = true;
      }
    }
    if (best < -RECOGNIZE_EXCESS_MAX_US || best > RECOGNIZE_EXCESS_MAX_US) continue;
    const uint32_t bin = uint32_t((best + RECOGNIZE_EXCESS_MAX_US) / EXCESS_BIN_US);
    ++bins[bin];
    sums[bin] += best;
    ++total;
  }
  if (total == 0) return 0;
  // The bin that holds the median; its mean is the estimate.
  uint32_t seen = 0;
  for (uint32_t b = 0; b < EXCESS_BINS; ++b) {
    seen += bins[b];
    if (2 * seen >= total) return int32_t(sums[b] / int64_t(bins[b]));
  }
  return 0;
}

void record_frame(tolvane_recognition& out, const frame_result& f, uint32_t frame_index,
                  int32_t excess_us, bool& last_was_match) {
  if (f.verdict == FRAME_CUT) ++out.cut_frames;
  if (f.verdict != FRAME_MATCH) {
    last_was_match = false;
    return;
  }
  if (out.match_count == 0 && out.more_matches == 0) out.mark_excess_us = excess_us;
  if (last_was_match && out.more_matches == 0 && out.match_count != 0) {
    tolvane_match& last = out.matches[out.match_count - 1];
    if (same_press(last, f.match)) {
      if (frame_index != last.first_frame + last.frames - 1 && last.frames < 0xFFFF) ++last.frames;
      const uint32_t copies = uint32_t(last.copies) + f.match.copies;
      last.copies = uint16_t(copies < 0xFFFF ? copies : 0xFFFF);
      if (f.match.max_deviation_us > last.max_deviation_us)
        last.max_deviation_us = f.match.max_deviation_us;
      return;
    }
  }
  last_was_match = true;
  if (out.match_count >= TOLVANE_RECOGNIZE_MAX_MATCHES) {
    ++out.more_matches;
    return;
  }
  tolvane_match& m = out.matches[out.match_count++];
  m = f.match;
  m.frames = 1;
  m.first_frame = frame_index;
}

uint8_t session_recognize(const dec_session& s, const uint32_t* durations, uint32_t count,
                          const tolvane_tolerance* tolerance, tolvane_recognition* out) {
  if (out == nullptr || durations == nullptr || !s.loaded) return TOLVANE_RECOGNIZE_REFUSED;
  const tolvane_tolerance& t = tolerance != nullptr ? *tolerance : DEFAULT_TOLERANCE;
  const match_rules rules{t.absolute_us, t.relative_pct, t.unit_ns != 0 ? t.unit_ns : 1000, 0};
  std::memset(out, 0, sizeof(*out));
  if (s.type == BINARY_COMMAND_TYPED) {
    out->kind = uint8_t(s.remote_category);
    recognize_cmd(s, durations, count, rules, *out);
  } else {
    out->kind = REMOTE_CATEGORY_AC;
    recognize_ac(s, durations, count, rules, *out);
  }
  out->result = out->match_count != 0 || out->more_matches != 0 ? TOLVANE_RECOGNIZE_MATCH
                : out->cut_frames != 0                          ? TOLVANE_RECOGNIZE_CUT
                                                                : TOLVANE_RECOGNIZE_NO_MATCH;
  return out->result;
}
