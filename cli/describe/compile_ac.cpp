// The tolvane tool: the structured form of an air conditioner's description, compiled into the
// tag texts of a status-typed binary.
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

// Position in this table is the key function id less one: function_of returns i + 1 and solo
// prints FN_NAMES[fn - 1]. Reordering the entries changes the ids written to the binary.
const char* const FN_NAMES[] = {"power",      "mode",  "temp_up", "temp_down",
                                "wind_speed", "swing", "wind_fix"};

// The tag texts being written, and the member of the description that wrote each.
struct ac_texts {
  // Both maps are keyed by tag id and filled together by put. text is what container places; path
  // lets a clash, or a finding on the finished binary, be reported against the member that caused
  // it.
  std::map<uint16_t, std::string> text;
  std::map<uint16_t, std::string> path;
  // Each tag has one writer. A second put for the same id is refused, not merged or overwritten,
  // so for example a raw tag cannot silently replace a text built from a structured member.
  void put(uint16_t id, std::string value, const std::string& from) {
    const auto it = path.find(id);
    if (it != path.end())
      refuse(from, "tag " + num(id) + " is already written by " + it->second + ".");
    text[id] = std::move(value);
    path[id] = from;
  }
};

// Passed to each compiler of edits, checksums and timing so that positions can be checked.
// compile_ac sets len before calling them and keeps it between 1 and 255, so len - 1 in the
// messages does not wrap below zero.
struct frame {
  uint32_t len = 0;  // bytes of the default code
};

// One pair edit [byte, value] (or {"byte", "value"}).
void pair_edit(const json& e, const std::string& path, const frame& f, std::vector<uint8_t>& out) {
  const json* pos = nullptr;
  const json* val = nullptr;
  std::string pp, vp;
  // The array and the object form only differ in where the two values and their paths come from;
  // the checks after this branch are shared. An array of another length falls through to the
  // refusal, which must not return, since pos and val would still be null.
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
  // The range 0 to 255 makes the later cast to one byte lossless; the check against the frame
  // length then narrows it. With a 13-byte default code, byte 12 passes and byte 13 is refused.
  const int64_t p = whole(*pos, pp, 0, 255, "a frame byte");
  if (p >= int64_t(f.len))
    refuse(pp, "byte " + num(p) + " is outside the " + num(f.len) +
                   "-byte default code (bytes 0 to " + num(f.len - 1) + ").");
  // The position goes before the value, two bytes per edit, and edits keep the order of the
  // description.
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
  // Both bit numbers are stored in one byte each, and the end is exclusive, so the highest bit a
  // field can cover is 254, in byte 31. Bytes further back in a long frame can only be edited as
  // pairs.
  const int64_t s = whole(*sv, sp, 0, 255, "a start bit");
  const int64_t end = whole(*ev, ep, 1, 255, "an end bit (one past the field's last bit)");
  // Equality is refused as well: a field with start 4 and end 4 would have no bits. Past this
  // check the width is at least 1.
  if (end <= s)
    refuse(ep, "the end bit (" + num(end) +
                   ") is one past the field's last bit, so it lies above "
                   "the start bit (" +
                   num(s) + ").");
  const int64_t w = end - s;
  // A field of at most 8 bits lies in one byte or across two neighbouring ones.
  if (w > 8) refuse(ep, "the field is " + num(w) + " bits wide; a field holds at most 8 bits.");
  // The end may equal the bit count of the frame because it is exclusive. A 13-byte code has bits
  // 0 to 103, so an end of 104 passes and 105 is refused.
  if (end > 8 * int64_t(f.len))
    refuse(ep, "bit " + num(end - 1) + " is outside the " + num(f.len) +
                   "-byte default code (bits 0 to " + num(8 * f.len - 1) + ").");
  const uint8_t v = byte_of(*vv, vp, "a value");
  // An 8-bit field takes whatever byte_of accepts, so only narrower ones are tested. For the field
  // from 4 to 7 the width is 3: the value 7 shifts to 0 and passes, while 8 shifts to 1 and is
  // refused.
  if (w < 8 && v >> w != 0)
    refuse(vp, "the value " + num(v) + " does not fit the " + num(w) + "-bit field (0 to " +
                   num((1 << w) - 1) + ").");
  // Three bytes per edit, in the order start, exclusive end, value. The casts lose nothing, as
  // both bit numbers were held to 255 and the value is a byte already.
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
  // The limit comes from the single length byte that segments_text puts before each list. At 3
  // bytes per bit field 85 edits make exactly 255; at 2 bytes per pair 127 edits make 254 and one
  // more would make 256.
  if (out.size() > 255)
    refuse(path, num(int64_t(v.size())) + " edits take " + num(int64_t(out.size())) +
                     " bytes; one value holds at most 255 (" +
                     (bits ? "85 bit fields" : "127 byte edits") + ").");
  return out;
}

