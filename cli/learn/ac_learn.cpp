// The tolvane tool: learning an air-conditioner binary from a table of learned codes. The table's
// codes are demodulated into frames of one layout; each frame bit is then owned by the one
// setting it follows (mode, wind speed, wind direction or temperature), held by the checksum
// rules, left alone (it never changes) or reported as a field without a label (a clock). The
// findings become an "ac" description, compiled by the description compiler, and every code is
// pressed again through the library to say which ones the binary reproduces.
#include "learn/ac_learn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "describe/describe.h"
#include "learn/ac_checksum_search.h"
#include "learn/ac_demod.h"
#include "tolvane/tolvane.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

constexpr int SETTINGS = 4;  // mode, wind speed, wind direction, temperature
enum setting { S_MODE = 0, S_FAN = 1, S_SWING = 2, S_TEMP = 3 };
constexpr std::array<const char*, SETTINGS> SETTING_NAMES = {"mode", "wind_speed", "swing",
                                                             "temperature"};
constexpr std::array<const char*, 5> MODE_NAMES = {"cool", "heat", "auto", "fan", "dry"};
constexpr std::array<const char*, 4> SPEED_NAMES = {"auto", "low", "medium", "high"};

// Each frame bit's owner.
enum class owner : uint8_t { constant, setting, checksum, unlabelled };

// The binary's mode for a mode name of the file, in any case, or -1.
int mode_index(std::string n) {
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (n == "cool" || n == "cold") return AC_MODE_COOL;
  if (n == "heat") return AC_MODE_HEAT;
  if (n == "auto" || n == "heat_cool") return AC_MODE_AUTO;
  if (n == "fan_only" || n == "fan") return AC_MODE_FAN;
  if (n == "dry" || n == "humidity" || n == "dehumidify") return AC_MODE_DRY;
  return -1;
}

// The file's mode names as the binary's modes, in the file's order: a name of one of the
// binary's modes takes it while it is free; any other name (a mode of the unit's own, such as
// "feel" or "ion", or a second name of one mode, as auto beside heat_cool) takes a mode the
// file leaves free, auto, fan, dry, heat, cool in that order; -1 when none is left. The card
// records each name's mode, and an export names the modes as the file did.
std::vector<int> mode_slots(const std::vector<std::string>& names, bool others = true) {
  std::vector<int> out(names.size(), -1);
  std::array<bool, 5> taken{};
  for (size_t i = 0; i < names.size(); ++i) {
    const int m = mode_index(names[i]);
    if (m >= 0 && !taken[size_t(m)]) {
      out[i] = m;
      taken[size_t(m)] = true;
    }
  }
  for (size_t i = 0; i < names.size() && others; ++i) {
    if (out[i] >= 0) continue;
    for (int m : {AC_MODE_AUTO, AC_MODE_FAN, AC_MODE_DRY, AC_MODE_HEAT, AC_MODE_COOL})
      if (!taken[size_t(m)]) {
        out[i] = m;
        taken[size_t(m)] = true;
        break;
      }
  }
  return out;
}

// A fan name that is one of the binary's own speeds, in any case ("mid", "med" and "middle" are
// medium), or -1.
int speed_by_name(std::string n) {
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (n == "auto") return AC_WIND_SPEED_AUTO;
  if (n == "low") return AC_WIND_SPEED_LOW;
  if (n == "medium" || n == "mid" || n == "med" || n == "middle") return AC_WIND_SPEED_MEDIUM;
  if (n == "high") return AC_WIND_SPEED_HIGH;
  return -1;
}

// The file's fan names as wind speeds: a name of one of the binary's own speeds takes it; the
// other names take the speeds left, low, medium, high and then auto, in the file's order; names
// beyond them have none (-1).
std::vector<int> speed_indexes(const std::vector<std::string>& fans) {
  std::vector<int> out(fans.size(), -1);
  std::array<bool, 4> taken{};
  for (size_t i = 0; i < fans.size(); ++i) {
    const int s = speed_by_name(fans[i]);
    if (s >= 0 && !taken[size_t(s)]) {
      out[i] = s;
      taken[size_t(s)] = true;
    }
  }
  for (size_t i = 0; i < fans.size(); ++i) {
    if (out[i] >= 0) continue;
    for (int s : {AC_WIND_SPEED_LOW, AC_WIND_SPEED_MEDIUM, AC_WIND_SPEED_HIGH, AC_WIND_SPEED_AUTO})
      if (!taken[size_t(s)]) {
        out[i] = s;
        taken[size_t(s)] = true;
        break;
      }
  }
  return out;
}

// The file's swing names as wind-direction positions: the name of the swinging (`swing`, `on`,
// `auto`, `both`, in any case) is position 0, the one the swing key sends; the others are the
// fixed positions 1, 2, ... in the file's order. Without such a name the first is position 0.
std::vector<int> swing_positions(const std::vector<std::string>& names) {
  std::vector<int> out(names.size(), -1);
  size_t first = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string n = names[i];
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "swing" || n == "on" || n == "auto" || n == "both") {
      first = i;
      break;
    }
  }
  int next = 1;
  for (size_t i = 0; i < names.size() && i < 255; ++i) out[i] = i == first ? 0 : next++;
  return out;
}

// A whole number of degrees from 16 to 30 as its index, or -1.
int temp_index(const std::string& t) {
  if (t.empty() || t.size() > 2 || !std::all_of(t.begin(), t.end(), ::isdigit)) return -1;
  const int d = std::stoi(t);
  return d >= 16 && d <= 30 ? d - 16 : -1;
}

int index_in(const std::vector<std::string>& names, const std::string& n) {
  const auto it = std::find(names.begin(), names.end(), n);
  return it == names.end() ? -1 : int(it - names.begin());
}

bool frame_bit(const std::vector<uint8_t>& f, uint32_t n) {
  return ((f[n / 8] >> (7 - n % 8)) & 1u) != 0;
}
void set_frame_bit(std::vector<uint8_t>& f, uint32_t n, bool v) {
  const uint8_t m = uint8_t(1u << (7 - n % 8));
  f[n / 8] = uint8_t(v ? f[n / 8] | m : f[n / 8] & ~m);
}

// One code as the learner uses it.
struct code_row {
  const ac_table_code* code = nullptr;
  ac_demodulated demod;
  bool consistent = false;        // demodulated with the majority layout
  bool placed = false;            // its state has a place in the binary
  std::array<int, SETTINGS> v{};  // the state's values; -1 where the table has no such level
  std::vector<uint8_t> frame;     // in the chosen bit order
  std::string reason;             // why it is not reproduced, when it is not
};

// Frame bytes of a demodulated code: the blocks one after another, each byte's bits in send
// order, a block that ends inside a byte ending it with fewer bits (the byte's low bits).
std::vector<uint8_t> frame_of(const ac_demodulated& d, bool lsb) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& block : d.blocks) {
    for (size_t i = 0; i < block.size(); i += 8) {
      const size_t n = std::min<size_t>(8, block.size() - i);
      uint32_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        if (lsb) {
          v |= uint32_t(block[i + k]) << k;
        } else {
          v = (v << 1) | block[i + k];
        }
      }
      out.push_back(uint8_t(v));
    }
  }
  return out;
}

uint32_t median(std::vector<uint32_t> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

std::string hex2(uint8_t b) {
  char t[3];
  (void)std::snprintf(t, sizeof t, "%02X", b);
  return t;
}

// A field of frame bits [start, end) inside one byte.
struct field {
  uint32_t start, end;
};

// The contiguous runs of `bits` (ascending) that stay inside one byte.
std::vector<field> fields_of(const std::vector<uint32_t>& bits) {
  std::vector<field> out;
  for (uint32_t b : bits) {
    if (!out.empty() && out.back().end == b && b % 8 != 0) {
      ++out.back().end;
    } else {
      out.push_back({b, b + 1});
    }
  }
  return out;
}

uint32_t field_value(const std::vector<uint8_t>& f, const field& fl) {
  uint32_t v = 0;
  for (uint32_t b = fl.start; b < fl.end; ++b) v = (v << 1) | (frame_bit(f, b) ? 1u : 0u);
  return v;
}

// The edits that write `frame`'s bits of `fields`: byte edits when every field is a whole byte.
json edits_of(const std::vector<field>& fields, const std::vector<uint8_t>& frame, bool pairs) {
  json list = json::array();
  for (const field& fl : fields) {
    if (pairs) {
      list.push_back(json::array({fl.start / 8, hex2(frame[fl.start / 8])}));
    } else {
      list.push_back(json::array({fl.start, fl.end, field_value(frame, fl)}));
    }
  }
  return list;
}

bool whole_bytes(const std::vector<field>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const field& f) { return f.start % 8 == 0 && f.end == f.start + 8; });
}

