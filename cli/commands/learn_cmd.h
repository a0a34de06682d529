// The tolvane tool: the command-line side of learning command-typed binaries from captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Reads the capture files (in `format`, or each in the first format that reads it), takes the
// signals of one name as presses of one button, learns, writes every binary (OUT.bin, OUT-2.bin,
// ...) with its card beside it (FILE.json) and prints the report: text, or one JSON document
// with `json`. Returns 0 when every button went into a binary, 1 when a capture was kept out.
// Throws failure when an input cannot be read or no binary can be learned. The buttons take the
// key codes of `category` (2 to 14).
int run_learn_cmd(const std::vector<std::string>& inputs, const std::string& out,
                  const std::string& format, bool json, uint8_t category = 2);

}  // namespace cli
