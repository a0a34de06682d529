// The tolvane tool: bounded reader of command-typed and status-typed binaries into the model.
#include "model.h"

#include <climits>
#include <cstring>

#include "tolvane/tolvane.h"

namespace cli {

namespace {

// ---- Bounded byte access ---------------------------------------------------------------------

// True when n bytes from off lie inside b (32-bit arithmetic: no wrap for our sizes).
bool has(const std::vector<uint8_t>& b, uint64_t off, uint64_t n) {
  // The second test subtracts only after the first has shown off is not past the end, so a huge n
  // cannot get through by wrapping. Zero bytes at exactly b.size() count as inside.
  return off <= b.size() && n <= b.size() - off;
}
// Low byte first: 0x34 0x12 reads as 0x1234. There is no bounds check here, so a caller must have
// tested both bytes with has() beforehand.
uint16_t u16le(const std::vector<uint8_t>& b, uint32_t off) {
  return uint16_t(b[off] | (b[off + 1] << 8));
}

// Recording a finding never stops the reading; each caller decides for itself whether the rest can
// still be located, so one binary can collect several findings.
void add(std::vector<finding>& out, uint32_t offset, uint16_t tag, const char* code,
         std::string message) {
  out.push_back(finding{offset, tag, code, std::move(message)});
}

std::string num(uint64_t v) { return std::to_string(v); }

// ---- Command-typed --------------------------------------------------------------------------

constexpr uint32_t CMD_HEADER = 20;
// One byte, then two 16-bit little-endian values.
constexpr uint32_t CYCLE_SIZE = 5;
// Four single bytes, copied as they stand into the item.
constexpr uint32_t ITEM_SIZE = 4;

// The count matters for symbol 5 alone: with exactly two cycles it is the toggle, with any other
// count it is free, like symbols 0 to 2.
symbol_role role_of(uint8_t number, uint8_t count) {
  if (number == 3) return symbol_role::logical_one;
  if (number == 4) return symbol_role::logical_zero;
  if (number == 5 && count == 2) return symbol_role::toggle;
  if (number >= 6) return symbol_role::value;
  return symbol_role::free;
}

// Symbols 3 and 4 carry 1 and 0, in that swapped order; from 6 on the value is the number less 4,
// so 6 carries 2 and 19 carries 15. -1 means the symbol carries no value. cmd_press_count holds
// the inverse mapping, so the two must change together.
int symbol_value_of(uint8_t number) {
  if (number == 3) return 1;
  if (number == 4) return 0;
  if (number >= 6) return number - 4;
  return -1;
}

// Levels of the encoder's merge rule.
enum : uint8_t { LEVEL_SPACE = 0, LEVEL_MARK = 1 };

// Counts the elements one key press of the model writes, following the encoder's merge rule
// without the output limit. toggle picks symbol 5's cycle when it is the toggle.
uint32_t cmd_press_count(const cmd_model& m, uint8_t key_code, uint8_t toggle) {
  // Both data symbols must exist and have exactly one cycle. The 0 returned otherwise can never
  // replace longest_press in read_cmd, which asks for a strictly greater count.
  if (m.symbols.size() < 5 || m.symbols[3].count != 1 || m.symbols[4].count != 1) return 0;
  uint32_t count = 0;
  // Starting at the space level is what drops a leading space: only a mark can open the count.
  uint8_t last = LEVEL_SPACE;
  auto send = [&](uint8_t level) {
    if (level == last) return;  // merged into the last element, or a leading space dropped
    ++count;
    last = level;
  };
  // A row cut short by the end of the binary does not match, because its bytes could not be
  // indexed up to row_width. With no row the data items are skipped, but the direct items still
  // count.
  const cmd_key_row* row = nullptr;
  for (const cmd_key_row& r : m.rows)
    if (r.key_code == key_code && r.bytes.size() == m.row_width) row = &r;
  const uint32_t b = m.bits_per_symbol;
  // Gives 1, 3 or 15 for 1, 2 or 4 bits per symbol. read_cmd sets bits_per_symbol before calling,
  // which the division by b below relies on.
  const uint32_t mask = (1u << b) - 1;
  for (const cmd_frame_item& it : m.items) {
    if (it.direct()) {
      if (it.index >= m.symbols.size()) continue;
      const cmd_symbol& s = m.symbols[it.index];
      // A symbol whose cycles were cut off by the end of the binary has fewer stored than its
      // count says; skipping it keeps s.cycles[k] in range.
      if (s.count == 0 || s.count > 5 || s.cycles.size() != s.count) continue;
      // A toggle symbol sends just one of its two cycles per press, the one the toggle argument
      // picks; other symbols send all of theirs.
      uint8_t first = 0, end = s.count;
      if (s.role == symbol_role::toggle) {
        first = toggle;
        end = uint8_t(toggle + 1);
      }
      for (uint8_t k = first; k < end; ++k) {
        const cmd_cycle& c = s.cycles[k];
        // The order byte matters only when both durations are non-zero, and a value other than 0
        // or 1 then sends nothing. With a single non-zero duration, that one is sent whatever the
        // order.
        if (c.mark != 0 && c.space != 0) {
          if (c.order == 0) {
            send(LEVEL_MARK);
            send(LEVEL_SPACE);
          } else if (c.order == 1) {
            send(LEVEL_SPACE);
            send(LEVEL_MARK);
          }
        } else if (c.mark != 0) {
          send(LEVEL_MARK);
        } else if (c.space != 0) {
          send(LEVEL_SPACE);
        }
      }
      continue;
    }
    // Index is one-based into the row: 1 is the first byte, and 0 or anything above row_width
    // selects nothing.
    if (row == nullptr || it.index == 0 || it.index > m.row_width || it.bit_direction > 1) continue;
    uint8_t byte = row->bytes[it.index - 1u];
    if (it.invert == 1) byte = uint8_t(~byte);
    // Leftover bits that do not fill a symbol are dropped: 7 bits at 2 per symbol give 3 symbols.
    const uint32_t n = it.bit_count / b;
    for (uint32_t i = 0; i < n; ++i) {
      // Direction 0 takes the lowest group first, direction 1 the highest group of bit_count
      // first. For 8 bits at 2 per symbol the shifts are 0, 2, 4, 6 or 6, 4, 2, 0. As i stays
      // below n, the subtraction cannot go under zero.
      const uint32_t shift = it.bit_direction == 0 ? b * i : it.bit_count - b * (i + 1);
      // An item may ask for more than the 8 bits a byte has; the positions beyond it read as 0,
      // and the test also keeps the shift count within the type's width.
      const uint32_t v = shift < 8 ? (uint32_t(byte) >> shift) & mask : 0;
      // Value 0 is symbol 4, 1 is symbol 3, 2 is symbol 6 and 15 is symbol 19; symbol 5 is never
      // reached from data.
      const uint32_t sym = v == 0 ? 4 : v == 1 ? 3 : v + 4;
      if (sym >= m.symbols.size() || m.symbols[sym].cycles.empty()) continue;
      const cmd_cycle& c = m.symbols[sym].cycles[0];
      if (c.order == 0) {
        send(LEVEL_MARK);
        ++count;  // the second duration is always a new element
        last = LEVEL_SPACE;
      } else if (c.order == 1) {
        // After an element ending in a space, this symbol's own space merges and only its mark
        // adds to the count, so it costs one element; after a mark it costs two.
        send(LEVEL_SPACE);
        ++count;
        last = LEVEL_MARK;
      }
    }
  }
  return count;
}

// Walks the layout front to back: header, cycle counts, cycles, frame items, magic, rows. Each
// part's offset follows from the sizes of those before it, so the function returns as soon as the
// next offset cannot be found, leaving what was read so far in m.
void read_cmd(const std::vector<uint8_t>& b, uint8_t category, uint8_t sub_cate, cmd_model& m,
              std::vector<finding>& f) {
  m.sub_cate = sub_cate;
  // Any sub-category other than 2 is read with 8 symbols, including the invalid ones reported just
  // below.
  m.symbol_count = sub_cate == 2 ? 20 : 8;
  m.key_code_max = dec_key_code_max(category);
  m.header.assign(b.begin(),
                  b.begin() + std::ptrdiff_t(b.size() < CMD_HEADER ? b.size() : CMD_HEADER));
  if (sub_cate != 1 && sub_cate != 2) {
    add(f, no_offset, 0, "sub-cate", "sub-category " + num(sub_cate) + " is neither 1 nor 2.");
  }
  if (!has(b, CMD_HEADER, m.symbol_count)) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends before its " + num(m.symbol_count) + " cycle counts (offset 20).");
  }
  const uint32_t cycles_start = CMD_HEADER + m.symbol_count;
  uint8_t total8 = 0;  // the layout's running total is 8 bits wide
  bool cycles_cut = false;
  // Stops at the end of the binary, so a truncated one still yields the symbols whose counts are
  // present.
  for (uint8_t sym = 0; sym < m.symbol_count && CMD_HEADER + sym < b.size(); ++sym) {
    cmd_symbol s;
    s.number = sym;
    s.count_offset = CMD_HEADER + sym;
    s.count = b[s.count_offset];
    s.role = role_of(sym, s.count);
    s.symbol_value = symbol_value_of(sym);
    // The start uses the wrapped 8-bit total on purpose. If the counts so far add up to 260,
    // total8 is 4 and the next symbol's cycles begin 20 bytes after cycles_start, over earlier
    // ones.
    const uint32_t start = cycles_start + CYCLE_SIZE * total8;
    for (uint32_t k = 0; k < s.count; ++k) {
      const uint32_t at = start + CYCLE_SIZE * k;
      if (!has(b, at, CYCLE_SIZE)) {
        cycles_cut = true;
        break;
      }
      s.cycles.push_back(cmd_cycle{at, b[at], u16le(b, at + 1), u16le(b, at + 3)});
    }
    // The unwrapped sum, kept beside total8 so that an overflow of the 8-bit total can be reported
    // below.
    m.cycle_total += s.count;
    total8 = uint8_t(total8 + s.count);
    m.symbols.push_back(std::move(s));
  }
  // The code below indexes symbols 5, 6 and 7 directly, so it needs the full list.
  if (m.symbols.size() < m.symbol_count) return;
  if (m.symbol_count == 20) {
    m.bits_per_symbol = 4;
  } else {
    // Symbols 6 and 7 stand for the values 2 and 3; when neither has a cycle only 0 and 1 can be
    // sent, which takes one bit.
    m.bits_per_symbol = m.symbols[6].count == 0 && m.symbols[7].count == 0 ? 1 : 2;
  }
  if (m.cycle_total > 255) {
    add(f, CMD_HEADER, 0, "cycle-total",
        num(m.cycle_total) +
            " cycles in all: the layout counts them in 8 bits, so symbols lie over one another.");
  }
  m.item_count_offset = cycles_start + CYCLE_SIZE * total8;
  if (cycles_cut || m.item_count_offset >= b.size()) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends inside the cycles (they need up to offset " + num(m.item_count_offset) +
            ").");
    // Cycles can run off the end while the wrapped total still places the item count inside the
    // binary: counts adding up to 300 put it at cycles_start + 220. Reading then goes on from
    // there.
    if (m.item_count_offset >= b.size()) {
      m.item_count_offset = no_offset;
      return;
    }
  }
  m.item_count = b[m.item_count_offset];
  const uint32_t items_start = m.item_count_offset + 1;
  for (uint32_t i = 0; i < m.item_count; ++i) {
    const uint32_t at = items_start + ITEM_SIZE * i;
    if (!has(b, at, ITEM_SIZE)) break;
    m.items.push_back(cmd_frame_item{at, b[at], b[at + 1], b[at + 2], b[at + 3]});
  }
  // Computed from the declared count, so it is a usable offset only once the check below has shown
  // that all the items were present.
  const uint32_t q = items_start + ITEM_SIZE * m.item_count;
  if (m.items.size() < m.item_count) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends inside the frame items (" + num(m.item_count) + " declared at offset " +
            num(m.item_count_offset) + ").");
    return;
  }
  m.magic_offset = q;
  for (uint32_t i = 0; i < 4 && q + i < b.size(); ++i) m.magic.push_back(char(b[q + i]));
  m.magic_ok = m.magic == "irda";
  if (!m.magic_ok) {
    add(f, q, 0, "magic",
        m.magic.size() < 4 ? "the binary ends before the \"irda\" magic."
                           : "the magic after the frame items is not \"irda\".");
    // Four wrong characters are only reported and the rows are still read; fewer than four mean
    // nothing follows.
    if (m.magic.size() < 4) return;
  }
  m.row_width_offset = q + 4;
  if (m.row_width_offset >= b.size()) {
    m.row_width_offset = no_offset;
    add(f, uint32_t(b.size()), 0, "truncated", "the binary ends before the row width.");
    return;
  }
  m.row_width = b[m.row_width_offset];
  m.rows_offset = q + 5;
  // Cannot wrap: the row width byte lies inside the binary, so rows_offset is at most its size.
  const uint32_t rows_bytes = uint32_t(b.size()) - m.rows_offset;
  uint32_t whole = 0;
  // With a width of 0 the offset would never advance and 256 empty rows would result, so
  // everything after the width byte counts as trailing instead.
  if (m.row_width != 0) {
    // A row's index is its key code, which has 8 bits, hence at most 256 rows.
    for (uint32_t k = 0; k < 256 && m.rows_offset + m.row_width * k < b.size(); ++k) {
      const uint32_t at = m.rows_offset + m.row_width * k;
      const uint32_t n = has(b, at, m.row_width) ? m.row_width : uint32_t(b.size()) - at;
      cmd_key_row r;
      r.key_code = uint8_t(k);
      r.offset = at;
      r.bytes.assign(b.begin() + at, b.begin() + at + n);
      if (n == m.row_width) ++whole;
      m.rows.push_back(std::move(r));
    }
    // Only whole rows count as used, so a cut last row appears both in rows and in trailing. Width
    // 4 over 10 bytes gives rows of 4, 4 and 2 bytes, and the last 2 are also the trailing bytes.
    const uint32_t used = whole * m.row_width;
    if (used < rows_bytes) m.trailing.assign(b.begin() + m.rows_offset + used, b.end());
  } else {
    m.trailing.assign(b.begin() + m.rows_offset, b.end());
  }
  // The longest press over every key code the category allows, both toggle states.
  const uint8_t toggles = m.symbols[5].role == symbol_role::toggle ? 2 : 1;
  // Key codes without a row are tried too, as their direct items still produce a press.
  for (uint32_t k = 0; k < m.key_code_max; ++k) {
    for (uint8_t t = 0; t < toggles; ++t) {
      const uint32_t n = cmd_press_count(m, uint8_t(k), t);
      // Strictly greater, so on a tie the lowest key code is kept.
      if (n > m.longest_press) {
        m.longest_press = n;
        m.longest_press_key = uint8_t(k);
      }
    }
  }
}

