// The tolvane tool: compiling descriptions (structured command-typed and air-conditioner forms,
// and inspect reports) into binaries.
#include "describe/describe.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "describe/cmd_writer.h"
#include "formats/card.h"
#include "formats/json_read.h"
#include "formats/names.h"
#include "model/model.h"
#include "support/failure.h"
#include "support/hex.h"
#include "tolvane/tolvane.h"

namespace cli {

namespace {

using json = description;

// ---- Paths, errors and plain values ---------------------------------------------------------

std::string pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}
std::string key_path(const std::string& path, const std::string& key) {
  return path + "/" + pointer_token(key);
}
std::string index_path(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

[[noreturn]] void refuse(const std::string& path, std::string message) {
  throw description_error{path, std::move(message)};
}

std::string num(int64_t v) { return std::to_string(v); }

// A value as it is written, cut short for a message.
// Whether a value nests at most `levels` lists or objects deep (looked at no deeper).
bool shallow(const json& v, int levels) {
  if (!v.is_structured()) return true;
  if (levels == 0) return false;
  for (const json& e : v)
    if (!shallow(e, levels - 1)) return false;
  return true;
}

std::string shown(const json& v) {
  // Writing out a value nested thousands deep would cost the serializer its stack.
  if (!shallow(v, 8)) return v.is_array() ? "a deeply nested list" : "a deeply nested object";
  std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

const json* member(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}
const json& need(const json& obj, const std::string& path, const char* key) {
  const json* v = member(obj, key);
  if (v == nullptr) refuse(path, std::string("the member \"") + key + "\" is missing.");
  return *v;
}

void need_object(const json& v, const std::string& path, const std::string& what) {
  if (!v.is_object()) refuse(path, what + " is a JSON object, not " + shown(v) + ".");
}
void need_array(const json& v, const std::string& path, const std::string& what) {
  if (!v.is_array()) refuse(path, what + " is a JSON array, not " + shown(v) + ".");
}
// A list of lo to hi things (`what` is their plural noun).
void need_count(const json& v, const std::string& path, const std::string& what, size_t lo,
                size_t hi) {
  if (!v.is_array()) refuse(path, "this is a list of " + what + ", not " + shown(v) + ".");
  if (v.size() >= lo && v.size() <= hi) return;
  std::string range;
  if (hi == 0) {
    range = "no " + what;
  } else if (lo == hi) {
    range = "exactly " + num(int64_t(lo)) + " " + what;
  } else if (lo == 0) {
    range = "at most " + num(int64_t(hi)) + " " + what;
  } else {
    range = num(int64_t(lo)) + " to " + num(int64_t(hi)) + " " + what;
  }
  refuse(path, "this list holds " + range + ", not " + num(int64_t(v.size())) + ".");
}
std::string text_of(const json& v, const std::string& path, const std::string& what) {
  if (!v.is_string()) refuse(path, what + " is a string, not " + shown(v) + ".");
  return v.get<std::string>();
}
bool flag_of(const json& v, const std::string& path, const std::string& what) {
  if (!v.is_boolean()) refuse(path, what + " is true or false, not " + shown(v) + ".");
  return v.get<bool>();
}

// Free text beside any member: a string, or a list of strings (one per line).
void check_note(const json& v, const std::string& path) {
  if (v.is_string()) return;
  if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i)
      if (!v[i].is_string()) refuse(index_path(path, i), "a note line is a string.");
    return;
  }
  refuse(path, "a note is a string or a list of strings, not " + shown(v) + ".");
}

// Refuses members other than `allowed` and "note".
void only(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (k == "note") {
      check_note(it.value(), key_path(path, k));
      continue;
    }
    bool ok = false;
    for (const char* a : allowed) ok = ok || k == a;
    if (ok) continue;
    std::string list;
    for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
    std::string why = "unknown member \"" + k + "\"; this object takes ";
    why += list;
    why += list.empty() ? "note." : " and note.";
    refuse(key_path(path, k), why);
  }
}

int64_t whole(const json& v, const std::string& path, int64_t lo, int64_t hi,
              const std::string& what) {
  if (!v.is_number_integer()) refuse(path, what + " is a whole number, not " + shown(v) + ".");
  int64_t x = 0;
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    x = u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
  } else {
    x = v.get<int64_t>();
  }
  if (x < lo || x > hi)
    refuse(path, what + " is " + num(lo) + (hi == lo + 1 ? " or " : " to ") + num(hi) + ", not " +
                     num(x) + ".");
  return x;
}
uint16_t duration_of(const json& v, const std::string& path) {
  return uint16_t(whole(v, path, 0, 0xFFFF, "a duration"));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte: a number 0 to 255, or a string of one or two hex digits ("C3", "0xC3").
uint8_t byte_of(const json& v, const std::string& path, const std::string& what) {
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    int value = 0;
    bool ok = !s.empty() && s.size() <= 2;
    for (char c : s) {
      if (!ok) break;  // a long string would overflow value
      ok = hex_value(c) >= 0;
      value = value * 16 + (hex_value(c) < 0 ? 0 : hex_value(c));
    }
    if (!ok)
      refuse(path, what +
                       " written as a string is one or two hex digits (\"C3\" or \"0xC3\"), not " +
                       shown(v) + ".");
    return uint8_t(value);
  }
  return uint8_t(whole(v, path, 0, 255, what));
}

// Bytes: a list of bytes, or one string of hex pairs (blanks between them allowed).
std::vector<uint8_t> bytes_of(const json& v, const std::string& path, const std::string& what) {
  std::vector<uint8_t> out;
  if (v.is_string()) {
    std::string digits;
    for (char c : v.get<std::string>()) {
      if (c == ' ' || c == '\t') continue;
      if (hex_value(c) < 0)
        refuse(path, what + " written as a string holds hex digits only, not " + shown(v) + ".");
      digits += c;
    }
    if (digits.size() % 2 != 0)
      refuse(path, what + " written as a string holds whole hex pairs; " + shown(v) +
                       " has an odd number of digits.");
    for (size_t i = 0; i < digits.size(); i += 2)
      out.push_back(uint8_t(hex_value(digits[i]) * 16 + hex_value(digits[i + 1])));
    return out;
  }
  if (!v.is_array())
    refuse(path, what + " is a list of bytes or a string of hex pairs, not " + shown(v) + ".");
  for (size_t i = 0; i < v.size(); ++i) out.push_back(byte_of(v[i], index_path(path, i), "a byte"));
  return out;
}

