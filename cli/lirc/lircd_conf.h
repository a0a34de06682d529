// The tolvane tool: the one reader of LIRC's lircd.conf files, behind both lirc-import (remotes
// described by a protocol and codes) and the capture readers (remotes of recorded raw codes).
//
// A lircd.conf holds "begin remote" ... "end remote" blocks. A block has parameter lines (a name
// and its values), then a "begin codes" section of button lines (a name and its codes) or a
// "begin raw_codes" section, where a "name NAME" line starts a button and the lines after it
// hold its durations in microseconds, pulse first. Keywords and parameter names are read without
// regard to case. A word that starts with '#' begins a comment that runs to the end of the line;
// so does a line whose first word starts with '#', but in a codes section, where the first word
// is always the button's name (LIRC has buttons named '#'), only a '#' in the first column does.
// A '#' inside a word is part of it (KEY_#).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// One parameter line of a remote: its name (lower case) and its values as written.
struct lircd_param {
  std::string name;
  std::vector<std::string> values;
  int line = 0;
};

// One line of a codes section: a button's name and its codes.
struct lircd_button {
  std::string name;
  std::vector<uint64_t> codes;  // normally one
  int line = 0;
};

// One button of a raw_codes section: its name and its durations, pulse first, in microseconds.
struct lircd_raw_code {
  std::string name;
  std::vector<uint32_t> durations;
  int line = 0;  // of its "name" line
};

// One "begin remote" ... "end remote" block.
struct lircd_remote {
  std::string name;
  int begin_line = 0;  // 1-based lines of "begin remote" and "end remote"
  int end_line = 0;
  std::vector<lircd_param> params;    // in file order, flags included
  std::vector<lircd_button> buttons;  // in file order
  bool raw_codes = false;             // it has a raw_codes section (recorded durations)
  std::vector<lircd_raw_code> raw;    // the buttons of that section, in file order
  int codes_line = 0;                 // line of its "begin codes", 0 without one
  // The first thing of its raw_codes section that is not a duration ("line N: ..."), empty when
  // every one is; a remote of raw codes with such a line is not read, the file's others are.
  std::string raw_error;
};

// What reading a lircd.conf text gives: its remotes, or where it stops being one.
struct lircd_conf_read {
  // Every remote block read, in file order; where the text is refused, the ones before that
  // place, the block it stops in last (its end_line 0).
  std::vector<lircd_remote> remotes;
  std::string error;   // one sentence ("line N: ..."), empty when the whole text was read
  int error_line = 0;  // the line the error is about; past the last line when the text ends early
};

// Reads the remotes of a lircd.conf text. Numbers (codes) are decimal, 0x hexadecimal or 0 octal;
// durations are decimal.
lircd_conf_read read_lircd_conf(const std::string& text);

// The same, all or nothing: false with `error` for a text that is not a lircd.conf.
[[nodiscard]] bool parse_lircd_conf(const std::string& text, std::vector<lircd_remote>& remotes,
                                    std::string& error);

// A whole word as an unsigned number as LIRC writes one: decimal, 0x hexadecimal or 0 octal.
[[nodiscard]] bool parse_lircd_number(const std::string& word, uint64_t& out);

}  // namespace cli
