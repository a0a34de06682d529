// The tolvane tool: Broadlink IR codes as learning devices and home-automation files hold them,
// read leniently (the strict reader of formats.h takes only what `tolvane decode` writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct learned_code {
  bool ok = false;
  std::string error;  // when not ok: why, one sentence
  std::vector<uint32_t> durations_us;
};

// Reads the base64 text of a Broadlink IR packet. Learned codes differ from the written form in
// three ways, all accepted: the base64 padding is often missing or wrong; the counted bytes hold
// only durations, the last of them the learner's trailing gap (00 0D 05 is 3333 ticks, 109 ms),
// where the written form ends on the terminator 0D 05; and the bytes after the counted ones
// (padding to the sender's block size) are not always zero. Blanks around the text are skipped.
// Each duration is round(ticks x 269 / 8.192) microseconds.
learned_code read_learned_broadlink(const std::string& text);

// base64 as people write it: the standard or the URL-safe alphabet, blanks and line ends
// anywhere, padding missing, short or long. Empty with `error` for any other character (named
// with its place) or a lone final character.
std::vector<uint8_t> lenient_base64(const std::string& text, std::string& error);

}  // namespace cli
