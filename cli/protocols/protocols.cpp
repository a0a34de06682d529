// The tolvane tool: the IR protocol families, each a frame of bits with its coding and timings,
// rendered to durations and laid out as a command-typed binary.
#include "protocols/protocols.h"

#include <algorithm>

#include "tolvane/tolvane.h"

namespace cli {

namespace {

enum class coding : uint8_t {
  pulse_distance,  // mark, then a short (0) or long (1) space
  pulse_width,     // space, then a short (0) or long (1) mark; the lead-in is a mark alone
  biphase_rc5,     // half-bits: 1 is space then mark, 0 mark then space
  biphase_rc6,     // half-bits: 1 is mark then space, 0 space then mark; the toggle is doubled
};

// How one protocol sends its bits.
struct protocol_timing {
  coding kind = coding::pulse_distance;
  uint32_t lead_mark = 0, lead_space = 0;  // the lead-in; none when both are 0
  uint32_t bit_mark = 0;                   // pulse-distance: every mark; bi-phase: a half-bit
  uint32_t zero = 0, one = 0;              // the space (pulse-distance) or mark (pulse-width)
  uint32_t bit_space = 0;                  // pulse-width: the space before every bit
  uint32_t end_mark = 0;                   // after the bits; 0 for none
  uint8_t frames = 1;                      // frames in one press
  uint32_t frame_gap = 0;                  // space between them (after the end mark)
  uint32_t frame_period = 0;               // or: each frame starts this long after the last
  // Held: the space before the first repeat message (0: the protocol's period minus the frame),
  // the repeat code (empty: the frame again), the space between later repeats.
  uint32_t repeat_period = 0;
  uint32_t repeat_gap = 0;
  std::vector<uint32_t> repeat_code;
  uint32_t repeat_spacing = 0;
  uint32_t silence = 0;  // bi-phase: the space a message starts with
};

struct protocol_def {
  protocol_info info;
  protocol_timing timing;
};

// NEC timings: the repeat code follows 110 ms after the frame began, then every 110 ms.
protocol_timing nec_timing() {
  protocol_timing t;
  t.lead_mark = 9000;
  t.lead_space = 4500;
  t.bit_mark = 560;
  t.zero = 560;
  t.one = 1690;
  t.end_mark = 560;
  t.repeat_period = 110000;
  t.repeat_code = {9000, 2250, 560};
  t.repeat_spacing = 110000 - 9000 - 2250 - 560;
  return t;
}

protocol_timing samsung_timing() {
  protocol_timing t;
  t.lead_mark = 4500;
  t.lead_space = 4500;
  t.bit_mark = 550;
  t.zero = 550;
  t.one = 1650;
  t.end_mark = 550;
  t.repeat_gap = 46000;
  t.repeat_code = {4500, 4500, 550, 1650, 550};
  t.repeat_spacing = 97000;
  return t;
}

protocol_timing rc5_timing() {
  protocol_timing t;
  t.kind = coding::biphase_rc5;
  t.bit_mark = 888;
  t.silence = 27000;
  t.repeat_gap = 27888;  // the silence and the start bit's leading half
  t.repeat_spacing = 27888;
  return t;
}

protocol_timing rc6_timing() {
  protocol_timing t;
  t.kind = coding::biphase_rc6;
  t.lead_mark = 2666;
  t.lead_space = 889;
  t.bit_mark = 444;
  t.silence = 27000;
  t.repeat_gap = 27000;
  t.repeat_spacing = 27000;
  return t;
}

protocol_timing sirc_timing() {
  protocol_timing t;
  t.kind = coding::pulse_width;
  t.lead_mark = 2400;
  t.bit_space = 600;
  t.zero = 600;
  t.one = 1200;
  t.frames = 3;
  t.frame_period = 45000;
  t.repeat_period = 45000;
  return t;
}

protocol_timing kaseikyo_timing() {
  protocol_timing t;
  t.lead_mark = 3456;
  t.lead_space = 1728;
  t.bit_mark = 432;
  t.zero = 432;
  t.one = 1296;
  t.end_mark = 432;
  t.repeat_gap = 130000;
  t.repeat_spacing = 130000;
  return t;
}

protocol_timing rca_timing() {
  protocol_timing t;
  t.lead_mark = 4000;
  t.lead_space = 4000;
  t.bit_mark = 500;
  t.zero = 1000;
  t.one = 2000;
  t.end_mark = 500;
  t.repeat_gap = 8000;
  t.repeat_spacing = 8000;
  return t;
}

// Pioneer's frame ends with a 0 bit whose mark is the end mark and whose space opens the gap.
protocol_timing pioneer_timing() {
  protocol_timing t;
  t.lead_mark = 8500;
  t.lead_space = 4225;
  t.bit_mark = 500;
  t.zero = 500;
  t.one = 1500;
  t.end_mark = 500;
  t.frames = 2;
  t.frame_gap = 26500;
  t.repeat_gap = 26500;
  t.repeat_spacing = 26500;
  return t;
}

const std::vector<protocol_def>& definitions() {
  static const std::vector<protocol_def> defs = {
      {{"NEC", 38000, 0.33, 8, 8, false}, nec_timing()},
      {{"NECext", 38000, 0.33, 16, 16, false}, nec_timing()},
      {{"NEC42", 38000, 0.33, 13, 8, false}, nec_timing()},
      {{"NEC42ext", 38000, 0.33, 26, 16, false}, nec_timing()},
      {{"Samsung32", 38000, 0.33, 8, 8, false}, samsung_timing()},
      {{"RC5", 36000, 0.33, 5, 6, true}, rc5_timing()},
      {{"RC5X", 36000, 0.33, 5, 7, true}, rc5_timing()},
      {{"RC6", 36000, 0.33, 8, 8, true}, rc6_timing()},
      {{"SIRC", 40000, 0.33, 5, 7, false}, sirc_timing()},
      {{"SIRC15", 40000, 0.33, 8, 7, false}, sirc_timing()},
      {{"SIRC20", 40000, 0.33, 13, 7, false}, sirc_timing()},
      {{"Kaseikyo", 38000, 0.33, 26, 10, false}, kaseikyo_timing()},
      {{"RCA", 38000, 0.33, 4, 8, false}, rca_timing()},
      {{"Pioneer", 40000, 0.33, 8, 8, false}, pioneer_timing()},
  };
  return defs;
}

const protocol_def* find_def(std::string_view name) {
  for (const protocol_def& d : definitions())
    if (d.info.name == name) return &d;
  return nullptr;
}

using bit_list = std::vector<uint8_t>;

void put_lsb(bit_list& bits, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bits.push_back(uint8_t((value >> i) & 1U));
}
void put_msb(bit_list& bits, uint32_t value, uint32_t count) {
  for (uint32_t i = count; i > 0; --i) bits.push_back(uint8_t((value >> (i - 1)) & 1U));
}

// The six Kaseikyo bytes: vendor id (two bytes), vendor parity with genre 1, genre 2 with the
// command's low nibble, the command's upper six bits with the 2-bit id, and the XOR of the
// three before.
void put_kaseikyo(bit_list& bits, uint32_t address, uint32_t command) {
  const uint32_t genre1 = (address >> 4) & 15U, genre2 = address & 15U;
  const uint32_t vendor = (address >> 8) & 0xFFFFU, id = (address >> 24) & 3U;
  const uint32_t parity = (vendor ^ (vendor >> 4) ^ (vendor >> 8) ^ (vendor >> 12)) & 15U;
  const uint32_t b2 = parity | genre1 << 4;
  const uint32_t b3 = genre2 | (command & 15U) << 4;
  const uint32_t b4 = ((command >> 4) & 0x3FU) | id << 6;
  for (uint32_t b : {vendor & 0xFFU, vendor >> 8, b2, b3, b4, b2 ^ b3 ^ b4}) put_lsb(bits, b, 8);
}

// The bits of one frame that follow its constant start (and toggle), in sending order.
bit_list data_bits(std::string_view name, uint32_t a, uint32_t c) {
  bit_list b;
  const uint32_t na = ~a, nc = ~c;
  if (name == "NEC" || name == "Pioneer") {
    put_lsb(b, a, 8), put_lsb(b, na, 8), put_lsb(b, c, 8), put_lsb(b, nc, 8);
  } else if (name == "NECext") {
    put_lsb(b, a, 16), put_lsb(b, c, 16);
  } else if (name == "NEC42") {
    put_lsb(b, a, 13), put_lsb(b, na, 13), put_lsb(b, c, 8), put_lsb(b, nc, 8);
  } else if (name == "NEC42ext") {
    put_lsb(b, a, 26), put_lsb(b, c, 16);
  } else if (name == "Samsung32") {
    put_lsb(b, a, 8), put_lsb(b, a, 8), put_lsb(b, c, 8), put_lsb(b, nc, 8);
  } else if (name == "RC5" || name == "RC5X") {
    put_msb(b, a, 5), put_msb(b, c & 0x3FU, 6);  // RC5X's seventh command bit is the field bit
  } else if (name == "RC6") {
    put_msb(b, a, 8), put_msb(b, c, 8);
  } else if (name == "SIRC") {
    put_lsb(b, c, 7), put_lsb(b, a, 5);
  } else if (name == "SIRC15") {
    put_lsb(b, c, 7), put_lsb(b, a, 8);
  } else if (name == "SIRC20") {
    put_lsb(b, c, 7), put_lsb(b, a, 13);
  } else if (name == "Kaseikyo") {
    put_kaseikyo(b, a, c);
  } else if (name == "RCA") {
    put_lsb(b, a, 4), put_lsb(b, c, 8), put_lsb(b, na, 4), put_lsb(b, nc, 8);
  }
  return b;
}

// The constant bits a bi-phase frame starts with, before its toggle: RC5 start and field bits
// (RC5X: field bit 0), RC6 start bit and mode 0.
bit_list start_bits(std::string_view name) {
  if (name == "RC5") return {1, 1};
  if (name == "RC5X") return {1, 0};
  if (name == "RC6") return {1, 0, 0, 0};
  return {};
}

// Durations of alternating level, merging one level's neighbours; a leading space is dropped.
struct level_run {
  std::vector<uint32_t> out;
  bool mark = false;  // level of the last duration