// The value names of one setting, for the object form of its tables.
struct value_names {
  // The index of a name is the setting value it stands for. The list may be shorter than the
  // number of values, as for the swing, where only value 0 has a name and the rest are reached by
  // number.
  std::vector<std::string> names;  // by value
  // Must be off where the names are themselves numbers. For temperatures "20" is the name of value
  // 4, and a key such as "3" must not be taken for value 3.
  bool numbers = true;             // "0", "1", ... are accepted as well
  std::string hint;                // what the keys are, when not the names and numbers
  std::string noun = "values";
};

// Edit lists per setting value: a list in value order, or an object keyed by value names.
std::vector<std::vector<uint8_t>> per_value(const json& v, const std::string& path, size_t count,
                                            const value_names& names, bool bits, const frame& f,
                                            const std::string& setting) {
  std::vector<std::vector<uint8_t>> out;
  // In the list form the position is the value. Fewer lists than values are accepted and the
  // missing ones at the end get no segment; an empty list in the middle has to be written out to
  // keep the later ones in place.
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
  // given holds the path of the key that set each value, and an empty string means not yet given.
  // It is kept apart from lists because an empty edit list is a valid entry and could not show
  // that the value was seen.
  std::vector<std::string> given(count);
  std::vector<std::vector<uint8_t>> lists(count);
  // One more than the highest value given so far, which is the number of segments to keep.
  size_t used = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string p = key_path(path, it.key());
    if (it.key() == "note") {
      check_note(it.value(), p);
      continue;
    }
    int value = -1;
    // Names are tried before numbers, and both sides are folded before comparing. The second bound
    // keeps a name beyond count from yielding an index outside lists.
    for (size_t i = 0; i < names.names.size() && i < count; ++i)
      if (folded(it.key()) == folded(names.names[i])) value = int(i);
    // The order of these tests matters: std::stoul throws on text that does not start with a
    // number, so all_digits has to be checked first. The bound on count keeps the value usable as
    // an index.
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
    // Distinct keys can mean the same value, such as "swing" and "0" for the wind direction, so
    // uniqueness has to be checked on the resolved value and not on the key.
    if (!given[size_t(value)].empty())
      refuse(p, "this value is already given at " + given[size_t(value)] + ".");
    given[size_t(value)] = p;
    lists[size_t(value)] = edit_list(it.value(), p, bits, f);
    used = std::max(used, size_t(value) + 1);
  }
  // Values after the last one given are dropped, but gaps before it stay as empty lists, since a
  // segment's position is its value. With values 0 and 3 given out of 5, four lists remain and
  // those for 1 and 2 are empty.
  lists.resize(used);
  return lists;
}

// A table tag's text: one segment (length byte, then the edit bytes) per value.
std::string segments_text(const std::vector<std::vector<uint8_t>>& lists) {
  std::string out;
  // Segments carry no value number, so their order is what identifies them. An edit list of bytes
  // 02 and 31 followed by an empty list gives 02 02 31 00: the length 2, the two bytes, then a
  // length of 0.
  for (const std::vector<uint8_t>& l : lists) out += hex2(uint32_t(l.size())) + hex_of(l, "");
  return out;
}

