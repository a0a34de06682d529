// The tolvane tool: the conversion of a LIRC remote into a command-typed binary, proved by
// decoding every key.
#include "lirc/lirc_import.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

#include "lirc/lirc_frame.h"
#include "lirc/lirc_proof.h"
#include "lirc/lirc_raw.h"
#include "lirc/lirc_text.h"
#include "tolvane/tolvane.h"

namespace cli {

using namespace lirc;

namespace {

// A run of frame bits of one field, contiguous in sending order, that becomes data items.
struct bit_run {
  // Holds indexes within the field, not bit values, since the values differ from button to button.
  field f;
  std::vector<uint32_t> field_bits;  // in sending order
};

// A chunk of a run: one data item over one row column, field bits lo to hi.
struct chunk {
  // Both ends are included. Field, range and flip together identify a column, so two places in the
  // press that agree in all of them can share one.
  field f;
  uint32_t lo, hi;
  uint64_t flip = 0;  // inverted into the field's value first (repeat_mask)
};

// Splits the field bits lo..hi (lo < hi) into chunks of 2 to 8 bits, aligned on the field's
// bytes where possible, in sending order (from hi down when msb_first). Only the lowest and the
// highest aligned chunk can be short; a 1-bit one joins its neighbour, or takes a bit from it
// when the neighbour is a whole byte.
std::vector<chunk> chunk_run(field f, uint32_t lo, uint32_t hi, bool msb_first) {
  std::vector<chunk> c;  // ascending field bits
  for (uint32_t start = lo; start <= hi;) {
    // Cuts at the field's byte borders: bits 0 to 11 become 0-7 and 8-11, and bits 4 to 15 become
    // 4-7 and 8-15.
    const uint32_t end = std::min(hi, (start / 8) * 8 + 7);
    c.push_back(chunk{f, start, end, 0});
    start = end + 1;
  }
  const auto size = [](const chunk& k) { return k.hi - k.lo + 1; };
  // A lone lowest bit is joined if the neighbour has room: 7 and 8-12 become 7-12. If the
  // neighbour is full it gives up a bit: 7 and 8-15 become 7-8 and 9-15.
  if (c.size() >= 2 && size(c[0]) == 1) {
    if (size(c[1]) <= 7) {
      c[1].lo = c[0].lo;
      c.erase(c.begin());
    } else {
      c[0].hi += 1;
      c[1].lo += 1;
    }
  }
  // Counted again because the step above may have removed a chunk. Bits 7 to 16 pass through both
  // steps: 7, 8-15, 16 become 7-8, 9-15, 16 and then 7-8, 9-16.
  const size_t n = c.size();
  if (n >= 2 && size(c[n - 1]) == 1) {
    if (size(c[n - 2]) <= 7) {
      c[n - 2].hi = c[n - 1].hi;
      c.pop_back();
    } else {
      c[n - 1].lo -= 1;
      c[n - 2].hi -= 1;
    }
  }
  // Turns round the order of the chunks only. The order of bits within a chunk is set by the data
  // item made from it.
  if (msb_first) std::reverse(c.begin(), c.end());
  return c;
}

// "code bits 7-0": the field's bits from `first` to `last`, in sending order.
std::string bits_text(field f, uint32_t first, uint32_t last) {
  return std::string(field_name(f)) +
         (first == last ? " bit " + std::to_string(first)
                        : " bits " + std::to_string(first) + "-" + std::to_string(last));
}

std::string cycle_text(const cmd_layout_cycle& c) {
  // An order of 0 puts the pulse first and anything else the space. A cycle with only one duration
  // is written as that one alone, whatever its order.
  if (c.mark != 0 && c.space != 0)
    return c.order == 0 ? "pulse " + std::to_string(c.mark) + ", space " + std::to_string(c.space)
                        : "space " + std::to_string(c.space) + ", pulse " + std::to_string(c.mark);
  if (c.mark != 0) return "pulse " + std::to_string(c.mark);
  return "space " + std::to_string(c.space);
}

// Turns the fixed durations between two bit runs into cycles, pairing neighbours.
std::vector<cmd_layout_cycle> fixed_cycles(const std::vector<std::pair<bool, uint32_t>>& fixed) {
  // Neighbours of one level are added up first, so the merged list alternates and two entries in a
  // row are sure to form a pulse and a space. The end of one parameter and the start of the next
  // can meet this way.
  std::vector<std::pair<bool, uint32_t>> merged;
  for (const auto& d : fixed) {
    if (!merged.empty() && merged.back().first == d.first) {
      merged.back().second += d.second;
    } else {
      merged.push_back(d);
    }
  }
  std::vector<cmd_layout_cycle> cycles;
  for (size_t i = 0; i < merged.size(); ++i) {
    const auto& a = merged[i];
    // Pulse 9000, space 4500, pulse 500 become the cycles {0, 9000, 4500} and {0, 500, 0}. A pair
    // that starts with its space gets order 1, while its mark still stands before the space in the
    // struct. The casts would cut off anything above 65535, so limits must be checked before this
    // runs.
    if (i + 1 < merged.size()) {
      const auto& b = merged[i + 1];
      cycles.push_back(a.first ? cmd_layout_cycle{0, uint16_t(a.second), uint16_t(b.second)}
                               : cmd_layout_cycle{1, uint16_t(b.second), uint16_t(a.second)});
      ++i;
    } else {
      cycles.push_back(a.first ? cmd_layout_cycle{0, uint16_t(a.second), 0}
                               : cmd_layout_cycle{0, 0, uint16_t(a.second)});
    }
  }
  return cycles;
}

// The greatest common divisor of every duration LIRC builds a press of: the pairs, plead and
// ptrail, and where a press sends more than one frame the gap and repeat_gap it spaces them by.
uint64_t timing_gcd(const lircd_protocol& p) {
  uint64_t g = 0;
  const auto add = [&g](uint64_t v) {
    if (v != 0) g = std::gcd(g, v);
  };
  for (const lircd_pair& pr : {p.header, p.one, p.zero, p.pre, p.post, p.foot, p.repeat}) {
    add(pr.pulse);
    add(pr.space);
  }
  add(p.plead);
  add(p.ptrail);
  if (p.min_repeat != 0) {
    add(p.gap);
    add(p.repeat_gap);
  }
  return g;
}

// The same protocol counted in units of `unit` microseconds; every duration is a multiple of it.
void scale_timings(lircd_protocol& p, uint32_t unit) {
  for (lircd_pair* pr : {&p.header, &p.one, &p.zero, &p.pre, &p.post, &p.foot, &p.repeat}) {
    pr->pulse /= unit;
    pr->space /= unit;
  }
  p.plead /= unit;
  p.ptrail /= unit;
  p.gap /= unit;
  p.repeat_gap /= unit;
}

bool same_cycles(const std::vector<cmd_layout_cycle>& a, const std::vector<cmd_layout_cycle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].order != b[i].order || a[i].mark != b[i].mark || a[i].space != b[i].space)
      return false;
  return true;
}

}  // namespace

