// The tolvane tool: the readable form of an inspect report, printed from its JSON document alone.
// The report is built tag by tag in model/report.cpp; here each value is printed by what it holds.
#include "render/inspect_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "support/hex.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

#if defined(__GNUC__)
// GCC and Clang check every call against its format string. The 2 and 3 are the positions of the
// format and of the first variadic argument, so they have to change with the parameter list.
__attribute__((format(printf, 2, 3)))
#endif
void put(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The analyzer loses track of va_start here and reports the list as uninitialised; it is
  // started on the line before, each time.
  const int n =
      std::vsnprintf(nullptr, 0, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  // A negative n is a formatting error and zero is an empty text; out stays as it was in both
  // cases.
  if (n <= 0) return;
  // The extra element holds the terminating zero that vsnprintf writes. Only the n characters
  // before it are appended below.
  std::vector<char> buf(size_t(n) + 1);
  // The measuring pass used up the list, so it is started afresh for the pass that writes.
  va_start(args, format);
  (void)std::vsnprintf(buf.data(), buf.size(), format,
                       args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  out.append(buf.data(), size_t(n));
}

// These getters throw on a value of the wrong JSON type, null included, which is why callers test
// is_null() before reading an optional field.
unsigned u(const json& v) { return v.get<unsigned>(); }
int i32(const json& v) { return v.get<int>(); }
std::string str(const json& v) { return v.get<std::string>(); }
// Answers false for null, numbers and arrays instead of throwing, so any tag value can be probed
// for a key.
bool has(const json& j, const char* key) { return j.is_object() && j.contains(key); }

// Reads two hex digits per byte with no separators, so "0A1F" gives 0x0A, 0x1F, and an empty text
// gives an empty vector. std::stoul throws on a pair that does not start with a number.
std::vector<uint8_t> bytes_of(const json& hex) {
  const std::string h = str(hex);
  std::vector<uint8_t> out(h.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint8_t(std::stoul(h.substr(2 * i, 2), nullptr, 16));
  return out;
}

// Text from a binary, quoted, with bytes that are not printable ASCII as \xNN.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    // The quote and the backslash are escaped too, so a quote inside the text cannot be taken for
    // its end, nor a literal backslash for the start of an escape.
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
      out += char(c);
    } else {
      out += "\\x" + hex2(c);
    }
  }
  return out + "\"";
}

// Only 0 and 1 send a mark and a space; every other order value shares the last name.
const char* order_name(unsigned order) {
  return order == 0 ? "mark first" : order == 1 ? "space first" : "sends nothing";
}

std::string number_list(const json& a) {
  std::string s;
  for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(i32(a[i]));
  return s;
}

// Edits of one list as readable text.
std::string edits_text(const std::vector<uint8_t>& d, bool triples, bool delta) {
  std::string out;
  // A triple is start bit, end bit (exclusive) and value: 8, 12, 5 reads "bits 8-11 = 5". A pair
  // is byte position and value: 3, 0x1F reads "byte 3 = 0x1F". With delta set the operator is
  // "+=".
  const size_t step = triples ? 3 : 2;
  for (size_t k = 0; k + step <= d.size(); k += step) {
    if (!out.empty()) out += ", ";
    const char* op = delta ? " += " : " = ";
    if (triples) {
      const uint32_t s = d[k], e = d[k + 1];
      // The end is exclusive, so 1 is taken off for display; an end of 0 is shown as 0 because the
      // unsigned subtraction would wrap.
      out += "bits " + std::to_string(s) + "-" + std::to_string(e == 0 ? 0 : e - 1) + op +
             std::to_string(d[k + 2]);
    } else {
      out += "byte " + std::to_string(d[k]) + op + "0x" + hex2(d[k + 1]);
    }
  }
  // One or two bytes can be left over when the data stops inside an edit. They are shown in hex
  // rather than dropped.
  const size_t rest = d.size() % step;
  if (rest != 0) {
    if (!out.empty()) out += ", ";
    out +=
        "incomplete edit " + hex_of(std::vector<uint8_t>(d.end() - std::ptrdiff_t(rest), d.end()));
  }
  return out.empty() ? "no edits" : out;
}

