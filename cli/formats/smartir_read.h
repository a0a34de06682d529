// The tolvane tool: SmartIR climate device files (Home Assistant) read as captures.
#pragma once

#include <string>

#include "formats/capture.h"

namespace cli {

// Reads the codes of a SmartIR device file: every code under "commands", named by its key path
// ("off", "cool/low/24", "cool/auto/swing/24.5"), in file order. The file's commandsEncoding
// says how a code is written: Base64 (the default: a Broadlink packet, read as learned codes
// are), Pronto (learned Pronto hex) or, for an ESPHome controller, Raw (signed microseconds,
// positive a mark, as a list or as the text of one). Members whose name starts with '_' are
// comments. A code that cannot be read is left out with a sentence in not_read naming its key
// path; the file is refused when it is not such a file, uses another encoding, or yields no code.
capture_read read_smartir(const std::string& text);

}  // namespace cli
