// The tolvane tool: bounded reader of command-typed and status-typed binaries into the model.
#include "model/model.h"

#include <climits>
#include <cstring>

#include "formats/names.h"
#include "formats/quoted.h"
#include "model/library.h"
#include "tolvane/tolvane.h"

namespace cli {

namespace {

// ---- Bounded byte access ---------------------------------------------------------------------

// True when n bytes from off lie inside b (32-bit arithmetic: no wrap for our sizes).
bool has(const std::vector<uint8_t>& b, uint64_t off, uint64_t n) {
  // The first test keeps the subtraction from wrapping, and off + n is never formed. With 10
  // bytes, offset 8 has room for 2 but not 3; offset 10 has room for 0.
  return off <= b.size() && n <= b.size() - off;
}
uint16_t u16le(const std::vector<uint8_t>& b, uint32_t off) {
  // Low byte first: 0x34 0x12 reads as 0x1234. There is no bounds check here, so the caller must
  // have asked has() for both bytes.
  return uint16_t(b[off] | (b[off + 1] << 8));
}

void add(std::vector<finding>& out, uint32_t offset, uint16_t tag, const char* code,
         std::string message) {
  out.push_back(finding{offset, tag, code, std::move(message)});
}

// For unsigned values. A negative number passed here would print as a huge one, which is why
// messages about positions that may be -1 use std::to_string directly.
std::string num(uint64_t v) { return std::to_string(v); }

// ---- Command-typed --------------------------------------------------------------------------

constexpr uint32_t CMD_HEADER = CMD_HEADER_SIZE;
constexpr uint32_t CYCLE_SIZE = CMD_CYCLE_SIZE;
constexpr uint32_t ITEM_SIZE = CMD_ITEM_SIZE;

// The order of the tests matters: a symbol with the toggle's number but another cycle count is no
// toggle and falls through to the tests after it.
symbol_role role_of(uint8_t number, uint8_t count) {
  if (number == CMD_SYMBOL_ONE) return symbol_role::logical_one;
  if (number == CMD_SYMBOL_ZERO) return symbol_role::logical_zero;
  if (number == CMD_SYMBOL_TOGGLE && count == CMD_TOGGLE_CYCLES) return symbol_role::toggle;
  if (number >= CMD_SYMBOL_FIRST_VALUE) return symbol_role::value;
  return symbol_role::free;
}

// The rules the encoder relies on: one cycle for symbols 3 and 4, direct items naming a symbol
// of 1 to 5 cycles, data items of at most 8 bits reading a column of the row, a row for every
// key code of the category.
void check_cmd(const cmd_model& m, std::vector<finding>& f) {
  // Indexing symbols 3 and 4 relies on read_cmd, which returns before this check when a cycle
  // count is missing.
  for (uint8_t sym : {uint8_t(3), uint8_t(4)}) {
    const cmd_symbol& s = m.symbols[sym];
    if (s.count != 1)
      add(f, s.count_offset, 0, "logic-symbol",
          "symbol " + num(sym) + " (logical " + (sym == 3 ? "1" : "0") + ") has " + num(s.count) +
              " cycles instead of exactly one: every key press sends nothing.");
  }
  for (size_t i = 0; i < m.items.size(); ++i) {
    const cmd_frame_item& it = m.items[i];
    const std::string which = "frame item " + num(i);
    if (it.direct()) {
      // The index is compared with symbol_count before it is used to look up the symbol, so an
      // item naming a symbol that does not exist gets the same finding as one naming an empty
      // symbol.
      if (it.index >= m.symbol_count || m.symbols[it.index].count == 0) {
        add(f, it.offset, 0, "direct-no-cycles",
            which + " sends symbol " + num(it.index) + ", which has no cycles.");
      } else if (m.symbols[it.index].count > 5) {
        add(f, it.offset, 0, "direct-cycles",
            which + " sends symbol " + num(it.index) + ", which has " +
                num(m.symbols[it.index].count) + " cycles; at most 5 are allowed.");
      }
      continue;
    }
    if (it.bit_count > 8)
      add(f, it.offset, 0, "data-bits",
          which + " sends " + num(it.bit_count) + " bits of one byte; at most 8 are allowed.");
    // For a row of 4 bytes, columns 1 to 4 are accepted and 0 and 5 are reported.
    if (it.index == 0 || it.index > m.row_width)
      add(f, it.offset, 0, "data-column",
          which + " reads column " + num(it.index) + ", outside the row of " + num(m.row_width) +
              " bytes (columns count from 1).");
  }
  // Counts full rows only, since the last row in the model may be cut short by the end of the
  // binary.
  uint32_t whole = 0;
  for (const cmd_key_row& r : m.rows) whole += r.bytes.size() == m.row_width ? 1u : 0u;
  if (m.row_width == 0) whole = 0;
  if (whole < m.key_code_max) {
    const std::string held = whole == 0 ? std::string("no whole key row")
                                        : "rows for key codes 0 to " + num(whole - 1) + " only";
    // Points at the first row that is missing or cut: with rows from offset 100, a width of 3 and
    // 5 whole rows, that is 115.
    add(f, m.rows_offset + uint32_t(m.row_width) * whole, 0, "rows-missing",
        "the binary holds " + held + "; the category has " + num(m.key_code_max) + " key codes.");
  }
}

// Walks the layout front to back: header, cycle counts, cycles, item count, items, magic, row
// width, rows. Each offset follows from the sizes before it, so the walk returns as soon as the
// next one cannot be known. What was read until then stays in the model, but check_cmd has not run
// and the longest press is not filled in.
void read_cmd(const std::vector<uint8_t>& b, uint8_t category, uint8_t sub_cate,
              const library_facts& lib, cmd_model& m, std::vector<finding>& f) {
  m.sub_cate = sub_cate;
  m.symbol_count = cmd_symbol_count(sub_cate);
  m.key_code_max = dec_key_code_max(category);
  m.header.assign(b.begin(),
                  b.begin() + std::ptrdiff_t(b.size() < CMD_HEADER ? b.size() : CMD_HEADER));
  if (sub_cate != 1 && sub_cate != 2) {
    add(f, no_offset, 0, "sub-cate", "sub-category " + num(sub_cate) + " is neither 1 nor 2.");
  }
  if (!has(b, CMD_HEADER, m.symbol_count)) {
    // Reading goes on after this finding, so that the counts which are there still reach the
    // model.
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends before its " + num(m.symbol_count) + " cycle counts (offset 20).");
  }
  const uint32_t cycles_start = CMD_HEADER + m.symbol_count;
  // Kept 8 bits wide on purpose, so that offsets come out as the layout has them: counts of 200
  // and 100 make 300, and the next symbol starts at cycle 44. cycle_total keeps the real sum for
  // the finding below.
  uint8_t total8 = 0;  // the layout's running total is 8 bits wide
  bool cycles_cut = false;
  for (uint8_t sym = 0; sym < m.symbol_count && CMD_HEADER + sym < b.size(); ++sym) {
    cmd_symbol s;
    s.number = sym;
    s.count_offset = CMD_HEADER + sym;
    s.count = b[s.count_offset];
    s.role = role_of(sym, s.count);
    s.symbol_value = cmd_value_of_symbol(sym);
    const uint32_t start = cycles_start + CYCLE_SIZE * total8;
    for (uint32_t k = 0; k < s.count; ++k) {
      const uint32_t at = start + CYCLE_SIZE * k;
      if (!has(b, at, CYCLE_SIZE)) {
        // Ends this symbol's cycles but not the loop over symbols, so that every count is still
        // summed. A symbol can therefore hold fewer entries in cycles than its count says.
        cycles_cut = true;
        break;
      }
      s.cycles.push_back(cmd_cycle{at, b[at], u16le(b, at + 1), u16le(b, at + 3)});
    }
    m.cycle_total += s.count;
    total8 = uint8_t(total8 + s.count);
    m.symbols.push_back(std::move(s));
  }
  // Everything below needs the full set of counts: symbols are looked up by number, and the item
  // count's offset depends on their sum.
  if (m.symbols.size() < m.symbol_count) return;
  if (m.symbol_count == 20) {
    m.bits_per_symbol = 4;
  } else {
    // Without 20 symbols the width depends on use: if symbols 6 and 7 are both empty a symbol
    // carries 1 bit, and if either has cycles it carries 2.
    m.bits_per_symbol = m.symbols[6].count == 0 && m.symbols[7].count == 0 ? 1 : 2;
  }
  if (m.cycle_total > 255) {
    add(f, CMD_HEADER, 0, "cycle-total",
        num(m.cycle_total) +
            " cycles in all: the layout counts them in 8 bits, so symbols lie over one another.");
  }
  m.item_count_offset = cycles_start + CYCLE_SIZE * total8;
  // Both conditions are needed: when the 8-bit total has wrapped, some cycles can lie past the end
  // although the item count is still inside. The walk then reports the cut and goes on.
  if (cycles_cut || m.item_count_offset >= b.size()) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends inside the cycles (they need up to offset " + num(m.item_count_offset) +
            ").");
    if (m.item_count_offset >= b.size()) {
      // Reset after the message has used the computed offset, so that later readers of the model
      // see that there is no item count.
      m.item_count_offset = no_offset;
      return;
    }
  }
  m.item_count = b[m.item_count_offset];
  const uint32_t items_start = m.item_count_offset + 1;
  for (uint32_t i = 0; i < m.item_count; ++i) {
    const uint32_t at = items_start + ITEM_SIZE * i;
    // Stops at the first item that does not fit whole; the shorter list is what the test below
    // recognises as truncation.
    if (!has(b, at, ITEM_SIZE)) break;
    m.items.push_back(cmd_frame_item{at, b[at], b[at + 1], b[at + 2], b[at + 3]});
  }
  // Computed from the declared number of items, not from the number read, which makes it the place
  // where the magic belongs.
  const uint32_t q = items_start + ITEM_SIZE * m.item_count;
  if (m.items.size() < m.item_count) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary ends inside the frame items (" + num(m.item_count) + " declared at offset " +
            num(m.item_count_offset) + ").");
    return;
  }
  m.magic_offset = q;
  // Copies what there is of the four characters. Four wrong ones are reported and the reading goes
  // on, since the row width's place is still known; fewer than four end it.
  for (uint32_t i = 0; i < 4 && q + i < b.size(); ++i) m.magic.push_back(char(b[q + i]));
  m.magic_ok = m.magic == "irda";
  if (!m.magic_ok) {
    add(f, q, 0, "magic",
        m.magic.size() < 4 ? "the binary ends before the \"irda\" magic."
                           : "the magic after the frame items is not \"irda\".");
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
  // Cannot wrap: the row width byte was just found inside the binary, so rows_offset is at most
  // its size.
  const uint32_t rows_bytes = uint32_t(b.size()) - m.rows_offset;
  uint32_t whole = 0;
  if (m.row_width != 0) {
    // Key codes are 8 bits wide, so there are at most 256 rows; bytes after them count as
    // trailing.
    for (uint32_t k = 0; k < 256 && m.rows_offset + m.row_width * k < b.size(); ++k) {
      const uint32_t at = m.rows_offset + m.row_width * k;
      // A last row that does not fit is kept with the bytes it has, so a row's size has to be
      // compared with row_width before use.
      const uint32_t n = has(b, at, m.row_width) ? m.row_width : uint32_t(b.size()) - at;
      cmd_key_row r;
      r.key_code = uint8_t(k);
      r.offset = at;
      r.bytes.assign(b.begin() + at, b.begin() + at + n);
      if (n == m.row_width) ++whole;
      m.rows.push_back(std::move(r));
    }
    // Only whole rows count as used, so a cut row is found in both lists: with a width of 4 and 10
    // bytes, the rows hold 4, 4 and 2 bytes, and trailing holds the last 2 again.
    const uint32_t used = whole * m.row_width;
    if (used < rows_bytes) m.trailing.assign(b.begin() + m.rows_offset + used, b.end());
  } else {
    // A width of 0 needs its own branch: the loop above would make 256 empty rows out of whatever
    // follows.
    m.trailing.assign(b.begin() + m.rows_offset, b.end());
  }
  check_cmd(m, f);
  // The longest press over every key code the category allows, both toggle states, as the
  // library counts it.
  m.longest_press = lib.longest_press;
  m.longest_press_key = lib.longest_press_key;
  if (m.longest_press > IR_TIME_CAPACITY)
    add(f, no_offset, 0, "press-overflow",
        "key code " + num(m.longest_press_key) + " needs " + num(m.longest_press) +
            " durations, more than the 2048 the output holds.");
}

// ---- Status-typed: container and text helpers ------------------------------------------------

constexpr uint32_t TAG_AREA = TAG_AREA_START;
constexpr uint8_t TAG_COUNT = AC_TAG_COUNT;

// A decimal number as the decoder's tag readers read it (tolvane_format.h), from a piece of
// tag text. Pieces come from bounded tag values, so they are never longer than 16 bits can count.
int32_t read_number(const std::string& t) {
  return text_read_number(text_view{t.data(), uint16_t(t.size())});
}

// The pieces of t cut at sep: n separators give n + 1 pieces, empty ones included.
std::vector<std::string> pieces(const std::string& t, char sep) {
  // The result has at least one piece, because an empty text gives one empty piece. "a,,b" gives
  // "a", an empty piece and "b".
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = t.find(sep, start);
    if (end == std::string::npos) {
      out.push_back(t.substr(start));
      return out;
    }
    out.push_back(t.substr(start, end - start));
    start = end + 1;
  }
}

