// The tolvane tool: the lircd.conf reader, LIRC's frame of a button, and the conversion of a
// remote into a command-typed binary.
#include "lirc/lirc_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>

#include "tolvane/tolvane.h"

namespace cli {

namespace {

// ---------------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------------

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// A whole word as an unsigned number: decimal, 0x hexadecimal or 0 octal.
bool parse_u64(const std::string& word, uint64_t& out) {
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
  if (errno != 0 || end == word.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

std::string hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << v;
  return s.str();
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

std::string line_prefix(int line) { return "line " + std::to_string(line) + ": "; }

bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

uint64_t low_mask(uint32_t bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

}  // namespace

// -----------------------------------------------------------------------------------------------
// The lircd.conf reader
// -----------------------------------------------------------------------------------------------

bool parse_lircd_conf(const std::string& text, std::vector<lircd_remote>& remotes,
                      std::string& error) {
  enum class where { top, remote, codes, raw_codes };
  where at = where::top;
  std::vector<lircd_remote> found;
  lircd_remote current;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;  // a comment starts in the first column
    std::vector<std::string> w = split_words(line);
    if (w.empty()) continue;
    const std::string w0 = lower(w[0]);
    const std::string w1 = w.size() > 1 ? lower(w[1]) : "";
    const bool pair = w.size() == 2 || (w.size() > 2 && w[2][0] == '#');
    switch (at) {
      case where::top:
        if (w0 == "begin" && w1 == "remote" && pair) {
          current = lircd_remote{};
          current.begin_line = n;
          at = where::remote;
        } else if (w0 == "include") {
          return fail_with(
              error, line_prefix(n) + "include is not followed; import the included file itself.");
        } else {
          return fail_with(error, line_prefix(n) + "'" + w[0] +
                                      "' outside a remote block (expected begin remote).");
        }
        break;
      case where::remote:
        if (w0 == "end" && w1 == "remote" && pair) {
          if (current.name.empty())
            return fail_with(error, line_prefix(current.begin_line) + "the remote has no name.");
          current.end_line = n;
          found.push_back(std::move(current));
          current = lircd_remote{};
          at = where::top;
        } else if (w0 == "begin" && w1 == "codes" && pair) {
          at = where::codes;
        } else if (w0 == "begin" && w1 == "raw_codes" && pair) {
          current.raw_codes = true;
          at = where::raw_codes;
        } else if (w0 == "begin" || w0 == "end") {
          return fail_with(error, line_prefix(n) + "unexpected '" + line + "' in a remote block.");
        } else {
          lircd_param p;
          p.name = w0;
          p.line = n;
          for (size_t i = 1; i < w.size() && w[i][0] != '#'; ++i) p.values.push_back(w[i]);
          if (p.name == "name") {
            if (p.values.empty()) return fail_with(error, line_prefix(n) + "name has no value.");
            current.name = p.values[0];
          }
          current.params.push_back(std::move(p));
        }
        break;
      case where::codes:
        if (w0 == "end" && w1 == "codes" && pair) {
          at = where::remote;
        } else {
          lircd_button b;
          b.name = w[0];
          b.line = n;
          for (size_t i = 1; i < w.size() && w[i][0] != '#'; ++i) {
            uint64_t code = 0;
            if (!parse_u64(w[i], code))
              return fail_with(
                  error, line_prefix(n) + "button " + b.name + ": '" + w[i] + "' is not a code.");
            b.codes.push_back(code);
          }
          if (b.codes.empty())
            return fail_with(error, line_prefix(n) + "button " + b.name + " has no code.");
          current.buttons.push_back(std::move(b));
        }
        break;
      case where::raw_codes:
        if (w0 == "end" && w1 == "raw_codes" && pair) at = where::remote;
        break;  // recorded durations are not read
    }
  }
  if (at != where::top)
    return fail_with(error, "the file ends inside the remote block that starts on line " +
                                std::to_string(current.begin_line) + ".");
  remotes = std::move(found);
  return true;
}

// -----------------------------------------------------------------------------------------------
// The protocol of a remote
// -----------------------------------------------------------------------------------------------

namespace {

// Parameters that only a receiver uses: read and ignored without a note.
const char* const RECEIVER_PARAMS[] = {"eps", "aeps", "suppress_repeat", "manual_sort",
                                       "ignore_mask"};

// Flags that concern repeats while a button is held.
const char* const REPEAT_FLAGS[] = {"NO_HEAD_REP", "NO_FOOT_REP", "REPEAT_HEADER"};

// Flags of protocols that are not converted, with the reason.
struct unconverted_flag {
  const char* flag;
  const char* reason;
};
const unconverted_flag UNCONVERTED_FLAGS[] = {
    {"RCMM", "RC-MM (flag RCMM) is not converted"},
    {"XMP", "XMP (flag XMP) is not converted"},
    {"GRUNDIG", "the Grundig encoding (flag GRUNDIG) is not converted"},
    {"BO", "the Bang & Olufsen encoding (flag BO) is not converted"},
    {"SERIAL", "serial remotes (flag SERIAL) are not converted"},
    {"GOLDSTAR", "the Goldstar encoding (flag GOLDSTAR) is not converted"},
    {"SPACE_FIRST", "space-first encoding (flag SPACE_FIRST) is not converted"},
};

std::string pair_text(const lircd_pair& p) {
  return std::to_string(p.pulse) + " " + std::to_string(p.space);
}

// Reads the values of one parameter, with its checks.
struct param_reader {
  const lircd_remote& remote;
  const lircd_param& p;
  std::string& error;

  bool fail(const std::string& what) {
    error = "remote " + remote.name + ": " + line_prefix(p.line) + what;
    return false;
  }
  bool count(size_t min, size_t max) {
    if (p.values.size() >= min && p.values.size() <= max) return true;
    const std::string n =
        min == max ? std::to_string(min) : std::to_string(min) + " or " + std::to_string(max);
    return fail(p.name + " takes " + n + (max == 1 ? " value." : " values."));
  }
  bool u64(size_t i, uint64_t& out) {
    if (parse_u64(p.values[i], out)) return true;
    return fail(p.name + ": '" + p.values[i] + "' is not a number.");
  }
  bool u32(size_t i, uint32_t& out) {
    uint64_t v = 0;
    if (!u64(i, v)) return false;
    if (v > 0xFFFFFFFFu) return fail(p.name + ": " + p.values[i] + " is too large.");
    out = uint32_t(v);
    return true;
  }
  bool one_u32(uint32_t& out) { return count(1, 1) && u32(0, out); }
  bool one_u64(uint64_t& out) { return count(1, 1) && u64(0, out); }
  bool pair(lircd_pair& out) { return count(2, 2) && u32(0, out.pulse) && u32(1, out.space); }
};

int popcount64(uint64_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

bool read_lircd_protocol(const lircd_remote& remote, lircd_protocol& out, std::string& error) {
  const std::string who = "remote " + remote.name + ": ";
  lircd_protocol p;
  std::vector<std::string> flags;
  bool has_one = false, has_zero = false;
  uint32_t min_repeat = 0, min_code_repeat = 0, toggle_bit = 0;
  uint64_t toggle_bit_mask = 0, toggle_mask = 0, repeat_mask = 0, rc6_mask = 0;
  lircd_pair repeat, two, three;
  uint32_t repeat_gap = 0;
  bool has_frequency = false, const_length = false, serial = false;
  std::string driver;
  std::vector<std::string> repeat_flags;

  for (const lircd_param& param : remote.params) {
    param_reader r{remote, param, error};
    const std::string& n = param.name;
    bool ok = true;
    if (n == "name" || std::find(std::begin(RECEIVER_PARAMS), std::end(RECEIVER_PARAMS), n) !=
                           std::end(RECEIVER_PARAMS)) {
      continue;
    } else if (n == "flags") {
      if (param.values.empty()) return r.fail("flags takes at least 1 value.");
      std::string all;
      for (const std::string& v : param.values) all += v;
      std::string f;
      for (char c : all + "|") {
        if (c == '|') {
          if (!f.empty()) flags.push_back(upper(f));
          f.clear();
        } else {
          f += c;
        }
      }
    } else if (n == "bits") {
      ok = r.one_u32(p.bits);
    } else if (n == "pre_data_bits") {
      ok = r.one_u32(p.pre_data_bits);
    } else if (n == "post_data_bits") {
      ok = r.one_u32(p.post_data_bits);
    } else if (n == "pre_data") {
      ok = r.one_u64(p.pre_data);
    } else if (n == "post_data") {
      ok = r.one_u64(p.post_data);
    } else if (n == "header") {
      ok = r.pair(p.header);
    } else if (n == "one") {
      ok = r.pair(p.one);
      has_one = true;
    } else if (n == "zero") {
      ok = r.pair(p.zero);
      has_zero = true;
    } else if (n == "pre") {
      ok = r.pair(p.pre);
    } else if (n == "post") {
      ok = r.pair(p.post);
    } else if (n == "foot") {
      ok = r.pair(p.foot);
    } else if (n == "repeat") {
      ok = r.pair(repeat);
    } else if (n == "two") {
      ok = r.pair(two);
    } else if (n == "three") {
      ok = r.pair(three);
    } else if (n == "plead") {
      ok = r.one_u32(p.plead);
    } else if (n == "ptrail") {
      ok = r.one_u32(p.ptrail);
    } else if (n == "gap") {
      // With two values LIRC waits the shorter one.
      uint64_t second = 0;
      ok = r.count(1, 2) && r.u64(0, p.gap) && (param.values.size() < 2 || r.u64(1, second));
      if (ok && second != 0 && second < p.gap) p.gap = second;
    } else if (n == "repeat_gap") {
      ok = r.one_u32(repeat_gap);
    } else if (n == "min_repeat") {
      ok = r.one_u32(min_repeat);
    } else if (n == "min_code_repeat") {
      ok = r.one_u32(min_code_repeat);
    } else if (n == "toggle_bit" || n == "repeat_bit") {  // repeat_bit: the older name
      ok = r.one_u32(toggle_bit);
    } else if (n == "toggle_bit_mask") {
      ok = r.one_u64(toggle_bit_mask);
    } else if (n == "toggle_mask") {
      ok = r.one_u64(toggle_mask);
    } else if (n == "repeat_mask") {
      ok = r.one_u64(repeat_mask);
    } else if (n == "rc6_mask") {
      ok = r.one_u64(rc6_mask);
    } else if (n == "frequency") {
      ok = r.one_u32(p.frequency);
      has_frequency = true;
    } else if (n == "duty_cycle") {
      ok = r.one_u32(p.duty_cycle);
    } else if (n == "driver") {
      ok = r.count(1, 1);
      if (ok) driver = param.values[0];
    } else if (n == "serial_mode" || n == "baud") {
      serial = true;
    } else {
      return fail_with(error, who + line_prefix(param.line) + ("unknown parameter '" + n + "'."));
    }
    if (!ok) return false;
  }

  // The kind of remote and its encoding.
  if (remote.raw_codes || std::find(flags.begin(), flags.end(), "RAW_CODES") != flags.end())
    return fail_with(error, who +
                                "its buttons are raw_codes (recorded durations), not codes of a "
                                "protocol; a binary holds one frame layout for all its keys.");
  bool space_enc = false, rc5 = false, rc6 = false;
  for (const std::string& f : flags) {
    for (const unconverted_flag& u : UNCONVERTED_FLAGS)
      if (f == u.flag) return fail_with(error, who + u.reason + ".");
    if (f == "SPACE_ENC") {
      space_enc = true;
    } else if (f == "RC5" || f == "SHIFT_ENC") {
      p.biphase = rc5 = true;
    } else if (f == "RC6") {
      p.biphase = rc6 = true;
    } else if (f == "REVERSE") {
      p.reverse = true;
    } else if (f == "CONST_LENGTH") {
      const_length = true;
    } else if (std::find(std::begin(REPEAT_FLAGS), std::end(REPEAT_FLAGS), f) !=
               std::end(REPEAT_FLAGS)) {
      repeat_flags.push_back(f);
      if (f == "NO_HEAD_REP") p.no_head_rep = true;
      if (f == "NO_FOOT_REP") p.no_foot_rep = true;
      if (f == "REPEAT_HEADER") p.repeat_header = true;
    } else {
      std::string why = who;
      why += "unknown flag '" + f + "'.";
      return fail_with(error, why);
    }
  }
  if (space_enc && p.biphase)
    return fail_with(error,
                     who + "flags SPACE_ENC and " + (rc6 ? "RC6" : "RC5") + " name two encodings.");
  if (rc5 && rc6) return fail_with(error, who + "flags RC5 and RC6 name two encodings.");
  // rc6_mask alone makes LIRC send the remote as RC6 (bi-phase, its bits doubled).
  if (rc6_mask != 0 && space_enc)
    return fail_with(error, who +
                                "flag SPACE_ENC and rc6_mask (RC6's double-width bits) name "
                                "two encodings.");
  if (rc6_mask != 0) p.biphase = true;
  p.const_length = const_length;
  if (serial)
    return fail_with(error, who +
                                "it is a serial protocol (serial_mode, baud), not pulses and "
                                "spaces.");
  if (!has_one || !has_zero ||
      (p.one.pulse == 0 && p.one.space == 0 && p.zero.pulse == 0 && p.zero.space == 0))
    return fail_with(error, who +
                                "it has no pulse and space timings (one and zero are 0 0): its "
                                "codes come from a receiver that decodes them itself, not from "
                                "infrared durations.");
  for (const auto& [label, bit] : {std::pair<const char*, const lircd_pair*>{"one", &p.one},
                                   std::pair<const char*, const lircd_pair*>{"zero", &p.zero}}) {
    if (!bit->present())
      return fail_with(error, who + label + " " + pair_text(*bit) +
                                  " has a zero duration: a bit sent as a single pulse or space "
                                  "cannot be expressed (a data bit sends a pulse and a space).");
  }
  if (two.pulse != 0 || two.space != 0 || three.pulse != 0 || three.space != 0)
    return fail_with(error, who + "two and three are RC-MM timings; they are not converted.");
  // min_code_repeat says how often the remote sends its whole code before repeat codes. LIRC's
  // encoder sends the repeat code from the first repetition whatever it says; without a repeat
  // code every repetition is the whole code anyway, so it changes nothing as long as min_repeat
  // sends at least that many.
  if (min_code_repeat != 0 && (repeat.present() || min_code_repeat > min_repeat))
    return fail_with(
        error, who + "min_code_repeat " + std::to_string(min_code_repeat) +
                   (repeat.present() ? " (the whole code sent again before the repeat code) "
                                     : " above min_repeat " + std::to_string(min_repeat) + " ") +
                   "is not converted: LIRC's encoder does not send it, so what a "
                   "press sends is not defined.");
  if (min_repeat != 0 && p.gap == 0)
    return fail_with(error, who + "min_repeat " + std::to_string(min_repeat) +
                                " without a gap: the repeated frames would run into each other.");
  if (min_repeat > 255)
    return fail_with(error, who + "min_repeat " + std::to_string(min_repeat) +
                                " repeats the frame more often than a binary's 255 frame items "
                                "can.");
  p.min_repeat = min_repeat;
  p.repeat = repeat;
  p.repeat_gap = repeat_gap;
  p.repeat_mask = repeat_mask;
  if (toggle_mask != 0)
    return fail_with(error, who + "toggle_mask " + hex(toggle_mask) +
                                " (bits that change from press to press) is not converted.");

  // Bits.
  if (p.bits == 0) return fail_with(error, who + "bits is 0: the buttons have no code bits.");
  if (uint64_t(p.pre_data_bits) + p.bits + p.post_data_bits > 64)
    return fail_with(error,
                     who + "pre_data_bits, bits and post_data_bits add up to " +
                         std::to_string(uint64_t(p.pre_data_bits) + p.bits + p.post_data_bits) +
                         "; a frame holds at most 64 bits.");
  if ((p.pre_data & ~low_mask(p.pre_data_bits)) != 0)
    return fail_with(error, who + "pre_data " + hex(p.pre_data) + " does not fit in " +
                                std::to_string(p.pre_data_bits) + " bits.");
  if ((p.post_data & ~low_mask(p.post_data_bits)) != 0)
    return fail_with(error, who + "post_data " + hex(p.post_data) + " does not fit in " +
                                std::to_string(p.post_data_bits) + " bits.");

  // The toggle bit: toggle_bit counts from 1 at the first bit sent; toggle_bit_mask is a mask
  // over the frame's bits with bit 0 the last one sent.
  const uint32_t total = p.total_bits();
  uint64_t toggle = 0;
  if (toggle_bit != 0) {
    if (toggle_bit > total)
      return fail_with(error, who + "toggle_bit " + std::to_string(toggle_bit) +
                                  " lies outside the " + std::to_string(total) +
                                  " bits of the frame.");
    toggle = uint64_t(1) << (total - toggle_bit);
  }
  if (toggle_bit_mask != 0) {
    if ((toggle_bit_mask & ~low_mask(total)) != 0)
      return fail_with(error, who + "toggle_bit_mask " + hex(toggle_bit_mask) +
                                  " lies outside the " + std::to_string(total) +
                                  " bits of the frame.");
    if (popcount64(toggle_bit_mask) > 1)
      return fail_with(error, who + "toggle_bit_mask " + hex(toggle_bit_mask) + " toggles " +
                                  std::to_string(popcount64(toggle_bit_mask)) +
                                  " bits; only a single toggle bit is converted.");
    if (toggle != 0 && toggle != toggle_bit_mask)
      return fail_with(error, who + "toggle_bit and toggle_bit_mask name different bits.");
    toggle = toggle_bit_mask;
  }
  if (toggle != 0) {
    int b = 0;
    while ((toggle >> b) != 1) ++b;
    p.toggle_position = int(total) - 1 - b;
  }

  // RC6's double-width bits: rc6_mask over the frame's bits (bit 0 the last one sent), or, for
  // flag RC6 without rc6_mask, the bit that toggle_bit names.
  if (rc6_mask == 0 && rc6 && toggle_bit != 0) rc6_mask = uint64_t(1) << (total - toggle_bit);
  if ((rc6_mask & ~low_mask(total)) != 0)
    return fail_with(error, who + "rc6_mask " + hex(rc6_mask) + " lies outside the " +
                                std::to_string(total) + " bits of the frame.");
  for (uint32_t b = 0; b < total; ++b)
    if ((rc6_mask >> b) & 1) p.double_width |= uint64_t(1) << (total - 1 - b);

  // Durations a binary can hold.
  const struct {
    const char* name;
    lircd_pair value;
  } pairs[] = {{"header", p.header}, {"one", p.one},   {"zero", p.zero},
               {"pre", p.pre},       {"post", p.post}, {"foot", p.foot}};
  for (const auto& pr : pairs) {
    if (pr.value.present() && (pr.value.pulse > 0xFFFF || pr.value.space > 0xFFFF))
      return fail_with(error, who + pr.name + " " + pair_text(pr.value) +
                                  " has a duration above 65535 µs, the longest a binary holds.");
  }
  if (p.min_repeat != 0 && p.repeat.present() &&
      (p.repeat.pulse > 0xFFFF || p.repeat.space > 0xFFFF))
    return fail_with(error, who + "repeat " + pair_text(p.repeat) +
                                " has a duration above 65535 µs, the longest a binary holds.");
  if (p.plead > 0xFFFF || p.ptrail > 0xFFFF)
    return fail_with(error, who +
                                (p.plead > 0xFFFF ? "plead " + std::to_string(p.plead)
                                                  : "ptrail " + std::to_string(p.ptrail)) +
                                " is above 65535 µs, the longest a binary holds.");

  // What a binary does not carry over.
  for (const auto& pr : pairs) {
    if (!pr.value.present() && (pr.value.pulse != 0 || pr.value.space != 0))
      p.notes.push_back(std::string(pr.name) + " " + pair_text(pr.value) +
                        " has a zero duration, so LIRC does not send it; neither does the "
                        "binary.");
  }
  p.notes.push_back("The carrier frequency, " + std::to_string(p.frequency) + " Hz" +
                    (has_frequency ? "" : " (LIRC's default)") +
                    ", is not stored in a binary but in its card: send the durations on a " +
                    std::to_string(p.frequency) + " Hz carrier.");
  if (p.duty_cycle != 0)
    p.notes.push_back("The duty cycle, " + std::to_string(p.duty_cycle) +
                      " %, is not stored in a binary but in its card.");
  if (p.min_repeat != 0) {
    const std::string times = std::to_string(uint64_t(p.min_repeat) + 1);
    p.notes.push_back(repeat.present()
                          ? "Every press sends the frame, then the repeat code " +
                                (p.min_repeat == 1 ? std::string("once")
                                                   : std::to_string(p.min_repeat) + " times") +
                                " (min_repeat " + std::to_string(p.min_repeat) +
                                "), with the spaces between them; the binary holds them all."
                          : "Every press sends the frame " + times + " times (min_repeat " +
                                std::to_string(p.min_repeat) +
                                "), with the spaces between them; the binary holds them all.");
  }
  if (p.gap != 0)
    p.notes.push_back(std::string(p.min_repeat != 0 ? "The gap after the last frame of a press ("
                                                    : "The gap after the frame (") +
                      std::to_string(p.gap) + " µs" +
                      (const_length ? ", with CONST_LENGTH the length of the whole signal" : "") +
                      ") is not stored: a binary holds the frame" + (p.min_repeat != 0 ? "s" : "") +
                      " of one press, which ends on its last pulse.");
  if (repeat.present())
    p.notes.push_back(
        "While a button is held the remote sends the repeat code (pulse " +
        std::to_string(repeat.pulse) + ", space " + std::to_string(repeat.space) + ")" +
        (p.min_repeat != 0 ? " again and again after the press" : " instead of the frame") +
        "; a binary holds only the " + (p.min_repeat != 0 ? "press" : "frame of a press") + ".");
  if (p.min_repeat == 0) {
    if (repeat_gap != 0)
      p.notes.push_back("repeat_gap " + std::to_string(repeat_gap) +
                        " (the gap between repeats) is not carried over.");
    if (repeat_mask != 0)
      p.notes.push_back("repeat_mask " + hex(repeat_mask) +
                        " (bits inverted in repeats) is not carried over.");
    for (const std::string& f : repeat_flags)
      p.notes.push_back("Flag " + f +
                        " concerns repeats while a button is held; it is not carried "
                        "over.");
  }
  if (p.toggle_position >= 0)
    p.notes.push_back("Bit " + std::to_string(p.toggle_position + 1) + " of the " +
                      std::to_string(total) +
                      " frame bits toggles: it is 1 on the first press after the binary is "
                      "loaded, 0 on the next, and so on, as LIRC sends it; the toggle symbol 5 "
                      "sends it, whatever the code holds there.");
  if (!driver.empty())
    p.notes.push_back("driver " + driver +
                      " (the LIRC driver the remote needs) is not carried "
                      "over.");
  out = std::move(p);
  return true;
}

// -----------------------------------------------------------------------------------------------
// LIRC's frame of a button
// -----------------------------------------------------------------------------------------------

namespace {

// One part of a press, in sending order: a fixed duration, or one bit of a field.
enum class field { pre_data, code, post_data };
struct frame_part {
  bool is_bit = false;
  std::string name;   // fixed: the parameter it comes from
  bool mark = false;  // fixed: its level
  uint32_t duration = 0;
  field f = field::code;
  uint32_t field_bit = 0;  // bits: the bit of its field (0 = least significant)
  bool toggle = false;     // bits: the toggle bit
  bool doubled = false;    // bits: sent at double width (RC6)
  uint64_t flip = 0;       // bits: inverted into the field's value first (repeat_mask)
};

// "repeat 2 header": the name of a part of the press's frame number `frame` (0 = the first).
std::string part_name(uint32_t frame, const char* name) {
  return frame == 0 ? std::string(name) : "repeat " + std::to_string(frame) + " " + name;
}

void add_pair(std::vector<frame_part>& parts, const std::string& name, const lircd_pair& p,
              bool space_first = false) {
  if (!p.present()) return;
  frame_part a, b;
  a.name = b.name = name;
  a.mark = !space_first;
  a.duration = space_first ? p.space : p.pulse;
  b.mark = space_first;
  b.duration = space_first ? p.pulse : p.space;
  parts.push_back(a);
  parts.push_back(b);
}
void add_pulse(std::vector<frame_part>& parts, const std::string& name, uint32_t d) {
  if (d == 0) return;
  frame_part a;
  a.name = name;
  a.mark = true;
  a.duration = d;
  parts.push_back(a);
}
void add_bits(std::vector<frame_part>& parts, const lircd_protocol& p, field f, uint32_t n,
              uint32_t& position, uint64_t flip) {
  for (uint32_t i = 0; i < n; ++i, ++position) {
    frame_part b;
    b.is_bit = true;
    b.f = f;
    b.field_bit = p.reverse ? i : n - 1 - i;
    b.toggle = int(position) == p.toggle_position;
    b.doubled = p.doubled(position);
    b.flip = flip;
    parts.push_back(b);
  }
}

// The parts of frame number `frame` of a press (0 = the first; the others are repetitions):
// header, plead, pre_data, pre, code, post, post_data, ptrail, foot (a space, then a pulse); or
// in a repetition of a remote with a repeat code, header (with REPEAT_HEADER), plead, repeat and
// ptrail.
std::vector<frame_part> frame_parts(const lircd_protocol& p, uint32_t frame) {
  std::vector<frame_part> parts;
  const bool again = frame > 0;
  if (again && p.repeat.present()) {
    if (p.repeat_header) add_pair(parts, part_name(frame, "header"), p.header);
    add_pulse(parts, part_name(frame, "plead"), p.plead);
    add_pair(parts, part_name(frame, "repeat code"), p.repeat);
    add_pulse(parts, part_name(frame, "ptrail"), p.ptrail);
    return parts;
  }
  uint32_t position = 0;
  if (!(again && p.no_head_rep)) add_pair(parts, part_name(frame, "header"), p.header);
  add_pulse(parts, part_name(frame, "plead"), p.plead);
  add_bits(parts, p, field::pre_data, p.pre_data_bits, position, 0);
  add_pair(parts, part_name(frame, "pre"), p.pre);
  add_bits(parts, p, field::code, p.bits, position, again ? p.repeat_mask : 0);
  add_pair(parts, part_name(frame, "post"), p.post);
  add_bits(parts, p, field::post_data, p.post_data_bits, position, 0);
  add_pulse(parts, part_name(frame, "ptrail"), p.ptrail);
  if (!(again && p.no_foot_rep)) add_pair(parts, part_name(frame, "foot"), p.foot, true);
  return parts;
}

uint64_t field_value(const lircd_protocol& p, field f, uint64_t code) {
  return f == field::pre_data ? p.pre_data : f == field::code ? code : p.post_data;
}
const char* field_name(field f) {
  return f == field::pre_data ? "pre_data" : f == field::code ? "code" : "post_data";
}

// The value a bit part sends for `code` on press `press_number`.
bool bit_value(const lircd_protocol& p, const frame_part& part, uint64_t code,
               uint32_t press_number) {
  if (part.toggle) return press_number % 2 == 0;
  return (((field_value(p, part.f, code) ^ part.flip) >> part.field_bit) & 1) != 0;
}

// A bit as LIRC sends it: (level, duration) twice, both doubled for a double-width bit.
void bit_durations(const lircd_protocol& p, bool one, bool doubled,
                   std::vector<std::pair<bool, uint32_t>>& out) {
  const lircd_pair& b = one ? p.one : p.zero;
  const uint32_t k = doubled ? 2 : 1;
  if (p.biphase && one) {
    out.push_back({false, k * b.space});
    out.push_back({true, k * b.pulse});
  } else {
    out.push_back({true, k * b.pulse});
    out.push_back({false, k * b.space});
  }
}

// One frame as LIRC sends it: durations of one level joined, its leading space dropped (LIRC
// drops it in every frame of a press), its last space kept.
std::vector<uint32_t> frame_durations(const lircd_protocol& p, uint32_t frame, uint64_t code,
                                      uint32_t press_number) {
  std::vector<std::pair<bool, uint32_t>> seq;
  for (const frame_part& part : frame_parts(p, frame)) {
    if (part.is_bit) {
      bit_durations(p, bit_value(p, part, code, press_number), part.doubled, seq);
    } else {
      seq.push_back({part.mark, part.duration});
    }
  }
  std::vector<uint32_t> out;
  bool last_mark = false;
  for (const auto& [mark, d] : seq) {
    if (d == 0) continue;
    if (mark == last_mark) {
      if (!out.empty()) out.back() += d;  // a leading space is not sent
      continue;
    }
    out.push_back(d);
    last_mark = mark;
  }
  return out;
}

}  // namespace

std::vector<uint64_t> lircd_gaps(const lircd_protocol& p, uint64_t code, uint32_t press_number) {
  std::vector<uint64_t> gaps;
  for (uint32_t f = 0; f <= p.min_repeat; ++f) {
    if (f > 0 && p.repeat.present() && p.repeat_gap != 0) {
      gaps.push_back(p.repeat_gap);
      continue;
    }
    if (!p.const_length) {
      gaps.push_back(p.gap);
      continue;
    }
    // CONST_LENGTH: what is left of the gap after the frame (the frame's header left out of it
    // with NO_HEAD_REP); LIRC sends nothing when nothing is left.
    uint64_t sum = 0;
    for (uint32_t d : frame_durations(p, f, code, press_number)) sum += d;
    if (f == 0 && p.no_head_rep)
      sum -= std::min<uint64_t>(sum, uint64_t(p.header.pulse) + p.header.space);
    if (p.gap <= sum) return {};
    gaps.push_back(p.gap - sum);
  }
  return gaps;
}

std::vector<uint32_t> lircd_press(const lircd_protocol& p, uint64_t code, uint32_t press_number) {
  const std::vector<uint64_t> gaps = lircd_gaps(p, code, press_number);
  if (p.const_length && gaps.empty()) return {};
  std::vector<uint32_t> out;
  for (uint32_t f = 0; f <= p.min_repeat; ++f) {
    if (f > 0 && !out.empty()) {
      // The space between two frames, into which the last space of the frame before goes.
      const uint64_t gap = gaps[f - 1];
      if (out.size() % 2 == 0) {
        out.back() = uint32_t(std::min<uint64_t>(out.back() + gap, 0xFFFFFFFFu));
      } else {
        out.push_back(uint32_t(std::min<uint64_t>(gap, 0xFFFFFFFFu)));
      }
    }
    for (uint32_t d : frame_durations(p, f, code, press_number)) out.push_back(d);
  }
  if (!out.empty() && out.size() % 2 == 0) out.pop_back();  // the last space joins the gap
  return out;
}

// -----------------------------------------------------------------------------------------------
// The conversion
// -----------------------------------------------------------------------------------------------

namespace {

// A run of frame bits of one field, contiguous in sending order, that becomes data items.
struct bit_run {
  field f;
  std::vector<uint32_t> field_bits;  // in sending order
};

// A chunk of a run: one data item over one row column, field bits lo to hi.
struct chunk {
  field f;
  uint32_t lo, hi;
  uint64_t flip = 0;  // inverted into the field's value first (repeat_mask)
};

// Splits the field bits lo..hi (lo < hi) into chunks of 2 to 8 bits, aligned on the field's
// bytes where possible, in sending order (from hi down when msb_first). Only the lowest and the
// highest aligned chunk can be short; a 1-bit one joins its neighbour, or takes a bit from it
// when the neighbour is a whole byte.
std::vector<chunk> chunk_run(field f, uint32_t lo, uint32_t hi, bool msb_first) {
  std::vector<chunk> c;  // ascending field bits
  for (uint32_t start = lo; start <= hi;) {
    const uint32_t end = std::min(hi, (start / 8) * 8 + 7);
    c.push_back(chunk{f, start, end, 0});
    start = end + 1;
  }
  const auto size = [](const chunk& k) { return k.hi - k.lo + 1; };
  if (c.size() >= 2 && size(c[0]) == 1) {
    if (size(c[1]) <= 7) {
      c[1].lo = c[0].lo;
      c.erase(c.begin());
    } else {
      c[0].hi += 1;
      c[1].lo += 1;
    }
  }
  const size_t n = c.size();
  if (n >= 2 && size(c[n - 1]) == 1) {
    if (size(c[n - 2]) <= 7) {
      c[n - 2].hi = c[n - 1].hi;
      c.pop_back();
    } else {
      c[n - 1].lo -= 1;
      c[n - 2].hi -= 1;
    }
  }
  if (msb_first) std::reverse(c.begin(), c.end());
  return c;
}

// "code bits 7-0": the field's bits from `first` to `last`, in sending order.
std::string bits_text(field f, uint32_t first, uint32_t last) {
  return std::string(field_name(f)) +
         (first == last ? " bit " + std::to_string(first)
                        : " bits " + std::to_string(first) + "-" + std::to_string(last));
}

std::string cycle_text(const cmd_layout_cycle& c) {
  if (c.mark != 0 && c.space != 0)
    return c.order == 0 ? "pulse " + std::to_string(c.mark) + ", space " + std::to_string(c.space)
                        : "space " + std::to_string(c.space) + ", pulse " + std::to_string(c.mark);
  if (c.mark != 0) return "pulse " + std::to_string(c.mark);
  return "space " + std::to_string(c.space);
}

// Turns the fixed durations between two bit runs into cycles, pairing neighbours.
std::vector<cmd_layout_cycle> fixed_cycles(const std::vector<std::pair<bool, uint32_t>>& fixed) {
  std::vector<std::pair<bool, uint32_t>> merged;
  for (const auto& d : fixed) {
    if (!merged.empty() && merged.back().first == d.first) {
      merged.back().second += d.second;
    } else {
      merged.push_back(d);
    }
  }
  std::vector<cmd_layout_cycle> cycles;
  for (size_t i = 0; i < merged.size(); ++i) {
    const auto& a = merged[i];
    if (i + 1 < merged.size()) {
      const auto& b = merged[i + 1];
      cycles.push_back(a.first ? cmd_layout_cycle{0, uint16_t(a.second), uint16_t(b.second)}
                               : cmd_layout_cycle{1, uint16_t(b.second), uint16_t(a.second)});
      ++i;
    } else {
      cycles.push_back(a.first ? cmd_layout_cycle{0, uint16_t(a.second), 0}
                               : cmd_layout_cycle{0, 0, uint16_t(a.second)});
    }
  }
  return cycles;
}

// The greatest common divisor of every duration LIRC builds a press of: the pairs, plead and
// ptrail, and where a press sends more than one frame the gap and repeat_gap it spaces them by.
uint64_t timing_gcd(const lircd_protocol& p) {
  uint64_t g = 0;
  const auto add = [&g](uint64_t v) {
    if (v != 0) g = std::gcd(g, v);
  };
  for (const lircd_pair& pr : {p.header, p.one, p.zero, p.pre, p.post, p.foot, p.repeat}) {
    add(pr.pulse);
    add(pr.space);
  }
  add(p.plead);
  add(p.ptrail);
  if (p.min_repeat != 0) {
    add(p.gap);
    add(p.repeat_gap);
  }
  return g;
}

// The same protocol counted in units of `unit` microseconds; every duration is a multiple of it.
void scale_timings(lircd_protocol& p, uint32_t unit) {
  for (lircd_pair* pr : {&p.header, &p.one, &p.zero, &p.pre, &p.post, &p.foot, &p.repeat}) {
    pr->pulse /= unit;
    pr->space /= unit;
  }
  p.plead /= unit;
  p.ptrail /= unit;
  p.gap /= unit;
  p.repeat_gap /= unit;
}

bool same_cycles(const std::vector<cmd_layout_cycle>& a, const std::vector<cmd_layout_cycle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].order != b[i].order || a[i].mark != b[i].mark || a[i].space != b[i].space)
      return false;
  return true;
}

}  // namespace

bool lirc_import(const std::vector<lircd_remote>& remotes, const lirc_import_options& options,
                 lirc_import_result& result, std::string& error) {
  // The remote.
  if (remotes.empty()) return fail_with(error, "the file holds no remote.");
  std::vector<std::string> names;
  names.reserve(remotes.size());
  for (const lircd_remote& r : remotes) names.push_back(r.name);
  const lircd_remote* chosen = nullptr;
  if (options.remote_index >= 0) {
    if (size_t(options.remote_index) >= remotes.size())
      return fail_with(error, "the file holds " + std::to_string(remotes.size()) +
                                  " remotes; there is no remote number " +
                                  std::to_string(options.remote_index + 1) + ".");
    chosen = &remotes[size_t(options.remote_index)];
  } else if (options.remote.empty()) {
    if (remotes.size() > 1)
      return fail_with(error, "the file holds " + std::to_string(remotes.size()) + " remotes (" +
                                  join(names, ", ") + "); choose one with --remote.");
    chosen = &remotes[0];
  } else {
    for (const lircd_remote& r : remotes) {
      if (r.name != options.remote) continue;
      if (chosen != nullptr)
        return fail_with(error, "the file holds two remotes named " + options.remote + ".");
      chosen = &r;
    }
    if (chosen == nullptr)
      return fail_with(error, "the file holds no remote named " + options.remote + " (it holds " +
                                  join(names, ", ") + ").");
  }
  const lircd_remote& remote = *chosen;
  const std::string who = "remote " + remote.name + ": ";

  const uint8_t category = options.remote_category;
  if (category < REMOTE_CATEGORY_COMMAND_FIRST || category > REMOTE_CATEGORY_COMMAND_LAST)
    return fail_with(error, "the remote category must be 2 to 14 (command-typed remotes), not " +
                                std::to_string(category) + ".");
  const uint8_t key_codes = dec_key_code_max(category);

  lircd_protocol p;
  if (!read_lircd_protocol(remote, p, error)) return false;

  // The buttons, on key codes in order.
  if (remote.buttons.empty()) return fail_with(error, who + "it has no buttons.");
  // A name defined again names its first definition, which is the one LIRC sends.
  std::map<std::string, const lircd_button*> by_name;
  std::vector<const lircd_button*> distinct;
  std::vector<std::string> redefined;
  for (const lircd_button& b : remote.buttons) {
    const auto [it, fresh] = by_name.insert({b.name, &b});
    if (fresh) {
      distinct.push_back(&b);
      continue;
    }
    const lircd_button& first = *it->second;
    redefined.push_back("Button " + b.name + " is defined again on line " + std::to_string(b.line) +
                        (b.codes == first.codes
                             ? " with the same code"
                             : " (code " + (b.codes.empty() ? "" : hex(b.codes[0])) + ")") +
                        "; LIRC sends its first definition (line " + std::to_string(first.line) +
                        "), and so does the binary.");
  }
  std::vector<lircd_button> keys;
  if (options.buttons.empty()) {
    for (const lircd_button* b : distinct) keys.push_back(*b);
  } else {
    std::map<std::string, bool> taken;
    for (const std::string& name : options.buttons) {
      const auto it = by_name.find(name);
      std::string why = who;
      if (it == by_name.end()) {
        why += "it has no button named " + name + ".";
        return fail_with(error, why);
      }
      if (taken[name]) {
        why += "button " + name + " is chosen twice.";
        return fail_with(error, why);
      }
      taken[name] = true;
      keys.push_back(*it->second);
    }
  }
  for (const lircd_button& b : keys) {
    if (b.codes.size() != 1)
      return fail_with(error, who + "button " + b.name + " has " + std::to_string(b.codes.size()) +
                                  " codes; only buttons with one code are converted.");
    if ((b.codes[0] & ~low_mask(p.bits)) != 0)
      return fail_with(error, who + "the code of button " + b.name + ", " + hex(b.codes[0]) +
                                  ", does not fit in " + std::to_string(p.bits) + " bits.");
  }

  const bool toggles = p.toggle_position >= 0;
  const uint32_t phases = toggles ? 2u : 1u;
  const uint32_t frames = p.min_repeat + 1;

  // A binary's durations are 16-bit. Where LIRC sends a longer one (mostly the space between
  // the frames of a press), the binary counts in a coarser unit, recorded in its card: the
  // smallest whole number of microseconds that divides every timing of the remote and brings the
  // longest duration within 65535 units, so that every duration sent stays exact.
  uint32_t unit_us = 1;
  {
    uint64_t longest = 0;
    for (const lircd_button& b : keys) {
      for (uint32_t press = 0; press < phases; ++press) {
        // The spaces between frames; the gap after the last one is not sent.
        const std::vector<uint64_t> g = lircd_gaps(p, b.codes[0], press);
        for (size_t i = 0; i + 1 < g.size(); ++i) longest = std::max(longest, g[i]);
        for (uint32_t d : lircd_press(p, b.codes[0], press))
          longest = std::max(longest, uint64_t(d));
      }
    }
    const uint64_t g = timing_gcd(p);
    if (longest > 0xFFFF && g > 1) {
      for (uint64_t u = 2; u <= g && u <= 0xFFFF; ++u) {
        if (g % u != 0 || longest / u > 0xFFFF) continue;
        scale_timings(p, uint32_t(u));
        unit_us = uint32_t(u);
        break;
      }
    }
  }

  // Every press must be one that LIRC sends, and fit the binary's durations.
  std::vector<uint64_t> gaps;  // the spaces between the frames of a press, the same for every key
  const auto press_text = [&](const lircd_button& b, uint32_t press) {
    return (toggles ? std::string(press == 0 ? "the first press of " : "the next press of ")
                    : std::string()) +
           "button " + b.name;
  };
  for (const lircd_button& b : keys) {
    for (uint32_t press = 0; press < phases; ++press) {
      const std::vector<uint64_t> g = lircd_gaps(p, b.codes[0], press);
      if (g.empty())
        return fail_with(
            error, who + (p.gap == 0 ? "flag CONST_LENGTH without a gap: LIRC sends "
                                       "nothing for its buttons."
                                     : "with CONST_LENGTH its gap, " + std::to_string(p.gap) +
                                           " µs, is not longer than a frame of button " + b.name +
                                           ", so LIRC sends nothing for it."));
      const std::vector<uint64_t> inner(g.begin(), g.end() - 1);
      if (gaps.empty() && !inner.empty()) gaps = inner;
      if (inner != gaps) {
        size_t i = 0;
        while (inner[i] == gaps[i]) ++i;
        return fail_with(error, who + "with CONST_LENGTH the space after frame " +
                                    std::to_string(i + 1) + " of a press depends on the code (" +
                                    std::to_string(gaps[i]) + " µs for " + press_text(keys[0], 0) +
                                    ", " + std::to_string(inner[i]) + " µs for " +
                                    press_text(b, press) +
                                    "); a binary sends the same fixed durations for every press.");
      }
    }
  }
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] > 0xFFFF)
      return fail_with(
          error, who + "min_repeat " + std::to_string(p.min_repeat) + " makes every press send " +
                     (p.repeat.present() ? "the frame and repeat codes"
                                         : "the frame " + std::to_string(frames) + " times") +
                     ", with a space of " + std::to_string(gaps[i]) + " µs after frame " +
                     std::to_string(i + 1) +
                     "; a binary's durations hold at most 65535 µs, and a longer "
                     "space cannot be split, since a pulse would come between.");
  }
  for (const lircd_button& b : keys) {
    for (uint32_t press = 0; press < phases; ++press) {
      const std::vector<uint32_t> d = lircd_press(p, b.codes[0], press);
      const auto longest = std::max_element(d.begin(), d.end());
      if (longest != d.end() && *longest > 0xFFFF)
        return fail_with(error, who + "button " + b.name + " sends a " +
                                    ((longest - d.begin()) % 2 == 0 ? "pulse" : "space") + " of " +
                                    std::to_string(*longest) +
                                    " µs (adjacent durations of one level add up); a duration "
                                    "holds at most 65535.");
      if (d.size() > IR_TIME_CAPACITY)
        return fail_with(error, who + "button " + b.name + " sends " + std::to_string(d.size()) +
                                    " durations in a press (its frame " + std::to_string(frames) +
                                    " times with min_repeat " + std::to_string(p.min_repeat) +
                                    "), more than the " + std::to_string(IR_TIME_CAPACITY) +
                                    " a decode writes.");
    }
  }

