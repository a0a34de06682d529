// The tolvane tool: learning command-typed binaries from captured button presses.
#include "learn/cmd_learn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>

#include "describe/cmd_writer.h"
#include "formats/card.h"
#include "tolvane/tolvane.h"

namespace cli {
namespace {

// A space at least this long ends a frame: longer than any lead-in or bit space of a common
// code, shorter than the gap between two frames of one press.
constexpr uint32_t FRAME_GAP_US = 6000;
// Durations that cannot be part of a frame: shorter than one period of a 100 kHz carrier (some
// remotes do send marks of 25 µs), or longer than a 16-bit duration of the binary.
constexpr uint32_t SHORTEST_US = 10;
constexpr uint32_t LONGEST_US = 65535;
// The most copies of a frame a learned press sends.
constexpr size_t MAX_COPIES = 3;
// The most codings one run tells apart.
constexpr size_t MAX_CODINGS = 6;
// The tolerance of recognition's defaults, used to check every button.
constexpr uint32_t VERIFY_AEPS = 100;
constexpr uint32_t VERIFY_EPS = 30;

// Two durations are one when they lie within max(100 µs, 20 % of the shorter) of each other.
bool close(double a, double b) { return std::fabs(a - b) <= std::max(100.0, 0.2 * std::min(a, b)); }

// A captured duration lies within recognition's tolerance of a sent one: max(100 µs, 30 %).
bool near_sent(double sent, double captured) {
  return std::fabs(captured - sent) <= std::max<double>(VERIFY_AEPS, sent * VERIFY_EPS / 100.0);
}

// Durations grouped by closeness: sorted, a new group starts where a value lies further from
// the one before than max(80 µs, 12 %), and neighbouring groups whose means are close join; the
// mean of each group, ascending.
struct clusters {
  std::vector<double> mean;
  std::vector<size_t> count;