// Head and tail of a segment cut at its first '&'; both empty when it has none.
void split_amp(const std::string& seg, std::string& head, std::string& tail) {
  // "3&100,200" gives "3" and "100,200". Later '&' characters stay in the tail.
  const size_t amp = seg.find('&');
  if (amp == std::string::npos) {
    head.clear();
    tail.clear();
    return;
  }
  head = seg.substr(0, amp);
  tail = seg.substr(amp + 1);
}

// len / 2 bytes of hex text (an odd last character is ignored).
std::vector<uint8_t> hex_bytes(const std::string& t) {
  // "A1F" gives the one byte 0xA1. The count handed on is of bytes, not characters, and a text of
  // fewer than two characters skips the call.
  std::vector<uint8_t> out(t.size() / 2);
  if (!out.empty()) hex_to_bytes(t.data(), out.data(), uint16_t(out.size()));
  return out;
}

// ---- Status-typed: text checks --------------------------------------------------------------

// A finding for a piece of text longer than the format's limit for it.
void check_limit(std::vector<finding>& f, const ac_tag& t, const std::string& piece, size_t limit,
                 const char* what) {
  // Reports only; the caller reads the long piece all the same. The message quotes the first 20
  // characters so that a huge value does not flood it.
  if (piece.size() > limit)
    add(f, t.start, t.id, "text-too-long",
        std::string(what) + " " +
            in_quotes(piece.substr(0, 20) + (piece.size() > 20 ? "..." : ""), '"') + " is " +
            num(piece.size()) + " characters long; at most " + num(limit) + " are allowed.");
}