  if (keys.size() > key_codes)
    return fail_with(error, who + "it has " + std::to_string(keys.size()) +
                                " buttons, but remote category " + std::to_string(category) +
                                " has " + std::to_string(key_codes) + " key codes (0 to " +
                                std::to_string(key_codes - 1) + "); choose at most " +
                                std::to_string(key_codes) + " with --buttons.");

  // The press as parts: its frames, with the spaces between them.
  std::vector<frame_part> parts;
  for (uint32_t f = 0; f < frames; ++f) {
    if (f > 0) {
      frame_part gap;
      gap.name =
          part_name(f - 1, f > 1 && p.repeat.present() && p.repeat_gap != 0 ? "repeat_gap" : "gap");
      gap.duration = uint32_t(gaps[f - 1]);
      parts.push_back(gap);
    }
    const std::vector<frame_part> more = frame_parts(p, f);
    // LIRC drops the leading space of every frame; after the space between frames the binary
    // would send it.
    if (f > 0 && !more.empty() && more[0].is_bit && p.biphase)
      return fail_with(error, who +
                                  "its repeated frames start with a bi-phase bit, whose leading "
                                  "space LIRC drops after the space between frames; the binary "
                                  "cannot.");
    parts.insert(parts.end(), more.begin(), more.end());
  }

