// The tolvane tool: the inspect subcommand. Shows everything a binary holds (from the model, which
// reads the bytes itself), the places where it falls outside its format, whether the decoder
// loads it and what a few key presses give; --check is the same report cut to the findings, as a
// lint over many files.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "model/model.h"
#include "support/failure.h"
#include "support/hex.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

bool printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}
// Text from a binary, quoted, with bytes that are not printable ASCII as \xNN.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      out += char(c);
    } else {
      out += "\\x" + hex2(c);
    }
  }
  return out + "\"";
}
// Text from a binary as JSON: the text itself, and its bytes in hex when it is not printable
// ASCII (so that nothing is lost to the UTF-8 of a JSON string).
void put_text(json& j, const char* key, const std::string& s) {
  j[key] = s;
  if (!printable(s))
    j[std::string(key) + "_hex"] = hex_of(std::vector<uint8_t>(s.begin(), s.end()), "");
}
std::string at(uint32_t offset) { return offset == no_offset ? "" : "@" + std::to_string(offset); }

// ---- What the decoder makes of the binary ---------------------------------------------------

struct press {
  uint8_t key_code;
  uint16_t count;
};
struct decoder_report {
  bool loads = false;
  std::vector<press> presses;
};

// The AC key codes a press is tried with, and the state they carry (everything at index 0:
// power on, cool, 16 degrees, automatic wind speed).
constexpr uint8_t AC_PRESS_KEYS[] = {AC_KEY_POWER,     AC_KEY_MODE,       AC_KEY_TEMP_UP,
                                     AC_KEY_TEMP_DOWN, AC_KEY_WIND_SPEED, AC_KEY_SWING,
                                     AC_KEY_WIND_FIX};

// Opens the binary with the public API in a context of its own (silent unless verbose).
decoder_report run_decoder(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate,
                           bool verbose) {
  decoder_report r;
  context c(verbose);
  if (c.ctx == nullptr || bytes.size() > 0xFFFF) return r;
  r.loads = tolvane_open_binary(c.ctx, category, sub_cate, bytes.empty() ? nullptr : bytes.data(),
                                uint16_t(bytes.size())) == 0;
  if (!r.loads) return r;
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  ac_status st{};
  if (category == REMOTE_CATEGORY_AC) {
    for (uint8_t k : AC_PRESS_KEYS)
      r.presses.push_back(press{k, tolvane_decode(c.ctx, k, ir.data(), &st)});
  } else {
    const uint8_t keys = dec_key_code_max(category);
    for (uint8_t k = 0; k < keys; ++k)
      r.presses.push_back(press{k, tolvane_decode(c.ctx, k, ir.data(), nullptr)});
  }
  return r;
}

// ---- The whole report for one file ----------------------------------------------------------

struct report {
  std::string path;
  model m;
  decoder_report dec;
  std::vector<finding> findings;  // the model's, and the decoder's refusal
};

report make_report(const std::string& path, const loaded_file& f, bool verbose) {
  report r{path, read_model(f.bytes, f.category, f.sub_cate), {}, {}};
  r.dec = run_decoder(f.bytes, f.category, f.sub_cate, verbose);
  r.findings = r.m.findings;
  if (!r.dec.loads)
    r.findings.push_back(finding{no_offset, 0, "decoder-refuses",
                                 "the decoder refuses to load the binary (--verbose tells why)."});
  return r;
}

// ---- Names ----------------------------------------------------------------------------------

const char* order_name(uint8_t order) {
  return order == 0 ? "mark first" : order == 1 ? "space first" : "sends nothing";
}
const char* tag_table_setting(uint16_t id) {
  switch (id) {
    case AC_TAG_POWER:
      return "power";
    case AC_TAG_TEMP:
    case AC_TAG_TEMP_BITS:
      return "temperature";
    case AC_TAG_MODE:
    case AC_TAG_MODE_BITS:
      return "mode";
    case AC_TAG_WIND_SPEED:
    case AC_TAG_WIND_SPEED_BITS:
      return "wind speed";
    case AC_TAG_SWING:
    case AC_TAG_SWING_BITS:
      return "wind direction";
    default:
      return "";
  }
}
std::string value_label(uint16_t id, uint32_t v) {
  if (id == AC_TAG_TEMP || id == AC_TAG_TEMP_BITS) return std::to_string(v + 16) + " degrees";
  if (id == AC_TAG_SWING || id == AC_TAG_SWING_BITS)
    return std::to_string(v) + (v == 0 ? " swing" : " fixed");
  const char* n = setting_value_name(id, v);
  return std::to_string(v) + (*n != 0 ? std::string(" ") + n : std::string());
}
const char* mode_name(uint32_t m) {
  static const char* const names[] = {"cool", "heat", "auto", "fan", "dry"};
  return m < 5 ? names[m] : "";
}

