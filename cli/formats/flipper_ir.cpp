// The tolvane tool: Flipper Zero infrared files read as captures.
#include "formats/flipper_ir.h"

#include <optional>
#include <sstream>

#include "formats/exports.h"
#include "formats/formats.h"
#include "protocols/protocols.h"

namespace cli {

namespace {

// One meaningful line of the text, key and value trimmed. The number counts from 1 over every line
// read, blank and comment lines included, so a message points at the place in the file.
struct ir_line {
  int number = 0;
  std::string key, value;
};

// Trims blanks and tabs only; a carriage return has to be gone before the call.
std::string strip(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The opening of each not_read sentence. The line it gives is that of the signal's name, not of
// the key at fault.
std::string where(const flipper_ir_block& s) {
  return "line " + std::to_string(s.line) + ": signal '" + s.name + "'";
}

// Whole numbers separated by blanks, each at most 4294967295.
std::optional<std::vector<uint32_t>> numbers(const std::string& text) {
  // Text without a token gives an empty list, not nullopt, so callers must check the count
  // themselves.
  std::vector<uint32_t> out;
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    // Ten digits are as many as 4294967295 has, so stoull cannot overflow here, and a sign or a
    // decimal point is refused. What remains too large, such as 4294967296, falls to the range
    // check below.
    if (t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const unsigned long long v = std::stoull(t);
    if (v > 0xFFFFFFFFull) return std::nullopt;
    out.push_back(uint32_t(v));
  }
  return out;
}

}  // namespace

// Each byte is shifted 8 bits further than the one before: "07 01 00 00" gives 0x07 | 0x01 << 8,
// which is 263.
std::optional<uint32_t> flipper_ir_value(const std::string& text) {
  std::istringstream in(text);
  std::string t;
  uint32_t v = 0;
  int n = 0;
  while (in >> t) {
    // A fifth byte is refused before it is used, since shifting a 32-bit value by 32 is undefined.
    if (n == 4 || t.size() != 2 ||
        t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    v |= uint32_t(std::stoul(t, nullptr, 16)) << (8 * n++);
  }
  if (n != 4) return std::nullopt;
  return v;
}

namespace {

// A parsed signal is rendered from its protocol's definition into the press a remote sends
// (the toggle bit of RC5, RC5X and RC6 at 0, as on a first press).
void finish_parsed(const flipper_ir_block& s, capture_read& r) {
  if (s.protocol.empty()) {
    r.not_read.push_back(where(s) + " is a parsed signal without a protocol");
    return;
  }
  const std::optional<uint32_t> address = flipper_ir_value(s.address),
                                command = flipper_ir_value(s.command);
  if (!address || !command) {
    // When both values are bad, the sentence names the address.
    r.not_read.push_back(where(s) + ": its " + (address ? "command" : "address") +
                         " is not 4 bytes in hex");
    return;
  }
  std::string error;
  const std::optional<protocol_press> press =
      render_protocol_press(s.protocol, *address, *command, 0, error);
  if (!press) {
    r.not_read.push_back(where(s) + ": " + error);
    return;
  }
  r.signals.push_back({s.name, press->durations, press->carrier_hz});
}

// Closes a block: its signal joins the capture, or a sentence says why it is left out.
void finish(const flipper_ir_block& s, capture_read& r) {
  if (s.type == "parsed") {
    finish_parsed(s, r);
    return;
  }
  if (s.type != "raw") {
    r.not_read.push_back(
        where(s) + (s.type.empty() ? " has no type"
                                   : " has the type '" + s.type + "', neither raw nor parsed"));
    return;
  }
  // A data line with nothing after its colon still sets has_data; it passes here and is refused
  // below as an empty list.
  if (!s.has_data) {
    r.not_read.push_back(where(s) + " is raw but has no data");
    return;
  }
  const std::optional<std::vector<uint32_t>> d = numbers(s.data);
  if (!d || d->empty()) {
    r.not_read.push_back(where(s) + ": its data is not a list of whole numbers of microseconds");
    return;
  }
  if (d->size() > FLIPPER_RAW_MAX_DURATIONS) {
    r.not_read.push_back(where(s) + " holds " + std::to_string(d->size()) +
                         " durations, and a Flipper Zero raw signal holds at most " +
                         std::to_string(FLIPPER_RAW_MAX_DURATIONS));
    return;
  }
  // The carrier, when the frequency is a whole number of hertz in the range of a carrier.
  uint32_t carrier = 0;
  // A frequency that cannot be used does not cost the signal: "38000" gives 38000, while "38000
  // Hz" or a missing line leaves the carrier at 0.
  const std::optional<std::vector<uint32_t>> f = numbers(s.frequency);
  if (f && f->size() == 1 && (*f)[0] >= CARRIER_MIN_HZ && (*f)[0] <= CARRIER_MAX_HZ)
    carrier = (*f)[0];
  r.signals.push_back({s.name, *d, carrier});
}

}  // namespace

// Works in two passes. The first splits the whole text into lines, so a malformed line anywhere
// refuses the file before its header is looked at; the second groups the lines into blocks. Blocks
// are returned only when both succeed.
flipper_ir_blocks read_flipper_ir_blocks(const std::string& text) {
  flipper_ir_blocks out;
  std::vector<ir_line> lines;
  {
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // getline leaves the '\r' of a CRLF line end. Left in place, it would end up in the values
      // and make a blank line look like a malformed one.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string t = strip(line);
      if (t.empty() || t[0] == '#') continue;
      // Only the first colon separates, so a value may hold others: "name: TV: on" names the
      // signal "TV: on".
      const size_t colon = t.find(':');
      if (colon == std::string::npos) {
        // Before the header this is simply not a Flipper file.
        out.close = !lines.empty();
        out.error = "line " + std::to_string(number) + " is not a 'key: value' line";
        return out;
      }
      lines.push_back({number, strip(t.substr(0, colon)), strip(t.substr(colon + 1))});
    }
  }
  if (lines.empty() || lines[0].key != "Filetype") {
    out.error = "it does not start with a Filetype line";
    return out;
  }
  out.close = true;
  if (lines[0].value != "IR signals file" && lines[0].value != "IR library file") {
    out.error =
        "it is a '" + lines[0].value + "' file, neither an IR signals file nor an IR library file";
    return out;
  }
  std::optional<flipper_ir_block> block;
  // The block stays open until the next name line. Inside it the keys may come in any order, and
  // one without a branch here, such as duty_cycle, is ignored.
  for (size_t i = 1; i < lines.size(); ++i) {
    const ir_line& l = lines[i];
    if (l.key == "name") {
      // The moved-from block is replaced at once by a fresh one, so no field carries over from one
      // signal to the next.
      if (block) out.blocks.push_back(std::move(*block));
      block = flipper_ir_block{};
      block->line = l.number;
      block->name = l.value;
    } else if (!block) {
      // Only Version may stand between the Filetype line and the first name; its value is not
      // checked.
      if (l.key != "Version") {
        out.error = "line " + std::to_string(l.number) + ": '" + l.key +
                    "' comes before the first signal's name";
        return out;
      }
    } else if (l.key == "type") {
      block->type = l.value;
    } else if (l.key == "protocol") {
      block->protocol = l.value;
    } else if (l.key == "address") {
      block->address = l.value;
    } else if (l.key == "command") {
      block->command = l.value;
    } else if (l.key == "data") {
      block->data = l.value;
      block->has_data = true;
    } else if (l.key == "frequency") {
      block->frequency = l.value;
    }
  }
  // No name line follows the last signal, so it is added here.
  if (block) out.blocks.push_back(std::move(*block));
  out.ok = true;
  return out;
}

capture_read read_flipper_ir(const std::string& text) {
  const flipper_ir_blocks blocks = read_flipper_ir_blocks(text);
  if (!blocks.ok) return capture_refused(blocks.close, blocks.error);
  capture_read r;
  // duty_cycle: neither recognition nor learning needs it.
  for (const flipper_ir_block& b : blocks.blocks) finish(b, r);
  // One readable signal is enough for the capture to succeed; the reasons for those left out stay
  // in not_read beside it.
  if (r.signals.empty()) {
    if (r.not_read.empty()) return capture_refused(true, "it holds no signal");
    // Signals that cannot be read only: the first one's reason.
    return capture_refused(true, "no signal of it is read; the first: " + r.not_read.front());
  }
  r.ok = true;
  return r;
}

}  // namespace cli