// A setting with a pair table and (but for power) a bit-field table: {"pairs": ..., "bits": ...}.
void setting(const json& v, const std::string& path, uint16_t pair_tag, uint16_t bit_tag,
             size_t count, const value_names& names, const frame& f,
             const std::string& setting_name, ac_texts& o) {
  // Shared by power, mode and wind speed. Pairs and bit fields go to separate tags, so a
  // description may give either or both; each table is built by per_value and packed by
  // segments_text.
  need_object(v, path, setting_name);
  // A bit_tag of 0 means that the setting has no bit-field table. "bits" is refused here before
  // the general member check so that the message can say what to use instead.
  if (bit_tag == 0) {
    if (member(v, "bits") != nullptr)
      refuse(key_path(path, "bits"), setting_name +
                                         " has no bit-field table in the format: give "
                                         "its edits as byte pairs (\"pairs\").");
    only(v, path, {"pairs"});
  } else {
    only(v, path, {"pairs", "bits"});
  }
  // A setting that is present but has neither table would write no tag at all, so it is refused
  // rather than ignored.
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
  // Both forms write the same two tags, one for pairs and one for bit fields. What tells them
  // apart in the binary is the number of segments: one for "delta", at least two for "table".
  need_object(v, path, "the temperature");
  only(v, path, {"delta", "table"});
  if (v.empty()) refuse(path, "give the temperature edits as \"delta\" or \"table\".");
  value_names degrees;
  // The index of a name is the degree less 16, so "16" is value 0, "20" is value 4 and "30" is
  // value 14. That gives the 15 values passed to per_value below.
  for (int t = 16; t <= 30; ++t) degrees.names.push_back(std::to_string(t));
  degrees.numbers = false;
  degrees.hint = "16 to 30 degrees";
  // Indexed by the bool bits: 0 for pairs, 1 for bit fields. It is declared outside the loop over
  // the forms so that a table given under "delta" is still remembered when "table" is read.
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
      // The first letter is enough to tell "bits" from "pairs", and the test on form below works
      // the same way with "delta" and "table". Another entry in either loop needs these tests
      // looked at again.
      const bool bits = kind[0] == 'b';
      const std::string ep = key_path(fp, kind);
      // The two forms may be mixed across kinds but not within one: "delta" pairs with "table" bit
      // fields pass, while "delta" pairs with "table" pairs are refused. Without this check put
      // would still refuse, but with a message about a tag number.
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

// Writes up to three tags: the swing info and the two wind-direction tables. The types "none" and
// "single" write the info alone; the stepped type, which is also the default, may write tables.
void swing(const json& v, const std::string& path, const frame& f, ac_texts& o) {
  need_object(v, path, "the swing");
  only(v, path, {"type", "positions", "pairs", "bits"});
  std::string type = "stepped";
  if (const json* t = member(v, "type"))
    type = folded(text_of(*t, key_path(path, "type"), "the swing type"));
  // The table members are refused before the info is written, so a description cannot carry edits
  // that would have no effect.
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
  // The info tag is written only when "positions" is given; naming the type "stepped" alone leaves
  // it out. The count also limits the tables below, so a third wind-direction entry needs
  // "positions" of at least 3.
  if (const json* p = member(v, "positions")) {
    positions = size_t(whole(*p, key_path(path, "positions"), 2, 255,
                             "the number of wind-direction positions (the swing position and the "
                             "fixed ones)"));
    std::string list;
    // The text lists the position numbers themselves: 4 positions give "0,1,2,3". At least 2 are
    // required, so this text stays distinct from the "0" and "1" written for the other two types.
    for (size_t i = 0; i < positions; ++i) list += (i ? "," : "") + std::to_string(i);
    o.put(AC_TAG_SWING_INFO, list, key_path(path, "positions"));
  }
  // Only position 0 has a name. The fixed positions are given by number, which works because
  // numbers is on by default; the hint replaces the generated list of names in the refusal.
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

// Resolves a type to its id from 1 to 8. A string has to match a name, with or without the "ck_"
// prefix, and the id is its place in CHECKSUM_TYPE_NAMES plus one; a number inside a string is not
// accepted, unlike in function_of.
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

// Builds one rule as bytes, starting with a length byte that is filled in last, and returns it as
// hex. The type selects the operands: types 1 to 4 work on a range of whole bytes, types 5 to 8 on
// a list of half bytes.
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
    // The end is exclusive, so it may equal the frame length. For a 13-byte code an end of 13 sums
    // up to byte 12, and 14 is refused.
    if (end > int64_t(f.len))
      refuse(key_path(path, "end"), "the summed bytes run to byte " + num(end - 1) +
                                        ", outside the " + num(f.len) + "-byte default code.");
    if (target >= int64_t(f.len))
      refuse(key_path(path, "target"),
             "byte " + num(target) + " is outside the " + num(f.len) + "-byte default code.");
    uint8_t addend = 0;
    if (const json* a = member(r, "addend"))
      addend = byte_of(*a, key_path(path, "addend"), "the addend");
    // The first element is a placeholder for the length. Type 1 over bytes 0 to 11 with target 12
    // becomes 04 01 00 0C 0C; with an addend of 5 it becomes 05 01 00 0C 0C 05.
    b = {0, type, uint8_t(start), uint8_t(end), uint8_t(target)};
    if (addend != 0) b.push_back(addend);  // without an addend byte the addend is 0
  } else {
    only(r, path, {"type", "target", "target_nibble", "addend", "nibbles"});
    // "target" and "target_nibble" are two names for the same operand. tp follows whichever was
    // used so that later messages point at the member that is really in the description.
    const json* t = member(r, "target");
    std::string tp = key_path(path, "target");
    if (const json* tn = member(r, "target_nibble")) {
      if (t != nullptr) refuse(key_path(path, "target_nibble"), "give the target once.");
      t = tn;
      tp = key_path(path, "target_nibble");
    }
    if (t == nullptr) refuse(path, "the member \"target\" (a half-byte index) is missing.");
    // Targets and operands of these types count half bytes, two per frame byte, so a 13-byte code
    // has indexes 0 to 25. A byte number carried over from a type 1 to 4 rule would point to a
    // different place.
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
    // With the 4 bytes before the list, 123 half bytes make a rule of 127 bytes or 254 hex
    // characters, the most that fits the 255 characters compile_ac allows for the whole checksum
    // tag.
    need_count(nib, np, "half bytes", 1, 123);
    // The addend is written here even when it is 0, because the half-byte list follows it; leaving
    // it out would make the first index read as the addend. In the byte types it comes last and
    // can be dropped.
    b = {0, type, uint8_t(target), addend};
    for (size_t i = 0; i < nib.size(); ++i) {
      const int64_t q = whole(nib[i], index_path(np, i), 0, 255, "a half-byte index");
      if (q >= halves)
        refuse(index_path(np, i),
               "half byte " + num(q) + " is outside the " + num(f.len) + "-byte default code.");
      b.push_back(uint8_t(q));
    }
  }
  // The length does not count itself, and it can only be set now that the optional addend or the
  // list of half bytes is in place.
  b[0] = uint8_t(b.size() - 1);
  return hex_of(b, "");
}