// Edits of one list as readable text.
std::string edits_text(const std::vector<uint8_t>& d, bool triples, bool delta) {
  std::string out;
  const size_t step = triples ? 3 : 2;
  for (size_t k = 0; k + step <= d.size(); k += step) {
    if (!out.empty()) out += ", ";
    const char* op = delta ? " += " : " = ";
    if (triples) {
      const uint32_t s = d[k], e = d[k + 1];
      out += "bits " + std::to_string(s) + "-" + std::to_string(e == 0 ? 0 : e - 1) + op +
             std::to_string(d[k + 2]);
    } else {
      out += "byte " + std::to_string(d[k]) + op + "0x" + hex2(d[k + 1]);
    }
  }
  const size_t rest = d.size() % step;
  if (rest != 0) {
    if (!out.empty()) out += ", ";
    out +=
        "incomplete edit " + hex_of(std::vector<uint8_t>(d.end() - std::ptrdiff_t(rest), d.end()));
  }
  return out.empty() ? "no edits" : out;
}

json edits_json(const std::vector<uint8_t>& d, bool triples) {
  json a = json::array();
  const size_t step = triples ? 3 : 2;
  for (size_t k = 0; k + step <= d.size(); k += step) {
    if (triples) {
      a.push_back({{"start_bit", d[k]}, {"end_bit", d[k + 1]}, {"value", d[k + 2]}});
    } else {
      a.push_back({{"byte", d[k]}, {"value", d[k + 1]}});
    }
  }
  return a;
}

// ---- Text form ------------------------------------------------------------------------------

void print_cmd_text(const cmd_model& c, bool loads) {
  std::printf("header (0..19): %s\n",
              quoted(std::string(c.header.begin(), c.header.end())).c_str());
  std::printf("symbols: %u (cycle counts at 20..%u), %u bit%s per symbol, %u cycles in all\n",
              c.symbol_count, 19u + c.symbol_count, c.bits_per_symbol,
              c.bits_per_symbol == 1 ? "" : "s", c.cycle_total);
  for (const cmd_symbol& s : c.symbols) {
    std::string role = symbol_role_name(s.role);
    if (s.role == symbol_role::value) role += " " + std::to_string(s.symbol_value);
    std::printf("  symbol %-2u %-15s %u cycle%s\n", s.number, role.c_str(), s.count,
                s.count == 1 ? "" : "s");
    for (const cmd_cycle& cy : s.cycles)
      std::printf("      @%-4u order %u (%s), mark %u, space %u\n", cy.offset, cy.order,
                  order_name(cy.order), cy.mark, cy.space);
  }
  if (c.item_count_offset == no_offset) return;
  std::printf("frame items: %u (count at %u)\n", c.item_count, c.item_count_offset);
  for (size_t i = 0; i < c.items.size(); ++i) {
    const cmd_frame_item& it = c.items[i];
    if (it.direct()) {
      std::printf("  item %-2zu @%-4u direct: symbol %u\n", i, it.offset, it.index);
    } else {
      const char* dir = it.bit_direction == 0   ? "least significant bit first"
                        : it.bit_direction == 1 ? "most significant bit first"
                                                : "no bits (unknown direction)";
      std::printf("  item %-2zu @%-4u data: %u bits of column %u, %s, %s\n", i, it.offset,
                  it.bit_count, it.index, dir, it.invert == 1 ? "inverted" : "as is");
    }
  }
  if (c.magic_offset == no_offset) return;
  std::printf("magic @%u: %s\n", c.magic_offset, quoted(c.magic).c_str());
  if (c.row_width_offset == no_offset) return;
  std::printf("row width @%u: %u\n", c.row_width_offset, c.row_width);
  std::printf("key rows from @%u (%zu, the category has %u key codes):\n", c.rows_offset,
              c.rows.size(), c.key_code_max);
  for (const cmd_key_row& r : c.rows)
    std::printf("  key %-3u @%-5u %s\n", r.key_code, r.offset, hex_of(r.bytes).c_str());
  if (!c.trailing.empty()) std::printf("bytes after the rows: %s\n", hex_of(c.trailing).c_str());
  if (loads)  // the library counts the presses of what it loads
    std::printf("longest key press: %u durations (key code %u)\n", c.longest_press,
                c.longest_press_key);
}

