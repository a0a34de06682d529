// The tolvane tool: Flipper Zero infrared files (.ir) read as captures.
#pragma once

#include <string>

#include "formats/capture.h"

namespace cli {

// Reads an "IR signals file" or an "IR library file": a header (Filetype, Version), then one
// block of `key: value` lines per signal, each starting with `name:`. Every raw signal (type raw:
// frequency, duty_cycle, data) is a capture with the signal's name; a parsed signal (a protocol,
// an address and a command) is not read, and says so in not_read. Lines starting with '#' are
// comments; a UTF-8 byte order mark and CRLF line ends are accepted. Refused with one sentence
// naming the line (and the signal): another file type, a line that is not `key: value`, a
// signal without its type or data, data that is not whole numbers, a raw signal longer than the
// device allows, or a file without signals.
capture_read read_flipper_ir(const std::string& text);

}  // namespace cli
