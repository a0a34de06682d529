// The tolvane tool: the inspect report of one binary, as one JSON document: everything the model
// read (with offsets), its findings, and what the decoder makes of it. The one place that goes
// through the tags one by one; the text form is printed from this document (render/).
#include "model/report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/names.h"
#include "model/model.h"
#include "support/hex.h"
#include "tolvane/tolvane.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// An empty string counts as printable, while a tab or a line break does not: a single byte outside
// 0x20 to 0x7E is enough to make put_text add the hex form.
bool printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}
// Text from a binary as JSON: the text itself, and its bytes in hex when it is not printable
// ASCII (so that nothing is lost to the UTF-8 of a JSON string).
void put_text(json& j, const char* key, const std::string& s) {
  // The string is stored byte for byte. nlohmann checks UTF-8 only when the document is dumped,
  // and its default handler throws on an invalid sequence, so code that prints this document has
  // to choose another handler if such bytes can occur.
  j[key] = s;
  // The hex goes under a second key made from the first: a "magic" holding a 0x00 byte also gives
  // "magic_hex", two digits per byte. A missing "_hex" key thus says that the text is plain ASCII.
  if (!printable(s))
    j[std::string(key) + "_hex"] = hex_of(std::vector<uint8_t>(s.begin(), s.end()), "");
}
// ---- What the decoder makes of the binary ---------------------------------------------------

struct press {
  uint8_t key_code;
  // What tolvane_decode returned for this key; the durations themselves are not kept.
  uint16_t count;
};
// The default values describe a refusal, so run_decoder can return an untouched report as soon as
// a step fails.
struct decoder_report {
  bool loads = false;
  std::vector<press> presses;
};

// The AC key codes a press is tried with, and the state they carry (everything at index 0:
// power on, cool, 16 degrees, automatic wind speed).
constexpr uint8_t AC_PRESS_KEYS[] = {AC_KEY_POWER,     AC_KEY_MODE,       AC_KEY_TEMP_UP,
                                     AC_KEY_TEMP_DOWN, AC_KEY_WIND_SPEED, AC_KEY_SWING,
                                     AC_KEY_WIND_FIX};

// A public-API context that frees itself.
struct own_context {
  // May be null after construction, which run_decoder checks before its first call.
  tolvane_ctx* ctx;
  explicit own_context(FILE* diagnostics) : ctx(tolvane_ctx_new(diagnostics)) {}
  ~own_context() { tolvane_ctx_free(ctx); }
  // Copying is ruled out because two objects holding the same pointer would both free it.
  own_context(const own_context&) = delete;
  own_context& operator=(const own_context&) = delete;
};