json fields_json(const std::vector<field>& fields) {
  json j = json::array();
  for (const field& f : fields) j.push_back(json::array({f.start, f.end}));
  return j;
}

// How many codes may disagree with the others of their value before a bit is no longer taken
// to follow a setting, or a frame's copies to repeat: people learn a table key by key, and now
// and then a key is learned for the wrong state.
size_t stray_room(size_t codes) { return codes / 25; }

// ---- Pressing the learned binary ----

struct pressed {
  bool ok = false;
  std::vector<uint16_t> durations;
};

// The binary's press for a state: the swing position by the swing key, fixed position p by p
// wind-fix presses from the open, everything else by the power key.
pressed press_state(const std::vector<uint8_t>& bin, const code_row& r, bool has_swing_table) {
  pressed out;
  std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                           tolvane_ctx_free);
  if (!ctx || bin.size() > 0xFFFF ||
      tolvane_open_binary(ctx.get(), REMOTE_CATEGORY_AC, 1, bin.data(), uint16_t(bin.size())) != 0)
    return out;
  ac_status st{};
  st.power = r.code->off ? AC_POWER_OFF : AC_POWER_ON;
  st.mode = uint32_t(std::max(r.v[S_MODE], 0));
  st.wind_speed = uint32_t(std::max(r.v[S_FAN], 0));
  st.temp = uint32_t(std::max(r.v[S_TEMP], 0));
  st.wind_dir = 0;
  std::vector<uint16_t> buf(IR_TIME_CAPACITY);
  uint16_t n = 0;
  if (!r.code->off && has_swing_table && r.v[S_SWING] > 0) {
    st.change_wind_direction = 1;
    for (int i = 0; i < r.v[S_SWING]; ++i)
      n = tolvane_decode(ctx.get(), AC_KEY_WIND_FIX, buf.data(), &st);
  } else {
    const bool swing_key = !r.code->off && has_swing_table && r.v[S_SWING] == 0;
    n = tolvane_decode(ctx.get(), swing_key ? AC_KEY_SWING : AC_KEY_POWER, buf.data(), &st);
  }
  (void)tolvane_close(ctx.get());
  if (n == 0) return out;
  buf.resize(n);
  out.ok = true;
  out.durations = std::move(buf);
  return out;
}

// Whether a capture is the press, duration by duration, after the capture's uniform mark excess
// is taken out (as recognition does); the capture's final space (the learner's trailing gap)
// is not compared.
bool same_durations(const std::vector<uint32_t>& cap, const std::vector<uint16_t>& sent) {
  // Both may end on a space: the learner's trailing gap, the binary's gap after its last copy.
  size_t n = cap.size();
  if (n % 2 == 0) --n;
  if (n != sent.size() - (sent.size() % 2 == 0 ? 1 : 0)) return false;
  std::vector<int32_t> excess;
  for (size_t i = 0; i < n; i += 2) excess.push_back(int32_t(cap[i]) - int32_t(sent[i]));
  std::nth_element(excess.begin(), excess.begin() + long(excess.size() / 2), excess.end());
  const int32_t e = std::clamp(excess[excess.size() / 2], -400, 400);
  for (size_t i = 0; i < n; ++i) {
    const int64_t c = int64_t(cap[i]) + (i % 2 == 0 ? -e : e);
    if (c < 0 || !within_tolerance(uint32_t(c), sent[i])) return false;
  }
  return true;
}

// ---- The learner ----

struct learner {
  const ac_table& table;
  std::vector<code_row> rows;
  ac_symbols symbols;
  std::string layout;
  std::vector<size_t> block_bits;
  std::vector<std::vector<uint32_t>> gaps;  // the majority's gaps, by median per place
  bool lsb = true;
  uint32_t repeat = 1;         // the frame is sent this many times
  uint32_t end_gap = 0;        // the space after the end mark before the next copy
  std::vector<uint32_t> tail;  // durations between the last bit and the end mark
  uint32_t end_mark_us = 0;    // the end mark as the codes have it (the median)
  size_t frame_len = 0;
  std::vector<checksum_rule> checksums;
  std::vector<owner> owners;
  std::vector<int> owning;                  // the setting of each owned bit
  std::vector<std::map<int, bool>> values;  // an owned bit's value for each of its setting's
  std::array<std::set<int>, SETTINGS> fixed_modes;
  // The bits of a setting that a mode fixes, with the value they hold in that mode's codes
  // (each fixed mode its own): the mode's edits write them.
  std::map<int, std::map<uint32_t, bool>> mode_fixed_bits;
  std::vector<uint8_t> default_code;
  std::vector<std::pair<uint32_t, uint8_t>> off_pairs;
  std::vector<field> unlabelled;
  std::vector<std::string> notes;
  // A bit follows a setting when the codes that disagree with the rest of their value are at
  // most one in room_divisor.
  size_t room_divisor = 25;
  // Whether mode names that are none of the binary's take the modes the file leaves free.
  bool other_modes = true;

  explicit learner(const ac_table& t) : table(t) {}

  std::vector<code_row*> on_rows() {
    std::vector<code_row*> out;
    for (code_row& r : rows)
      if (r.consistent && r.placed && !r.code->off) out.push_back(&r);
    return out;
  }
};

void place_states(learner& L) {
  const std::vector<int> speeds = speed_indexes(L.table.fans);
  const std::vector<int> slots = mode_slots(L.table.modes, L.other_modes);
  const std::vector<int> positions = swing_positions(L.table.swings);
  for (code_row& r : L.rows) {
    const ac_table_code& c = *r.code;
    r.v = {-1, -1, -1, -1};
    if (c.off) {
      r.placed = true;
      continue;
    }
    const int named = index_in(L.table.modes, c.mode);
    r.v[S_MODE] = named >= 0 ? slots[size_t(named)] : -1;
    const int fan = index_in(L.table.fans, c.fan);
    r.v[S_FAN] = fan >= 0 ? speeds[size_t(fan)] : -1;
    const int swing = index_in(L.table.swings, c.swing);
    r.v[S_SWING] = swing >= 0 ? positions[size_t(swing)] : -1;
    r.v[S_TEMP] = temp_index(c.temperature);
    if (r.v[S_MODE] < 0) {
      r.reason = "its mode has no place among the binary's five modes (the file has more)";
    } else if (fan >= 0 && r.v[S_FAN] < 0) {
      r.reason = "its fan name has no place among the binary's four wind speeds";
    } else if (!c.temperature.empty() && c.temperature != "-" && r.v[S_TEMP] < 0) {
      r.reason = "its temperature is not a whole number of degrees from 16 to 30";
    } else {
      r.placed = true;
    }
  }
}

// A code that sends its frame two or more times in a row: the parts of the first copy repeat
// in every consistent code, and the gap between copies is an end mark, a space and the lead-in
// again. The rows keep one copy, and the layout says how often it is sent.
void fold_repeats(learner& L) {
  const code_row* first = nullptr;
  for (const code_row& r : L.rows)
    if (r.consistent) {
      first = &r;
      break;
    }
  const size_t n = first->demod.blocks.size();
  const std::vector<uint32_t>& lead = first->demod.gaps.front();
  size_t consistent = 0;
  for (const code_row& r : L.rows) consistent += r.consistent ? 1 : 0;
  for (size_t k = 1; k < n; ++k) {
    if (n % k != 0) continue;
    // Whether a code's copies agree, part by part and gap by gap.
    const auto copies_agree = [&](const code_row& r) {
      bool same = true;
      for (size_t i = k; i < n && same; ++i) same = r.demod.blocks[i] == r.demod.blocks[i % k];
      for (size_t g = k; g < n && same; g += k) {
        const std::vector<uint32_t>& between = r.demod.gaps[g];
        same = between.size() == 2 + lead.size();
        for (size_t j = 0; j < lead.size() && same; ++j)
          same = within_tolerance(between[2 + j], r.demod.gaps.front()[j]);
      }
      for (size_t g = 1; g < k && same; ++g)
        for (size_t c = 1; c < n / k && same; ++c)
          same = r.demod.gaps[g].size() == r.demod.gaps[g + c * k].size();
      return same;
    };
    size_t strays = 0;
    for (const code_row& r : L.rows)
      if (r.consistent && !copies_agree(r)) ++strays;
    const bool repeats = strays <= stray_room(consistent) && strays < consistent;
    if (repeats)
      for (code_row& r : L.rows)
        if (r.consistent && !copies_agree(r)) {
          r.consistent = false;
          r.reason = "its copies of the frame differ";
        }
    if (!repeats) continue;
    std::vector<uint32_t> spaces;
    for (code_row& r : L.rows) {
      if (!r.consistent) continue;
      spaces.push_back(r.demod.gaps[k][1]);
      std::vector<uint32_t> last = {r.demod.gaps[k][0]};
      r.demod.blocks.resize(k);
      r.demod.gaps.resize(k);
      r.demod.gaps.push_back(last);
    }
    L.repeat = uint32_t(n / k);
    L.end_gap = median(spaces);
    return;
  }
}

