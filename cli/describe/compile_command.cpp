// The tolvane tool: the structured form of a command-typed remote's description, compiled into
// its layout and written as a binary.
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

// The symbol number a role name stands for, or -1.
int role_symbol(const std::string& name, uint8_t sub_cate) {
  // Names are compared in folded form. value_N lands on N + 4, because 3 and 4 are one and zero
  // and 5 is toggle: value_2 gives 6, and value_15 gives 19, the last of sub_cate 2's 20 symbols.
  // With sub_cate 1 the loop stops at value_3, symbol 7, so value_9 returns -1 there.
  const std::string n = folded(name);
  if (n == "one" || n == "logical_one" || n == "value_1") return 3;
  if (n == "zero" || n == "logical_zero" || n == "value_0") return 4;
  if (n == "toggle") return 5;
  const int top = sub_cate == 2 ? 15 : 3;
  for (int v = 2; v <= top; ++v)
    if (n == "value_" + std::to_string(v)) return v + 4;
  return -1;
}

// Accepts two spellings of a cycle: the triple [order, mark, space], or an object in which mark
// and space are required and order may be left out. An omitted order keeps the value a new
// cmd_layout_cycle starts with. Each part is checked under its own path, so a refusal points at
// the exact element.
cmd_layout_cycle cycle_of(const json& v, const std::string& path) {
  cmd_layout_cycle c;
  auto order_of = [&](const json& o, const std::string& p) {
    if (o.is_string()) {
      const std::string s = folded(o.get<std::string>());
      if (s == "mark_first") return uint8_t(0);
      if (s == "space_first") return uint8_t(1);
      refuse(p,
             "a cycle's order is 0 or \"mark_first\", 1 or \"space_first\", not " + shown(o) + ".");
    }
    return uint8_t(whole(o, p, 0, 1, "a cycle's order (0 mark first, 1 space first)"));
  };
  if (v.is_array()) {
    if (v.size() != 3)
      refuse(path,
             "a cycle is [order, mark, space] (or an object with mark, space and order), not " +
                 shown(v) + ".");
    c.order = order_of(v[0], index_path(path, 0));
    c.mark = duration_of(v[1], index_path(path, 1));
    c.space = duration_of(v[2], index_path(path, 2));
    return c;
  }
  need_object(v, path, "a cycle");
  only(v, path, {"order", "mark", "space"});
  if (const json* o = member(v, "order")) c.order = order_of(*o, key_path(path, "order"));
  c.mark = duration_of(need(v, path, "mark"), key_path(path, "mark"));
  c.space = duration_of(need(v, path, "space"), key_path(path, "space"));
  return c;
}

// Filled by add_symbol, then consulted by direct_symbol and item_of. layout.symbols is indexed by
// symbol number but grows only as far as the highest number described, so readers must check its
// size first. symbol_paths has a slot for every number from the start.
struct cmd_described {
  cmd_layout layout;
  std::map<std::string, uint8_t> symbol_names;  // folded name -> number
  std::vector<std::string> symbol_paths;        // by number: where it was described
};

