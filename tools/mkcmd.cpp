// mkcmd: writes a command-typed remote binary from a readable text description.
//
// Usage: mkcmd [--map] DESCRIPTION.txt OUTPUT.bin
//   --map also prints every byte range of the output with what it holds.
//
// The description is a list of lines; '#' starts a comment, blank lines are ignored, commas count
// as blanks. Numbers are decimal, or hexadecimal with 0x; key row bytes are always hexadecimal.
//
//   sub_cate 1|2                   symbol layout: 8 symbols, or 20 symbols of 4 bits each
//   header TEXT                    optional: up to 20 ASCII characters for bytes 0..19
//   (zero-padded) rows K                         number of key rows: key codes 0..K-1 (24 for
//   category 2) row_width W                    bytes in each key row symbol N NAME ORDER MARK SPACE
//   [ORDER MARK SPACE ...]
//                                  the cycles of symbol N (ORDER 0: mark first, 1: space first);
//                                  symbols not listed have no cycles
//   item direct SYMBOL             send the cycles of a symbol (number or NAME)
//   item data BITS lsb|msb plain|invert COLUMN
//                                  send BITS bits of the row byte at COLUMN (1-based)
//   key CODE NAME BYTE...          the row of one key code: exactly W hexadecimal bytes
//
// Roles fixed by the decoder: symbol 3 is logical 1 and symbol 4 logical 0 (one cycle each);
// symbol 5 with two cycles is the toggle symbol (one of them per press, alternately); symbols 6
// and 7 are symbol values 2 and 3 (sub_cate 1: their presence makes symbols carry 2 bits), and
// with sub_cate 2 symbols 8 to 19 are symbol values 4 to 15.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct cycle_desc {
  uint8_t order;
  uint16_t mark, space;
};
struct symbol_desc {
  bool listed = false;
  std::string name;
  std::vector<cycle_desc> cycles;
};
struct item_desc {
  uint8_t bit_count, bit_direction, invert, index;
  std::string text;  // the description line, for the map
};
struct key_desc {
  bool listed = false;
  std::string name;
  std::vector<uint8_t> row;
};
struct remote_desc {
  int sub_cate = 0;
  std::string header;
  long rows = -1;
  long row_width = -1;
  symbol_desc symbols[20];
  std::vector<item_desc> items;
  std::vector<key_desc> keys;
  std::vector<std::string> pending_items;  // item lines, resolved once every symbol is known
  std::vector<int> pending_lines;
};

const char* g_path = "";
int g_line = 0;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s:%d: %s\n", g_path, g_line, why.c_str());
  std::exit(1);
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t' || ch == ',' || ch == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

long number(const std::string& word, long min, long max, const char* what) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || errno != 0) fail(std::string("not a number for ") + what);
  if (v < min || v > max)
    fail(std::string(what) + " must be " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

uint8_t hex_byte(const std::string& word) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 16);
  if (word.empty() || *end != '\0' || errno != 0 || v < 0 || v > 255)
    fail("a row byte is two hexadecimal digits: " + word);
  return uint8_t(v);
}

int symbol_count(const remote_desc& d) { return d.sub_cate == 2 ? 20 : 8; }

int symbol_by_word(const remote_desc& d, const std::string& word) {
  for (int s = 0; s < symbol_count(d); ++s)
    if (d.symbols[s].listed && d.symbols[s].name == word) return s;
  return int(number(word, 0, 255, "a direct item's symbol"));
}

