// The tolvane tool: reading and writing whole files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Reads a whole file; throws failure when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);
// Writes a whole file; throws failure when it cannot be written.
void write_file(const std::string& path, const std::string& content);

}  // namespace cli