// Settles the symbol's number first, then stores its cycles and its name. An explicit number wins,
// then the role, then the name: a symbol called "zero" with neither number nor role becomes 4.
// c.layout.sub_cate must be set and symbol_paths sized beforehand, because the number is resolved
// with the one and indexes the other.
void add_symbol(cmd_described& c, const json& s, const std::string& path, const std::string& name,
                uint32_t symbols) {
  need_object(s, path, "a symbol");
  only(s, path, {"number", "name", "role", "cycles"});
  std::string role;
  if (const json* r = member(s, "role")) role = text_of(*r, key_path(path, "role"), "a role");
  int number = -1;
  if (const json* n = member(s, "number")) {
    number = int(whole(*n, key_path(path, "number"), 0, symbols - 1,
                       "a symbol number (sub_cate " + num(c.layout.sub_cate) + ")"));
  } else if (!role.empty()) {
    number = role_symbol(role, c.layout.sub_cate);
  } else if (!name.empty()) {
    number = role_symbol(name, c.layout.sub_cate);
  }
  // The role is looked up again even when it supplied the number, since this is where an unknown
  // role is refused. Next to an explicit number the two must agree: role "toggle" with number 6 is
  // refused, as toggle is 5.
  if (!role.empty()) {
    const int implied = role_symbol(role, c.layout.sub_cate);
    if (implied < 0)
      refuse(key_path(path, "role"), "the roles are one, zero, toggle and value_2 to value_" +
                                         std::string(c.layout.sub_cate == 2 ? "15" : "3") +
                                         ", not \"" + role + "\".");
    if (implied != number)
      refuse(key_path(path, "number"),
             "the role \"" + role + "\" is symbol " + num(implied) + ", not " + num(number) + ".");
  }
  if (number < 0)
    refuse(path,
           "give the symbol a \"number\": only one, zero, toggle and value_N name a fixed "
           "symbol, and \"" +
               name + "\" is none of them.");
  // A non-empty path doubles as the mark that a number is taken. This catches one symbol reached
  // in two ways, such as an entry named "one" and another with number 3.
  if (!c.symbol_paths[size_t(number)].empty())
    refuse(path, "symbol " + num(number) + " is already described at " +
                     c.symbol_paths[size_t(number)] + ".");
  c.symbol_paths[size_t(number)] = path;
  const json& cycles = need(s, path, "cycles");
  const std::string cpath = key_path(path, "cycles");
  need_count(cycles, cpath, "cycles", 1, 255);
  // Numbers may come in any order, so the list grows only when needed, and skipped numbers stay as
  // empty cycle lists, which later checks treat as undescribed.
  if (c.layout.symbols.size() <= size_t(number)) c.layout.symbols.resize(size_t(number) + 1);
  for (size_t k = 0; k < cycles.size(); ++k)
    c.layout.symbols[size_t(number)].push_back(cycle_of(cycles[k], index_path(cpath, k)));
  // The two-cycle rule applies only when the symbol is called toggle, by its role or, without one,
  // by its name. A symbol given number 5 under another name may have 1 to 255 cycles.
  if (number == 5 && folded(role.empty() ? name : role) == "toggle" && cycles.size() != 2)
    refuse(cpath, "the toggle symbol has exactly two cycles (one per press, in turn), not " +
                      num(int64_t(cycles.size())) + ".");
  if (!name.empty()) {
    if (!c.symbol_names.emplace(folded(name), uint8_t(number)).second)
      refuse(path, "another symbol is already named \"" + name + "\".");
  }
}

// The symbol a direct item names: a number, a symbol's name or a role.
uint8_t direct_symbol(const cmd_described& c, const json& v, const std::string& path,
                      uint32_t symbols) {
  // Names from the description are tried before the role names, so if a symbol is named "one" but
  // numbered 7, a direct "one" means 7. A role may resolve to a symbol that has no cycles; item_of
  // refuses that case.
  if (v.is_string()) {
    const std::string name = v.get<std::string>();
    const auto it = c.symbol_names.find(folded(name));
    if (it != c.symbol_names.end()) return it->second;
    const int r = role_symbol(name, c.layout.sub_cate);
    if (r >= 0) return uint8_t(r);
    refuse(path, "no symbol is named \"" + name + "\".");
  }
  return uint8_t(whole(v, path, 0, symbols - 1, "a symbol number"));
}

// How many data bits one symbol carries. Sub_cate 2 has the values 0 to 15, hence 4 bits. Sub_cate
// 1 carries 2 bits as soon as value_2 or value_3 (symbols 6 and 7) has cycles, otherwise 1. The
// answer is therefore only right once every symbol has been added.
uint32_t bits_per_symbol(const cmd_layout& layout) {
  if (layout.sub_cate == 2) return 4;
  const auto has = [&](size_t s) {
    return s < layout.symbols.size() && !layout.symbols[s].empty();
  };
  return has(6) || has(7) ? 2 : 1;
}

