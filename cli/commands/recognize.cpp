// The tolvane tool: `tolvane recognize FILE... (--durations LIST | --capture CAPFILE
// [--format F]) [--unit-us U] [--aeps US] [--eps PCT] [--json] [--verbose]`.
//
// Each FILE is loaded and asked which key press (and for an air conditioner which state) sends
// each signal of the capture; the binaries that recognise it are listed, best first. Exit status
// 0 when something matches, 1 with "no key press of FILE matches" otherwise (saying so when the
// capture breaks off inside a press).
#include "commands/recognize.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/commands.h"
#include "commands/options.h"
#include "formats/captures.h"
#include "formats/formats.h"
#include "formats/names.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {
namespace {

// Turns a captured signal into the list of binaries that can send it, by asking the library's
// tolvane_recognize. The callback set in register_recognize hands the parsed options to run, which
// reads the capture, opens one decoder context per binary, and tries each signal on each context.
// Matches are sorted within their signal and gathered in a recognition_run, the one structure that
// both the JSON and the text printer read. The result is printed first, and only then does a run
// without a match fail.
constexpr uint32_t PRESS_GAP_US = CONVENTIONAL_GAP_US;

// An empty optional means the option was not given. The numeric defaults must agree with those
// named in the help texts of register_recognize.
struct recognize_options {
  std::vector<std::string> files;
  std::optional<std::string> durations;
  std::optional<std::string> capture;
  std::string format;
  double unit_us = 1.0;
  uint32_t aeps = 100;
  uint32_t eps = 30;
  bool json = false;
  bool verbose = false;
};

// Appends one press's durations to a capture, after a long gap when it already holds some.
void append_press(std::vector<uint32_t>& out, const std::vector<uint32_t>& press) {
  // Leaving before the gap is written keeps an empty press from ending the capture with a gap that
  // nothing follows.
  if (press.empty()) return;
  if (!out.empty()) {
    // The list starts with a mark, so an even size ends in a space and an odd size ends in a mark.
    // After 9000, 4500, 560 the gap is pushed as a fourth entry, and the next press starts at
    // index 4, again a mark position.
    if (out.size() % 2 == 0) {
      // Pushing a gap here would put two spaces side by side and swap marks and spaces from there
      // on, so the last space is widened instead. The maximum keeps a recorded space that is
      // already longer.
      out.back() = std::max(out.back(), PRESS_GAP_US);
    } else {
      out.push_back(PRESS_GAP_US);
    }
  }
  out.insert(out.end(), press.begin(), press.end());
}

// The key codes, each with its name where the card gives one: "2 (vol+), 5".
std::string keys_text(const tolvane_match& m, const std::map<uint8_t, std::string>& names) {
  std::string s;
  for (uint32_t i = 0; i < m.key_count; ++i) {
    s += (i ? ", " : "") + std::to_string(m.keys[i]);
    // A code the card does not name is printed as the bare number. An empty map therefore turns
    // the names off.
    const auto name = names.find(m.keys[i]);
    if (name != names.end()) s += " (" + name->second + ")";
  }
  return s;
}

// Null keeps an unknown value apart from a real 0, and the key stays present in the document.
nlohmann::ordered_json or_null(uint8_t v) {
  return v == TOLVANE_UNDETERMINED ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v);
}
// `n` must not exceed the length of `names`. Values from n up give null, so the table is not read
// past its end.
nlohmann::ordered_json name_or_null(uint8_t v, const char* const* names, uint8_t n) {
  return v < n ? nlohmann::ordered_json(names[v]) : nlohmann::ordered_json(nullptr);
}

