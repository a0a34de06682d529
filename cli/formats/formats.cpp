// The tolvane tool: the output formats of `tolvane decode` and their readers.
//
// The decoder's durations alternate mark (carrier on) and space (carrier off), starting with a
// mark, in the binary's own unit. raw and JSON keep them as they are. Pronto, Broadlink and LIRC
// speak of time, so there each duration is first taken to microseconds (duration x unit_us) and
// then to the format's own unit with rounding to the nearest (halves away from zero).
#include "formats/formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/names.h"
#include "lirc/lircd_conf.h"
#include "support/failure.h"

namespace cli {

namespace {

double to_us(uint16_t duration, const conversion& c) { return double(duration) * c.unit_us; }

std::string hex_word(uint16_t w) {
  char buf[5];
  (void)std::snprintf(buf, sizeof buf, "%04X", unsigned(w));
  return buf;
}

std::string format_us(double us) {
  char buf[32];
  (void)std::snprintf(buf, sizeof buf, "%.0f", us);
  return buf;
}

// The state as names: power is "on" for the decoder's value 0. The state's wind_dir is left out:
// no frame carries it (the keys pressed set the direction).
nlohmann::ordered_json state_json(const ac_status& st) {
  nlohmann::ordered_json j;
  j["power"] = st.power == AC_POWER_ON ? "on" : "off";
  j["mode"] = st.mode < 5 ? MODE_NAMES[st.mode] : "?";
  j["temp"] = st.temp + 16;
  j["fan"] = st.wind_speed < 4 ? FAN_NAMES[st.wind_speed] : "?";
  return j;
}

bool is_hex_word(const std::string& t) {
  return t.size() == 4 && std::all_of(t.begin(), t.end(), [](char ch) {
           return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
         });
}

bool is_decimal(const std::string& t) {
  return !t.empty() && t.size() <= 10 &&
         std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::vector<std::string> split_blanks(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

}  // namespace

// ---- raw and JSON ----

std::string encode_raw(const std::vector<uint16_t>& durations) {
  std::string out;
  for (size_t i = 0; i < durations.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(durations[i]);
  }
  return out;
}

std::string encode_json(const std::vector<press>& presses) {
  std::vector<std::string> objects;
  for (const press& p : presses) {
    nlohmann::ordered_json j;
    j["key"] = p.key_code;
    j["state"] = p.state ? state_json(*p.state) : nlohmann::ordered_json(nullptr);
    if (p.state && p.state->power == AC_POWER_ON) {
      if (p.temp_fixed) j["state"]["temp"] = "fixed";
      if (p.fan_fixed) j["state"]["fan"] = "fixed";
    }
    j["count"] = p.durations.size();
    j["durations"] = p.durations;
    objects.push_back(j.dump());
  }
  if (objects.size() == 1) return objects[0];
  std::string out = "[";
  for (size_t i = 0; i < objects.size(); ++i) out += (i == 0 ? "\n  " : ",\n  ") + objects[i];
  return out + "\n]";
}

std::optional<std::vector<uint16_t>> decode_raw(const std::string& line) {
  std::vector<uint16_t> out;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t comma = line.find(", ", pos);
    const std::string t =
        line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!is_decimal(t) || std::stoul(t) > 0xFFFF) return std::nullopt;
    out.push_back(uint16_t(std::stoul(t)));
    if (comma == std::string::npos) break;
    pos = comma + 2;
    if (pos == line.size()) return std::nullopt;  // a trailing separator
  }
  return out;
}

std::optional<std::vector<std::vector<uint16_t>>> decode_json(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  // The presses by reference: a copy of a value recurses once per level of its nesting.
  std::vector<const nlohmann::json*> objects;
  if (doc.is_array()) {
    for (const nlohmann::json& o : doc) objects.push_back(&o);
  } else {
    objects.push_back(&doc);
  }
  std::vector<std::vector<uint16_t>> out;
  for (const nlohmann::json* press : objects) {
    const nlohmann::json& o = *press;
    if (!o.is_object() || !o.contains("durations") || !o.contains("count")) return std::nullopt;
    const nlohmann::json& d = o["durations"];
    if (!d.is_array() || !o["count"].is_number_unsigned() || o["count"] != d.size())
      return std::nullopt;
    std::vector<uint16_t> one;
    for (const nlohmann::json& v : d) {
      if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFF) return std::nullopt;
      one.push_back(v.get<uint16_t>());
    }
    out.push_back(std::move(one));
  }
  return out;
}