  static clusters of(std::vector<double> values) {
    clusters c;
    std::sort(values.begin(), values.end());
    double prev = 0, sum = 0;
    size_t n = 0;
    for (double v : values) {
      if (n != 0 && v - prev > std::max(80.0, 0.12 * prev)) {
        c.mean.push_back(sum / double(n));
        c.count.push_back(n);
        n = 0;
        sum = 0;
      }
      prev = v;
      sum += v;
      ++n;
    }
    if (n != 0) {
      c.mean.push_back(sum / double(n));
      c.count.push_back(n);
    }
    // Neighbours whose means are close are one group that the jitter left gaps in.
    for (size_t i = 0; i + 1 < c.mean.size();) {
      if (!close(c.mean[i], c.mean[i + 1])) {
        ++i;
        continue;
      }
      const double total = double(c.count[i] + c.count[i + 1]);
      c.mean[i] = (c.mean[i] * double(c.count[i]) + c.mean[i + 1] * double(c.count[i + 1])) / total;
      c.count[i] += c.count[i + 1];
      c.mean.erase(c.mean.begin() + std::ptrdiff_t(i + 1));
      c.count.erase(c.count.begin() + std::ptrdiff_t(i + 1));
    }
    return c;
  }
  // The group of v, one of the values grouped: the one of the nearest mean.
  int find(double v) const {
    int best = 0;
    for (size_t i = 1; i < mean.size(); ++i)
      if (std::fabs(mean[i] - v) < std::fabs(mean[size_t(best)] - v)) best = int(i);
    return best;
  }
};

// One cell of a frame: a fixed cycle or a bit (value 0 or 1). Which cell is the toggle is a
// matter of the buttons' presses, kept beside the cells.
enum class cell_kind : uint8_t { fixed, bit };
struct cell {
  cell_kind kind = cell_kind::fixed;
  cmd_layout_cycle cycle;  // fixed: what it sends
  uint8_t value = 0;       // bit: its value
  bool wide = false;       // a bi-phase cell of two half-bits each way (a toggle candidate)
};

enum class coding : uint8_t { pulse_distance, pulse_width, pulse_both, biphase };
const char* coding_name(coding c) {
  switch (c) {
    case coding::pulse_distance:
      return "pulse-distance";
    case coding::pulse_width:
      return "pulse-width";
    case coding::pulse_both:
      return "pulse (mark and space both differ)";
    case coding::biphase:
      return "bi-phase";
  }
  return "";
}

// The bit symbols of a remote: cycle 0 sends a 0, cycle 1 a 1.
struct bit_symbols {
  coding kind = coding::pulse_distance;
  cmd_layout_cycle zero, one;
  double unit = 0;    // bi-phase: the half-bit
  double excess = 0;  // bi-phase: how much longer than half a bit the short marks are
};

// A press cut into frames, and the gaps after each but the last.
struct cut_press {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<uint32_t> gaps;
};

// A frame read into cells, with the space its last cell sends into the gap after it.
struct read_frame {
  std::vector<cell> cells;
  uint32_t tail_space = 0;
};

// One button on its way through: its presses, and its first press's frames read.
struct button_work {
  size_t input = 0;  // index among the input buttons
  std::string name;
  std::vector<cut_press> presses;    // the presses that passed the checks
  read_frame main;                   // the first frame of the first press
  std::optional<read_frame> repeat;  // the first frame that is not a copy of the main frame
  size_t copies = 1;                 // frames equal to the main frame at the start, smallest
  uint32_t gap = 0, repeat_gap = 0;  // the space after the main frame and before the repeat
  int toggle = -1;                   // the cell that alternates between presses
  size_t coding = 0;                 // into the learner's codings
  std::vector<std::vector<cell>> press_cells;  // the main frame of every press
};

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Checks one press and cuts it into frames; the reason when it cannot be learned.
std::optional<std::string> cut(const std::vector<uint32_t>& raw, cut_press& out) {
  if (raw.size() > LEARN_MAX_DURATIONS)
    return "a press of " + std::to_string(raw.size()) + " durations is longer than the " +
           std::to_string(LEARN_MAX_DURATIONS) + " a press may have";
  std::vector<uint32_t> d = raw;
  // A capture that starts idle gives a first mark of 0 and the idle time.
  if (d.size() >= 2 && d[0] == 0) d.erase(d.begin(), d.begin() + 2);
  if (d.size() % 2 == 0 && !d.empty()) d.pop_back();  // the final space is the gap after it
  // A gap is also longer than twice the press's median space: codes whose bits are spaces of
  // 5 and 7 ms keep them inside the frame.
  std::vector<uint32_t> spaces;
  for (size_t i = 1; i < d.size(); i += 2) spaces.push_back(d[i]);
  uint32_t gap = FRAME_GAP_US;
  if (!spaces.empty()) {
    std::nth_element(spaces.begin(), spaces.begin() + std::ptrdiff_t(spaces.size() / 2),
                     spaces.end());
    gap = std::max<uint32_t>(gap, std::min<uint32_t>(2 * spaces[spaces.size() / 2], LONGEST_US));
  }
  // A long space after a lead-in's mark (far longer than the press's median mark) starts a frame
  // part rather than ending a frame: codes of several parts, each with its lead-in of 3 and 9 ms.
  std::vector<uint32_t> marks;
  for (size_t i = 0; i < d.size(); i += 2) marks.push_back(d[i]);
  uint32_t lead_mark = LONGEST_US;
  if (!marks.empty()) {
    std::nth_element(marks.begin(), marks.begin() + std::ptrdiff_t(marks.size() / 2), marks.end());
    lead_mark = std::max<uint32_t>(2000, 4 * marks[marks.size() / 2]);
  }
  std::vector<uint32_t> frame;
  for (size_t i = 0; i < d.size(); ++i) {
    const bool mark = i % 2 == 0;
    const bool after_lead = i > 0 && d[i - 1] > lead_mark && d[i] <= LONGEST_US;
    if (!mark && d[i] >= gap && !after_lead) {
      out.frames.push_back(frame);
      out.gaps.push_back(d[i]);
      frame.clear();
      continue;
    }
    if (d[i] < SHORTEST_US || d[i] > LONGEST_US)
      return std::string("it holds a ") + (mark ? "mark" : "space") + " of " +
             std::to_string(d[i]) + " µs, outside the " + std::to_string(SHORTEST_US) + " to " +
             std::to_string(LONGEST_US) + " µs of a frame";
    frame.push_back(d[i]);
  }
  if (!frame.empty()) out.frames.push_back(frame);
  if (out.gaps.size() >= out.frames.size() && !out.gaps.empty()) out.gaps.pop_back();
  // A blip before a long silence is noise ahead of the press.
  while (out.frames.size() > 1 && out.frames[0].size() < 5) {
    out.frames.erase(out.frames.begin());
    out.gaps.erase(out.gaps.begin());
  }
  if (out.frames.empty() || out.frames[0].size() < 5)
    return "it is cut short: its first frame holds " +
           plural(out.frames.empty() ? 0 : out.frames[0].size(), "duration", "durations") +
           ", fewer than the 5 of a lead-in and one bit";
  return std::nullopt;
}

// ---- Codings ----

// The bit symbols of pulse codings: the two most frequent (mark, space) pairs of the frames.
bit_symbols pulse_symbols(const std::vector<const std::vector<uint32_t>*>& frames) {
  std::vector<double> marks, spaces;
  for (const auto* f : frames)
    for (size_t i = 0; i + 1 < f->size(); i += 2) {
      marks.push_back((*f)[i]);
      spaces.push_back((*f)[i + 1]);
    }
  const clusters m = clusters::of(marks), s = clusters::of(spaces);
  std::map<std::pair<int, int>, size_t> pairs;
  for (size_t i = 0; i < marks.size(); ++i) ++pairs[{m.find(marks[i]), s.find(spaces[i])}];
  std::vector<std::pair<size_t, std::pair<int, int>>> ranked;
  ranked.reserve(pairs.size());
  for (const auto& [key, n] : pairs) ranked.emplace_back(n, key);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  bit_symbols b;
  const auto cyc = [&](std::pair<int, int> k) {
    return cmd_layout_cycle{0, uint16_t(std::lround(m.mean[size_t(k.first)])),
                            uint16_t(std::lround(s.mean[size_t(k.second)]))};
  };
  if (ranked.empty()) return b;
  cmd_layout_cycle a = cyc(ranked[0].second);
  if (ranked.size() < 2) {
    // Every bit alike: a one of a longer space, which no button sends.
    b.zero = a;
    b.one = {0, a.mark, uint16_t(std::min(65535, a.space * 3))};
    return b;
  }
  cmd_layout_cycle c = cyc(ranked[1].second);
  if (ranked[0].second.first == ranked[1].second.first) {
    b.kind = coding::pulse_distance;
    if (c.space < a.space) std::swap(a, c);
  } else if (ranked[0].second.second == ranked[1].second.second) {
    b.kind = coding::pulse_width;
    if (c.mark < a.mark) std::swap(a, c);
  } else {
    b.kind = coding::pulse_both;
    if (c.mark + c.space < a.mark + a.space) std::swap(a, c);
  }
  b.zero = a;
  b.one = c;
  return b;
}

// Reads a frame in a pulse coding: each pair of the bit symbols is a bit, every other pair a
// fixed cycle; the last mark is an end mark, or in a pulse-width code the last bit, whose space
// runs into the gap.
read_frame read_pulse(const std::vector<uint32_t>& f, const bit_symbols& b) {
  read_frame r;
  const auto is = [](const cmd_layout_cycle& c, uint32_t m, uint32_t s) {
    return close(c.mark, m) && close(c.space, s);
  };
  size_t i = 0;
  for (; i + 1 < f.size(); i += 2) {
    cell c;
    if (is(b.zero, f[i], f[i + 1])) {
      c.kind = cell_kind::bit;
    } else if (is(b.one, f[i], f[i + 1])) {
      c.kind = cell_kind::bit;
      c.value = 1;
    } else {
      c.cycle = {0, uint16_t(f[i]), uint16_t(f[i + 1])};
    }
    r.cells.push_back(c);
  }
  // A glitch inside the data (a mark or space stretched past the bit's own spread, as a noisy
  // recording holds) is the bit it lies within recognition's tolerance of, when bits stand on
  // both sides of it and it lies at most a third of the way from that bit to the other: kept as
  // a fixed cell, it would send the glitch and give recognition a symbol of its own, so close to
  // the bit's that a press distorted once more is no longer taken for its key. A cycle halfway
  // between the two (the other symbols of a code of four) stays a fixed cell.
  const auto within = [](const cmd_layout_cycle& c, uint32_t m, uint32_t s) {
    return near_sent(c.mark, m) && near_sent(c.space, s);
  };
  for (size_t k = 1; k + 1 < r.cells.size(); ++k) {
    cell& c = r.cells[k];
    if (c.kind != cell_kind::fixed || r.cells[k - 1].kind != cell_kind::bit ||
        r.cells[k + 1].kind != cell_kind::bit || 2 * k + 1 >= f.size())
      continue;
    const uint32_t m = f[2 * k], sp = f[2 * k + 1];
    const auto apart = [&](const cmd_layout_cycle& x) {
      return std::fabs(double(m) - x.mark) + std::fabs(double(sp) - x.space);
    };
    const bool zero = within(b.zero, m, sp) && 2 * apart(b.zero) <= apart(b.one);
    const bool one = within(b.one, m, sp) && 2 * apart(b.one) <= apart(b.zero);
    if (zero == one) continue;
    c = cell{};
    c.kind = cell_kind::bit;
    c.value = one ? 1 : 0;
  }
  if (i < f.size()) {
    cell c;
    const bool width = b.kind == coding::pulse_width;
    if (width && close(b.zero.mark, f[i]) && !close(b.one.mark, f[i])) {
      c.kind = cell_kind::bit;
      r.tail_space = b.zero.space;
    } else if (width && close(b.one.mark, f[i]) && !close(b.zero.mark, f[i])) {
      c.kind = cell_kind::bit;
      c.value = 1;
      r.tail_space = b.one.space;
    } else {
      c.cycle = {0, uint16_t(f[i]), 0};
    }
    r.cells.push_back(c);
  }
  return r;
}

// The half-bit of a bi-phase code, when the frames have one: their short marks and spaces are
// one half-bit (apart from the receiver's mark excess) and their long ones two. With
// `one_level` a long duration of either level is enough, as for the frames of one button, which
// may hold long spaces only.
std::optional<bit_symbols> biphase_symbols(const std::vector<const std::vector<uint32_t>*>& frames,
                                           bool one_level = false) {
  std::vector<double> marks, spaces;
  for (const auto* f : frames)
    for (size_t i = 2; i < f->size(); ++i) (i % 2 == 0 ? marks : spaces).push_back((*f)[i]);
  if (marks.empty() || spaces.empty()) return std::nullopt;
  const clusters m = clusters::of(marks), s = clusters::of(spaces);
  const double excess = (m.mean[0] - s.mean[0]) / 2;
  const double unit = (m.mean[0] + s.mean[0]) / 2;
  if (unit < 200) return std::nullopt;
  // Both levels must come in one and two half-bits, and nearly every duration must be a whole
  // number of half-bits.
  bool long_mark = false, long_space = false;
  size_t whole = 0, all = 0;
  for (const auto* f : frames)
    for (size_t i = 2; i < f->size(); ++i) {
      const double d = (*f)[i] + (i % 2 == 0 ? -excess : excess);
      const double k = std::round(d / unit);
      ++all;
      if (k >= 1 && k <= 4 && std::fabs(d - k * unit) <= 0.3 * unit) ++whole;
      if (k == 2 && std::fabs(d - k * unit) <= 0.3 * unit)
        (i % 2 == 0 ? long_mark : long_space) = true;
    }
  const bool long_ones = one_level ? long_mark || long_space : long_mark && long_space;
  if (!long_ones || whole * 10 < all * 9) return std::nullopt;
  bit_symbols b;
  b.kind = coding::biphase;
  b.unit = unit;
  b.excess = excess;
  const auto u = uint16_t(std::lround(unit));
  b.zero = {0, u, u};  // mark first
  b.one = {1, u, u};   // space first
  return b;
}

// Reads a frame in a bi-phase code: a lead-in (a first mark longer than two half-bits, with its
// space), then cells of two half-bits of opposite levels (bits) or of four (wide cells, as a
// toggle bit sent at half the rate). The frame starts on a mark, so a first cell that starts
// with its space has lost it; both alignments are tried.
std::optional<read_frame> read_biphase(const std::vector<uint32_t>& f, const bit_symbols& b) {
  const double unit = b.unit;
  const auto corrected = [&](size_t i) {
    return double(f[i]) + (i % 2 == 0 ? -b.excess : b.excess);
  };
  if (f.empty()) return std::nullopt;
  // A frame after the first may be a lone mark: a lead-in needs its space.
  const bool lead = f.size() >= 2 && corrected(0) > 2.5 * unit;
  for (int borrow = 0; borrow < 2; ++borrow) {
    read_frame r;
    std::vector<bool> halves;  // true: mark
    size_t start = 0;
    if (lead) {
      double space = corrected(1);
      if (borrow == 1) {
        if (space < 1.7 * unit) continue;
        space -= unit;
        halves.push_back(false);
      }
      r.cells.push_back({cell_kind::fixed,
                         {0, uint16_t(std::lround(corrected(0))), uint16_t(std::lround(space))}});
      start = 2;
    } else if (borrow == 1) {
      halves.push_back(false);
    }
    bool whole = true;
    for (size_t i = start; i < f.size() && whole; ++i) {
      const double d = corrected(i);
      const double k = std::round(d / unit);
      if (k < 1 || k > 4 || std::fabs(d - k * unit) > 0.35 * unit) whole = false;
      for (int n = 0; n < int(k) && whole; ++n) halves.push_back(i % 2 == 0);
    }
    if (!whole) continue;
    bool ok = true;
    const auto u = uint16_t(std::lround(unit));
    for (size_t i = 0; i < halves.size() && ok;) {
      const size_t left = halves.size() - i;
      if (left >= 2 && halves[i] != halves[i + 1]) {
        cell c;
        c.kind = cell_kind::bit;
        c.value = halves[i] ? 0 : 1;
        r.cells.push_back(c);
        i += 2;
      } else if (left == 1 && halves[i]) {
        r.cells.push_back({cell_kind::bit, {}, 0});
        r.tail_space = u;
        i += 1;
      } else if (left >= 4 && halves[i] == halves[i + 1] && halves[i + 2] == halves[i + 3] &&
                 halves[i] != halves[i + 2]) {
        cell c;
        c.wide = true;
        c.cycle = {uint8_t(halves[i] ? 0 : 1), uint16_t(2 * u), uint16_t(2 * u)};
        r.cells.push_back(c);
        i += 4;
      } else if (left == 2 && halves[i] && halves[i + 1]) {
        cell c;
        c.wide = true;
        c.cycle = {0, uint16_t(2 * u), uint16_t(2 * u)};
        r.cells.push_back(c);
        r.tail_space = uint32_t(2 * u);
        i += 2;
      } else {
        ok = false;
      }
    }
    if (ok) return r;
  }
  return std::nullopt;
}

// ---- Layouts ----

// Two frames share a layout when their cells are of the same kinds in the same places, their
// fixed cycles alike, and a lone bit (one between fixed cells, which a data item cannot send)
// has the same value.
bool lone_bit(const std::vector<cell>& cells, size_t i, int toggle) {
  const auto data = [&](size_t j) { return cells[j].kind == cell_kind::bit && int(j) != toggle; };
  const bool before = i > 0 && data(i - 1);
  const bool after = i + 1 < cells.size() && data(i + 1);
  return !before && !after;
}
// Fixed cycles of two captures are alike within recognition's tolerance, max(100 µs, 30 %): the
// captures of one remote may come from receivers of other mark excesses.
bool same_cycle(const cmd_layout_cycle& a, const cmd_layout_cycle& b) {
  const auto near = [](uint16_t x, uint16_t y) {
    return (x == 0) == (y == 0) &&
           std::abs(int(x) - int(y)) <= std::max(100.0, 0.3 * std::min(x, y));
  };
  return a.order == b.order && near(a.mark, b.mark) && near(a.space, b.space);
}
bool same_layout(const std::vector<cell>& a, const std::vector<cell>& b, int toggle) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (int(i) == toggle) continue;
    if (a[i].kind != b[i].kind || a[i].wide != b[i].wide) return false;
    if (a[i].kind == cell_kind::fixed && !a[i].wide && !same_cycle(a[i].cycle, b[i].cycle))
      return false;
    if (a[i].kind == cell_kind::bit && lone_bit(a, i, toggle) && a[i].value != b[i].value)
      return false;
  }
  return true;
}
// The cells where two readings of one layout differ: bits of other values, wide cells the
// other way round.
std::vector<size_t> differing(const std::vector<cell>& a, const std::vector<cell>& b) {
  std::vector<size_t> out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if ((a[i].kind == cell_kind::bit && a[i].value != b[i].value) ||
        (a[i].wide && a[i].cycle.order != b[i].cycle.order))
      out.push_back(i);
  return out;
}

