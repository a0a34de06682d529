// The tolvane tool: learned Broadlink IR codes.
//
// The packet: byte 0 is 0x26 (infrared; 0xb2 and 0xd7 are radio packets), byte 1 the repeat
// count, bytes 2-3 the little-endian count of the bytes that follow the header, then one entry
// per duration in ticks of 269/8192 ms: a count below 256 as one byte, a larger one as 0x00 and
// the count in two bytes big-endian.
#include "formats/broadlink_learned.h"

#include <cmath>

#include "formats/formats.h"

namespace cli {

namespace {

int base64_digit(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+' || ch == '-') return 62;
  if (ch == '/' || ch == '_') return 63;
  return -1;
}

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The durations of the entries from `from` to `to`; false when a long value is cut at `to`.
bool read_entries(const std::vector<uint8_t>& b, size_t from, size_t to, std::vector<uint32_t>& out,
                  bool& last_long) {
  out.clear();
  last_long = false;
  for (size_t i = from; i < to;) {
    if (b[i] != 0) {
      out.push_back(b[i]);
      last_long = false;
      i += 1;
    } else {
      if (to - i < 3) return false;
      out.push_back(uint32_t(b[i + 1]) << 8 | b[i + 2]);
      last_long = true;
      i += 3;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> lenient_base64(const std::string& text, std::string& error) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  size_t digits = 0;
  bool padding = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (blank(ch)) continue;
    if (ch == '=') {
      padding = true;
      continue;
    }
    const int v = base64_digit(ch);
    if (v < 0 || padding) {
      error = v < 0 ? "the code is not base64: character " + std::to_string(i + 1) +
                          " is not a "
                          "base64 digit"
                    : "the code is not base64: it goes on after its padding";
      return {};
    }
    acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
    bits += 6;
    ++digits;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
    }
  }
  if (digits % 4 == 1) {
    error = "the code is not base64: it ends in a lone digit";
    return {};
  }
  return out;
}

learned_code read_learned_broadlink(const std::string& text) {
  learned_code r;
  const std::vector<uint8_t> b = lenient_base64(text, r.error);
  if (!r.error.empty()) return r;
  if (b.empty()) {
    r.error = "the code is empty";
    return r;
  }
  if (b[0] != 0x26) {
    r.error = b[0] == 0xb2 || b[0] == 0xd7 ? "the code is a radio packet, not an infrared one"
                                           : "the code is not a Broadlink infrared packet (its "
                                             "first byte is not 0x26)";
    return r;
  }
  if (b.size() < 4) {
    r.error = "the Broadlink packet ends inside its header";
    return r;
  }
  const size_t len = size_t(b[2]) | size_t(b[3]) << 8;
  if (len > b.size() - 4) {
    r.error = "the Broadlink packet is cut: its header counts " + std::to_string(len) +
              " bytes of durations, and " + std::to_string(b.size() - 4) + " follow";
    return r;
  }
  const size_t end = 4 + len;
  std::vector<uint32_t> ticks;
  bool last_long = false;
  // A learned code: the counted bytes are all durations, the last a long gap (00 0D 05).
  const bool whole = read_entries(b, 4, end, ticks, last_long);
  if (!(whole && last_long)) {
    // The written form: durations, then the terminator 0D 05.
    std::vector<uint32_t> before;
    bool unused = false;
    if (len >= 2 && b[end - 2] == 0x0d && b[end - 1] == 0x05 &&
        read_entries(b, 4, end - 2, before, unused)) {
      ticks = std::move(before);
    } else if (!whole) {
      r.error = "the Broadlink packet is cut inside a duration";
      return r;
    }
  }
  if (ticks.empty()) {
    r.error = "the Broadlink packet holds no duration";
    return r;
  }
  for (uint32_t t : ticks)
    r.durations_us.push_back(uint32_t(std::lround(broadlink_ticks_to_us(t))));
  r.ok = true;
  return r;
}

}  // namespace cli