// `ac` must come from the category of the same binary: it chooses between the toggle of a
// command-typed remote and the function, state and unmodelled bits of an air conditioner.
nlohmann::ordered_json match_json(const tolvane_match& m, bool ac) {
  nlohmann::ordered_json j;
  j["keys"] = std::vector<int>(m.keys, m.keys + m.key_count);
  if (!ac) {
    j["toggle"] = or_null(m.toggle);
  } else {
    // Functions count from 1 and the table from 0, so function 1 reads entry 0 and function 7
    // reads entry 6. Outside 1 to 7 the value is null.
    j["function"] = m.function >= 1 && m.function <= 7
                        ? nlohmann::ordered_json(KEY_FUNCTION_NAMES[m.function - 1])
                        : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json st;
    // Undetermined where the on and off presses of the binary send the same frame.
    st["power"] = m.power == AC_POWER_ON    ? nlohmann::ordered_json("on")
                  : m.power == AC_POWER_OFF ? nlohmann::ordered_json("off")
                                            : nlohmann::ordered_json(nullptr);
    st["mode"] = name_or_null(m.mode, MODE_NAMES, 5);
    // The decoder counts degrees from 16: 8 is 24 degrees and 14, the highest accepted, is 30.
    st["temp"] =
        m.temp <= 14 ? nlohmann::ordered_json(m.temp + 16) : nlohmann::ordered_json(nullptr);
    st["fan"] = name_or_null(m.wind_speed, FAN_NAMES, 4);
    st["swing"] = m.swing == AC_SWING_ON    ? nlohmann::ordered_json("on")
                  : m.swing == AC_SWING_OFF ? nlohmann::ordered_json("off")
                                            : nlohmann::ordered_json(nullptr);
    st["wind_position"] = or_null(m.wind_position);
    j["state"] = st;
    j["unmodelled_bits"] = m.unmodelled_bits;
  }
  // A held button, or a receiver that recorded more of the press than one.
  j["copies"] = m.copies;
  j["max_deviation_us"] = m.max_deviation_us;
  return j;
}

// Fields without a usable value are left out here, where match_json writes null; only power says
// in words that both presses fit. Card names are dropped for air conditioners, whose line names
// the key function instead.
std::string match_text(const tolvane_match& m, bool ac,
                       const std::map<uint8_t, std::string>& names) {
  std::ostringstream s;
  s << "  " << (m.key_count == 1 ? "key " : "keys ")
    << keys_text(m, ac ? std::map<uint8_t, std::string>{} : names);
  if (!ac) {
    if (m.toggle != TOLVANE_UNDETERMINED) s << ", toggle " << int(m.toggle);
  } else {
    if (m.function >= 1 && m.function <= 7) s << " (" << KEY_FUNCTION_NAMES[m.function - 1] << ")";
    s << ": power "
      << (m.power == AC_POWER_ON    ? "on"
          : m.power == AC_POWER_OFF ? "off"
                                    : "on or off (both send this frame)");
    const auto part = [&](const char* what, const std::string& v) {
      s << ", " << what << " " << v;
    };
    // The limits here and for the fan guard the table lookups as well as hiding unknown values.
    if (m.mode < 5) part("mode", MODE_NAMES[m.mode]);
    if (m.temp <= 14) s << ", " << m.temp + 16 << " degrees";
    if (m.wind_speed < 4) part("fan", FAN_NAMES[m.wind_speed]);
    if (m.swing == AC_SWING_ON) s << ", swinging";
    // An undetermined swing satisfies neither test, so the line then says nothing of swing or wind
    // position.
    if (m.swing == AC_SWING_OFF) s << ", fixed wind position " << int(m.wind_position);
    if (m.unmodelled_bits != 0) s << "; " << m.unmodelled_bits << " unmodelled bits";
  }
  // Frames are counted from 0 in the match and from 1 in the text: first_frame 0 with 2 frames
  // gives "frames 1-2", the end being 0 + 2.
  s << "; frame" << (m.frames == 1 ? " " : "s ") << m.first_frame + 1;
  if (m.frames > 1) s << "-" << m.first_frame + m.frames;
  if (m.copies > 1) s << " (" << m.copies << " copies of the press)";
  s << ", deviation up to " << m.max_deviation_us << " µs\n";
  return s.str();
}