// A key function by name ("power", "temp_up", "temp-up", ...) or id 1 to 7.
uint8_t function_of(const json& v, const std::string& path) {
  if (v.is_string()) {
    const std::string n = folded(v.get<std::string>());
    for (uint8_t i = 0; i < 7; ++i)
      if (n == FN_NAMES[i]) return uint8_t(i + 1);
    // Digits are accepted inside a string because function_codes passes object keys, which are
    // strings in JSON. The checks run left to right, so std::stoul sees digits only.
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
  // One of these two members is enough to switch to the split form. Otherwise the object itself is
  // the table and its keys are functions.
  const bool split = member(v, "pairs") != nullptr || member(v, "bits") != nullptr;
  // One table to compile. table points into the description, so a part must not outlive the json
  // it was made from.
  struct part {
    const json* table;
    std::string path;
    bool bits;
  };
  std::vector<part> parts;
  if (split) {
    // In the split form a function key beside "pairs" or "bits" would be skipped by the loop
    // below, so it is refused here. A "note" is allowed next to them.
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
    // Eight slots let the function ids 1 to 7 index directly; slot 0 stays unused. Both vectors
    // are made anew for each part, so one function may have a pair code and a bit-field code.
    std::vector<std::string> given(8);
    std::vector<std::vector<uint8_t>> codes(8);
    for (auto it = p.table->begin(); it != p.table->end(); ++it) {
      const std::string kp = key_path(p.path, it.key());
      if (it.key() == "note") {
        check_note(it.value(), kp);
        continue;
      }
      // The key is wrapped as a JSON string so that function_of can treat it like an entry of the
      // solo list, accepting a name or an id.
      const uint8_t fn = function_of(json(it.key()), kp);
      if (!given[fn].empty())
        refuse(kp, "this function's code is already given at " + given[fn] + ".");
      given[fn] = kp;
      codes[fn] = edit_list(it.value(), kp, p.bits, f);
      // One less than edit_list allows, because the segment length written below also counts the
      // function id. It matters for bit fields: 85 of them take 255 bytes and are refused here,
      // while 84 take 252 and pass.
      if (codes[fn].size() > 254) refuse(kp, "a function code holds at most 254 edit bytes.");
    }
    std::string text;
    // Segments are written in order of function id, whatever the order of the keys. Setting byte 3
    // to 0x40 for function 2 gives 03 02 03 40: the length 3, the id, then the edit.
    for (uint8_t fn = 1; fn <= 7; ++fn) {
      // Tests given and not codes, so a function with an empty edit list still gets a segment of
      // length 1 holding just its id.
      if (given[fn].empty()) continue;
      text += hex2(uint32_t(codes[fn].size() + 1)) + hex2(fn) + hex_of(codes[fn], "");
    }
    if (!text.empty())
      o.put(p.bits ? AC_TAG_FUNCTION_CODE_BITS : AC_TAG_FUNCTION_CODE, text, p.path);
  }
}

void solo(const json& v, const std::string& path, ac_texts& o) {
  need_count(v, path, "solo functions", 0, 7);
  // The first byte is the number of functions and the ids follow in the order listed. Power and
  // swing, ids 1 and 6, give 02 01 06.
  std::vector<uint8_t> b = {uint8_t(v.size())};
  for (size_t i = 0; i < v.size(); ++i) {
    const uint8_t fn = function_of(v[i], index_path(path, i));
    // The search skips the leading count, which could equal an id: in a list of two functions the
    // count 2 would otherwise make "mode", also 2, look like a duplicate.
    if (std::find(b.begin() + 1, b.end(), fn) != b.end())
      refuse(index_path(path, i),
             std::string("the function ") + FN_NAMES[fn - 1] + " is listed twice.");
    b.push_back(fn);
  }
  // An empty list is valid and writes no tag, where a non-empty one writes the count and the ids.
  if (!v.empty()) o.put(AC_TAG_SOLO_FUNCTION, hex_of(b, ""), path);
}

// Returns the text of one mode: "NA" for a disabled mode, otherwise its limits joined by "|". For
// example a fixed speed with 16 and 17 degrees banned gives "S|T&16,17".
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
  // "enabled" set to false gives the same text as the string form "disabled". Set to true it
  // writes nothing and the other members are read as usual.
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
        // The index in FAN_NAMES is the number written. Only the input is folded, so the table has
        // to hold its names in folded form to be matched.
        for (int k = 0; k < 4; ++k)
          if (folded(x.get<std::string>()) == FAN_NAMES[k]) speed = k;
        if (speed < 0)
          refuse(
              index_path(p, i),
              "the wind speeds are auto, low, medium and high (or 0 to 3), not " + shown(x) + ".");
      } else {
        speed = whole(x, index_path(p, i), 0, 3, "a wind speed");
      }
      // Checked on the resolved number, so a speed given once by name and once by number counts as
      // a duplicate. The banned list then holds at most the 4 distinct speeds.
      if (!seen.insert(speed).second) refuse(index_path(p, i), "this wind speed is listed twice.");
      list += (i ? "," : "") + num(speed);
    }
    items.push_back("S&" + list);
  }
  const json* bt = member(v, "banned_temps_c");
  std::string tp = key_path(path, "banned_temps_c");
  // "banned_degrees" is another name for "banned_temps_c". Only one may be present, and tp is
  // switched with it so that messages name the member used.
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
      // Temperatures are written as degrees and not as offsets from 16, so 16 and 30 appear as
      // "16" and "30" in the text. The range has 15 values, which matches the maximum count above.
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
  // One path per mode. It is needed besides the check in put because a mode whose limits come out
  // empty writes no tag, and a second key for that mode would then go unnoticed.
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
    // Each mode has its own tag, found by adding the mode number to the first id, which relies on
    // the five mode limit tags having consecutive ids in mode order.
    if (!text.empty()) o.put(uint16_t(AC_TAG_MODE_LIMIT_0 + mode), text, p);
  }
}

