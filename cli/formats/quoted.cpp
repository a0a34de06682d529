// The tolvane tool: text from a file or the command line, as a message echoes it.
#include "formats/quoted.h"

#include <cstdio>

namespace cli {

namespace {

void escape_into(std::string& out, std::string_view text, char quote) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\\' || (quote != 0 && ch == quote)) {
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
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  escape_into(out, text, 0);
  return out;
}

std::string in_quotes(std::string_view text, char quote) {
  std::string out(1, quote);
  escape_into(out, text, quote);
  out += quote;
  return out;
}

}  // namespace cli
