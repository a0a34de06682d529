// The tolvane tool: binaries from readable descriptions. A description is a JSON document in one
// of three forms (docs/description.schema.json documents each member, docs/describe.md shows
// examples):
//   - "kind": "command"  a command-typed remote written the way one thinks of it: symbols and
//                        their cycles by role or name, frame items, key rows by key code;
//   - "kind": "ac"       an air conditioner: timings, default frame, settings as edits per value,
//                        checksum rules, function codes, solo functions, mode limits, swing;
//   - the document of `tolvane inspect --json` ("kind": "command-typed" or "status-typed"),
//     which holds every byte of the binary it was made from and compiles back to those bytes,
//     faults included.
// The structured forms are strict: a value the format cannot hold, a list over its capacity, an
// edit outside the frame or an unknown member is refused with the JSON Pointer of the member and
// one sentence, and what they write is read back by the tool's reader without a finding and
// loaded by the decoder.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "formats/card.h"

namespace cli {

using description = nlohmann::ordered_json;

// Why a description cannot be compiled: the JSON Pointer of the member at fault ("" for the
// document as a whole) and one sentence.
struct description_error {
  std::string path;
  std::string message;
};
// "PATH: message", or the message alone when it is about the document as a whole.
std::string error_text(const description_error& e);

// Parses the text of a description. Throws description_error for text that is not JSON (with
// its line and column) or an object that names one member twice.
description parse_description(const std::string& text);

struct compiled_binary {
  bool status_typed = false;
  uint8_t category = 0;
  uint8_t sub_cate = 1;
  bool from_inspect = false;  // the document was an inspect report, rebuilt byte for byte
  std::vector<uint8_t> bytes;
  std::optional<remote_card> card;  // from the description's "card" member, to write beside
};

// Compiles a description into the bytes of a binary. Throws description_error.
compiled_binary compile_description(const description& d);

}  // namespace cli