// Two frames are copies when they share a layout and every bit.
bool same_frame(const read_frame& a, const read_frame& b) {
  return same_layout(a.cells, b.cells, -1) && differing(a.cells, b.cells).empty();
}

// The buttons of one binary and what they share.
struct group {
  std::vector<size_t> members;  // into the work list
  int toggle = -1;
};

// The parts of a press, cell by cell: the cells of the main frame (by their index, so that the
// copies send the same columns), fixed cycles between them, and the repeat frame.
struct press_part {
  enum { main_cell, fixed, repeat_bit } kind;
  size_t index = 0;          // main_cell: the main frame's cell
  cmd_layout_cycle cycle{};  // fixed
  uint8_t value = 0;         // repeat_bit
};

uint16_t mean16(const std::vector<double>& v) {
  if (v.empty()) return 0;
  return uint16_t(std::lround(std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())));
}
uint32_t mean32(const std::vector<double>& v) {
  if (v.empty()) return 0;
  return uint32_t(std::lround(std::accumulate(v.begin(), v.end(), 0.0) / double(v.size())));
}
uint16_t gap16(uint32_t gap, uint32_t tail) {
  const uint32_t g = gap > tail ? gap - tail : 1;
  return uint16_t(std::min<uint32_t>(g, 65535));
}