void print_table_text(uint16_t id, const ac_setting_table& t) {
  const bool temp = id == AC_TAG_TEMP || id == AC_TAG_TEMP_BITS;
  if (temp && t.form == 0 && !t.entries.empty()) {
    std::printf("      delta form, per degree above 16: %s\n",
                edits_text(t.entries[0].data, t.triples, true).c_str());
    return;
  }
  if (temp) std::printf("      table form\n");
  for (size_t i = 0; i < t.entries.size(); ++i)
    std::printf("      %-16s %s\n", (value_label(id, uint32_t(i)) + ":").c_str(),
                edits_text(t.entries[i].data, t.triples, false).c_str());
  if (t.used_bytes < t.decoded.size())
    std::printf(
        "      ignored bytes: %s\n",
        hex_of(std::vector<uint8_t>(t.decoded.begin() + t.used_bytes, t.decoded.end())).c_str());
}

void print_tag_value_text(const ac_model& m, const ac_tag& t) {
  const ac_timing& tm = m.timing;
  auto list = [](const std::vector<uint16_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s;
  };
  switch (t.id) {
    case AC_TAG_BOOT_CODE:
      std::printf("      lead-in: %s\n", list(tm.boot_code).c_str());
      break;
    case AC_TAG_ZERO:
      std::printf("      0 bit: mark %u, space %u\n", tm.zero.mark, tm.zero.space);
      break;
    case AC_TAG_ONE:
      std::printf("      1 bit: mark %u, space %u (end mark %u)\n", tm.one.mark, tm.one.space,
                  tm.one.mark);
      break;
    case AC_TAG_DELAY_CODE:
      for (const ac_delay_code& d : tm.delay_codes)
        std::printf("      %s: %s\n",
                    d.position == -1 ? "after the end mark"
                                     : ("after byte " + std::to_string(d.position)).c_str(),
                    list(d.durations).c_str());
      break;
    case AC_TAG_SPARE_NUMBER:
      std::printf("      spare number %d (not used)\n", m.spare_number);
      break;
    case AC_TAG_BIT_ORDER:
      std::printf("      %s bit first\n",
                  tm.bit_order == 0 ? "most significant" : "least significant");
      break;
    case AC_TAG_END_MARK:
      std::printf("      end mark %s\n", tm.skip_end_mark == 0 ? "sent" : "not sent");
      break;
    case AC_TAG_REPEAT:
      std::printf("      sent %u time%s\n", tm.repeat_count < 2 ? 1u : tm.repeat_count,
                  tm.repeat_count < 2 ? "" : "s");
      break;
    case AC_TAG_BIT_NUM:
      for (const ac_bit_num& b : tm.bit_nums)
        std::printf("      byte %d: %u bits\n", b.position, b.bits);
      break;
    case AC_TAG_DEFAULT_CODE:
      std::printf("      %u bytes: %s\n", m.default_code_count, hex_of(m.default_code).c_str());
      break;
    case AC_TAG_POWER:
      print_table_text(AC_TAG_POWER, m.power);
      break;
    case AC_TAG_TEMP:
      print_table_text(AC_TAG_TEMP, m.temp);
      break;
    case AC_TAG_MODE:
      print_table_text(AC_TAG_MODE, m.mode);
      break;
    case AC_TAG_WIND_SPEED:
      print_table_text(AC_TAG_WIND_SPEED, m.wind_speed);
      break;
    case AC_TAG_SWING:
    case AC_TAG_SWING_BITS:
      if (m.swing_type != 1) {
        std::printf("      not read: the swing info does not list positions\n");
      } else {
        print_table_text(t.id, t.id == AC_TAG_SWING ? m.swing : m.swing_bits);
      }
      break;
    case AC_TAG_TEMP_BITS:
      print_table_text(AC_TAG_TEMP_BITS, m.temp_bits);
      break;
    case AC_TAG_MODE_BITS:
      print_table_text(AC_TAG_MODE_BITS, m.mode_bits);
      break;
    case AC_TAG_WIND_SPEED_BITS:
      print_table_text(AC_TAG_WIND_SPEED_BITS, m.wind_speed_bits);
      break;
    case AC_TAG_CHECKSUM:
      for (size_t i = 0; i < m.checksums.size(); ++i) {
        const ac_checksum_rule& r = m.checksums[i];
        std::string what;
        if (r.type >= 1 && r.type <= 4) {
          what = "bytes " + std::to_string(r.start) + " to " + std::to_string(r.end) +
                 " (exclusive) into byte " + std::to_string(r.target);
        } else if (r.type >= 5 && r.type <= 8) {
          std::string halves;
          for (size_t q = 0; q < r.nibbles.size(); ++q)
            halves += (q ? "," : "") + std::to_string(r.nibbles[q]);
          what = "half bytes " + halves + " into half byte " + std::to_string(r.target);
        }
        std::printf("      rule %zu: %s %s, addend 0x%s\n", i, checksum_type_name(r.type),
                    what.c_str(), hex2(r.addend).c_str());
      }
      break;
    case AC_TAG_SOLO_FUNCTION: {
      std::string ids;
      for (size_t i = 1; i < m.solo.size(); ++i)
        ids += (i > 1 ? ", " : "") + std::string(ac_fn_name(m.solo[i]));
      std::printf("      %u solo function%s: %s\n", m.solo.empty() ? 0u : m.solo[0],
                  !m.solo.empty() && m.solo[0] == 1 ? "" : "s", ids.c_str());
      break;
    }
    case AC_TAG_FUNCTION_CODE:
    case AC_TAG_FUNCTION_CODE_BITS: {
      const ac_function_code_table& tb =
          t.id == AC_TAG_FUNCTION_CODE ? m.function_codes : m.function_code_bits;
      for (const ac_function_code& c : tb.segments)
        std::printf("      %-16s %s\n", (std::string(ac_fn_name(c.fn)) + ":").c_str(),
                    edits_text(c.data, tb.triples, false).c_str());
      break;
    }
    case AC_TAG_MODE_LIMIT_0:
    case AC_TAG_MODE_LIMIT_1:
    case AC_TAG_MODE_LIMIT_2:
    case AC_TAG_MODE_LIMIT_3:
    case AC_TAG_MODE_LIMIT_4: {
      const ac_mode_limit& ml = m.mode_limits[t.id - AC_TAG_MODE_LIMIT_0];
      std::string s;
      if (!ml.enabled) {
        s = "not available";
      } else {
        if (ml.speed_fixed) s += "wind speed fixed; ";
        if (ml.temp_fixed) s += "temperature fixed; ";
        if (!ml.banned_speeds.empty()) {
          s += "banned wind speeds";
          for (int32_t v : ml.banned_speeds) s += " " + std::to_string(v);
          s += "; ";
        }
        if (!ml.banned_temps.empty()) {
          s += "banned degrees";
          for (int32_t v : ml.banned_temps) s += " " + std::to_string(v);
          s += "; ";
        }
        if (s.empty()) s = "no limits";
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "; ") == 0) s.resize(s.size() - 2);
      }
      std::printf("      mode %u %s: %s\n", t.id - AC_TAG_MODE_LIMIT_0,
                  mode_name(t.id - AC_TAG_MODE_LIMIT_0), s.c_str());
      break;
    }
    case AC_TAG_SWING_INFO:
      std::printf("      swing type %d, %u wind-direction position%s\n", m.swing_type,
                  m.swing_count, m.swing_count == 1 ? "" : "s");
      break;
    default:
      break;
  }
}