// Each member writes one tag. Only "zero" and "one" are required; the others leave their tag out
// when absent. Byte positions in the delay codes and bit counts are checked against the default
// code, so f must be set already.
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
    // Either form ends in a mark and a space, written mark first: [560, 1690] gives "560,1690".
    // The two bits share this code and only differ in the tag, chosen by the first letter of the
    // member name.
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
  // The text is the reverse of what the flag suggests: true writes "0" and false writes "1".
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
    // Path of the delay code that follows the end mark, empty until one is found, so that a second
    // one can be refused with the place of the first.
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
        // A default code has at most 255 bytes, so 254 is the last position that can exist. Here
        // -1 is a valid input and means the same as "end".
        pos = whole(after, ap, -1, 254,
                    "the frame byte a delay code follows (-1: after the end mark)");
        if (pos >= int64_t(f.len))
          refuse(ap, "byte " + num(pos) + " is not a byte of the " + num(f.len) +
                         "-byte default code (bytes 0 to " + num(f.len - 1) +
                         "); a delay code follows one of them, or the end mark (\"end\").");
      }
      // By now both spellings of the end mark have become -1, so an "end" and a -1 in the same
      // list are caught as duplicates.
      if (pos == -1) {
        if (!end_at.empty())
          refuse(ap, "only one delay code can follow the end mark (the later one would replace " +
                         end_at + ").");
        end_at = ip;
      }
      const json& ds = need(d, ip, "durations");
      const std::string dp = key_path(ip, "durations");
      need_count(ds, dp, "durations", 1, 8);
      // A segment is the position, "&" and the durations separated by commas; segments are joined
      // by "|". A pause after byte 5 and one after the end mark could read
      // "5&520,8000|-1&520,30000".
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
    // Starts below the first valid position so that byte 0 passes the ascending check.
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
        // The number -1 is treated like "last". pos itself stays at -1 or 0 in these cases and is
        // not used for the order check.
        last_byte = pos == -1;
      }
      // The order is checked on the real position, while the text keeps "-1" for the last byte. In
      // a 13-byte code "last" resolves to 12, so it is refused after an entry for byte 12, and no
      // entry can follow it.
      const int64_t resolved = last_byte ? int64_t(f.len) - 1 : pos;
      if (resolved <= last)
        refuse(ap, "the bit counts are in ascending order of byte; byte " + num(resolved) +
                       " comes after byte " + num(last) + ".");
      last = resolved;
      const int64_t bits = whole(need(b, ip, "bits"), key_path(ip, "bits"), 0, 16, "a bit count");
      // Each entry is the position, "&" and the bit count, joined by "|": 3 bits for byte 4 and 4
      // bits for the last byte give "4&3|-1&4".
      text += (i ? "|" : "") + std::string(last_byte ? "-1" : num(pos)) + "&" + num(bits);
    }
    o.put(AC_TAG_BIT_NUM, text, p);
  }
}