// ---- Command-typed ------------------------------------------------------------------------------

void command_text(std::string& out, const json& c) {
  const std::vector<uint8_t> header = bytes_of(c["header_hex"]);
  // Zero bytes in the header come out of quoted() as escapes, so the %s does not stop short at
  // one.
  put(out, "header (0..19): %s\n", quoted(std::string(header.begin(), header.end())).c_str());
  const unsigned bps = u(c["bits_per_symbol"]);
  // The counts take one byte per symbol from offset 20, so 4 symbols span 20..23, which is 19 + 4.
  put(out, "symbols: %u (cycle counts at 20..%u), %u bit%s per symbol, %u cycles in all\n",
      u(c["symbol_count"]), 19u + u(c["symbol_count"]), bps, bps == 1 ? "" : "s",
      u(c["cycle_total"]));
  for (const json& s : c["symbols"]) {
    std::string role = str(s["role"]);
    // The number is read only for symbols with this role; the others are printed by role alone.
    if (role == "symbol value") role += " " + std::to_string(i32(s["symbol_value"]));
    const unsigned count = u(s["count"]);
    put(out, "  symbol %-2u %-15s %u cycle%s\n", u(s["number"]), role.c_str(), count,
        count == 1 ? "" : "s");
    for (const json& cy : s["cycles"])
      put(out, "      @%-4u order %u (%s), mark %u, space %u\n", u(cy["offset"]), u(cy["order"]),
          order_name(u(cy["order"])), u(cy["mark"]), u(cy["space"]));
  }
  // The sections from here on build on each other. A null offset means the document has nothing
  // from that point, so the function returns before it reads fields that may be null as well.
  if (c["item_count_offset"].is_null()) return;
  put(out, "frame items: %u (count at %u)\n", u(c["item_count"]), u(c["item_count_offset"]));
  size_t i = 0;
  for (const json& it : c["items"]) {
    if (str(it["kind"]) == "direct") {
      put(out, "  item %-2zu @%-4u direct: symbol %u\n", i, u(it["offset"]), u(it["index"]));
    } else {
      // Any direction other than 0 or 1 is reported as sending no bits.
      const unsigned d = u(it["bit_direction"]);
      const char* dir = d == 0   ? "least significant bit first"
                        : d == 1 ? "most significant bit first"
                                 : "no bits (unknown direction)";
      put(out, "  item %-2zu @%-4u data: %u bits of column %u, %s, %s\n", i, u(it["offset"]),
          u(it["bit_count"]), u(it["index"]), dir, u(it["invert"]) == 1 ? "inverted" : "as is");
    }
    ++i;
  }
  if (c["magic_offset"].is_null()) return;
  put(out, "magic @%u: %s\n", u(c["magic_offset"]), quoted(str(c["magic"])).c_str());
  if (c["row_width_offset"].is_null()) return;
  put(out, "row width @%u: %u\n", u(c["row_width_offset"]), u(c["row_width"]));
  put(out, "key rows from @%u (%zu, the category has %u key codes):\n", u(c["rows_offset"]),
      c["rows"].size(), u(c["key_code_max"]));
  for (const json& r : c["rows"])
    put(out, "  key %-3u @%-5u %s\n", u(r["key_code"]), u(r["offset"]),
        hex_of(bytes_of(r["hex"])).c_str());
  const std::vector<uint8_t> trailing = bytes_of(c["trailing_hex"]);
  if (!trailing.empty()) put(out, "bytes after the rows: %s\n", hex_of(trailing).c_str());
  const json& lp = c["longest_press"];
  if (!lp.is_null())  // the library counts the presses of what it loads
    put(out, "longest key press: %u durations (key code %u)\n", u(lp["durations"]),
        u(lp["key_code"]));
}

// ---- Status-typed: one tag's value, printed by what it holds ------------------------------------