void print_ac_text(const ac_model& m, bool loads) {
  std::printf("tag count: %u\n", m.tag_count);
  std::string absent;
  for (const ac_tag& t : m.tags) {
    if (!t.present) {
      absent += (absent.empty() ? "" : " ") + std::to_string(t.id);
      continue;
    }
    std::printf("tag %-2u %-26s @%-5u len %-4u %s\n", t.id, t.name, t.start, t.len,
                quoted(t.text).c_str());
    print_tag_value_text(m, t);
  }
  if (!absent.empty()) std::printf("absent tags: %s\n", absent.c_str());
  if (m.tags.size() == AC_TAG_COUNT) {
    std::printf("frame: %u bytes", m.timing.frame_len);
    if (loads) std::printf("; every key press: %u durations", m.longest_press);
    std::printf("\n");
  }
}

void print_findings_text(const report& r, bool with_path) {
  for (const finding& f : r.findings) {
    std::string where = at(f.offset);
    if (f.tag != 0)
      where += (where.empty() ? "" : " ") + std::string("tag ") + std::to_string(f.tag);
    if (with_path) std::printf("%s: ", r.path.c_str());
    std::printf("%s%s%s [%s]\n", where.c_str(), where.empty() ? "" : ": ", f.message.c_str(),
                f.code.c_str());
  }
}