  void put(bool is_mark, uint32_t d) {
    if (d == 0) return;
    if (out.empty() && !is_mark) return;
    if (!out.empty() && is_mark == mark) {
      out.back() += d;
      return;
    }
    out.push_back(d);
    mark = is_mark;
  }
};

uint32_t sum_of(const std::vector<uint32_t>& d) {
  uint32_t s = 0;
  for (uint32_t v : d) s += v;
  return s;
}

// One frame of the protocol, from its first mark to its last, and the space its last half-bit
// leaves after that last mark (bi-phase only).
std::vector<uint32_t> render_frame(const protocol_def& def, uint32_t address, uint32_t command,
                                   uint8_t toggle, uint32_t& tail_space) {
  const protocol_timing& t = def.timing;
  const bit_list bits = data_bits(def.info.name, address, command);
  level_run r;
  tail_space = 0;
  r.put(true, t.lead_mark);
  r.put(false, t.lead_space);
  switch (t.kind) {
    case coding::pulse_distance:
      for (uint8_t b : bits) r.put(true, t.bit_mark), r.put(false, b != 0 ? t.one : t.zero);
      r.put(true, t.end_mark);
      break;
    case coding::pulse_width:
      for (uint8_t b : bits) r.put(false, t.bit_space), r.put(true, b != 0 ? t.one : t.zero);
      break;
    case coding::biphase_rc5:
    case coding::biphase_rc6: {
      const bool rc6 = t.kind == coding::biphase_rc6;
      // A bit as two halves; a 1 starts with a mark in RC6, with a space in RC5.
      auto bit = [&](uint8_t v, uint32_t h) {
        const bool first_mark = rc6 ? v != 0 : v == 0;
        r.put(first_mark, h);
        r.put(!first_mark, h);
      };
      bit_list all = start_bits(def.info.name);
      for (uint8_t v : all) bit(v, t.bit_mark);
      bit(toggle & 1U, rc6 ? 2 * t.bit_mark : t.bit_mark);
      for (uint8_t v : bits) bit(v, t.bit_mark);
      if (!r.mark) {  // the last half-bit is a space: it belongs to the silence that follows
        tail_space = r.out.back();
        r.out.pop_back();
        r.mark = true;
      }
      break;
    }
  }
  return r.out;
}

std::string hex_text(uint32_t v) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), DIGITS[v & 15U]);
    v >>= 4;
  } while (v != 0);
  return "0x" + digits;
}