// ---- Status-typed: container and text helpers ------------------------------------------------

constexpr uint32_t TAG_AREA = 59;
// One count byte and 29 two-byte offsets make up the 59 bytes of the tag directory.
constexpr uint8_t TAG_COUNT = 29;

struct tag_def {
  uint16_t id;
  const char* name;
};
// The position in this table is the tag's slot in the directory, so entries must keep this order;
// the ids themselves have gaps, from 7 to 21 and from 34 to 41.
constexpr tag_def TAGS[TAG_COUNT] = {
    {1, "AC_TAG_BOOT_CODE"},
    {2, "AC_TAG_ZERO"},
    {3, "AC_TAG_ONE"},
    {4, "AC_TAG_DELAY_CODE"},
    {5, "AC_TAG_SPARE_NUMBER"},
    {6, "AC_TAG_BIT_ORDER"},
    {7, "AC_TAG_END_MARK"},
    {21, "AC_TAG_POWER"},
    {22, "AC_TAG_DEFAULT_CODE"},
    {23, "AC_TAG_TEMP"},
    {24, "AC_TAG_MODE"},
    {25, "AC_TAG_WIND_SPEED"},
    {26, "AC_TAG_SWING"},
    {27, "AC_TAG_CHECKSUM"},
    {28, "AC_TAG_SOLO_FUNCTION"},
    {29, "AC_TAG_FUNCTION_CODE"},
    {30, "AC_TAG_TEMP_BITS"},
    {31, "AC_TAG_MODE_BITS"},
    {32, "AC_TAG_WIND_SPEED_BITS"},
    {33, "AC_TAG_SWING_BITS"},
    {34, "AC_TAG_FUNCTION_CODE_BITS"},
    {41, "AC_TAG_MODE_LIMIT_0"},
    {42, "AC_TAG_MODE_LIMIT_1"},
    {43, "AC_TAG_MODE_LIMIT_2"},
    {44, "AC_TAG_MODE_LIMIT_3"},
    {45, "AC_TAG_MODE_LIMIT_4"},
    {46, "AC_TAG_SWING_INFO"},
    {47, "AC_TAG_REPEAT"},
    {48, "AC_TAG_BIT_NUM"},
};