// A name compared loosely: case and the separators '-', ' ' and '_' do not matter.
std::string folded(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '-' || c == ' ' || c == '_') {
      out += '_';
    } else {
      out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return out;
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
}

// The path of a place in the document, as messages name it.
std::string steps_path(const std::vector<json_step>& steps) {
  std::string p;
  for (const json_step& s : steps) p = s.member ? key_path(p, s.key) : index_path(p, s.index);
  return p;
}

}  // namespace

std::string error_text(const description_error& e) {
  return e.path.empty() ? e.message : e.path + ": " + e.message;
}

description parse_description(const std::string& text) {
  json_refusals refusals;
  // A description nests a few levels deep; refusing far deeper nesting while reading keeps
  // the reader (and every walk over the document) off the end of its stack.
  refusals.too_deep = [] { refuse("", "the description nests more than 64 levels deep."); };
  refusals.repeated_member = [](const std::vector<json_step>& object_path, const std::string& k) {
    refuse(key_path(steps_path(object_path), k),
           "the member \"" + k + "\" is given twice in one object.");
  };
  refusals.not_json = [](const std::string& what) { refuse("", "not JSON: " + what); };
  refusals.number_too_large = [] {
    refuse("", "a number is too large to read (beyond the range of a double).");
  };
  return read_json_strict(text, 64, refusals);
}

namespace {

// ---- Command-typed: the structured form -----------------------------------------------------

// The symbol number a role name stands for, or -1.
int role_symbol(const std::string& name, uint8_t sub_cate) {
  const std::string n = folded(name);
  if (n == "one" || n == "logical_one" || n == "value_1") return 3;
  if (n == "zero" || n == "logical_zero" || n == "value_0") return 4;
  if (n == "toggle") return 5;
  const int top = sub_cate == 2 ? 15 : 3;
  for (int v = 2; v <= top; ++v)
    if (n == "value_" + std::to_string(v)) return v + 4;
  return -1;
}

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

struct cmd_described {
  cmd_layout layout;
  std::map<std::string, uint8_t> symbol_names;  // folded name -> number
  std::vector<std::string> symbol_paths;        // by number: where it was described
};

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
  if (!c.symbol_paths[size_t(number)].empty())
    refuse(path, "symbol " + num(number) + " is already described at " +
                     c.symbol_paths[size_t(number)] + ".");
  c.symbol_paths[size_t(number)] = path;
  const json& cycles = need(s, path, "cycles");
  const std::string cpath = key_path(path, "cycles");
  need_count(cycles, cpath, "cycles", 1, 255);
  if (c.layout.symbols.size() <= size_t(number)) c.layout.symbols.resize(size_t(number) + 1);
  for (size_t k = 0; k < cycles.size(); ++k)
    c.layout.symbols[size_t(number)].push_back(cycle_of(cycles[k], index_path(cpath, k)));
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
  if ((direct == nullptr) == (data == nullptr))
    refuse(path, "a frame item is either {\"direct\": SYMBOL} or {\"data\": {...}}.");
  if (direct != nullptr) {
    const std::string p = key_path(path, "direct");
    const uint8_t s = direct_symbol(c, *direct, p, symbols);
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
  if (bits % b != 0)
    refuse(bp, num(bits) + " bits is not a whole number of symbols of " + num(b) +
                   " bits (sub_cate " + num(c.layout.sub_cate) + ").");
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
  const uint8_t column =
      uint8_t(whole(need(*data, p, "column"), key_path(p, "column"), 1, 255, "a row column"));
  return cmd_data(bits, msb, column, invert);
}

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
  for (uint32_t k = 0; k < key_codes; ++k)
    if (key_paths[k].empty())
      refuse("/keys", "there is no row for key code " + num(k) + "; category " +
                          num(c.layout.remote_category) +
                          " needs one for each of its key codes 0 to " + num(key_codes - 1) + ".");
  c.layout.row_width = uint8_t(row_width < 0 ? 0 : row_width);
  for (size_t i = 0; i < c.layout.items.size(); ++i) {
    const cmd_layout_item& it = c.layout.items[i];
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

// ---- Air conditioners: the structured form --------------------------------------------------

const char* const FN_NAMES[] = {"power",      "mode",  "temp_up", "temp_down",
                                "wind_speed", "swing", "wind_fix"};

// The tag texts being written, and the member of the description that wrote each.
struct ac_texts {
  std::map<uint16_t, std::string> text;
  std::map<uint16_t, std::string> path;
  void put(uint16_t id, std::string value, const std::string& from) {
    const auto it = path.find(id);
    if (it != path.end())
      refuse(from, "tag " + num(id) + " is already written by " + it->second + ".");
    text[id] = std::move(value);
    path[id] = from;
  }
};

struct frame {
  uint32_t len = 0;  // bytes of the default code
};

// One pair edit [byte, value] (or {"byte", "value"}).
void pair_edit(const json& e, const std::string& path, const frame& f, std::vector<uint8_t>& out) {
  const json* pos = nullptr;
  const json* val = nullptr;
  std::string pp, vp;
  if (e.is_array() && e.size() == 2) {
    pos = &e[0];
    val = &e[1];
    pp = index_path(path, 0);
    vp = index_path(path, 1);
  } else if (e.is_object()) {
    only(e, path, {"byte", "value"});
    pos = &need(e, path, "byte");
    val = &need(e, path, "value");
    pp = key_path(path, "byte");
    vp = key_path(path, "value");
  } else {
    refuse(path, "a byte edit is [byte, value] (or {\"byte\", \"value\"}), not " + shown(e) + ".");
  }
  const int64_t p = whole(*pos, pp, 0, 255, "a frame byte");
  if (p >= int64_t(f.len))
    refuse(pp, "byte " + num(p) + " is outside the " + num(f.len) +
                   "-byte default code (bytes 0 to " + num(f.len - 1) + ").");
  out.push_back(uint8_t(p));
  out.push_back(byte_of(*val, vp, "a value"));
}

// One bit-field edit [start bit, end bit (exclusive), value] (or an object with those names).
void bit_edit(const json& e, const std::string& path, const frame& f, std::vector<uint8_t>& out) {
  const json* sv = nullptr;
  const json* ev = nullptr;
  const json* vv = nullptr;
  std::string sp, ep, vp;
  if (e.is_array() && e.size() == 3) {
    sv = &e[0];
    ev = &e[1];
    vv = &e[2];
    sp = index_path(path, 0);
    ep = index_path(path, 1);
    vp = index_path(path, 2);
  } else if (e.is_object()) {
    only(e, path, {"start_bit", "end_bit", "value"});
    sv = &need(e, path, "start_bit");
    ev = &need(e, path, "end_bit");
    vv = &need(e, path, "value");
    sp = key_path(path, "start_bit");
    ep = key_path(path, "end_bit");
    vp = key_path(path, "value");
  } else {
    refuse(path,
           "a bit-field edit is [start bit, end bit, value] (the end bit is one past the "
           "field), not " +
               shown(e) + ".");
  }
  const int64_t s = whole(*sv, sp, 0, 255, "a start bit");
  const int64_t end = whole(*ev, ep, 1, 255, "an end bit (one past the field's last bit)");
  if (end <= s)
    refuse(ep, "the end bit (" + num(end) +
                   ") is one past the field's last bit, so it lies above "
                   "the start bit (" +
                   num(s) + ").");
  const int64_t w = end - s;
  // A field of at most 8 bits lies in one byte or across two neighbouring ones.
  if (w > 8) refuse(ep, "the field is " + num(w) + " bits wide; a field holds at most 8 bits.");
  if (end > 8 * int64_t(f.len))
    refuse(ep, "bit " + num(end - 1) + " is outside the " + num(f.len) +
                   "-byte default code (bits 0 to " + num(8 * f.len - 1) + ").");
  const uint8_t v = byte_of(*vv, vp, "a value");
  if (w < 8 && v >> w != 0)
    refuse(vp, "the value " + num(v) + " does not fit the " + num(w) + "-bit field (0 to " +
                   num((1 << w) - 1) + ").");
  out.push_back(uint8_t(s));
  out.push_back(uint8_t(end));
  out.push_back(v);
}

// An edit list: pairs or bit fields. Its bytes fit one segment (255 bytes).
std::vector<uint8_t> edit_list(const json& v, const std::string& path, bool bits, const frame& f) {
  need_array(v, path, bits ? "a list of bit-field edits" : "a list of byte edits");
  std::vector<uint8_t> out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (bits) {
      bit_edit(v[i], index_path(path, i), f, out);
    } else {
      pair_edit(v[i], index_path(path, i), f, out);
    }
  }
  if (out.size() > 255)
    refuse(path, num(int64_t(v.size())) + " edits take " + num(int64_t(out.size())) +
                     " bytes; one value holds at most 255 (" +
                     (bits ? "85 bit fields" : "127 byte edits") + ").");
  return out;
}

// The value names of one setting, for the object form of its tables.
struct value_names {
  std::vector<std::string> names;  // by value
  bool numbers = true;             // "0", "1", ... are accepted as well
  std::string hint;                // what the keys are, when not the names and numbers
  std::string noun = "values";
};

// Edit lists per setting value: a list in value order, or an object keyed by value names.
std::vector<std::vector<uint8_t>> per_value(const json& v, const std::string& path, size_t count,
                                            const value_names& names, bool bits, const frame& f,
                                            const std::string& setting) {
  std::vector<std::vector<uint8_t>> out;
  if (v.is_array()) {
    if (v.size() > count)
      refuse(path, setting + " has " + num(int64_t(count)) + " " + names.noun + ", but " +
                       num(int64_t(v.size())) + " edit lists are given.");
    for (size_t i = 0; i < v.size(); ++i)
      out.push_back(edit_list(v[i], index_path(path, i), bits, f));
    return out;
  }
  if (!v.is_object())
    refuse(path, "the edits of " + setting +
                     " are a list (one entry per value, in value order) or "
                     "an object keyed by value, not " +
                     shown(v) + ".");
  std::vector<std::string> given(count);
  std::vector<std::vector<uint8_t>> lists(count);
  size_t used = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string p = key_path(path, it.key());
    if (it.key() == "note") {
      check_note(it.value(), p);
      continue;
    }
    int value = -1;
    for (size_t i = 0; i < names.names.size() && i < count; ++i)
      if (folded(it.key()) == folded(names.names[i])) value = int(i);
    if (value < 0 && names.numbers && all_digits(it.key()) && std::stoul(it.key()) < count)
      value = int(std::stoul(it.key()));
    if (value < 0) {
      std::string list = names.hint;
      if (list.empty()) {
        for (size_t i = 0; i < names.names.size() && i < count; ++i)
          list += (i ? ", " : "") + names.names[i];
        if (names.numbers) list += "; or 0 to " + num(int64_t(count - 1));
      }
      std::string why = "\"" + it.key() + "\" is not a value of ";
      why += setting;
      why += " (" + list + ").";
      refuse(p, why);
    }
    if (!given[size_t(value)].empty())
      refuse(p, "this value is already given at " + given[size_t(value)] + ".");
    given[size_t(value)] = p;
    lists[size_t(value)] = edit_list(it.value(), p, bits, f);
    used = std::max(used, size_t(value) + 1);
  }
  lists.resize(used);
  return lists;
}

