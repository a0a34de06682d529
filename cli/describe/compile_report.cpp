// The tolvane tool: an inspect report (tolvane inspect --json) compiled back into the binary it
// was made from, every byte in its place, faults included.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "describe/cmd_writer.h"
#include "describe/describe.h"
#include "describe/describe_read.h"
#include "formats/card.h"
#include "formats/json_read.h"
#include "formats/names.h"
#include "model/model.h"
#include "support/failure.h"
#include "support/hex.h"
#include "tolvane/tolvane.h"

namespace cli::describe_detail {

namespace {

// The bytes of a binary as the report places them; a byte placed twice must agree, and none may
// stay unknown.
struct image {
  // Held as int so that -1 cannot be confused with the byte 0xFF. bytes and who are resized
  // together and keep the same length.
  std::vector<int> bytes;     // -1: not placed
  std::vector<uint32_t> who;  // index into paths
  std::vector<std::string> paths;

  // Records one byte and which part of the report gave it. Offsets may come in any order, since
  // growing fills the gap with -1. A second value for an offset must equal the first, which lets
  // overlapping parts of a report confirm each other. The last offset accepted is 65534.
  void put(uint64_t at, uint8_t v, const std::string& path) {
    if (at >= 0xFFFF)
      refuse(path, "this byte would lie at offset " + num(int64_t(at)) +
                       ", past the 65535 bytes a binary holds.");
    if (bytes.size() <= at) {
      bytes.resize(size_t(at) + 1, -1);
      who.resize(size_t(at) + 1, 0);
    }
    if (paths.empty() || paths.back() != path) paths.push_back(path);
    if (bytes[size_t(at)] >= 0 && bytes[size_t(at)] != v)
      refuse(path, "byte " + num(int64_t(at)) + " is 0x" + hex2(v) + " here but 0x" +
                       hex2(uint32_t(bytes[size_t(at)])) + " at " + paths[who[size_t(at)]] + ".");
    bytes[size_t(at)] = v;
    who[size_t(at)] = uint32_t(paths.size() - 1);
  }
  void put_all(uint64_t at, const std::vector<uint8_t>& b, const std::string& path) {
    for (size_t i = 0; i < b.size(); ++i) put(at + i, b[i], path);
  }
  // Turns the placed bytes into the binary. Without a size member the highest placed offset
  // decides the length. A hole is refused, not filled: if 0 and 2 are placed but 1 is not, this
  // fails at byte 1.
  std::vector<uint8_t> finish(const json& doc) {
    if (const json* s = member(doc, "size")) {
      const int64_t size = whole(*s, "/size", 0, 0xFFFF, "the size");
      if (int64_t(bytes.size()) > size)
        refuse("/size", "the report places bytes up to offset " + num(int64_t(bytes.size()) - 1) +
                            ", past its size of " + num(size) + " bytes.");
      if (int64_t(bytes.size()) < size)
        refuse("/size", "the report says what bytes 0 to " + num(int64_t(bytes.size()) - 1) +
                            " hold, but the binary has " + num(size) + ".");
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] < 0)
        refuse("", "the report does not say what byte " + num(int64_t(i)) + " holds.");
      out.push_back(uint8_t(bytes[i]));
    }
    return out;
  }
};

// A text of the report: its bytes in hex when they are not printable (the "_hex" twin).
std::vector<uint8_t> report_text(const json& obj, const std::string& path, const char* key) {
  const std::string hex_key = std::string(key) + "_hex";
  // The hex twin wins when both members are present, and the plain text is then not looked at.
  if (const json* h = member(obj, hex_key.c_str()))
    return bytes_of(*h, key_path(path, hex_key), "a text's bytes");
  const std::string s = text_of(need(obj, path, key), key_path(path, key), "a text");
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool is_null_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  return v == nullptr || v->is_null();
}

}  // namespace