// A decimal number as the tag readers read it: blanks, a sign, digits up to the first other
// character; no digits read as 0; saturated at the signed 32-bit limits.
int32_t read_number(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  // One sign at most: a second one is not a digit, so "--5" reads as 0.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    // Clamping at each digit keeps v * 10 far from 64-bit overflow however long the text is. The
    // clamp sits one above INT32_MAX so that -2147483648 can still be told from -2147483647.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) return v >= int64_t(INT32_MAX) + 1 ? INT32_MIN : int32_t(-v);
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// The pieces of t cut at sep: n separators give n + 1 pieces, empty ones included.
std::vector<std::string> pieces(const std::string& t, char sep) {
  // The result is never empty: an empty text gives one empty piece, which read_number turns into
  // 0.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = t.find(sep, start);
    if (end == std::string::npos) {
      out.push_back(t.substr(start));
      return out;
    }
    out.push_back(t.substr(start, end - start));
    // May equal the text's length after a final separator; find and substr accept that and yield
    // the last, empty piece.
    start = end + 1;
  }
}

// Head and tail of a segment cut at its first '&'; both empty when it has none.
void split_amp(const std::string& seg, std::string& head, std::string& tail) {
  const size_t amp = seg.find('&');
  if (amp == std::string::npos) {
    head.clear();
    tail.clear();
    return;
  }
  // "3&100,200" gives the head "3" and the tail "100,200"; any further '&' stays in the tail.
  head = seg.substr(0, amp);
  tail = seg.substr(amp + 1);
}