// A table tag's text: one segment (length byte, then the edit bytes) per value.
std::string segments_text(const std::vector<std::vector<uint8_t>>& lists) {
  std::string out;
  for (const std::vector<uint8_t>& l : lists) out += hex2(uint32_t(l.size())) + hex_of(l, "");
  return out;
}

// A setting with a pair table and (but for power) a bit-field table: {"pairs": ..., "bits": ...}.
void setting(const json& v, const std::string& path, uint16_t pair_tag, uint16_t bit_tag,
             size_t count, const value_names& names, const frame& f,
             const std::string& setting_name, ac_texts& o) {
  need_object(v, path, setting_name);
  if (bit_tag == 0) {
    if (member(v, "bits") != nullptr)
      refuse(key_path(path, "bits"), setting_name +
                                         " has no bit-field table in the format: give "
                                         "its edits as byte pairs (\"pairs\").");
    only(v, path, {"pairs"});
  } else {
    only(v, path, {"pairs", "bits"});
  }
  if (member(v, "pairs") == nullptr && member(v, "bits") == nullptr)
    refuse(path, "give the edits of " + setting_name + " as \"pairs\"" +
                     (bit_tag != 0 ? " or \"bits\"" : "") + ".");
  if (const json* p = member(v, "pairs"))
    o.put(
        pair_tag,
        segments_text(per_value(*p, key_path(path, "pairs"), count, names, false, f, setting_name)),
        key_path(path, "pairs"));
  if (const json* b = member(v, "bits"))
    o.put(bit_tag,
          segments_text(per_value(*b, key_path(path, "bits"), count, names, true, f, setting_name)),
          key_path(path, "bits"));
}

