// The tolvane tool: text from a file or the command line, as a message echoes it.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text with its control characters escaped, so that it stays one line whatever it holds and
// no byte of it can move the terminal's cursor or change its colours: a line feed, tab or
// carriage return is written \n, \t or \r, every other control character (below 0x20, and 0x7F)
// \xNN, and a backslash \\. Bytes from 0x80 up are kept: they are UTF-8 text. For a file name
// that begins a message ("FILE: ...").
std::string escaped(std::string_view text);

// The same in quotes, with the quote mark inside escaped too: single quotes for a value from the
// command line or a file ('volume'), double quotes for a JSON member name ("carrier"), as JSON
// writes it.
std::string in_quotes(std::string_view text, char quote = '\'');

}  // namespace cli