// What a learned binary sends for one key code and toggle phase, duration by duration, from
// the library itself.
std::vector<uint16_t> press_of(tolvane_ctx* ctx, uint8_t key) {
  std::vector<uint16_t> ir(IR_TIME_CAPACITY, 0);
  const uint16_t n = tolvane_decode(ctx, key, ir.data(), nullptr);
  ir.resize(n);
  return ir;
}

// Whether the sent durations follow the captured ones, to recognition's tolerance, once the
// capture's mark excess (the median of how much longer its marks are than the sent ones) is
// taken off its marks and given to its spaces, as recognition does; the final space of either
// side is the gap after the press and is not compared.
bool follows(const std::vector<uint16_t>& sent, const std::vector<uint32_t>& captured) {
  size_t n = sent.size(), m = captured.size();
  if (n % 2 == 0 && n > 0) --n;
  if (m % 2 == 0 && m > 0) --m;
  if (n != m) return false;
  std::vector<double> excess;
  for (size_t i = 0; i < n; i += 2) excess.push_back(double(captured[i]) - double(sent[i]));
  std::nth_element(excess.begin(), excess.begin() + std::ptrdiff_t(excess.size() / 2),
                   excess.end());
  const double e = excess.empty() ? 0 : excess[excess.size() / 2];
  for (size_t i = 0; i < n; ++i) {
    const double want = sent[i];
    const double got = double(captured[i]) + (i % 2 == 0 ? -e : e);
    if (std::fabs(got - want) > std::max<double>(VERIFY_AEPS, want * VERIFY_EPS / 100.0))
      return false;
  }
  return true;
}

// A press as the learner reads it: its frames and the gaps between them, without the noise ahead
// of its first frame.
std::vector<uint32_t> as_read(const cut_press& cp) {
  std::vector<uint32_t> raw;
  for (size_t f = 0; f < cp.frames.size(); ++f) {
    if (f > 0) raw.push_back(cp.gaps[f - 1]);
    raw.insert(raw.end(), cp.frames[f].begin(), cp.frames[f].end());
  }
  return raw;
}

struct learner {
  const learn_cmd_input& in;
  learn_cmd_result out;
  std::vector<button_work> work;
  std::vector<bit_symbols> codings;  // the remote's bi-phase code and pulse coding

  explicit learner(const learn_cmd_input& i) : in(i) {}

  void reject(const std::string& button, const std::string& why) {
    out.rejected.push_back({button, why});
  }

  // Checks every press and cuts it into frames.
  void take_buttons() {
    for (size_t b = 0; b < in.buttons.size(); ++b) {
      const learn_button& btn = in.buttons[b];
      const std::string name = btn.name.empty() ? "button " + std::to_string(b + 1) : btn.name;
      if (b >= LEARN_MAX_BUTTONS) {
        reject(name, "a run learns at most " + std::to_string(LEARN_MAX_BUTTONS) +
                         " buttons; this one is past them");
        continue;
      }
      button_work w;
      w.input = b;
      w.name = name;
      if (btn.presses.empty()) reject(name, "it has no press");
      for (size_t p = 0; p < btn.presses.size(); ++p) {
        const std::string which =
            btn.presses.size() == 1 ? name : name + ", press " + std::to_string(p + 1);
        if (p >= LEARN_MAX_PRESSES) {
          reject(which, "a button is learned from at most " + std::to_string(LEARN_MAX_PRESSES) +
                            " presses");
          continue;
        }
        cut_press c;
        const auto bad = cut(btn.presses[p], c);
        if (bad) {
          reject(which, *bad);
          continue;
        }
        w.presses.push_back(std::move(c));
      }
      if (w.presses.empty()) continue;
      work.push_back(std::move(w));
    }
  }