// Places each part at an offset worked out from the counts before it. The report's own offset
// members are only tested for null or absence, which ends the reading at that part, so a binary
// that stops early can still be rebuilt.
compiled_binary compile_command_report(const json& d) {
  compiled_binary out;
  out.from_inspect = true;
  out.category = uint8_t(whole(need(d, "", "category"), "/category", 2, 14, "the category"));
  out.sub_cate = uint8_t(whole(need(d, "", "sub_cate"), "/sub_cate", 1, 2, "sub_cate"));
  const std::string cp = "/command";
  const json& c = need(d, "", "command");
  need_object(c, cp, "the command-typed part");
  image img;
  const std::vector<uint8_t> header =
      bytes_of(need(c, cp, "header_hex"), cp + "/header_hex", "the header");
  if (header.size() > 20) refuse(cp + "/header_hex", "the header holds at most 20 bytes.");
  img.put_all(0, header, cp + "/header_hex");
  const uint32_t symbols = out.sub_cate == 2 ? 20 : 8;
  const json& syms = need(c, cp, "symbols");
  need_count(syms, cp + "/symbols", "symbols", 0, symbols);
  // The header takes 20 bytes and each symbol has one count byte, so the cycles start at 28 for
  // sub_cate 1 and at 40 for sub_cate 2.
  const uint64_t cycles_start = 20 + symbols;
  uint8_t total8 = 0;  // the layout's running total of cycles is 8 bits wide
  for (size_t i = 0; i < syms.size(); ++i) {
    const std::string sp = index_path(cp + "/symbols", i);
    const json& s = syms[i];
    need_object(s, sp, "a symbol");
    const uint8_t count =
        uint8_t(whole(need(s, sp, "count"), sp + "/count", 0, 255, "a cycle count"));
    img.put(20 + i, count, sp + "/count");
    const json& cycles = need(s, sp, "cycles");
    need_array(cycles, sp + "/cycles", "the cycles");
    // Listing fewer cycles than the count is accepted. The others are not placed, and finish
    // refuses the report if that leaves a hole.
    if (cycles.size() > count)
      refuse(sp + "/cycles", "the symbol's count is " + num(count) + ", but the report lists " +
                                 num(int64_t(cycles.size())) + " of its cycles.");
    for (size_t k = 0; k < cycles.size(); ++k) {
      const std::string kp = index_path(sp + "/cycles", k);
      const json& cy = cycles[k];
      need_object(cy, kp, "a cycle");
      const uint8_t order =
          uint8_t(whole(need(cy, kp, "order"), kp + "/order", 0, 255, "an order"));
      const uint16_t mark = duration_of(need(cy, kp, "mark"), kp + "/mark");
      const uint16_t space = duration_of(need(cy, kp, "space"), kp + "/space");
      // A cycle takes five bytes: the order, then mark and space with the low byte first. A mark
      // of 560 (0x0230) is stored as 30 02.
      img.put_all(cycles_start + 5u * total8 + 5u * k,
                  {order, uint8_t(mark & 0xFF), uint8_t(mark >> 8), uint8_t(space & 0xFF),
                   uint8_t(space >> 8)},
                  kp);
    }
    // The wrap is kept on purpose by the cast. Counts of 200 and 100 make 44, not 300, so the next
    // symbol's cycles start 220 bytes after cycles_start, on top of earlier ones, where put
    // demands equal bytes.
    total8 = uint8_t(total8 + count);
  }
  if (syms.size() == symbols && !is_null_member(c, "item_count_offset")) {
    const uint64_t ic = cycles_start + 5u * total8;
    const uint8_t item_count =
        uint8_t(whole(need(c, cp, "item_count"), cp + "/item_count", 0, 255, "the item count"));
    img.put(ic, item_count, cp + "/item_count");
    const json& items = need(c, cp, "items");
    need_array(items, cp + "/items", "the frame items");
    if (items.size() > item_count)
      refuse(cp + "/items", "the item count is " + num(item_count) + ", but the report lists " +
                                num(int64_t(items.size())) + " items.");
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string ip = index_path(cp + "/items", i);
      const json& it = items[i];
      need_object(it, ip, "a frame item");
      std::vector<uint8_t> b;
      for (const char* field : {"bit_count", "bit_direction", "invert", "index"})
        b.push_back(uint8_t(whole(need(it, ip, field), key_path(ip, field), 0, 255, field)));
      img.put_all(ic + 1 + 4u * i, b, ip);
    }
    // The count byte decides where the items end, not the number of items listed. With ic at 48
    // and a count of 3, the magic starts at 48 + 1 + 12 = 61.
    const uint64_t q = ic + 1 + 4u * item_count;
    if (!is_null_member(c, "magic_offset")) {
      const std::vector<uint8_t> magic = report_text(c, cp, "magic");
      if (magic.size() > 4) refuse(cp + "/magic", "the magic holds 4 bytes.");
      img.put_all(q, magic, cp + "/magic");
      if (magic.size() == 4 && !is_null_member(c, "row_width_offset")) {
        const uint8_t w =
            uint8_t(whole(need(c, cp, "row_width"), cp + "/row_width", 0, 255, "the row width"));
        img.put(q + 4, w, cp + "/row_width");
        const json& rows = need(c, cp, "rows");
        // Rows of width 0 would all lie at the same offset, so the list must then be empty.
        need_count(rows, cp + "/rows", "key rows", 0, w == 0 ? 0 : 256);
        uint64_t whole_rows = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
          const std::string rp = index_path(cp + "/rows", k);
          need_object(rows[k], rp, "a key row");
          const std::vector<uint8_t> row =
              bytes_of(need(rows[k], rp, "hex"), rp + "/hex", "a key row");
          if (row.size() > w) refuse(rp + "/hex", "a row holds " + num(w) + " bytes.");
          if (row.size() == w) ++whole_rows;
          img.put_all(q + 5 + uint64_t(w) * k, row, rp + "/hex");
        }
        // Only full rows move the start of the trailing bytes. With a width of 4, two full rows
        // and a last one of 2 bytes, both that short row and the trailing bytes start at q + 13,
        // so they must agree where they overlap.
        img.put_all(
            q + 5 + uint64_t(w) * whole_rows,
            bytes_of(need(c, cp, "trailing_hex"), cp + "/trailing_hex", "the bytes after the rows"),
            cp + "/trailing_hex");
      }
    }
  }
  out.bytes = img.finish(d);
  return out;
}

