// The tolvane tool: JSON captures.
#include "formats/json_capture.h"

#include "formats/json_read.h"
#include "support/failure.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// The durations of one press; false with `error` naming the place of a bad value.
bool durations_of(const json& list, std::vector<uint32_t>& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const json& v = list[i];
    if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFFFFFFull) {
      error = "duration " + std::to_string(i + 1) +
              " is not a whole number of microseconds of at most 4294967295";
      return false;
    }
    out.push_back(uint32_t(v.get<uint64_t>()));
  }
  if (out.empty()) {
    error = "it holds no duration";
    return false;
  }
  return true;
}

// One press: an array of durations or an object with "durations" (and "count", when given,
// equal to their number). False with `error`.
bool press_of(const json& p, capture_signal& s, std::string& error) {
  if (p.is_array()) return durations_of(p, s.durations_us, error);
  if (!p.is_object() || !p.contains("durations") || !p["durations"].is_array()) {
    error = "it is neither a list of durations nor an object with \"durations\"";
    return false;
  }
  const json& d = p["durations"];
  if (p.contains("count") && !(p["count"].is_number_unsigned() && p["count"] == d.size())) {
    error = "its \"count\" is not the number of its durations (" + std::to_string(d.size()) + ")";
    return false;
  }
  return durations_of(d, s.durations_us, error);
}

}  // namespace

std::optional<json> read_capture_json(const std::string& text, std::string& error,
                                      repeated_members repeats) {
  if (repeats == repeated_members::last_wins) {
    bool deep = false;
    const json::parser_callback_t depth = [&](int level, json::parse_event_t, json&) {
      if (level > CAPTURE_MAX_DEPTH) deep = true;
      return !deep;
    };
    try {
      // Past the limit the callback discards every value, so nothing deeper is kept.
      json doc = json::parse(text, depth);
      if (deep) {
        error = "it nests deeper than " + std::to_string(CAPTURE_MAX_DEPTH) + " levels";
        return std::nullopt;
      }
      return doc;
    } catch (const json::parse_error& e) {
      std::string what = e.what();
      const size_t at = what.find("parse error");
      error = "it is not JSON (" + (at == std::string::npos ? what : what.substr(at)) + ")";
    } catch (const json::exception&) {
      error = "it holds a number too large to read";
    }
    return std::nullopt;
  }
  json_refusals refusals;
  refusals.too_deep = [] {
    fail("it nests deeper than " + std::to_string(CAPTURE_MAX_DEPTH) + " levels");
  };
  refusals.repeated_member = [](const std::vector<json_step>&, const std::string& key) {
    fail("it names the member \"" + key + "\" twice in one object");
  };
  refusals.not_json = [](const std::string& why) { fail("it is not JSON (" + why + ")"); };
  refusals.number_too_large = [] { fail("it holds a number too large to read"); };
  try {
    return read_json_strict(text, CAPTURE_MAX_DEPTH, refusals);
  } catch (const failure& f) {
    error = f.message;
  }
  return std::nullopt;
}

void for_each_leaf(const json& node, const std::string& path,
                   const std::function<void(const std::string&, const json&)>& leaf) {
  if (!node.is_object()) {
    leaf(path, node);
    return;
  }
  for (const auto& [key, value] : node.items()) {
    if (!key.empty() && key[0] == '_') continue;
    std::string below = path;
    if (!below.empty()) below += '/';
    below += key;
    for_each_leaf(value, below, leaf);
  }
}

capture_read read_json_capture(const std::string& text) {
  std::string error;
  const std::optional<json> doc = read_capture_json(text, error);
  if (!doc) {
    // JSON that is too deep or repeats a member was meant as JSON; anything else is not.
    return capture_refused(error.rfind("it is not JSON", 0) != 0, error);
  }
  capture_read r;
  const bool several = doc->is_array() && !doc->empty() && !(*doc)[0].is_number();
  if (!several) {
    capture_signal s;
    if (!press_of(*doc, s, error)) return capture_refused(true, error);
    r.signals.push_back(std::move(s));
  } else {
    for (size_t i = 0; i < doc->size(); ++i) {
      const json& p = (*doc)[i];
      capture_signal s;
      s.name = "press " + std::to_string(i + 1);
      if (p.is_object() && p.contains("key") && p["key"].is_number_unsigned())
        s.name += " (key " + std::to_string(p["key"].get<uint64_t>()) + ")";
      if (!press_of(p, s, error)) return capture_refused(true, s.name + ": " + error);
      r.signals.push_back(std::move(s));
    }
  }
  r.ok = true;
  return r;
}

}  // namespace cli
