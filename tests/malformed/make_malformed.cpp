// Malformed-binary corpus generator: builds every file of tests/malformed/ with the test builders
// and writes manifest.txt, which says for each file how the decoder must treat it: refused at
// open (255) with which messages, or opened and decoded safely with which durations.
//
//   tolvane_make_malformed <directory>          writes the corpus and its manifest
//   tolvane_make_malformed --check <directory>  fails when the directory differs from them
//
// Each case below is one line of the manifest; its comment (the text after "#") says what is
// wrong with the file and why the expected outcome follows.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "ac_session_fixture.h"
#include "cmd_builder.h"
#include "test_files.h"

namespace {

// ---- Cases ----

struct decode_expectation {
  int key = -1;                                       // -1: no decode
  // Printed only for category REMOTE_CATEGORY_AC. The position in this list is what counts: {0, 1,
  // 0, 0, 0, 0} is temp 1, and {0, 0, 0, 0, 1, 0} is wind speed 1.
  std::vector<uint32_t> status = {0, 0, 0, 0, 0, 0};  // power, temp, mode, wind_dir, speed, cwd
  uint16_t count = 0;
  // Tells "the press sends nothing" (true with an empty list, printed as "-") from "only the count
  // is stated" (false, so no durations field is printed).
  bool with_durations = false;
  std::vector<uint16_t> durations;
  std::string log;  // what the decode prints after the entry point's own lines
};

// One manifest line: how to open the file, what the open returns and prints, and one optional key
// press. Several cases may share a file name to check other categories, keys or statuses, as long
// as their bytes are equal; main() stops with an error otherwise.
struct malformed_case {
  std::string file;
  std::vector<uint8_t> bytes;
  uint8_t category = 2;
  uint8_t sub_cate = 1;
  // The default leaves the via field out of the manifest line. The two one-way values are needed
  // where memory and file print different logs for the same bytes.
  std::string via = "both";  // both, memory or file
  uint8_t open = 0;
  std::string open_log;
  decode_expectation decode;
  std::string why;
};

// Filled by the *_cases() functions in the order main() calls them; that order is also the order
// of the manifest lines.
std::vector<malformed_case> g_cases;

// The returned reference points into g_cases, and the next add() may reallocate the vector. A case
// must therefore be completed before another one is added, which is why the code below finishes c
// before it creates d.
malformed_case& add(const std::string& file, std::vector<uint8_t> bytes, uint8_t category,
                    uint8_t sub_cate, const std::string& why) {
  malformed_case c;
  c.file = file;
  c.bytes = std::move(bytes);
  c.category = category;
  c.sub_cate = sub_cate;
  c.why = why;
  g_cases.push_back(c);
  return g_cases.back();
}

// The key stays at -1, so the manifest line ends after open_log and no press is tried.
void refused(malformed_case& c, const std::string& log) {
  c.open = 255;
  c.open_log = log;
}

// States only the number of durations, for presses too long to list or for a press that stops
// early. The open is expected to return 0 even when the press then yields nothing.
void decoded(malformed_case& c, const std::string& open_log, int key, uint16_t count,
             const std::string& log = "") {
  c.open = 0;
  c.open_log = open_log;
  c.decode.key = key;
  c.decode.count = count;
  c.decode.log = log;
}

// States every duration and takes the count from the list. A bare {} as the argument would select
// the overload with the count, because it converts to a zero uint16_t, so callers that expect an
// empty press write std::vector<uint16_t>{}.
void decoded(malformed_case& c, const std::string& open_log, int key,
             const std::vector<uint16_t>& durations, const std::string& log = "") {
  decoded(c, open_log, key, uint16_t(durations.size()), log);
  c.decode.with_durations = true;
  c.decode.durations = durations;
}

// n must not exceed bytes.size(), since the end iterator is computed without a check; the cut
// lengths used below are all shorter than their binaries.
std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// The separator goes between the pieces only: repeat("0&7", 3, "|") gives "0&7|0&7|0&7", and n = 0
// gives an empty string.
std::string repeat(const std::string& piece, size_t n, const std::string& sep = "") {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += (i == 0 ? "" : sep) + piece;
  return out;
}

// Lets an expected press be written as its sections. In the calls below {1} is a list holding the
// single value 1, while std::vector<uint16_t>(16, 7) in parentheses is sixteen sevens.
std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- Command-typed ----

constexpr const char* CMD_FAILED = "parse irda binary failed\n";
// A short binary is expected to print two lines, first the region that is cut and then the general
// failure. A case that expects CMD_FAILED alone therefore says that the length was not the reason.
std::string too_short(const std::string& part) {
  return "binary too short for the " + part + "\n" + CMD_FAILED;
}

// The key press of the minimal binary for a row byte sent as 4 bits, least significant first:
// the lead-in 900, 450, then 50, 150 for a 1 and 50, 50 for a 0.
std::vector<uint16_t> minimal_press(uint8_t row_byte, uint32_t bits = 4, bool lead_in = true) {
  std::vector<uint16_t> out;
  // Cases whose lead-in item is refused pass false: the data item after it is still expected to be
  // sent.
  if (lead_in) out = {900, 450};
  for (uint32_t i = 0; i < bits; ++i) {
    // Bits past the eighth count as 0, and the test i < 8 comes before the shift so that long
    // items do not shift too far. For 0x05 and 4 bits the values are 1, 0, 1, 0, giving 50,150,
    // 50,50, 50,150, 50,50.
    const bool one = i < 8 && ((row_byte >> i) & 1u) != 0;
    out.insert(out.end(), {50, uint16_t(one ? 150 : 50)});
  }
  return out;
}

// A sub_cate 2 binary: symbols 0, 3 and 4 have a cycle each (the cycles at 40, 45, 50); the
// frame is symbol 0 and one byte as two 4-bit values; item_count at 55, the items at 56..63, the
// magic at 64, row_width at 68, 24 rows of 0x00 from 69.
cmd_binary_desc sub2_desc() {
  cmd_binary_desc d;
  d.symbol_count = 20;
  d.symbols.assign(20, {});
  // The space of 1000 (0x03E8) matters beyond this binary: its low byte 0xE8 is taken for an item
  // count of 232 when the file is read as sub_cate 1. Changing it changes that case too.
  d.symbols[0] = {{0, 3000, 1000}};
  d.symbols[3] = {{0, 400, 800}};
  d.symbols[4] = {{0, 400, 400}};
  d.items = {{1, 0, 0, 0}, {8, 1, 0, 1}};
  d.rows = std::vector<uint8_t>(24, 0x00);
  return d;
}

// Builds the cases for categories 2 and 4. Most blocks take the minimal description and change one
// thing, so the outcome can be put down to that change.
void command_cases() {
  const std::vector<uint8_t> minimal = cmd_minimal_desc().build();  // 81 bytes
  const std::string ok;

  {
    auto& c = add("cmd_minimal.bin", minimal, 2, 1,
                  "the well-formed minimal binary: lead-in, then 0x05 as 4 bits, LSB first");
    decoded(c, ok, 0, minimal_press(0x05));
  }

  // Every region cut short. Offsets: counts 20..27, cycles 28..42, item_count 43, items 44..51,
  // magic 52..55, row_width 56, rows 57..80.
  {
    // Two cases share this name because the same zero bytes print different logs: CMD_FAILED when
    // opened from memory, nothing when opened from a file. One case with via "both" could not
    // state that.
    auto& m = add("cmd_empty.bin", {}, 2, 1, "no bytes at all: nothing to load from memory");
    m.via = "memory";
    refused(m, CMD_FAILED);
    auto& f = add("cmd_empty.bin", {}, 2, 1, "an empty file: the read delivers nothing, silently");
    f.via = "file";
    refused(f, "");
  }
  // The part is the region that holds the first byte needed but absent, and its wording goes into
  // the expected message. At 47, for example, the two items need bytes 44..51 and only three of
  // them are there. A cut inside the header is reported as the cycle counts, the first region
  // checked.
  const struct {
    size_t length;
    const char* part;
    const char* where;
  } cuts[] = {
      {10, "cycle counts", "inside the 20-byte header"},
      {20, "cycle counts", "right after the header"},
      {24, "cycle counts", "inside the cycle counts"},
      {28, "cycles", "after the counts, before any cycle"},
      {40, "cycles", "inside the third cycle"},
      {43, "frame items", "after the cycles, before the item count"},
      {47, "frame items", "inside the frame items"},
      {52, "magic", "after the frame items, before the magic"},
      {54, "magic", "inside the magic"},
      {56, "row width", "after the magic, before row_width"},
      {57, "key rows", "after row_width, before any key row"},
      {80, "key rows", "one byte short of the 24th key row"},
  };
  for (const auto& cut : cuts) {
    auto& c =
        add("cmd_cut_" + std::to_string(cut.length) + ".bin", prefix(minimal, cut.length), 2, 1,
            std::string("minimal binary cut at ") + std::to_string(cut.length) + ", " + cut.where);
    refused(c, too_short(cut.part));
  }

  // Rows for 14 key codes: enough for category 4, not for category 2.
  cmd_binary_desc rows14 = cmd_minimal_desc();
  rows14.rows = std::vector<uint8_t>(14, 0x00);
  // The last row differs from the zero rows before it, so the press shows that row 13 was really
  // the one read. 0x0A sent least significant bit first is 0, 1, 0, 1.
  rows14.rows[13] = 0x0A;
  {
    auto& c = add("cmd_rows_14.bin", rows14.build(), 2, 1,
                  "14 key rows, but category 2 has 24 key codes: rows missing");
    refused(c, too_short("key rows"));
    auto& d = add("cmd_rows_14.bin", rows14.build(), 4, 1,
                  "the same 14 rows are all that category 4 needs; key 13 sends 0x0A");
    decoded(d, ok, 13, minimal_press(0x0A));
  }

  // Sub-category 2: 20 counts, the cycles from 40.
  const std::vector<uint8_t> sub2 = sub2_desc().build();
  {
    auto& c = add("cmd_sub2.bin", sub2, 2, 2,
                  "well-formed sub_cate 2 binary: lead-in, then 0x00 as two 4-bit values");
    decoded(c, ok, 0, std::vector<uint16_t>{3000, 1000, 400, 400, 400, 400});
    // The counts take bytes 20..39, so a length of 39 lacks just the last one. Length 40 has all
    // the counts and no cycle, and 55 = 40 + 3 * 5 has all three cycles and no item count.
    auto& d = add("cmd_sub2_cut_39.bin", prefix(sub2, 39), 2, 2,
                  "sub_cate 2 binary cut inside its 20 cycle counts");
    refused(d, too_short("cycle counts"));
    auto& e = add("cmd_sub2_cut_40.bin", prefix(sub2, 40), 2, 2,
                  "sub_cate 2 binary cut after its counts, before its cycles");
    refused(e, too_short("cycles"));
    auto& f = add("cmd_sub2_cut_55.bin", prefix(sub2, 55), 2, 2,
                  "sub_cate 2 binary cut after its cycles, before the item count");
    refused(f, too_short("frame items"));
    // Read as sub_cate 1, only the counts at 20..27 are used: 1, 0, 0, 1, 1, 0, 0, 0, or 3 cycles.
    // The items are then looked for at 28 + 3 * 5 = 43, inside the first real cycle at 40..44. The
    // 232 items claimed there need 928 bytes, while the whole file has 93.
    auto& g = add("cmd_sub2.bin", sub2, 2, 1,
                  "a sub_cate 2 binary read as sub_cate 1: the item count lands on byte 43, the "
                  "low byte of the space 1000 (232 items), far more than the binary holds");
    refused(g, too_short("frame items"));
  }

  {
    // Added with the unchanged minimal bytes and an empty reason; both are replaced below before
    // the case is complete.
    auto& c = add("cmd_magic_upper.bin", cmd_minimal_desc().build(), 2, 1, "");
    cmd_binary_desc d = cmd_minimal_desc();
    d.magic = "IRDA";
    c.bytes = d.build();
    c.why = "magic in upper case: not \"irda\"";
    // No "too short" line is expected, because the length is right and only the comparison of the
    // magic fails.
    refused(c, CMD_FAILED);
  }

  // Counts that claim more than the binary holds.
  {
    // The item section is written with raw() so that its count byte can disagree with the items
    // after it. 255 items need 255 * 4 = 1020 bytes, and only 37 bytes follow the count.
    const auto bytes = cmd_binary_builder()
                           .counts({1, 0, 0, 1, 1, 0, 0, 0})
                           .cycle(0, 900, 450)
                           .cycle(0, 50, 150)
                           .cycle(0, 50, 50)
                           .raw({255, 1, 0, 0, 0, 4, 0, 0, 1})  // 255 items declared, 2 given
                           .magic()
                           .rows(1, std::vector<uint8_t>(24, 0))
                           .build();
    auto& c = add("cmd_items_255.bin", bytes, 2, 1, "item count 255 with two items present");
    refused(c, too_short("frame items"));
  }
  {
    // The counts add up to 255 + 1 + 1 = 257, which an 8-bit total would hold as 1, and one cycle
    // would fit. The expected refusal therefore depends on the length check using the full number
    // of cycles.
    const auto bytes = cmd_binary_builder()
                           .counts({255, 0, 0, 1, 1, 0, 0, 0})
                           .cycle(0, 900, 450)
                           .cycle(0, 50, 150)
                           .cycle(0, 50, 50)
                           .items({{1, 0, 0, 0}})
                           .magic()
                           .rows(1, std::vector<uint8_t>(24, 0))
                           .build();
    auto& c = add("cmd_cycles_255.bin", bytes, 2, 1,
                  "symbol 0 declares 255 cycles (1275 bytes) in a binary of 77 bytes");
    refused(c, too_short("cycles"));
  }
  {
    // 1 + 1 + 1 + 253 = 256 cycles: the 8-bit running total wraps to 0, so the frame items are
    // placed at offset 28, over symbol 0's cycle: its order byte 0 is the item count (no items),
    // its mark and space are the magic "irda", symbol 3's order byte 1 is row_width and the rows
    // follow. Symbol 7's 253 cycles run from 43 to the end (offset 1308).
    std::vector<uint8_t> bytes(20, 0);
    // The nonzero counts are those of symbols 0, 3, 4 and 7. The full extent is 28 + 256 * 5 =
    // 1308 bytes, which the file must have to pass the length check, even though the wrapped total
    // places the items at 28.
    bytes.insert(bytes.end(), {1, 0, 0, 1, 1, 0, 0, 253});
    bytes.insert(bytes.end(), {0, 'i', 'r', 'd', 'a'});  // symbol 0, offset 28
    bytes.insert(bytes.end(), {1, 0, 0, 0, 0});          // symbol 3, offset 33
    // The zeros added here serve twice: they are the cycles of symbols 4 and 7, and part of them
    // are also the key rows, which start at 34 in the wrapped layout.
    bytes.resize(1308, 0);
    auto& c = add("cmd_cycle_total_256.bin", bytes, 2, 1,
                  "cycle total above 255 wraps: items over the cycles, no items, so every "
                  "decode is empty");
    decoded(c, ok, 0, std::vector<uint16_t>{});
    auto& d = add("cmd_cycle_total_256_cut.bin", prefix(bytes, 1000), 2, 1,
                  "the same binary without the end of symbol 7's 253 cycles");
    // The wrapped total of 0 would fit easily in 1000 bytes; the refusal follows from the 1308
    // bytes that the separate counts claim.
    refused(d, too_short("cycles"));
  }

  // Counts and items that break the encoder's rules: found at decode time.
  {
    cmd_binary_desc d = cmd_minimal_desc();
    // The minimal frame has two items, the lead-in and the data item, and the check fails for both
    // of them, hence the same message twice. The open still returns 0, since this rule is applied
    // when a key is pressed.
    d.symbols[3] = {{0, 50, 150}, {0, 50, 150}};
    auto& c = add("cmd_logic_two_cycles.bin", d.build(), 2, 1,
                  "logical 1 (symbol 3) has two cycles: every item is refused");
    decoded(c, ok, 0, std::vector<uint16_t>{},
            "logical 1 or 0 is invalid\nlogical 1 or 0 is invalid\n");
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    // Only the lead-in item uses symbol 0, so the press goes on with the data item and sends its 8
    // durations.
    d.symbols[0].assign(6, {0, 900, 450});
    auto& c = add("cmd_direct_6_cycles.bin", d.build(), 2, 1,
                  "a direct item names a symbol of 6 cycles (at most 5): that item sends nothing");
    decoded(c, ok, 0, minimal_press(0x05, 4, false), "cycles number exceeded\n");
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    // Both direct items print the same line, one for a symbol that exists with no cycles and one
    // for a number past the last symbol. The valid item after them shows that the frame is not
    // abandoned.
    d.items = {{1, 0, 0, 2}, {1, 0, 0, 25}, {4, 0, 0, 1}};
    auto& c = add("cmd_direct_no_cycles.bin", d.build(), 2, 1,
                  "direct items name symbol 2 (no cycles) and symbol 25 (no such symbol)");
    decoded(c, ok, 0, minimal_press(0x05, 4, false), "pcycles is null\npcycles is null\n");
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    d.items = {{1, 0, 0, 0}, {4, 0, 0, 0}};
    // The expected log is empty: a column outside the row is passed over in silence, unlike a
    // direct item with a wrong symbol. The lead-in alone remains.
    auto& c = add("cmd_column_0.bin", d.build(), 2, 1,
                  "a data item with column 0 (columns are 1-based): it sends nothing");
    decoded(c, ok, 0, std::vector<uint16_t>{900, 450});
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    d.items = {{1, 0, 0, 0}, {4, 0, 0, 2}};
    auto& c = add("cmd_column_past_width.bin", d.build(), 2, 1,
                  "a data item with column 2 in rows 1 byte wide: it sends nothing");
    decoded(c, ok, 0, std::vector<uint16_t>{900, 450});
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    d.items = {{1, 0, 0, 0}, {16, 0, 0, 1}};
    auto& c = add("cmd_bits_16_lsb.bin", d.build(), 2, 1,
                  "a data item of 16 bits, LSB first: the byte's 8 bits, then 8 zero bits");
    decoded(c, ok, 0, minimal_press(0x05, 16));
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    d.items = {{1, 0, 0, 0}, {16, 1, 0, 1}};
    std::vector<uint16_t> want = {900, 450};
    // minimal_press() sends the least significant bit first, so this list is written out. 0x05
    // widened to 16 bits is 0000 0000 0000 0101: 13 zero bits, then 1, 0, 1 in the insert below.
    for (int i = 0; i < 13; ++i) want.insert(want.end(), {50, 50});
    want.insert(want.end(), {50, 150, 50, 50, 50, 150});
    auto& c = add("cmd_bits_16_msb.bin", d.build(), 2, 1,
                  "a data item of 16 bits, MSB first: 8 zero bits, then the byte's 8 bits");
    decoded(c, ok, 0, want);
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    // 255 is the most a one-byte bit count can hold. The press has 2 lead-in durations and 255 * 2
    // = 510 for the bits.
    d.items = {{1, 0, 0, 0}, {255, 0, 0, 1}};
    auto& c = add("cmd_bits_255.bin", d.build(), 2, 1,
                  "a data item of 255 bits: the byte, then 247 zero bits, 512 durations in all");
    decoded(c, ok, 0, minimal_press(0x05, 255));
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    d.items.assign(1, {1, 0, 0, 0});
    // Each item sends 16 durations. After the lead-in and 127 bytes, 2 + 2032 = 2034 are written;
    // the 128th byte finds room for 14 more, or 7 of its bits, which gives exactly 2048.
    for (int i = 0; i < 130; ++i) d.items.push_back({8, 0, 0, 1});
    auto& c = add("cmd_frame_overflow.bin", d.build(), 2, 1,
                  "130 data bytes need 2 + 2080 durations: writing stops at 2048, inside the "
                  "128th byte, and the two items after it are refused too");
    // One message each for the 128th, 129th and 130th data item. A command press keeps what was
    // written before the limit and reports the full capacity, whereas a status-typed press that
    // overflows is expected to report 0.
    decoded(c, ok, 0, IR_TIME_CAPACITY,
            "time index exceeded\ntime index exceeded\ntime index exceeded\n");
  }
  {
    cmd_binary_desc d = cmd_minimal_desc();
    // The order value is 2, while the well-formed cycles in these cases use 0. The item passes
    // without a message, so only the absent 900, 450 shows the effect.
    d.symbols[0] = {{2, 900, 450}};
    auto& c = add("cmd_cycle_order_2.bin", d.build(), 2, 1,
                  "the lead-in cycle has order 2 (neither mark first nor space first): it sends "
                  "nothing");
    decoded(c, ok, 0, minimal_press(0x05, 4, false));
  }
}

// ---- Status-typed ----

constexpr symbol_time ZERO{500, 500};
// ZERO and ONE are the mark and space that frame() expects for the bits of binaries based on
// ac_base(). They have to agree with that binary's tag values "500,500" and "500,900", or all the
// frame() expectations go wrong together.
constexpr symbol_time ONE{500, 900};

// The tag-length lines an open prints for the builder's present tags, in directory order.
std::string tag_lines(const ac_binary_builder& b) {
  // Follows AC_TAG_ORDER and not the order of the map, because the log is compared as exact text.
  // The lengths are in characters: for ac_base() the lines give 7, 7, 12 and 6 for tags 2, 3, 21
  // and 22.
  std::string out;
  for (uint16_t id : AC_TAG_ORDER) {
    auto it = b.tags.find(id);
    // A tag set to an empty string is treated like one that was never set and has no line.
    if (it == b.tags.end() || it->second.empty()) continue;
    out += "tag(" + std::to_string(id) + ").len = " + std::to_string(it->second.size()) + "\n";
  }
  return out;
}
// The whole log of a successful open without warnings. Where the parser prints something between
// the tag lines and the last line, the case must build its log by hand from tag_lines().
std::string parsed(const ac_binary_builder& b) { return tag_lines(b) + "AC parse done\n"; }

// Two durations per bit, most significant bit first, then one end mark: a frame of two bytes has 2
// * 16 + 1 = 33 durations, the number the repeat cases count with.
std::vector<uint16_t> frame(const std::vector<uint8_t>& bytes) {
  return msb_durations(bytes, ZERO, ONE);
}

// A one-byte frame 0x00 with the symbols 1, 1 and 1, 3: short, easy to count.
ac_binary_builder ac_tiny() {
  // The default code "0100" is a count of 1 followed by the byte 0x00.
  return ac_binary_builder()
      .tag(AC_TAG_ZERO, "1,1")
      .tag(AC_TAG_ONE, "1,3")
      .tag(AC_TAG_DEFAULT_CODE, "0100");
}
// Must match the "1,1" and "1,3" tags of ac_tiny(). Its frame is 17 durations, all 1: eight zero
// bits of two durations each and the end mark.
constexpr symbol_time TINY_ZERO{1, 1};
constexpr symbol_time TINY_ONE{1, 3};

// For an AC binary (category 1, sub_cate 1) that loads without warnings. The open log is derived
// from the same builder as the bytes, so changing a tag changes both. The status is given in the
// manifest's order, power first and temp second.
void ac_case(const std::string& file, const ac_binary_builder& b, const std::string& why, int key,
             const std::vector<uint16_t>& durations, const std::string& log = "",
             std::vector<uint32_t> status = {0, 0, 0, 0, 0, 0}) {
  auto& c = add(file, b.build(), 1, 1, why);
  decoded(c, parsed(b), key, durations, log);
  c.decode.status = std::move(status);
}
// Same as ac_case(), but states only the count: for presses of up to 2046 durations, which would
// swamp the manifest, and for those that end at 0 with a message.
void ac_case_count(const std::string& file, const ac_binary_builder& b, const std::string& why,
                   int key, uint16_t count, const std::string& log = "",
                   std::vector<uint32_t> status = {0, 0, 0, 0, 0, 0}) {
  auto& c = add(file, b.build(), 1, 1, why);
  decoded(c, parsed(b), key, count, log);
  c.decode.status = std::move(status);
}
// For a binary whose directory is sound but whose contents fail to parse: all the tag lines are
// still expected, then the message if there is one, and no "AC parse done".
void ac_refused(const std::string& file, const ac_binary_builder& b, const std::string& why,
                const std::string& message = "") {
  auto& c = add(file, b.build(), 1, 1, why);
  refused(c, tag_lines(b) + message);
}

void container_cases() {
  const std::vector<uint8_t> base = ac_base().build();  // 91 bytes
  // The default code is 00 5A, and 0xA5 comes from the power table "0200A50200A4": entry 0 says
  // that 2 bytes follow and writes 0xA5 to byte 0. Power 1 would write 0xA4. Cases below that
  // expect 0x00 in byte 0 show that the power setting was not applied.
  ac_case("ac_base.bin", ac_base(), "the well-formed 91-byte binary: key 0 sends 0xA5, 0x5A", 0,
          frame({0xA5, 0x5A}));

  // Too short for the directory: refused before a byte of it is read.
  for (size_t n : {size_t(0), size_t(1), size_t(30), size_t(58)}) {
    // The minimum is one count byte and 29 offsets of 2 bytes, 1 + 58 = 59. Length 58 is one short
    // of it, and length 59, used further down, passes this check and fails at tag 2 instead.
    auto& c = add("ac_cut_" + std::to_string(n) + ".bin", prefix(base, n), 1, 1,
                  "AC binary of " + std::to_string(n) +
                      " bytes: shorter than the 59 bytes of count and directory");
    refused(c, "binary too short for the tag directory\n");
  }
  {
    auto& c = add("ac_count_28.bin", ac_base().tag_count(28).build(), 1, 1,
                  "tag count 28 instead of 29: refused before anything is printed");
    refused(c, "");
    auto& d = add("ac_count_30.bin", ac_base().tag_count(30).build(), 1, 1,
                  "tag count 30 instead of 29: refused before anything is printed");
    refused(d, "");
  }
  {
    // With no offsets given the file is just the count and the directory. The open succeeds
    // because no tag is required at that point; the lack of a default code shows up at the key
    // press.
    auto& c = add("ac_all_absent.bin", ac_raw_container({}, ""), 1, 1,
                  "59 bytes, every tag absent: loads with the defaults and no default code");
    decoded(c, "AC parse done\n", 0, 0, "\ndefault code is empty\n");
  }

  // Tag values cut at every region of the data area: tag 2 at 59..65, tag 3 at 66..72, tag 21
  // at 73..84, tag 22 at 85..90.
  const struct {
    size_t length;
    const char* outcome;  // "tag(N) out of bounds" or a description of what loads
    int tag;
  } cuts[] = {{59, "", 2}, {62, "", 2}, {70, "", 3}, {80, "", 21}};
  // A tag ends where the next present tag begins. In the data area the offsets are 0, 7, 14 and
  // 26, so a cut at 70 leaves 11 bytes, and tag 3, which should end at 14, is out of bounds. Since
  // the open stops there, not even the length of tag 2 is printed.
  for (const auto& cut : cuts) {
    auto& c = add("ac_cut_" + std::to_string(cut.length) + ".bin", prefix(base, cut.length), 1, 1,
                  "cut at " + std::to_string(cut.length) + ": tag " + std::to_string(cut.tag) +
                      " runs past the end of the binary");
    refused(c, "tag(" + std::to_string(cut.tag) + ") out of bounds\n");
  }
  // Tag 22 is the last one and ends with the file, so a cut inside it shortens it where an earlier
  // tag would be refused. The three tags before it are whole in all the cuts from 85 on.
  const std::string head_lines = "tag(2).len = 7\ntag(3).len = 7\ntag(21).len = 12\n";
  {
    auto& c = add("ac_cut_85.bin", prefix(base, 85), 1, 1,
                  "cut at 85, where tag 22 begins: its length is 0, so it is absent");
    decoded(c, head_lines + "AC parse done\n", 0, 0, "\ndefault code is empty\n");
    auto& d = add("ac_cut_86.bin", prefix(base, 86), 1, 1,
                  "cut at 86: tag 22 is the single character \"0\", too short for its count");
    // The length line comes before the parse of the contents, so it appears in the log although
    // the open fails.
    refused(d, head_lines + "tag(22).len = 1\n");
    auto& e =
        add("ac_cut_88.bin", prefix(base, 88), 1, 1,
            "cut at 88: tag 22 is \"020\", a count with no byte after it: empty default code");
    decoded(e, head_lines + "tag(22).len = 3\nAC parse done\n", 0, 0, "\ndefault code is empty\n");
    auto& f = add("ac_cut_90.bin", prefix(base, 90), 1, 1,
                  "cut at 90: tag 22 is \"02005\", its count of 2 is cut to the one byte present");
    // After the count, "005" gives one whole byte, 0x00, and a spare digit that is ignored. The
    // power setting then turns that byte into 0xA5.
    decoded(f, head_lines + "tag(22).len = 5\nAC parse done\n", 0, frame({0xA5}));
  }

  // Offsets that descend or point past the end.
  {
    // The offsets are listed in directory order, where the second is tag 2, the third tag 3 and
    // the ninth tag 22. The length of tag 2 is computed as 0 - 7, which as an unsigned number is
    // far more than the 20 bytes of data.
    auto& c = add("ac_offsets_descend.bin",
                  ac_raw_container({TAG_ABSENT, 7, 0, TAG_ABSENT, TAG_ABSENT, TAG_ABSENT,
                                    TAG_ABSENT, TAG_ABSENT, 14},
                                   "500,900500,50002005A"),
                  1, 1, "tag 2 at offset 7, tag 3 at offset 0: tag 2's length wraps");
    refused(c, "tag(2) out of bounds\n");
    // The wrong offset belongs to tag 22, but the message names tag 3, because tag 3 is measured
    // up to tag 22's start: 0x1000 - 7 = 4089 bytes with only 13 left.
    auto& d = add("ac_offset_past_end.bin",
                  ac_raw_container({TAG_ABSENT, 0, 7, TAG_ABSENT, TAG_ABSENT, TAG_ABSENT,
                                    TAG_ABSENT, TAG_ABSENT, 0x1000},
                                   "500,500500,90002005A"),
                  1, 1,
                  "tag 22 at offset 0x1000 in a data area of 20 bytes: tag 3 before it "
                  "runs past the end");
    refused(d, "tag(3) out of bounds\n");
    auto& e = add("ac_offset_ffff_minus_1.bin",
                  ac_raw_container({TAG_ABSENT, 0, 0xFFFE}, "500,500500,900"), 1, 1,
                  "tag 3 at offset 0xFFFE: tag 2 before it runs past the end");
    refused(e, "tag(2) out of bounds\n");
  }
}

void timing_cases() {
  const std::vector<uint16_t> tiny_frame = msb_durations({0x00}, TINY_ZERO, TINY_ONE);
  {
    ac_binary_builder b = ac_tiny().tag(AC_TAG_BOOT_CODE,
                                        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"
                                        "16,17,18,19,20");
    // The lead-in values are all different, so the expected list shows which 16 are kept and in
    // what order.
    std::vector<uint16_t> lead;
    for (uint16_t i = 1; i <= 16; ++i) lead.push_back(i);
    ac_case("ac_boot_20.bin", b, "20 lead-in durations, 16 fit the record: the first 16 are sent",
            0, join({lead, tiny_frame}));
  }
  {
    ac_binary_builder b = ac_tiny().tag(AC_TAG_DELAY_CODE, repeat("0&7", 20, "|"));
    // The end mark is taken off because the delays after the last byte are sent before it; the {1}
    // at the end of the join puts it back.
    const std::vector<uint16_t> bits(tiny_frame.begin(), tiny_frame.end() - 1);
    ac_case("ac_delay_20.bin", b, "20 delay codes after byte 0, 16 fit the record", 0,
            join({bits, std::vector<uint16_t>(16, 7), {1}}));
  }
  {
    ac_binary_builder b = ac_tiny().tag(AC_TAG_DELAY_CODE, "0&1,2,3,4,5,6,7,8,9,10,11,12");
    const std::vector<uint16_t> bits(tiny_frame.begin(), tiny_frame.end() - 1);
    ac_case("ac_delay_times_12.bin", b, "one delay code of 12 durations, 8 fit the record", 0,
            join({bits, {1, 2, 3, 4, 5, 6, 7, 8}, {1}}));
  }
  {
    // The four codes carry different durations, 5 to 8, so the single 8 in the result identifies
    // the code that was used. Position -1 stands for the end of the frame, which is why the 8
    // follows the end mark here.
    ac_binary_builder b = ac_tiny().tag(AC_TAG_DELAY_CODE, "300&5|-5&6|-1&7|-1&8");
    ac_case("ac_delay_positions.bin", b,
            "delay positions 300 and -5 match no byte; of the two -1 codes the later one is "
            "sent, after the end mark",
            0, join({tiny_frame, {8}}));
  }
  {
    // 120 bytes of 0x00 (1920 durations), 16 delay codes of 8 durations after byte 0 (128) and
    // the end mark: 2049.
    ac_binary_builder b = ac_tiny()
                              .tag(AC_TAG_DEFAULT_CODE, "78" + repeat("00", 120))
                              .tag(AC_TAG_DELAY_CODE, repeat("0&9,9,9,9,9,9,9,9", 16, "|"));
    // The count byte of the default code is hexadecimal: "78" is 120 bytes and "77" is 119.
    ac_case_count("ac_delay_overflow.bin", b,
                  "120 bytes, 128 delay durations and the end mark: 2049, one more than "
                  "ir_time holds, so the press yields nothing",
                  0, 0, "time index exceeded\n");
    // The copy keeps the delay codes and replaces the default code only. 119 * 16 + 128 + 1 =
    // 2033; one byte is worth 16 durations, so no frame with these delays comes closer to 2048.
    ac_binary_builder fits = b;
    fits.tag(AC_TAG_DEFAULT_CODE, "77" + repeat("00", 119));
    ac_case_count("ac_delay_fits.bin", fits,
                  "119 bytes, 128 delay durations and the end mark: 2033 fit", 0, 2033);
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_REPEAT, "62");
    ac_case_count("ac_repeat_62.bin", b, "62 repeats of 33 durations: 2046 fit", 0, 2046);
    // Reusing b is fine, because the previous case already stored the bytes built from it. Setting
    // a tag again replaces its value.
    b.tag(AC_TAG_REPEAT, "63");
    ac_case_count("ac_repeat_63.bin", b, "63 repeats of 33 durations: 2079 do not fit", 0, 0,
                  "time index exceeded\n");
    b.tag(AC_TAG_REPEAT, "65535");
    ac_case_count("ac_repeat_65535.bin", b, "65535 repeats", 0, 0, "time index exceeded\n");
    b.tag(AC_TAG_REPEAT, "99999999999999999999");
    ac_case_count("ac_repeat_20_digits.bin", b,
                  "a repeat count of 20 digits saturates and is cut to 16 bits (65535)", 0, 0,
                  "time index exceeded\n");
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_BIT_NUM, repeat("1&8", 20, "|"));
    // Added by hand because the warning falls between the tag lines and "AC parse done", where
    // parsed() has no place for it. The entries give byte 1 its normal 8 bits, so the frame itself
    // does not change.
    auto& c = add("ac_bit_num_20.bin", b.build(), 1, 1,
                  "20 short-byte entries, 16 fit the record: a warning, and the parse goes on");
    decoded(c,
            tag_lines(b) +
                "Warning: bit_num_cnt (20) exceeds MAX_BITNUM (16), limiting to MAX_BITNUM\n"
                "AC parse done\n",
            0, frame({0xA5, 0x5A}));
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_BIT_NUM, "0&200");
    // Byte 0 goes out as 0x00A5: eight zero bits, without an end mark since the byte is not
    // finished, then the bits of 0xA5 and 0x5A with the end mark, 49 durations in all.
    ac_case("ac_bit_num_200.bin", b,
            "byte 0 with 200 bits: counts above 16 are sent as 16, the byte zero-extended", 0,
            join({msb_durations({0x00}, ZERO, ONE, false), frame({0xA5, 0x5A})}));
  }
}