void print_text(const report& r) {
  const model& m = r.m;
  std::printf(
      "%s: %s binary, %u bytes, category %u", r.path.c_str(),
      m.kind == model_kind::status_typed ? "status-typed (air conditioner)" : "command-typed",
      m.size, m.category);
  if (m.kind == model_kind::command_typed) std::printf(", sub_cate %u", m.sub_cate);
  std::printf("\n");
  if (m.kind == model_kind::command_typed) {
    print_cmd_text(m.cmd, m.decoder_loads);
  } else {
    print_ac_text(m.ac, m.decoder_loads);
  }
  std::printf("\nvalidation: ");
  if (r.findings.empty()) {
    std::printf("no findings\n");
  } else {
    std::printf("%zu finding%s\n", r.findings.size(), r.findings.size() == 1 ? "" : "s");
    print_findings_text(r, false);
  }
  std::printf("decoder: %s\n", r.dec.loads ? "loads it" : "refuses it");
  if (!r.dec.presses.empty()) {
    std::printf(
        "key presses (key code: durations%s):",
        m.kind == model_kind::status_typed ? ", state power on, cool, 16 degrees, auto" : "");
    for (const press& p : r.dec.presses) std::printf(" %u:%u", p.key_code, p.count);
    std::printf("\n");
  }
}

// ---- JSON form ------------------------------------------------------------------------------

json offset_json(uint32_t o) { return o == no_offset ? json(nullptr) : json(o); }

json findings_json(const std::vector<finding>& fs) {
  json a = json::array();
  for (const finding& f : fs)
    a.push_back({{"offset", offset_json(f.offset)},
                 {"tag", f.tag == 0 ? json(nullptr) : json(f.tag)},
                 {"code", f.code},
                 {"message", f.message}});
  return a;
}

json cmd_json(const cmd_model& c, bool loads) {
  json j;
  j["header_hex"] = hex_of(c.header, "");
  j["sub_cate"] = c.sub_cate;
  j["symbol_count"] = c.symbol_count;
  j["bits_per_symbol"] = c.bits_per_symbol;
  j["cycle_total"] = c.cycle_total;
  json syms = json::array();
  for (const cmd_symbol& s : c.symbols) {
    json cy = json::array();
    for (const cmd_cycle& x : s.cycles)
      cy.push_back(
          {{"offset", x.offset}, {"order", x.order}, {"mark", x.mark}, {"space", x.space}});
    syms.push_back({{"number", s.number},
                    {"count_offset", s.count_offset},
                    {"count", s.count},
                    {"role", symbol_role_name(s.role)},
                    {"symbol_value", s.symbol_value < 0 ? json(nullptr) : json(s.symbol_value)},
                    {"cycles", cy}});
  }
  j["symbols"] = syms;
  j["item_count_offset"] = offset_json(c.item_count_offset);
  j["item_count"] = c.item_count;
  json items = json::array();
  for (const cmd_frame_item& it : c.items) {
    json x = {{"offset", it.offset},       {"kind", it.direct() ? "direct" : "data"},
              {"bit_count", it.bit_count}, {"bit_direction", it.bit_direction},
              {"invert", it.invert},       {"index", it.index}};
    if (it.direct()) {
      x["symbol"] = it.index;
    } else {
      x["column"] = it.index;
      x["msb_first"] = it.bit_direction == 1;
      x["inverted"] = it.invert == 1;
    }
    items.push_back(x);
  }
  j["items"] = items;
  j["magic_offset"] = offset_json(c.magic_offset);
  put_text(j, "magic", c.magic);
  j["row_width_offset"] = offset_json(c.row_width_offset);
  j["row_width"] = c.row_width;
  j["rows_offset"] = offset_json(c.rows_offset);
  j["key_code_max"] = c.key_code_max;
  json rows = json::array();
  for (const cmd_key_row& r : c.rows)
    rows.push_back({{"key_code", r.key_code}, {"offset", r.offset}, {"hex", hex_of(r.bytes, "")}});
  j["rows"] = rows;
  j["trailing_hex"] = hex_of(c.trailing, "");
  j["longest_press"] = loads
                           ? json{{"durations", c.longest_press}, {"key_code", c.longest_press_key}}
                           : json(nullptr);
  return j;
}

