// The tolvane tool: the plot subcommand, which draws key presses as SVG waveforms.
#include "render/plot.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "formats/names.h"
#include "model/model.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

// ---------------------------------------------------------------------------------------------
// The subcommand
// ---------------------------------------------------------------------------------------------

namespace {

// Filled by the parser through references and read by run_plot once parsing is done.
struct plot_options {
  binary_options bin;
  std::vector<std::string> keys;
  std::string output;
  ac_state_options state;
  double unit_us = 1.0;
  double width = 1000;
};

// The state a press sends; a setting the mode fixes is the binary's own, so it is named so.
std::string state_text(const ac_status& st, const ac_state_labels& labels) {
  // The masks and the remainder keep each index inside its name table whatever the state holds.
  // The temperature is an index from 16, so 8 prints as "24 degrees".
  std::string out =
      std::string("power ") + POWER_NAMES[st.power & 1] + ", " + MODE_NAMES[st.mode % 5];
  out.append(", ").append(labels.temp_fixed ? std::string("fixed temperature")
                                            : std::to_string(st.temp + 16) + " degrees");
  out.append(", fan ").append(labels.fan_fixed ? "fixed" : FAN_NAMES[st.wind_speed & 3]);
  return out;
}

// A path without a slash comes back unchanged, which includes the "-" of standard input.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void run_plot(const plot_options& o) {
  const loaded_file f = load_binary(o.bin);
  const bool is_ac = f.category == REMOTE_CATEGORY_AC;
  if (!is_ac && o.state.any())
    usage_error("--power, --mode, --temp and --fan are for air conditioners (category 1)");
  // Runs for the other categories too, where it still refuses --swing; the state itself is then
  // never passed to the decoder.
  ac_status base = ac_state_from(o.state);
  std::vector<key_choice> keys;
  for (const std::string& k : o.keys)
    keys.push_back(parse_key_choice(k, f.category, f.card ? &*f.card : nullptr));
  const model md = read_model(f.bytes, f.category, f.sub_cate);

  // Every press in one context, so that what the decoder keeps between presses (the toggle
  // symbol, the wind-direction position) carries over as on a real remote.
  context c(o.bin.verbose);
  open_in(c, f);
  // Has to come after open_in, because it asks the loaded binary for its limits, and before the
  // first press, because it may adjust base.
  const ac_state_labels labels = is_ac ? settle_ac_state(c.ctx, o.state, base) : ac_state_labels{};
  // The same presses traced by the library, step by step, for the labels.
  std::vector<uint8_t> key_codes;
  key_codes.reserve(keys.size());
  for (const key_choice& k : keys) key_codes.push_back(k.key_code);
  // The whole key list goes in one call, so that traced[p] belongs to press p with the presses
  // before it taken into account.
  const std::vector<traced_press> traced =
      is_ac ? std::vector<traced_press>{}
            : trace_command_presses(f.bytes, f.category, f.sub_cate, key_codes);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  std::vector<plot_strip> strips;
  for (size_t p = 0; p < keys.size(); ++p) {
    const key_choice& k = keys[p];
    const ac_status st = key_state(base, k.key_code);
    // The buffer is reused for each press, and only its first n entries are this press's
    // durations; the strip copies them before the next round. Other remotes get a null state.
    const uint16_t n = tolvane_decode(c.ctx, k.key_code, ir_time.data(), is_ac ? &st : nullptr);
    // A name starting with "key_" adds nothing to the number and is dropped: code 12 named "ok"
    // shows as "12 (ok)", while "key_12" shows as "12".
    const std::string key_text = std::to_string(k.key_code) +
                                 (k.key_name.rfind("key_", 0) == 0 ? "" : " (" + k.key_name + ")");
    // One press without durations ends the whole run. Output is written only after the loop, so no
    // partial picture is left behind.
    if (n == 0) {
      fail("key " + key_text + " yields no durations" +
           (o.bin.verbose ? "" : " (--verbose tells why)"));
    }
    plot_strip s;
    s.durations.assign(ir_time.begin(), ir_time.begin() + n);
    s.title = base_name(o.bin.path) + ", key " + key_text;
    if (is_ac) {
      s.note = state_text(st, labels);
      s.labels = label_status_press(md.ac.timing, s.durations);
    } else {
      // A press without a trace is still drawn, only without labels.
      if (p < traced.size())
        s.labels = label_command_press(md.cmd, k.key_code, traced[p], s.durations);
    }
    strips.push_back(std::move(s));
  }
  plot_style style;
  style.unit_us = o.unit_us;
  style.line_width = o.width;
  const std::string svg = render_svg(strips, style);
  if (o.output == "-") {
    print_standard_output(svg);
  } else {
    write_file(o.output, svg);
  }
}

}  // namespace

void register_plot(CLI::App& app) {
  // The callback holds a shared pointer to the options, so the fields the parser refers to stay
  // alive after this function returns.
  auto o = std::make_shared<plot_options>();
  CLI::App* sub = app.add_subcommand(
      "plot",
      "draw key presses as an SVG picture: marks as filled blocks on a time axis, the bits, "
      "bytes and symbols of the frame labelled; one strip per --key press");
  add_binary_options(*sub, o->bin);
  // Each --key takes exactly one value, so a following FILE is not swallowed as another key;
  // repeated options are collected in the order given, which is the order of the presses.
  sub->add_option("--key", o->keys,
                  "key code, or for air conditioners power|mode|temp-up|temp-down|fan|swing|"
                  "wind-fix; repeat for several presses (one strip each, one decoder for all)")
      ->required()
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("-o,--output", o->output, "the SVG file to write ('-': standard output)")
      ->required();
  add_ac_state_options(*sub, o->state);
  sub->add_option("--unit-us", o->unit_us,
                  "microseconds per duration unit, for the time axis; default 1 (the bundled "
                  "samples are in microseconds)")
      ->check(unit_us_range());
  sub->add_option("--width", o->width,
                  "pixels of time axis per line; long presses wrap into several lines; default "
                  "1000")
      ->check(CLI::Range(400, 20000));
  sub->callback([o] { run_plot(*o); });
}

}  // namespace cli