bool find_layout(learner& L, std::string& error) {
  std::vector<const std::vector<uint32_t>*> all;
  for (const code_row& r : L.rows) all.push_back(&r.code->durations_us);
  L.symbols = find_symbols(all);
  if (!L.symbols.found) {
    error = L.table.file +
            ": no code of it has bit symbols (a mark and two spaces, or two marks "
            "and a space, that repeat)";
    return false;
  }
  std::map<std::string, size_t> votes;
  for (code_row& r : L.rows) {
    r.demod = demodulate(r.code->durations_us, L.symbols);
    if (r.demod.ok) ++votes[layout_key(r.demod)];
  }
  if (votes.empty()) {
    error = L.table.file + ": no code of it demodulates with the table's bit symbols";
    return false;
  }
  const auto best = std::max_element(
      votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  L.layout = best->first;
  size_t consistent = 0;
  for (code_row& r : L.rows) {
    if (!r.demod.ok) {
      r.reason = "it does not demodulate: " + r.demod.error;
      continue;
    }
    if (layout_key(r.demod) != L.layout) {
      r.reason = "its frame layout differs from the table's";
      continue;
    }
    r.consistent = true;
    ++consistent;
  }
  if (consistent * 2 < L.rows.size() && consistent < 2) {
    error = L.table.file + ": its codes share no frame layout (the most common one, " +
            std::to_string(best->second) + " of " + std::to_string(L.rows.size()) +
            " codes, is too rare)";
    return false;
  }
  const code_row* first = nullptr;
  for (const code_row& r : L.rows)
    if (r.consistent) {
      first = &r;
      break;
    }
  fold_repeats(L);
  for (const code_row& r : L.rows)
    if (r.consistent) {
      first = &r;
      break;
    }
  for (const std::vector<uint8_t>& b : first->demod.blocks) L.block_bits.push_back(b.size());
  L.gaps.resize(first->demod.gaps.size());
  for (size_t g = 0; g < L.gaps.size(); ++g) {
    const size_t n = first->demod.gaps[g].size();
    for (size_t k = 0; k < n; ++k) {
      std::vector<uint32_t> v;
      for (const code_row& r : L.rows)
        if (r.consistent && r.demod.gaps[g].size() == n) v.push_back(r.demod.gaps[g][k]);
      L.gaps[g].push_back(median(v));
    }
  }
  // What follows the last bit: the end mark, or a mark and a space (or a few) and then the end
  // mark, as some codes close their frame; the capture's final space is left aside. The length
  // most codes have is the frame's, with each duration's median.
  {
    const auto closing = [](const code_row& r) {
      std::vector<uint32_t> t = r.demod.gaps.back();
      if (t.size() % 2 == 0 && !t.empty()) t.pop_back();
      return t;
    };
    std::map<size_t, size_t> lengths;
    for (const code_row& r : L.rows)
      if (r.consistent) ++lengths[closing(r).size()];
    const size_t n =
        std::max_element(lengths.begin(), lengths.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    if (n >= 1 && n <= 9) {
      for (size_t k = 0; k < n; ++k) {
        std::vector<uint32_t> v;
        for (const code_row& r : L.rows)
          if (r.consistent && closing(r).size() == n) v.push_back(closing(r)[k]);
        if (k + 1 < n) {
          L.tail.push_back(median(v));
        } else {
          L.end_mark_us = median(v);
        }
      }
    }
  }
  // What the format can send: a lead-in of at most 16 durations, delay codes of at most 8
  // durations after at most 16 bytes, and bytes of fewer bits at most 16 times.
  size_t bytes = 0, partial = 0;
  for (size_t b : L.block_bits) {
    bytes += (b + 7) / 8;
    if (b % 8 != 0) ++partial;
  }
  if (L.gaps.front().size() > 16 || L.block_bits.size() > 17 || partial > 16 || bytes > 255 ||
      bytes == 0) {
    error = L.table.file + ": its frame layout (" + L.layout +
            ") is beyond what a status-typed binary sends";
    return false;
  }
  for (size_t g = 1; g + 1 < L.gaps.size(); ++g)
    if (L.gaps[g].size() > 8 || L.gaps[g].size() % 2 != 0) {
      error = L.table.file + ": the gap between its frame's parts holds " +
              std::to_string(L.gaps[g].size()) + " durations, more than a delay code sends";
      return false;
    }
  L.frame_len = bytes;
  return true;
}

// The bit order under which the checksum search explains most; least significant bit first
// when neither does better.
// The bit order and checksum rules of a table, found once for all the ways it is read (they
// depend on the demodulated frames alone).
struct order_and_checksums {
  bool found = false;
  bool lsb = true;
  std::vector<checksum_rule> rules;
};

void choose_order(learner& L, order_and_checksums& memo) {
  if (!memo.found) {
    std::array<std::vector<checksum_rule>, 2> rules;
    for (bool lsb : {true, false}) {
      std::vector<std::vector<uint8_t>> frames;
      for (const code_row& r : L.rows)
        if (r.consistent) frames.push_back(frame_of(r.demod, lsb));
      rules[lsb ? 1 : 0] = find_checksums(frames);
    }
    memo.lsb = rules[1].size() >= rules[0].size();
    memo.rules = rules[memo.lsb ? 1 : 0];
    memo.found = true;
  }
  L.lsb = memo.lsb;
  for (code_row& r : L.rows)
    if (r.consistent) r.frame = frame_of(r.demod, L.lsb);
  L.checksums = memo.rules;
}

// Whether bit b of the codes follows setting s alone, leaving out the codes of `skip` modes
// and those without the setting: each value's codes have the bit as most of them do, but for
// stray_room codes, and the values do not all have it alike. `table` gets each value's bit.
bool follows(const std::vector<code_row*>& rows, uint32_t b, int s, const std::set<int>& skip,
             size_t room_divisor, std::map<int, bool>& table, size_t* strays_out = nullptr) {
  std::map<int, std::array<size_t, 2>> seen;
  size_t n = 0;
  for (const code_row* r : rows) {
    if (skip.count(r->v[S_MODE]) != 0 || r->v[s] < 0) continue;
    ++seen[r->v[s]][frame_bit(r->frame, b) ? 1 : 0];
    ++n;
  }
  size_t strays = 0;
  bool any0 = false, any1 = false;
  table.clear();
  for (const auto& [v, count] : seen) {
    const bool bit = count[1] > count[0];
    strays += std::min(count[0], count[1]);
    table[v] = bit;
    (bit ? any1 : any0) = true;
  }
  if (strays_out != nullptr) *strays_out = strays;
  return any0 && any1 && strays <= n / room_divisor;
}

// The value of bit b within mode m when it is the same for all of the mode's codes (0 or 1),
// or -1.
int constant_in_mode(const std::vector<code_row*>& rows, uint32_t b, int m) {
  int value = -2;
  for (const code_row* r : rows) {
    if (r->v[S_MODE] != m) continue;
    const int bit = frame_bit(r->frame, b) ? 1 : 0;
    if (value == -2) {
      value = bit;
    } else if (value != bit) {
      return -1;
    }
  }
  return value < 0 ? -1 : value;
}

// Modes whose codes carry at least two values of setting s, or none at all (the mode has no
// such level): a field of s that holds still there is fixed in that mode.
std::set<int> modes_that_could_fix(const std::vector<code_row*>& rows, int s) {
  std::map<int, std::set<int>> values;
  for (const code_row* r : rows) values[r->v[S_MODE]].insert(r->v[s]);
  std::set<int> out;
  for (const auto& [m, vs] : values)
    if (vs.size() >= 2 || (vs.size() == 1 && *vs.begin() < 0)) out.insert(m);
  return out;
}

void assign_bits(learner& L) {
  const std::vector<code_row*> on = L.on_rows();
  const uint32_t nbits = uint32_t(L.frame_len * 8);
  L.owners.assign(nbits, owner::constant);
  L.owning.assign(nbits, -1);
  L.values.assign(nbits, {});
  for (const checksum_rule& c : L.checksums)
    for (uint32_t b : checksum_written_bits(c)) L.owners[b] = owner::checksum;
  std::vector<int> fixed_value(nbits, -1);
  // The other settings a bit follows just as well, with their tables.
  std::vector<std::vector<std::pair<int, std::map<int, bool>>>> alike(nbits);
  for (uint32_t b = 0; b < nbits; ++b) {
    if (L.owners[b] == owner::checksum || on.empty()) continue;
    size_t ones = 0;
    for (const code_row* r : on) ones += frame_bit(r->frame, b) ? 1 : 0;
    // A bit that changes in a few codes only is taken for one that never changes, codes learned
    // for the wrong state, unless it follows a setting without a stray (a mode of few codes
    // that writes it).
    const size_t minority = std::min(ones, on.size() - ones);
    if (minority == 0) continue;
    if (minority <= stray_room(on.size())) {
      bool exact = false;
      for (int s = 0; s < SETTINGS && !exact; ++s) {
        std::map<int, bool> table;
        size_t strays = 0;
        exact = follows(on, b, s, {}, L.room_divisor, table, &strays) && strays == 0;
      }
      if (!exact) continue;
    }
    bool done = false;
    // The setting the bit follows with the fewest strays: with few codes a bit can follow a
    // setting it has nothing to do with but for a stray or two. Between two that fit alike (a
    // table that learned the even degrees at one fan and the odd ones at the next), the setting
    // of the bit before it, else the one of more values.
    size_t fewest = SIZE_MAX;
    const int before = b % 8 != 0 && L.owners[b - 1] == owner::setting ? L.owning[b - 1] : -1;
    for (int s = 0; s < SETTINGS; ++s) {
      std::map<int, bool> table;
      size_t strays = 0;
      if (!follows(on, b, s, {}, L.room_divisor, table, &strays) || strays > fewest) continue;
      if (strays == fewest &&
          (L.owning[b] == before || (s != before && table.size() <= L.values[b].size())))
        continue;
      fewest = strays;
      L.owners[b] = owner::setting;
      L.owning[b] = s;
      L.values[b] = table;
      done = true;
    }
    if (done)
      for (int s = 0; s < SETTINGS; ++s) {
        std::map<int, bool> table;
        size_t strays = 0;
        if (s != L.owning[b] && follows(on, b, s, {}, L.room_divisor, table, &strays) &&
            strays == fewest)
          alike[b].emplace_back(s, table);
      }
    // Otherwise the setting whose field the bit is once some modes are left out: modes where
    // it holds still (fixed there, for the temperature and the wind speed), and perhaps one
    // mode whose codes have the field otherwise (a mode learned with its fan names shifted),
    // whose codes are then named. Of the ways that fit, the one that loses fewest codes.
    std::map<int, size_t> codes_in;
    for (const code_row* r : on) ++codes_in[r->v[S_MODE]];
    size_t best_loss = SIZE_MAX;
    int best_s = -1, best_value = -1;
    std::set<int> best_still;
    std::map<int, bool> table;
    for (int s : {int(S_FAN), int(S_SWING), int(S_TEMP)}) {
      if (done) break;
      std::set<int> still;
      int value = -1;
      // Each mode where the bit holds still may hold it at a value of its own: the mode's
      // edits write it there.
      if (s != S_SWING)
        for (int m : modes_that_could_fix(on, s)) {
          const int c = constant_in_mode(on, b, m);
          if (c < 0) continue;
          if (value < 0) value = c;
          still.insert(m);
        }
      for (int other = -1; other < 5; ++other) {
        std::set<int> skip = still;
        if (other >= 0 && !skip.insert(other).second) continue;
        if (skip.empty()) continue;
        const size_t loss = other >= 0 ? codes_in[other] : 0;
        if (loss >= best_loss || !follows(on, b, s, skip, L.room_divisor, table)) continue;
        best_loss = loss;
        best_s = s;
        best_value = value;
        best_still = still;
        L.values[b] = table;
      }
    }
    if (!done && best_s >= 0) {
      L.owners[b] = owner::setting;
      L.owning[b] = best_s;
      if (!best_still.empty()) {
        fixed_value[b] = best_value;
        L.fixed_modes[size_t(best_s)].insert(best_still.begin(), best_still.end());
      }
      done = true;
    }
    if (!done) L.owners[b] = owner::unlabelled;
  }
  // A bit that follows two settings alike and has no other bit of its setting in its byte (a
  // table whose codes alternate one setting with the parity of the degrees, as half of a table
  // does) goes to the other setting when that one has bits in the byte, else to the one of
  // fewer values: a lone bit is a flag more often than a part of a field elsewhere.
  for (uint32_t b = 0; b < nbits; ++b) {
    if (alike[b].empty() || L.owners[b] != owner::setting) continue;
    const auto in_byte = [&](int s) {
      for (uint32_t k = b / 8 * 8; k < b / 8 * 8 + 8; ++k)
        if (k != b && L.owners[k] == owner::setting && L.owning[k] == s) return true;
      return false;
    };
    if (in_byte(L.owning[b])) continue;
    const std::pair<int, std::map<int, bool>>* pick = nullptr;
    for (const auto& alt : alike[b])
      if (in_byte(alt.first)) {
        pick = &alt;
        break;
      }
    if (pick == nullptr)
      for (const auto& alt : alike[b])
        if (alt.second.size() < L.values[b].size() &&
            (pick == nullptr || alt.second.size() < pick->second.size()))
          pick = &alt;
    if (pick == nullptr) continue;
    L.owning[b] = pick->first;
    L.values[b] = pick->second;
  }
  // Temperature bits that follow another setting just as well go to it when the temperature's
  // other bits step by a fixed amount per degree and the field with them does not: a table that
  // alternates a setting with the parity of the degrees cannot tell them apart otherwise.
  {
    std::vector<uint32_t> all;
    for (uint32_t b = 0; b < nbits; ++b)
      if (L.owners[b] == owner::setting && L.owning[b] == S_TEMP) all.push_back(b);
    const auto steps = [&](const std::vector<uint32_t>& bits) {
      if (bits.empty() || bits.size() > 16) return false;
      std::map<int, uint32_t> v;
      for (size_t i = 0; i < bits.size(); ++i)
        for (const auto& [t, bit] : L.values[bits[i]])
          v[t] |= (bit ? 1u : 0u) << (bits.size() - 1 - i);
      if (v.size() < 3) return false;
      const uint32_t mod = 1u << bits.size();
      const int t0 = v.begin()->first, t1 = std::next(v.begin())->first;
      const uint32_t v0 = v.begin()->second, v1 = std::next(v.begin())->second;
      for (uint32_t k = 0; k < mod; ++k) {
        if ((v0 + k * uint32_t(t1 - t0)) % mod != v1) continue;
        if (std::all_of(v.begin(), v.end(), [&](const auto& e) {
              return (v0 + k * uint32_t(e.first - t0)) % mod == e.second;
            }))
          return k != 0;
      }
      return false;
    };
    // Field by field (a run of bits in one byte): the fewest of its tied bits that, moved, leave
    // a field that steps.
    for (const field& f : fields_of(all)) {
      std::vector<uint32_t> bits, tied;
      for (uint32_t b = f.start; b < f.end; ++b) {
        bits.push_back(b);
        if (!alike[b].empty()) tied.push_back(b);
      }
      if (tied.empty() || steps(bits)) continue;
      // Of the moves of as few bits, one that leaves the field in one piece.
      uint32_t best = 0;
      int fewest = 99;
      bool whole = false;
      for (uint32_t mask = 1; mask < (1u << tied.size()); ++mask) {
        const int n = std::popcount(mask);
        if (n > fewest || size_t(n) == bits.size()) continue;
        std::vector<uint32_t> rest;
        for (uint32_t b : bits) {
          const auto at = std::find(tied.begin(), tied.end(), b);
          if (at == tied.end() || ((mask >> (at - tied.begin())) & 1u) == 0) rest.push_back(b);
        }
        const bool piece = rest.back() - rest.front() + 1 == rest.size();
        if ((n < fewest || (piece && !whole)) && steps(rest)) {
          best = mask;
          fewest = n;
          whole = piece;
        }
      }
      for (size_t i = 0; i < tied.size(); ++i) {
        if (((best >> i) & 1u) == 0) continue;
        const uint32_t b = tied[i];
        const auto* pick = &alike[b].front();
        for (const auto& alt : alike[b])
          if (alt.second.size() < pick->second.size()) pick = &alt;
        L.owning[b] = pick->first;
        L.values[b] = pick->second;
      }
    }
  }
  // A mode is fixed for s only when every bit of s holds still in it; the other candidates
  // are dropped. The default code takes the first fixed mode's value; a mode that holds a bit
  // otherwise writes it with its own edits.
  for (int s : {int(S_TEMP), int(S_FAN)}) {
    std::set<int>& fixed = L.fixed_modes[size_t(s)];
    const std::set<int> could = modes_that_could_fix(on, s);
    fixed.insert(could.begin(), could.end());
    for (auto it = fixed.begin(); it != fixed.end();) {
      bool holds = true;
      std::map<uint32_t, bool> in_mode;
      for (uint32_t b = 0; b < nbits && holds; ++b) {
        if (L.owners[b] != owner::setting || L.owning[b] != s) continue;
        const int c = constant_in_mode(on, b, *it);
        holds = c >= 0;
        in_mode[b] = c == 1;
      }
      if (holds) {
        for (const auto& [b, v] : in_mode) {
          if (fixed_value[b] < 0) fixed_value[b] = v ? 1 : 0;
          L.mode_fixed_bits[*it][b] = v;
        }
      }
      it = holds ? std::next(it) : fixed.erase(it);
    }
  }
  // The default code: bits that never change as every code has them; a fixed setting's bits as
  // its fixed modes have them; a field without a label at its most common value per bit.
  L.default_code = on.empty() ? L.rows.front().frame : on.front()->frame;
  for (uint32_t b = 0; b < nbits; ++b) {
    if (L.owners[b] == owner::constant && !on.empty()) {
      size_t ones = 0;
      for (const code_row* r : on) ones += frame_bit(r->frame, b) ? 1 : 0;
      set_frame_bit(L.default_code, b, ones * 2 > on.size());
    }
    if (L.owners[b] == owner::setting && fixed_value[b] >= 0 &&
        !L.fixed_modes[size_t(L.owning[b])].empty())
      set_frame_bit(L.default_code, b, fixed_value[b] == 1);
    if (L.owners[b] == owner::unlabelled) {
      size_t ones = 0;
      for (const code_row* r : on) ones += frame_bit(r->frame, b) ? 1 : 0;
      set_frame_bit(L.default_code, b, ones * 2 > on.size());
    }
  }
  std::vector<uint32_t> lone;
  for (uint32_t b = 0; b < nbits; ++b)
    if (L.owners[b] == owner::unlabelled) lone.push_back(b);
  L.unlabelled = fields_of(lone);
  // A field without a label (a clock's minutes) takes the value most codes have in it as a
  // whole, which the bits' own most common values need not make.
  for (const field& f : L.unlabelled) {
    std::map<uint32_t, size_t> seen;
    for (const code_row* r : on) ++seen[field_value(r->frame, f)];
    if (seen.empty()) continue;
    const uint32_t v = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                       })->first;
    for (uint32_t b = f.start; b < f.end; ++b)
      set_frame_bit(L.default_code, b, ((v >> (f.end - 1 - b)) & 1u) != 0);
  }
}