  // The frame as items. Fixed durations between bits become direct symbols, the toggle bit the
  // toggle symbol, single constant bits the symbols of logical 1 and 0, runs of bits data items.
  cmd_layout desc;
  desc.sub_cate = 1;
  desc.remote_category = category;
  desc.header = remote.name.substr(0, 20);
  desc.symbols.assign(8, {});
  const auto bit_cycle = [&](bool is_one, bool doubled) {
    const uint16_t k = doubled ? 2 : 1;
    const lircd_pair& b = is_one ? p.one : p.zero;
    return cmd_layout_cycle{uint8_t(p.biphase && is_one ? 1 : 0), uint16_t(k * b.pulse),
                            uint16_t(k * b.space)};
  };
  desc.symbols[CMD_LAYOUT_SYMBOL_ONE] = {bit_cycle(true, false)};
  desc.symbols[CMD_LAYOUT_SYMBOL_ZERO] = {bit_cycle(false, false)};
  const bool toggle_doubled = toggles && p.doubled(uint32_t(p.toggle_position));
  if (toggles)
    desc.symbols[CMD_LAYOUT_SYMBOL_TOGGLE] = {bit_cycle(true, toggle_doubled),
                                              bit_cycle(false, toggle_doubled)};
  std::vector<uint8_t> free_symbols = {0, 1, 2};
  if (!toggles) free_symbols.push_back(CMD_LAYOUT_SYMBOL_TOGGLE);