// Findings for hex text: an odd count of characters, characters that are not hex digits.
void check_hex(std::vector<finding>& f, const ac_tag& t, const std::string& text, uint32_t at) {
  // `at` is the offset in the binary of the first character of text, which lets the finding point
  // at the bad character itself. The search stops at the first one, so a value gets at most one
  // finding of that kind, besides one for its odd length.
  if (text.size() % 2 != 0)
    add(f, t.start, t.id, "hex-odd",
        "the hex value has an odd number of characters (" + num(text.size()) +
            "); the last one is ignored.");
  for (size_t i = 0; i < text.size(); ++i) {
    if (!hex_is_digit(text[i])) {
      add(f, uint32_t(at + i), t.id, "hex-char",
          "character " + num(i) + " of the value is not a hex digit (it reads as 0).");
      break;
    }
  }
}

// ---- Status-typed: frame-timing tags ---------------------------------------------------------

void read_timing_tag(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  // Fills m.timing from one tag's text. Values over a limit are reported but still stored, so the
  // lists here can be longer than what the messages say the decoder keeps. Positions are not
  // judged here, as the frame length may not be known yet; check_timing does that later.
  ac_timing& tm = m.timing;
  switch (t.id) {
    case AC_TAG_BOOT_CODE:
      tm.boot_code.clear();
      for (const std::string& p : pieces(t.text, ',')) {
        check_limit(f, t, p, 15, "the duration");
        tm.boot_code.push_back(uint16_t(read_number(p)));
      }
      if (tm.boot_code.size() > 16)
        add(f, t.start, t.id, "boot-code-count",
            "the boot code has " + num(tm.boot_code.size()) +
                " durations; at most 16 are allowed (the decoder keeps the first 16).");
      break;
    case AC_TAG_ZERO:
    case AC_TAG_ONE: {
      // One path serves both symbols; the reference picks which of them is written.
      ac_symbol_time& st = t.id == AC_TAG_ZERO ? tm.zero : tm.one;
      const size_t comma = t.text.find(',');
      // Without a comma, `comma` is npos and substr takes the whole text as the mark, leaving an
      // empty text for the space.
      const std::string head = t.text.substr(0, comma);
      const std::string tail = comma == std::string::npos ? "" : t.text.substr(comma + 1);
      check_limit(f, t, head, 15, "the mark");
      check_limit(f, t, tail, 15, "the space");
      st.mark = uint16_t(read_number(head));
      st.space = uint16_t(read_number(tail));
      if (comma == std::string::npos)
        add(f, t.start, t.id, "symbol-comma",
            std::string("the ") + (t.id == AC_TAG_ZERO ? "zero" : "one") +
                " symbol has no comma between its mark and its space.");
      break;
    }
    case AC_TAG_DELAY_CODE:
      tm.delay_codes.clear();
      // Three separators nest here: "4&500,1000|-1&560" holds two delay codes, position 4 with 500
      // and 1000, and position -1 with 560.
      for (const std::string& seg : pieces(t.text, '|')) {
        ac_delay_code d;
        d.text = seg;
        std::string head, tail;
        split_amp(seg, head, tail);
        check_limit(f, t, seg, 63, "the delay code segment");
        check_limit(f, t, head, 7, "the position");
        // Signed, so that a position of -1 survives; check_timing accepts that value beside the
        // frame's own bytes.
        d.position = int16_t(read_number(head));
        for (const std::string& p : pieces(tail, ',')) {
          check_limit(f, t, p, 15, "the duration");
          d.durations.push_back(uint16_t(read_number(p)));
        }
        if (d.durations.size() > 8)
          add(f, t.start, t.id, "delay-durations",
              "delay code " + num(tm.delay_codes.size()) + " has " + num(d.durations.size()) +
                  " durations; at most 8 are allowed (the decoder keeps the first 8).");
        tm.delay_codes.push_back(std::move(d));
      }
      if (tm.delay_codes.size() > 16)
        add(f, t.start, t.id, "delay-code-count",
            num(tm.delay_codes.size()) +
                " delay codes; at most 16 are allowed (the decoder keeps the first 16).");
      break;
    case AC_TAG_SPARE_NUMBER:
      m.spare_number = read_number(t.text);
      break;
    case AC_TAG_BIT_ORDER:
    case AC_TAG_END_MARK:
    case AC_TAG_REPEAT: {
      check_limit(f, t, t.text, 7, "the value");
      const int32_t v = read_number(t.text);
      // The three fields differ in width, so each assignment has its own cast: the first two keep
      // the low 8 bits and the repeat count the low 16.
      if (t.id == AC_TAG_BIT_ORDER) tm.bit_order = uint8_t(v);
      if (t.id == AC_TAG_END_MARK) tm.skip_end_mark = uint8_t(v);
      if (t.id == AC_TAG_REPEAT) tm.repeat_count = uint16_t(v);
      break;
    }
    case AC_TAG_BIT_NUM:
      tm.bit_nums.clear();
      for (const std::string& seg : pieces(t.text, '|')) {
        std::string head, tail;
        split_amp(seg, head, tail);
        check_limit(f, t, seg, 63, "the bit number segment");
        check_limit(f, t, head, 7, "the position");
        ac_bit_num bn;
        // The position is held twice: raw_position stays as written for messages, while read_ac
        // may replace position once the frame length is known.
        bn.raw_position = int16_t(read_number(head));
        bn.position = bn.raw_position;
        bn.bits = uint16_t(read_number(tail));
        tm.bit_nums.push_back(bn);
      }
      if (tm.bit_nums.size() > 16)
        add(f, t.start, t.id, "bit-num-count",
            num(tm.bit_nums.size()) +
                " bit number entries; at most 16 are allowed (the decoder keeps the first 16).");
      break;
    default:
      break;
  }
}