void find_power_off(learner& L) {
  const code_row* off = nullptr;
  for (const code_row& r : L.rows)
    if (r.code->off && r.consistent) off = &r;
  if (off == nullptr) return;
  std::set<uint32_t> checksum_bytes;
  for (const checksum_rule& c : L.checksums)
    if (checksum_writes_whole_byte(c)) checksum_bytes.insert(c.target_byte());
  for (uint32_t k = 0; k < L.frame_len; ++k)
    if (checksum_bytes.count(k) == 0 && off->frame[k] != L.default_code[k])
      L.off_pairs.emplace_back(k, off->frame[k]);
  // An off frame equal to the default code still needs a power table that tells it apart.
  if (L.off_pairs.empty() && L.frame_len != 0) L.off_pairs.emplace_back(0, off->frame[0]);
}

// Degrees the table leaves out between the lowest and the highest it has (and out to the range
// its file declares, `declared`): a field that steps by a fixed amount per degree over the
// degrees it has (wrapping at its width) follows the same steps there; any other field takes
// the value its nearest known degrees share (below and above, or the nearest one beyond the
// table's ends). A degree for which some field has neither is left out. The report lists the
// degrees filled in under "inferred".
void fill_temperatures(const std::vector<field>& fields, const std::vector<uint8_t>& base,
                       bool pairs, std::pair<int, int> declared, json& table, json& values,
                       json& rep) {
  std::map<int, std::vector<uint32_t>> seen;
  for (const auto& [key, vals] : values.items())
    seen[std::stoi(key)] = vals.get<std::vector<uint32_t>>();
  if (seen.size() < 3) return;
  const int lo = seen.begin()->first, hi = seen.rbegin()->first;
  const int from = std::max(16, std::min(lo, declared.first > 0 ? declared.first : lo));
  const int to = std::min(30, std::max(hi, declared.second > 0 ? declared.second : hi));
  if (int(seen.size()) == to - from + 1) return;
  std::vector<int> step(fields.size(), -1);  // -1: not linear
  for (size_t f = 0; f < fields.size(); ++f) {
    const uint32_t mod = 1u << (fields[f].end - fields[f].start);
    for (uint32_t k = 0; k < mod && step[f] < 0; ++k) {
      bool found = true;
      for (const auto& [t, v] : seen)
        if ((seen.begin()->second[f] + k * uint32_t(t - lo)) % mod != v[f]) {
          found = false;
          break;
        }
      if (found) step[f] = int(k);
    }
  }
  json inferred = json::array();
  for (int t = from; t <= to; ++t) {
    if (seen.count(t) != 0) continue;
    std::vector<uint8_t> frame = base;
    json vals = json::array();
    bool ok = true;
    for (size_t f = 0; f < fields.size() && ok; ++f) {
      const uint32_t width = fields[f].end - fields[f].start;
      uint32_t v = 0;
      if (step[f] >= 0) {
        const int64_t n = int64_t(seen.begin()->second[f]) + int64_t(step[f]) * (t - lo);
        const int64_t mod = int64_t(1) << width;
        v = uint32_t(((n % mod) + mod) % mod);
      } else {
        const auto above = seen.upper_bound(t);
        const bool has_above = above != seen.end(), has_below = above != seen.begin();
        if (has_above && has_below) {
          ok = std::prev(above)->second[f] == above->second[f];
          v = above->second[f];
        } else {
          v = has_above ? above->second[f] : std::prev(above)->second[f];
        }
      }
      for (uint32_t b = fields[f].start; b < fields[f].end; ++b)
        set_frame_bit(frame, b, ((v >> (fields[f].end - 1 - b)) & 1u) != 0);
      vals.push_back(v);
    }
    if (!ok) continue;
    table[std::to_string(t)] = edits_of(fields, frame, pairs);
    values[std::to_string(t)] = vals;
    inferred.push_back(t);
  }
  if (!inferred.empty()) rep["inferred"] = inferred;
}