// Temperature: {"delta": {"pairs"|"bits": edits}} adds steps per degree above 16;
// {"table": {"pairs"|"bits": per degree}} writes each degree's own edits.
void temperature(const json& v, const std::string& path, const frame& f, ac_texts& o) {
  need_object(v, path, "the temperature");
  only(v, path, {"delta", "table"});
  if (v.empty()) refuse(path, "give the temperature edits as \"delta\" or \"table\".");
  value_names degrees;
  for (int t = 16; t <= 30; ++t) degrees.names.push_back(std::to_string(t));
  degrees.numbers = false;
  degrees.hint = "16 to 30 degrees";
  std::string kind_path[2];  // where the pair and the bit-field table come from
  for (const char* form : {"delta", "table"}) {
    const json* part = member(v, form);
    if (part == nullptr) continue;
    const std::string fp = key_path(path, form);
    need_object(*part, fp, std::string("the ") + form + " form");
    only(*part, fp, {"pairs", "bits"});
    if (part->empty()) refuse(fp, "give its edits as \"pairs\" or \"bits\".");
    for (const char* kind : {"pairs", "bits"}) {
      const json* edits = member(*part, kind);
      if (edits == nullptr) continue;
      const bool bits = kind[0] == 'b';
      const std::string ep = key_path(fp, kind);
      if (!kind_path[bits].empty())
        refuse(ep, std::string("the temperature has one ") + (bits ? "bit-field" : "pair") +
                       " table; it is already given at " + kind_path[bits] + ".");
      kind_path[bits] = ep;
      const uint16_t tag = bits ? AC_TAG_TEMP_BITS : AC_TAG_TEMP;
      if (form[0] == 'd') {
        // One segment: the steps. A step of 0 writes nothing; the arithmetic wraps at 8 bits.
        o.put(tag, segments_text({edit_list(*edits, ep, bits, f)}), ep);
      } else {
        std::vector<std::vector<uint8_t>> lists =
            per_value(*edits, ep, 15, degrees, bits, f, "the temperature");
        // A single segment would be read as steps: an empty second one keeps the table form.
        if (lists.size() < 2) lists.resize(2);
        o.put(tag, segments_text(lists), ep);
      }
    }
  }
}

void swing(const json& v, const std::string& path, const frame& f, ac_texts& o) {
  need_object(v, path, "the swing");
  only(v, path, {"type", "positions", "pairs", "bits"});
  std::string type = "stepped";
  if (const json* t = member(v, "type"))
    type = folded(text_of(*t, key_path(path, "type"), "the swing type"));
  if (type == "none" || type == "single") {
    for (const char* m : {"positions", "pairs", "bits"})
      if (member(v, m) != nullptr)
        refuse(key_path(path, m),
               "a swing of type \"" + type +
                   "\" has no wind-direction tables: they are read for a stepped "
                   "swing only.");
    o.put(AC_TAG_SWING_INFO, type == "none" ? "0" : "1", key_path(path, "type"));
    return;
  }
  if (type != "stepped")
    refuse(key_path(path, "type"),
           "the swing type is \"stepped\" (a swing position and fixed "
           "ones), \"single\" or \"none\", not " +
               shown(*member(v, "type")) + ".");
  size_t positions = 2;  // without a swing info tag the tables have two entries
  if (const json* p = member(v, "positions")) {
    positions = size_t(whole(*p, key_path(path, "positions"), 2, 255,
                             "the number of wind-direction positions (the swing position and the "
                             "fixed ones)"));
    std::string list;
    for (size_t i = 0; i < positions; ++i) list += (i ? "," : "") + std::to_string(i);
    o.put(AC_TAG_SWING_INFO, list, key_path(path, "positions"));
  }
  value_names names;
  names.names.push_back("swing");
  names.hint = "swing, or 0 to " + num(int64_t(positions) - 1);
  names.noun = "positions";
  for (const char* kind : {"pairs", "bits"}) {
    const json* edits = member(v, kind);
    if (edits == nullptr) continue;
    const bool bits = kind[0] == 'b';
    const std::string ep = key_path(path, kind);
    o.put(bits ? AC_TAG_SWING_BITS : AC_TAG_SWING,
          segments_text(per_value(*edits, ep, positions, names, bits, f, "the wind direction")),
          ep);
  }
}

uint8_t checksum_type(const json& v, const std::string& path) {
  if (v.is_string()) {
    std::string n = folded(v.get<std::string>());
    if (n.rfind("ck_", 0) == 0) n = n.substr(3);
    for (uint8_t i = 0; i < 8; ++i)
      if (n == CHECKSUM_TYPE_NAMES[i]) return uint8_t(i + 1);
    refuse(path,
           "the checksum types are sum_bytes, sum_bytes_inv, sum_nibbles, sum_nibbles_inv, "
           "pick_nibbles_to_nibble, pick_nibbles_to_nibble_inv, pick_nibbles_to_byte and "
           "pick_nibbles_to_byte_inv (or 1 to 8), not " +
               shown(v) + ".");
  }
  return uint8_t(whole(v, path, 1, 8, "a checksum type"));
}

