// The tolvane tool: reading and writing remote cards.
//
// A card is strict, as a description is: a member the card does not define (a misspelt
// "carrier" for "carrier_hz") is an error, not something silently left unread, because a card
// that is quietly ignored sends a remote's codes on the wrong carrier.
#include "formats/card.h"

#include <cmath>
#include <set>

#include "formats/formats.h"
#include "formats/json_read.h"
#include "formats/quoted.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// The card's file name begins the message, its control characters escaped like any echoed text.
[[noreturn]] void bad(const std::string& name, const std::string& what) {
  fail(escaped(name) + ": " + what);
}

// A value in a message: a short scalar as JSON text, a list or an object by its kind (never
// written out whole: it may be long).
std::string shown(const json& v) {
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// A card is at most three levels deep ("lirc", "codes", a code); anything nested far deeper is
// refused while it is read, before it can cost the reader its stack.
constexpr int MAX_CARD_DEPTH = 16;

uint32_t whole_in(const json& v, const std::string& name, const char* member, int64_t lo,
                  int64_t hi) {
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi)
    bad(name, std::string(member) + " is a whole number " + std::to_string(lo) + " to " +
                  std::to_string(hi) + ", not " + shown(v));
  return uint32_t(v.get<int64_t>());
}

double number_in(const json& v, const std::string& name, const char* member, double lo, double hi,
                 const char* range) {
  if (!v.is_number() || !(v.get<double>() >= lo) || !(v.get<double>() <= hi))
    bad(name, std::string(member) + " is a number " + range + ", not " + shown(v));
  return v.get<double>();
}

std::string text_of(const json& v, const std::string& name, const std::string& member) {
  if (!v.is_string()) bad(name, member + " is a string, not " + shown(v));
  return v.get<std::string>();
}

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// A key name: what --key accepts and the exports write. Printable, no blank at either end, at
// most 128 characters. A name of digits only is allowed (LIRC remotes call their digit buttons
// "1", "2", ...), but --key reads digits as a key code, so it is reached by its code.
void check_key_name(const std::string& key_name, const std::string& name, unsigned code) {
  const std::string at = "keys/" + std::to_string(code);
  if (key_name.empty() || key_name.size() > 128)
    bad(name, at + ": a key name has 1 to 128 characters");
  for (unsigned char ch : key_name)
    if (ch < 0x20 || ch == 0x7F) bad(name, at + ": a key name has no control characters");
  if (key_name.front() == ' ' || key_name.back() == ' ')
    bad(name, at + ": a key name does not start or end with a blank");
}

void check_lirc(const json& l, const std::string& name) {
  if (!l.is_object()) bad(name, "lirc is an object, not " + shown(l));
  for (auto it = l.begin(); it != l.end(); ++it) {
    const std::string at = "lirc/" + escaped(it.key());
    if (it.key() == "conf" || it.key() == "remote") {
      (void)text_of(*it, name, at);
    } else if (it.key() == "frame") {
      if (!it->is_array()) bad(name, at + " is a list of strings");
      for (const json& line : *it) (void)text_of(line, name, at + " entry");
    } else if (it.key() == "codes") {
      if (!it->is_object()) bad(name, at + " is an object of key codes");
      for (auto c = it->begin(); c != it->end(); ++c) {
        if (!all_digits(c.key()) || c.key().size() > 3)
          bad(name, at + ": " + in_quotes(c.key(), '"') + " is not a key code");
        (void)text_of(*c, name, at + "/" + escaped(c.key()));
      }
    } else {
      bad(name, "lirc has no member " + in_quotes(it.key(), '"') + " (conf, remote, codes, frame)");
    }
  }
}

// Refuses an object that names one member twice, which JSON readers otherwise settle silently
// by keeping one of the values.
json parse_strict(const std::string& text, const std::string& name) {
  json_refusals refusals;
  refusals.too_deep = [&name] {
    bad(name,
        "not a remote card: nested more than " + std::to_string(MAX_CARD_DEPTH) + " levels deep");
  };
  refusals.repeated_member = [&name](const std::vector<json_step>&, const std::string& k) {
    bad(name, "the member " + in_quotes(k, '"') + " is given twice");
  };
  refusals.not_json = [&name](const std::string& what) {
    bad(name, "not a remote card: not JSON: " + what);
  };
  // A number beyond a double's range, such as 1e400.
  refusals.number_too_large = [&name] {
    bad(name, "not a remote card: a number is too large to read (beyond the range of a double)");
  };
  return read_json_strict(text, MAX_CARD_DEPTH, refusals);
}

}  // namespace

std::string card_path_for(const std::string& binary_path) { return binary_path + ".json"; }