// A bit that an edit may write as the default code has it without changing any press: one that
// never changes, outside the bytes the power-off edits write (power is written first, and a later
// edit of such a byte would undo it). -1 when there is none.
int harmless_bit(const learner& L) {
  for (uint32_t b = 0; b < uint32_t(L.frame_len * 8); ++b) {
    if (L.owners[b] != owner::constant) continue;
    if (std::any_of(L.off_pairs.begin(), L.off_pairs.end(),
                    [&](const auto& p) { return p.first == b / 8; }))
      continue;
    return int(b);
  }
  return -1;
}

// The description of the learned binary.
json describe_learned(learner& L, json& settings_report, json& limits_report) {
  json d;
  d["kind"] = "ac";
  json timing;
  if (!L.gaps.front().empty()) timing["lead_in"] = L.gaps.front();
  timing["zero"] = json::array({L.symbols.zero_mark, L.symbols.zero_space});
  timing["one"] = json::array({L.symbols.one_mark, L.symbols.one_space});
  timing["bit_order"] = L.lsb ? "lsb" : "msb";
  // The end mark is the one's mark; an end mark of the codes' own length (longer than a bit's
  // mark) is sent as the last duration of the delay code after the last byte instead.
  std::vector<uint32_t> closing = L.tail;
  bool end_mark = !L.gaps.back().empty();
  const uint32_t one_mark = L.symbols.one_mark;
  if (end_mark && L.end_mark_us != 0 && closing.size() < 8 &&
      (L.end_mark_us > one_mark + one_mark / 10 || L.end_mark_us + one_mark / 10 < one_mark)) {
    closing.push_back(L.end_mark_us);
    end_mark = false;
  }
  timing["end_mark"] = end_mark;
  json delays = json::array(), counts = json::array();
  size_t byte = 0;
  for (size_t i = 0; i < L.block_bits.size(); ++i) {
    byte += (L.block_bits[i] + 7) / 8;
    if (L.block_bits[i] % 8 != 0)
      counts.push_back({{"byte", byte - 1}, {"bits", L.block_bits[i] % 8}});
    if (i + 1 < L.block_bits.size())
      delays.push_back({{"after", byte - 1}, {"durations", L.gaps[i + 1]}});
  }
  // At most 16 delay codes: a frame of 16 parts leaves no room for its closing durations.
  if (!closing.empty() && delays.size() < 16)
    delays.push_back({{"after", byte - 1}, {"durations", closing}});
  if (L.repeat > 1) {
    delays.push_back({{"after", "end"}, {"durations", json::array({L.end_gap})}});
    timing["repeat"] = L.repeat;
  }
  if (!delays.empty()) timing["delay_codes"] = delays;
  if (!counts.empty()) timing["bit_counts"] = counts;
  d["timing"] = timing;
  std::string hex;
  for (uint8_t b : L.default_code) hex += (hex.empty() ? "" : " ") + hex2(b);
  d["default_code"] = hex;
  if (!L.off_pairs.empty()) {
    json off = json::array();
    for (const auto& [k, v] : L.off_pairs) off.push_back(json::array({k, hex2(v)}));
    d["power"] = {{"pairs", {{"off", off}}}};
  }
  const std::vector<code_row*> on = L.on_rows();
  const uint32_t nbits = uint32_t(L.frame_len * 8);
  for (int s = 0; s < SETTINGS; ++s) {
    std::vector<uint32_t> bits;
    for (uint32_t b = 0; b < nbits; ++b)
      if (L.owners[b] == owner::setting && L.owning[b] == s) bits.push_back(b);
    json rep;
    const std::vector<field> fields = fields_of(bits);
    rep["fields"] = fields_json(fields);
    // The bits a mode fixes at a value of its own, other than the default code's: its edits
    // write them too (the mode is written before the wind speed and the temperature, which
    // leave them alone where the mode fixes them and write over them elsewhere).
    std::map<int, std::vector<uint32_t>> own_fixed;
    if (s == S_MODE)
      for (const auto& [m, fixed_bits] : L.mode_fixed_bits)
        for (const auto& [b, v] : fixed_bits)
          if (frame_bit(L.default_code, b) != v &&
              ((L.owning[b] == S_TEMP && L.fixed_modes[S_TEMP].count(m) != 0) ||
               (L.owning[b] == S_FAN && L.fixed_modes[S_FAN].count(m) != 0)))
            own_fixed[m].push_back(b);
    if (fields.empty() && own_fixed.empty()) {
      settings_report[SETTING_NAMES[size_t(s)]] = rep;
      continue;
    }
    const bool pairs = own_fixed.empty() && whole_bytes(fields);
    json table = json::object();
    json values = json::object();
    for (const code_row* r : on) {
      const int v = r->v[size_t(s)];
      if (v < 0 || L.fixed_modes[size_t(s)].count(r->v[S_MODE]) != 0) continue;
      std::string key;
      if (s == S_MODE)
        key = MODE_NAMES[size_t(v)];
      else if (s == S_FAN)
        key = SPEED_NAMES[size_t(v)];
      else if (s == S_TEMP)
        key = std::to_string(16 + v);
      else
        key = std::to_string(v);
      if (table.contains(key)) continue;
      std::vector<uint8_t> frame = L.default_code;
      for (uint32_t b : bits) {
        const auto it = L.values[b].find(v);
        if (it != L.values[b].end()) set_frame_bit(frame, b, it->second);
      }
      std::vector<uint32_t> written = bits;
      if (s == S_MODE && own_fixed.count(v) != 0) {
        for (uint32_t b : own_fixed[v]) {
          set_frame_bit(frame, b, L.mode_fixed_bits[v][b]);
          written.push_back(b);
        }
        std::sort(written.begin(), written.end());
      }
      if (written.empty()) {
        // A mode with nothing of its own to write still needs an edit: a bit that never
        // changes, written as it is.
        const int b = harmless_bit(L);
        if (b >= 0) written.push_back(uint32_t(b));
      }
      table[key] = edits_of(fields_of(written), frame, pairs);
      json vals = json::array();
      for (const field& f : fields) vals.push_back(field_value(frame, f));
      values[key] = vals;
    }
    if (s == S_TEMP)
      fill_temperatures(fields, L.default_code, pairs,
                        {L.table.min_temperature, L.table.max_temperature}, table, values, rep);
    rep["form"] = pairs ? "pairs" : "bits";
    rep["values"] = values;
    settings_report[SETTING_NAMES[size_t(s)]] = rep;
    const json t = {{pairs ? "pairs" : "bits", table}};
    if (s == S_TEMP) {
      d["temperature"] = {{"table", t}};
    } else if (s == S_SWING) {
      json sw = t;
      sw["positions"] = std::max<size_t>(2, L.table.swings.size());
      d["swing"] = sw;
    } else {
      d[SETTING_NAMES[size_t(s)]] = t;
    }
  }
  // Swing names whose codes all send the same still get their positions, each writing a bit
  // that never changes as it is, so that every key path of the table has its state.
  if (!d.contains("swing") && L.table.swings.size() >= 2) {
    const int hb = harmless_bit(L);
    if (hb >= 0) {
      const uint32_t b = uint32_t(hb);
      json table = json::object();
      const json edit = json::array({b, b + 1, frame_bit(L.default_code, b) ? 1 : 0});
      for (size_t p = 0; p < L.table.swings.size() && p < 255; ++p)
        table[std::to_string(p)] = json::array({edit});
      d["swing"] = {{"positions", std::min<size_t>(255, L.table.swings.size())}, {"bits", table}};
    }
  }
  if (!d.contains("swing")) d["swing"] = {{"type", "none"}};
  if (!L.checksums.empty()) {
    json c = json::array();
    for (const checksum_rule& r : L.checksums) c.push_back(checksum_json(r));
    d["checksums"] = c;
  }
  // Mode limits: modes the file lacks are disabled; fixed settings; values the file leaves out
  // of a mode that other modes have are banned there.
  std::map<int, std::set<int>> temps, speeds;
  std::set<int> all_temps, all_speeds;
  for (const code_row* r : on) {
    temps[r->v[S_MODE]].insert(r->v[S_TEMP]);
    speeds[r->v[S_MODE]].insert(r->v[S_FAN]);
    all_temps.insert(r->v[S_TEMP]);
    all_speeds.insert(r->v[S_FAN]);
  }
  json limits = json::object();
  for (int m = 0; m < 5; ++m) {
    if (temps.count(m) == 0) {
      limits[MODE_NAMES[size_t(m)]] = "disabled";
      continue;
    }
    json l = json::object();
    const bool tf = L.fixed_modes[S_TEMP].count(m) != 0 && d.contains("temperature");
    const bool sf = L.fixed_modes[S_FAN].count(m) != 0 && d.contains("wind_speed");
    if (sf) l["speed_fixed"] = true;
    if (tf) l["temp_fixed"] = true;
    if (!tf && d.contains("temperature")) {
      json banned = json::array();
      for (int t : all_temps)
        if (t >= 0 && temps[m].count(t) == 0) banned.push_back(16 + t);
      if (!banned.empty() && banned.size() <= 15) l["banned_temps_c"] = banned;
    }
    if (!sf && d.contains("wind_speed")) {
      json banned = json::array();
      for (int s : all_speeds)
        if (s >= 0 && speeds[m].count(s) == 0) banned.push_back(SPEED_NAMES[size_t(s)]);
      if (!banned.empty() && banned.size() < 4) l["banned_speeds"] = banned;
    }
    if (!l.empty()) limits[MODE_NAMES[size_t(m)]] = l;
  }
  if (!limits.empty()) d["mode_limits"] = limits;
  limits_report = limits;
  return d;
}

