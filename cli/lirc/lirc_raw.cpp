// The tolvane tool: a LIRC remote of raw codes as a command-typed binary.
//
// LIRC sends a raw code as it is written, pulse first, then the gap (with CONST_LENGTH what is
// left of the gap after the code); the timing parameters of a protocol (header, one, zero, ...)
// do not apply to it. The binary is of sub_cate 2, whose data symbols carry 4 bits each. Every
// pulse and the space after it make one pair. Pairs that every press has alike at their place
// are direct items (symbols 0, 1, 2 and 5, up to 5 cycles each); the pairs where the presses
// differ are the symbol values 0 to 15 (symbol 4, 3, then 6 to 19, one cycle each), and a key
// code's row holds its values two to a byte, most significant nibble first, one data item per
// byte. A last pulse sent by a data item is paired with a space that a value already has, so that
// it takes no symbol of its own: that space is silence before the silence after the press, as
// for a remote without a trailing pulse.
#include "lirc/lirc_raw.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <set>

#include "lirc/lirc_proof.h"
#include "lirc/lirc_text.h"
#include "tolvane/tolvane.h"

namespace cli {

using namespace lirc;

namespace {

// The parameters of a remote that LIRC reads; for raw codes only a few of them matter.
const char* const LIRC_PARAMS[] = {"name",
                                   "eps",
                                   "aeps",
                                   "suppress_repeat",
                                   "manual_sort",
                                   "ignore_mask",
                                   "flags",
                                   "bits",
                                   "pre_data_bits",
                                   "post_data_bits",
                                   "pre_data",
                                   "post_data",
                                   "header",
                                   "one",
                                   "zero",
                                   "pre",
                                   "post",
                                   "foot",
                                   "repeat",
                                   "two",
                                   "three",
                                   "plead",
                                   "ptrail",
                                   "gap",
                                   "repeat_gap",
                                   "min_repeat",
                                   "min_code_repeat",
                                   "toggle_bit",
                                   "repeat_bit",
                                   "toggle_bit_mask",
                                   "toggle_mask",
                                   "repeat_mask",
                                   "rc6_mask",
                                   "frequency",
                                   "duty_cycle",
                                   "driver",
                                   "serial_mode",
                                   "baud"};

// The flags LIRC knows; raw codes are sent the same whatever the encoding flags say.
const char* const LIRC_FLAGS[] = {
    "RAW_CODES", "CONST_LENGTH", "SPACE_ENC",   "RC5",           "SHIFT_ENC",  "RC6",
    "REVERSE",   "NO_HEAD_REP",  "NO_FOOT_REP", "REPEAT_HEADER", "RCMM",       "XMP",
    "GRUNDIG",   "BO",           "SERIAL",      "GOLDSTAR",      "SPACE_FIRST"};

template <size_t N>
bool among(const char* const (&names)[N], const std::string& name) {
  return std::find_if(std::begin(names), std::end(names),
                      [&](const char* n) { return name == n; }) != std::end(names);
}

bool number(const lircd_param& param, size_t i, uint64_t& out) {
  return i < param.values.size() && parse_lircd_number(param.values[i], out);
}

// The parameters of a remote of raw codes that concern what it sends.
bool read_raw_protocol(const lircd_remote& remote, lircd_protocol& p, std::string& error) {
  const std::string who = "remote " + remote.name + ": ";
  bool has_frequency = false;
  for (const lircd_param& param : remote.params) {
    const std::string where = who + line_prefix(param.line);
    const auto bad = [&]() {
      return fail_with(error, where + param.name + ": '" +
                                  (param.values.empty() ? std::string() : param.values[0]) +
                                  "' is not a number.");
    };
    uint64_t v = 0;
    if (!among(LIRC_PARAMS, param.name))
      return fail_with(error, where + "unknown parameter '" + param.name + "'.");
    if (param.name == "flags") {
      std::string all;
      for (const std::string& s : param.values) all += s;
      std::string f;
      for (char c : all + "|") {
        if (c != '|') {
          f += c;
          continue;
        }
        f = upper(f);
        if (!f.empty() && !among(LIRC_FLAGS, f)) {
          std::string why = who;
          why += "unknown flag '" + f + "'.";
          return fail_with(error, why);
        }
        if (f == "CONST_LENGTH") p.const_length = true;
        f.clear();
      }
    } else if (param.name == "frequency") {
      if (!number(param, 0, v) || v > 0xFFFFFFFFu) return bad();
      p.frequency = uint32_t(v);
      has_frequency = true;
    } else if (param.name == "duty_cycle") {
      if (!number(param, 0, v) || v > 0xFFFFFFFFu) return bad();
      p.duty_cycle = uint32_t(v);
    } else if (param.name == "gap") {
      // With two values LIRC waits the shorter one.
      uint64_t second = 0;
      if (!number(param, 0, p.gap) || (param.values.size() > 1 && !number(param, 1, second)))
        return bad();
      if (second != 0 && second < p.gap) p.gap = second;
    } else if (param.name == "min_repeat") {
      if (!number(param, 0, v) || v > 255)
        return fail_with(error, where + "min_repeat takes a number of 0 to 255.");
      p.min_repeat = uint32_t(v);
    }
  }
  if (p.min_repeat != 0 && p.gap == 0)
    return fail_with(error, who + "min_repeat " + std::to_string(p.min_repeat) +
                                " without a gap: the repeated codes would run into each other.");
  p.notes.push_back("The carrier frequency, " + std::to_string(p.frequency) + " Hz" +
                    (has_frequency ? "" : " (LIRC's default)") +
                    ", is not stored in a binary but in its card: send the durations on a " +
                    std::to_string(p.frequency) + " Hz carrier.");
  if (p.duty_cycle != 0)
    p.notes.push_back("The duty cycle, " + std::to_string(p.duty_cycle) +
                      " %, is not stored in a binary but in its card.");
  if (p.min_repeat != 0)
    p.notes.push_back("Every press sends the raw code " + std::to_string(p.min_repeat + 1) +
                      " times (min_repeat " + std::to_string(p.min_repeat) +
                      "), with the spaces between them; the binary holds them all.");
  if (p.gap != 0)
    p.notes.push_back("The gap after the press (" + std::to_string(p.gap) + " µs" +
                      (p.const_length ? ", with CONST_LENGTH the length of the whole signal" : "") +
                      ") is not stored: a binary holds what one press sends, which ends on its "
                      "last pulse.");
  p.notes.push_back(
      "While a button is held LIRC sends its raw code again and again; a binary holds one press.");
  return true;
}

// A layout of raw presses (all of one length): the binary's description, the lines of the
// card's frame, and the number of symbol values it needed.
struct raw_layout {
  cmd_layout desc;
  std::vector<std::string> frame;
  size_t values = 0;
};

std::string pairs_text(size_t first, size_t last) {
  return first == last ? "pair " + std::to_string(first + 1)
                       : "pairs " + std::to_string(first + 1) + "-" + std::to_string(last + 1);
}

size_t lay_out_once(const std::vector<std::vector<uint64_t>>& presses, uint8_t category,
                    const std::string& name, const std::vector<bool>& alike, raw_layout& out);

// Lays the presses out. With `fixed`, a pair that every press has alike at its place is sent by
// a direct item (runs of them by symbols of up to 5 cycles: 0, 1, 2 and 5), which leaves the 16
// symbol values to the pairs where the presses differ; the last pulse of a press, when every
// press ends on the same one, is a direct cycle without a space. Without `fixed`, every pair is
// a data item's. False when the values or the items do not fit.
bool lay_out(const std::vector<std::vector<uint64_t>>& presses, uint8_t category,
             const std::string& name, bool fixed, raw_layout& out) {
  const size_t n = presses[0].size();
  const size_t pair_count = (n + 1) / 2;
  // The pair at place i of press k; the last pulse's space is settled below (0 for now).
  const auto pair_at = [&](size_t k, size_t i) {
    const std::vector<uint64_t>& d = presses[k];
    return cmd_layout_cycle{0, uint16_t(d[2 * i]), uint16_t(2 * i + 1 < n ? d[2 * i + 1] : 0)};
  };
  const auto same = [](const cmd_layout_cycle& x, const cmd_layout_cycle& y) {
    return x.order == y.order && x.mark == y.mark && x.space == y.space;
  };
  std::vector<bool> alike(pair_count, false);
  if (fixed) {
    for (size_t i = 0; i < pair_count; ++i) {
      alike[i] = true;
      for (size_t k = 1; k < presses.size() && alike[i]; ++k)
        alike[i] = same(pair_at(k, i), pair_at(0, i));
    }
  }
  // Where the direct symbols run out, the rest of that run of alike pairs goes to data items,
  // and the layout starts again.
  for (;;) {
    out = raw_layout{};
    const size_t short_at = lay_out_once(presses, category, name, alike, out);
    if (short_at == SIZE_MAX) return true;
    if (short_at == SIZE_MAX - 1) return false;
    for (size_t i = short_at; i < pair_count && alike[i]; ++i) alike[i] = false;
  }
}

// One try of lay_out with the places `alike` marks sent by direct items: SIZE_MAX when the
// layout fits, SIZE_MAX - 1 when the values or the items do not, else the place where the
// direct symbols ran out.
size_t lay_out_once(const std::vector<std::vector<uint64_t>>& presses, uint8_t category,
                    const std::string& name, const std::vector<bool>& alike, raw_layout& out) {
  const size_t n = presses[0].size();
  const size_t pair_count = (n + 1) / 2;
  const auto pair_at = [&](size_t k, size_t i) {
    const std::vector<uint64_t>& d = presses[k];
    return cmd_layout_cycle{0, uint16_t(d[2 * i]), uint16_t(2 * i + 1 < n ? d[2 * i + 1] : 0)};
  };
  const auto same = [](const cmd_layout_cycle& x, const cmd_layout_cycle& y) {
    return x.order == y.order && x.mark == y.mark && x.space == y.space;
  };
  // The symbol values: the pairs where the presses differ.
  std::vector<cmd_layout_cycle> values;
  const auto value_of = [&](const cmd_layout_cycle& c) {
    for (size_t v = 0; v < values.size(); ++v)
      if (same(values[v], c)) return v;
    values.push_back(c);
    return values.size() - 1;
  };
  for (size_t k = 0; k < presses.size(); ++k)
    for (size_t i = 0; i + 1 < pair_count; ++i)
      if (!alike[i]) (void)value_of(pair_at(k, i));
  // A last pulse sent by a data item takes a space that a value with that pulse already has
  // (else the first value's): silence before the silence after the press.
  std::vector<std::vector<uint8_t>> symbol_values(presses.size());
  for (size_t k = 0; k < presses.size(); ++k) {
    for (size_t i = 0; i < pair_count; ++i) {
      if (alike[i]) continue;
      cmd_layout_cycle c = pair_at(k, i);
      if (i + 1 == pair_count) {
        size_t v = values.size();
        for (size_t j = 0; j < values.size() && v == values.size(); ++j)
          if (values[j].mark == c.mark) v = j;
        c.space = v < values.size() ? values[v].space
                  : values.empty()  ? uint16_t(1)
                                    : values[0].space;
      }
      symbol_values[k].push_back(uint8_t(value_of(c)));
    }
  }
  out.values = values.size();
  if (values.size() > 16) return SIZE_MAX - 1;

  cmd_layout& desc = out.desc;
  desc.sub_cate = 2;
  desc.remote_category = category;
  desc.header = name.substr(0, 20);
  desc.symbols.assign(20, {});
  for (size_t v = 0; v < values.size(); ++v)
    desc.symbols[v == 0   ? CMD_LAYOUT_SYMBOL_ZERO
                 : v == 1 ? CMD_LAYOUT_SYMBOL_ONE
                          : v + 4] = {values[v]};
  // Logical 1 and 0 must have their cycle even where fewer values are used.
  const cmd_layout_cycle spare = values.empty() ? pair_at(0, 0) : values[0];
  if (desc.symbols[CMD_LAYOUT_SYMBOL_ZERO].empty()) desc.symbols[CMD_LAYOUT_SYMBOL_ZERO] = {spare};
  if (desc.symbols[CMD_LAYOUT_SYMBOL_ONE].empty())
    desc.symbols[CMD_LAYOUT_SYMBOL_ONE] = desc.symbols[CMD_LAYOUT_SYMBOL_ZERO];
  for (size_t v = 0; v < values.size(); ++v)
    out.frame.push_back("symbol value " + std::to_string(v) + ": symbol " +
                        std::to_string(v == 0   ? 4
                                       : v == 1 ? 3
                                                : v + 4) +
                        " (" + "pulse " + std::to_string(values[v].mark) + ", space " +
                        std::to_string(values[v].space) + ")");

  std::vector<uint8_t> free_symbols = {0, 1, 2, CMD_LAYOUT_SYMBOL_TOGGLE};
  // The symbol of a piece of alike pairs: one made before where it has the same cycles, else a
  // new one; -1 when none is left.
  const auto symbol_for = [&](size_t at, size_t len) {
    std::vector<cmd_layout_cycle> stored;
    for (size_t x = at; x < at + len; ++x) stored.push_back(pair_at(0, x));
    if (stored.size() == 2) stored.push_back({0, 0, 0});  // symbol 5 must not toggle
    for (uint8_t sym : {uint8_t(0), uint8_t(1), uint8_t(2), CMD_LAYOUT_SYMBOL_TOGGLE}) {
      const std::vector<cmd_layout_cycle>& have = desc.symbols[sym];
      if (have.size() == stored.size() &&
          std::equal(have.begin(), have.end(), stored.begin(), same))
        return int(sym);
    }
    if (free_symbols.empty()) return -1;
    const uint8_t sym = free_symbols.front();
    free_symbols.erase(free_symbols.begin());
    desc.symbols[sym] = stored;
    return int(sym);
  };
  // The last pulse of every press alike takes its symbol first, so that no press ends on a
  // space of its own.
  if (alike[pair_count - 1]) {
    size_t first = pair_count - 1;
    while (first > 0 && alike[first - 1]) --first;
    const size_t len = (pair_count - first) % 5 == 0 ? 5 : (pair_count - first) % 5;
    (void)symbol_for(pair_count - len, len);
  }
  size_t column = 0;     // columns used so far
  size_t data_done = 0;  // data places sent so far
  for (size_t i = 0; i < pair_count;) {
    size_t j = i;
    while (j < pair_count && alike[j] == alike[i]) ++j;
    if (alike[i]) {
      // Direct items: pieces of up to 5 cycles, the short one first, so that the last piece of
      // a press's last run is the one allocated above.
      for (size_t at = i; at < j;) {
        const size_t len = (j - at) % 5 == 0 ? 5 : (j - at) % 5;
        std::vector<cmd_layout_cycle> piece;
        for (size_t x = at; x < at + len; ++x) piece.push_back(pair_at(0, x));
        const int symbol = symbol_for(at, len);
        if (symbol < 0) return at;
        desc.items.push_back(cmd_direct(uint8_t(symbol)));
        std::string cycles;
        for (const cmd_layout_cycle& c : piece)
          cycles += (cycles.empty() ? "" : "; ") + std::string("pulse ") + std::to_string(c.mark) +
                    (c.space != 0 ? ", space " + std::to_string(c.space) : std::string());
        out.frame.push_back(pairs_text(at, at + len - 1) + ", alike in every press: symbol " +
                            std::to_string(symbol) + " (" + cycles + ")");
        at += len;
      }
    } else {
      const size_t count = j - i;
      const size_t bytes = (count + 1) / 2;
      for (size_t c = 0; c < bytes; ++c)
        desc.items.push_back(
            cmd_data(uint8_t(2 * c + 1 < count ? 8 : 4), true, uint8_t(column + c + 1)));
      out.frame.push_back(pairs_text(i, j - 1) + ": columns " + std::to_string(column + 1) +
                          " to " + std::to_string(column + bytes) +
                          ", two symbol values a byte, the first in the high nibble");
      // Each key's values of this run into its row.
      for (size_t k = 0; k < presses.size(); ++k) {
        if (desc.rows.size() < presses.size()) desc.rows.resize(presses.size());
        std::vector<uint8_t>& row = desc.rows[k];
        row.resize(column + bytes, 0);
        for (size_t x = 0; x < count; ++x) {
          const uint8_t v = symbol_values[k][data_done + x];
          row[column + x / 2] |= uint8_t(x % 2 == 0 && x + 1 < count ? v << 4 : v);
        }
      }
      column += bytes;
      data_done += count;
    }
    if (desc.items.size() > 255) return SIZE_MAX - 1;
    i = j;
  }
  if (column > 255) return SIZE_MAX - 1;
  desc.row_width = uint8_t(column);
  desc.rows.resize(presses.size(), std::vector<uint8_t>(column, 0));
  // The key codes without a button send the first button's press.
  const uint8_t key_codes = dec_key_code_max(category);
  while (desc.rows.size() < key_codes) desc.rows.push_back(desc.rows[0]);
  desc.rows.resize(key_codes);
  return SIZE_MAX;
}

}  // namespace

std::vector<uint64_t> lircd_raw_press(const lircd_protocol& p, const std::vector<uint32_t>& code) {
  uint64_t length = 0;
  for (uint32_t d : code) length += d;
  uint64_t space = p.gap;
  if (p.const_length) {
    if (p.gap <= length) return {};
    space = p.gap - length;
  }
  std::vector<uint64_t> out;
  for (uint32_t f = 0; f <= p.min_repeat; ++f) {
    if (f > 0) out.push_back(space);
    out.insert(out.end(), code.begin(), code.end());
  }
  return out;
}

bool lirc_import_raw(const lircd_remote& remote, uint8_t category,
                     const lirc_import_options& options, lirc_import_result& result,
                     std::string& error) {
  const std::string who = "remote " + remote.name + ": ";
  const uint8_t key_codes = dec_key_code_max(category);
  if (!remote.raw_error.empty()) return fail_with(error, who + remote.raw_error + ".");
  lircd_protocol p;
  if (!read_raw_protocol(remote, p, error)) return false;
  if (remote.raw.empty()) return fail_with(error, who + "it has no buttons.");

  // The buttons, on key codes in order; a name defined again names its first definition.
  std::vector<const lircd_raw_code*> keys;
  if (!choose_buttons(remote.raw, options.buttons, who, keys, error)) return false;
  if (keys.size() > key_codes)
    return fail_with(error, too_many_buttons(who, keys.size(), category, key_codes));

  // Each press as LIRC sends it.
  std::vector<std::vector<uint64_t>> presses;
  uint64_t longest = 0, g = 0;
  for (const lircd_raw_code* k : keys) {
    if (k->durations.size() % 2 == 0)
      return fail_with(error, who + "the raw code of button " + k->name + " has " +
                                  std::to_string(k->durations.size()) +
                                  " durations; a raw code ends on a pulse, so LIRC reads an odd "
                                  "number.");
    if (std::find(k->durations.begin(), k->durations.end(), 0u) != k->durations.end())
      return fail_with(error, who + "the raw code of button " + k->name +
                                  " holds a duration of 0 µs, which is not sent.");
    presses.push_back(lircd_raw_press(p, k->durations));
    if (presses.back().empty())
      return fail_with(error, who + "with CONST_LENGTH its gap, " + std::to_string(p.gap) +
                                  " µs, is not longer than the raw code of button " + k->name +
                                  ", so LIRC sends nothing for it.");
    for (uint64_t d : presses.back()) {
      longest = std::max(longest, d);
      g = std::gcd(g, d);
    }
    if (presses.back().size() != presses[0].size())
      return fail_with(error, who + "its raw codes send different numbers of durations (" +
                                  std::to_string(presses[0].size()) + " for button " +
                                  keys[0]->name + ", " + std::to_string(presses.back().size()) +
                                  " for button " + k->name +
                                  "); a binary sends every key with one frame layout, so only "
                                  "buttons of one length convert together (choose them with "
                                  "--buttons).");
  }

  // Durations above 65535 µs: a coarser unit that divides every duration, as for the spaces
  // between the frames of a protocol's press.
  uint32_t unit_us = 1;
  if (longest > 0xFFFF) {
    for (uint64_t u = 2; u <= g && u <= 0xFFFF; ++u) {
      if (g % u != 0 || longest / u > 0xFFFF) continue;
      unit_us = uint32_t(u);
      break;
    }
    if (unit_us == 1)
      return fail_with(error, who + "a press sends a duration of " + std::to_string(longest) +
                                  " µs; a binary's durations hold at most 65535 units, and no "
                                  "coarser unit divides every duration of the remote.");
    for (std::vector<uint64_t>& d : presses)
      for (uint64_t& v : d) v /= unit_us;
  }

  if (presses[0].size() > IR_TIME_CAPACITY)
    return fail_with(error, who + "a press sends " + std::to_string(presses[0].size()) +
                                " durations, more than the " + std::to_string(IR_TIME_CAPACITY) +
                                " a decode writes.");

  // The layout: pairs alike in every press are direct items, the others data items.
  raw_layout lay;
  if (!lay_out(presses, category, remote.name, true, lay) &&
      !lay_out(presses, category, remote.name, false, lay)) {
    if (lay.values > 16)
      return fail_with(error, who + "its raw codes hold " + std::to_string(lay.values) +
                                  " different pairs of a pulse and a space where the buttons "
                                  "differ; a binary's data symbols send at most 16.");
    return fail_with(error, who + "a press sends " + std::to_string(presses[0].size()) +
                                " durations, more than a binary's 255 frame items hold.");
  }
  cmd_layout& desc = lay.desc;
  std::vector<uint8_t> bytes;
  // The proof: every key decoded by the decoder is the press LIRC sends.
  {
    proof_context ctx(nullptr, tolvane_ctx_free);
    if (!open_converted(desc, category, who, bytes, ctx, error)) return false;
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    for (uint32_t k = 0; k < keys.size(); ++k) {
      const uint16_t n = tolvane_decode(ctx.get(), uint8_t(k), ir.data(), nullptr);
      std::vector<uint64_t> got(ir.begin(), ir.begin() + n);
      if (!got.empty() && got.size() % 2 == 0) got.pop_back();  // silence after the last pulse
      if (got != presses[k])
        return fail_with(error, who + "button " + keys[k]->name +
                                    ": the converted press differs from LIRC's; this is a bug in "
                                    "the import.");
    }
  }

  std::vector<std::string> frame = lay.frame;

  std::vector<std::string> notes = p.notes;
  if (unit_us != 1) notes.push_back(unit_note(unit_us));
  if (keys.size() < key_codes)
    notes.push_back("Key codes " + std::to_string(keys.size()) + " to " +
                    std::to_string(key_codes - 1) +
                    " have no button: they send the raw code of button " + keys[0]->name + ".");

  result = lirc_import_result{};
  result.remote_name = remote.name;
  result.remote_category = category;
  result.sub_cate = desc.sub_cate;
  result.unit_us = unit_us;
  result.key_code_count = key_codes;
  for (const lircd_raw_code* k : keys) result.keys.push_back(lircd_button{k->name, {}, k->line});
  result.frame = std::move(frame);
  result.notes = std::move(notes);
  result.protocol = std::move(p);
  result.desc = std::move(desc);
  result.bytes = std::move(bytes);
  return true;
}

}  // namespace cli