std::string checksum_rule(const json& r, const std::string& path, const frame& f) {
  need_object(r, path, "a checksum rule");
  const uint8_t type = checksum_type(need(r, path, "type"), key_path(path, "type"));
  std::vector<uint8_t> b;
  if (type <= 4) {
    only(r, path, {"type", "start", "end", "target", "addend"});
    const int64_t start =
        whole(need(r, path, "start"), key_path(path, "start"), 0, 255, "the first byte summed");
    const int64_t end = whole(need(r, path, "end"), key_path(path, "end"), 0, 255,
                              "the end of the summed bytes (one past the last)");
    const int64_t target =
        whole(need(r, path, "target"), key_path(path, "target"), 0, 255, "the target byte");
    if (end <= start)
      refuse(key_path(path, "end"), "the summed bytes end (byte " + num(end) +
                                        ", exclusive) before they start (byte " + num(start) +
                                        ").");
    if (end > int64_t(f.len))
      refuse(key_path(path, "end"), "the summed bytes run to byte " + num(end - 1) +
                                        ", outside the " + num(f.len) + "-byte default code.");
    if (target >= int64_t(f.len))
      refuse(key_path(path, "target"),
             "byte " + num(target) + " is outside the " + num(f.len) + "-byte default code.");
    uint8_t addend = 0;
    if (const json* a = member(r, "addend"))
      addend = byte_of(*a, key_path(path, "addend"), "the addend");
    b = {0, type, uint8_t(start), uint8_t(end), uint8_t(target)};
    if (addend != 0) b.push_back(addend);  // without an addend byte the addend is 0
  } else {
    only(r, path, {"type", "target", "target_nibble", "addend", "nibbles"});
    const json* t = member(r, "target");
    std::string tp = key_path(path, "target");
    if (const json* tn = member(r, "target_nibble")) {
      if (t != nullptr) refuse(key_path(path, "target_nibble"), "give the target once.");
      t = tn;
      tp = key_path(path, "target_nibble");
    }
    if (t == nullptr) refuse(path, "the member \"target\" (a half-byte index) is missing.");
    const int64_t halves = 2 * int64_t(f.len);
    const int64_t target = whole(*t, tp, 0, 255, "the target half byte");
    if (target >= halves)
      refuse(tp, "half byte " + num(target) + " is outside the " + num(f.len) +
                     "-byte default code (half bytes 0 to " + num(halves - 1) + ").");
    uint8_t addend = 0;
    if (const json* a = member(r, "addend"))
      addend = byte_of(*a, key_path(path, "addend"), "the addend");
    const json& nib = need(r, path, "nibbles");
    const std::string np = key_path(path, "nibbles");
    need_count(nib, np, "half bytes", 1, 123);
    b = {0, type, uint8_t(target), addend};
    for (size_t i = 0; i < nib.size(); ++i) {
      const int64_t q = whole(nib[i], index_path(np, i), 0, 255, "a half-byte index");
      if (q >= halves)
        refuse(index_path(np, i),
               "half byte " + num(q) + " is outside the " + num(f.len) + "-byte default code.");
      b.push_back(uint8_t(q));
    }
  }
  b[0] = uint8_t(b.size() - 1);
  return hex_of(b, "");
}

// A key function by name ("power", "temp_up", "temp-up", ...) or id 1 to 7.
uint8_t function_of(const json& v, const std::string& path) {
  if (v.is_string()) {
    const std::string n = folded(v.get<std::string>());
    for (uint8_t i = 0; i < 7; ++i)
      if (n == FN_NAMES[i]) return uint8_t(i + 1);
    if (all_digits(n) && std::stoul(n) >= 1 && std::stoul(n) <= 7) return uint8_t(std::stoul(n));
    refuse(path,
           "the key functions are power, mode, temp_up, temp_down, wind_speed, swing and "
           "wind_fix (or 1 to 7), not " +
               shown(v) + ".");
  }
  return uint8_t(whole(v, path, 1, 7, "a key function id"));
}

// Function codes: {fn: edits} (byte pairs), or {"pairs": {fn: edits}, "bits": {fn: edits}}.
void function_codes(const json& v, const std::string& path, const frame& f, ac_texts& o) {
  need_object(v, path, "the function codes");
  const bool split = member(v, "pairs") != nullptr || member(v, "bits") != nullptr;
  struct part {
    const json* table;
    std::string path;
    bool bits;
  };
  std::vector<part> parts;
  if (split) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it.key() != "pairs" && it.key() != "bits" && it.key() != "note")
        refuse(key_path(path, it.key()),
               "give every function code under \"pairs\" or \"bits\", or all of them without "
               "those two; not both ways.");
    if (const json* p = member(v, "pairs")) parts.push_back({p, key_path(path, "pairs"), false});
    if (const json* b = member(v, "bits")) parts.push_back({b, key_path(path, "bits"), true});
  } else {
    parts.push_back({&v, path, false});
  }
  for (const part& p : parts) {
    need_object(*p.table, p.path, "the function codes");
    std::vector<std::string> given(8);
    std::vector<std::vector<uint8_t>> codes(8);
    for (auto it = p.table->begin(); it != p.table->end(); ++it) {
      const std::string kp = key_path(p.path, it.key());
      if (it.key() == "note") {
        check_note(it.value(), kp);
        continue;
      }
      const uint8_t fn = function_of(json(it.key()), kp);
      if (!given[fn].empty())
        refuse(kp, "this function's code is already given at " + given[fn] + ".");
      given[fn] = kp;
      codes[fn] = edit_list(it.value(), kp, p.bits, f);
      if (codes[fn].size() > 254) refuse(kp, "a function code holds at most 254 edit bytes.");
    }
    std::string text;
    for (uint8_t fn = 1; fn <= 7; ++fn) {
      if (given[fn].empty()) continue;
      text += hex2(uint32_t(codes[fn].size() + 1)) + hex2(fn) + hex_of(codes[fn], "");
    }
    if (!text.empty())
      o.put(p.bits ? AC_TAG_FUNCTION_CODE_BITS : AC_TAG_FUNCTION_CODE, text, p.path);
  }
}

void solo(const json& v, const std::string& path, ac_texts& o) {
  need_count(v, path, "solo functions", 0, 7);
  std::vector<uint8_t> b = {uint8_t(v.size())};
  for (size_t i = 0; i < v.size(); ++i) {
    const uint8_t fn = function_of(v[i], index_path(path, i));
    if (std::find(b.begin() + 1, b.end(), fn) != b.end())
      refuse(index_path(path, i),
             std::string("the function ") + FN_NAMES[fn - 1] + " is listed twice.");
    b.push_back(fn);
  }
  if (!v.empty()) o.put(AC_TAG_SOLO_FUNCTION, hex_of(b, ""), path);
}