cmd_layout_item item_of(const cmd_described& c, const json& v, const std::string& path,
                        uint32_t symbols) {
  need_object(v, path, "a frame item");
  only(v, path, {"direct", "data"});
  const json* direct = member(v, "direct");
  const json* data = member(v, "data");
  // The two null tests are equal when both members are absent and when both are present, so one
  // comparison refuses either case.
  if ((direct == nullptr) == (data == nullptr))
    refuse(path, "a frame item is either {\"direct\": SYMBOL} or {\"data\": {...}}.");
  if (direct != nullptr) {
    const std::string p = key_path(path, "direct");
    const uint8_t s = direct_symbol(c, *direct, p, symbols);
    // A number past the end of the list is as undescribed as an empty entry, so both count as 0
    // cycles.
    const size_t n = s < c.layout.symbols.size() ? c.layout.symbols[s].size() : 0;
    if (n == 0)
      refuse(p, "symbol " + num(s) + " has no cycles; a direct item sends a symbol's cycles.");
    if (n > 5)
      refuse(p, "symbol " + num(s) + " has " + num(int64_t(n)) +
                    " cycles; a direct item sends a symbol of 1 to 5 cycles.");
    return cmd_direct(s);
  }
  const std::string p = key_path(path, "data");
  need_object(*data, p, "a data item");
  only(*data, p, {"bits", "order", "invert", "column"});
  const json& bits_v = need(*data, p, "bits");
  const std::string bp = key_path(p, "bits");
  if (bits_v.is_number_integer() && bits_v == 1)
    refuse(bp,
           "a data item sends 2 to 8 bits; a bit count of 1 is how the layout marks a direct "
           "item, so a single bit cannot be sent this way.");
  const uint8_t bits = uint8_t(whole(bits_v, bp, 2, 8, "a data item's bit count"));
  const uint32_t b = bits_per_symbol(c.layout);
  // At 4 bits per symbol, 4 and 8 pass and 6 is refused (6 % 4 = 2). At 2 bits per symbol, 3, 5
  // and 7 are refused.
  if (bits % b != 0)
    refuse(bp, num(bits) + " bits is not a whole number of symbols of " + num(b) +
                   " bits (sub_cate " + num(c.layout.sub_cate) + ").");
  // This false is not a default: an item without an order is refused below.
  bool msb = false;
  if (const json* o = member(*data, "order")) {
    const std::string s = folded(text_of(*o, key_path(p, "order"), "a data item's bit order"));
    if (s == "msb" || s == "msb_first") {
      msb = true;
    } else if (s != "lsb" && s != "lsb_first") {
      refuse(key_path(p, "order"),
             "a data item's bit order is \"lsb\" (least significant bit "
             "first) or \"msb\", not " +
                 shown(*o) + ".");
    }
  } else {
    refuse(p, "the member \"order\" (\"lsb\" or \"msb\") is missing.");
  }
  bool invert = false;
  if (const json* i = member(*data, "invert"))
    invert = flag_of(*i, key_path(p, "invert"), "invert");
  // Only the lower limit of 1 means anything yet, because the row width is settled after the items
  // are read. compile_command compares the column with it near its end.
  const uint8_t column =
      uint8_t(whole(need(*data, p, "column"), key_path(p, "column"), 1, 255, "a row column"));
  return cmd_data(bits, msb, column, invert);
}

}  // namespace

