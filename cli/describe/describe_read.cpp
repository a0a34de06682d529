// The tolvane tool: reading the members of a description: JSON Pointer paths, refusals and the
// plain values every form is made of.
#include "describe/describe_read.h"

#include <climits>

namespace cli::describe_detail {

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

}  // namespace cli::describe_detail