// Opens the binary with the public API in a context of its own (diagnostics to `diagnostics`,
// none when null).
decoder_report run_decoder(const std::vector<uint8_t>& bytes, uint8_t category, uint8_t sub_cate,
                           FILE* diagnostics) {
  decoder_report r;
  own_context c(diagnostics);
  // The library takes the size as 16 bits. Without this limit a binary of 65536 bytes would be
  // passed as size 0 and one of 65540 bytes as size 4, so longer input is reported as not loading
  // without being opened.
  if (c.ctx == nullptr || bytes.size() > 0xFFFF) return r;
  // Zero is the only result that counts as success. An empty vector passes an explicit null with
  // size 0, since data() of an empty vector may or may not be null.
  r.loads = tolvane_open_binary(c.ctx, category, sub_cate, bytes.empty() ? nullptr : bytes.data(),
                                uint16_t(bytes.size())) == 0;
  if (!r.loads) return r;
  // One buffer serves every press and is overwritten each time, as only the returned counts go
  // into the report.
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  // Zeroed once and then passed by address to each AC press with no reset in between, on the same
  // context. Whatever a press changes there is what the next one starts from, so reordering
  // AC_PRESS_KEYS can change the counts.
  ac_status st{};
  if (category == REMOTE_CATEGORY_AC) {
    for (uint8_t k : AC_PRESS_KEYS)
      r.presses.push_back(press{k, tolvane_decode(c.ctx, k, ir.data(), &st)});
  } else {
    // An exclusive bound: a category with 10 keys is pressed with codes 0 to 9.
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

report make_report(const std::string& path, const std::vector<uint8_t>& bytes, uint8_t category,
                   uint8_t sub_cate, FILE* diagnostics) {
  // The reader and the decoder work on the bytes independently, so the reader's findings are
  // complete even when the decoder refuses the binary.
  report r{path, read_model(bytes, category, sub_cate), {}, {}};
  r.dec = run_decoder(bytes, category, sub_cate, diagnostics);
  // A copy, so the refusal added below appears in r.findings but not in r.m.findings; output has
  // to use the former.
  r.findings = r.m.findings;
  if (!r.dec.loads)
    r.findings.push_back(finding{no_offset, 0, "decoder-refuses",
                                 diagnostics != nullptr
                                     ? "the decoder refuses to load the binary (its diagnostics "
                                       "are on standard error)."
                                     : "the decoder refuses to load the binary (--verbose tells "
                                       "why)."});
  return r;
}

// ---- Names ----------------------------------------------------------------------------------

const char* tag_table_setting(uint16_t id) {
  // The pair form and the bit-field form of a table share one setting name; the "edit" key written
  // by table_json tells them apart.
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
// Numbers past the end of MODE_NAMES give an empty string instead of an outside read.
const char* mode_name(uint32_t m) { return m < MODE_NAME_COUNT ? MODE_NAMES[m] : ""; }

json edits_json(const std::vector<uint8_t>& d, bool triples) {
  json a = json::array();
  const size_t step = triples ? 3 : 2;
  // Only whole groups become edits. Five bytes in bit-field form give one triple and leave two
  // bytes out; callers also write the full data as hex, so these stay visible. Adding step to k,
  // rather than subtracting it from the size, keeps the unsigned test right for data shorter than
  // one group.
  for (size_t k = 0; k + step <= d.size(); k += step) {
    if (triples) {
      a.push_back({{"start_bit", d[k]}, {"end_bit", d[k + 1]}, {"value", d[k + 2]}});
    } else {
      a.push_back({{"byte", d[k]}, {"value", d[k + 1]}});
    }
  }
  return a;
}

// ---- JSON form ------------------------------------------------------------------------------

json offset_json(uint32_t o) { return o == no_offset ? json(nullptr) : json(o); }

}  // namespace

// Sits outside the unnamed namespaces, so it has external linkage, unlike the helpers around it.
// Offset no_offset and tag 0 both mean "none" and become null.
json findings_json(const std::vector<finding>& fs) {
  json a = json::array();
  for (const finding& f : fs)
    a.push_back({{"offset", offset_json(f.offset)},
                 {"tag", f.tag == 0 ? json(nullptr) : json(f.tag)},
                 {"code", f.code},
                 {"message", f.message}});
  return a;
}

namespace {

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
    // The count is the stored one, so it can exceed the number of cycles listed when the binary
    // ends early. A symbol value of -1 becomes null.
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
    // The stored fields are written for both kinds of item; the keys added below give their
    // meaning for the one kind. The index is therefore repeated as "symbol" or as the 1-based
    // "column".
    json x = {{"offset", it.offset},       {"kind", it.direct() ? "direct" : "data"},
              {"bit_count", it.bit_count}, {"bit_direction", it.bit_direction},
              {"invert", it.invert},       {"index", it.index}};
    if (it.direct()) {
      x["symbol"] = it.index;
    } else {
      x["column"] = it.index;
      // True for exactly 1. A stored direction of 2 gives false here, and "bit_direction" still
      // shows the 2.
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
  // Without a loaded binary the model's 0 is a default and not a measured length, hence null.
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
    // Temperature entries carry degrees only in table form, where entry 0 is 16 and entry 14 is
    // 30. In delta form they get neither degrees nor a name.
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
  // The bytes after the last entry. The clamp keeps the start iterator inside the vector: with 10
  // decoded bytes, 8 used leave the last two, and a used count of 12 would give an empty string.
  j["ignored_hex"] = hex_of(
      std::vector<uint8_t>(t.decoded.begin() + std::min<size_t>(t.used_bytes, t.decoded.size()),
                           t.decoded.end()),
      "");
  return j;
}

// ac_json calls this for present tags only. Apart from the tag id, the values come from the
// decoded model and not from the tag's text. A braced list of pairs that start with a string
// becomes a JSON object.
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
      // Any swing type other than 1 is marked as not read, which keeps it distinct from a table
      // that was read and has no entries.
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
        // Types 5 to 8 work on nibbles, so their target is labelled as a nibble and their list
        // takes the place of the start and end bytes.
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
      // Byte 0 is the count, so ids start at 1. The ids follow the bytes really there: a count of
      // 4 followed by two bytes lists two ids.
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
      // Relies on the five tag ids being consecutive: 41 to 45 map to modes 0 to 4, so tag 43
      // selects mode_limits[2].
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
    // A tag id without a case gets an empty object, so "value" exists for each present tag.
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
  // Starting from the size and only going down keeps first within the bytes. With a lowest stored
  // offset of 5 the first value starts at 64, and bytes 59 to 63 are reported; with no present
  // tag, everything from 59 on is.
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
    // An absent tag shows only its directory fields, with 65535 as its offset.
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

}  // namespace

json inspect_report(const std::string& path, const std::vector<uint8_t>& bytes, uint8_t category,
                    uint8_t sub_cate, FILE* diagnostics) {
  const report r = make_report(path, bytes, category, sub_cate, diagnostics);
  const model& m = r.m;
  // ordered_json keeps keys in insertion order, so the order of these assignments is the order in
  // the printed document.
  json j;
  j["file"] = r.path;
  j["size"] = m.size;
  j["kind"] = m.kind == model_kind::status_typed ? "status-typed" : "command-typed";
  j["category"] = m.category;
  j["sub_cate"] = m.sub_cate;
  // Exactly one of "command" and "status" is written. Their press lengths depend on the model's
  // own decoder_loads, while "decoder" below reports the separate run made by run_decoder.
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

}  // namespace cli