// The layout is one count byte, a table of 29 two-byte offsets, and the text area at 1 + 2 * 29 =
// 59. The tag count is written as given and is not compared with the number of tags listed.
compiled_binary compile_status_report(const json& d) {
  compiled_binary out;
  out.from_inspect = true;
  out.status_typed = true;
  out.category = REMOTE_CATEGORY_AC;
  if (const json* cat = member(d, "category")) (void)whole(*cat, "/category", 1, 1, "the category");
  const std::string sp = "/status";
  const json& s = need(d, "", "status");
  need_object(s, sp, "the status-typed part");
  image img;
  const uint8_t tag_count =
      uint8_t(whole(need(s, sp, "tag_count"), sp + "/tag_count", 0, 255, "the tag count"));
  // An empty binary has no count byte; its report still shows a count of 0.
  const json* size = member(d, "size");
  if (size == nullptr || *size != 0) img.put(0, tag_count, sp + "/tag_count");
  const json& tags = need(s, sp, "tags");
  need_count(tags, sp + "/tags", "tags", 0, 29);
  img.put_all(
      59,
      bytes_of(need(s, sp, "unreferenced_hex"), sp + "/unreferenced_hex", "the unreferenced bytes"),
      sp + "/unreferenced_hex");
  for (size_t i = 0; i < tags.size(); ++i) {
    const std::string tp = index_path(sp + "/tags", i);
    const json& t = tags[i];
    need_object(t, tp, "a tag");
    const uint16_t offset =
        uint16_t(whole(need(t, tp, "offset"), tp + "/offset", 0, 0xFFFF, "a tag offset"));
    img.put_all(1 + 2 * i, {uint8_t(offset & 0xFF), uint8_t(offset >> 8)}, tp + "/offset");
    // 0xFFFF marks a tag without text. Its offset bytes are already placed, so only the text is
    // skipped.
    if (offset == 0xFFFF) continue;
    // Offsets count from the start of the text area. Tags may share text, and texts may overlap
    // the unreferenced bytes placed earlier, as long as the bytes agree. The sum is wider than 16
    // bits, so a large offset does not wrap and put refuses it.
    img.put_all(59u + offset, report_text(t, tp, "text"), tp + "/text");
  }
  out.bytes = img.finish(d);
  return out;
}

}  // namespace cli::describe_detail