  // Reads the frames of every press: in the remote's bi-phase code when it has one, otherwise
  // (and for the buttons the bi-phase code does not read) in a pulse coding of the buttons' own.
  void read_frames() {
    const auto mains_of = [&](const std::vector<size_t>& which) {
      std::vector<const std::vector<uint32_t>*> mains;
      for (size_t k : which)
        for (const cut_press& p : work[k].presses) mains.push_back(&p.frames[0]);
      return mains;
    };
    std::vector<size_t> all(work.size());
    std::iota(all.begin(), all.end(), size_t(0));
    // Bi-phase codes: the buttons that read as bi-phase on their own, by their half-bit; each
    // half-bit found is one code, over the buttons that have it.
    std::vector<size_t> pulse, biphase;
    std::vector<double> units;
    for (size_t k : all) {
      const auto own = biphase_symbols(mains_of({k}), true);
      if (own) {
        biphase.push_back(k);
        units.push_back(own->unit);
      } else {
        pulse.push_back(k);
      }
    }
    std::vector<bool> taken(biphase.size(), false);
    for (size_t i = 0; i < biphase.size(); ++i) {
      if (taken[i]) continue;
      std::vector<size_t> same;
      for (size_t j = i; j < biphase.size(); ++j)
        if (!taken[j] && close(units[i], units[j])) same.push_back(j);
      std::vector<size_t> members;
      members.reserve(same.size());
      for (size_t j : same) members.push_back(biphase[j]);
      const auto bi = codings.size() < MAX_CODINGS ? biphase_symbols(mains_of(members))
                                                   : std::optional<bit_symbols>{};
      if (bi) codings.push_back(*bi);
      for (size_t j : same) {
        taken[j] = true;
        bool whole = bi.has_value();
        for (const cut_press& p : work[biphase[j]].presses)
          whole = whole && read_biphase(p.frames[0], *bi).has_value();
        if (whole) {
          work[biphase[j]].coding = codings.size() - 1;
        } else {
          pulse.push_back(biphase[j]);
        }
      }
    }
    std::sort(pulse.begin(), pulse.end());
    // A remote whose buttons speak several pulse codings: the buttons with more fixed cells than a
    // lead-in, an end mark and a few separators get one of their own, and so on.
    while (!pulse.empty()) {
      codings.push_back(pulse_symbols(mains_of(pulse)));
      std::vector<size_t> rest;
      for (size_t k : pulse) {
        const std::vector<cell> cells =
            read_pulse(work[k].presses[0].frames[0], codings.back()).cells;
        const auto bit_cells = size_t(std::count_if(
            cells.begin(), cells.end(), [](const cell& c) { return c.kind == cell_kind::bit; }));
        const size_t fixed_cells = cells.size() - bit_cells;
        if (fixed_cells <= std::max<size_t>(4, cells.size() / 8) || codings.size() == MAX_CODINGS) {
          work[k].coding = codings.size() - 1;
        } else {
          rest.push_back(k);
        }
      }
      if (rest.size() == pulse.size()) {
        for (size_t k : rest) work[k].coding = codings.size() - 1;
        break;
      }
      pulse = std::move(rest);
    }
    // Then each button takes the pulse coding that leaves it the fewest fixed cells, the first of
    // those that leave it as few.
    const auto fixed_cells = [&](size_t k, size_t c) {
      const std::vector<cell> cells = read_pulse(work[k].presses[0].frames[0], codings[c]).cells;
      return std::count_if(cells.begin(), cells.end(),
                           [](const cell& x) { return x.kind != cell_kind::bit; });
    };
    for (size_t k = 0; k < work.size(); ++k) {
      if (codings[work[k].coding].kind == coding::biphase) continue;
      size_t best = work[k].coding;
      for (size_t c = codings.size(); c-- > 0;)
        if (codings[c].kind != coding::biphase && fixed_cells(k, c) <= fixed_cells(k, best))
          best = c;
      work[k].coding = best;
    }
    split_presses();
    for (button_work& w : work) read_button(w);
  }

  std::optional<read_frame> read(const std::vector<uint32_t>& f, size_t coding_index) const {
    const bit_symbols& bits = codings[coding_index];
    if (bits.kind == coding::biphase) return read_biphase(f, bits);
    return read_pulse(f, bits);
  }

  // Presses of one name that send different frames (more than a toggle apart) are different
  // buttons of that name: each becomes a button of its own, right after the first.
  void split_presses() {
    std::vector<button_work> split;
    for (button_work& w : work) {
      std::vector<button_work> mine;
      std::vector<std::vector<cell>> firsts;
      for (cut_press& p : w.presses) {
        const std::vector<cell> cells = read(p.frames[0], w.coding)->cells;
        size_t home = 0;
        while (home < mine.size() && !(same_layout(firsts[home], cells, -1) &&
                                       differing(firsts[home], cells).size() <= 1))
          ++home;
        if (home == mine.size()) {
          button_work b;
          b.input = w.input;
          b.name = w.name;
          b.coding = w.coding;
          mine.push_back(std::move(b));
          firsts.push_back(cells);
        }
        mine[home].presses.push_back(std::move(p));
      }
      for (button_work& b : mine) split.push_back(std::move(b));
    }
    work = std::move(split);
  }