// Presses every code's state on the binary and records which codes it reproduces.
size_t verify(learner& L, const std::vector<uint8_t>& bin, bool has_swing_table) {
  size_t same = 0;
  for (code_row& r : L.rows) {
    if (!r.reason.empty()) continue;
    const pressed p = press_state(bin, r, has_swing_table);
    if (!p.ok) {
      r.reason = "the binary sends nothing for its state";
      continue;
    }
    if (same_durations(r.code->durations_us, p.durations)) {
      ++same;
      continue;
    }
    std::vector<uint32_t> sent(p.durations.begin(), p.durations.end());
    const ac_demodulated back = demodulate(sent, L.symbols);
    std::vector<uint8_t> frame = back.ok ? frame_of(back, L.lsb) : std::vector<uint8_t>();
    if (frame.size() == r.frame.size() * L.repeat) frame.resize(r.frame.size());
    if (frame.size() != r.frame.size()) {
      r.reason = "the binary's press for its state has another layout";
      continue;
    }
    bool lone_only = true, any = false;
    for (uint32_t b = 0; b < frame.size() * 8; ++b) {
      if (frame_bit(frame, b) == frame_bit(r.frame, b)) continue;
      any = true;
      if (L.owners[b] != owner::unlabelled) lone_only = false;
    }
    if (!any) {
      r.reason = "its durations lie beyond the tolerance of the binary's";
    } else if (lone_only) {
      r.reason =
          "a field that changes with no label (a clock, a timer) differs from its most "
          "common value";
    } else {
      r.reason = "its frame bits differ from what the learned settings give";
    }
  }
  return same;
}