// The largest deviation over a binary's matches, and its unmodelled bits.
uint64_t rank_of(const file_recognition& f) {
  uint32_t dev = 0, bits = 0;
  // Taking the worst value over the matches means one poor match lowers the whole binary. Without
  // matches the rank stays 0, the best one, so only binaries that matched should be ranked.
  for (uint32_t i = 0; i < f.result.match_count; ++i) {
    dev = std::max(dev, f.result.matches[i].max_deviation_us);
    bits = std::max<uint32_t>(bits, f.result.matches[i].unmodelled_bits);
  }
  // With the bits in the upper half, one comparison orders by bits first and deviation second. One
  // bit with deviation 5 gives 4294967301 and ranks behind no bits with deviation 300, which gives
  // 300.
  return (uint64_t(bits) << 32) | dev;
}

// A binary loaded for the run.
struct loaded_binary {
  std::string file;
  loaded_file f;
  // Held by pointer, so the context keeps its address when the vector grows and moves its
  // elements. Declared last, it is also destroyed before the loaded file it was opened on.
  std::unique_ptr<context> c;
};

void run(const recognize_options& o) {
  // `--durations 9000 4500 560` without quotes leaves all but the first value as FILEs.
  for (const std::string& file : o.files)
    if (!file.empty() && file.find_first_not_of("0123456789,") == std::string::npos &&
        !std::filesystem::exists(file))
      fail(file +
               ": not a file; give --durations its list as one argument, with commas or in "
               "quotes (--durations 9000,4500,560)",
           2);
  // Read before any binary is loaded, so a bad capture ends the run at once.
  const capture_file capture = read_capture_input(o.durations, o.capture, o.format);
  // The unit is passed in thousandths of a microsecond: 1.0 becomes 1000 and 0.001 becomes 1.
  // Rounding keeps a product just below a whole number from losing a thousandth.
  tolvane_tolerance tol{o.aeps, o.eps, uint32_t(std::lround(o.unit_us * 1000.0))};

  std::vector<loaded_binary> binaries;
  for (const std::string& file : o.files) {
    binary_options b;
    b.path = file;
    b.verbose = o.verbose;
    loaded_binary l;
    l.file = file;
    l.c = std::make_unique<context>(o.verbose);
    try {
      l.f = load_binary(b);
      open_in(*l.c, l.f);
    } catch (const failure& e) {
      // In a collection a file that is not a binary is passed over, said on standard error.
      if (o.files.size() == 1) throw;
      (void)std::fprintf(stderr, "tolvane: %s (skipped)\n", e.message.c_str());
      // The half-built entry is dropped. If every file is skipped, the run goes on with no
      // binaries and ends as one where nothing matches.
      continue;
    }
    binaries.push_back(std::move(l));
  }

  recognition_run result;
  // Dereferencing the option is sound here: only a capture file yields unread signals, since the
  // --durations branch of read_capture_input adds none.
  for (const std::string& n : capture.not_read) result.not_read.push_back(*o.capture + ": " + n);
  for (const capture_signal& sig : capture.signals) {
    // One named signal makes the whole run named, and the printers then label the unnamed ones
    // with an empty name.
    if (!sig.name.empty()) result.named = true;
    signal_recognition s;
    s.name = sig.name;
    for (loaded_binary& l : binaries) {
      file_recognition r;
      r.file = l.file;
      r.category = l.f.category;
      if (l.f.card) r.key_names = l.f.card->keys;
      const uint8_t answer = tolvane_recognize(l.c->ctx, sig.durations_us.data(),
                                               uint32_t(sig.durations_us.size()), &tol, &r.result);
      // A match keeps the full result, a cut keeps only the file name for the closing message, and
      // any other answer leaves no trace.
      if (answer == TOLVANE_RECOGNIZE_MATCH) s.matched.push_back(r);
      if (answer == TOLVANE_RECOGNIZE_CUT) s.cut.push_back(l.file);
    }
    sort_best_first(s.matched);
    result.signals.push_back(std::move(s));
  }
  // The signals of the file that were not read, before the answer.
  for (const std::string& n : result.not_read)
    (void)std::fprintf(stderr, "tolvane: %s\n", n.c_str());
  // One recognised signal is enough for success; the others show up only in the output.
  const bool any = std::any_of(result.signals.begin(), result.signals.end(),
                               [](const signal_recognition& s) { return !s.matched.empty(); });
  // Printed before the failure below, so a --json caller gets a document with empty results even
  // when nothing matches.
  print_standard_output(o.json ? recognition_json(result) : recognition_text(result));
  if (!any) {
    // A cut capture is said as such: it starts like a press of these binaries, then ends early.
    std::vector<std::string> cut;
    // A binary can be cut on several signals, so each name is taken once, in the order first met.
    for (const signal_recognition& s : result.signals)
      for (const std::string& f : s.cut)
        if (std::find(cut.begin(), cut.end(), f) == cut.end()) cut.push_back(f);
    std::string why;
    // At most three names are listed: five files a to e give "a, b, c and 2 more".
    for (size_t i = 0; i < cut.size() && i < 3; ++i) why += (i == 0 ? "" : ", ") + cut[i];
    if (cut.size() > 3) why += " and " + std::to_string(cut.size() - 3) + " more";
    fail(std::string("no key press of ") + (o.files.size() == 1 ? o.files[0] : "any file") +
         " matches" +
         (cut.empty() ? "" : "; the capture is cut: it ends inside a press of " + why));
  }
}

}  // namespace