// A setting table (tags 21, 23 to 26, 30 to 33).
void table_text(std::string& out, const json& t) {
  // Decides how edits_text() cuts the data: three bytes per edit for bit fields, two for whole
  // bytes.
  const bool triples = str(t["edit"]) == "bit_field";
  // The presence of "form" marks a temperature table; only then are the entry values turned into
  // degrees.
  const bool temp = has(t, "form");
  const json& entries = t["entries"];
  // In delta form a single edit list serves all degrees, so only the first entry is printed, with
  // "+=" for the amount added per degree.
  if (temp && str(t["form"]) == "delta" && !entries.empty()) {
    put(out, "      delta form, per degree above 16: %s\n",
        edits_text(bytes_of(entries[0]["data_hex"]), triples, true).c_str());
    return;
  }
  if (temp) put(out, "      table form\n");
  for (const json& e : entries) {
    const unsigned v = u(e["value"]);
    std::string label;
    if (temp) {
      // Temperature entries count from 16 degrees, so value 10 is labelled "26 degrees".
      label = std::to_string(v + 16) + " degrees";
    } else {
      label = std::to_string(v) + (has(e, "name") ? " " + str(e["name"]) : std::string());
    }
    // The colon joins the label before padding, so it sits next to the text and the edits still
    // line up in a column.
    put(out, "      %-16s %s\n", (label + ":").c_str(),
        edits_text(bytes_of(e["data_hex"]), triples, false).c_str());
  }
  const std::vector<uint8_t> ignored = bytes_of(t["ignored_hex"]);
  if (!ignored.empty()) put(out, "      ignored bytes: %s\n", hex_of(ignored).c_str());
}

// Rule types 1 to 4 work on a range of whole bytes, 5 to 8 on a list of half bytes. For any other
// type the description stays empty, and only the type name and addend are shown. Rules are
// numbered from 0.
void checksum_text(std::string& out, const json& rules) {
  size_t i = 0;
  for (const json& r : rules) {
    const unsigned type = u(r["type"]);
    std::string what;
    if (type >= 1 && type <= 4) {
      what = "bytes " + std::to_string(u(r["start"])) + " to " + std::to_string(u(r["end"])) +
             " (exclusive) into byte " + std::to_string(u(r["target"]));
    } else if (type >= 5 && type <= 8) {
      std::string halves;
      for (size_t q = 0; q < r["nibbles"].size(); ++q)
        halves.append(q ? "," : "").append(std::to_string(u(r["nibbles"][q])));
      what = "half bytes " + halves + " into half byte " + std::to_string(u(r["target_nibble"]));
    }
    put(out, "      rule %zu: %s %s, addend 0x%s\n", i++, str(r["type_name"]).c_str(), what.c_str(),
        hex2(u(r["addend"])).c_str());
  }
}

// Each limit adds a clause ending in "; " and the last separator is cut off at the end. A fixed
// speed with degrees 16 and 17 banned gives "wind speed fixed; banned degrees 16 17". For a mode
// that is not enabled, none of the limit fields are read.
void mode_limit_text(std::string& out, const json& v) {
  std::string s;
  if (!v["enabled"].get<bool>()) {
    s = "not available";
  } else {
    if (v["speed_fixed"].get<bool>()) s += "wind speed fixed; ";
    if (v["temp_fixed"].get<bool>()) s += "temperature fixed; ";
    if (!v["banned_speeds"].empty()) {
      s += "banned wind speeds";
      for (const json& x : v["banned_speeds"]) s.append(" ").append(std::to_string(i32(x)));
      s += "; ";
    }
    if (!v["banned_degrees"].empty()) {
      s += "banned degrees";
      for (const json& x : v["banned_degrees"]) s.append(" ").append(std::to_string(i32(x)));
      s += "; ";
    }
    if (s.empty()) s = "no limits";
    // The size test comes first because compare() throws when its start position lies beyond the
    // end of the string, and size() - 2 would wrap on a shorter one.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "; ") == 0) s.resize(s.size() - 2);
  }
  put(out, "      mode %u %s: %s\n", u(v["mode"]), str(v["mode_name"]).c_str(), s.c_str());
}