std::string mode_limit(const json& v, const std::string& path) {
  if (v.is_string()) {
    const std::string s = folded(v.get<std::string>());
    if (s == "disabled" || s == "na") return "NA";
    refuse(path,
           "a mode's limits are an object, or \"disabled\" for a mode the remote does not "
           "have, not " +
               shown(v) + ".");
  }
  need_object(v, path, "a mode's limits");
  only(v, path,
       {"enabled", "speed_fixed", "temp_fixed", "banned_speeds", "banned_temps_c",
        "banned_degrees"});
  if (const json* e = member(v, "enabled")) {
    if (!flag_of(*e, key_path(path, "enabled"), "enabled")) {
      for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key() != "enabled" && it.key() != "note")
          refuse(key_path(path, it.key()),
                 "a disabled mode has no other limits (the format "
                 "reads nothing after \"NA\").");
      return "NA";
    }
  }
  std::vector<std::string> items;
  bool fixed_speed = false, fixed_temp = false;
  if (const json* s = member(v, "speed_fixed"))
    fixed_speed = flag_of(*s, key_path(path, "speed_fixed"), "speed_fixed");
  if (const json* t = member(v, "temp_fixed"))
    fixed_temp = flag_of(*t, key_path(path, "temp_fixed"), "temp_fixed");
  if (fixed_speed) items.push_back("S");
  if (fixed_temp) items.push_back("T");
  if (const json* bs = member(v, "banned_speeds")) {
    const std::string p = key_path(path, "banned_speeds");
    need_count(*bs, p, "banned wind speeds", 1, 4);
    std::string list;
    std::set<int64_t> seen;
    for (size_t i = 0; i < bs->size(); ++i) {
      const json& x = (*bs)[i];
      int64_t speed = -1;
      if (x.is_string()) {
        for (int k = 0; k < 4; ++k)
          if (folded(x.get<std::string>()) == FAN_NAMES[k]) speed = k;
        if (speed < 0)
          refuse(
              index_path(p, i),
              "the wind speeds are auto, low, medium and high (or 0 to 3), not " + shown(x) + ".");
      } else {
        speed = whole(x, index_path(p, i), 0, 3, "a wind speed");
      }
      if (!seen.insert(speed).second) refuse(index_path(p, i), "this wind speed is listed twice.");
      list += (i ? "," : "") + num(speed);
    }
    items.push_back("S&" + list);
  }
  const json* bt = member(v, "banned_temps_c");
  std::string tp = key_path(path, "banned_temps_c");
  if (const json* alias = member(v, "banned_degrees")) {
    if (bt != nullptr)
      refuse(key_path(path, "banned_degrees"), "give the banned temperatures once.");
    bt = alias;
    tp = key_path(path, "banned_degrees");
  }
  if (bt != nullptr) {
    need_count(*bt, tp, "banned temperatures", 1, 15);
    std::string list;
    std::set<int64_t> seen;
    for (size_t i = 0; i < bt->size(); ++i) {
      const int64_t t = whole((*bt)[i], index_path(tp, i), 16, 30, "a temperature in degrees");
      if (!seen.insert(t).second) refuse(index_path(tp, i), "this temperature is listed twice.");
      list += (i ? "," : "") + num(t);
    }
    items.push_back("T&" + list);
  }
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? "|" : "") + items[i];
  return text;  // empty: no limits, no tag
}

void mode_limits(const json& v, const std::string& path, ac_texts& o) {
  need_object(v, path, "the mode limits");
  std::vector<std::string> given(5);
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string p = key_path(path, it.key());
    if (it.key() == "note") {
      check_note(it.value(), p);
      continue;
    }
    int mode = -1;
    for (int m = 0; m < 5; ++m)
      if (folded(it.key()) == MODE_NAMES[m]) mode = m;
    if (mode < 0 && all_digits(it.key()) && std::stoul(it.key()) < 5)
      mode = int(std::stoul(it.key()));
    if (mode < 0)
      refuse(p,
             "the modes are cool, heat, auto, fan and dry (or 0 to 4), not \"" + it.key() + "\".");
    if (!given[size_t(mode)].empty())
      refuse(p, "this mode is already given at " + given[size_t(mode)] + ".");
    given[size_t(mode)] = p;
    const std::string text = mode_limit(it.value(), p);
    if (!text.empty()) o.put(uint16_t(AC_TAG_MODE_LIMIT_0 + mode), text, p);
  }
}

