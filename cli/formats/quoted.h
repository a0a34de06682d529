// The tolvane tool: text from a file or the command line, as a message echoes it.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text in single quotes, one line whatever it holds: a quote or backslash inside is written
// \' or \\, a line feed, tab or carriage return \n, \t or \r, and every other control character
// (below 0x20, and 0x7F) \xNN, so that no byte of it can move the terminal's cursor, change its
// colours or split the message. Bytes from 0x80 up are kept: they are UTF-8 text.
std::string quoted(std::string_view text);
// The same escapes without the quotes, for a file name that begins a message ("FILE: ...").
std::string escaped(std::string_view text);

}  // namespace cli