void setting_cases() {
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_DEFAULT_CODE, "FF005A");
    ac_case("ac_default_claims_255.bin", b,
            "the default code's count says 255 bytes, 2 follow: it is cut to those 2", 0,
            frame({0xA5, 0x5A}));
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_POWER, hex_groups("02 00 A5  09 00"));
    // The status has power 1 to select the damaged entry. Nothing is written to byte 0, so it
    // keeps the 0x00 of the default code; entry 0 would have written 0xA5.
    ac_case("ac_segment_claims_more.bin", b,
            "power entry 1 claims 9 bytes, 1 follows: cut to 1 byte, an odd pair list that "
            "writes nothing",
            0, frame({0x00, 0x5A}), "", {1, 0, 0, 0, 0, 0});
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_DEFAULT_CODE, "0");
    ac_refused("ac_default_one_char.bin", b, "a default code of one character has no count byte");
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_DEFAULT_CODE, "FF" + repeat("11", 299));
    // 299 bytes are given and the count FF limits them to 255. Their 255 * 16 + 1 = 4081 durations
    // are over the limit of 2048, so the binary loads but the press returns 0.
    ac_case_count("ac_default_600_chars.bin", b,
                  "a default code of 600 characters: 255 bytes are kept, whose 4081 durations "
                  "do not fit ir_time",
                  0, 0, "time index exceeded\n");
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_POWER, "0200A50200A4" + repeat("00", 122));
    // Twelve characters of real entries and 122 * 2 of padding make 256. The entries are correct,
    // yet byte 0 stays 0x00 because a table of len 0 is not applied.
    ac_case("ac_power_256_chars.bin", b,
            "a power table of 256 characters: its len is (256 mod 256) / 2 = 0, so the table is "
            "not in force",
            0, frame({0x00, 0x5A}));
    // One byte more of padding gives (258 mod 256) / 2 = 1. Any len other than 0 is enough here
    // for entry 0 to be used, so 0xA5 is back.
    b.tag(AC_TAG_POWER, "0200A50200A4" + repeat("00", 123));
    ac_case("ac_power_258_chars.bin", b, "a power table of 258 characters: len 1, in force again",
            0, frame({0xA5, 0x5A}));
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_POWER, hex_groups("02 05 FF  02 00 A4"));
    ac_case("ac_pair_outside.bin", b,
            "power entry 0 writes byte 5 of a 2-byte frame: the edit is skipped", 0,
            frame({0x00, 0x5A}));
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_MODE_BITS, hex_groups("03 10 18 FF"));
    // The three bytes of the entry after its length are the start bit, the end bit (not included)
    // and the value: 10 18 FF is bits 16..23. The power setting is unaffected by a skipped edit,
    // hence 0xA5 in byte 0.
    ac_case("ac_bits_outside.bin", b,
            "mode 0 writes bits 16..23 of a 16-bit frame: the edit is skipped", 0,
            frame({0xA5, 0x5A}));
    b.tag(AC_TAG_MODE_BITS, hex_groups("03 04 0E FF"));
    ac_case("ac_bits_10_wide.bin", b, "a bit field of 10 bits (4..13): skipped", 0,
            frame({0xA5, 0x5A}));
    b.tag(AC_TAG_MODE_BITS, hex_groups("03 04 16 FF"));
    ac_case("ac_bits_three_bytes.bin", b, "a bit field over three bytes (4..21): skipped", 0,
            frame({0xA5, 0x5A}));
    b.tag(AC_TAG_MODE_BITS, hex_groups("03 00 00 FF"));
    ac_case("ac_bits_end_0.bin", b, "a bit field with end bit 0: skipped", 0, frame({0xA5, 0x5A}));
    b.tag(AC_TAG_MODE_BITS, hex_groups("03 06 0A 0B"));
    // Bits are numbered from the most significant bit of byte 0. The value 0x0B is 1011 in four
    // bits: 10 goes to bits 6 and 7, turning 0xA5 into 0xA6, and 11 to the top two bits of byte 1,
    // turning 0x5A into 0xDA.
    ac_case("ac_bits_two_bytes.bin", b,
            "a well-formed field over two bytes (6..9) for contrast: written", 0,
            frame({0xA6, 0xDA}));
  }
  {
    ac_binary_builder b = ac_base()
                              .tag(AC_TAG_SWING_INFO, repeat(",", 255))
                              .tag(AC_TAG_SWING, hex_groups("02 00 11"));
    // The number of positions is one more than the number of commas, so 255 commas mean 256, which
    // is 0 in 8 bits. The swing table itself is well formed.
    ac_case("ac_swing_count_0.bin", b,
            "255 commas wrap the number of wind-direction positions to 0: the swing key has no "
            "entry and fails",
            AC_KEY_SWING, std::vector<uint16_t>{});
    ac_case("ac_swing_count_0.bin", b, "the power key of the same binary is not affected", 0,
            frame({0xA5, 0x5A}));
  }
}