uint8_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
  return 0;  // any other character counts as 0
}
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// len / 2 bytes of hex text (an odd last character is ignored).
std::vector<uint8_t> hex_bytes(const std::string& t) {
  // "A1F" gives the single byte 0xA1.
  std::vector<uint8_t> out(t.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint8_t(hex_digit(t[2 * i]) * 16 + hex_digit(t[2 * i + 1]));
  return out;
}

// ---- Status-typed: frame-timing tags ---------------------------------------------------------

void read_timing_tag(const ac_tag& t, ac_model& m) {
  ac_timing& tm = m.timing;
  switch (t.id) {
    case 1:
      // Values are narrowed to 16 bits after parsing, so 70000 is stored as 4464.
      tm.boot_code.clear();
      for (const std::string& p : pieces(t.text, ','))
        tm.boot_code.push_back(uint16_t(read_number(p)));
      break;
    case 2:
    case 3: {
      ac_symbol_time& st = t.id == 2 ? tm.zero : tm.one;
      const size_t comma = t.text.find(',');
      // Without a comma, substr takes the whole text as the mark and the space becomes 0.
      st.mark = uint16_t(read_number(t.text.substr(0, comma)));
      st.space = comma == std::string::npos ? 0 : uint16_t(read_number(t.text.substr(comma + 1)));
      break;
    }
    case 4:
      tm.delay_codes.clear();
      for (const std::string& seg : pieces(t.text, '|')) {
        ac_delay_code d;
        d.text = seg;
        std::string head, tail;
        split_amp(seg, head, tail);
        // A segment with no '&' ends up with position 0 and a single duration of 0, since both
        // halves are empty; its original characters remain in d.text.
        d.position = int16_t(read_number(head));
        for (const std::string& p : pieces(tail, ','))
          d.durations.push_back(uint16_t(read_number(p)));
        tm.delay_codes.push_back(std::move(d));
      }
      break;
    case 5:
      m.spare_number = read_number(t.text);
      break;
    case 6:
      tm.bit_order = uint8_t(read_number(t.text));
      break;
    case 7:
      tm.skip_end_mark = uint8_t(read_number(t.text));
      break;
    case 47:
      tm.repeat_count = uint16_t(read_number(t.text));
      break;
    case 48:
      tm.bit_nums.clear();
      for (const std::string& seg : pieces(t.text, '|')) {
        std::string head, tail;
        split_amp(seg, head, tail);
        ac_bit_num bn;
        bn.raw_position = int16_t(read_number(head));
        // Only provisional: read_ac replaces it when the raw position is -1, once the frame length
        // is known.
        bn.position = bn.raw_position;
        bn.bits = uint16_t(read_number(tail));
        tm.bit_nums.push_back(bn);
      }
      break;
    default:
      break;
  }
}

// The text is hex: a count byte, then the frame bytes. "03A1B2" declares 3 bytes but holds 2, so
// frame_len becomes 3, default_code gets 2 bytes and a finding is added. Bytes beyond the declared
// count are dropped without a finding.
void read_default_code(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  const std::vector<uint8_t> bytes = hex_bytes(t.text);
  if (bytes.empty()) {
    add(f, t.start, t.id, "default-code-short",
        "the default code has no count byte (fewer than 2 characters).");
    return;
  }
  m.timing.frame_len = bytes[0];
  const size_t have = bytes.size() - 1;
  const size_t n = bytes[0] <= have ? bytes[0] : have;
  m.default_code.assign(bytes.begin() + 1, bytes.begin() + 1 + std::ptrdiff_t(n));
  if (bytes[0] > have) {
    add(f, t.start, t.id, "default-code-count",
        "the default code declares " + num(bytes[0]) + " bytes but holds " + num(have) + ".");
  }
}

// Works in passes: the directory first, because a tag's length depends on the offset of a later
// one; then lengths and texts; then the values parsed from those texts.
void read_ac(const std::vector<uint8_t>& b, ac_model& m, std::vector<finding>& f) {
  if (b.size() < TAG_AREA) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary is " + num(b.size()) + " bytes long, too short for the 59-byte tag directory.");
  }
  if (b.empty()) return;
  m.tag_count = b[0];
  // A different count is reported but does not change the reading, which goes through the 29 fixed
  // slots regardless.
  if (m.tag_count != TAG_COUNT) {
    add(f, 0, 0, "tag-count", "the tag count is " + num(m.tag_count) + ", not 29.");
  }
  for (uint8_t i = 0; i < TAG_COUNT; ++i) {
    ac_tag t;
    t.index = i;
    t.id = TAGS[i].id;
    t.name = TAGS[i].name;
    t.dir_offset = 1u + 2u * i;
    if (!has(b, t.dir_offset, 2)) break;
    t.raw_offset = u16le(b, t.dir_offset);
    // Offsets count from the end of the directory; 0xFFFF marks a tag the binary lacks, whose
    // start has no meaning.
    t.present = t.raw_offset != 0xFFFF;
    t.start = TAG_AREA + t.raw_offset;
    m.tags.push_back(t);
  }
  // The length pass indexes all 29 slots, so a cut directory ends the reading here.
  if (m.tags.size() < TAG_COUNT) return;
  // Lengths as the decoder computes them: the distance to the next present tag, the last one
  // running to the end, in 16 bits.
  const uint16_t size16 = uint16_t(b.size());
  for (uint8_t i = 0; i < TAG_COUNT; ++i) {
    ac_tag& t = m.tags[i];
    if (!t.present) continue;
    uint8_t j = uint8_t(i + 1);
    while (j < TAG_COUNT && !m.tags[j].present) ++j;
    if (j < TAG_COUNT) {
      // Wraps when offsets descend: from 100 to a next offset of 90 the length becomes 65526.
      t.len = uint16_t(m.tags[j].raw_offset - t.raw_offset);
      if (m.tags[j].raw_offset < t.raw_offset) {
        add(f, m.tags[j].dir_offset, m.tags[j].id, "offset-order",
            "tag " + num(m.tags[j].id) + " starts at offset " + num(m.tags[j].raw_offset) +
                ", before tag " + num(t.id) + " at " + num(t.raw_offset) +
                ": present offsets must ascend.");
      }
    } else {
      t.len = uint16_t(size16 - TAG_AREA - t.raw_offset);
    }
    t.in_bounds = has(b, t.start, t.len);
    // A start equal to the size is allowed: it is an empty value at the very end.
    if (t.start > b.size()) {
      add(f, t.dir_offset, t.id, "offset-past-end",
          "tag " + num(t.id) + " starts at byte " + num(t.start) + ", past the end of the " +
              num(b.size()) + "-byte binary.");
    } else if (!t.in_bounds && (j == TAG_COUNT || m.tags[j].raw_offset >= t.raw_offset)) {
      // Descending offsets were already reported as offset-order, so their wrapped length does not
      // add this second finding.
      add(f, t.dir_offset, t.id, "length-past-end",
          "tag " + num(t.id) + " runs past the end of the binary.");
    }
    if (t.start < b.size()) {
      const uint32_t avail = uint32_t(b.size()) - t.start;
      const uint32_t n = t.in_bounds ? t.len : avail;
      // A value that wrapped (descending offsets) is cut at the next present tag when that lies
      // after it, else at the end.
      uint32_t cut = n;
      if (!t.in_bounds && j < TAG_COUNT && m.tags[j].start > t.start &&
          m.tags[j].start - t.start < cut)
        cut = m.tags[j].start - t.start;
      t.text.assign(reinterpret_cast<const char*>(b.data()) + t.start, cut);
    }
  }
  // Tag 46 first, then every tag in directory order.
  for (const ac_tag& t : m.tags) {
    // Skipping absent and empty tags leaves the model's initial values for them in place.
    if (!t.present || t.text.empty()) continue;
    switch (t.id) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 47:
        read_timing_tag(t, m);
        break;
      case 22:
        read_default_code(t, m, f);
        break;
      // The remaining tags are kept as text in m.tags only, apart from 48, which the next loop
      // reads.
      default:
        break;
    }
  }
  for (const ac_tag& t : m.tags) {
    if (t.present && !t.text.empty() && t.id == 48) read_timing_tag(t, m);
  }
  // The decoder stores a bit_num position of -1 as the last frame byte (16-bit arithmetic).
  for (ac_bit_num& bn : m.timing.bit_nums)
    if (bn.raw_position == -1) bn.position = int16_t(uint16_t(m.timing.frame_len - 1));
}

}  // namespace

}  // namespace cli