  std::vector<std::string> frame;  // its lines for the remote card
  std::vector<chunk> columns;
  std::vector<std::pair<bool, uint32_t>> fixed;
  std::vector<std::string> fixed_names;
  std::vector<std::string> group_names;  // every fixed group, for a refusal
  size_t groups = 0;
  bool refused = false;

  // The cycles a symbol sends, without the empty cycle that keeps symbol 5 from toggling.
  const auto sent_cycles = [&](size_t s) {
    std::vector<cmd_layout_cycle> c = desc.symbols[s];
    if (s == CMD_LAYOUT_SYMBOL_TOGGLE && c.size() == 3 && c[2].mark == 0 && c[2].space == 0)
      c.pop_back();
    return c;
  };
  const auto fixed_symbol = [&](size_t s) {
    return s != CMD_LAYOUT_SYMBOL_ONE && s != CMD_LAYOUT_SYMBOL_ZERO && s != 6 && s != 7 &&
           !(s == CMD_LAYOUT_SYMBOL_TOGGLE && toggles);
  };

  // A fixed group becomes direct items of symbols of 1 to 5 cycles: a symbol already made where
  // one fits (the longest), else a new one, as long as repeating it covers most of the group.
  const auto flush_fixed = [&]() {
    if (fixed.empty() || refused) return;
    const std::vector<cmd_layout_cycle> cycles = fixed_cycles(fixed);
    const std::string what = join(fixed_names, " and ");
    group_names.push_back(what);
    ++groups;
    fixed.clear();
    fixed_names.clear();
    const auto matches = [&](const std::vector<cmd_layout_cycle>& piece, size_t at) {
      return at + piece.size() <= cycles.size() &&
             same_cycles(piece, std::vector<cmd_layout_cycle>(
                                    cycles.begin() + std::ptrdiff_t(at),
                                    cycles.begin() + std::ptrdiff_t(at + piece.size())));
    };
    std::vector<std::string> used, texts;
    for (size_t at = 0; at < cycles.size();) {
      int symbol = -1;
      size_t length = 0;
      for (size_t s = 0; s < desc.symbols.size(); ++s) {
        if (!fixed_symbol(s) || desc.symbols[s].empty()) continue;
        const std::vector<cmd_layout_cycle> piece = sent_cycles(s);
        if (piece.size() > length && matches(piece, at)) {
          symbol = int(s);
          length = piece.size();
        }
      }
      if (symbol < 0) {
        if (free_symbols.empty()) {
          refused = true;
          return;
        }
        size_t best = 0;
        for (size_t n = 1; n <= 5 && at + n <= cycles.size(); ++n) {
          const std::vector<cmd_layout_cycle> piece(cycles.begin() + std::ptrdiff_t(at),
                                                    cycles.begin() + std::ptrdiff_t(at + n));
          size_t covered = 0;
          while (matches(piece, at + covered)) covered += n;
          if (covered >= best) {
            best = covered;
            length = n;
          }
        }
        symbol = free_symbols.front();
        free_symbols.erase(free_symbols.begin());
        std::vector<cmd_layout_cycle> piece(cycles.begin() + std::ptrdiff_t(at),
                                            cycles.begin() + std::ptrdiff_t(at + length));
        // Symbol 5 with exactly two cycles would toggle: an empty third cycle, which sends
        // nothing, keeps it a plain symbol.
        if (symbol == CMD_LAYOUT_SYMBOL_TOGGLE && piece.size() == 2) piece.push_back({0, 0, 0});
        desc.symbols[size_t(symbol)] = piece;
      }
      desc.items.push_back(cmd_direct(uint8_t(symbol)));
      used.push_back(std::to_string(symbol));
      for (size_t i = at; i < at + length; ++i) texts.push_back(cycle_text(cycles[i]));
      at += length;
    }
    frame.push_back(what + (used.size() == 1 ? ": symbol " : ": symbols ") + join(used, ", ") +
                    " (" + join(texts, "; ") + ")");
  };

