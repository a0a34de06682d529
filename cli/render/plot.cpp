// The tolvane tool: SVG pictures of key presses, and the labels that name their parts.
#include "render/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "tolvane/tolvane.h"

namespace cli {

// ---------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------

namespace {

// Geometry, in pixels.
constexpr double MARGIN_X = 30;  // left and right of the time axis
constexpr double MARGIN_TOP = 12;
constexpr double CAPTION_H = 20;    // the one-line key to the picture at the top
constexpr double TITLE_H = 22;      // each strip's title
constexpr double WAVE_H = 30;       // the waveform band: marks fill it from the baseline up
constexpr double MARK_INSET = 6;    // marks leave this much of the band free above them
constexpr double LEVEL0_H = 15;     // the row of bit and symbol texts
constexpr double BRACKET_H = 21;    // an item or repeat row: a bracket and its text
constexpr double AXIS_H = 24;       // ticks and their numbers
constexpr double LINE_GAP = 12;     // between the wrapped lines of one strip
constexpr double STRIP_GAP = 16;    // between strips
constexpr double CHAR_W = 6.6;      // advance of one character of the 11 px monospace texts
constexpr double TEXT_PAD = 3;      // room a text leaves free on each side
constexpr double MIN_TICK_PX = 70;  // ticks at least this far apart
constexpr double BIT_ROOM = 4;      // extra room of the narrowest bit pair around its text

int level_of(label_kind k) {
  switch (k) {
    case label_kind::item:
      return 1;
    case label_kind::repeat:
      return 2;
    default:
      return 0;
  }
}

const char* fill_of(label_kind k, bool odd_bit) {
  switch (k) {
    case label_kind::lead:
      return "#cfe8cf";
    case label_kind::symbol:
      return "#e4dcf2";
    case label_kind::end_mark:
      return "#f4d0d0";
    case label_kind::delay:
      return "#fbedc0";
    default:
      return odd_bit ? "#dbe6f3" : "#edf2f9";
  }
}

std::string esc(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text; file names rarely hold them.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          out += '?';
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Width of a text in the monospace label font (UTF-8: continuation bytes take no room).
double text_px(const std::string& s) {
  size_t glyphs = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++glyphs;
  return CHAR_W * double(glyphs);
}

// A number with at most `decimals` decimals, trailing zeros dropped.
std::string num(double v, int decimals = 2) {
  char buf[48];
  (void)std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Start time of every element of a strip; the last entry is the total.
std::vector<double> start_times(const plot_strip& s) {
  std::vector<double> t(s.durations.size() + 1, 0);
  for (size_t i = 0; i < s.durations.size(); ++i) t[i + 1] = t[i] + s.durations[i];
  return t;
}

double time_at(const std::vector<double>& start, uint32_t index) {
  return start[std::min<size_t>(index, start.size() - 1)];
}

// The time scale in pixels per duration unit, shared by all strips: the longest strip fills at
// least one line; a narrower scale is raised until every bit label fits inside its pair with a
// little room, unless the strip already fits one line with the texts just fitting.
double choose_scale(const std::vector<plot_strip>& strips,
                    const std::vector<std::vector<double>>& starts, const plot_style& style) {
  double longest = 0;
  for (const auto& t : starts) longest = std::max(longest, t.back());
  if (longest <= 0) return 1;
  const double fill_one_line = style.line_width / longest;
  double bits_fit = 0, bits_just_fit = 0;
  for (size_t k = 0; k < strips.size(); ++k) {
    for (const label& l : strips[k].labels) {
      if (l.kind != label_kind::bit) continue;
      const double d = time_at(starts[k], l.end_index) - time_at(starts[k], l.start_index);
      const std::string& t = l.short_text.empty() ? l.text : l.short_text;
      if (d <= 0) continue;
      bits_fit = std::max(bits_fit, (text_px(t) + 2 * TEXT_PAD + BIT_ROOM) / d);
      bits_just_fit = std::max(bits_just_fit, (text_px(t) + 2 * TEXT_PAD) / d);
    }
  }
  if (fill_one_line >= bits_just_fit) return fill_one_line;
  return bits_fit;
}

// The largest candidate in (lo, hi], or -1.
double best_break(const std::vector<double>& sorted, double lo, double hi) {
  auto it = std::upper_bound(sorted.begin(), sorted.end(), hi);
  if (it == sorted.begin()) return -1;
  --it;
  return *it > lo ? *it : -1;
}

// Splits a strip's time into lines of at most per_line units, breaking before a repeat of the
// sequence or between frame bytes or data items where one is near the end of the line, else
// between labels, else before a mark.
std::vector<std::pair<double, double>> break_lines(const plot_strip& s,
                                                   const std::vector<double>& start,
                                                   double per_line) {
  std::vector<double> repeats, items, labels, marks;
  for (const label& l : s.labels) {
    const double t = time_at(start, l.start_index);
    const int level = level_of(l.kind);
    (level == 2 ? repeats : level == 1 ? items : labels).push_back(t);
  }
  for (size_t i = 0; i < s.durations.size(); i += 2) marks.push_back(start[i]);
  std::sort(repeats.begin(), repeats.end());
  std::sort(items.begin(), items.end());
  std::sort(labels.begin(), labels.end());
  const double total = start.back();
  std::vector<std::pair<double, double>> lines;
  double a = 0;
  while (total - a > per_line * (1 + 1e-9)) {
    const double hi = a + per_line;
    double b = best_break(repeats, a + 0.3 * per_line, hi);
    if (b < 0) b = best_break(items, a + 0.5 * per_line, hi);
    if (b < 0) b = best_break(labels, a + 0.7 * per_line, hi);
    if (b < 0) b = best_break(marks, a + 0.7 * per_line, hi);
    if (b < 0) b = hi;
    lines.emplace_back(a, b);
    a = b;
  }
  lines.emplace_back(a, total);
  return lines;
}

// A "nice" tick step (1, 2 or 5 times a power of ten) in microseconds, at least min_us.
double tick_step_us(double min_us) {
  if (min_us <= 0) return 1;
  double p = std::pow(10.0, std::floor(std::log10(min_us)));
  for (;;) {
    for (double f : {1.0, 2.0, 5.0})
      if (f * p >= min_us * (1 - 1e-9)) return f * p;
    p *= 10;
  }
}

struct svg_writer {
  std::string out;
  void add(const std::string& s) {
    out += s;
    out += '\n';
  }
};

struct text_box {
  double x0, x1;
};

bool overlaps(const std::vector<text_box>& taken, double x0, double x1) {
  for (const text_box& b : taken)
    if (x0 < b.x1 && b.x0 < x1) return true;
  return false;
}

// Everything one strip needs to draw its lines.
struct strip_frame {
  double scale;         // pixels per duration unit
  double step;          // tick step in duration units
  double tick_divisor;  // microseconds per shown tick unit (1 or 1000)
  const char* unit;     // "µs" or "ms"
  double unit_us;
};

// Draws one wrapped line of a strip, with its top at y; returns the height used.
double draw_line(svg_writer& w, const plot_strip& s, const std::vector<double>& start,
                 std::pair<double, double> range, bool last_line, const bool (&levels)[3],
                 const strip_frame& f, double y) {
  const double a = range.first, b = range.second;
  auto x_of = [&](double t) { return MARGIN_X + (t - a) * f.scale; };
  const double wave_top = y;
  const double base = y + WAVE_H;
  double below = base;
  const double level0_y = below + 11;
  if (levels[0]) below += LEVEL0_H;
  const double level1_y = below + 6;
  if (levels[1]) below += BRACKET_H;
  const double level2_y = below + 6;
  if (levels[2]) below += BRACKET_H;
  const double axis_y = below + 6;

  // Backgrounds of the level-0 labels, behind the waveform.
  uint32_t bit_number = 0;
  for (const label& l : s.labels) {
    if (level_of(l.kind) != 0) continue;
    const bool odd = l.kind == label_kind::bit && (bit_number++ & 1u) != 0;
    const double t0 = std::max(time_at(start, l.start_index), a);
    const double t1 = std::min(time_at(start, l.end_index), b);
    if (t1 <= t0) continue;
    const double x0 = x_of(t0), x1 = x_of(t1);
    const double inset = x1 - x0 > 2 ? 0.5 : 0;
    w.add("<rect class=\"span\" x=\"" + num(x0 + inset) + "\" y=\"" + num(wave_top) +
          "\" width=\"" + num(x1 - x0 - 2 * inset) + "\" height=\"" + num(WAVE_H) + "\" fill=\"" +
          fill_of(l.kind, odd) + "\"/>");
  }

  // The baseline (every space) and the marks on it.
  w.add("<line x1=\"" + num(x_of(a)) + "\" y1=\"" + num(base) + "\" x2=\"" + num(x_of(b)) +
        "\" y2=\"" + num(base) + "\" stroke=\"#555\" stroke-width=\"1\"/>");
  const double total = start.back();
  for (size_t i = 0; i < s.durations.size(); i += 2) {
    const double t0 = start[i], t1 = start[i + 1];
    const bool starts_here = (t0 >= a && t0 < b) || (last_line && t0 >= b && t0 >= total);
    const bool continues_here = t0 < a && t1 > a;
    if (!starts_here && !continues_here) continue;
    const double x0 = x_of(std::max(t0, a));
    double width = (std::min(t1, b) - std::max(t0, a)) * f.scale;
    if (s.durations[i] > 0 && width < 1) width = 1;  // a short mark stays visible
    w.add(std::string("<rect class=\"") + (starts_here ? "mark" : "mark-cont") + "\" x=\"" +
          num(x0) + "\" y=\"" + num(wave_top + MARK_INSET) + "\" width=\"" + num(width) +
          "\" height=\"" + num(WAVE_H - MARK_INSET) + "\" fill=\"#1f5fa8\"><title>element " +
          std::to_string(i) + ": mark " + std::to_string(s.durations[i]) + "</title></rect>");
  }

  // Level-0 texts: first those that fit in their own span, centred; then the others, centred,
  // from the span's start or up to its end, wherever they run into no text already drawn.
  std::vector<text_box> taken;
  const double left = x_of(a), right = x_of(b);
  std::vector<bool> drawn(s.labels.size(), false);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t li = 0; li < s.labels.size(); ++li) {
      const label& l = s.labels[li];
      if (level_of(l.kind) != 0 || drawn[li]) continue;
      const double t0 = std::max(time_at(start, l.start_index), a);
      const double t1 = std::min(time_at(start, l.end_index), b);
      if (t1 <= t0) continue;
      const double x0 = x_of(t0), x1 = x_of(t1);
      for (const std::string* t : {&l.text, &l.short_text}) {
        if (t->empty() || drawn[li]) continue;
        const double need = text_px(*t) + 2 * TEXT_PAD;
        if (pass == 0 && need > x1 - x0 + 0.01) continue;
        // Centred, then starting at the span, then ending at it (the second pass only).
        const double centres[3] = {(x0 + x1) / 2, x0 + need / 2, x1 - need / 2};
        for (int place = 0; place < (pass == 0 ? 1 : 3) && !drawn[li]; ++place) {
          const double mid = centres[place], bx0 = mid - need / 2, bx1 = mid + need / 2;
          if (bx0 < left - MARGIN_X + 2 || bx1 > right + MARGIN_X - 2) continue;
          if (overlaps(taken, bx0, bx1)) continue;
          taken.push_back({bx0, bx1});
          drawn[li] = true;
          w.add("<text class=\"label\" x=\"" + num(mid) + "\" y=\"" + num(level0_y) +
                "\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"11\" "
                "fill=\"#222\">" +
                esc(*t) + "</text>");
        }
      }
    }
  }

  // Item and repeat brackets, each with its text below it where that fits.
  for (const label& l : s.labels) {
    const int level = level_of(l.kind);
    if (level == 0) continue;
    const double t0 = std::max(time_at(start, l.start_index), a);
    const double t1 = std::min(time_at(start, l.end_index), b);
    if (t1 <= t0) continue;
    const double x0 = x_of(t0) + 1.5, x1 = x_of(t1) - 1.5;
    if (x1 <= x0) continue;
    const double by = level == 1 ? level1_y : level2_y;
    const char* color = level == 1 ? "#333" : "#9a5a00";
    const bool open_left = time_at(start, l.start_index) < a;  // continues from the line above
    const bool open_right = time_at(start, l.end_index) > b;   // continues on the next line
    std::string d = "M" + num(x0) + " " + num(by - (open_left ? 0 : 4)) + " L" + num(x0) + " " +
                    num(by) + " L" + num(x1) + " " + num(by) + " L" + num(x1) + " " +
                    num(by - (open_right ? 0 : 4));
    w.add("<path class=\"bracket\" d=\"" + d + "\" fill=\"none\" stroke=\"" + color +
          "\" stroke-width=\"1\"/>");
    for (const std::string* t : {&l.text, &l.short_text}) {
      if (t->empty() || text_px(*t) + 2 * TEXT_PAD > x1 - x0) continue;
      w.add("<text class=\"" + std::string(level == 1 ? "item" : "repeat") + "\" x=\"" +
            num((x0 + x1) / 2) + "\" y=\"" + num(by + 12) +
            "\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"11\" fill=\"" + color +
            "\">" + esc(*t) + "</text>");
      break;
    }
  }

  // The time axis of this line: ticks at multiples of the step, the unit at its left end.
  w.add("<line x1=\"" + num(left) + "\" y1=\"" + num(axis_y) + "\" x2=\"" + num(right) +
        "\" y2=\"" + num(axis_y) + "\" stroke=\"#888\" stroke-width=\"1\"/>");
  const auto k0 = int64_t(std::ceil(a / f.step - 1e-9));
  const auto k1 = int64_t(std::floor(b / f.step + 1e-9));
  for (int64_t k = k0; k <= k1; ++k) {
    const double t = double(k) * f.step, x = x_of(t);
    w.add("<line x1=\"" + num(x) + "\" y1=\"" + num(axis_y) + "\" x2=\"" + num(x) + "\" y2=\"" +
          num(axis_y + 4) + "\" stroke=\"#888\" stroke-width=\"1\"/>");
    w.add("<text class=\"tick\" x=\"" + num(x) + "\" y=\"" + num(axis_y + 15) +
          "\" text-anchor=\"middle\" font-size=\"10\" fill=\"#444\">" +
          num(t * f.unit_us / f.tick_divisor, 3) + "</text>");
  }
  w.add("<text class=\"unit\" x=\"" + num(left - 6) + "\" y=\"" + num(axis_y + 15) +
        "\" text-anchor=\"end\" font-size=\"10\" fill=\"#444\">" + f.unit + "</text>");
  return axis_y + AXIS_H - y;
}

}  // namespace

std::string render_svg(const std::vector<plot_strip>& strips, const plot_style& style) {
  std::vector<std::vector<double>> starts;
  starts.reserve(strips.size());
  for (const plot_strip& s : strips) starts.push_back(start_times(s));
  const double unit_us = style.unit_us > 0 ? style.unit_us : 1;
  strip_frame f{};
  // Lines break where frame parts meet, so they are not quite full: narrow the scale until no
  // strip needs more than max_lines lines.
  const uint32_t max_lines = std::max<uint32_t>(style.max_lines, 1);
  std::vector<std::vector<std::pair<double, double>>> lines(strips.size());
  f.scale = choose_scale(strips, starts, style);
  for (;;) {
    size_t most = 0;
    for (size_t k = 0; k < strips.size(); ++k) {
      lines[k] = break_lines(strips[k], starts[k], style.line_width / f.scale);
      most = std::max(most, lines[k].size());
    }
    if (most <= max_lines) break;
    f.scale *= std::min(0.97, double(max_lines) / double(most));
  }
  f.unit_us = unit_us;
  const double step_us = tick_step_us(MIN_TICK_PX / f.scale * unit_us);
  f.step = step_us / unit_us;
  f.tick_divisor = step_us >= 1000 ? 1000 : 1;
  f.unit = step_us >= 1000 ? "ms" : "µs";

  svg_writer body;
  double y = MARGIN_TOP + CAPTION_H;
  for (size_t k = 0; k < strips.size(); ++k) {
    const plot_strip& s = strips[k];
    const std::vector<double>& start = starts[k];
    const double total_ms = start.back() * unit_us / 1000;
    body.add("<g class=\"strip\">");
    std::string note = s.note.empty() ? "" : s.note + "; ";
    note += std::to_string(s.durations.size()) + " durations, " + num(total_ms, 3) + " ms";
    body.add("<text class=\"title\" x=\"" + num(MARGIN_X) + "\" y=\"" + num(y + 14) +
             "\" font-size=\"13\" fill=\"#111\"><tspan font-weight=\"bold\">" + esc(s.title) +
             "</tspan><tspan font-size=\"11\" fill=\"#555\" dx=\"10\">" + esc(note) +
             "</tspan></text>");
    y += TITLE_H;
    bool levels[3] = {};
    for (const label& l : s.labels) levels[level_of(l.kind)] = true;
    for (size_t i = 0; i < lines[k].size(); ++i) {
      body.add("<g class=\"line\">");
      y += draw_line(body, s, start, lines[k][i], i + 1 == lines[k].size(), levels, f, y);
      body.add("</g>");
      if (i + 1 < lines[k].size()) y += LINE_GAP;
    }
    body.add("</g>");
    y += STRIP_GAP;
  }

  const double width = 2 * MARGIN_X + style.line_width;
  const double height = y;
  std::string doc;
  doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
         num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
         "\" font-family=\"sans-serif\">\n";
  doc += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" fill=\"#fff\"/>\n";
  doc += "<text x=\"" + num(MARGIN_X) + "\" y=\"" + num(MARGIN_TOP + 10) +
         "\" font-size=\"11\" fill=\"#555\">blocks: marks (carrier on); baseline: spaces; "
         "1 unit = " +
         num(unit_us, 3) + " µs; axis in " + f.unit + "</text>\n";
  doc += body.out;
  doc += "</svg>\n";
  return doc;
}

// ---------------------------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------------------------

namespace {

std::string hex_byte(uint32_t v) {
  char buf[8];
  (void)std::snprintf(buf, sizeof buf, "0x%02X", unsigned(v & 0xFF));
  return buf;
}

// The text of one symbol value: its bits, most significant first (one digit for 1-bit symbols).
std::string value_bits(uint32_t v, uint32_t bits) {
  std::string s;
  for (uint32_t k = bits; k-- > 0;) s += ((v >> k) & 1u) != 0 ? '1' : '0';
  return s;
}

// Keeps the labels whose elements agree with the durations (the walk and the decoder part at
// the first element that differs), and makes level-0 labels that share an element (a duration
// merged into the element of the step before) start after the one before them.
std::vector<label> settle(std::vector<label> labels, const std::vector<uint16_t>& walk,
                          const std::vector<uint16_t>& durations) {
  size_t agree = 0;
  while (agree < walk.size() && agree < durations.size() && walk[agree] == durations[agree])
    ++agree;
  std::vector<label> out;
  uint32_t level0_end = 0;
  for (label& l : labels) {
    if (l.end_index > agree) continue;
    if (level_of(l.kind) == 0) {
      l.start_index = std::max(l.start_index, level0_end);
      if (l.start_index >= l.end_index) continue;
      level0_end = l.end_index;
    }
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

std::vector<label> label_command_press(const cmd_model& m, uint8_t key_code,
                                       const traced_press& press,
                                       const std::vector<uint16_t>& durations) {
  std::vector<label> labels;
  const auto& sy = m.symbols;
  const cmd_key_row* row = nullptr;
  for (const cmd_key_row& r : m.rows)
    if (r.key_code == key_code && r.bytes.size() == m.row_width) row = &r;
  const uint32_t b = m.bits_per_symbol == 2 || m.bits_per_symbol == 4 ? m.bits_per_symbol : 1;
  // The item label of the data item whose symbols run from labels[group_start] on.
  size_t group_start = 0;
  int group_item = -1;
  auto close_group = [&]() {
    if (group_item < 0 || labels.size() <= group_start) return;
    const cmd_frame_item& it = m.items[size_t(group_item)];
    uint32_t byte = row != nullptr && it.index >= 1 && it.index <= row->bytes.size()
                        ? row->bytes[it.index - 1u]
                        : 0;
    if (it.invert == 1) byte = ~byte & 0xFFu;
    const std::string col = "col " + std::to_string(it.index);
    labels.push_back(label{labels[group_start].start_index, labels.back().end_index,
                           (it.invert == 1 ? "~" : "") + col + " = " + hex_byte(byte),
                           label_kind::item, col});
    group_item = -1;
  };
  for (const tolvane_press_step& st : press.steps) {
    if (st.item >= m.items.size()) break;
    const cmd_frame_item& it = m.items[st.item];
    if (group_item != int(st.item)) close_group();
    if (it.direct()) {
      if (it.index >= sy.size()) continue;
      const cmd_symbol& s = sy[it.index];
      const std::string name = "S" + std::to_string(s.number);
      if (s.count == 1) {
        labels.push_back(label{st.first, st.end, name, label_kind::symbol, ""});
      } else {
        labels.push_back(label{st.first, st.end, name + "." + std::to_string(st.part + 1),
                               label_kind::symbol, name});
      }
      continue;
    }
    if (group_item != int(st.item)) {
      group_item = int(st.item);
      group_start = labels.size();
    }
    char hex[4];
    (void)std::snprintf(hex, sizeof hex, "%X", unsigned(st.part));
    labels.push_back(
        label{st.first, st.end, value_bits(st.part, b), label_kind::bit, b == 4 ? hex : ""});
  }
  close_group();
  return settle(std::move(labels), press.durations, durations);
}

std::vector<label> label_status_press(const ac_timing& t, const std::vector<uint16_t>& durations) {
  std::vector<label> labels;
  const std::vector<uint16_t>& d = durations;
  size_t i = 0;  // where the labelled durations end
  // Takes the part's durations when the durations hold `want` there.
  auto take = [&](const tolvane_ac_part& p, const std::vector<uint16_t>& want) {
    if (p.first != i || p.end > d.size() || want.size() < p.end - p.first ||
        !std::equal(d.begin() + long(p.first), d.begin() + long(p.end), want.begin()))
      return false;
    i = p.end;
    return true;
  };
  auto add = [&](size_t from, label_kind kind, std::string text, std::string short_text) {
    labels.push_back(
        label{uint32_t(from), uint32_t(i), std::move(text), kind, std::move(short_text)});
  };

  // The parts come from the library, in the order it sends them; the values they should hold
  // from the model.
  auto sequence = [&]() -> bool {  // false where the durations leave the layout
    const bool msb_first = t.bit_order == 0;
    for (const tolvane_ac_part& p : t.press_parts) {
      const size_t from = i;
      switch (p.kind) {
        case TOLVANE_AC_PART_LEAD_IN:
          if (!take(p, t.boot_code)) return false;
          if (i > from) add(from, label_kind::lead, "lead-in", "lead");
          break;
        case TOLVANE_AC_PART_DELAY:
          if (p.index >= t.delay_codes.size() || !take(p, t.delay_codes[p.index].durations))
            return false;
          if (i > from) add(from, label_kind::delay, "delay", "");
          break;
        case TOLVANE_AC_PART_END_MARK:
          if (!take(p, {t.one.mark})) return false;
          add(from, label_kind::end_mark, "end", "");
          break;
        case TOLVANE_AC_PART_BYTE: {
          if (p.first != i || p.end > d.size()) return false;
          const uint32_t n = (p.end - p.first) / 2;
          uint32_t value = 0;
          bool known = true;
          for (uint32_t j = 0; j < n; ++j) {
            const bool one = d[i] == t.one.mark && d[i + 1] == t.one.space;
            const bool zero = d[i] == t.zero.mark && d[i + 1] == t.zero.space;
            if (!one && !zero) return false;
            const size_t bit_from = i;
            i += 2;
            const uint32_t pos = msb_first ? n - 1 - j : j;
            if (one && zero) {
              known = false;  // one and zero look the same: the bit cannot be read back
              add(bit_from, label_kind::bit, "?", "");
            } else {
              if (one && pos < 8) value |= 1u << pos;
              add(bit_from, label_kind::bit, one ? "1" : "0", "");
            }
          }
          if (n > 0) {
            const std::string name = "byte " + std::to_string(p.index);
            const std::string text = name + " = " + (known ? hex_byte(value) : "?");
            // A byte sent with another bit count says so; short of room, its value comes first.
            if (n != 8) {
              labels.push_back(label{uint32_t(from), uint32_t(i),
                                     text + " (" + std::to_string(n) + " bits)", label_kind::item,
                                     text});
            } else {
              labels.push_back(label{uint32_t(from), uint32_t(i), text, label_kind::item, name});
            }
          }
          break;
        }
        default:
          return false;
      }
    }
    return true;
  };
  if (!sequence() || t.repeat_count < 2 || i == 0) return labels;

  // The whole sequence again, repeat_count - 1 times.
  const size_t m = i;
  const std::vector<label> once = labels;
  uint32_t copies = 1;
  for (uint32_t r = 1; r < t.repeat_count; ++r) {
    // The next copy, when the durations hold the whole sequence again there.
    if (m > d.size() - i || !std::equal(d.begin(), d.begin() + long(m), d.begin() + long(i))) break;
    i += m;
    for (label l : once) {
      l.start_index += uint32_t(r * m);
      l.end_index += uint32_t(r * m);
      labels.push_back(std::move(l));
    }
    ++copies;
  }
  for (uint32_t r = 0; r < copies; ++r) {
    // A sequence of odd length puts every other copy's durations on the other level: what it
    // meant as marks goes out as spaces. The picture shows what is sent; the label says so.
    const bool swapped = (r * m) % 2 == 1;
    labels.push_back(label{uint32_t(r * m), uint32_t((r + 1) * m),
                           "copy " + std::to_string(r + 1) + " of " +
                               std::to_string(t.repeat_count) +
                               (swapped ? ", marks and spaces swapped" : ""),
                           label_kind::repeat,
                           std::to_string(r + 1) + "/" + std::to_string(t.repeat_count) +
                               (swapped ? " swapped" : "")});
  }
  return labels;
}

}  // namespace cli
