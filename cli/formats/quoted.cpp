// The tolvane tool: text from a file or the command line, as a message echoes it.
#include "formats/quoted.h"

#include <cstdio>

namespace cli {

std::string escaped(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\'' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      (void)std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(byte));
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  return std::string("'").append(escaped(text)).append("'");
}

}  // namespace cli