  // The code of key codes without a button: 0, but for the code bits that every button has set
  // and that are sent as constants.
  uint64_t filler = 0;
  // A bit sent as a constant: the same value for every key (false when it is not).
  const auto constant_bit = [&](const frame_part& part, bool& is_one) {
    std::vector<bool> values;
    values.reserve(keys.size());
    for (const lircd_button& b : keys) values.push_back(bit_value(p, part, b.codes[0], 0));
    is_one = values[0];
    if (!std::all_of(values.begin(), values.end(), [&](bool v) { return v == values[0]; }))
      return false;
    if (part.f == field::code && (is_one != (((part.flip >> part.field_bit) & 1) != 0)))
      filler |= uint64_t(1) << part.field_bit;
    return true;
  };
  bit_run run;
  uint64_t run_flip = 0;
  bool in_run = false;
  const auto flush_run = [&]() -> bool {
    if (!in_run) return true;
    in_run = false;
    const field f = run.f;
    const std::vector<uint32_t>& fb = run.field_bits;
    if (fb.size() == 1) {
      // One bit alone: a direct item of logical 1 or 0 when it is the same for every key.
      frame_part part;
      part.f = f;
      part.field_bit = fb[0];
      part.flip = run_flip;
      bool is_one = false;
      if (!constant_bit(part, is_one))
        return fail_with(error, who + bits_text(f, fb[0], fb[0]) +
                                    " stands alone between other parts of the frame and differs "
                                    "between buttons; a data item sends 2 to 8 bits.");
      desc.items.push_back(cmd_direct(is_one ? CMD_LAYOUT_SYMBOL_ONE : CMD_LAYOUT_SYMBOL_ZERO));
      frame.push_back(bits_text(f, fb[0], fb[0]) + ": always " + (is_one ? "1" : "0") +
                      ", symbol " + std::to_string(is_one ? 3 : 4));
      return true;
    }
    const uint32_t lo = *std::min_element(fb.begin(), fb.end());
    const uint32_t hi = *std::max_element(fb.begin(), fb.end());
    for (chunk c : chunk_run(f, lo, hi, !p.reverse)) {
      const uint64_t mask = low_mask(c.hi - c.lo + 1) << c.lo;
      c.flip = run_flip & mask;
      size_t at = 0;
      while (at < columns.size() && !(columns[at].f == c.f && columns[at].lo == c.lo &&
                                      columns[at].hi == c.hi && columns[at].flip == c.flip))
        ++at;
      if (at == columns.size()) columns.push_back(c);
      const uint8_t column = uint8_t(at + 1);
      desc.items.push_back(cmd_data(uint8_t(c.hi - c.lo + 1), !p.reverse, column));
      // Bits are named in sending order.
      frame.push_back((p.reverse ? bits_text(f, c.lo, c.hi) : bits_text(f, c.hi, c.lo)) +
                      (c.flip != 0 ? " inverted by repeat_mask " + hex(c.flip) : "") + ": column " +
                      std::to_string(column) + ", " + (p.reverse ? "least" : "most") +
                      " significant bit first");
    }
    return true;
  };