// ---- Pronto hex ----
//
// Learned form: word 0 is 0000; word 1 the frequency word F, whose unit of time is
// F x 0.241246 us, one carrier period; word 2 the number of burst pairs (mark and space) of the
// once sequence, word 3 that of the repeat sequence; then the pairs, in carrier periods. The
// whole key press goes into the once sequence and the repeat sequence stays empty. A press
// ending on a mark (an odd count) gets a final space of CONVENTIONAL_GAP_US to complete its last
// pair.

uint16_t pronto_frequency_word(uint32_t carrier_hz) {
  const long w = std::lround(1000000.0 / (double(carrier_hz) * 0.241246));
  return uint16_t(std::clamp(w, 1L, 0xFFFFL));
}

uint16_t pronto_periods(double duration_us, uint32_t carrier_hz) {
  const long long periods = std::llround(duration_us * double(carrier_hz) / 1e6);
  if (periods > 0xFFFF) {
    fail("a duration of " + format_us(duration_us) + " us is " + std::to_string(periods) +
         " carrier periods at " + std::to_string(carrier_hz) + " Hz; Pronto holds at most 65535");
  }
  return uint16_t(std::max(periods, 1LL));
}

std::string encode_pronto(const std::vector<uint16_t>& durations, const conversion& c) {
  std::vector<uint16_t> periods;
  periods.reserve(durations.size() + 1);
  for (uint16_t d : durations) periods.push_back(pronto_periods(to_us(d, c), c.carrier_hz));
  if (periods.size() % 2 != 0) periods.push_back(pronto_periods(CONVENTIONAL_GAP_US, c.carrier_hz));
  const size_t pairs = periods.size() / 2;
  if (pairs > 0xFFFF) fail("too many durations for Pronto");
  std::string out = "0000 " + hex_word(pronto_frequency_word(c.carrier_hz)) + " " +
                    hex_word(uint16_t(pairs)) + " 0000";
  for (uint16_t p : periods) out += " " + hex_word(p);
  return out;
}

std::optional<pronto_code> decode_pronto(const std::string& text) {
  const std::vector<std::string> tokens = split_blanks(text);
  if (tokens.size() < 4) return std::nullopt;
  std::vector<uint16_t> words;
  for (const std::string& t : tokens) {
    if (!is_hex_word(t)) return std::nullopt;
    words.push_back(uint16_t(std::stoul(t, nullptr, 16)));
  }
  if (words[0] != 0 || words[1] == 0) return std::nullopt;
  const size_t once = 2u * words[2], repeat = 2u * words[3];
  if (words.size() != 4 + once + repeat) return std::nullopt;
  pronto_code code;
  code.frequency_word = words[1];
  code.once.assign(words.begin() + 4, words.begin() + 4 + std::ptrdiff_t(once));
  code.repeat.assign(words.begin() + 4 + std::ptrdiff_t(once), words.end());
  return code;
}

// ---- Broadlink ----
//
// The IR packet: byte 0 is 0x26 (infrared), byte 1 the repeat count (0: sent once), bytes 2-3
// the little-endian length of what follows the header up to and including the terminator, then
// one entry per duration in ticks of 269/8192 ms (about 32.84 us): a tick count below 256 as
// one byte, 256 or more as 0x00 and the count in two bytes big-endian. A count that rounds to 0
// is written as 1, because a 0 byte would be read as the start of a long value. The terminator
// 0x0d 0x05 ends the IR data, and zero bytes pad the packet until it is 4 bytes short of a
// multiple of 16: a sender puts a 4-byte command word in front of it and encrypts the whole in
// 16-byte blocks, and codes learned by the devices come in this same length.