// Positions that only make sense inside the frame; run after every tag is read.
void check_timing(const ac_model& m, std::vector<finding>& f) {
  const ac_timing& tm = m.timing;
  if (tm.frame_len == 0) return;  // no frame to place anything in: reported on its own
  const ac_tag* t4 = nullptr;
  const ac_tag* t48 = nullptr;
  // Finds the two tags so that findings can carry their offsets. A tag without text has filled no
  // list, so it is passed over.
  for (const ac_tag& t : m.tags) {
    if (t.id == AC_TAG_DELAY_CODE && t.present && !t.text.empty()) t4 = &t;
    if (t.id == AC_TAG_BIT_NUM && t.present && !t.text.empty()) t48 = &t;
  }
  if (t4 != nullptr) {
    for (size_t i = 0; i < tm.delay_codes.size(); ++i) {
      const int16_t p = tm.delay_codes[i].position;
      // In a 13-byte frame, positions 0 to 12 and -1 pass.
      if (p != -1 && (p < 0 || p >= tm.frame_len))
        add(f, t4->start, AC_TAG_DELAY_CODE, "delay-position",
            "delay code " + num(i) + " follows byte " + std::to_string(p) +
                ", which is not a byte of the " + num(tm.frame_len) +
                "-byte frame: it is never sent.");
    }
  }
  if (t48 != nullptr) {
    // Lower than any 16-bit position, so the first entry cannot fail the order test.
    int32_t last = INT32_MIN;
    for (size_t i = 0; i < tm.bit_nums.size(); ++i) {
      const ac_bit_num& bn = tm.bit_nums[i];
      // An entry outside the frame gets this finding alone; its order is not judged as well.
      if (bn.position < 0 || bn.position >= tm.frame_len)
        add(f, t48->start, AC_TAG_BIT_NUM, "bit-num-position",
            "bit number entry " + num(i) + " names byte " + std::to_string(bn.raw_position) +
                ", which is not a byte of the " + num(tm.frame_len) + "-byte frame.");
      else if (bn.position <= last)
        add(f, t48->start, AC_TAG_BIT_NUM, "bit-num-order",
            "bit number entry " + num(i) + " (byte " + std::to_string(bn.position) +
                ") does not come after the one before it: positions must ascend.");
      if (bn.bits > 16)
        add(f, t48->start, AC_TAG_BIT_NUM, "bit-num-bits",
            "bit number entry " + num(i) + " sends " + num(bn.bits) +
                " bits of one byte; at most 16 are allowed.");
      // Remembers the highest position so far, not the previous one: for 5, 3, 4 both 3 and 4 are
      // reported, as each lies below 5.
      if (bn.position > last) last = bn.position;
    }
  }
}

// ---- Status-typed: setting tags --------------------------------------------------------------

// Findings for one edit list against the frame: pair lists of even length with positions inside
// the frame; triple lists of a multiple of 3 whose fields are at most 8 bits wide, within two
// neighbouring bytes and inside the frame. Without a frame (no default code, reported on its
// own) positions are not checked.
void check_edits(std::vector<finding>& f, const ac_tag& t, const std::string& what,
                 const std::vector<uint8_t>& d, bool triples, uint32_t frame_len) {
  if (!triples) {
    if (d.size() % 2 != 0)
      add(f, t.start, t.id, "pair-odd",
          what + " has " + num(d.size()) + " bytes, not a whole number of (byte, value) pairs.");
    // The bound k + 1 leaves out an odd last byte, which has no value to go with it.
    for (size_t k = 0; k + 1 < d.size(); k += 2)
      if (frame_len != 0 && d[k] >= frame_len)
        add(f, t.start, t.id, "edit-outside-frame",
            what + " writes byte " + num(d[k]) + ", outside the " + num(frame_len) +
                "-byte frame.");
    return;
  }
  if (d.size() % 3 != 0)
    add(f, t.start, t.id, "triple-len",
        what + " has " + num(d.size()) +
            " bytes, not a whole number of (start bit, end bit, value) triples.");
  for (size_t k = 0; k + 2 < d.size(); k += 3) {
    // The start bit belongs to the field and the end bit does not: 8 and 12 name bits 8 to 11,
    // four bits in byte 1.
    const uint32_t s = d[k], e = d[k + 1];
    const std::string field = "the bit field " + num(s) + " to " + num(e) + " of " + what;
    // Zero is tested first because e - 1 would wrap around. A field whose start equals its end
    // holds no bits and is skipped without a finding; a start beyond the end is reported.
    if (e == 0 || s > e - 1) {
      if (e != s) add(f, t.start, t.id, "bit-field-order", field + " ends before it starts.");
      continue;
    }
    if (e - s > 8)
      add(f, t.start, t.id, "bit-field-wide",
          field + " is " + num(e - s) + " bits wide; at most 8 are allowed.");
    // Compares the bytes of the first and last bit: 7 to 15 touches bytes 0 and 1 and passes,
    // while 6 to 17 touches bytes 0 to 2 and is reported here as well as for its 11 bits.
    if ((e - 1) / 8 - s / 8 > 1)
      add(f, t.start, t.id, "bit-field-span", field + " spans more than two bytes.");
    // The end may equal the frame's bit count, since it is exclusive: 104 is still inside 13
    // bytes.
    if (frame_len != 0 && e > 8 * frame_len)
      add(f, t.start, t.id, "edit-outside-frame",
          field + " reaches past the " + num(frame_len) + "-byte frame.");
  }
}

// Reads up to n segments (length byte, then that many bytes) of a table's decoded bytes.
void read_segments(std::vector<finding>& f, const ac_tag& t, ac_setting_table& tb, uint32_t n) {
  // A segment's place in the list is the value it stands for, so an empty one still takes an
  // entry. The bytes 02 05 A0 00 01 07 give three entries: 05 A0, nothing, and 07.
  const std::vector<uint8_t>& d = tb.decoded;
  uint32_t p = 0;
  for (uint32_t i = 0; i < n && p < d.size(); ++i) {
    ac_edit_list e;
    e.at = p;
    e.declared_len = d[p];
    // The loop condition p < d.size() keeps this from wrapping; it is 0 when the length byte is
    // the last one.
    const uint32_t avail = uint32_t(d.size()) - p - 1;
    const uint32_t take = e.declared_len <= avail ? e.declared_len : avail;
    e.data.assign(d.begin() + p + 1, d.begin() + p + 1 + take);
    if (e.declared_len > avail)
      add(f, t.start, t.id, "segment-past-end",
          "the segment for value " + num(i) + " declares " + num(e.declared_len) +
              " bytes but only " + num(avail) + " follow.");
    // Moves by what was taken, not by what was declared, so p stops at the end of the bytes and a
    // cut segment is the last.
    p += 1 + take;
    tb.entries.push_back(std::move(e));
  }
  // Tells users of the model how many bytes the segments cover; those after them belong to no
  // entry.
  tb.used_bytes = p;
}