// One way of learning a table, verified: the learner with its rows as verified, the description,
// the binary and how many codes it reproduces.
struct attempt {  // NOLINT(bugprone-exception-escape)
  std::unique_ptr<learner> L;
  bool ok = false;
  std::string error;
  json description, settings, limits;
  compiled_binary bin;
  bool has_swing_table = false;
  size_t reproduced = 0;
  std::vector<std::string> before_verify;  // each row's reason before verification
};

// Compiles the attempt's description and verifies every code against it.
bool compile_and_verify(attempt& a) {
  try {
    a.bin = compile_description(a.description);
  } catch (const description_error& e) {
    a.error = a.L->table.file + ": what was learned does not fit a status-typed binary (" +
              error_text(e) + ")";
    return false;
  }
  for (size_t i = 0; i < a.L->rows.size(); ++i) a.L->rows[i].reason = a.before_verify[i];
  a.has_swing_table = a.description["swing"].contains("positions");
  a.reproduced = verify(*a.L, a.bin.bytes, a.has_swing_table);
  return true;
}

attempt learn_once(const ac_table& table, size_t room_divisor, bool other_modes,
                   order_and_checksums& memo) {
  attempt a;
  a.L = std::make_unique<learner>(table);
  learner& L = *a.L;
  L.room_divisor = room_divisor;
  L.other_modes = other_modes;
  for (const ac_table_code& c : table.codes) {
    code_row r;
    r.code = &c;
    L.rows.push_back(std::move(r));
  }
  if (L.rows.empty()) {
    a.error = table.file + ": it holds no code to learn from";
    return a;
  }
  place_states(L);
  if (!find_layout(L, a.error)) return a;
  choose_order(L, memo);
  assign_bits(L);
  find_power_off(L);
  a.settings = json::object();
  a.limits = json::object();
  a.description = describe_learned(L, a.settings, a.limits);
  for (const code_row& r : L.rows) a.before_verify.push_back(r.reason);
  a.ok = compile_and_verify(a);
  return a;
}

// Values a mode bans, which a table of every lookup files too: the code under such a value is
// what the unit sends instead, the default code's bits for that setting, so every code of the
// mode at that value misses. Each such value is banned in its mode on trial, and the bans that
// make codes of theirs reproduced are kept.
void ban_missed_values(attempt& a) {
  learner& L = *a.L;
  // (mode, setting, value) -> codes, and how many of them were reproduced.
  std::map<std::array<int, 3>, std::pair<size_t, size_t>> groups;
  for (const code_row& r : L.rows) {
    if (r.code->off || !r.placed || !r.consistent) continue;
    for (int s : {int(S_FAN), int(S_TEMP)}) {
      if (r.v[size_t(s)] < 0) continue;
      auto& g = groups[{r.v[S_MODE], s, r.v[size_t(s)]}];
      ++g.first;
      if (r.reason.empty()) ++g.second;
    }
  }
  json& limits = a.description["mode_limits"];
  if (limits.is_null()) limits = json::object();
  attempt trial;
  trial.L = std::move(a.L);
  trial.description = a.description;
  trial.before_verify = a.before_verify;
  json& tl = trial.description["mode_limits"];
  std::vector<std::array<int, 3>> tried;
  for (const auto& [key, count] : groups) {
    if (count.second != 0) continue;
    const std::string mode = MODE_NAMES[size_t(key[0])];
    if (!tl.contains(mode)) tl[mode] = json::object();
    json& l = tl[mode];
    if (!l.is_object()) continue;  // a disabled mode
    const bool temp = key[1] == S_TEMP;
    if (l.value(temp ? "temp_fixed" : "speed_fixed", false)) continue;
    if (temp ? !a.description.contains("temperature") : !a.description.contains("wind_speed"))
      continue;
    json& list = l[temp ? "banned_temps_c" : "banned_speeds"];
    if (!list.is_array()) list = json::array();
    if (list.size() >= (temp ? 15u : 3u)) continue;
    if (temp) {
      list.push_back(16 + key[2]);
    } else {
      list.push_back(SPEED_NAMES[size_t(key[2])]);
    }
    tried.push_back(key);
  }
  if (tried.empty() || !compile_and_verify(trial)) {
    a.L = std::move(trial.L);
    return;
  }
  // The bans whose codes are now reproduced.
  std::map<std::array<int, 3>, size_t> now;
  for (const code_row& r : trial.L->rows) {
    if (r.code->off || !r.placed || !r.consistent || !r.reason.empty()) continue;
    for (int s : {int(S_FAN), int(S_TEMP)})
      if (r.v[size_t(s)] >= 0) ++now[{r.v[S_MODE], s, r.v[size_t(s)]}];
  }
  a.L = std::move(trial.L);
  bool any = false;
  for (const std::array<int, 3>& key : tried) {
    if (now[key] == 0) continue;
    any = true;
    const std::string mode = MODE_NAMES[size_t(key[0])];
    if (!limits.contains(mode)) limits[mode] = json::object();
    json& l = limits[mode];
    if (!l.is_object()) continue;
    const bool temp = key[1] == S_TEMP;
    json& list = l[temp ? "banned_temps_c" : "banned_speeds"];
    if (!list.is_array()) list = json::array();
    if (temp) {
      list.push_back(16 + key[2]);
    } else {
      list.push_back(SPEED_NAMES[size_t(key[2])]);
    }
  }
  for (auto& [mode, l] : limits.items()) {
    if (!l.is_object()) continue;
    if (l.contains("banned_temps_c")) {
      std::vector<int> t = l["banned_temps_c"].get<std::vector<int>>();
      std::sort(t.begin(), t.end());
      t.erase(std::unique(t.begin(), t.end()), t.end());
      l["banned_temps_c"] = t;
    }
  }
  a.limits = limits;
  if (limits.empty()) a.description.erase("mode_limits");
  if (any) {
    attempt kept;
    kept.L = std::move(a.L);
    kept.description = a.description;
    kept.before_verify = a.before_verify;
    if (compile_and_verify(kept)) {
      a.L = std::move(kept.L);
      a.bin = kept.bin;
      a.reproduced = kept.reproduced;
      return;
    }
    a.L = std::move(kept.L);
  }
  // Nothing gained: the rows as the attempt's own binary verified them.
  attempt back;
  back.L = std::move(a.L);
  back.description = a.description;
  back.before_verify = a.before_verify;
  (void)compile_and_verify(back);
  a.L = std::move(back.L);
}

}  // namespace