  for (const frame_part& part : parts) {
    if (!part.is_bit) {
      if (!flush_run()) return false;
      fixed.push_back({part.mark, part.duration});
      if (std::find(fixed_names.begin(), fixed_names.end(), part.name) == fixed_names.end())
        fixed_names.push_back(part.name);
      continue;
    }
    if (part.toggle) {
      if (!flush_run()) return false;
      flush_fixed();
      desc.items.push_back(cmd_direct(CMD_LAYOUT_SYMBOL_TOGGLE));
      frame.push_back(bits_text(part.f, part.field_bit, part.field_bit) +
                      (toggle_doubled ? " (double width)" : "") +
                      ": the toggle bit, symbol 5 (1 on the first press, then 0, in turn)");
      continue;
    }
    if (part.doubled) {
      // A double-width bit is a fixed part of the frame when every key sends the same value.
      if (!flush_run()) return false;
      bool is_one = false;
      const std::string name =
          bits_text(part.f, part.field_bit, part.field_bit) + " (double width, always ";
      if (!constant_bit(part, is_one))
        return fail_with(error, who + bits_text(part.f, part.field_bit, part.field_bit) +
                                    " is sent at double width (RC6) and differs between "
                                    "buttons; only the toggle bit can change at double width.");
      std::vector<std::pair<bool, uint32_t>> d;
      bit_durations(p, is_one, true, d);
      fixed.insert(fixed.end(), d.begin(), d.end());
      fixed_names.push_back(name + (is_one ? "1)" : "0)"));
      continue;
    }
    flush_fixed();
    if (in_run && (run.f != part.f || run_flip != part.flip) && !flush_run()) return false;
    if (!in_run) {
      run = bit_run{part.f, {}};
      run_flip = part.flip;
      in_run = true;
    }
    run.field_bits.push_back(part.field_bit);
  }
  if (!flush_run()) return false;
  flush_fixed();
  if (refused)
    return fail_with(error, who + "its frame has " + std::to_string(groups) + " fixed parts (" +
                                join(group_names, "; ") + ")" +
                                (toggles ? " besides the toggle bit" : "") + ", more than the " +
                                std::to_string(toggles ? 3 : 4) +
                                " symbols the layout has for them.");