// The value of tag `t` as the report gives it. Each kind of value has members of its own; only
// the two bit symbols share a shape, and the one's mark is also the end mark.
void tag_value_text(std::string& out, const json& t) {
  // The kind of value is told by the first key found, so the order of the tests matters: a setting
  // table also has "entries" and must be caught by "setting" before the byte-length test further
  // down. A value with none of these keys prints nothing.
  const json& v = t["value"];
  if (has(v, "setting")) {
    table_text(out, v);
  } else if (has(v, "read")) {
    put(out, "      not read: the swing info does not list positions\n");
  } else if (has(v, "mark")) {
    // Both bit symbols carry "mark" and "space", so the tag id has to tell them apart: 2 is the 0
    // bit.
    if (t["id"] == 2) {
      put(out, "      0 bit: mark %u, space %u\n", u(v["mark"]), u(v["space"]));
    } else {
      put(out, "      1 bit: mark %u, space %u (end mark %u)\n", u(v["mark"]), u(v["space"]),
          u(v["mark"]));
    }
  } else if (has(v, "durations")) {
    put(out, "      lead-in: %s\n", number_list(v["durations"]).c_str());
  } else if (has(v, "delay_codes")) {
    for (const json& d : v["delay_codes"]) {
      const int pos = i32(d["position"]);
      // Position -1 stands for the gap after the end mark; 3 reads "after byte 3". The temporary
      // strings behind the c_str() pointers live until the whole put() call has finished.
      put(out, "      %s: %s\n",
          pos == -1 ? "after the end mark" : ("after byte " + std::to_string(pos)).c_str(),
          number_list(d["durations"]).c_str());
    }
  } else if (has(v, "number")) {
    put(out, "      spare number %d (not used)\n", i32(v["number"]));
  } else if (has(v, "msb_first")) {
    put(out, "      %s bit first\n",
        v["msb_first"].get<bool>() ? "most significant" : "least significant");
  } else if (has(v, "end_mark_sent")) {
    put(out, "      end mark %s\n", v["end_mark_sent"].get<bool>() ? "sent" : "not sent");
  } else if (has(v, "repeat_count")) {
    // Counts 0 and 1 both mean a single sending, so both print "1 time"; 3 prints "3 times".
    const unsigned r = u(v["repeat_count"]);
    put(out, "      sent %u time%s\n", r < 2 ? 1u : r, r < 2 ? "" : "s");
  } else if (has(v, "entries")) {
    for (const json& b : v["entries"])
      put(out, "      byte %d: %u bits\n", i32(b["position"]), u(b["bits"]));
  } else if (has(v, "bytes_hex")) {
    put(out, "      %u bytes: %s\n", u(v["count"]), hex_of(bytes_of(v["bytes_hex"])).c_str());
  } else if (has(v, "rules")) {
    checksum_text(out, v["rules"]);
  } else if (has(v, "ids")) {
    std::string ids;
    for (const json& x : v["ids"]) ids += (ids.empty() ? "" : ", ") + str(x["function"]);
    const unsigned count = u(v["count"]);
    put(out, "      %u solo function%s: %s\n", count, count == 1 ? "" : "s", ids.c_str());
  } else if (has(v, "codes")) {
    const bool triples = str(v["edit"]) == "bit_field";
    for (const json& c : v["codes"])
      put(out, "      %-16s %s\n", (str(c["function"]) + ":").c_str(),
          edits_text(bytes_of(c["data_hex"]), triples, false).c_str());
  } else if (has(v, "mode_name")) {
    mode_limit_text(out, v);
  } else if (has(v, "swing_type")) {
    // Named as caps names it: the swing query's type code and the fixed positions besides the
    // swing position (swing_count - 1), then the tag's own values.
    const int type = i32(v["swing_type"]);
    const unsigned n = u(v["swing_count"]);
    // Maps the tag's swing_type to the query's code: 1 to 3, 0 to 2, 2 to 0, anything else to 1. A
    // swing_type of 0 with a count of 5 prints "single (type 2), 4 fixed wind-direction
    // positions".
    const int code = type == 1 ? 3 : type == 0 ? 2 : type == 2 ? 0 : 1;
    const char* name = code == 3 ? "stepped" : code == 2 ? "single" : code == 0 ? "none" : "other";
    // The guard keeps a count of 0 from wrapping to a huge unsigned number.
    const unsigned fixed = n == 0 ? 0 : n - 1;
    put(out,
        "      swing: %s (type %d), %u fixed wind-direction position%s (swing_type %d, %u "
        "position%s with the swing position)\n",
        name, code, fixed, fixed == 1 ? "" : "s", type, n, n == 1 ? "" : "s");
  }
}