// Bits of a value laid out as data items: pieces of at most 8 bits, none of 1 bit.
std::vector<uint8_t> piece_sizes(size_t count) {
  std::vector<uint8_t> pieces;
  while (count > 0) {
    const size_t n = count == 9 ? 7 : std::min<size_t>(count, 8);
    pieces.push_back(uint8_t(n));
    count -= n;
  }
  return pieces;
}

// The row bytes of `bits` cut into `pieces`, each piece's bits least significant first.
void put_pieces(std::vector<uint8_t>& row, const bit_list& bits,
                const std::vector<uint8_t>& pieces) {
  size_t at = 0;
  for (uint8_t n : pieces) {
    uint8_t byte = 0;
    for (uint8_t i = 0; i < n; ++i) byte = uint8_t(byte | bits[at + i] << i);
    row.push_back(byte);
    at += n;
  }
}

void add_pieces(cmd_layout& l, const std::vector<uint8_t>& pieces, uint8_t first_column) {
  for (size_t i = 0; i < pieces.size(); ++i)
    l.items.push_back(cmd_data(pieces[i], false, uint8_t(first_column + i)));
}

cmd_layout_cycle cycle(uint8_t order, uint32_t mark, uint32_t space) {
  return cmd_layout_cycle{order, uint16_t(mark), uint16_t(space)};
}

