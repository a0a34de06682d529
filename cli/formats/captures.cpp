// The tolvane tool: the capture readers by format name.
#include "formats/captures.h"

#include <cmath>

#include "formats/broadlink_learned.h"
#include "formats/broadlink_store.h"
#include "formats/flipper_ir.h"
#include "formats/formats.h"
#include "formats/json_capture.h"
#include "formats/mode2.h"
#include "formats/smartir_read.h"
#include "support/failure.h"

namespace cli {

namespace {

// The text without the blanks and line ends around it (a file ends with a line feed).
std::string trimmed(const std::string& text) {
  // For text of blanks alone this is npos, so the empty string is returned before npos could be
  // used as an offset. Past that check, the search from the end must find a character too.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first word of the text, at most 20 characters.
std::string first_word(const std::string& text) {
  const std::string t = trimmed(text);
  const size_t end = t.find_first_of(" \t\r\n");
  // For a text of one word, end is npos, and the minimum turns it into the cap of 20.
  std::string w = t.substr(0, std::min<size_t>(end, 20));
  for (char& ch : w)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = '?';
  return w;
}

// Wraps an unnamed list as an accepted read. The carrier stays 0 (none given) unless the caller
// sets it afterwards, as read_pronto does.
capture_read one_signal(std::vector<uint32_t> durations) {
  capture_read r;
  r.ok = true;
  r.signals.push_back({"", std::move(durations), 0});
  return r;
}

capture_read read_raw(const std::string& text) {
  std::vector<uint32_t> out;
  std::string error;
  // A list that goes wrong after at least one duration counts as close: "9000,x" does, "x" does
  // not.
  if (!read_duration_list(text, out, error)) return capture_refused(!out.empty(), error);
  return one_signal(std::move(out));
}

capture_read read_mode2(const std::string& text) {
  const auto d = decode_mode2(text);
  if (d) return one_signal(*d);
  const std::string w = first_word(text);
  const bool close = w == "pulse" || w == "space" || w == "timeout";
  return capture_refused(close, close ? "a line is not 'pulse N', 'space N' or 'timeout N' with N "
                                        "a whole number of microseconds, or no pulse follows"
                                      : "it does not start with a pulse, space or timeout line");
}

capture_read read_pronto(const std::string& text) {
  const auto code = decode_pronto(trimmed(text));
  // A zero frequency word would make the period 0, and the carrier below is found by dividing by
  // it.
  if (!code || code->frequency_word == 0) {
    return capture_refused(first_word(text) == "0000",
                           "it is not learned Pronto hex: 0000, the frequency word, the counts "
                           "of burst pairs once and repeated, then exactly those pairs, all in "
                           "words of four hexadecimal digits");
  }
  // The word counts units of 0.241246 us. For 0x006D (109) the period is about 26.296 us, so a
  // burst of 22 periods becomes 579 us and the carrier 38029 Hz.
  const double period_us = code->frequency_word * 0.241246;
  std::vector<uint32_t> out;
  // The repeated part is appended once, straight after the part sent once, giving a single signal.
  for (const std::vector<uint16_t>* part : {&code->once, &code->repeat})
    for (uint16_t periods : *part) out.push_back(uint32_t(std::lround(periods * period_us)));
  if (out.empty()) return capture_refused(true, "the Pronto code holds no burst pair");
  capture_read r = one_signal(std::move(out));
  const auto carrier = uint32_t(std::lround(1e6 / period_us));
  // A carrier outside the limits does not refuse the code: the durations are kept and carrier_hz
  // stays 0.
  if (carrier >= CARRIER_MIN_HZ && carrier <= CARRIER_MAX_HZ) r.signals[0].carrier_hz = carrier;
  return r;
}

capture_read read_broadlink(const std::string& text) {
  const learned_code c = read_learned_broadlink(trimmed(text));
  if (c.ok) return one_signal(c.durations_us);
  // Base64 of a packet starts with "Jg" (0x26).
  return capture_refused(trimmed(text).rfind("Jg", 0) == 0, c.error);
}

capture_read read_lirc(const std::string& text) {
  std::string error;
  const auto remotes = read_lirc_remotes(text, error);
  if (!remotes) return capture_refused(text.find("begin remote") != std::string::npos, error);
  capture_read r;
  // With several remotes, the remote's name goes in front, since two remotes may use the same code
  // name.
  for (const lirc_remote& remote : *remotes)
    for (const lirc_code& code : remote.codes)
      r.signals.push_back(
          {remotes->size() == 1 ? code.name : remote.name + "/" + code.name, code.durations_us});
  r.ok = true;
  return r;
}

}  // namespace

bool read_duration_list(const std::string& text, std::vector<uint32_t>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  // Starting as true refuses a leading comma. Only a comma sets it again, so "1 2" is accepted and
  // "1,,2" is not.
  bool need_value = true;  // after a comma, a value must follow
  int line = 1;
  const auto refuse = [&](const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      line += ch == '\n';
      ++i;
    } else if (ch == ',') {
      if (need_value) return refuse("a comma where a duration should be");
      need_value = true;
      ++i;
    } else if (ch >= '0' && ch <= '9') {
      uint64_t v = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + uint64_t(text[i] - '0');
        // Tested after each digit, so v is at most 4294967295 before the next multiplication and a
        // long run of digits cannot overflow 64 bits.
        if (v > 0xFFFFFFFFu) return refuse("a duration above 4294967295");
        ++i;
      }
      // The number ends at the first non-digit without needing a separator: "12ab" stores 12, and
      // the next pass refuses 'ab'.
      out.push_back(uint32_t(v));
      need_value = false;
    } else {
      return refuse(std::string("'") + first_word(text.substr(i)) +
                    "' is not a whole number of microseconds");
    }
  }
  // Comes before the trailing comma test because need_value is also still true for a blank text.
  if (out.empty()) {
    error = "it holds no duration";
    return false;
  }
  if (need_value) return refuse("it ends on a comma");
  return true;
}