// The reading order matters: sub_cate fixes the number of symbols, the symbols must be complete
// before the items refer to them, and the category fixes how many key rows are needed. Columns are
// compared with the row width last, and then the layout goes to write_cmd_binary.
compiled_binary compile_command(const json& d) {
  only(d, "",
       {"kind", "category", "sub_cate", "header", "header_hex", "symbols", "items", "row_width",
        "keys", "card", "$schema"});
  cmd_described c;
  c.layout.remote_category = 2;
  if (const json* cat = member(d, "category"))
    c.layout.remote_category =
        uint8_t(whole(*cat, "/category", REMOTE_CATEGORY_COMMAND_FIRST,
                      REMOTE_CATEGORY_COMMAND_LAST, "the category of a command-typed remote"));
  c.layout.sub_cate = uint8_t(
      whole(need(d, "", "sub_cate"), "/sub_cate", 1, 2, "sub_cate (1: 8 symbols, 2: 20 symbols)"));
  const uint32_t symbols = c.layout.sub_cate == 2 ? 20 : 8;
  c.symbol_paths.assign(symbols, "");

  const json* header = member(d, "header");
  const json* header_hex = member(d, "header_hex");
  if (header != nullptr && header_hex != nullptr)
    refuse("/header_hex", "give the header once: as text (header) or as bytes (header_hex).");
  if (header != nullptr) c.layout.header = text_of(*header, "/header", "the header");
  if (header_hex != nullptr) {
    const std::vector<uint8_t> b = bytes_of(*header_hex, "/header_hex", "the header");
    c.layout.header.assign(b.begin(), b.end());
  }
  if (c.layout.header.size() > 20)
    refuse(header != nullptr ? "/header" : "/header_hex",
           "the header holds at most 20 bytes, not " + num(int64_t(c.layout.header.size())) + ".");

  // Symbols: an object of named symbols, or a list.
  const json& syms = need(d, "", "symbols");
  if (syms.is_object()) {
    for (auto it = syms.begin(); it != syms.end(); ++it) {
      const std::string p = key_path("/symbols", it.key());
      if (it.value().is_object() && member(it.value(), "name") != nullptr)
        refuse(key_path(p, "name"), "a symbol listed by name takes its name from its key.");
      add_symbol(c, it.value(), p, it.key(), symbols);
    }
  } else if (syms.is_array()) {
    for (size_t i = 0; i < syms.size(); ++i) {
      const std::string p = index_path("/symbols", i);
      std::string name;
      if (syms[i].is_object())
        if (const json* n = member(syms[i], "name"))
          name = text_of(*n, key_path(p, "name"), "a name");
      add_symbol(c, syms[i], p, name, symbols);
    }
  } else {
    refuse("/symbols", "the symbols are an object (by name) or a list, not " + shown(syms) + ".");
  }
  // Testing the finished table also catches a one or zero that was never described: its count is 0
  // and, having no path of its own, it is reported at /symbols.
  for (uint8_t s : {uint8_t(3), uint8_t(4)}) {
    const size_t n = s < c.layout.symbols.size() ? c.layout.symbols[s].size() : 0;
    if (n != 1)
      refuse(c.symbol_paths[s].empty() ? "/symbols" : c.symbol_paths[s],
             "symbol " + num(s) + " (\"" + (s == 3 ? "one" : "zero") + "\", logical " +
                 (s == 3 ? "1" : "0") + ") must have exactly one cycle, not " + num(int64_t(n)) +
                 ".");
  }

  const json& items = need(d, "", "items");
  need_count(items, "/items", "frame items", 0, 255);
  for (size_t i = 0; i < items.size(); ++i)
    c.layout.items.push_back(item_of(c, items[i], index_path("/items", i), symbols));

  // Key rows by key code.
  const uint32_t key_codes = dec_key_code_max(c.layout.remote_category);
  const json& keys = need(d, "", "keys");
  need_array(keys, "/keys", "the keys");
  std::vector<std::string> key_paths(key_codes);
  c.layout.rows.assign(key_codes, {});
  // -1 means that no width is known yet. Without a row_width member the first row listed sets it,
  // and width_path remembers where it came from, for the message when a later row differs.
  int row_width = -1;
  std::string width_path;
  if (const json* w = member(d, "row_width")) {
    row_width = int(whole(*w, "/row_width", 0, 255, "the row width"));
    width_path = "/row_width";
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string p = index_path("/keys", i);
    need_object(keys[i], p, "a key");
    only(keys[i], p, {"code", "name", "bytes"});
    // A key without a code takes its position in the list, not the next free code. If the first
    // key has code 1 and the second has none, the second also becomes 1 and is refused as a
    // duplicate.
    int64_t code = int64_t(i);
    if (const json* k = member(keys[i], "code")) {
      if (!k->is_number_integer() || *k < 0 || *k >= int64_t(key_codes))
        refuse(key_path(p, "code"), "category " + num(c.layout.remote_category) +
                                        " has the key codes 0 to " + num(key_codes - 1) + ", not " +
                                        shown(*k) + ": no other key can be pressed.");
      code = k->get<int64_t>();
    } else if (code >= int64_t(key_codes)) {
      refuse(p, "category " + num(c.layout.remote_category) + " has " + num(key_codes) +
                    " key codes; this key would be key code " + num(code) + ".");
    }
    if (const json* n = member(keys[i], "name"))
      (void)text_of(*n, key_path(p, "name"), "a key's name");
    if (!key_paths[size_t(code)].empty())
      refuse(p, "key code " + num(code) + " is already given at " + key_paths[size_t(code)] + ".");
    key_paths[size_t(code)] = p;
    const std::string bp = key_path(p, "bytes");
    std::vector<uint8_t> row = bytes_of(need(keys[i], p, "bytes"), bp, "a key row");
    if (row.size() > 255) refuse(bp, "a key row holds at most 255 bytes.");
    if (row_width < 0) {
      row_width = int(row.size());
      width_path = bp;
    }
    if (int(row.size()) != row_width)
      refuse(bp, "the row has " + num(int64_t(row.size())) + " bytes, but the row width is " +
                     num(row_width) + " (" + width_path + ").");
    c.layout.rows[size_t(code)] = std::move(row);
  }
  // Together with the duplicate check above, this leaves exactly one row for each key code, so no
  // row in the layout keeps its empty initial value by omission.
  for (uint32_t k = 0; k < key_codes; ++k)
    if (key_paths[k].empty())
      refuse("/keys", "there is no row for key code " + num(k) + "; category " +
                          num(c.layout.remote_category) +
                          " needs one for each of its key codes 0 to " + num(key_codes - 1) + ".");
  c.layout.row_width = uint8_t(row_width < 0 ? 0 : row_width);
  for (size_t i = 0; i < c.layout.items.size(); ++i) {
    const cmd_layout_item& it = c.layout.items[i];
    // A bit count of 1 marks a direct item, so only data items are tested. A row width of 4 allows
    // the columns 1 to 4 and refuses 5; a row width of 0 refuses every data item.
    if (it.bit_count != 1 && it.index > c.layout.row_width)
      refuse(index_path("/items", i) + "/data/column",
             "column " + num(it.index) + " lies outside the key rows of " +
                 num(c.layout.row_width) + " bytes (columns count from 1).");
  }

  compiled_binary out;
  out.category = c.layout.remote_category;
  out.sub_cate = c.layout.sub_cate;
  std::string error;
  if (!write_cmd_binary(c.layout, out.bytes, error)) refuse("", error);
  return out;
}

}  // namespace cli::describe_detail