// The tag a raw_tags key names: its id, its short name or its AC_TAG_ name.
uint16_t raw_tag_id(const std::string& key, const std::string& path) {
  // The id has to match exactly as decimal text, so a leading zero does not match. Names are
  // compared after folding the key, with and without the "ac_tag_" prefix. When the loop ends
  // without a match, refuse has to leave the function, as there is no value to return.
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
  // The directory takes 59 bytes: the count and 29 offsets of 2 bytes. Only tags among the first
  // 29 entries of AC_TAG_NAMES are looked up below, so that table decides both which texts are
  // placed and in what order.
  std::vector<uint8_t> out(59, 0);
  out[0] = 29;
  std::string area;
  for (size_t i = 0; i < 29; ++i) {
    uint16_t offset = 0xFFFF;
    const auto it = o.text.find(AC_TAG_NAMES[i].id);
    if (it != o.text.end()) {
      // Checked before the cast, and equality counts: an offset of 0xFFFF would read as an absent
      // tag.
      if (area.size() >= 0xFFFF)
        refuse("", "the tag values do not fit the 16-bit offsets of the directory.");
      // Offsets count from the start of the value area, not of the binary, so the first value
      // placed has offset 0 although it sits at byte 59.
      offset = uint16_t(area.size());
      area += it->second;
    }
    // Little-endian, low byte first. The entry for i = 2 fills bytes 5 and 6, and an offset of
    // 0x0123 is stored as 23 01.
    out[1 + 2 * i] = uint8_t(offset & 0xFF);
    out[2 + 2 * i] = uint8_t(offset >> 8);
  }
  // A tighter limit than the one in the loop, since it also counts the directory: with its 59
  // bytes the values can take at most 65476.
  if (out.size() + area.size() > 0xFFFF)
    refuse("", "the binary would be " + num(int64_t(out.size() + area.size())) +
                   " bytes; a binary holds at most 65535.");
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

}  // namespace