uint16_t broadlink_ticks(double duration_us) {
  const long long ticks = std::llround(duration_us * 8192.0 / 269000.0);
  if (ticks > 0xFFFF) {
    fail("a duration of " + format_us(duration_us) + " us is " + std::to_string(ticks) +
         " Broadlink ticks; the packet holds at most 65535");
  }
  return uint16_t(std::max(ticks, 1LL));
}

double broadlink_ticks_to_us(uint32_t ticks) { return double(ticks) * 269000.0 / 8192.0; }

std::string encode_broadlink(const std::vector<uint16_t>& durations, const conversion& c) {
  std::vector<uint8_t> data;
  for (uint16_t d : durations) {
    const uint16_t t = broadlink_ticks(to_us(d, c));
    if (t < 256) {
      data.push_back(uint8_t(t));
    } else {
      data.insert(data.end(), {0x00, uint8_t(t >> 8), uint8_t(t & 0xFF)});
    }
  }
  data.insert(data.end(), {0x0d, 0x05});
  if (data.size() > 0xFFFF) fail("too many durations for a Broadlink packet");
  std::vector<uint8_t> packet;
  packet.reserve(4 + data.size() + 16);
  for (uint8_t b :
       {uint8_t(0x26), uint8_t(0x00), uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)}) {
    packet.push_back(b);
  }
  packet.insert(packet.end(), data.begin(), data.end());
  while ((packet.size() + 4) % 16 != 0) packet.push_back(0);
  return base64_encode(packet);
}

std::optional<broadlink_packet> decode_broadlink(const std::string& text) {
  const std::optional<std::vector<uint8_t>> bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes;
  if (b.size() < 6 || b[0] != 0x26) return std::nullopt;
  const size_t len = size_t(b[2]) | size_t(b[3]) << 8;
  if (len < 2 || len > b.size() - 4) return std::nullopt;
  const size_t end = 4 + len;  // one past the terminator
  if (b[end - 2] != 0x0d || b[end - 1] != 0x05) return std::nullopt;
  if ((b.size() + 4) % 16 != 0 || b.size() - end >= 16) return std::nullopt;
  if (std::any_of(b.begin() + std::ptrdiff_t(end), b.end(), [](uint8_t x) { return x != 0; }))
    return std::nullopt;
  broadlink_packet p;
  p.repeat = b[1];
  p.size = b.size();
  for (size_t i = 4; i < end - 2;) {
    if (b[i] != 0) {
      p.ticks.push_back(b[i]);
      i += 1;
    } else {
      if (end - 2 - i < 3) return std::nullopt;
      p.ticks.push_back(uint32_t(b[i + 1]) << 8 | b[i + 2]);
      i += 3;
    }
  }
  return p;
}

// ---- LIRC raw codes ----
//
// One remote block in lircd.conf form with RAW_CODES: the carrier frequency, eps 30 (relative
// tolerance in percent) and aeps 100 (absolute tolerance in us), a gap, and one raw code per
// press, in whole microseconds. A raw code starts and ends on a pulse, so a press with an even
// count (ending on a space) loses that last space: the gap after the code stands for it. The gap
// is CONVENTIONAL_GAP_US, or longer when the codes need it: at least any trailing space that was
// dropped, and at least twice the longest space inside a code, so that no space within a code
// can be taken for its end. Codes are named after their keys; a name used before gets "_2",
// "_3", ... appended.

std::string lirc_name(const std::string& text) {
  std::string out = text.empty() ? "tolvane" : text;
  for (char& ch : out) {
    const bool keep =
        std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_' || ch == '-' || ch == '.';
    if (!keep) ch = '_';
  }
  return out;
}