  // The rows: each column holds its bits of pre_data, code or post_data.
  desc.row_width = uint8_t(columns.size());
  for (uint32_t k = 0; k < key_codes; ++k) {
    const uint64_t code = k < keys.size() ? keys[k].codes[0] : filler;
    std::vector<uint8_t> row;
    row.reserve(columns.size());
    for (const chunk& c : columns)
      row.push_back(
          uint8_t(((field_value(p, c.f, code) ^ c.flip) >> c.lo) & low_mask(c.hi - c.lo + 1)));
    desc.rows.push_back(row);
  }

  std::vector<uint8_t> bytes;
  if (!write_cmd_binary(desc, bytes, error)) {
    error = who + error;
    return false;
  }

  // The proof: every key, in both toggle states, decoded by the decoder equals LIRC's frame.
  {
    std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx(tolvane_ctx_new(nullptr),
                                                             tolvane_ctx_free);
    if (!ctx) return fail_with(error, "out of memory.");
    if (tolvane_open_binary(ctx.get(), category, desc.sub_cate, bytes.data(),
                            uint16_t(bytes.size())) != 0)
      return fail_with(error, who +
                                  "the decoder refuses the converted binary; this is a bug in "
                                  "the import.");
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    uint32_t press = 0;
    for (uint32_t k = 0; k < keys.size(); ++k) {
      for (uint32_t again = 0; again < phases; ++again, ++press) {
        const uint16_t n = tolvane_decode(ctx.get(), uint8_t(k), ir.data(), nullptr);
        std::vector<uint32_t> got(ir.begin(), ir.begin() + n);
        if (!got.empty() && got.size() % 2 == 0) got.pop_back();  // silence after the last pulse
        const std::vector<uint32_t> want = lircd_press(p, keys[k].codes[0], press);
        if (got != want) {
          size_t i = 0;
          while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
          return fail_with(error, who + "button " + keys[k].name +
                                      ": the converted frame differs from LIRC's at duration " +
                                      std::to_string(i + 1) + "; this is a bug in the import.");
        }
      }
    }
  }

  std::vector<std::string> notes = p.notes;
  if (unit_us != 1)
    notes.push_back("The binary counts durations in units of " + std::to_string(unit_us) +
                    " µs (the card's unit_us), since LIRC sends durations above 65535 µs; every "
                    "timing of the remote is a whole number of units, so each duration is exact.");
  if (options.buttons.empty()) notes.insert(notes.end(), redefined.begin(), redefined.end());
  if (keys.size() < key_codes) {
    std::string also;
    for (const lircd_button& b : keys)
      if (b.codes[0] == filler && also.empty()) also = ", the code of button " + b.name;
    notes.push_back("Key codes " + std::to_string(keys.size()) + " to " +
                    std::to_string(key_codes - 1) +
                    " have no button: they send the frame with code " + hex(filler) + also + ".");
  }

  result = lirc_import_result{};
  result.remote_name = remote.name;
  result.remote_category = category;
  result.sub_cate = desc.sub_cate;
  result.unit_us = unit_us;
  result.key_code_count = key_codes;
  result.keys = std::move(keys);
  result.frame = std::move(frame);
  result.notes = std::move(notes);
  result.protocol = std::move(p);
  result.desc = std::move(desc);
  result.bytes = std::move(bytes);
  return true;
}

}  // namespace cli