void parse_item(remote_desc& d, const std::vector<std::string>& w, const std::string& text) {
  item_desc item{};
  item.text = text;
  if (w.size() == 3 && w[1] == "direct") {
    item.bit_count = 1;
    item.index = uint8_t(symbol_by_word(d, w[2]));
  } else if (w.size() == 6 && w[1] == "data") {
    item.bit_count = uint8_t(number(w[2], 2, 8, "a data item's bit count"));
    if (w[3] != "lsb" && w[3] != "msb") fail("a data item's bit order is lsb or msb");
    item.bit_direction = w[3] == "msb" ? 1 : 0;
    if (w[4] != "plain" && w[4] != "invert") fail("a data item is plain or invert");
    item.invert = w[4] == "invert" ? 1 : 0;
    item.index = uint8_t(number(w[5], 1, 255, "a data item's column"));
    if (item.index > d.row_width) fail("a data item's column lies past row_width");
  } else {
    fail("item direct SYMBOL, or item data BITS lsb|msb plain|invert COLUMN");
  }
  d.items.push_back(item);
}

void parse_line(remote_desc& d, const std::string& raw) {
  const std::string line = raw.substr(0, raw.find('#'));
  const std::vector<std::string> w = split(line);
  if (w.empty()) return;
  const std::string& what = w[0];
  if (what == "sub_cate" && w.size() == 2) {
    d.sub_cate = int(number(w[1], 1, 2, "sub_cate"));
  } else if (what == "header") {
    const size_t at = line.find("header") + 6;
    std::string text = line.substr(at);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.pop_back();
    if (text.size() > 20) fail("the header holds at most 20 characters");
    d.header = text;
  } else if (what == "rows" && w.size() == 2) {
    d.rows = number(w[1], 0, 255, "rows");
    d.keys.assign(size_t(d.rows), key_desc{});
  } else if (what == "row_width" && w.size() == 2) {
    d.row_width = number(w[1], 0, 255, "row_width");
  } else if (what == "symbol" && w.size() >= 6 && (w.size() - 3) % 3 == 0) {
    if (d.sub_cate == 0) fail("sub_cate comes before the symbols");
    const int s = int(number(w[1], 0, symbol_count(d) - 1, "a symbol number"));
    if (d.symbols[s].listed) fail("symbol " + w[1] + " is listed twice");
    d.symbols[s].listed = true;
    d.symbols[s].name = w[2];
    for (size_t i = 3; i < w.size(); i += 3) {
      d.symbols[s].cycles.push_back(cycle_desc{uint8_t(number(w[i], 0, 255, "a cycle's order")),
                                               uint16_t(number(w[i + 1], 0, 65535, "a mark")),
                                               uint16_t(number(w[i + 2], 0, 65535, "a space"))});
    }
    if (d.symbols[s].cycles.size() > 255) fail("a symbol has at most 255 cycles");
  } else if (what == "item") {
    d.pending_items.push_back(line);
    d.pending_lines.push_back(g_line);
  } else if (what == "key" && w.size() >= 3) {
    if (d.rows < 0 || d.row_width < 0) fail("rows and row_width come before the keys");
    const long code = number(w[1], 0, d.rows - 1, "a key code");
    key_desc& k = d.keys[size_t(code)];
    if (k.listed) fail("key code " + w[1] + " is listed twice");
    if (long(w.size()) - 3 != d.row_width)
      fail("a key row holds exactly row_width bytes (" + std::to_string(d.row_width) + ")");
    k.listed = true;
    k.name = w[2];
    for (size_t i = 3; i < w.size(); ++i) k.row.push_back(hex_byte(w[i]));
  } else {
    fail("unknown line: " + line);
  }
}

void check(remote_desc& d) {
  g_line = 0;
  if (d.sub_cate == 0) fail("no sub_cate line");
  if (d.rows < 0) fail("no rows line");
  if (d.row_width < 0) fail("no row_width line");
  for (size_t i = 0; i < d.pending_items.size(); ++i) {
    g_line = d.pending_lines[i];
    parse_item(d, split(d.pending_items[i]), d.pending_items[i]);
  }
  g_line = 0;
  if (d.items.size() > 255) fail("at most 255 frame items");
  size_t total = 0;
  for (const symbol_desc& s : d.symbols) total += s.cycles.size();
  if (total > 255) fail("at most 255 cycles in all");
  bool has_data = false;
  for (const item_desc& item : d.items) {
    if (item.bit_count != 1) has_data = true;
    if (item.bit_count == 1 && (item.index >= symbol_count(d) || !d.symbols[item.index].listed))
      fail("a direct item names symbol " + std::to_string(item.index) + ", which has no cycles");
    if (item.bit_count == 1 && d.symbols[item.index].cycles.size() > 5)
      fail("a direct item names a symbol of more than 5 cycles");
  }
  if (has_data && (d.symbols[3].cycles.size() != 1 || d.symbols[4].cycles.size() != 1))
    fail("data items need symbols 3 and 4 with one cycle each");
  for (size_t k = 0; k < d.keys.size(); ++k)
    if (!d.keys[k].listed) fail("no row for key code " + std::to_string(k));
}

