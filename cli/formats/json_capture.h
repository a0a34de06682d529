// The tolvane tool: JSON captures, and the strict reading that every JSON capture format
// shares.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "formats/capture.h"

namespace cli {

// How an object that names a member twice is read.
enum class repeated_members {
  refused,    // the capture forms of this tool: a repeat is a mistake
  last_wins,  // files that Home Assistant reads: its JSON reader keeps the last value, and
              // real SmartIR files repeat a temperature now and then
};

// Reads `text` as a JSON document nested at most CAPTURE_MAX_DEPTH levels; nullopt with `error`
// (one sentence) otherwise.
std::optional<nlohmann::ordered_json> read_capture_json(
    const std::string& text, std::string& error,
    repeated_members repeats = repeated_members::refused);

// Calls `leaf` with every value under `node` that is not an object, in document order, with its
// key path: the member names from `node` down, joined by '/' after `path`. Members whose name
// starts with '_' are comments and are skipped. The depth is the document's, bounded when it was
// read.
void for_each_leaf(
    const nlohmann::ordered_json& node, const std::string& path,
    const std::function<void(const std::string&, const nlohmann::ordered_json&)>& leaf);

// A JSON capture in one of its forms, durations as 32-bit whole numbers of microseconds:
//   [9000, 4500, 560, ...]                  a bare array: one unnamed signal
//   {"durations": [...]}                    one unnamed signal; a "count" must agree
//   {"key": 3, "state": ..., "count": N, "durations": [...]}   the form of `tolvane decode`
//   [{...}, {...}] or [[...], [...]]        several presses: one signal each, "press 1 (key 3)"
// Refused with one sentence naming the press and the place of a bad value.
capture_read read_json_capture(const std::string& text);

}  // namespace cli