ac_learned learn_ac(const ac_table& table, size_t input_bytes) {
  ac_learned out;
  // The strictest reading of the table first; looser ones (more codes taken for codes learned
  // for the wrong state), and one that leaves out the modes of names that are none of the
  // binary's (whose codes can upset the others), are kept only when their binary reproduces
  // more codes.
  attempt best;
  order_and_checksums memo;
  for (const auto& [divisor, other_modes] :
       {std::pair<size_t, bool>{25, true}, {10, true}, {5, true}, {3, true}, {25, false}}) {
    attempt a = learn_once(table, divisor, other_modes, memo);
    if (!a.ok) {
      if (divisor == 25 && other_modes) {
        out.error = a.error;
        return out;
      }
      continue;
    }
    ban_missed_values(a);
    if (!best.ok || a.reproduced > best.reproduced) best = std::move(a);
  }
  learner& L = *best.L;
  out.description = best.description;
  json settings = best.settings, limits = best.limits;
  const compiled_binary& bin = best.bin;
  const size_t reproduced = best.reproduced;
  json& rep = out.report;
  rep["file"] = table.file;
  rep["codes_read"] = table.codes.size();
  rep["codes_not_read"] = table.not_read;
  rep["codes_reproduced"] = reproduced;
  std::map<std::string, std::vector<std::string>> why;
  for (const code_row& r : L.rows)
    if (!r.reason.empty()) why[r.reason].push_back(r.code->path);
  json missed = json::array();
  for (const auto& [reason, paths] : why)
    missed.push_back({{"reason", reason}, {"count", paths.size()}, {"key_paths", paths}});
  rep["not_reproduced"] = missed;
  const json& timing = out.description["timing"];
  json layout;
  layout["symbols"] = L.symbols.pulse_width ? "pulse width" : "pulse distance";
  layout["lead_in"] = timing.contains("lead_in") ? timing["lead_in"] : json::array();
  layout["zero"] = timing["zero"];
  layout["one"] = timing["one"];
  layout["bit_order"] = timing["bit_order"];
  layout["frame_bits"] = L.block_bits;
  layout["frame_bytes"] = L.frame_len;
  layout["delay_codes"] = timing.contains("delay_codes") ? timing["delay_codes"] : json::array();
  layout["end_mark"] = timing["end_mark"];
  layout["repeat"] = L.repeat;
  rep["layout"] = layout;
  json power = json::object();
  power["off_code"] = !L.off_pairs.empty();
  if (out.description.contains("power")) power["off"] = out.description["power"]["pairs"]["off"];
  settings["power"] = power;
  rep["settings"] = settings;
  rep["unlabelled_fields"] = fields_json(L.unlabelled);
  rep["mode_limits"] = limits;
  rep["checksums"] =
      out.description.contains("checksums") ? out.description["checksums"] : json::array();

  // The card: the file's names and what they became in the binary.
  remote_card& card = out.card;
  card.category = 1;
  card.carrier_hz = 38000;
  card.unit_us = 1.0;
  card.brand = table.manufacturer;
  for (const std::string& m : table.models) card.model += (card.model.empty() ? "" : ", ") + m;
  json learned;
  json modes = json::object(), fans = json::object(), swings = json::object();
  // A mode name whose codes have no place (a second name of the binary's auto mode) names no
  // mode of the binary.
  const std::vector<int> slots = mode_slots(table.modes, L.other_modes);
  for (size_t i = 0; i < table.modes.size(); ++i)
    if (slots[i] >= 0 && std::any_of(L.rows.begin(), L.rows.end(), [&](const code_row& r) {
          return r.placed && !r.code->off && r.code->mode == table.modes[i];
        }))
      modes[table.modes[i]] = MODE_NAMES[size_t(slots[i])];
  const std::vector<int> speeds = speed_indexes(table.fans);
  for (size_t i = 0; i < table.fans.size(); ++i)
    if (speeds[i] >= 0) fans[table.fans[i]] = SPEED_NAMES[size_t(speeds[i])];
  const std::vector<int> positions = swing_positions(table.swings);
  for (size_t i = 0; i < table.swings.size(); ++i)
    if (positions[i] >= 0)
      swings[table.swings[i]] =
          positions[i] == 0 ? std::string("swing") : "fixed " + std::to_string(positions[i]);
  learned["from"] = table.file;
  learned["modes"] = modes;
  learned["fan_modes"] = fans;
  learned["swing_modes"] = swings;
  // The lowest and highest whole degree of the file's codes, which an export lists again.
  int lowest = 99, highest = -1;
  for (const code_row& r : L.rows)
    if (r.placed && !r.code->off && r.v[S_TEMP] >= 0) {
      lowest = std::min(lowest, r.v[S_TEMP]);
      highest = std::max(highest, r.v[S_TEMP]);
    }
  if (highest >= 0) learned["temperatures"] = json::array({16 + lowest, 16 + highest});
  learned["codes"] = table.codes.size();
  learned["codes_reproduced"] = reproduced;
  card.learned = learned;
  const std::string card_text = card_json(card);
  rep["size"] = {
      {"input_bytes", input_bytes},
      {"binary_bytes", bin.bytes.size()},
      {"card_bytes", card_text.size()},
      {"times_smaller", bin.bytes.size() + card_text.size() == 0
                            ? 0.0
                            : double(input_bytes) / double(bin.bytes.size() + card_text.size())}};
  if (reproduced == 0) {
    out.error = table.file + ": the binary learned from it reproduces none of its codes";
    return out;
  }
  // A binary of the off code alone has no state to send: nothing is learned.
  if (std::none_of(L.rows.begin(), L.rows.end(), [](const code_row& r) {
        return r.placed && !r.code->off && r.reason.empty();
      })) {
    out.error = table.file +
                ": the binary learned from it reproduces none of its codes but the "
                "off code";
    return out;
  }
  out.binary = bin.bytes;
  out.learned = true;
  return out;
}

size_t ac_codes_reproduced(const ac_table& table, const std::vector<uint8_t>& binary) {
  learner L(table);
  for (const ac_table_code& c : table.codes) {
    code_row r;
    r.code = &c;
    L.rows.push_back(std::move(r));
  }
  place_states(L);
  uint8_t swing_type = 0;
  {
    std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                             tolvane_ctx_free);
    if (!ctx || binary.size() > 0xFFFF ||
        tolvane_open_binary(ctx.get(), REMOTE_CATEGORY_AC, 1, binary.data(),
                            uint16_t(binary.size())) != 0)
      return 0;
    (void)tolvane_ac_supported_swing(ctx.get(), 0, &swing_type);
  }
  // Swing type 3: a swinging position and fixed ones, as the learner writes a swing table.
  const bool has_swing_table = swing_type == 3;
  size_t same = 0;
  for (const code_row& r : L.rows) {
    if (!r.placed) continue;
    const pressed p = press_state(binary, r, has_swing_table);
    if (p.ok && same_durations(r.code->durations_us, p.durations)) ++same;
  }
  return same;
}

std::string ac_report_text(const json& r) {
  std::string t;
  const auto line = [&](const std::string& s) { t += s + "\n"; };
  line(r.value("file", "") + ": " + std::to_string(r.value("codes_read", 0)) + " codes read, " +
       std::to_string(r.value("codes_reproduced", 0)) + " reproduced exactly");
  if (r.contains("codes_not_read"))
    for (const json& s : r["codes_not_read"]) line("  not read: " + s.get<std::string>());
  if (r.contains("not_reproduced"))
    for (const json& m : r["not_reproduced"]) {
      std::string paths;
      size_t n = 0;
      for (const json& p : m["key_paths"]) {
        if (n++ == 3) {
          paths += ", ...";
          break;
        }
        paths += (paths.empty() ? "" : ", ") + p.get<std::string>();
      }
      line("  not reproduced (" + std::to_string(m["count"].get<size_t>()) +
           "): " + m["reason"].get<std::string>() + " (" + paths + ")");
    }
  if (r.contains("layout")) {
    const json& l = r["layout"];
    line("layout: " + l["symbols"].get<std::string>() + ", lead-in " + l["lead_in"].dump() +
         ", zero " + l["zero"].dump() + ", one " + l["one"].dump() + ", " +
         l["bit_order"].get<std::string>() + " first, " + l["frame_bits"].dump() + " bits in " +
         std::to_string(l["frame_bytes"].get<size_t>()) + " bytes" +
         (l["delay_codes"].empty() ? "" : ", delay codes " + l["delay_codes"].dump()) +
         (l["end_mark"].get<bool>() ? ", end mark" : "") +
         (l["repeat"].get<uint32_t>() > 1 ? ", sent " + l["repeat"].dump() + " times" : ""));
  }
  if (r.contains("settings"))
    for (const auto& [name, s] : r["settings"].items()) {
      if (name == "power") {
        line("power: " + std::string(s["off_code"].get<bool>()
                                         ? "off frame by byte edits " + s["off"].dump()
                                         : "no off code"));
        continue;
      }
      line(name + ": " +
           (s["fields"].empty()
                ? "no field"
                : "bits " + s["fields"].dump() + " (" + s["form"].get<std::string>() + ")"));
    }
  if (r.contains("unlabelled_fields") && !r["unlabelled_fields"].empty())
    line("fields that change with no label: bits " + r["unlabelled_fields"].dump());
  if (r.contains("mode_limits") && !r["mode_limits"].empty())
    line("mode limits: " + r["mode_limits"].dump());
  if (r.contains("checksums"))
    line("checksums: " + (r["checksums"].empty() ? std::string("none") : r["checksums"].dump()));
  if (r.contains("size")) {
    const json& s = r["size"];
    char ratio[32];
    (void)std::snprintf(ratio, sizeof ratio, "%.0f", s["times_smaller"].get<double>());
    line("size: " + std::to_string(s["binary_bytes"].get<size_t>()) + " bytes of binary and " +
         std::to_string(s["card_bytes"].get<size_t>()) + " of card against " +
         std::to_string(s["input_bytes"].get<size_t>()) + " of input (" + ratio +
         " times smaller)");
  }
  return t;
}

}  // namespace cli