json table_json(uint16_t id, const ac_setting_table& t) {
  json j;
  j["setting"] = tag_table_setting(id);
  j["edit"] = t.triples ? "bit_field" : "pair";
  j["decoded_hex"] = hex_of(t.decoded, "");
  if (id == AC_TAG_TEMP || id == AC_TAG_TEMP_BITS) j["form"] = t.form == 0 ? "delta" : "table";
  json entries = json::array();
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const ac_edit_list& e = t.entries[i];
    json x = {{"value", i}};
    if (id == AC_TAG_TEMP || id == AC_TAG_TEMP_BITS) {
      if (t.form == 1) x["degrees"] = i + 16;
    } else if (*setting_value_name(id, uint32_t(i)) != 0) {
      x["name"] = setting_value_name(id, uint32_t(i));
    }
    x["length"] = e.declared_len;
    x["data_hex"] = hex_of(e.data, "");
    x["edits"] = edits_json(e.data, t.triples);
    entries.push_back(x);
  }
  j["entries"] = entries;
  j["ignored_hex"] = hex_of(
      std::vector<uint8_t>(t.decoded.begin() + std::min<size_t>(t.used_bytes, t.decoded.size()),
                           t.decoded.end()),
      "");
  return j;
}

json tag_value_json(const ac_model& m, const ac_tag& t) {
  const ac_timing& tm = m.timing;
  switch (t.id) {
    case AC_TAG_BOOT_CODE:
      return {{"durations", tm.boot_code}};
    case AC_TAG_ZERO:
      return {{"mark", tm.zero.mark}, {"space", tm.zero.space}};
    case AC_TAG_ONE:
      return {{"mark", tm.one.mark}, {"space", tm.one.space}};
    case AC_TAG_DELAY_CODE: {
      json a = json::array();
      for (const ac_delay_code& d : tm.delay_codes) {
        json x = {{"position", d.position}, {"durations", d.durations}};
        put_text(x, "text", d.text);
        a.push_back(x);
      }
      return {{"delay_codes", a}};
    }
    case AC_TAG_SPARE_NUMBER:
      return {{"number", m.spare_number}};
    case AC_TAG_BIT_ORDER:
      return {{"bit_order", tm.bit_order}, {"msb_first", tm.bit_order == 0}};
    case AC_TAG_END_MARK:
      return {{"skip_end_mark", tm.skip_end_mark}, {"end_mark_sent", tm.skip_end_mark == 0}};
    case AC_TAG_REPEAT:
      return {{"repeat_count", tm.repeat_count}};
    case AC_TAG_BIT_NUM: {
      json a = json::array();
      for (const ac_bit_num& b : tm.bit_nums)
        a.push_back({{"position", b.position}, {"raw_position", b.raw_position}, {"bits", b.bits}});
      return {{"entries", a}};
    }
    case AC_TAG_DEFAULT_CODE:
      return {{"count", m.default_code_count}, {"bytes_hex", hex_of(m.default_code, "")}};
    case AC_TAG_POWER:
      return table_json(AC_TAG_POWER, m.power);
    case AC_TAG_TEMP:
      return table_json(AC_TAG_TEMP, m.temp);
    case AC_TAG_MODE:
      return table_json(AC_TAG_MODE, m.mode);
    case AC_TAG_WIND_SPEED:
      return table_json(AC_TAG_WIND_SPEED, m.wind_speed);
    case AC_TAG_SWING:
    case AC_TAG_SWING_BITS:
      if (m.swing_type != 1) return {{"read", false}};
      return table_json(t.id, t.id == AC_TAG_SWING ? m.swing : m.swing_bits);
    case AC_TAG_TEMP_BITS:
      return table_json(AC_TAG_TEMP_BITS, m.temp_bits);
    case AC_TAG_MODE_BITS:
      return table_json(AC_TAG_MODE_BITS, m.mode_bits);
    case AC_TAG_WIND_SPEED_BITS:
      return table_json(AC_TAG_WIND_SPEED_BITS, m.wind_speed_bits);
    case AC_TAG_CHECKSUM: {
      json a = json::array();
      for (const ac_checksum_rule& r : m.checksums) {
        json x;
        put_text(x, "text", r.text);
        x["bytes_hex"] = hex_of(r.bytes, "");
        x["len"] = r.len;
        x["type"] = r.type;
        x["type_name"] = checksum_type_name(r.type);
        if (r.type >= 5 && r.type <= 8) {
          x["target_nibble"] = r.target;
          x["addend"] = r.addend;
          x["nibbles"] = r.nibbles;
        } else {
          x["start"] = r.start;
          x["end"] = r.end;
          x["target"] = r.target;
          x["addend"] = r.addend;
        }
        a.push_back(x);
      }
      return {{"rules", a}};
    }
    case AC_TAG_SOLO_FUNCTION: {
      json ids = json::array();
      for (size_t i = 1; i < m.solo.size(); ++i)
        ids.push_back({{"id", m.solo[i]}, {"function", ac_fn_name(m.solo[i])}});
      return {{"decoded_hex", hex_of(m.solo, "")},
              {"count", m.solo.empty() ? 0 : m.solo[0]},
              {"ids", ids}};
    }
    case AC_TAG_FUNCTION_CODE:
    case AC_TAG_FUNCTION_CODE_BITS: {
      const ac_function_code_table& tb =
          t.id == AC_TAG_FUNCTION_CODE ? m.function_codes : m.function_code_bits;
      json a = json::array();
      for (const ac_function_code& c : tb.segments)
        a.push_back({{"function_id", c.fn},
                     {"function", ac_fn_name(c.fn)},
                     {"length", c.declared_len},
                     {"data_hex", hex_of(c.data, "")},
                     {"edits", edits_json(c.data, tb.triples)}});
      return {{"edit", tb.triples ? "bit_field" : "pair"},
              {"decoded_hex", hex_of(tb.decoded, "")},
              {"codes", a}};
    }
    case AC_TAG_MODE_LIMIT_0:
    case AC_TAG_MODE_LIMIT_1:
    case AC_TAG_MODE_LIMIT_2:
    case AC_TAG_MODE_LIMIT_3:
    case AC_TAG_MODE_LIMIT_4: {
      const ac_mode_limit& ml = m.mode_limits[t.id - AC_TAG_MODE_LIMIT_0];
      return {{"mode", t.id - AC_TAG_MODE_LIMIT_0},
              {"mode_name", mode_name(t.id - AC_TAG_MODE_LIMIT_0)},
              {"enabled", ml.enabled},
              {"speed_fixed", ml.speed_fixed},
              {"temp_fixed", ml.temp_fixed},
              {"banned_speeds", ml.banned_speeds},
              {"banned_degrees", ml.banned_temps}};
    }
    case AC_TAG_SWING_INFO:
      return {{"swing_type", m.swing_type}, {"swing_count", m.swing_count}};
    default:
      return json::object();
  }
}