void set_symbol(cmd_layout& l, uint8_t symbol, std::vector<cmd_layout_cycle> cycles) {
  if (l.symbols.size() <= symbol) l.symbols.resize(symbol + 1U);
  l.symbols[symbol] = std::move(cycles);
}

// Pulse-distance frames: symbol 0 the lead-in, 3 and 4 the bits, 1 the end mark with the gap
// and the next lead-in between frames, 2 the last end mark; every bit of a frame in the row.
void pulse_distance_layout(const protocol_def& def, uint32_t address,
                           const std::vector<uint32_t>& commands, cmd_layout& l) {
  const protocol_timing& t = def.timing;
  const size_t count = data_bits(def.info.name, address, 0).size();
  const std::vector<uint8_t> pieces = piece_sizes(count);
  l.sub_cate = 1;
  set_symbol(l, 0, {cycle(0, t.lead_mark, t.lead_space)});
  set_symbol(l, 3, {cycle(0, t.bit_mark, t.one)});
  set_symbol(l, 4, {cycle(0, t.bit_mark, t.zero)});
  if (t.frames > 1)
    set_symbol(l, 1, {cycle(0, t.end_mark, t.frame_gap), cycle(0, t.lead_mark, t.lead_space)});
  set_symbol(l, 2, {cycle(0, t.end_mark, 0)});
  for (uint8_t f = 0; f < t.frames; ++f) {
    l.items.push_back(cmd_direct(f == 0 ? 0 : 1));
    add_pieces(l, pieces, 1);
  }
  l.items.push_back(cmd_direct(2));
  l.row_width = uint8_t(pieces.size());
  for (uint32_t c : commands) {
    std::vector<uint8_t> row;
    put_pieces(row, data_bits(def.info.name, address, c), pieces);
    l.rows.push_back(row);
  }
}

// Bi-phase frames: symbol 3 a 1, symbol 4 a 0, symbol 5 the toggle bit (0 on the first press),
// symbol 0 RC6's lead-in, symbol 1 the silence after the frame.
void biphase_layout(const protocol_def& def, uint32_t address,
                    const std::vector<uint32_t>& commands, cmd_layout& l) {
  const protocol_timing& t = def.timing;
  const bool rc6 = t.kind == coding::biphase_rc6;
  const uint32_t h = t.bit_mark;
  const cmd_layout_cycle mark_first = cycle(0, h, h), space_first = cycle(1, h, h);
  l.sub_cate = 1;
  if (rc6) set_symbol(l, 0, {cycle(0, t.lead_mark, t.lead_space)});
  set_symbol(l, 3, {rc6 ? mark_first : space_first});
  set_symbol(l, 4, {rc6 ? space_first : mark_first});
  // The toggle bit: a 0 on the first press, a 1 on the next; RC6 sends it at double length.
  const uint32_t th = rc6 ? 2 * h : h;
  const cmd_layout_cycle toggle_zero = cycle(rc6 ? 1 : 0, th, th);
  const cmd_layout_cycle toggle_one = cycle(rc6 ? 0 : 1, th, th);
  set_symbol(l, 5, {toggle_zero, toggle_one});
  set_symbol(l, 1, {cycle(0, 0, t.silence)});
  if (rc6) l.items.push_back(cmd_direct(0));
  for (uint8_t v : start_bits(def.info.name)) l.items.push_back(cmd_direct(v != 0 ? 3 : 4));
  l.items.push_back(cmd_direct(5));
  const std::vector<uint8_t> pieces = piece_sizes(data_bits(def.info.name, address, 0).size());
  add_pieces(l, pieces, 1);
  l.items.push_back(cmd_direct(1));
  l.row_width = uint8_t(pieces.size());
  for (uint32_t c : commands) {
    std::vector<uint8_t> row;
    put_pieces(row, data_bits(def.info.name, address, c), pieces);
    l.rows.push_back(row);
  }
}

