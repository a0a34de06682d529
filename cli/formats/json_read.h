// The tolvane tool: reading a JSON document that a user wrote (a description, a remote card)
// strictly and within bounds.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cli {

// One step from the top of a document down to a value: a member of an object or an element of
// an array.
struct json_step {
  bool member = false;
  std::string key;   // a member's name
  size_t index = 0;  // an element's place, from 0
};

// How a caller words each refusal of read_json_strict. Every handler throws its caller's own
// error and does not return.
struct json_refusals {
  // The document nests more than the caller's limit.
  std::function<void()> too_deep;
  // The object at `object_path` names the member `key` twice.
  std::function<void(const std::vector<json_step>& object_path, const std::string& key)>
      repeated_member;
  // Not JSON: `parse_error` is the library's message from its words "parse error" on, which
  // name the line and column.
  std::function<void(const std::string& parse_error)> not_json;
  // A number beyond a double's range, such as 1e400 or four hundred digits.
  std::function<void()> number_too_large;
};

// Reads `text` as JSON, refusing while it reads a document nested deeper than `max_depth`
// levels (before the nesting can cost the reader, or any later walk over the document, its
// stack) and an object that names one member twice, which JSON readers otherwise settle
// silently by keeping one of the values.
nlohmann::ordered_json read_json_strict(const std::string& text, int max_depth,
                                        const json_refusals& refusals);

}  // namespace cli