  // One button's frames in its coding: the main frame of every press, the copies of it that
  // follow (the fewest over the presses) and a repeat frame, and the toggle.
  void read_button(button_work& w) {
    const bit_symbols& bits = codings[w.coding];
    const auto read = [&](const std::vector<uint32_t>& f) -> std::optional<read_frame> {
      if (bits.kind == coding::biphase) return read_biphase(f, bits);
      return read_pulse(f, bits);
    };
    for (const cut_press& p : w.presses) {
      w.press_cells.push_back(read(p.frames[0])->cells);
      if (w.press_cells.size() == 1) w.main = *read(p.frames[0]);
    }
    size_t copies = MAX_COPIES;
    for (size_t pi = 0; pi < w.presses.size(); ++pi) {
      const cut_press& p = w.presses[pi];
      // A gap longer than a 16-bit duration ends what one press of the binary can send.
      size_t n = 1;
      while (n < p.frames.size() && n < MAX_COPIES && p.gaps[n - 1] <= LONGEST_US) {
        const auto r = read(p.frames[n]);
        if (!r || !same_frame(*r, w.main)) break;
        ++n;
      }
      if (pi == 0) {
        if (n > 1) w.gap = p.gaps[0];
        if (n < p.frames.size() && p.gaps[n - 1] <= LONGEST_US) {
          const auto r = read(p.frames[n]);
          if (r && !same_frame(*r, w.main) && r->cells.size() < w.main.cells.size()) {
            w.repeat = *r;
            w.repeat_gap = p.gaps[n - 1];
          }
        }
      }
      copies = std::min(copies, n);
    }
    w.copies = copies;
    // The toggle: the one cell that differs between presses of one layout. Presses of another
    // layout, or differing in more than one bit, give none.
    std::vector<size_t> seen;
    bool several = false;
    for (size_t p = 1; p < w.press_cells.size(); ++p) {
      if (!same_layout(w.press_cells[p], w.main.cells, -1)) continue;
      const auto d = differing(w.press_cells[p], w.main.cells);
      several = several || d.size() > 1;
      if (d.size() == 1) seen.push_back(d[0]);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    if (seen.size() == 1 && !several) w.toggle = int(seen[0]);
  }

  // Buttons into groups of one layout, each at most the category's key codes.
  std::vector<group> make_groups() {
    std::vector<group> groups;
    const size_t room = std::max<size_t>(1, dec_key_code_max(in.category));
    for (size_t i = 0; i < work.size(); ++i) {
      const button_work& w = work[i];
      group* home = nullptr;
      for (group& g : groups) {
        if (g.members.size() >= room) continue;
        const button_work& first = work[g.members[0]];
        if (first.coding != w.coding) continue;
        int toggle = g.toggle >= 0 ? g.toggle : w.toggle;
        if (g.toggle >= 0 && w.toggle >= 0 && g.toggle != w.toggle) continue;
        // A wide cell the other way round is the toggle of a code that sends it at half rate.
        if (toggle < 0) {
          const auto d = differing(first.main.cells, w.main.cells);
          for (size_t c : d)
            if (first.main.cells[c].wide) toggle = int(c);
        }
        if (!same_layout(first.main.cells, w.main.cells, toggle)) continue;
        if (first.copies != w.copies || first.repeat.has_value() != w.repeat.has_value()) continue;
        if (first.repeat && !same_frame(*first.repeat, *w.repeat)) continue;
        g.toggle = toggle;
        home = &g;
        break;
      }
      if (home == nullptr) {
        groups.push_back({});
        home = &groups.back();
        home->toggle = w.toggle;
      }
      home->members.push_back(i);
    }
    return groups;
  }

  // Builds, writes and checks the binary of one group. With sub_cate 1 a symbol carries one bit,
  // and four symbols are spare for the fixed parts; a press with more fixed parts is built with
  // sub_cate 2, whose 20 symbols carry 4 bits each: every bit is then a symbol of value 0 or 1,
  // two to a row column, and 18 symbols are spare. With `one_frame` the press is the main frame
  // alone, without its copies and repeat frame.
  void learn_group(const group& g, uint8_t sub_cate = 1, bool one_frame = false) {
    const bool wide_symbols = sub_cate == 2;
    const button_work& first = work[g.members[0]];
    const bit_symbols& bits = codings[first.coding];
    const std::vector<cell>& shape = first.main.cells;
    const size_t cells = shape.size();
    const bool has_toggle = g.toggle >= 0;
    // Fixed cycles averaged over the group's buttons.
    std::vector<cmd_layout_cycle> fixed(cells);
    for (size_t c = 0; c < cells; ++c) {
      if (shape[c].kind != cell_kind::fixed || int(c) == g.toggle) continue;
      std::vector<double> m, s;
      for (size_t k : g.members) {
        m.push_back(work[k].main.cells[c].cycle.mark);
        s.push_back(work[k].main.cells[c].cycle.space);
      }
      fixed[c] = {shape[c].cycle.order, mean16(m), mean16(s)};
    }
    std::vector<double> gaps, repeat_gaps;
    for (size_t k : g.members) {
      if (work[k].gap) gaps.push_back(work[k].gap);
      if (work[k].repeat_gap) repeat_gaps.push_back(work[k].repeat_gap);
    }
    const uint32_t tail = first.main.tail_space;

    // The press, part by part.
    std::vector<press_part> parts;
    const size_t copies = one_frame ? 1 : first.copies;
    const bool repeat = !one_frame && first.repeat;
    for (size_t copy = 0; copy < copies; ++copy) {
      if (copy > 0) parts.push_back({press_part::fixed, 0, {0, 0, gap16(mean32(gaps), tail)}, 0});
      for (size_t c = 0; c < cells; ++c) parts.push_back({press_part::main_cell, c, {}, 0});
    }
    if (repeat) {
      parts.push_back({press_part::fixed, 0, {0, 0, gap16(mean32(repeat_gaps), tail)}, 0});
      for (const cell& c : first.repeat->cells) {
        if (c.kind == cell_kind::bit) {
          parts.push_back({press_part::repeat_bit, 0, {}, c.value});
        } else {
          parts.push_back({press_part::fixed, 0, c.cycle, 0});
        }
      }
    }

    // The data: every run of two or more bits of the main frame, cut into items of at most 8.
    struct run {
      size_t begin, length;
    };
    std::vector<run> runs;
    std::vector<int> run_of(cells, -1);
    for (size_t c = 0; c < cells;) {
      if (shape[c].kind != cell_kind::bit || int(c) == g.toggle || lone_bit(shape, c, g.toggle)) {
        ++c;
        continue;
      }
      size_t e = c;
      while (e < cells && shape[e].kind == cell_kind::bit && int(e) != g.toggle) ++e;
      for (size_t i = c; i < e; ++i) run_of[i] = int(runs.size());
      runs.push_back({c, e - c});
      c = e;
    }
    // Items of each run: 8 bits each, the last two sharing what is left so that none has 1.
    struct data_item {
      size_t begin, bits;
      uint8_t column;
    };
    std::vector<data_item> items_of_cells;
    std::vector<int> item_at(cells, -1);  // the item that starts at a cell
    uint8_t columns = 0;
    for (const run& r : runs) {
      size_t left = r.length, at = r.begin;
      while (left > 0) {
        size_t n = std::min<size_t>(wide_symbols ? 2 : 8, left);
        if (!wide_symbols && left - n == 1) n = 7;
        if (columns == 255) return fail_group(g, "its frame holds more bits than 255 columns");
        item_at[at] = int(items_of_cells.size());
        items_of_cells.push_back({at, n, ++columns});
        at += n;
        left -= n;
      }
    }

    cmd_layout desc;
    desc.sub_cate = sub_cate;
    desc.remote_category = in.category;
    desc.header = "tolvane learn";
    desc.symbols.assign(wide_symbols ? 20 : 8, {});
    desc.symbols[CMD_LAYOUT_SYMBOL_ZERO] = {bits.zero};
    desc.symbols[CMD_LAYOUT_SYMBOL_ONE] = {bits.one};
    if (has_toggle) {
      const cell& t = shape[size_t(g.toggle)];
      if (t.wide) {
        const auto u = uint16_t(2 * std::lround(bits.unit));
        desc.symbols[CMD_LAYOUT_SYMBOL_TOGGLE] = {{0, u, u}, {1, u, u}};
      } else {
        desc.symbols[CMD_LAYOUT_SYMBOL_TOGGLE] = {bits.zero, bits.one};
      }
    }
    // Fixed parts: consecutive fixed cycles make one segment; each distinct segment (at most 5
    // cycles) takes a spare symbol.
    std::vector<uint8_t> spare = {0, 1, 2};
    if (!has_toggle) spare.push_back(5);
    if (wide_symbols)
      for (uint8_t sym = 6; sym < 20; ++sym) spare.push_back(sym);
    std::vector<std::vector<cmd_layout_cycle>> segments;
    std::vector<uint8_t> segment_symbol;
    std::optional<std::string> too_many;
    const auto equal_cycles = [](const std::vector<cmd_layout_cycle>& a,
                                 const std::vector<cmd_layout_cycle>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i].order != b[i].order || a[i].mark != b[i].mark || a[i].space != b[i].space)
          return false;
      return true;
    };
    const auto symbol_for = [&](const std::vector<cmd_layout_cycle>& seg) -> uint8_t {
      if (seg.size() == 1 && equal_cycles(seg, {bits.zero})) return CMD_LAYOUT_SYMBOL_ZERO;
      if (seg.size() == 1 && equal_cycles(seg, {bits.one})) return CMD_LAYOUT_SYMBOL_ONE;
      for (size_t i = 0; i < segments.size(); ++i)
        if (equal_cycles(segments[i], seg)) return segment_symbol[i];
      if (segments.size() >= spare.size()) {
        too_many = "its press has more than " + std::to_string(spare.size()) +
                   " distinct fixed parts, the spare symbols of a binary" +
                   (has_toggle ? " with a toggle" : "");
        return 0;
      }
      const uint8_t sym = spare[segments.size()];
      segments.push_back(seg);
      segment_symbol.push_back(sym);
      std::vector<cmd_layout_cycle> stored = seg;
      // Symbol 5 with exactly two cycles would be the toggle: a third that sends nothing.
      if (sym == CMD_LAYOUT_SYMBOL_TOGGLE && stored.size() == 2) stored.push_back({0, 0, 0});
      desc.symbols[sym] = stored;
      return sym;
    };
    std::vector<cmd_layout_cycle> pending;
    const auto flush = [&] {
      // A mark with no space followed by a space with no mark is one cycle.
      std::vector<cmd_layout_cycle> merged;
      for (const cmd_layout_cycle& c : pending) {
        if (!merged.empty() && merged.back().order == 0 && merged.back().space == 0 &&
            merged.back().mark != 0 && c.mark == 0 && c.space != 0) {
          merged.back().space = c.space;
        } else {
          merged.push_back(c);
        }
      }
      for (size_t i = 0; i < merged.size(); i += 5) {
        const std::vector<cmd_layout_cycle> seg(
            merged.begin() + std::ptrdiff_t(i),
            merged.begin() + std::ptrdiff_t(std::min(merged.size(), i + 5)));
        desc.items.push_back(cmd_direct(symbol_for(seg)));
      }
      pending.clear();
    };
    for (const press_part& p : parts) {
      if (p.kind == press_part::fixed) {
        pending.push_back(p.cycle);
        continue;
      }
      if (p.kind == press_part::repeat_bit) {
        flush();
        desc.items.push_back(cmd_direct(p.value ? CMD_LAYOUT_SYMBOL_ONE : CMD_LAYOUT_SYMBOL_ZERO));
        continue;
      }
      const size_t c = p.index;
      if (int(c) == g.toggle) {
        flush();
        desc.items.push_back(cmd_direct(CMD_LAYOUT_SYMBOL_TOGGLE));
      } else if (shape[c].kind == cell_kind::fixed) {
        pending.push_back(fixed[c]);
      } else if (run_of[c] < 0) {
        // A lone bit: the same in every button of the group.
        flush();
        desc.items.push_back(
            cmd_direct(shape[c].value ? CMD_LAYOUT_SYMBOL_ONE : CMD_LAYOUT_SYMBOL_ZERO));
      } else if (item_at[c] >= 0) {
        flush();
        const data_item& d = items_of_cells[size_t(item_at[c])];
        desc.items.push_back(cmd_data(uint8_t(wide_symbols ? 4 * d.bits : d.bits), true, d.column));
      }
    }
    flush();
    if (too_many && !wide_symbols) return learn_group(g, 2, one_frame);
    if (too_many) return fail_group(g, *too_many);
    if (desc.items.size() > 255)
      return fail_group(g, "its press needs " + std::to_string(desc.items.size()) +
                               " frame items, more than the 255 of a binary");