// Decodes a setting's hex text and cuts it into edit lists, at most n of them. `triples` is stored
// with the table, because check_edits needs it later to know whether the bytes are pairs or bit
// fields.
void read_table_tag(const ac_tag& t, ac_setting_table& tb, bool triples, uint32_t n,
                    std::vector<finding>& f) {
  tb.present = true;
  tb.triples = triples;
  check_hex(f, t, t.text, t.start);
  tb.decoded = hex_bytes(t.text);
  if (tb.decoded.empty()) {
    add(f, t.start, t.id, "table-empty", "the value decodes to no bytes.");
    return;
  }
  if (t.id == AC_TAG_TEMP || t.id == AC_TAG_TEMP_BITS) {
    // The form is recognised by the first length byte covering all the rest: 02 05 01 is a single
    // segment, while 02 05 01 02 05 02 goes on after it and is read as one segment per value.
    if (tb.decoded[0] == tb.decoded.size() - 1) {  // one segment: steps per degree
      tb.form = 0;
      read_segments(f, t, tb, 1);
      return;
    }
    tb.form = 1;
  }
  read_segments(f, t, tb, n);
}

// Settles swing_type and swing_count together. Type 1, a list of positions, is the one for which
// read_ac reads the swing tables, with swing_count as their number of entries.
void read_swing_info(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  if (t.text.size() == 1) {
    if (t.text == "0") {
      m.swing_type = 2;
      m.swing_count = 0;
    } else if (t.text == "1") {
      m.swing_type = 0;
      m.swing_count = 1;
    } else {
      m.swing_type = 0;
      m.swing_count = 0;
      add(f, t.start, t.id, "swing-info",
          "the swing info " + in_quotes(t.text, '"') + " is neither 0, 1 nor a list of positions.");
    }
    return;
  }
  m.swing_type = 1;
  uint32_t commas = 0;
  for (char c : t.text) commas += c == ',';
  // "1,2,3" has two commas and so three positions. The count keeps 8 bits, so the test below uses
  // the uncut number.
  m.swing_count = uint8_t(1 + commas);
  if (commas + 1 > 255)
    add(f, t.start, t.id, "swing-count",
        num(commas + 1) + " wind-direction positions; the count is 8 bits wide.");
}

// ---- Status-typed: checksum, function-code, solo and mode-limit tags -------------------------

void read_checksums(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  if (t.text.size() > 255)
    add(f, t.start, t.id, "checksum-long",
        "the checksum value is " + num(t.text.size()) + " characters; at most 255 are allowed.");
  // Follows each rule's place in the binary, so that a finding points at the rule and not at the
  // tag's start. It moves on by the rule's characters and one for the '|'.
  uint32_t at = t.start;
  for (const std::string& rule_text : pieces(t.text, '|')) {
    ac_checksum_rule r;
    r.text = rule_text;
    check_hex(f, t, rule_text, at);
    r.bytes = hex_bytes(rule_text);
    const std::string which = "checksum rule " + num(m.checksums.size());
    const auto& b = r.bytes;
    if (!b.empty()) r.len = b[0];
    if (b.size() > 1) r.type = b[1];
    // The length byte does not count itself: a rule of 6 bytes starts with 5. The test for an
    // empty rule must come first, as b[0] is read after it.
    if (b.empty() || b.size() != uint32_t(b[0]) + 1) {
      add(f, at, t.id, "checksum-length",
          which + " has " + num(b.size()) + " bytes but its length byte says " +
              (b.empty() ? std::string("nothing") : num(b[0])) + " + 1.");
    }
    if (r.type < 1 || r.type > 8) {
      add(f, at, t.id, "checksum-type", which + " has type " + num(r.type) + ", not 1 to 8.");
    } else if (r.type <= 4) {
      if (b.size() >= 5) {
        r.start = b[2];
        r.end = b[3];
        r.target = b[4];
      }
      if (b.size() >= 6) r.addend = b[5];
      if (b.size() < 5) {
        add(f, at, t.id, "checksum-short",
            which + " (" + checksum_type_name(r.type) + ") needs at least 5 bytes.");
      } else {
        const uint32_t len = m.timing.frame_len;
        // The end may equal the frame length but the target may not: in 13 bytes, an end of 13 and
        // a target of 12 pass, a target of 13 does not.
        if (len != 0 && (r.end > len || r.target >= len))
          add(f, at, t.id, "checksum-outside-frame",
              which + " sums bytes " + num(r.start) + " to " + num(r.end) + " into byte " +
                  num(r.target) + ", outside the " + num(len) + "-byte frame.");
      }
    } else {
      // Types 5 to 8 are laid out differently: target and addend come first, and every byte after
      // them names a half byte to pick.
      if (b.size() >= 4) {
        r.target = b[2];
        r.addend = b[3];
        r.nibbles.assign(b.begin() + 4, b.end());
      }
      if (b.size() < 4) {
        add(f, at, t.id, "checksum-short",
            which + " (" + checksum_type_name(r.type) + ") needs at least 4 bytes.");
      } else {
        // Positions here count half bytes, so a 13-byte frame has 0 to 25. Without a frame nothing
        // can be placed and the finding is held back.
        const uint32_t halves = 2u * m.timing.frame_len;
        bool outside = r.target >= halves;
        for (uint8_t q : r.nibbles) outside = outside || q >= halves;
        if (outside && halves != 0)
          add(f, at, t.id, "checksum-outside-frame",
              which + " names a half byte outside the " + num(m.timing.frame_len) + "-byte frame.");
      }
    }
    // A rule is kept even when it has findings, so that its number in messages stays its place in
    // the text.
    m.checksums.push_back(std::move(r));
    at += uint32_t(rule_text.size()) + 1;
  }
}

