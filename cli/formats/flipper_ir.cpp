// The tolvane tool: Flipper Zero infrared files read as captures.
#include "formats/flipper_ir.h"

#include <optional>
#include <sstream>

#include "formats/exports.h"
#include "formats/formats.h"

namespace cli {

namespace {

struct ir_line {
  int number = 0;
  std::string key, value;
};

std::string strip(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One signal's block as read so far.
struct signal_block {
  int line = 0;
  std::string name, type, protocol, data, frequency;
  bool has_data = false;
};

std::string where(const signal_block& s) {
  return "line " + std::to_string(s.line) + ": signal '" + s.name + "'";
}

// Whole numbers separated by blanks, each at most 4294967295.
std::optional<std::vector<uint32_t>> numbers(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream in(text);
  std::string t;
  while (in >> t) {
    if (t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const unsigned long long v = std::stoull(t);
    if (v > 0xFFFFFFFFull) return std::nullopt;
    out.push_back(uint32_t(v));
  }
  return out;
}

// Closes a block: its raw signal joins the capture, or a sentence says why it is left out.
void finish(const signal_block& s, capture_read& r) {
  if (s.type == "parsed") {
    r.not_read.push_back(where(s) + " is a parsed signal (" +
                         (s.protocol.empty() ? std::string("no protocol") : s.protocol) +
                         "); parsed signals are not read yet, only raw ones");
    return;
  }
  if (s.type != "raw") {
    r.not_read.push_back(
        where(s) + (s.type.empty() ? " has no type"
                                   : " has the type '" + s.type + "', neither raw nor parsed"));
    return;
  }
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
  const std::optional<std::vector<uint32_t>> f = numbers(s.frequency);
  if (f && f->size() == 1 && (*f)[0] >= CARRIER_MIN_HZ && (*f)[0] <= CARRIER_MAX_HZ)
    carrier = (*f)[0];
  r.signals.push_back({s.name, *d, carrier});
}

}  // namespace

capture_read read_flipper_ir(const std::string& text) {
  std::vector<ir_line> lines;
  {
    std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string t = strip(line);
      if (t.empty() || t[0] == '#') continue;
      const size_t colon = t.find(':');
      if (colon == std::string::npos) {
        // Before the header this is simply not a Flipper file.
        return capture_refused(!lines.empty(),
                               "line " + std::to_string(number) + " is not a 'key: value' line");
      }
      lines.push_back({number, strip(t.substr(0, colon)), strip(t.substr(colon + 1))});
    }
  }
  if (lines.empty() || lines[0].key != "Filetype")
    return capture_refused(false, "it does not start with a Filetype line");
  if (lines[0].value != "IR signals file" && lines[0].value != "IR library file")
    return capture_refused(true, "it is a '" + lines[0].value +
                                     "' file, neither an IR signals file nor an IR library file");
  capture_read r;
  std::optional<signal_block> block;
  for (size_t i = 1; i < lines.size(); ++i) {
    const ir_line& l = lines[i];
    if (l.key == "name") {
      if (block) finish(*block, r);
      block = signal_block{};
      block->line = l.number;
      block->name = l.value;
    } else if (!block) {
      if (l.key != "Version")
        return capture_refused(true, "line " + std::to_string(l.number) + ": '" + l.key +
                                         "' comes before the first signal's name");
    } else if (l.key == "type") {
      block->type = l.value;
    } else if (l.key == "protocol") {
      block->protocol = l.value;
    } else if (l.key == "data") {
      block->data = l.value;
      block->has_data = true;
    } else if (l.key == "frequency") {
      block->frequency = l.value;
    }
    // duty_cycle, address, command: neither recognition nor learning needs them.
  }
  if (block) finish(*block, r);
  if (r.signals.empty()) {
    if (r.not_read.empty()) return capture_refused(true, "it holds no signal");
    // Parsed signals only, or raw ones that cannot be read: the first one's reason.
    return capture_refused(true, "no signal of it is read; the first: " + r.not_read.front());
  }
  r.ok = true;
  return r;
}

}  // namespace cli