std::string encode_lirc(const std::string& remote_name, const std::vector<press>& presses,
                        const conversion& c, std::optional<double> duty_cycle_percent) {
  double gap = CONVENTIONAL_GAP_US;
  std::vector<std::vector<double>> codes;
  for (const press& p : presses) {
    std::vector<double> us;
    for (uint16_t d : p.durations) us.push_back(std::round(to_us(d, c)));
    if (us.size() % 2 == 0 && !us.empty()) {
      gap = std::max(gap, us.back());
      us.pop_back();
    }
    for (size_t i = 1; i < us.size(); i += 2) gap = std::max(gap, 2 * us[i]);
    codes.push_back(std::move(us));
  }
  std::string out = "begin remote\n\n";
  out += "  name  " + lirc_name(remote_name) + "\n";
  out += "  flags RAW_CODES\n";
  out += "  eps   30\n";
  out += "  aeps  100\n";
  out += "  frequency " + std::to_string(c.carrier_hz) + "\n";
  if (duty_cycle_percent)
    out += "  duty_cycle " + std::to_string(std::lround(*duty_cycle_percent)) + "\n";
  out += "  gap   " + format_us(gap) + "\n\n";
  out += "  begin raw_codes\n";
  std::vector<std::string> used;
  for (size_t k = 0; k < presses.size(); ++k) {
    const std::string base = lirc_name(presses[k].key_name);
    std::string name = base;
    for (int n = 2; std::find(used.begin(), used.end(), name) != used.end(); ++n)
      name = base + "_" + std::to_string(n);
    used.push_back(name);
    out += "\n    name " + name + "\n";
    for (size_t i = 0; i < codes[k].size(); ++i) {
      out += (i % 8 == 0 ? "      " : " ") + format_us(codes[k][i]);
      if (i % 8 == 7 || i + 1 == codes[k].size()) out += "\n";
    }
  }
  out += "\n  end raw_codes\n\nend remote";
  return out;
}

namespace {

// The parameters a remote's header may hold: every one that LIRC reads. Only the ones a raw
// capture needs are read here; the others are checked to be known.
const char* const LIRC_PARAMETERS[] = {"driver",
                                       "bits",
                                       "eps",
                                       "aeps",
                                       "header",
                                       "three",
                                       "two",
                                       "one",
                                       "zero",
                                       "ptrail",
                                       "plead",
                                       "foot",
                                       "repeat",
                                       "pre_data_bits",
                                       "pre_data",
                                       "post_data_bits",
                                       "post_data",
                                       "pre",
                                       "post",
                                       "gap",
                                       "repeat_gap",
                                       "toggle_bit",
                                       "toggle_bit_mask",
                                       "repeat_mask",
                                       "rc6_mask",
                                       "ignore_mask",
                                       "toggle_mask",
                                       "min_repeat",
                                       "min_code_repeat",
                                       "frequency",
                                       "duty_cycle",
                                       "baud",
                                       "serial_mode",
                                       "suppress_repeat",
                                       "manual_sort",
                                       "repeat_bit"};

bool known_lirc_parameter(const std::string& name) {
  return std::find(std::begin(LIRC_PARAMETERS), std::end(LIRC_PARAMETERS), name) !=
         std::end(LIRC_PARAMETERS);
}

// The first thing of a remote that a capture of raw codes cannot be, with its line, or line 0.
std::pair<int, std::string> capture_problem(const lircd_remote& r) {
  if (r.codes_line != 0)
    return {r.codes_line, "line " + std::to_string(r.codes_line) +
                              ": 'begin codes' in a remote's header; a capture is a remote of "
                              "raw codes"};
  for (const lircd_param& p : r.params) {
    std::string why;
    if (p.name == "name") {
      if (p.values.size() != 1) why = "'name' takes one value";
    } else if (p.name == "flags") {
      if (p.values.empty()) why = "'flags' has no value";
    } else if (!known_lirc_parameter(p.name)) {
      why = "'" + p.name + "' is not a parameter LIRC knows";
    } else if (p.values.empty()) {
      why = "'" + p.name + "' has no value";
    } else if (p.name == "eps" || p.name == "aeps" || p.name == "frequency" || p.name == "gap") {
      uint64_t v = 0;
      if (!parse_lircd_number(p.values[0], v) || v > 0xFFFFFFFFu)
        why = "'" + p.name + "' is not a number";
    }
    if (!why.empty()) return {p.line, "line " + std::to_string(p.line) + ": " + why};
  }
  return {0, ""};
}

uint32_t lirc_value(const lircd_remote& r, const char* name) {
  uint32_t v = 0;
  for (const lircd_param& p : r.params) {
    uint64_t n = 0;
    if (p.name == name && !p.values.empty() && parse_lircd_number(p.values[0], n)) v = uint32_t(n);
  }
  return v;
}

}  // namespace