void rule_cases() {
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_FUNCTION_CODE, hex_groups("09 01 00 FF"));
    // The segment is length 9, id 1, then the edits. The pair that remains writes 0xFF over the
    // 0xA5 of the power setting, so function codes take effect after it.
    ac_case("ac_function_code_claims_more.bin", b,
            "the power function code claims 8 edit bytes, 2 follow: cut to the pair (0, 0xFF)", 0,
            frame({0xFF, 0x5A}));
  }
  {
    ac_binary_builder b =
        ac_base().tag(AC_TAG_FUNCTION_CODE, hex_groups("03 00 00 11  03 09 00 22  03 01 01 33"));
    auto& c = add("ac_function_ids.bin", b.build(), 1, 1,
                  "function ids 0 and 9 are reported and skipped; the segment after them is read");
    // The messages show the id less one in 8 bits: 0 becomes 255 and 9 becomes 8. The third
    // segment, id 1, writes 0x33 to byte 1, which proves that the skipped segments were stepped
    // over by their lengths.
    decoded(c,
            tag_lines(b) +
                "\nunsupported function id : 255\n\nunsupported function id : 8\nAC parse done\n",
            0, frame({0xA5, 0x33}));
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_CHECKSUM, hex_groups("05 01 00 02 09 00"));
    // The rule reads: 5 bytes follow, type 1, from byte 0 up to but not including byte 2, target
    // byte 9. A rule that does not fit the frame leaves it unchanged, and the press still goes
    // out.
    ac_case("ac_checksum_target_outside.bin", b,
            "a byte-sum rule into byte 9 of a 2-byte frame: skipped", 0, frame({0xA5, 0x5A}));
    b.tag(AC_TAG_CHECKSUM, hex_groups("05 01 00 09 01 00"));
    ac_case("ac_checksum_range_outside.bin", b, "a byte-sum rule over bytes 0..8: skipped", 0,
            frame({0xA5, 0x5A}));
    b.tag(AC_TAG_CHECKSUM, hex_groups("04 05 03 00 09"));
    ac_case("ac_checksum_nibble_outside.bin", b,
            "a half-byte rule that sums half byte 9 of a 4-half-byte frame: skipped", 0,
            frame({0xA5, 0x5A}));
    b.tag(AC_TAG_CHECKSUM, hex_groups("02 01 00") + "|" + hex_groups("05 01 00 01 01 00"));
    // Rules are separated by "|". The second one sums just byte 0 and stores 0xA5 in byte 1; the
    // sum is taken after the power setting, as the default code's byte 0 is 0x00.
    ac_case("ac_checksum_short_rule.bin", b,
            "a byte-sum rule of 3 bytes, too short for its range and target, is skipped; the "
            "rule after it sums byte 0 into byte 1",
            0, frame({0xA5, 0xA5}));
    b.tag(AC_TAG_CHECKSUM, hex_groups("05 09 00 01 01 00"));
    // An unknown type is refused when the binary is opened, unlike a range or target outside the
    // frame, which only makes the rule have no effect.
    ac_refused("ac_checksum_type_9.bin", b, "a checksum rule of type 9 fails the whole load");
    b.tag(AC_TAG_CHECKSUM, hex_groups("7E 01 00 01 01 00") + repeat("00", 121));
    // The value is 12 characters of rule and 121 * 2 of zeros. Its length byte 0x7E counts the 126
    // bytes after it, so the rule is complete and works like the short one above.
    ac_case("ac_checksum_254_chars.bin", b,
            "a checksum value of 254 characters (one rule of 127 bytes) is within the format", 0,
            frame({0xA5, 0xA5}));
    b.tag(AC_TAG_CHECKSUM, hex_groups("7F 01 00 01 01 00") + repeat("00", 122));
    ac_refused("ac_checksum_256_chars.bin", b,
               "a checksum value of 256 characters is outside the format: refused");
  }
  {
    ac_binary_builder b =
        ac_base().tag(AC_TAG_SOLO_FUNCTION, hex_groups("08 01 02 03 04 05 06 07 01"));
    ac_refused("ac_solo_9_bytes.bin", b, "9 bytes of solo functions (at most 8)",
               "\nsolo function code exceeded!!\n");
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_SOLO_FUNCTION, hex_groups("05 06"));
    // A key in the solo list is sent without the other settings, so byte 0 keeps the default 0x00
    // for the swing key and becomes 0xA5 for the power key, which is not in the list.
    ac_case("ac_solo_count_over.bin", b,
            "the solo count says 5 ids, 1 (swing) follows: cut to 1, so the swing key sends the "
            "default code alone",
            AC_KEY_SWING, frame({0x00, 0x5A}));
    ac_case("ac_solo_count_over.bin", b, "and the power key sends every other setting", 0,
            frame({0xA5, 0x5A}));
  }
  {
    const std::string temps = "T&17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,16";
    ac_binary_builder b = ac_base().tag(AC_TAG_MODE_LIMIT_0, temps);
    // Banned temperatures are given in degrees and the status holds an index from 16 degrees, so
    // 17 is index 1. The 16 stands last in the list so that it is the one that falls outside the
    // 15 places.
    ac_case("ac_banned_temps_16.bin", b,
            "16 banned temperatures, 15 fit the record: the 16th (16 degrees, index 0) is "
            "dropped, so index 0 may be set",
            AC_KEY_TEMP_UP, frame({0xA5, 0x5A}));
    ac_case("ac_banned_temps_16.bin", b, "index 1 (17 degrees) is among the first 15: refused",
            AC_KEY_TEMP_UP, std::vector<uint16_t>{}, "", {0, 1, 0, 0, 0, 0});
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_MODE_LIMIT_0, "S&1,2,3,4,5,0");
    ac_case("ac_banned_speeds_6.bin", b,
            "6 banned wind speeds, 4 fit the record: the 6th (speed 0) is dropped",
            AC_KEY_WIND_SPEED, frame({0xA5, 0x5A}));
    // The fifth status value is the wind speed, here 1. A banned setting yields an empty press
    // with no message.
    ac_case("ac_banned_speeds_6.bin", b, "speed 1 is among the first 4: refused", AC_KEY_WIND_SPEED,
            std::vector<uint16_t>{}, "", {0, 0, 0, 0, 1, 0});
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_MODE_LIMIT_0, "T&" + repeat("16", 40, ","));
    // The first 63 characters hold "T&", twenty whole "16," and a lone "1". The 15 places are
    // already full of 16s before that cut-off piece is reached, so it adds no ban of its own.
    ac_case("ac_mode_limit_long_item.bin", b,
            "a mode-limit item of 121 characters is read from its first 63: index 0 is banned",
            AC_KEY_TEMP_UP, std::vector<uint16_t>{});
    ac_case("ac_mode_limit_long_item.bin", b, "index 1 is not", AC_KEY_TEMP_UP, frame({0xA5, 0x5A}),
            "", {0, 1, 0, 0, 0, 0});
  }
  {
    ac_binary_builder b = ac_base().tag(AC_TAG_MODE_LIMIT_0, "NA");
    ac_case("ac_mode_0_na.bin", b, "mode 0 is not available: a press in mode 0 yields nothing", 0,
            std::vector<uint16_t>{});
    // The mode is still 0 here, but the status with power 1 is not stopped by the missing mode.
    // Entry 1 of the power table gives the 0xA4.
    ac_case("ac_mode_0_na.bin", b, "with power 1 only the power setting is written", 0,
            frame({0xA4, 0x5A}), "", {1, 0, 0, 0, 0, 0});
  }
}