void read_function_codes(const ac_tag& t, ac_function_code_table& tb, bool triples,
                         std::vector<finding>& f) {
  tb.present = true;
  tb.triples = triples;
  check_hex(f, t, t.text, t.start);
  tb.decoded = hex_bytes(t.text);
  const std::vector<uint8_t>& d = tb.decoded;
  uint32_t p = 0;
  // At most one segment for each of the 7 key functions is read. Each names its function itself,
  // so unlike the setting tables the order carries no meaning here.
  for (uint32_t i = 0; i < 7 && p < d.size(); ++i) {
    ac_function_code c;
    c.at = p;
    c.declared_len = d[p];
    // A length byte with nothing after it: the segment is kept without function or edits, and
    // reading d[p + 1] is avoided.
    if (p + 1 >= d.size()) {
      add(f, t.start, t.id, "segment-past-end",
          "function code segment " + num(i) + " ends after its length byte.");
      tb.segments.push_back(std::move(c));
      break;
    }
    c.fn = d[p + 1];
    p += 2;
    // The declared length includes the function byte: 03 01 05 A0 is function 1 with the two edit
    // bytes 05 A0. A declared length of 0 is handled apart so that the subtraction cannot wrap.
    const uint32_t want = c.declared_len == 0 ? 0 : c.declared_len - 1u;
    const uint32_t avail = uint32_t(d.size()) - p;
    const uint32_t take = want <= avail ? want : avail;
    c.data.assign(d.begin() + p, d.begin() + p + take);
    if (want > avail)
      add(f, t.start, t.id, "segment-past-end",
          "function code segment " + num(i) + " declares " + num(want) + " edit bytes but only " +
              num(avail) + " follow.");
    if (c.fn < 1 || c.fn > 7)
      add(f, t.start, t.id, "function-id",
          "function code segment " + num(i) + " names function " + num(c.fn) +
              ", not 1 to 7 (the decoder skips it).");
    // p already stands after the length and function bytes, so just the edit bytes are added.
    p += take;
    tb.segments.push_back(std::move(c));
  }
}

// The first byte is a count and the ids follow it: 02 01 05 names functions 1 and 5.
void read_solo(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  check_hex(f, t, t.text, t.start);
  m.solo = hex_bytes(t.text);
  if (m.solo.size() > 8) {
    add(f, t.start, t.id, "solo-too-long",
        "the solo functions take " + num(m.solo.size()) + " bytes; at most 8 are allowed.");
  }
  // The lines below need the count byte; without this return the number of ids would wrap.
  if (m.solo.empty()) return;
  const uint32_t ids = uint32_t(m.solo.size()) - 1;
  if (m.solo[0] > ids || m.solo[0] > 7)
    add(f, t.start, t.id, "solo-count",
        "the solo count is " + num(m.solo[0]) + " but " + num(ids) + " ids follow (at most 7).");
  // Bounded by the bytes there are as well as by the count, so a count that is too high reads
  // nothing past the end. Ids beyond the count are not checked.
  for (uint32_t i = 1; i < m.solo.size() && i <= m.solo[0]; ++i)
    if (m.solo[i] < 1 || m.solo[i] > 7)
      add(f, t.start, t.id, "solo-id",
          "solo id " + num(m.solo[i]) + " is not a key function (1 to 7).");
}

// Reads '|'-separated items: a lone letter fixes a setting, and a longer item bans the numbers
// after its '&'. "S&0,1|T" bans wind speeds 0 and 1 and fixes the temperature, while a text that
// starts with NA turns the limit off and is read no further.
void read_mode_limit(const ac_tag& t, ac_mode_limit& ml, std::vector<finding>& f) {
  ml.present = true;
  if (t.text.rfind("NA", 0) == 0) {
    ml.enabled = false;
    return;
  }
  for (const std::string& item : pieces(t.text, '|')) {
    check_limit(f, t, item, 63, "the mode limit item");
    if (item.size() == 1) {
      const char c = item[0];
      if (c == 'S' || c == 's') {
        ml.speed_fixed = true;
      } else if (c == 'T' || c == 't') {
        ml.temp_fixed = true;
      } else {
        add(f, t.start, t.id, "mode-limit-item",
            "the mode limit item " + in_quotes(item, '"') + " is neither S nor T (it is ignored).");
      }
      continue;
    }
    if (item.empty()) {
      add(f, t.start, t.id, "mode-limit-item", "the mode limit has an empty item.");
      continue;
    }
    const size_t amp = item.find('&');
    const std::string list = amp == std::string::npos ? "" : item.substr(amp + 1);
    const bool speeds = item[0] == 'S';
    std::vector<int32_t>& out = speeds ? ml.banned_speeds : ml.banned_temps;
    // An item replaces the list of an earlier one of its kind: "S&0|S&1" leaves only speed 1
    // banned.
    out.clear();
    for (const std::string& p : pieces(list, ',')) {
      check_limit(f, t, p, 15, "the number");
      const int32_t v = read_number(p);
      // Stored before it is judged, so the model can hold numbers that have a finding.
      out.push_back(v);
      if (speeds && (v < 0 || v > 3))
        add(f, t.start, t.id, "banned-speed",
            "banned wind speed " + std::to_string(v) + " is not 0 to 3.");
      if (!speeds && (v < 16 || v > 30))
        add(f, t.start, t.id, "banned-temp",
            "banned temperature " + std::to_string(v) + " is not 16 to 30 degrees.");
    }
    if (speeds && out.size() > 4)
      add(f, t.start, t.id, "banned-over-room",
          num(out.size()) + " banned wind speeds; there is room for 4.");
    if (!speeds && out.size() > 15)
      add(f, t.start, t.id, "banned-over-room",
          num(out.size()) + " banned temperatures; there is room for 15.");
  }
}

// ---- Status-typed: the whole container ------------------------------------------------------

void read_default_code(const ac_tag& t, ac_model& m, std::vector<finding>& f) {
  // The first byte is the count and the frame follows. What is read here decides timing.frame_len,
  // which the checks of checksums, positions and edits measure against, so those run after it.
  check_hex(f, t, t.text, t.start);
  const std::vector<uint8_t> bytes = hex_bytes(t.text);
  if (bytes.empty()) {
    add(f, t.start, t.id, "default-code-short",
        "the default code has no count byte (fewer than 2 characters).");
    return;
  }
  m.default_code_count = bytes[0];
  const size_t have = bytes.size() - 1;
  // The smaller of declared and present bytes: a count of 13 with 10 bytes following gives a frame
  // of 10. It is at most 255, so it fits the 8 bits of frame_len.
  const size_t n = bytes[0] <= have ? bytes[0] : have;
  m.default_code.assign(bytes.begin() + 1, bytes.begin() + 1 + std::ptrdiff_t(n));
  m.timing.frame_len = uint8_t(n);
  if (bytes[0] > have) {
    add(f, t.start, t.id, "default-code-count",
        "the default code declares " + num(bytes[0]) + " bytes but holds " + num(have) + ".");
  } else if (bytes[0] < have) {
    add(f, t.start, t.id, "default-code-count",
        "the default code declares " + num(bytes[0]) + " bytes but " + num(have) +
            " follow; the rest is ignored.");
  }
  if (n == 0)
    add(f, t.start, t.id, "default-code-empty",
        "the default code is empty: no key sends anything.");
}