void timing(const json& t, const std::string& path, const frame& f, ac_texts& o) {
  need_object(t, path, "the timing");
  only(t, path,
       {"lead_in", "zero", "one", "bit_order", "end_mark", "repeat", "delay_codes", "bit_counts"});
  if (const json* l = member(t, "lead_in")) {
    const std::string p = key_path(path, "lead_in");
    need_count(*l, p, "lead-in durations", 1, 16);
    std::string text;
    for (size_t i = 0; i < l->size(); ++i)
      text += (i ? "," : "") + num(duration_of((*l)[i], index_path(p, i)));
    o.put(AC_TAG_BOOT_CODE, text, p);
  }
  for (const char* bit : {"zero", "one"}) {
    const std::string p = key_path(path, bit);
    const json& v = need(t, path, bit);
    uint16_t mark = 0, space = 0;
    if (v.is_array() && v.size() == 2) {
      mark = duration_of(v[0], index_path(p, 0));
      space = duration_of(v[1], index_path(p, 1));
    } else if (v.is_object()) {
      only(v, p, {"mark", "space"});
      mark = duration_of(need(v, p, "mark"), key_path(p, "mark"));
      space = duration_of(need(v, p, "space"), key_path(p, "space"));
    } else {
      refuse(p, std::string("a ") + bit + " bit is [mark, space] (or {\"mark\", \"space\"}), not " +
                    shown(v) + ".");
    }
    o.put(bit[0] == 'z' ? AC_TAG_ZERO : AC_TAG_ONE, num(mark) + "," + num(space), p);
  }
  if (const json* b = member(t, "bit_order")) {
    const std::string p = key_path(path, "bit_order");
    const std::string s = folded(text_of(*b, p, "the bit order"));
    if (s == "msb" || s == "msb_first") {
      o.put(AC_TAG_BIT_ORDER, "0", p);
    } else if (s == "lsb" || s == "lsb_first") {
      o.put(AC_TAG_BIT_ORDER, "1", p);
    } else {
      refuse(p, "the bit order is \"msb\" (most significant bit first) or \"lsb\", not " +
                    shown(*b) + ".");
    }
  }
  if (const json* e = member(t, "end_mark"))
    o.put(AC_TAG_END_MARK, flag_of(*e, key_path(path, "end_mark"), "end_mark") ? "0" : "1",
          key_path(path, "end_mark"));
  if (const json* r = member(t, "repeat"))
    o.put(
        AC_TAG_REPEAT,
        num(whole(*r, key_path(path, "repeat"), 1, 0xFFFF, "the number of times a press is sent")),
        key_path(path, "repeat"));
  if (const json* dc = member(t, "delay_codes")) {
    const std::string p = key_path(path, "delay_codes");
    need_count(*dc, p, "delay codes", 1, 16);
    std::string text;
    std::string end_at;
    for (size_t i = 0; i < dc->size(); ++i) {
      const std::string ip = index_path(p, i);
      const json& d = (*dc)[i];
      need_object(d, ip, "a delay code");
      only(d, ip, {"after", "durations"});
      const json& after = need(d, ip, "after");
      const std::string ap = key_path(ip, "after");
      int64_t pos = 0;
      if (after.is_string()) {
        if (folded(after.get<std::string>()) != "end")
          refuse(ap, "a delay code comes after a frame byte (0 to " + num(f.len - 1) +
                         ") or after the end mark (\"end\" or -1), not " + shown(after) + ".");
        pos = -1;
      } else {
        pos = whole(after, ap, -1, 254,
                    "the frame byte a delay code follows (-1: after the end mark)");
        if (pos >= int64_t(f.len))
          refuse(ap, "byte " + num(pos) + " is not a byte of the " + num(f.len) +
                         "-byte default code (bytes 0 to " + num(f.len - 1) +
                         "); a delay code follows one of them, or the end mark (\"end\").");
      }
      if (pos == -1) {
        if (!end_at.empty())
          refuse(ap, "only one delay code can follow the end mark (the later one would replace " +
                         end_at + ").");
        end_at = ip;
      }
      const json& ds = need(d, ip, "durations");
      const std::string dp = key_path(ip, "durations");
      need_count(ds, dp, "durations", 1, 8);
      std::string seg = num(pos) + "&";
      for (size_t k = 0; k < ds.size(); ++k)
        seg.append(k ? "," : "").append(num(duration_of(ds[k], index_path(dp, k))));
      text += (i ? "|" : "") + seg;
    }
    o.put(AC_TAG_DELAY_CODE, text, p);
  }
  if (const json* bc = member(t, "bit_counts")) {
    const std::string p = key_path(path, "bit_counts");
    need_count(*bc, p, "bit counts", 1, 16);
    std::string text;
    int64_t last = -1;
    for (size_t i = 0; i < bc->size(); ++i) {
      const std::string ip = index_path(p, i);
      const json& b = (*bc)[i];
      need_object(b, ip, "a bit count");
      only(b, ip, {"byte", "bits"});
      const json& at = need(b, ip, "byte");
      const std::string ap = key_path(ip, "byte");
      int64_t pos = 0;
      bool last_byte = false;
      if (at.is_string()) {
        if (folded(at.get<std::string>()) != "last")
          refuse(ap, "a bit count names a frame byte (0 to " + num(f.len - 1) +
                         ") or the last one (\"last\" or -1), not " + shown(at) + ".");
        last_byte = true;
      } else {
        pos = whole(at, ap, -1, 254, "a frame byte (-1: the last one)");
        if (pos >= int64_t(f.len))
          refuse(ap, "byte " + num(pos) + " is not a byte of the " + num(f.len) +
                         "-byte default code (bytes 0 to " + num(f.len - 1) + ").");
        last_byte = pos == -1;
      }
      const int64_t resolved = last_byte ? int64_t(f.len) - 1 : pos;
      if (resolved <= last)
        refuse(ap, "the bit counts are in ascending order of byte; byte " + num(resolved) +
                       " comes after byte " + num(last) + ".");
      last = resolved;
      const int64_t bits = whole(need(b, ip, "bits"), key_path(ip, "bits"), 0, 16, "a bit count");
      text += (i ? "|" : "") + std::string(last_byte ? "-1" : num(pos)) + "&" + num(bits);
    }
    o.put(AC_TAG_BIT_NUM, text, p);
  }
}

// The tag a raw_tags key names: its id, its short name or its AC_TAG_ name.
uint16_t raw_tag_id(const std::string& key, const std::string& path) {
  for (const ac_tag_name& t : AC_TAG_NAMES) {
    if (key == std::to_string(t.id) || folded(key) == t.short_name) return t.id;
    std::string upper = "ac_tag_" + std::string(t.short_name);
    if (folded(key) == upper) return t.id;
  }
  refuse(path, "\"" + key +
                   "\" names no tag (give its id, e.g. \"23\", or its name, e.g. "
                   "\"temp\" or \"AC_TAG_TEMP\").");
}