struct writer {
  std::vector<uint8_t> bytes;
  bool map = false;
  void put(const std::vector<uint8_t>& b, const std::string& meaning) {
    if (map) {
      std::printf("%5zu  %4zu  %s\n", bytes.size(), b.size(), meaning.c_str());
    }
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
};

std::vector<uint8_t> encode(const remote_desc& d, bool map) {
  writer out;
  out.map = map;
  if (map) std::printf("offset  size  content\n");
  std::vector<uint8_t> header(20, 0);
  std::memcpy(header.data(), d.header.data(), d.header.size());
  out.put(header, "header \"" + d.header + "\" (not read by the decoder)");
  std::vector<uint8_t> counts;
  for (int s = 0; s < symbol_count(d); ++s) counts.push_back(uint8_t(d.symbols[s].cycles.size()));
  out.put(counts, "cycle count of each of the " + std::to_string(symbol_count(d)) + " symbols");
  for (int s = 0; s < symbol_count(d); ++s) {
    for (size_t i = 0; i < d.symbols[s].cycles.size(); ++i) {
      const cycle_desc& c = d.symbols[s].cycles[i];
      out.put(
          {c.order, uint8_t(c.mark), uint8_t(c.mark >> 8), uint8_t(c.space), uint8_t(c.space >> 8)},
          "symbol " + std::to_string(s) + " (" + d.symbols[s].name + ") cycle " +
              std::to_string(i) + ": order " + std::to_string(c.order) + ", mark " +
              std::to_string(c.mark) + ", space " + std::to_string(c.space));
    }
  }
  out.put({uint8_t(d.items.size())}, "number of frame items");
  for (const item_desc& item : d.items) {
    std::string text = item.text;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    out.put({item.bit_count, item.bit_direction, item.invert, item.index}, text);
  }
  out.put({'i', 'r', 'd', 'a'}, "magic");
  out.put({uint8_t(d.row_width)}, "row_width");
  for (size_t k = 0; k < d.keys.size(); ++k)
    out.put(d.keys[k].row, "row of key code " + std::to_string(k) + " (" + d.keys[k].name + ")");
  if (map) std::printf("%5zu        end\n", out.bytes.size());
  if (out.bytes.size() > 65535) fail("a binary holds at most 65535 bytes");
  return out.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bool map = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--map") == 0) {
    map = true;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: %s [--map] DESCRIPTION.txt OUTPUT.bin\n", argv[0]);
    return 2;
  }
  g_path = argv[first];
  FILE* in = std::fopen(g_path, "r");
  if (in == nullptr) {
    std::fprintf(stderr, "%s: cannot open\n", g_path);
    return 1;
  }
  remote_desc d;
  std::string line;
  int ch;
  while ((ch = std::fgetc(in)) != EOF) {
    if (ch == '\n') {
      ++g_line;
      parse_line(d, line);
      line.clear();
    } else {
      line += char(ch);
    }
  }
  if (!line.empty()) {
    ++g_line;
    parse_line(d, line);
  }
  std::fclose(in);
  check(d);
  const std::vector<uint8_t> bytes = encode(d, map);

  FILE* out = std::fopen(argv[first + 1], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[first + 1]);
    return 1;
  }
  return 0;
}