json ac_json(const ac_model& m, bool loads, const std::vector<uint8_t>& bytes) {
  json j;
  j["tag_count"] = m.tag_count;
  // Bytes of the data area before the first present tag's value: referenced by no tag, kept so
  // that the container can be rebuilt byte for byte.
  uint32_t first = uint32_t(bytes.size());
  for (const ac_tag& t : m.tags)
    if (t.present && t.start < first) first = t.start;
  j["unreferenced_hex"] =
      first > 59 && bytes.size() >= 59
          ? hex_of(std::vector<uint8_t>(bytes.begin() + 59, bytes.begin() + first), "")
          : "";
  json tags = json::array();
  for (const ac_tag& t : m.tags) {
    json x = {{"index", t.index},       {"id", t.id},
              {"name", t.name},         {"directory_offset", t.dir_offset},
              {"offset", t.raw_offset}, {"present", t.present}};
    if (t.present) {
      x["start"] = t.start;
      x["length"] = t.len;
      put_text(x, "text", t.text);
      x["value"] = tag_value_json(m, t);
    }
    tags.push_back(x);
  }
  j["tags"] = tags;
  j["frame_length"] = m.timing.frame_len;
  j["press_durations"] = loads ? json(m.longest_press) : json(nullptr);
  return j;
}