// Places texts into the container: the count byte 29, the 29 offsets in directory order (0xFFFF
// absent), the values back to back in that order.
std::vector<uint8_t> container(const ac_texts& o) {
  std::vector<uint8_t> out(59, 0);
  out[0] = 29;
  std::string area;
  for (size_t i = 0; i < 29; ++i) {
    uint16_t offset = 0xFFFF;
    const auto it = o.text.find(AC_TAG_NAMES[i].id);
    if (it != o.text.end()) {
      if (area.size() >= 0xFFFF)
        refuse("", "the tag values do not fit the 16-bit offsets of the directory.");
      offset = uint16_t(area.size());
      area += it->second;
    }
    out[1 + 2 * i] = uint8_t(offset & 0xFF);
    out[2 + 2 * i] = uint8_t(offset >> 8);
  }
  if (out.size() + area.size() > 0xFFFF)
    refuse("", "the binary would be " + num(int64_t(out.size() + area.size())) +
                   " bytes; a binary holds at most 65535.");
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

compiled_binary compile_ac(const json& d) {
  only(d, "",
       {"kind", "category", "timing", "default_code", "power", "temperature", "mode", "wind_speed",
        "swing", "checksums", "function_codes", "solo", "mode_limits", "spare_number", "raw_tags",
        "card", "$schema"});
  if (const json* cat = member(d, "category"))
    (void)whole(*cat, "/category", 1, 1, "the category of an air conditioner");
  ac_texts o;
  frame f;
  const std::vector<uint8_t> code =
      bytes_of(need(d, "", "default_code"), "/default_code", "the default code");
  if (code.empty() || code.size() > 255)
    refuse("/default_code",
           "the default code holds 1 to 255 bytes, not " + num(int64_t(code.size())) + ".");
  f.len = uint32_t(code.size());
  o.put(AC_TAG_DEFAULT_CODE, hex2(uint32_t(code.size())) + hex_of(code, ""), "/default_code");

  timing(need(d, "", "timing"), "/timing", f, o);
  if (const json* s = member(d, "spare_number"))
    o.put(AC_TAG_SPARE_NUMBER, num(whole(*s, "/spare_number", 0, 0xFFFF, "the spare number")),
          "/spare_number");
  value_names power_names{{POWER_NAMES, POWER_NAMES + 2}, true, "", "values"};
  value_names mode_names{{MODE_NAMES, MODE_NAMES + 5}, true, "", "values"};
  value_names speed_names{{FAN_NAMES, FAN_NAMES + 4}, true, "", "values"};
  if (const json* v = member(d, "power"))
    setting(*v, "/power", AC_TAG_POWER, 0, 2, power_names, f, "power", o);
  if (const json* v = member(d, "mode"))
    setting(*v, "/mode", AC_TAG_MODE, AC_TAG_MODE_BITS, 5, mode_names, f, "the mode", o);
  if (const json* v = member(d, "wind_speed"))
    setting(*v, "/wind_speed", AC_TAG_WIND_SPEED, AC_TAG_WIND_SPEED_BITS, 4, speed_names, f,
            "the wind speed", o);
  if (const json* v = member(d, "temperature")) temperature(*v, "/temperature", f, o);
  if (const json* v = member(d, "swing")) swing(*v, "/swing", f, o);
  if (const json* v = member(d, "checksums")) {
    need_count(*v, "/checksums", "checksum rules", 1, 64);
    std::string text;
    for (size_t i = 0; i < v->size(); ++i)
      text += (i ? "|" : "") + checksum_rule((*v)[i], index_path("/checksums", i), f);
    if (text.size() > 255)
      refuse("/checksums", "the checksum rules take " + num(int64_t(text.size())) +
                               " characters; the tag holds at most 255.");
    o.put(AC_TAG_CHECKSUM, text, "/checksums");
  }
  if (const json* v = member(d, "function_codes")) function_codes(*v, "/function_codes", f, o);
  if (const json* v = member(d, "solo")) solo(*v, "/solo", o);
  if (const json* v = member(d, "mode_limits")) mode_limits(*v, "/mode_limits", o);
  if (const json* raw = member(d, "raw_tags")) {
    need_object(*raw, "/raw_tags", "raw_tags");
    for (auto it = raw->begin(); it != raw->end(); ++it) {
      const std::string p = key_path("/raw_tags", it.key());
      if (it.key() == "note") {
        check_note(it.value(), p);
        continue;
      }
      const uint16_t id = raw_tag_id(it.key(), p);
      const std::string text = text_of(it.value(), p, "a tag's text");
      if (text.empty()) refuse(p, "an empty text is an absent tag; leave the tag out.");
      o.put(id, text, p);
    }
  }
  compiled_binary out;
  out.status_typed = true;
  out.category = REMOTE_CATEGORY_AC;
  out.bytes = container(o);
  // The member behind a finding of the tool's reader, for the message.
  const model m = read_model(out.bytes, REMOTE_CATEGORY_AC, 1);
  if (!m.findings.empty()) {
    const finding& fd = m.findings.front();
    const auto it = o.path.find(fd.tag);
    // A finding of no tag is about the press as a whole, whose length the timing sets.
    refuse(it != o.path.end() ? it->second
           : fd.tag == 0      ? "/timing"
                              : "",
           "the binary would fall outside the format: " + fd.message);
  }
  return out;
}

// ---- Inspect reports: every byte back in its place -------------------------------------------

// The bytes of a binary as the report places them; a byte placed twice must agree, and none may
// stay unknown.
struct image {
  std::vector<int> bytes;     // -1: not placed
  std::vector<uint32_t> who;  // index into paths
  std::vector<std::string> paths;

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
  if (const json* h = member(obj, hex_key.c_str()))
    return bytes_of(*h, key_path(path, hex_key), "a text's bytes");
  const std::string s = text_of(need(obj, path, key), key_path(path, key), "a text");
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool is_null_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  return v == nullptr || v->is_null();
}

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
      img.put_all(cycles_start + 5u * total8 + 5u * k,
                  {order, uint8_t(mark & 0xFF), uint8_t(mark >> 8), uint8_t(space & 0xFF),
                   uint8_t(space >> 8)},
                  kp);
    }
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
    if (offset == 0xFFFF) continue;
    img.put_all(59u + offset, report_text(t, tp, "text"), tp + "/text");
  }
  out.bytes = img.finish(d);
  return out;
}

// A compiled structured binary must load in the decoder.
void check_decoder_loads(const compiled_binary& b) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) refuse("", "out of memory");
  const uint8_t r =
      tolvane_open_binary(ctx, b.category, b.sub_cate, b.bytes.data(), uint16_t(b.bytes.size()));
  tolvane_ctx_free(ctx);
  if (r != 0) refuse("", "the decoder refuses the compiled binary.");
}

}  // namespace

// The remote card of a description's "card" member: the card's own members but the category
// and sub_cate, which the description gives.
remote_card card_of(const json& c, const compiled_binary& b) {
  need_object(c, "/card", "the card");
  for (const char* settled : {"category", "sub_cate"}) {
    if (c.contains(settled))
      refuse(std::string("/card/") + settled,
             std::string("the card's ") + settled + " is the description's own; leave it out.");
  }
  remote_card card;
  try {
    card = card_from_json(c, "card", true);  // a note is for the description's reader
    card.category = b.category;
    if (!b.status_typed) card.sub_cate = b.sub_cate;
    check_card(card, "card");
  } catch (const failure& f) {
    const std::string prefix = "card: ";
    refuse("/card",
           (f.message.rfind(prefix, 0) == 0 ? f.message.substr(prefix.size()) : f.message) + ".");
  }
  return card;
}

compiled_binary compile_description(const description& d) {
  if (!d.is_object()) refuse("", "a description is a JSON object, not " + shown(d) + ".");
  const std::string kind = text_of(need(d, "", "kind"), "/kind", "the kind");
  compiled_binary out;
  if (kind == "command") {
    out = compile_command(d);
  } else if (kind == "ac") {
    out = compile_ac(d);
  } else if (kind == "command-typed") {
    return compile_command_report(d);
  } else if (kind == "status-typed") {
    return compile_status_report(d);
  } else {
    refuse("/kind",
           "the kind is \"command\" or \"ac\" (or \"command-typed\" or \"status-typed\" "
           "in a tolvane inspect --json report), not " +
               shown(d["kind"]) + ".");
  }
  if (out.status_typed) {
    check_decoder_loads(out);
  } else {
    const model m = read_model(out.bytes, out.category, out.sub_cate);
    if (!m.findings.empty())
      refuse("", "the binary would fall outside the format: " + m.findings.front().message);
    check_decoder_loads(out);
  }
  if (const json* c = member(d, "card")) out.card = card_of(*c, out);
  return out;
}

}  // namespace cli