// SIRC frames repeat at a fixed period, so the space between them depends on the key's ones.
// With 20 symbols each data symbol carries 4 bits and is picked per key: symbol values 0 and 1
// are the bits (a space, then the mark), values 2 to 15 the spaces between frames that the
// binary's keys need. Symbol 0 is the lead-in mark; the row holds one half byte per bit, then
// the value of the key's space.
bool pulse_width_layout(const protocol_def& def, uint32_t address,
                        const std::vector<uint32_t>& commands, cmd_layout& l, std::string& error) {
  const protocol_timing& t = def.timing;
  l.sub_cate = 2;
  set_symbol(l, 0, {cycle(0, t.lead_mark, 0)});
  set_symbol(l, 3, {cycle(1, t.one, t.bit_space)});
  set_symbol(l, 4, {cycle(1, t.zero, t.bit_space)});
  std::vector<uint32_t> gaps;
  std::vector<uint8_t> gap_of_row;
  for (uint32_t c : commands) {
    uint32_t tail = 0;
    const uint32_t length =
        sum_of(render_frame(def, address, c, 0, tail));  // SIRC frames have no tail
    const uint32_t gap = t.frame_period - length;
    auto at = std::find(gaps.begin(), gaps.end(), gap);
    if (at == gaps.end()) {
      if (gaps.size() == 14) {
        error = "The keys need more than 14 different spaces between SIRC frames.";
        return false;
      }
      gaps.push_back(gap);
      at = gaps.end() - 1;
    }
    gap_of_row.push_back(uint8_t(at - gaps.begin()));
  }
  for (size_t i = 0; i < gaps.size(); ++i) set_symbol(l, uint8_t(6 + i), {cycle(0, 0, gaps[i])});
  const size_t count = data_bits(def.info.name, address, 0).size();
  const uint8_t bit_columns = uint8_t((count + 1) / 2);
  for (uint8_t f = 0; f < t.frames; ++f) {
    l.items.push_back(cmd_direct(0));
    for (uint8_t col = 0; col < bit_columns; ++col) {
      const bool half = count % 2 != 0 && col + 1 == bit_columns;
      l.items.push_back(cmd_data(half ? 4 : 8, false, uint8_t(col + 1)));
    }
    if (f + 1 < t.frames) l.items.push_back(cmd_data(4, false, uint8_t(bit_columns + 1)));
  }
  l.row_width = uint8_t(bit_columns + 1);
  for (size_t k = 0; k < commands.size(); ++k) {
    const bit_list bits = data_bits(def.info.name, address, commands[k]);
    std::vector<uint8_t> row(l.row_width, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      row[i / 2] = uint8_t(row[i / 2] | bits[i] << (i % 2 == 0 ? 0 : 4));
    row[bit_columns] = uint8_t(2 + gap_of_row[k]);
    l.rows.push_back(row);
  }
  return true;
}

}  // namespace

const std::vector<protocol_info>& known_protocols() {
  static const std::vector<protocol_info> list = [] {
    std::vector<protocol_info> v;
    for (const protocol_def& d : definitions()) v.push_back(d.info);
    return v;
  }();
  return list;
}

const protocol_info* find_protocol(std::string_view name) {
  const protocol_def* d = find_def(name);
  return d != nullptr ? &d->info : nullptr;
}

bool check_protocol_values(std::string_view protocol, uint32_t address, uint32_t command,
                           std::string& error) {
  const protocol_info* p = find_protocol(protocol);
  if (p == nullptr) {
    error = "The protocol \"" + std::string(protocol) + "\" is not one of the known ones.";
    return false;
  }
  auto fits = [](uint32_t v, uint8_t bits) { return bits >= 32 || (v >> bits) == 0; };
  const std::string name(protocol);
  if (!fits(address, p->address_bits)) {
    error = "The " + name + " address " + hex_text(address) + " is wider than its " +
            std::to_string(p->address_bits) + " bits.";
    return false;
  }
  if (!fits(command, p->command_bits)) {
    error = "The " + name + " command " + hex_text(command) + " is wider than its " +
            std::to_string(p->command_bits) + " bits.";
    return false;
  }
  return true;
}