// Every edit list of the settings and function codes, checked against the frame.
void check_setting_edits(const ac_model& m, std::vector<finding>& f) {
  // Pairs each table with its tag id, which the table itself does not hold, so that findings can
  // name the tag and its offset.
  struct named {
    const ac_setting_table* table;
    uint16_t id;
  };
  const named tables[] = {{&m.power, AC_TAG_POWER},
                          {&m.temp, AC_TAG_TEMP},
                          {&m.mode, AC_TAG_MODE},
                          {&m.wind_speed, AC_TAG_WIND_SPEED},
                          {&m.swing, AC_TAG_SWING},
                          {&m.temp_bits, AC_TAG_TEMP_BITS},
                          {&m.mode_bits, AC_TAG_MODE_BITS},
                          {&m.wind_speed_bits, AC_TAG_WIND_SPEED_BITS},
                          {&m.swing_bits, AC_TAG_SWING_BITS}};
  for (const named& n : tables) {
    if (!n.table->present) continue;
    const ac_tag* t = nullptr;
    for (const ac_tag& x : m.tags)
      if (x.id == n.id) t = &x;
    if (t == nullptr) continue;  // a table is read from its tag, so this does not happen
    for (size_t i = 0; i < n.table->entries.size(); ++i) {
      // In form 0 the single entry is a step and not the edit for value 0, so the message has to
      // name it differently.
      const bool delta = (n.id == AC_TAG_TEMP || n.id == AC_TAG_TEMP_BITS) && n.table->form == 0;
      const std::string what =
          delta ? std::string("the temperature step") : "the entry for value " + num(i);
      check_edits(f, *t, what, n.table->entries[i].data, n.table->triples, m.timing.frame_len);
    }
  }
  const ac_function_code_table* fcs[] = {&m.function_codes, &m.function_code_bits};
  for (const ac_function_code_table* tb : fcs) {
    if (!tb->present) continue;
    const uint16_t id = tb->triples ? AC_TAG_FUNCTION_CODE_BITS : 29;
    const ac_tag* t = nullptr;
    for (const ac_tag& x : m.tags)
      if (x.id == id) t = &x;
    if (t == nullptr) continue;
    for (const ac_function_code& c : tb->segments)
      check_edits(f, *t, std::string("the function code of ") + ac_fn_name(c.fn), c.data,
                  tb->triples, m.timing.frame_len);
  }
}

// Works in passes, since the tags depend on each other: first the directory, then lengths and
// texts, then the swing info, the remaining tags, the checksums, and last the checks against the
// frame. Keep that order; a check moved ahead of the default code would see no frame.
void read_ac(const std::vector<uint8_t>& b, const library_facts& lib, ac_model& m,
             std::vector<finding>& f) {
  if (b.size() < TAG_AREA) {
    add(f, uint32_t(b.size()), 0, "truncated",
        "the binary is " + num(b.size()) + " bytes long, too short for the 59-byte tag directory.");
  }
  // A short binary is still read as far as it goes, but the count byte has to exist.
  if (b.empty()) return;
  m.tag_count = b[0];
  if (m.tag_count != TAG_COUNT) {
    add(f, 0, 0, "tag-count", "the tag count is " + num(m.tag_count) + ", not 29.");
  }
  for (uint8_t i = 0; i < TAG_COUNT; ++i) {
    ac_tag t;
    t.index = i;
    t.id = AC_TAG_NAMES[i].id;
    t.name = AC_TAG_NAMES[i].name;
    // Two bytes for each tag after the count byte: entry 0 is at 1 and entry 28 at 57, which fills
    // the 59 bytes. The loop follows the fixed number of tags, not the count the binary gives.
    t.dir_offset = 1u + 2u * i;
    if (!has(b, t.dir_offset, 2)) break;
    t.raw_offset = u16le(b, t.dir_offset);
    t.present = t.raw_offset != 0xFFFF;
    // Offsets in the directory count from the end of the directory. For an absent tag this sum
    // means nothing, so `present` has to be asked first.
    t.start = TAG_AREA + t.raw_offset;
    m.tags.push_back(t);
  }
  // Without the whole directory the next present tag, and with it a length, cannot be worked out.
  if (m.tags.size() < TAG_COUNT) return;
  // Lengths as the decoder computes them: the distance to the next present tag, the last one
  // running to the end, in 16 bits. A value is then taken only from the bytes that lie inside
  // the binary and before the next present tag's value.
  const uint16_t size16 = uint16_t(b.size());
  for (uint8_t i = 0; i < TAG_COUNT; ++i) {
    ac_tag& t = m.tags[i];
    if (!t.present) continue;
    // Absent tags are stepped over: if tag i is at 10 and the next present one at 26, the length
    // is 16 however many absent ones lie between.
    uint8_t j = uint8_t(i + 1);
    while (j < TAG_COUNT && !m.tags[j].present) ++j;
    const bool descends = j < TAG_COUNT && m.tags[j].raw_offset < t.raw_offset;
    if (j < TAG_COUNT) {
      t.len = uint16_t(m.tags[j].raw_offset - t.raw_offset);
    } else {
      t.len = uint16_t(size16 - TAG_AREA - t.raw_offset);
    }
    // Descending offsets make the 16-bit difference wrap, 10 - 26 becoming 65520, so such a length
    // is not trusted even where it would fit the binary.
    t.in_bounds = !descends && has(b, t.start, t.len);
    if (descends)
      add(f, m.tags[j].dir_offset, m.tags[j].id, "offset-order",
          "tag " + num(m.tags[j].id) + " starts at offset " + num(m.tags[j].raw_offset) +
              ", before tag " + num(t.id) + " at " + num(t.raw_offset) +
              ": present offsets must ascend.");
    if (t.start > b.size()) {
      add(f, t.dir_offset, t.id, "offset-past-end",
          "tag " + num(t.id) + " starts at byte " + num(t.start) + ", past the end of the " +
              num(b.size()) + "-byte binary.");
    } else if (!t.in_bounds && !descends) {
      add(f, t.dir_offset, t.id, "length-past-end",
          "tag " + num(t.id) + " runs past the end of the binary.");
    }
    if (t.start < b.size()) {
      // A value that runs past the end is cut there and still read; one whose successor starts
      // before it gets no text, because its real length is unknown.
      uint32_t n = t.in_bounds ? t.len : uint32_t(b.size()) - t.start;
      if (descends) n = 0;
      t.text.assign(reinterpret_cast<const char*>(b.data()) + t.start, n);
    }
  }
  // All three are needed: a tag can be present with a length and still have no text, when it
  // starts past the end or its offsets descend.
  const auto usable = [](const ac_tag& t) { return t.present && t.len != 0 && !t.text.empty(); };
  // Tag 46 first: it settles the swing tables' entry count.
  for (const ac_tag& t : m.tags)
    if (t.id == AC_TAG_SWING_INFO && usable(t)) read_swing_info(t, m, f);
  for (const ac_tag& t : m.tags) {
    if (!usable(t)) continue;
    switch (t.id) {
      case AC_TAG_BOOT_CODE:
      case AC_TAG_ZERO:
      case AC_TAG_ONE:
      case AC_TAG_DELAY_CODE:
      case AC_TAG_SPARE_NUMBER:
      case AC_TAG_BIT_ORDER:
      case AC_TAG_END_MARK:
      case AC_TAG_REPEAT:
      case AC_TAG_BIT_NUM:
        read_timing_tag(t, m, f);
        break;
      case AC_TAG_POWER:
        read_table_tag(t, m.power, false, 2, f);
        break;
      case AC_TAG_DEFAULT_CODE:
        read_default_code(t, m, f);
        break;
      case AC_TAG_TEMP:
        read_table_tag(t, m.temp, false, 15, f);
        break;
      case AC_TAG_MODE:
        read_table_tag(t, m.mode, false, 5, f);
        break;
      case AC_TAG_WIND_SPEED:
        read_table_tag(t, m.wind_speed, false, 4, f);
        break;
      case AC_TAG_SWING:
        // The swing info was read in the pass before this one, so type and count are already
        // settled. For the other types the table stays absent.
        if (m.swing_type == 1) read_table_tag(t, m.swing, false, m.swing_count, f);
        break;
      case AC_TAG_CHECKSUM:
        break;  // after the default code is known, below
      case AC_TAG_SOLO_FUNCTION:
        read_solo(t, m, f);
        break;
      case AC_TAG_FUNCTION_CODE:
        read_function_codes(t, m.function_codes, false, f);
        break;
      case AC_TAG_TEMP_BITS:
        read_table_tag(t, m.temp_bits, true, 15, f);
        break;
      case AC_TAG_MODE_BITS:
        read_table_tag(t, m.mode_bits, true, 5, f);
        break;
      case AC_TAG_WIND_SPEED_BITS:
        read_table_tag(t, m.wind_speed_bits, true, 4, f);
        break;
      case AC_TAG_SWING_BITS:
        if (m.swing_type == 1) read_table_tag(t, m.swing_bits, true, m.swing_count, f);
        break;
      case AC_TAG_FUNCTION_CODE_BITS:
        read_function_codes(t, m.function_code_bits, true, f);
        break;
      case AC_TAG_MODE_LIMIT_0:
      case AC_TAG_MODE_LIMIT_1:
      case AC_TAG_MODE_LIMIT_2:
      case AC_TAG_MODE_LIMIT_3:
      case AC_TAG_MODE_LIMIT_4:
        // The subtraction turns the tag id into the mode's index, which relies on the five ids
        // following one another.
        read_mode_limit(t, m.mode_limits[t.id - AC_TAG_MODE_LIMIT_0], f);
        break;
      default:
        break;
    }
  }
  for (const ac_tag& t : m.tags)
    if (t.id == AC_TAG_CHECKSUM && usable(t)) read_checksums(t, m, f);
  // The decoder stores a bit_num position of -1 as the last frame byte (16-bit arithmetic).
  for (ac_bit_num& bn : m.timing.bit_nums)
    if (bn.raw_position == -1) bn.position = int16_t(uint16_t(m.timing.frame_len - 1));
  // A default code that is there but unreadable has a finding of its own already.
  bool has_default = false;
  // Asks for a length, not for text, so a default code that could not be read is not also reported
  // as missing.
  for (const ac_tag& t : m.tags)
    has_default = has_default || (t.id == AC_TAG_DEFAULT_CODE && t.present && t.len != 0);
  if (!has_default)
    add(f, no_offset, AC_TAG_DEFAULT_CODE, "default-code-missing",
        "there is no default code (tag 22): no key sends anything.");
  // Comes after the replacement of -1 above; before it, such an entry would be reported as outside
  // the frame.
  check_timing(m, f);
  check_setting_edits(m, f);
  // These come from the library and not from the tags read here, so they describe what the decoder
  // sends even where this reader has findings.
  m.longest_press = lib.press_length;
  m.timing.byte_bits = lib.byte_bits;
  m.timing.press_parts = lib.press_parts;
  if (has_default && m.longest_press > IR_TIME_CAPACITY)
    add(f, no_offset, 0, "press-overflow",
        "a key press needs " + num(m.longest_press) +
            " durations, more than the 2048 the output holds.");
}

}  // namespace

}  // namespace cli

