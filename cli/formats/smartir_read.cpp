// The tolvane tool: SmartIR climate device files read as captures.
#include "formats/smartir_read.h"

#include <cmath>

#include "formats/broadlink_learned.h"
#include "formats/formats.h"
#include "formats/json_capture.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// Chosen once per file by read_smartir and applied to every code in it, so one file cannot mix
// encodings.
enum class encoding { broadlink, pronto, signed_raw };

// Learned Pronto hex: the once and the repeat sequence, one after the other.
bool pronto_durations(const std::string& text, std::vector<uint32_t>& out, std::string& error) {
  const std::optional<pronto_code> code = decode_pronto(text);
  if (!code) {
    error = "the code is not learned Pronto hex";
    return false;
  }
  // The carrier period in microseconds: a frequency word of 109 gives about 26.3, so a count of
  // 342 periods becomes 8993. Each product is rounded on its own from the unrounded period, so
  // rounding errors do not build up.
  const double period_us = code->frequency_word * 0.241246;
  out.clear();
  for (const std::vector<uint16_t>* part : {&code->once, &code->repeat})
    for (uint16_t periods : *part) out.push_back(uint32_t(std::lround(periods * period_us)));
  if (out.empty()) error = "the code holds no duration";
  return !out.empty();
}

// Signed microseconds, a mark positive and a space negative, alternating from a mark.
bool signed_durations(const json& list, std::vector<uint32_t>& out, std::string& error) {
  out.clear();
  if (!list.is_array()) {
    error = "the code is not a list of signed durations";
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const json& v = list[i];
    // The place alone decides the sign wanted, so [9000, -4500, 560] passes, while two marks in a
    // row are refused rather than added up.
    const bool mark = i % 2 == 0;
    // The integer test must come first, since the sign tests read the value as an integer; 560.0
    // is refused here too. Zero fails for marks and spaces alike, and the upper bound keeps the
    // cast to 32 bits below from cutting a value short.
    if (!v.is_number_integer() || (mark ? v.get<int64_t>() <= 0 : v.get<int64_t>() >= 0) ||
        std::llabs(v.get<int64_t>()) > 0xFFFFFFFFll) {
      error = "duration " + std::to_string(i + 1) + " of the code is not a " +
              (mark ? "positive" : "negative") + " whole number (a " + (mark ? "mark" : "space") +
              ")";
      return false;
    }
    out.push_back(uint32_t(std::llabs(v.get<int64_t>())));
  }
  if (out.empty()) error = "the code holds no duration";
  return !out.empty();
}

// On false, `out` may still hold the durations read before the fault, so a caller must go by the
// result and not by whether `out` is empty.
bool code_durations(encoding e, const json& code, std::vector<uint32_t>& out, std::string& error) {
  if (e == encoding::signed_raw) {
    if (code.is_string()) {
      // Raw codes may be a string such as "[9000, -4500]", which is parsed as a JSON document of
      // its own; the parser's message is then replaced by a plainer one.
      const std::optional<json> list = read_capture_json(code.get<std::string>(), error);
      if (!list) {
        error = "the code is not a list of signed durations";
        return false;
      }
      return signed_durations(*list, out, error);
    }
    return signed_durations(code, out, error);
  }
  if (!code.is_string()) {
    error = "the code is not a string";
    return false;
  }
  if (e == encoding::pronto) return pronto_durations(code.get<std::string>(), out, error);
  const learned_code c = read_learned_broadlink(code.get<std::string>());
  error = c.error;
  out = c.durations_us;
  return c.ok;
}

}  // namespace

// The flag given to capture_refused is false until a "commands" member is found and true for every
// refusal after that.
capture_read read_smartir(const std::string& text) {
  std::string error;
  const std::optional<json> doc = read_capture_json(text, error, repeated_members::last_wins);
  if (!doc) return capture_refused(false, error);
  if (!doc->is_object() || !doc->contains("commands"))
    return capture_refused(false, "it has no \"commands\"");
  const json& commands = (*doc)["commands"];
  if (!commands.is_object()) return capture_refused(true, "its \"commands\" is not an object");
  // A member of another type counts as missing, so a commandsEncoding that is a number falls back
  // to Base64.
  const auto text_member = [&](const char* name) {
    return doc->contains(name) && (*doc)[name].is_string() ? (*doc)[name].get<std::string>()
                                                           : std::string();
  };
  const std::string controller = text_member("supportedController");
  const std::string written = text_member("commandsEncoding");
  encoding e = encoding::broadlink;
  if (written == "Pronto") {
    // Raw is taken only together with ESPHome; with any other controller it falls through to the
    // refusal below.
    e = encoding::pronto;
  } else if (written == "Raw" && controller == "ESPHome") {
    e = encoding::signed_raw;
  } else if (!written.empty() && written != "Base64") {
    return capture_refused(true, "its codes are written in the " + written + " encoding" +
                                     (controller.empty() ? "" : " of " + controller) +
                                     ", which is not read (Base64, Pronto and ESPHome's Raw are)");
  }
  capture_read r;
  // One unreadable code does not stop the walk: it is noted with its key path, and the file still
  // succeeds if at least one other code is read.
  for_each_leaf(commands, "", [&](const std::string& path, const json& code) {
    capture_signal s;
    s.name = path;
    std::string why;
    if (code_durations(e, code, s.durations_us, why)) {
      r.signals.push_back(std::move(s));
    } else {
      r.not_read.push_back("key path " + path + ": " + why);
    }
  });
  if (r.signals.empty())
    return capture_refused(true, r.not_read.empty()
                                     ? "its \"commands\" hold no code"
                                     : "no code of it is read; the first: " + r.not_read.front());
  r.ok = true;
  return r;
}

}  // namespace cli
