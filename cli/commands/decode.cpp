// The tolvane tool: the decode subcommand, key presses without a prompt, printed in one of the
// output formats of formats.h.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "formats/formats.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

struct decode_options {
  binary_options bin;
  ac_state_options ac;
  std::vector<std::string> keys;
  std::string format = "raw";
  std::optional<uint32_t> carrier_hz;  // else the card's, else DEFAULT_CARRIER_HZ
  std::optional<double> unit_us;       // else the card's, else 1
};

// The carrier of Pronto and LIRC output when neither --carrier nor the card gives one: the
// most common one, as decode has always assumed.
constexpr uint32_t DEFAULT_CARRIER_HZ = 38000;

// Decodes every key press in one context, so that state the decoder keeps between presses (the
// wind-direction position of an air conditioner, the toggle of a command-typed remote) carries
// from one press to the next as on a real remote.
std::vector<press> run_presses(const decode_options& o, const loaded_file& f) {
  const bool is_ac = f.category == REMOTE_CATEGORY_AC;
  if (!is_ac && o.ac.any())
    usage_error("--power, --mode, --temp and --fan are for air conditioners (category 1)");
  ac_status base = ac_state_from(o.ac);
  std::vector<press> presses;
  for (const std::string& key : o.keys) {
    const key_choice k = parse_key_choice(key, f.category, f.card ? &*f.card : nullptr);
    press p;
    p.key_code = k.key_code;
    p.key_name = k.key_name;
    presses.push_back(p);
  }

  context c(o.bin.verbose);
  open_in(c, f);
  ac_state_labels labels;
  if (is_ac) labels = settle_ac_state(c.ctx, o.ac, base);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  for (press& p : presses) {
    // The fixed-direction key (11) is sent with change_wind_direction 1, so that every press
    // steps to the next position.
    const ac_status st = key_state(base, p.key_code);
    const uint16_t n = tolvane_decode(c.ctx, p.key_code, ir_time.data(), is_ac ? &st : nullptr);
    if (n == 0) {
      fail("key " + (p.key_name.rfind("key_", 0) == 0 ? std::to_string(p.key_code) : p.key_name) +
           " yields no durations" + (o.bin.verbose ? "" : " (--verbose tells why)"));
    }
    p.durations.assign(ir_time.begin(), ir_time.begin() + n);
    if (is_ac) {
      p.state = st;
      // The labels claim only what was sent: a setting the mode fixes reads "fixed".
      p.temp_fixed = labels.temp_fixed;
      p.fan_fixed = labels.fan_fixed;
    }
  }
  return presses;
}

std::string render(const decode_options& o, const loaded_file& f,
                   const std::vector<press>& presses) {
  const conversion conv{carrier_from(o.carrier_hz, f).value_or(DEFAULT_CARRIER_HZ),
                        unit_from(o.unit_us, f)};
  if (o.format == "json") return encode_json(presses) + "\n";
  if (o.format == "lirc") {
    const std::string stem = std::filesystem::path(o.bin.path).stem().string();
    return encode_lirc(stem, presses, conv) + "\n";
  }
  std::string out;
  for (const press& p : presses) {
    if (o.format == "pronto") {
      out += encode_pronto(p.durations, conv);
    } else if (o.format == "broadlink") {
      out += encode_broadlink(p.durations, conv);
    } else {
      out += encode_raw(p.durations);
    }
    out += "\n";
  }
  return out;
}

}  // namespace

void register_decode(CLI::App& app) {
  auto o = std::make_shared<decode_options>();
  CLI::App* sub = app.add_subcommand(
      "decode",
      "decode key presses and print their durations (one line or block per press); several "
      "--key presses share one decoder, so an air conditioner's wind direction carries over");
  add_binary_options(*sub, o->bin);
  // One value per --key: a stray word is an error, not a second key.
  sub->add_option("--key", o->keys,
                  "key code, or for air conditioners power|mode|temp-up|temp-down|fan|swing|"
                  "wind-fix; repeat for several presses")
      ->required()
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  add_ac_state_options(*sub, o->ac);
  sub->add_option("--format", o->format, "raw (default), json, pronto, broadlink or lirc")
      ->check(CLI::IsMember({"raw", "json", "pronto", "broadlink", "lirc"}));
  sub->add_option("--carrier", o->carrier_hz,
                  "carrier frequency in Hz for pronto and lirc, " + std::to_string(CARRIER_MIN_HZ) +
                      " to " + std::to_string(CARRIER_MAX_HZ) + "; default the card's, else 38000")
      ->check(carrier_range());
  sub->add_option("--unit-us", o->unit_us,
                  "microseconds per duration unit for pronto, broadlink and lirc, 0.001 to 1000; "
                  "default the card's, else 1")
      ->check(unit_us_range());
  sub->callback([o] {
    const loaded_file f = load_binary(o->bin);
    const std::vector<press> presses = run_presses(*o, f);
    const std::string out = render(*o, f, presses);  // all presses first: on error, nothing printed
    print_standard_output(out);
  });
}

}  // namespace cli
