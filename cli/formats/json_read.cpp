// The tolvane tool: reading a JSON document strictly and within bounds.
#include "formats/json_read.h"

#include <cstdlib>
#include <set>

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// A container being read: where in it the reader is, and, for an object, the names seen.
struct open_container {
  json_step at;
  std::set<std::string> keys;
};

// The way down to the container on top (the containers below it, each at its current place).
std::vector<json_step> path_to_top(const std::vector<open_container>& open) {
  std::vector<json_step> path;
  for (size_t i = 0; i + 1 < open.size(); ++i) path.push_back(open[i].at);
  return path;
}

// A value of the container on top is done: arrays count their elements.
void value_done(std::vector<open_container>& open) {
  if (!open.empty() && !open.back().at.member) ++open.back().at.index;
}

// A refusal handler that returned: never meant to happen, and not a document to go on reading.
[[noreturn]] void handler_returned() { std::abort(); }

}  // namespace

json read_json_strict(const std::string& text, int max_depth, const json_refusals& refusals) {
  std::vector<open_container> open;
  const json::parser_callback_t track = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth > max_depth) {
      refusals.too_deep();
      handler_returned();
    }
    switch (event) {
      case json::parse_event_t::object_start:
        open.push_back(open_container{json_step{true, "", 0}, {}});
        break;
      case json::parse_event_t::array_start:
        open.push_back(open_container{json_step{false, "", 0}, {}});
        break;
      case json::parse_event_t::key: {
        open_container& top = open.back();
        const std::string k = parsed.get<std::string>();
        if (!top.keys.insert(k).second) {
          refusals.repeated_member(path_to_top(open), k);
          handler_returned();
        }
        top.at.key = k;
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        open.pop_back();
        value_done(open);
        break;
      case json::parse_event_t::value:
        value_done(open);
        break;
    }
    return true;
  };
  try {
    return json::parse(text, track);
  } catch (const json::parse_error& e) {
    // The library's message names the line and column; keep its own words after its prefix.
    std::string what = e.what();
    const size_t at = what.find("parse error");
    if (at != std::string::npos) what = what.substr(at);
    refusals.not_json(what);
  } catch (const json::out_of_range&) {
    refusals.number_too_large();
  }
  handler_returned();
}

}  // namespace cli