void status_text(std::string& out, const json& a) {
  put(out, "tag count: %u\n", u(a["tag_count"]));
  std::string absent;
  // Absent tags are gathered into one line after the loop, and their other fields are not read.
  for (const json& t : a["tags"]) {
    if (!t["present"].get<bool>()) {
      absent.append(absent.empty() ? "" : " ").append(std::to_string(u(t["id"])));
      continue;
    }
    put(out, "tag %-2u %-26s @%-5u len %-4u %s\n", u(t["id"]), str(t["name"]).c_str(),
        u(t["start"]), u(t["length"]), quoted(str(t["text"])).c_str());
    tag_value_text(out, t);
  }
  if (!absent.empty()) put(out, "absent tags: %s\n", absent.c_str());
  // The array also holds entries for absent tags, so this tests how many tags the report lists,
  // not how many are present. The frame totals are printed only for the full list of 29.
  if (a["tags"].size() == 29) {
    put(out, "frame: %u bytes", u(a["frame_length"]));
    if (!a["press_durations"].is_null())
      put(out, "; every key press: %u durations", u(a["press_durations"]));
    put(out, "\n");
  }
}

}  // namespace

// An offset of 20 and tag 4 under path "a.bin" give "a.bin: @20 tag 4: message [code]". Offset and
// tag may each be null; with both null the place and its colon are left out.
std::string findings_text(const nlohmann::ordered_json& findings, const std::string& path) {
  std::string out;
  for (const json& f : findings) {
    std::string where =
        f["offset"].is_null() ? "" : std::string("@").append(std::to_string(u(f["offset"])));
    if (!f["tag"].is_null())
      where.append(where.empty() ? "" : " ").append("tag ").append(std::to_string(u(f["tag"])));
    if (!path.empty()) put(out, "%s: ", path.c_str());
    put(out, "%s%s%s [%s]\n", where.c_str(), where.empty() ? "" : ": ", str(f["message"]).c_str(),
        str(f["code"]).c_str());
  }
  return out;
}

// The document must hold every key read without a test: operator[] on a const object may not be
// used with a missing key, so optional values have to be there as null. Any kind other than
// "status-typed" is printed as command-typed.
std::string inspect_text(const nlohmann::ordered_json& report) {
  std::string out;
  const bool status = str(report["kind"]) == "status-typed";
  put(out, "%s: %s binary, %u bytes, category %u", str(report["file"]).c_str(),
      status ? "status-typed (air conditioner)" : "command-typed", u(report["size"]),
      u(report["category"]));
  if (!status) put(out, ", sub_cate %u", u(report["sub_cate"]));
  put(out, "\n");
  if (status) {
    status_text(out, report["status"]);
  } else {
    command_text(out, report["command"]);
  }
  const json& findings = report["findings"];
  put(out, "\nvalidation: ");
  if (findings.empty()) {
    put(out, "no findings\n");
  } else {
    put(out, "%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
    // The path is left empty because the first line of the report already names the file.
    out += findings_text(findings, "");
  }
  const json& dec = report["decoder"];
  put(out, "decoder: %s\n", dec["loads"].get<bool>() ? "loads it" : "refuses it");
  // Prints pairs of key code and duration count on one line. For status-typed binaries the heading
  // also names the air conditioner state that the counts belong to.
  if (!dec["presses"].empty()) {
    put(out, "key presses (key code: durations%s):",
        status ? ", state power on, cool, 16 degrees, auto" : "");
    for (const json& p : dec["presses"]) put(out, " %u:%u", u(p["key_code"]), u(p["durations"]));
    put(out, "\n");
  }
  return out;
}

}  // namespace cli