// The text is read by the one lircd.conf reader (lirc/lircd_conf.h); a capture is then a file
// whose remotes hold raw codes, with parameters LIRC knows.
std::optional<std::vector<lirc_remote>> read_lirc_remotes(const std::string& text,
                                                          std::string& error) {
  const lircd_conf_read read = read_lircd_conf(text);
  // The reader's refusal, or the first remote's problem before its place.
  int line = read.error.empty() ? 0 : read.error_line;
  std::string why = read.error;
  for (const lircd_remote& r : read.remotes) {
    const auto [at, problem] = capture_problem(r);
    if (at != 0 && (line == 0 || at < line)) {
      line = at;
      why = problem;
    }
    if (at != 0) break;
  }
  if (!why.empty()) {
    error = why;
    return std::nullopt;
  }
  if (read.remotes.empty()) {
    error = "no remote";
    return std::nullopt;
  }
  std::vector<lirc_remote> remotes;
  for (const lircd_remote& r : read.remotes) {
    if (!r.raw_error.empty()) {
      error = r.raw_error;
      return std::nullopt;
    }
    if (r.raw.empty()) {
      error = "remote '" + r.name + "' has no raw code";
      return std::nullopt;
    }
    lirc_remote out;
    out.name = r.name;
    for (const lircd_param& p : r.params)
      if (p.name == "flags") {
        out.flags.clear();
        for (const std::string& v : p.values) out.flags += v;
      }
    out.eps = lirc_value(r, "eps");
    out.aeps = lirc_value(r, "aeps");
    out.frequency = lirc_value(r, "frequency");
    out.gap = lirc_value(r, "gap");
    for (const lircd_raw_code& code : r.raw) {
      if (code.durations.size() % 2 == 0) {  // must end on a pulse
        error = "remote '" + r.name + "', code '" + code.name +
                "' ends on a space: a raw code has an odd number of durations";
        return std::nullopt;
      }
      out.codes.push_back({code.name, code.durations});
    }
    remotes.push_back(std::move(out));
  }
  return remotes;
}

std::optional<lirc_remote> decode_lirc(const std::string& text) {
  std::string error;
  const auto remotes = read_lirc_remotes(text, error);
  if (!remotes || remotes->size() != 1) return std::nullopt;
  return remotes->front();
}

// ---- base64 ----

namespace {
const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char ch) {
  const char* at = std::find(BASE64_ALPHABET, BASE64_ALPHABET + 64, ch);
  return at == BASE64_ALPHABET + 64 ? -1 : int(at - BASE64_ALPHABET);
}
}  // namespace

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (n > 1) v |= uint32_t(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out += BASE64_ALPHABET[(v >> 18) & 63];
    out += BASE64_ALPHABET[(v >> 12) & 63];
    out += n > 1 ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
    out += n > 2 ? BASE64_ALPHABET[v & 63] : '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> base64_decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char ch = text[i + k];
      if (ch == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad != 0) return std::nullopt;  // data after padding
      v[k] = base64_value(ch);
      if (v[k] < 0) return std::nullopt;
    }
    const uint32_t w =
        uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    out.push_back(uint8_t(w >> 16));
    if (pad < 2) out.push_back(uint8_t((w >> 8) & 0xFF));
    if (pad < 1) out.push_back(uint8_t(w & 0xFF));
  }
  return out;
}

}  // namespace cli