std::optional<std::vector<uint32_t>> parse_duration_list(const std::string& text) {
  std::vector<uint32_t> out;
  std::string error;
  // The reader's error sentence is dropped; a caller that needs it uses read_capture_input.
  if (!read_duration_list(text, out, error)) return std::nullopt;
  return out;
}

// The list wins if both are given, and with neither the result holds no signals. The command line
// rules out both cases before run is called.
capture_file read_capture_input(const std::optional<std::string>& durations,
                                const std::optional<std::string>& capture,
                                const std::string& format) {
  capture_file out;
  if (durations) {
    std::vector<uint32_t> list;
    std::string error;
    if (!read_duration_list(*durations, list, error))
      fail("--durations: " + error +
           " (give whole numbers of microseconds separated by commas or blanks)");
    out.signals.push_back({"", list});
  } else if (capture) {
    const std::vector<uint8_t> bytes = read_file(*capture, input_kind::capture);
    // Building the string from the iterator pair keeps zero bytes, which a binary capture may
    // hold.
    out = read_capture_file(std::string(bytes.begin(), bytes.end()), format, *capture);
  }
  return out;
}

// Signal names and the sentences on unread signals are lost in the joined list.
std::vector<uint32_t> read_capture(const std::string& text, const std::string& format,
                                   const std::string& path) {
  std::vector<uint32_t> out;
  for (const capture_signal& s : read_capture_file(text, format, path).signals)
    append_press(out, s.durations_us);
  return out;
}

// The sort is stable, so binaries of equal rank keep the order in which they were given.
void sort_best_first(std::vector<file_recognition>& matched) {
  std::stable_sort(
      matched.begin(), matched.end(),
      [](const file_recognition& a, const file_recognition& b) { return rank_of(a) < rank_of(b); });
}