    // Rows: every button's bits; the key codes no button takes send zeros.
    desc.row_width = columns;
    const size_t keys = dec_key_code_max(in.category);
    desc.rows.assign(keys, std::vector<uint8_t>(columns, 0));
    for (size_t k = 0; k < g.members.size(); ++k) {
      const std::vector<cell>& mine = work[g.members[k]].main.cells;
      for (const data_item& d : items_of_cells) {
        uint8_t v = 0;
        for (size_t i = 0; i < d.bits; ++i)
          v = uint8_t((v << (wide_symbols ? 4 : 1)) | mine[d.begin + i].value);
        desc.rows[k][d.column - 1] = v;
      }
    }
    learned_binary lb;
    lb.sub_cate = sub_cate;
    std::string error;
    if (!write_cmd_binary(desc, lb.bytes, error)) return fail_group(g, error);

    // The layout in words.
    size_t data_bits = 0, fixed_bits = 0;
    for (const data_item& d : items_of_cells)
      for (size_t i = 0; i < d.bits; ++i) {
        bool same = true;
        for (size_t k : g.members)
          same = same && work[k].main.cells[d.begin + i].value == shape[d.begin + i].value;
        (same && g.members.size() > 1 ? fixed_bits : data_bits) += 1;
      }
    std::string layout = coding_name(bits.kind);
    if (shape[0].kind == cell_kind::fixed && !shape[0].wide)
      layout += ", lead-in " + std::to_string(fixed[0].mark) + "/" + std::to_string(fixed[0].space);
    layout += ", 0 = " + std::to_string(bits.zero.mark) + "/" + std::to_string(bits.zero.space) +
              ", 1 = " + std::to_string(bits.one.mark) + "/" + std::to_string(bits.one.space);
    if (bits.kind == coding::biphase)
      layout += " (" + std::string("half-bit ") + std::to_string(std::lround(bits.unit)) +
                " µs, 1 starts with its space)";
    layout += ", " + plural(data_bits + fixed_bits, "bit", "bits");
    if (g.members.size() > 1)
      layout += " (" + std::to_string(fixed_bits) + " the same in every button, " +
                std::to_string(data_bits) + " per button)";
    if (shape.back().kind == cell_kind::fixed && shape.back().cycle.space == 0)
      layout += ", end mark " + std::to_string(fixed[cells - 1].mark);
    if (has_toggle) layout += ", toggle bit " + std::to_string(g.toggle);
    if (copies > 1) layout += ", the frame sent " + std::to_string(copies) + " times";
    if (repeat) layout += ", a repeat frame";
    if (wide_symbols) layout += "; 20 symbols, one bit each";
    lb.layout = layout;