void check_card(const remote_card& card, const std::string& name) {
  if (card.category && (*card.category < 1 || *card.category > REMOTE_CATEGORY_COMMAND_LAST))
    bad(name, "category is 1 to 14");
  if (card.sub_cate && (*card.sub_cate < 1 || *card.sub_cate > 2)) bad(name, "sub_cate is 1 or 2");
  if (card.carrier_hz && (*card.carrier_hz < CARRIER_MIN_HZ || *card.carrier_hz > CARRIER_MAX_HZ))
    bad(name, "carrier_hz is " + std::to_string(CARRIER_MIN_HZ) + " to " +
                  std::to_string(CARRIER_MAX_HZ));
  if (card.duty_cycle_percent &&
      !(*card.duty_cycle_percent >= 1 && *card.duty_cycle_percent <= 100))
    bad(name, "duty_cycle_percent is 1 to 100");
  if (card.unit_us && !(*card.unit_us >= 0.001 && *card.unit_us <= 1000))
    bad(name, "unit_us is 0.001 to 1000");
  std::set<std::string> seen;
  const unsigned limit = card.category ? dec_key_code_max(*card.category) : 256;
  for (const auto& [code, key_name] : card.keys) {
    check_key_name(key_name, name, code);
    if (code >= limit)
      bad(name, "keys/" + std::to_string(code) + ": category " + std::to_string(*card.category) +
                    " has the key codes 0 to " + std::to_string(limit - 1));
    if (!seen.insert(key_name).second)
      bad(name, "the key name " + in_quotes(key_name, '"') + " is given to two key codes");
  }
  if (!card.lirc.is_null()) check_lirc(card.lirc, name);
}

remote_card parse_card(const std::string& text, const std::string& name) {
  return card_from_json(parse_strict(text, name), name);
}

remote_card card_from_json(const nlohmann::ordered_json& doc, const std::string& name,
                           bool with_note) {
  if (!doc.is_object()) bad(name, "a remote card is a JSON object, not " + shown(doc));
  remote_card c;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    const json& v = *it;
    if (k == "note" && with_note) {
      continue;
    } else if (k == "$schema") {
      (void)text_of(v, name, k);
    } else if (k == "category") {
      c.category = uint8_t(whole_in(v, name, "category", 1, REMOTE_CATEGORY_COMMAND_LAST));
    } else if (k == "sub_cate") {
      c.sub_cate = uint8_t(whole_in(v, name, "sub_cate", 1, 2));
    } else if (k == "carrier_hz") {
      c.carrier_hz = whole_in(v, name, "carrier_hz", CARRIER_MIN_HZ, CARRIER_MAX_HZ);
    } else if (k == "duty_cycle_percent") {
      c.duty_cycle_percent = number_in(v, name, "duty_cycle_percent", 1, 100, "1 to 100");
    } else if (k == "unit_us") {
      c.unit_us = number_in(v, name, "unit_us", 0.001, 1000, "0.001 to 1000");
    } else if (k == "brand" || k == "model") {
      (k == "brand" ? c.brand : c.model) = text_of(v, name, k);
    } else if (k == "keys") {
      if (!v.is_object()) bad(name, "keys is an object of key code to name, not " + shown(v));
      for (auto kc = v.begin(); kc != v.end(); ++kc) {
        const std::string& code = kc.key();
        if (!all_digits(code) || code.size() > 3 || std::stoul(code) > 255 ||
            (code.size() > 1 && code[0] == '0'))
          bad(name,
              "keys: " + in_quotes(code, '"') + " is not a key code (0 to 255, no leading zeros)");
        c.keys[uint8_t(std::stoul(code))] = text_of(*kc, name, "keys/" + code);
      }
    } else if (k == "notes") {
      if (!v.is_array()) bad(name, "notes is a list of strings, not " + shown(v));
      for (const json& n : v) c.notes.push_back(text_of(n, name, "a note"));
    } else if (k == "lirc") {
      c.lirc = v;
    } else if (k == "learned") {
      if (!v.is_object()) bad(name, "learned is an object, not " + shown(v));
      c.learned = v;
    } else {
      bad(name, "a remote card has no member " + in_quotes(k, '"') +
                    " (category, sub_cate, carrier_hz, duty_cycle_percent, unit_us, brand, "
                    "model, keys, notes, lirc, learned)");
    }
  }
  check_card(c, name);
  return c;
}

std::string card_json(const remote_card& c) {
  json j = json::object();
  if (c.category) j["category"] = *c.category;
  if (c.sub_cate) j["sub_cate"] = *c.sub_cate;
  if (c.carrier_hz) j["carrier_hz"] = *c.carrier_hz;
  // Whole numbers stay whole in the text ("duty_cycle_percent": 33, not 33.0).
  const auto number = [](double v) {
    return v == std::floor(v) && std::fabs(v) < 1e9 ? json(int64_t(v)) : json(v);
  };
  if (c.duty_cycle_percent) j["duty_cycle_percent"] = number(*c.duty_cycle_percent);
  if (c.unit_us) j["unit_us"] = number(*c.unit_us);
  if (!c.brand.empty()) j["brand"] = c.brand;
  if (!c.model.empty()) j["model"] = c.model;
  if (!c.keys.empty()) {
    json keys = json::object();
    for (const auto& [code, key_name] : c.keys) keys[std::to_string(code)] = key_name;
    j["keys"] = keys;
  }
  if (!c.notes.empty()) j["notes"] = c.notes;
  if (!c.lirc.is_null()) j["lirc"] = c.lirc;
  if (!c.learned.is_null()) j["learned"] = c.learned;
  // Names from a lircd.conf are bytes: what is not UTF-8 (a Latin-1 name) shows as U+FFFD.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<uint8_t> card_key_code(const remote_card& card, const std::string& name) {
  for (const auto& [code, key_name] : card.keys)
    if (key_name == name) return code;
  return std::nullopt;
}

}  // namespace cli