namespace cli {

uint16_t ac_bits_of_byte(const ac_timing& t, uint32_t k) {
  const size_t c = t.bit_nums.size() < 16 ? t.bit_nums.size() : 16;
  for (size_t i = 0; i < c; ++i) {
    const int32_t p = t.bit_nums[i].position;
    // Only the low 8 bits of the stored count are used, so 256 comes back as 0.
    if (p == int32_t(k)) return uint16_t(t.bit_nums[i].bits & 0xFF);
    // Relies on ascending positions: with entries for 3 and 7, byte 5 stops at 7 and gets the
    // default of 8. An entry placed after a larger position would not be found. Only the first 16
    // entries are considered.
    if (p > int32_t(k)) return 8;
  }
  return 8;
}

// Problems in the bytes do not stop the model from being returned; they are listed in findings,
// and the parts not reached keep their initial values.
model read_model(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate) {
  model m;
  m.category = category;
  m.sub_cate = sub_cate;
  m.size = uint32_t(bytes.size());
  // Reported only; the reading goes on with all the bytes.
  if (bytes.size() > 0xFFFF)
    add(m.findings, 0xFFFF, 0, "too-long", "a binary holds at most 65535 bytes.");
  if (category == 1) {
    m.kind = model_kind::status_typed;
    read_ac(bytes, m.ac, m.findings);
  } else {
    // Every category but 1 takes this path, so an out-of-range one gets its finding and is still
    // read as command-typed.
    m.kind = model_kind::command_typed;
    if (category < 2 || category > 14)
      add(m.findings, no_offset, 0, "category",
          "category " + num(category) + " is outside 1 to 14.");
    read_cmd(bytes, category, sub_cate, m.cmd, m.findings);
  }
  return m;
}

const char* symbol_role_name(symbol_role r) {
  switch (r) {
    case symbol_role::logical_one:
      return "logical 1";
    case symbol_role::logical_zero:
      return "logical 0";
    case symbol_role::toggle:
      return "toggle";
    case symbol_role::value:
      return "symbol value";
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumeration.
    case symbol_role::free:
      break;
  }
  return "free";
}

const char* ac_fn_name(uint8_t fn) {
  static const char* const names[] = {"power",      "mode",  "temp_up", "temp_down",
                                      "wind_speed", "swing", "wind_fix"};
  // Function ids start at 1, so id 1 is names[0]; 0 and anything above 7 are "unknown".
  return fn >= 1 && fn <= 7 ? names[fn - 1] : "unknown";
}

const char* checksum_type_name(uint8_t type) {
  static const char* const names[] = {"CK_SUM_BYTES",
                                      "CK_SUM_BYTES_INV",
                                      "CK_SUM_NIBBLES",
                                      "CK_SUM_NIBBLES_INV",
                                      "CK_PICK_NIBBLES_TO_NIBBLE",
                                      "CK_PICK_NIBBLES_TO_NIBBLE_INV",
                                      "CK_PICK_NIBBLES_TO_BYTE",
                                      "CK_PICK_NIBBLES_TO_BYTE_INV"};
  // Type codes are one-based as well: 8 is the last name, and 0 falls to "unknown" instead of
  // indexing before the table.
  return type >= 1 && type <= 8 ? names[type - 1] : "unknown";
}

}  // namespace cli