    // The card.
    remote_card card;
    card.category = in.category;
    card.sub_cate = sub_cate;
    card.carrier_hz = in.carrier_hz;
    for (size_t k = 0; k < g.members.size(); ++k) {
      lb.buttons.push_back(work[g.members[k]].name);
      card.keys[uint8_t(k)] = work[g.members[k]].name;
    }
    // Two buttons of one name keep it once in the card.
    {
      std::map<std::string, int> seen;
      for (auto& [code, name] : card.keys)
        if (++seen[name] > 1) name += " (" + std::to_string(seen[name]) + ")";
    }
    lb.card = nlohmann::ordered_json::parse(card_json(card));

    verify(g, lb, copies + (repeat ? 1 : 0));
    const auto good = size_t(std::count(lb.reproduced.begin(), lb.reproduced.end(), true));
    // A capture that holds more copies or repeat frames than the press sends is one frame the
    // recogniser cannot cut into whole presses: the main frame alone is then tried, whose press
    // the recogniser finds at the start of the capture, and kept when it reproduces more buttons.
    if (!one_frame && good < g.members.size() && (copies > 1 || repeat)) {
      const size_t binaries = out.binaries.size(), rejected = out.rejected.size();
      const uint32_t reproduced = out.buttons_reproduced;
      learn_group(g, sub_cate, true);
      const bool better = out.binaries.size() == binaries + 1 &&
                          size_t(std::count(out.binaries.back().reproduced.begin(),
                                            out.binaries.back().reproduced.end(), true)) > good;
      if (better) return;
      out.binaries.resize(binaries);
      out.rejected.resize(rejected);
      out.buttons_reproduced = reproduced;
    }
    out.buttons_reproduced += uint32_t(good);
    out.binaries.push_back(std::move(lb));
  }

  // Every button's presses, sent by the library and recognised by it.
  // `frames_sent`: the frames of a capture the press models (its copies and repeat frame).
  void verify(const group& g, learned_binary& lb, size_t frames_sent) {
    std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                             tolvane_ctx_free);
    for (size_t k = 0; k < g.members.size(); ++k) {
      const button_work& w = work[g.members[k]];
      const auto key = uint8_t(k);
      std::string why;
      if (!ctx || tolvane_open_binary(ctx.get(), in.category, lb.sub_cate, lb.bytes.data(),
                                      uint16_t(lb.bytes.size())) != 0) {
        why = "the library does not open the learned binary";
      } else {
        const std::vector<uint16_t> phase0 = press_of(ctx.get(), key);
        const std::vector<uint16_t> phase1 = press_of(ctx.get(), key);
        for (size_t p = 0; p < w.presses.size() && why.empty(); ++p) {
          // What the binary models of the press: its copies and repeat frame.
          const cut_press& cp = w.presses[p];
          std::vector<uint32_t> modelled;
          const size_t frames = std::min(cp.frames.size(), frames_sent);
          for (size_t f = 0; f < frames; ++f) {
            if (f > 0) modelled.push_back(cp.gaps[f - 1]);
            modelled.insert(modelled.end(), cp.frames[f].begin(), cp.frames[f].end());
          }
          if (!follows(phase0, modelled) && !follows(phase1, modelled)) {
            why = "press " + std::to_string(p + 1) +
                  " is not sent back within tolerance by the learned binary";
            break;
          }
          const std::vector<uint32_t> raw = as_read(cp);
          tolvane_recognition r{};
          const tolvane_tolerance tol{VERIFY_AEPS, VERIFY_EPS, 0};
          const uint8_t got =
              tolvane_recognize(ctx.get(), raw.data(), uint32_t(raw.size()), &tol, &r);
          bool found = false;
          if (got == TOLVANE_RECOGNIZE_MATCH && r.match_count > 0)
            for (uint8_t i = 0; i < r.matches[0].key_count; ++i)
              found |= r.matches[0].keys[i] == key;
          if (!found) why = "press " + std::to_string(p + 1) + " is not recognised as its key";
        }
      }
      lb.presses.push_back(w.presses.size());
      lb.captures.emplace_back();
      for (const cut_press& cp : w.presses) lb.captures.back().push_back(as_read(cp));
      lb.reproduced.push_back(why.empty());
      if (!why.empty()) lb.unverified.push_back(w.name + ": " + why);
    }
  }

  void fail_group(const group& g, const std::string& why) {
    for (size_t k : g.members) reject(work[k].name, why);
  }

  void learn() {
    out.buttons_read = uint32_t(in.buttons.size());
    if (in.category < REMOTE_CATEGORY_COMMAND_FIRST || in.category > REMOTE_CATEGORY_COMMAND_LAST) {
      for (const learn_button& b : in.buttons)
        reject(b.name, "category " + std::to_string(in.category) + " is not command-typed");
      return;
    }
    take_buttons();
    if (work.empty()) return;
    read_frames();
    for (const group& g : make_groups()) learn_group(g);
  }
};

}  // namespace

learn_cmd_result learn_cmd(const learn_cmd_input& input) {
  learner l(input);
  l.learn();
  return std::move(l.out);
}

std::vector<std::string> learn_cmd_paths(const std::string& out, size_t count) {
  std::vector<std::string> paths;
  std::string stem = out, ext;
  const size_t dot = out.rfind('.');
  const size_t slash = out.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    stem = out.substr(0, dot);
    ext = out.substr(dot);
  }
  for (size_t i = 0; i < count; ++i) {
    if (i == 0) {
      paths.push_back(out);
      continue;
    }
    std::string p = stem;
    p += "-" + std::to_string(i + 1);
    p += ext;
    paths.push_back(std::move(p));
  }
  return paths;
}

nlohmann::ordered_json learn_cmd_report(const learn_cmd_result& result,
                                        const std::vector<std::string>& paths) {
  nlohmann::ordered_json doc;
  doc["kind"] = "command";
  doc["buttons_read"] = result.buttons_read;
  doc["buttons_reproduced"] = result.buttons_reproduced;
  nlohmann::ordered_json bins = nlohmann::ordered_json::array();
  for (size_t i = 0; i < result.binaries.size(); ++i) {
    const learned_binary& b = result.binaries[i];
    nlohmann::ordered_json j;
    j["file"] = i < paths.size() ? paths[i] : "";
    j["layout"] = b.layout;
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (size_t k = 0; k < b.buttons.size(); ++k)
      buttons.push_back({{"name", b.buttons[k]}, {"key_code", k}});
    j["buttons"] = buttons;
    if (b.card.contains("carrier_hz")) j["carrier_hz"] = b.card["carrier_hz"];
    j["not_reproduced"] = b.unverified;
    bins.push_back(j);
  }
  doc["binaries"] = bins;
  nlohmann::ordered_json rej = nlohmann::ordered_json::array();
  for (const learn_rejected& r : result.rejected)
    rej.push_back({{"button", r.button}, {"reason", r.reason}});
  doc["rejected"] = rej;
  return doc;
}

}  // namespace cli