std::optional<protocol_press> render_protocol_press(std::string_view protocol, uint32_t address,
                                                    uint32_t command, uint8_t toggle,
                                                    std::string& error) {
  if (!check_protocol_values(protocol, address, command, error)) return std::nullopt;
  const protocol_def& def = *find_def(protocol);
  const protocol_timing& t = def.timing;
  uint32_t tail = 0;
  const std::vector<uint32_t> frame = render_frame(def, address, command, toggle, tail);
  const uint32_t length = sum_of(frame);
  protocol_press p;
  p.carrier_hz = def.info.carrier_hz;
  p.duty_cycle = def.info.duty_cycle;
  const uint32_t between = t.frame_period != 0 ? t.frame_period - length : t.frame_gap;
  for (uint8_t f = 0; f < t.frames; ++f) {
    if (f > 0) p.durations.push_back(between);
    p.durations.insert(p.durations.end(), frame.begin(), frame.end());
  }
  if (t.silence != 0) p.end_space = t.silence + tail;
  p.repeat_gap = t.repeat_period != 0 ? t.repeat_period - length : t.repeat_gap;
  p.repeat = t.repeat_code.empty() ? frame : t.repeat_code;
  p.repeat_spacing = t.repeat_spacing != 0 ? t.repeat_spacing : p.repeat_gap;
  return p;
}

bool protocol_layout(std::string_view protocol, uint32_t address,
                     const std::vector<protocol_key>& keys, uint8_t category, cmd_layout& out,
                     std::string& error) {
  if (!check_protocol_values(protocol, address, 0, error)) return false;
  if (category < REMOTE_CATEGORY_COMMAND_FIRST || category > REMOTE_CATEGORY_COMMAND_LAST) {
    error = "Category " + std::to_string(category) + " is not a command-typed category.";
    return false;
  }
  const uint32_t key_codes = dec_key_code_max(category);
  std::vector<uint32_t> commands(key_codes, 0);
  std::vector<bool> given(key_codes, false);
  for (const protocol_key& k : keys) {
    if (k.key_code >= key_codes) {
      error = "Key code " + std::to_string(k.key_code) + " is outside category " +
              std::to_string(category) + ", which has " + std::to_string(key_codes) + ".";
      return false;
    }
    if (given[k.key_code]) {
      error = "Key code " + std::to_string(k.key_code) + " is given twice.";
      return false;
    }
    if (!check_protocol_values(protocol, address, k.command, error)) return false;
    given[k.key_code] = true;
    commands[k.key_code] = k.command;
  }
  const protocol_def& def = *find_def(protocol);
  cmd_layout l;
  l.remote_category = category;
  l.header = std::string(protocol).substr(0, 20);
  switch (def.timing.kind) {
    case coding::pulse_distance:
      pulse_distance_layout(def, address, commands, l);
      break;
    case coding::biphase_rc5:
    case coding::biphase_rc6:
      biphase_layout(def, address, commands, l);
      break;
    case coding::pulse_width:
      if (!pulse_width_layout(def, address, commands, l, error)) return false;
      break;
  }
  out = std::move(l);
  return true;
}

remote_card protocol_card(std::string_view protocol, uint32_t address,
                          const std::vector<protocol_key>& keys, uint8_t category,
                          uint8_t sub_cate) {
  remote_card card;
  card.category = category;
  card.sub_cate = sub_cate;
  card.unit_us = 1;
  const protocol_info* p = find_protocol(protocol);
  if (p == nullptr) return card;
  card.carrier_hz = p->carrier_hz;
  card.duty_cycle_percent = p->duty_cycle * 100;
  for (const protocol_key& k : keys)
    if (!k.name.empty()) card.keys[k.key_code] = k.name;
  card.notes.push_back(std::string(p->name) + " at address " + hex_text(address) +
                       "; key codes without a key send command 0.");
  if (p->toggles)
    card.notes.push_back(
        "The toggle bit is 0 on the first press after the binary is opened and changes with "
        "every press.");
  return card;
}

}  // namespace cli