// Compiles in a fixed order: the default code first, because the other checks need its length,
// then the structured members, then the raw tags, so that a clash is reported at the raw tag. The
// texts are then packed by container and read back with read_model, and a binary with findings is
// refused instead of returned.
compiled_binary compile_ac(const json& d) {
  only(d, "",
       {"kind", "category", "timing", "default_code", "power", "temperature", "mode", "wind_speed",
        "swing", "checksums", "function_codes", "solo", "mode_limits", "spare_number", "raw_tags",
        "card", "$schema"});
  // The category may be left out. If given it must be 1, and its value is otherwise unused, as the
  // result takes its category from a constant.
  if (const json* cat = member(d, "category"))
    (void)whole(*cat, "/category", 1, 1, "the category of an air conditioner");
  ac_texts o;
  frame f;
  const std::vector<uint8_t> code =
      bytes_of(need(d, "", "default_code"), "/default_code", "the default code");
  // The length is written as one byte before the code, hence at most 255. Refusing an empty code
  // also keeps the byte ranges in later messages meaningful.
  if (code.empty() || code.size() > 255)
    refuse("/default_code",
           "the default code holds 1 to 255 bytes, not " + num(int64_t(code.size())) + ".");
  f.len = uint32_t(code.size());
  o.put(AC_TAG_DEFAULT_CODE, hex2(uint32_t(code.size())) + hex_of(code, ""), "/default_code");

  timing(need(d, "", "timing"), "/timing", f, o);
  if (const json* s = member(d, "spare_number"))
    o.put(AC_TAG_SPARE_NUMBER, num(whole(*s, "/spare_number", 0, 0xFFFF, "the spare number")),
          "/spare_number");
  // The order of each name table gives the setting values, and the counts 2, 5 and 4 passed to
  // setting below must agree with the ranges copied here.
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
    // This limit is reached well before 64 rules. The shortest rule has 5 bytes or 10 characters,
    // so with the separators 23 rules take 252 characters and 24 would take 263.
    if (text.size() > 255)
      refuse("/checksums", "the checksum rules take " + num(int64_t(text.size())) +
                               " characters; the tag holds at most 255.");
    o.put(AC_TAG_CHECKSUM, text, "/checksums");
  }
  if (const json* v = member(d, "function_codes")) function_codes(*v, "/function_codes", f, o);
  if (const json* v = member(d, "solo")) solo(*v, "/solo", o);
  if (const json* v = member(d, "mode_limits")) mode_limits(*v, "/mode_limits", o);
  // Raw texts go through the same put as the structured ones, so a raw tag can add what the
  // description leaves out but not change a tag that is already written.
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
      // Refused because container would still give an empty text an offset, which makes the tag
      // present with no content rather than absent.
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
  // Only the first finding is reported. Its tag id is looked up in the recorded paths to name the
  // member that wrote the tag; a finding on a tag that no member wrote gets an empty path.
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

}  // namespace cli::describe_detail