std::string recognition_json(const recognition_run& run) {
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  nlohmann::ordered_json unrecognized = nlohmann::ordered_json::array();
  for (const signal_recognition& s : run.signals) {
    // Without names there is nothing to list, and an unmatched signal shows only as a lack of
    // results.
    if (s.matched.empty() && run.named) unrecognized.push_back(s.name);
    for (const file_recognition& f : s.matched) {
      const bool ac = f.category == REMOTE_CATEGORY_AC;
      nlohmann::ordered_json j;
      if (run.named) j["signal"] = s.name;
      j["file"] = f.file;
      // The button is written whenever the remote is set. run fills in neither, so its own
      // documents lack both keys.
      if (!f.remote.empty()) {
        j["remote"] = f.remote;
        j["button"] = f.button;
      }
      j["kind"] = ac ? "ac" : "command";
      j["frames"] = f.result.frames;
      nlohmann::ordered_json m = nlohmann::ordered_json::array();
      for (uint32_t i = 0; i < f.result.match_count; ++i)
        m.push_back(match_json(f.result.matches[i], ac));
      j["matches"] = m;
      j["more_matches"] = f.result.more_matches;
      results.push_back(j);
    }
  }
  nlohmann::ordered_json doc;
  doc["results"] = results;
  // "results" is present even when empty, while this key and the next appear only with content, so
  // readers must treat them as optional.
  if (!unrecognized.empty()) doc["unrecognized"] = unrecognized;
  if (!run.not_read.empty()) doc["not_read"] = run.not_read;
  return doc.dump(2) + "\n";
}

// An unnamed signal without a match adds nothing, so the text can be empty. Unread signals are not
// mentioned here because run reports them on standard error.
std::string recognition_text(const recognition_run& run) {
  std::string out;
  for (const signal_recognition& s : run.signals) {
    if (run.named)
      out += "signal " + s.name + (s.matched.empty() ? ": no key press matches\n" : ":\n");
    for (const file_recognition& f : s.matched) {
      const bool ac = f.category == REMOTE_CATEGORY_AC;
      if (!f.remote.empty()) out += f.remote + ", button " + f.button + ": ";
      out += f.file + ": " + (ac ? "air conditioner" : "command-typed remote") + ", " +
             std::to_string(f.result.frames) + (f.result.frames == 1 ? " frame" : " frames") + "\n";
      for (uint32_t i = 0; i < f.result.match_count; ++i)
        out += match_text(f.result.matches[i], ac, f.key_names);
      if (f.result.more_matches != 0)
        out += "  and " + std::to_string(f.result.more_matches) + " more presses\n";
    }
  }
  return out;
}

void register_recognize(CLI::App& app) {
  // The parser writes into these fields after this function has returned. The callback holds a
  // copy of the shared pointer, which keeps them alive until then.
  auto o = std::make_shared<recognize_options>();
  CLI::App* sub = app.add_subcommand(
      "recognize",
      "tell which key press (and for an air conditioner which state) sends a captured signal; "
      "with several binaries, list those that recognise it, best first");
  sub->add_option("FILE", o->files, "remote-control binaries to try")->required();
  auto* durations = sub->add_option(
      "--durations", o->durations,
      "the captured durations in microseconds, mark first, separated by commas or blanks");
  auto* capture = sub->add_option("--capture", o->capture, "a file holding the capture");
  durations->excludes(capture);
  capture->excludes(durations);
  sub->add_option("--format", o->format,
                  "the capture file's format: raw, json, pronto, broadlink, lirc, mode2, "
                  "flipper, smartir or ha-broadlink (default: the first that reads it)")
      ->check(CLI::IsMember(CAPTURE_FORMATS))
      ->needs(capture);
  sub->add_option("--unit-us", o->unit_us,
                  "microseconds per duration unit of the binaries, 0.001 to 1000; default 1")
      ->check(unit_us_range());
  sub->add_option("--aeps", o->aeps, "absolute tolerance in microseconds; default 100")
      ->check(CLI::Range(0, 100000));
  sub->add_option("--eps", o->eps, "relative tolerance in percent; default 30")
      ->check(CLI::Range(0, 100));
  sub->add_flag("--json", o->json, "print one JSON document (docs/recognize.schema.json)");
  sub->add_flag("--verbose", o->verbose, "print the decoder's diagnostics on standard error");
  sub->callback([o] {
    // The mutual exclusion above rules out both options at once; this catches neither being given.
    if (!o->durations && !o->capture) fail("give the capture: --durations LIST or --capture FILE");
    run(*o);
  });
}

}  // namespace cli
