// The tolvane tool: Flipper Zero infrared files (.ir) read as captures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/capture.h"

namespace cli {

// Reads an "IR signals file" or an "IR library file": a header (Filetype, Version), then one
// block of `key: value` lines per signal, each starting with `name:`. Every raw signal (type raw:
// frequency, duty_cycle, data) is a capture with the signal's name; so is every parsed signal (a
// protocol, an address and a command, 4 bytes in hex each, least significant first), rendered
// from its protocol's definition as a first press sends it; an unknown protocol or a value too
// wide for it is left out with its reason in not_read. Lines starting with '#' are
// comments; a UTF-8 byte order mark and CRLF line ends are accepted. A signal without its type
// or data, with data that is not whole numbers, or longer than the device allows is left out
// likewise, with a sentence naming its line and name. Refused with one sentence naming the line:
// another file type, a line that is not `key: value`, or a file of which no signal is read.
capture_read read_flipper_ir(const std::string& text);

// One signal's block of a .ir file as written, nothing checked but its lines.
struct flipper_ir_block {
  int line = 0;  // the line of its `name:`
  std::string name, type, protocol, address, command, data, frequency;
  bool has_data = false;
};

// The blocks of a .ir file, for readers that want a parsed signal's protocol and values rather
// than its rendering. Refused (ok false, with `close` and one sentence in `error`) as
// read_flipper_ir refuses a file, except that a file of no signal is read.
struct flipper_ir_blocks {
  bool ok = false;
  bool close = false;
  std::string error;
  std::vector<flipper_ir_block> blocks;
};
flipper_ir_blocks read_flipper_ir_blocks(const std::string& text);

// A parsed signal's address or command: 4 bytes in hex, least significant first ("07 00 00 00"
// is 7); nullopt for anything else.
std::optional<uint32_t> flipper_ir_value(const std::string& text);

}  // namespace cli