bool lirc_import(const std::vector<lircd_remote>& remotes, const lirc_import_options& options,
                 lirc_import_result& result, std::string& error) {
  // The remote.
  if (remotes.empty()) return fail_with(error, "the file holds no remote.");
  std::vector<std::string> names;
  names.reserve(remotes.size());
  for (const lircd_remote& r : remotes) names.push_back(r.name);
  const lircd_remote* chosen = nullptr;
  if (options.remote_index >= 0) {
    if (size_t(options.remote_index) >= remotes.size())
      return fail_with(error, "the file holds " + std::to_string(remotes.size()) +
                                  " remotes; there is no remote number " +
                                  std::to_string(options.remote_index + 1) + ".");
    chosen = &remotes[size_t(options.remote_index)];
  } else if (options.remote.empty()) {
    if (remotes.size() > 1)
      return fail_with(error, "the file holds " + std::to_string(remotes.size()) + " remotes (" +
                                  join(names, ", ") + "); choose one with --remote.");
    chosen = &remotes[0];
  } else {
    for (const lircd_remote& r : remotes) {
      if (r.name != options.remote) continue;
      if (chosen != nullptr)
        return fail_with(error, "the file holds two remotes named " + options.remote + ".");
      chosen = &r;
    }
    if (chosen == nullptr)
      return fail_with(error, "the file holds no remote named " + options.remote + " (it holds " +
                                  join(names, ", ") + ").");
  }
  const lircd_remote& remote = *chosen;
  const std::string who = "remote " + remote.name + ": ";

  const uint8_t category = options.remote_category;
  if (category < REMOTE_CATEGORY_COMMAND_FIRST || category > REMOTE_CATEGORY_COMMAND_LAST)
    return fail_with(error, "the remote category must be 2 to 14 (command-typed remotes), not " +
                                std::to_string(category) + ".");
  const uint8_t key_codes = dec_key_code_max(category);

  // Recorded durations instead of a protocol's codes.
  if (remote.raw_codes && remote.buttons.empty())
    return lirc_import_raw(remote, category, options, result, error);

  lircd_protocol p;
  if (!read_lircd_protocol(remote, p, error)) return false;

  // The buttons, on key codes in order.
  if (remote.buttons.empty()) return fail_with(error, who + "it has no buttons.");
  // A name defined again names its first definition, which is the one LIRC sends; the notes say
  // so of the others.
  std::map<std::string, const lircd_button*> first_of;
  std::vector<std::string> redefined;
  for (const lircd_button& b : remote.buttons) {
    const auto [it, fresh] = first_of.insert({b.name, &b});
    if (fresh) continue;
    const lircd_button& first = *it->second;
    redefined.push_back("Button " + b.name + " is defined again on line " + std::to_string(b.line) +
                        (b.codes == first.codes
                             ? " with the same code"
                             : " (code " + (b.codes.empty() ? "" : hex(b.codes[0])) + ")") +
                        "; LIRC sends its first definition (line " + std::to_string(first.line) +
                        "), and so does the binary.");
  }
  std::vector<const lircd_button*> chosen_keys;
  if (!choose_buttons(remote.buttons, options.buttons, who, chosen_keys, error)) return false;
  std::vector<lircd_button> keys;
  keys.reserve(chosen_keys.size());
  for (const lircd_button* b : chosen_keys) keys.push_back(*b);
  for (const lircd_button& b : keys) {
    if (b.codes.size() != 1)
      return fail_with(error, who + "button " + b.name + " has " + std::to_string(b.codes.size()) +
                                  " codes; only buttons with one code are converted.");
    if ((b.codes[0] & ~low_mask(p.bits)) != 0)
      return fail_with(error, who + "the code of button " + b.name + ", " + hex(b.codes[0]) +
                                  ", does not fit in " + std::to_string(p.bits) + " bits.");
  }

  const bool toggles = p.toggle_position >= 0;
  const uint32_t phases = toggles ? 2u : 1u;
  const uint32_t frames = p.min_repeat + 1;

  // A binary's durations are 16-bit. Where LIRC sends a longer one (mostly the space between
  // the frames of a press), the binary counts in a coarser unit, recorded in its card: the
  // smallest whole number of microseconds that divides every timing of the remote and brings the
  // longest duration within 65535 units, so that every duration sent stays exact.
  uint32_t unit_us = 1;
  {
    uint64_t longest = 0;
    for (const lircd_button& b : keys) {
      for (uint32_t press = 0; press < phases; ++press) {
        // The spaces between frames; the gap after the last one is not sent.
        const std::vector<uint64_t> g = lircd_gaps(p, b.codes[0], press);
        for (size_t i = 0; i + 1 < g.size(); ++i) longest = std::max(longest, g[i]);
        for (uint32_t d : lircd_press(p, b.codes[0], press))
          longest = std::max(longest, uint64_t(d));
      }
    }
    const uint64_t g = timing_gcd(p);
    if (longest > 0xFFFF && g > 1) {
      for (uint64_t u = 2; u <= g && u <= 0xFFFF; ++u) {
        if (g % u != 0 || longest / u > 0xFFFF) continue;
        scale_timings(p, uint32_t(u));
        unit_us = uint32_t(u);
        break;
      }
    }
  }

  // Every press must be one that LIRC sends, and fit the binary's durations.
  std::vector<uint64_t> gaps;  // the spaces between the frames of a press, the same for every key
  const auto press_text = [&](const lircd_button& b, uint32_t press) {
    return (toggles ? std::string(press == 0 ? "the first press of " : "the next press of ")
                    : std::string()) +
           "button " + b.name;
  };
  for (const lircd_button& b : keys) {
    for (uint32_t press = 0; press < phases; ++press) {
      const std::vector<uint64_t> g = lircd_gaps(p, b.codes[0], press);
      if (g.empty())
        return fail_with(
            error, who + (p.gap == 0 ? "flag CONST_LENGTH without a gap: LIRC sends "
                                       "nothing for its buttons."
                                     : "with CONST_LENGTH its gap, " + std::to_string(p.gap) +
                                           " µs, is not longer than a frame of button " + b.name +
                                           ", so LIRC sends nothing for it."));
      const std::vector<uint64_t> inner(g.begin(), g.end() - 1);
      if (gaps.empty() && !inner.empty()) gaps = inner;
      if (inner != gaps) {
        size_t i = 0;
        while (inner[i] == gaps[i]) ++i;
        return fail_with(error, who + "with CONST_LENGTH the space after frame " +
                                    std::to_string(i + 1) + " of a press depends on the code (" +
                                    std::to_string(gaps[i]) + " µs for " + press_text(keys[0], 0) +
                                    ", " + std::to_string(inner[i]) + " µs for " +
                                    press_text(b, press) +
                                    "); a binary sends the same fixed durations for every press.");
      }
    }
  }
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] > 0xFFFF)
      return fail_with(
          error, who + "min_repeat " + std::to_string(p.min_repeat) + " makes every press send " +
                     (p.repeat.present() ? "the frame and repeat codes"
                                         : "the frame " + std::to_string(frames) + " times") +
                     ", with a space of " + std::to_string(gaps[i]) + " µs after frame " +
                     std::to_string(i + 1) +
                     "; a binary's durations hold at most 65535 µs, and a longer "
                     "space cannot be split, since a pulse would come between.");
  }
  for (const lircd_button& b : keys) {
    for (uint32_t press = 0; press < phases; ++press) {
      const std::vector<uint32_t> d = lircd_press(p, b.codes[0], press);
      const auto longest = std::max_element(d.begin(), d.end());
      if (longest != d.end() && *longest > 0xFFFF)
        return fail_with(error, who + "button " + b.name + " sends a " +
                                    ((longest - d.begin()) % 2 == 0 ? "pulse" : "space") + " of " +
                                    std::to_string(*longest) +
                                    " µs (adjacent durations of one level add up); a duration "
                                    "holds at most 65535.");
      if (d.size() > IR_TIME_CAPACITY)
        return fail_with(error, who + "button " + b.name + " sends " + std::to_string(d.size()) +
                                    " durations in a press (its frame " + std::to_string(frames) +
                                    " times with min_repeat " + std::to_string(p.min_repeat) +
                                    "), more than the " + std::to_string(IR_TIME_CAPACITY) +
                                    " a decode writes.");
    }
  }

  if (keys.size() > key_codes)
    return fail_with(error, too_many_buttons(who, keys.size(), category, key_codes));

  // The press as parts: its frames, with the spaces between them.
  std::vector<frame_part> parts;
  for (uint32_t f = 0; f < frames; ++f) {
    if (f > 0) {
      frame_part gap;
      gap.name =
          part_name(f - 1, f > 1 && p.repeat.present() && p.repeat_gap != 0 ? "repeat_gap" : "gap");
      gap.duration = uint32_t(gaps[f - 1]);
      parts.push_back(gap);
    }
    const std::vector<frame_part> more = frame_parts(p, f);
    // LIRC drops the leading space of every frame; after the space between frames the binary
    // would send it.
    if (f > 0 && !more.empty() && more[0].is_bit && p.biphase)
      return fail_with(error, who +
                                  "its repeated frames start with a bi-phase bit, whose leading "
                                  "space LIRC drops after the space between frames; the binary "
                                  "cannot.");
    parts.insert(parts.end(), more.begin(), more.end());
  }

  // The frame as items. Fixed durations between bits become direct symbols, the toggle bit the
  // toggle symbol, single constant bits the symbols of logical 1 and 0, runs of bits data items.
  cmd_layout desc;
  desc.sub_cate = 1;
  desc.remote_category = category;
  desc.header = remote.name.substr(0, 20);
  desc.symbols.assign(8, {});
  const auto bit_cycle = [&](bool is_one, bool doubled) {
    const uint16_t k = doubled ? 2 : 1;
    const lircd_pair& b = is_one ? p.one : p.zero;
    return cmd_layout_cycle{uint8_t(p.biphase && is_one ? 1 : 0), uint16_t(k * b.pulse),
                            uint16_t(k * b.space)};
  };
  desc.symbols[CMD_LAYOUT_SYMBOL_ONE] = {bit_cycle(true, false)};
  desc.symbols[CMD_LAYOUT_SYMBOL_ZERO] = {bit_cycle(false, false)};
  const bool toggle_doubled = toggles && p.doubled(uint32_t(p.toggle_position));
  if (toggles)
    desc.symbols[CMD_LAYOUT_SYMBOL_TOGGLE] = {bit_cycle(true, toggle_doubled),
                                              bit_cycle(false, toggle_doubled)};
  std::vector<uint8_t> free_symbols = {0, 1, 2};
  if (!toggles) free_symbols.push_back(CMD_LAYOUT_SYMBOL_TOGGLE);

  std::vector<std::string> frame;  // its lines for the remote card
  std::vector<chunk> columns;
  std::vector<std::pair<bool, uint32_t>> fixed;
  std::vector<std::string> fixed_names;
  std::vector<std::string> group_names;  // every fixed group, for a refusal
  size_t groups = 0;
  bool refused = false;

  // The cycles a symbol sends, without the empty cycle that keeps symbol 5 from toggling.
  const auto sent_cycles = [&](size_t s) {
    std::vector<cmd_layout_cycle> c = desc.symbols[s];
    if (s == CMD_LAYOUT_SYMBOL_TOGGLE && c.size() == 3 && c[2].mark == 0 && c[2].space == 0)
      c.pop_back();
    return c;
  };
  const auto fixed_symbol = [&](size_t s) {
    return s != CMD_LAYOUT_SYMBOL_ONE && s != CMD_LAYOUT_SYMBOL_ZERO && s != 6 && s != 7 &&
           !(s == CMD_LAYOUT_SYMBOL_TOGGLE && toggles);
  };

  // A fixed group becomes direct items of symbols of 1 to 5 cycles: a symbol already made where
  // one fits (the longest), else a new one, as long as repeating it covers most of the group.
  const auto flush_fixed = [&]() {
    if (fixed.empty() || refused) return;
    const std::vector<cmd_layout_cycle> cycles = fixed_cycles(fixed);
    const std::string what = join(fixed_names, " and ");
    group_names.push_back(what);
    ++groups;
    fixed.clear();
    fixed_names.clear();
    const auto matches = [&](const std::vector<cmd_layout_cycle>& piece, size_t at) {
      return at + piece.size() <= cycles.size() &&
             same_cycles(piece, std::vector<cmd_layout_cycle>(
                                    cycles.begin() + std::ptrdiff_t(at),
                                    cycles.begin() + std::ptrdiff_t(at + piece.size())));
    };
    std::vector<std::string> used, texts;
    for (size_t at = 0; at < cycles.size();) {
      int symbol = -1;
      size_t length = 0;
      for (size_t s = 0; s < desc.symbols.size(); ++s) {
        if (!fixed_symbol(s) || desc.symbols[s].empty()) continue;
        const std::vector<cmd_layout_cycle> piece = sent_cycles(s);
        if (piece.size() > length && matches(piece, at)) {
          symbol = int(s);
          length = piece.size();
        }
      }
      if (symbol < 0) {
        if (free_symbols.empty()) {
          refused = true;
          return;
        }
        size_t best = 0;
        for (size_t n = 1; n <= 5 && at + n <= cycles.size(); ++n) {
          const std::vector<cmd_layout_cycle> piece(cycles.begin() + std::ptrdiff_t(at),
                                                    cycles.begin() + std::ptrdiff_t(at + n));
          size_t covered = 0;
          while (matches(piece, at + covered)) covered += n;
          if (covered >= best) {
            best = covered;
            length = n;
          }
        }
        symbol = free_symbols.front();
        free_symbols.erase(free_symbols.begin());
        std::vector<cmd_layout_cycle> piece(cycles.begin() + std::ptrdiff_t(at),
                                            cycles.begin() + std::ptrdiff_t(at + length));
        // Symbol 5 with exactly two cycles would toggle: an empty third cycle, which sends
        // nothing, keeps it a plain symbol.
        if (symbol == CMD_LAYOUT_SYMBOL_TOGGLE && piece.size() == 2) piece.push_back({0, 0, 0});
        desc.symbols[size_t(symbol)] = piece;
      }
      desc.items.push_back(cmd_direct(uint8_t(symbol)));
      used.push_back(std::to_string(symbol));
      for (size_t i = at; i < at + length; ++i) texts.push_back(cycle_text(cycles[i]));
      at += length;
    }
    frame.push_back(what + (used.size() == 1 ? ": symbol " : ": symbols ") + join(used, ", ") +
                    " (" + join(texts, "; ") + ")");
  };

  // The code of key codes without a button: 0, but for the code bits that every button has set
  // and that are sent as constants.
  uint64_t filler = 0;
  // A bit sent as a constant: the same value for every key (false when it is not).
  const auto constant_bit = [&](const frame_part& part, bool& is_one) {
    std::vector<bool> values;
    values.reserve(keys.size());
    for (const lircd_button& b : keys) values.push_back(bit_value(p, part, b.codes[0], 0));
    is_one = values[0];
    if (!std::all_of(values.begin(), values.end(), [&](bool v) { return v == values[0]; }))
      return false;
    if (part.f == field::code && (is_one != (((part.flip >> part.field_bit) & 1) != 0)))
      filler |= uint64_t(1) << part.field_bit;
    return true;
  };
  bit_run run;
  uint64_t run_flip = 0;
  bool in_run = false;
  const auto flush_run = [&]() -> bool {
    if (!in_run) return true;
    in_run = false;
    const field f = run.f;
    const std::vector<uint32_t>& fb = run.field_bits;
    if (fb.size() == 1) {
      // One bit alone: a direct item of logical 1 or 0 when it is the same for every key.
      frame_part part;
      part.f = f;
      part.field_bit = fb[0];
      part.flip = run_flip;
      bool is_one = false;
      if (!constant_bit(part, is_one))
        return fail_with(error, who + bits_text(f, fb[0], fb[0]) +
                                    " stands alone between other parts of the frame and differs "
                                    "between buttons; a data item sends 2 to 8 bits.");
      desc.items.push_back(cmd_direct(is_one ? CMD_LAYOUT_SYMBOL_ONE : CMD_LAYOUT_SYMBOL_ZERO));
      frame.push_back(bits_text(f, fb[0], fb[0]) + ": always " + (is_one ? "1" : "0") +
                      ", symbol " + std::to_string(is_one ? 3 : 4));
      return true;
    }
    const uint32_t lo = *std::min_element(fb.begin(), fb.end());
    const uint32_t hi = *std::max_element(fb.begin(), fb.end());
    for (chunk c : chunk_run(f, lo, hi, !p.reverse)) {
      const uint64_t mask = low_mask(c.hi - c.lo + 1) << c.lo;
      c.flip = run_flip & mask;
      size_t at = 0;
      while (at < columns.size() && !(columns[at].f == c.f && columns[at].lo == c.lo &&
                                      columns[at].hi == c.hi && columns[at].flip == c.flip))
        ++at;
      if (at == columns.size()) columns.push_back(c);
      const uint8_t column = uint8_t(at + 1);
      desc.items.push_back(cmd_data(uint8_t(c.hi - c.lo + 1), !p.reverse, column));
      // Bits are named in sending order.
      frame.push_back((p.reverse ? bits_text(f, c.lo, c.hi) : bits_text(f, c.hi, c.lo)) +
                      (c.flip != 0 ? " inverted by repeat_mask " + hex(c.flip) : "") + ": column " +
                      std::to_string(column) + ", " + (p.reverse ? "least" : "most") +
                      " significant bit first");
    }
    return true;
  };

  for (const frame_part& part : parts) {
    if (!part.is_bit) {
      if (!flush_run()) return false;
      fixed.push_back({part.mark, part.duration});
      if (std::find(fixed_names.begin(), fixed_names.end(), part.name) == fixed_names.end())
        fixed_names.push_back(part.name);
      continue;
    }
    if (part.toggle) {
      if (!flush_run()) return false;
      flush_fixed();
      desc.items.push_back(cmd_direct(CMD_LAYOUT_SYMBOL_TOGGLE));
      frame.push_back(bits_text(part.f, part.field_bit, part.field_bit) +
                      (toggle_doubled ? " (double width)" : "") +
                      ": the toggle bit, symbol 5 (1 on the first press, then 0, in turn)");
      continue;
    }
    if (part.doubled) {
      // A double-width bit is a fixed part of the frame when every key sends the same value.
      if (!flush_run()) return false;
      bool is_one = false;
      const std::string name =
          bits_text(part.f, part.field_bit, part.field_bit) + " (double width, always ";
      if (!constant_bit(part, is_one))
        return fail_with(error, who + bits_text(part.f, part.field_bit, part.field_bit) +
                                    " is sent at double width (RC6) and differs between "
                                    "buttons; only the toggle bit can change at double width.");
      std::vector<std::pair<bool, uint32_t>> d;
      bit_durations(p, is_one, true, d);
      fixed.insert(fixed.end(), d.begin(), d.end());
      fixed_names.push_back(name + (is_one ? "1)" : "0)"));
      continue;
    }
    flush_fixed();
    if (in_run && (run.f != part.f || run_flip != part.flip) && !flush_run()) return false;
    if (!in_run) {
      run = bit_run{part.f, {}};
      run_flip = part.flip;
      in_run = true;
    }
    run.field_bits.push_back(part.field_bit);
  }
  if (!flush_run()) return false;
  flush_fixed();
  if (refused)
    return fail_with(error, who + "its frame has " + std::to_string(groups) + " fixed parts (" +
                                join(group_names, "; ") + ")" +
                                (toggles ? " besides the toggle bit" : "") + ", more than the " +
                                std::to_string(toggles ? 3 : 4) +
                                " symbols the layout has for them.");

  // The rows: each column holds its bits of pre_data, code or post_data.
  desc.row_width = uint8_t(columns.size());
  for (uint32_t k = 0; k < key_codes; ++k) {
    const uint64_t code = k < keys.size() ? keys[k].codes[0] : filler;
    std::vector<uint8_t> row;
    row.reserve(columns.size());
    for (const chunk& c : columns)
      row.push_back(
          uint8_t(((field_value(p, c.f, code) ^ c.flip) >> c.lo) & low_mask(c.hi - c.lo + 1)));
    desc.rows.push_back(row);
  }

  std::vector<uint8_t> bytes;
  // The proof: every key, in both toggle states, decoded by the decoder equals LIRC's frame.
  {
    proof_context ctx(nullptr, tolvane_ctx_free);
    if (!open_converted(desc, category, who, bytes, ctx, error)) return false;
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    uint32_t press = 0;
    for (uint32_t k = 0; k < keys.size(); ++k) {
      for (uint32_t again = 0; again < phases; ++again, ++press) {
        const uint16_t n = tolvane_decode(ctx.get(), uint8_t(k), ir.data(), nullptr);
        std::vector<uint32_t> got(ir.begin(), ir.begin() + n);
        if (!got.empty() && got.size() % 2 == 0) got.pop_back();  // silence after the last pulse
        const std::vector<uint32_t> want = lircd_press(p, keys[k].codes[0], press);
        if (got != want) {
          size_t i = 0;
          while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
          return fail_with(error, who + "button " + keys[k].name +
                                      ": the converted frame differs from LIRC's at duration " +
                                      std::to_string(i + 1) + "; this is a bug in the import.");
        }
      }
    }
  }

  std::vector<std::string> notes = p.notes;
  if (unit_us != 1) notes.push_back(unit_note(unit_us));
  if (options.buttons.empty()) notes.insert(notes.end(), redefined.begin(), redefined.end());
  if (keys.size() < key_codes) {
    std::string also;
    for (const lircd_button& b : keys)
      if (b.codes[0] == filler && also.empty()) also = ", the code of button " + b.name;
    notes.push_back("Key codes " + std::to_string(keys.size()) + " to " +
                    std::to_string(key_codes - 1) +
                    " have no button: they send the frame with code " + hex(filler) + also + ".");
  }

  result = lirc_import_result{};
  result.remote_name = remote.name;
  result.remote_category = category;
  result.sub_cate = desc.sub_cate;
  result.unit_us = unit_us;
  result.key_code_count = key_codes;
  result.keys = std::move(keys);
  result.frame = std::move(frame);
  result.notes = std::move(notes);
  result.protocol = std::move(p);
  result.desc = std::move(desc);
  result.bytes = std::move(bytes);
  return true;
}

}  // namespace cli