// Names are matched exactly. A format added to the lists in captures.h also needs a branch here,
// otherwise it is refused as unknown.
capture_read read_capture_as(const std::string& text, const std::string& format) {
  if (format == "raw") return read_raw(text);
  if (format == "mode2") return read_mode2(text);
  if (format == "json") return read_json_capture(text);
  if (format == "pronto") return read_pronto(text);
  if (format == "broadlink") return read_broadlink(text);
  if (format == "lirc") return read_lirc(text);
  if (format == "flipper") return read_flipper_ir(text);
  if (format == "smartir") return read_smartir(text);
  if (format == "ha-broadlink") return read_broadlink_store(text);
  return capture_refused(false, "'" + format + "' is not a capture format");
}

capture_file read_capture_file(const std::string& text, const std::string& format,
                               const std::string& path) {
  const auto accepted = [&](const capture_read& r, const std::string& f) {
    capture_file out;
    out.format = f;
    out.signals = r.signals;
    out.not_read = r.not_read;
    return out;
  };
  if (!format.empty()) {
    // A given format is final: no other reader is tried when it refuses the text.
    const capture_read r = read_capture_as(text, format);
    if (!r.ok) fail(path + ": not a capture in the " + format + " format: " + r.error);
    return accepted(r, format);
  }
  std::string why;
  // The first reader to accept wins, so order matters: Pronto hex whose words happen to hold only
  // decimal digits would also pass as raw, which is tried later.
  for (const std::string& f : CAPTURE_DETECTION_ORDER) {
    const capture_read r = read_capture_as(text, f);
    if (r.ok) return accepted(r, f);
    // Each reason brings its own leading "; ", so the text can follow the closing bracket of the
    // format list directly.
    if (r.close) why += "; as " + f + ", " + r.error;
  }
  std::string known;
  for (const std::string& f : CAPTURE_FORMATS) known += (known.empty() ? "" : ", ") + f;
  if (why.empty()) {
    why = trimmed(text).empty()
              ? "; the file is empty"
              : "; it looks like none of them (it starts with \"" + first_word(text) + "\")";
  }
  fail(path + ": not a capture in any known format (" + known + ")" + why);
}

}  // namespace cli