namespace cli {

// Builds the model whether or not the decoder opens the binary; decoder_loads records that apart,
// and problems become findings instead of ending the call. The library is asked first because both
// readers take their press lengths from its answer.
model read_model(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate) {
  model m;
  m.category = category;
  m.sub_cate = sub_cate;
  m.size = uint32_t(bytes.size());
  const library_facts lib = library_facts_of(bytes, category, sub_cate);
  m.decoder_loads = lib.loads;
  // Reported and then read anyway; 0xFFFF is the offset of the first byte too many.
  if (bytes.size() > 0xFFFF)
    add(m.findings, 0xFFFF, 0, "too-long", "a binary holds at most 65535 bytes.");
  if (category == 1) {
    m.kind = model_kind::status_typed;
    read_ac(bytes, lib, m.ac, m.findings);
  } else {
    // Every category but 1 comes here, also those outside 1 to 14, which get a finding and are
    // still read as command-typed.
    m.kind = model_kind::command_typed;
    if (category < 2 || category > 14)
      add(m.findings, no_offset, 0, "category",
          "category " + num(category) + " is outside 1 to 14.");
    read_cmd(bytes, category, sub_cate, lib, m.cmd, m.findings);
  }
  return m;
}

// Gives an empty string, not null, for a value without a name and for tags whose values are plain
// numbers, such as temperatures. The bounds are tested before each table is indexed.
const char* setting_value_name(uint16_t tag, uint32_t value) {
  switch (tag) {
    case AC_TAG_POWER:
      return value < 2 ? POWER_NAMES[value] : "";
    case AC_TAG_MODE:
    case AC_TAG_MODE_BITS:
      return value < MODE_NAME_COUNT ? MODE_NAMES[value] : "";
    case AC_TAG_WIND_SPEED:
    case AC_TAG_WIND_SPEED_BITS:
      return value < FAN_NAME_COUNT ? FAN_NAMES[value] : "";
    case AC_TAG_SWING:
    case AC_TAG_SWING_BITS:
      // Value 0 is the swinging position; every other value is one of the fixed ones.
      return value == 0 ? "swing" : "fixed";
    default:
      return "";
  }
}

// There is no default label, so that a compiler can warn when a role is added without a name. The
// free role leaves the switch and shares the final return.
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
    case symbol_role::free:
      break;
  }
  return "free";
}

const char* ac_fn_name(uint8_t fn) {
  static const char* const names[] = {"power",      "mode",  "temp_up", "temp_down",
                                      "wind_speed", "swing", "wind_fix"};
  // Ids count from 1, so 1 is "power" and 7 "wind_fix"; 0 and 8 give "unknown".
  // check_setting_edits relies on that, as it also names segments whose function id had a finding.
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
  // Types also count from 1: 4 gives CK_SUM_NIBBLES_INV, the last of the range-summing rules, and
  // 5 starts those that pick half bytes.
  return type >= 1 && type <= 8 ? names[type - 1] : "unknown";
}

}  // namespace cli