json report_json(const report& r, const std::vector<uint8_t>& bytes) {
  const model& m = r.m;
  json j;
  j["file"] = r.path;
  j["size"] = m.size;
  j["kind"] = m.kind == model_kind::status_typed ? "status-typed" : "command-typed";
  j["category"] = m.category;
  j["sub_cate"] = m.sub_cate;
  if (m.kind == model_kind::command_typed) {
    j["command"] = cmd_json(m.cmd, m.decoder_loads);
  } else {
    j["status"] = ac_json(m.ac, m.decoder_loads, bytes);
  }
  j["findings"] = findings_json(r.findings);
  json presses = json::array();
  for (const press& p : r.dec.presses)
    presses.push_back({{"key_code", p.key_code}, {"durations", p.count}});
  j["decoder"] = {{"loads", r.dec.loads}, {"presses", presses}};
  return j;
}

void print_json(const json& j) {
  std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

// ---- The subcommand -------------------------------------------------------------------------

struct inspect_options {
  std::vector<std::string> paths;
  std::optional<int> category;
  std::optional<int> sub_cate;
  bool verbose = false;
  bool json_out = false;
  bool check = false;
  bool no_card = false;
};

// One file for --check: the findings, or the reason it could not be read at all.
json check_one(const inspect_options& o, const std::string& path, size_t& bad) {
  binary_options bo{path, o.category, o.sub_cate, o.verbose, "", o.no_card};
  std::vector<finding> fs;
  try {
    const loaded_file f = load_binary(bo);
    fs = make_report(path, f, o.verbose).findings;
  } catch (const failure& e) {
    fs.push_back(finding{no_offset, 0, "unreadable", e.message});
  }
  if (!fs.empty()) ++bad;
  if (!o.json_out) {
    report r;
    r.path = path;
    r.findings = fs;
    print_findings_text(r, true);
  }
  return {{"file", path}, {"ok", fs.empty()}, {"findings", findings_json(fs)}};
}

void run(const inspect_options& o) {
  if (!o.check && o.paths.size() != 1)
    fail("inspect shows one file at a time; give --check to lint several");
  if (o.check) {
    size_t bad = 0;
    json files = json::array();
    for (const std::string& p : o.paths) files.push_back(check_one(o, p, bad));
    if (o.json_out) print_json({{"files", files}});
    std::fflush(stdout);
    if (bad != 0)
      fail("findings in " + std::to_string(bad) + " of " + std::to_string(o.paths.size()) +
           (o.paths.size() == 1 ? " file" : " files"));
    return;
  }
  const binary_options bo{o.paths[0], o.category, o.sub_cate, o.verbose, "", o.no_card};
  const loaded_file f = load_binary(bo);
  const report r = make_report(o.paths[0], f, o.verbose);
  if (o.json_out) {
    print_json(report_json(r, f.bytes));
  } else {
    print_text(r);
  }
}

}  // namespace

void register_inspect(CLI::App& app) {
  auto o = std::make_shared<inspect_options>();
  CLI::App* sub = app.add_subcommand(
      "inspect",
      "show everything a binary holds and where it falls outside its format; --check lints");
  sub->add_option("FILE", o->paths, "the remote-control binary (several with --check)")->required();
  sub->add_option("--category", o->category,
                  "remote category: 1 air conditioner, 2 to 14 other remotes (default: guessed)")
      ->check(CLI::Range(1, 14));
  sub->add_option("--sub-cate", o->sub_cate,
                  "sub-category of a command-typed binary, 1 or 2 (default: guessed)")
      ->check(CLI::Range(1, 2));
  sub->add_flag("--verbose", o->verbose, "print the decoder's diagnostics on standard error");
  sub->add_flag("--no-card", o->no_card,
                "read no remote card (by default FILE.json beside each FILE, when present)");
  sub->add_flag("--json", o->json_out, "one JSON document instead of text");
  sub->add_flag("--check", o->check,
                "print only the findings (one line each) and exit non-zero when there are any");
  sub->callback([o]() { run(*o); });
}

}  // namespace cli