// ---- Output ----

std::string quoted(const std::string& text) {
  // Makes a log fit on one manifest line between double quotes. Backslashes and quotes are escaped
  // as well, so the text can be read back without ambiguity.
  std::string out = "\"";
  // Taken as unsigned char so that bytes from 0x80 up compare as large values and print as two hex
  // digits; a signed char would be negative and print as more.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Writes the fields in the order given by the manifest's header. The file name is not quoted, so
// it must hold no spaces.
std::string manifest_line(const malformed_case& c) {
  std::string line = c.file + " category=" + std::to_string(c.category) +
                     " sub_cate=" + std::to_string(c.sub_cate);
  if (c.via != "both") line += " via=" + c.via;
  line += " open=" + std::to_string(c.open) + " open_log=" + quoted(c.open_log);
  const decode_expectation& d = c.decode;
  if (d.key >= 0) {
    line += " key=" + std::to_string(d.key);
    // Command-typed cases leave the status at its default of zeros, which says nothing about them,
    // so it is not printed.
    if (c.category == REMOTE_CATEGORY_AC) {
      line += " status=";
      for (size_t i = 0; i < d.status.size(); ++i)
        line += (i == 0 ? "" : ",") + std::to_string(d.status[i]);
    }
    line += " count=" + std::to_string(d.count);
    if (d.with_durations) {
      line += " durations=";
      for (size_t i = 0; i < d.durations.size(); ++i)
        line += (i == 0 ? "" : ",") + std::to_string(d.durations[i]);
      // The dash keeps an expected empty list visible; without it the field would have no value.
      if (d.durations.empty()) line += "-";
    }
    line += " decode_log=" + quoted(d.log);
  }
  // The reason goes in as it is, without quoted(), so it must not contain a newline: the rest
  // would be read as another line of the manifest.
  return line + "  # " + c.why + "\n";
}

// Depends on g_cases alone and holds no time or path, so two runs give the same text and --check
// can compare it byte for byte.
std::string manifest_text() {
  std::string text =
      "# Malformed binaries and what the decoder does with each; written by make_malformed.cpp,\n"
      "# checked by tests/malformed_test.cpp. One case per line:\n"
      "#   <file> category=<c> sub_cate=<s> [via=memory|file] open=<0|255> open_log=\"...\"\n"
      "#          [key=<k> [status=<power,temp,mode,wind_dir,wind_speed,change_wind_direction>]\n"
      "#           count=<n> [durations=<d,...>|-] decode_log=\"...\"]  # why\n"
      "# Each file is opened from memory and from a file (unless via says one way only); open_log\n"
      "# is everything the open prints, decode_log what the decode prints after the entry\n"
      "# point's category and status lines. Without key, only the open is checked; after an\n"
      "# open of 255 the decoder must hold nothing.\n";
  for (const malformed_case& c : g_cases) text += manifest_line(c);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // True only for exactly two arguments with --check first. Three-word calls with another first
  // word fall through to the usage message and exit code 2.
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] <directory>\n",
                 argc > 0 ? argv[0] : "tolvane_make_malformed");
    return 2;
  }
  // The directory is the last argument in both forms of the call.
  const std::filesystem::path dir = argv[argc - 1];
  // The five calls fill g_cases and must come before the file table and the manifest are built
  // from it. Their order sets the order of the manifest lines.
  command_cases();
  container_cases();
  timing_cases();
  setting_cases();
  rule_cases();

  // Every file once; a name used by several cases must hold the same bytes in all of them.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const malformed_case& c : g_cases) {
    auto [it, inserted] = files.emplace(c.file, c.bytes);
    // emplace() keeps the first bytes stored under a name, so a later case is compared with them.
    // cmd_rows_14.bin is an accepted example: one set of bytes listed under categories 2 and 4.
    if (!inserted && it->second != c.bytes) {
      std::fprintf(stderr, "two different binaries named %s\n", c.file.c_str());
      return 1;
    }
  }
  // An empty placeholder, which makes the loop below write or compare the manifest like the other
  // files. Its text comes from manifest, not from this entry.
  files["manifest.txt"].clear();
  const std::string manifest = manifest_text();

  int differences = 0;
  for (const auto& [name, bytes] : files) {
    const std::string want =
        name == "manifest.txt" ? manifest : std::string(bytes.begin(), bytes.end());
    const std::filesystem::path path = dir / name;
    if (check) {
      // The test for a regular file comes first, so a missing file counts as a difference.
      // Checking goes on after a difference and lists all of them in one run.
      if (!std::filesystem::is_regular_file(path) || read_text(path) != want) {
        std::fprintf(stderr, "%s differs from what make_malformed.cpp builds\n", path.c_str());
        ++differences;
      }
      continue;
    }
    // The first failure ends the run; files written before it stay in the directory.
    if (!write_file(path, std::vector<uint8_t>(want.begin(), want.end()))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (check) {
    // No stray binary either: every .bin file of the directory is one of the cases.
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception. The comparison above has by then counted its files as differences.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      // Only .bin files are looked at, so others may live in the directory. Writing the corpus
      // deletes nothing: after a case is renamed or dropped, its old .bin file has to be removed
      // by hand before the check passes.
      if (entry.path().extension() == ".bin" && files.count(name) == 0) {
        std::fprintf(stderr, "%s is not built by make_malformed.cpp\n", entry.path().c_str());
        ++differences;
      }
    }
    if (differences != 0) {
      std::fprintf(stderr, "regenerate with: tolvane_make_malformed %s\n", dir.c_str());
      return 1;
    }
    // The number includes manifest.txt. It can be lower than the number of cases, as several of
    // them share a file.
    std::fprintf(stderr, "%zu files match make_malformed.cpp\n", files.size());
    return 0;
  }
  std::fprintf(stderr, "%zu cases, %zu files written to %s\n", g_cases.size(), files.size(),
               dir.c_str());
  return 0;
}
