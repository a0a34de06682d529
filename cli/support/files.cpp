// The tolvane tool: reading and writing whole files.
#include "support/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/failure.h"

namespace cli {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) fail("cannot read " + path);
  return bytes;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  out.close();
  if (!out) fail("cannot write " + path);
}

}  // namespace cli
