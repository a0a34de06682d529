// The tolvane tool: the decode subcommand, key presses without a prompt, printed in one of the
// output formats of formats.h.
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "cli.h"
#include "formats.h"

namespace cli {

namespace {

struct decode_options {
  binary_options bin;
  std::vector<std::string> keys;
  std::optional<std::string> power, mode, fan, swing;
  std::optional<int> temp;  // degrees
  std::string format = "raw";
  uint32_t carrier_hz = 38000;
  double unit_us = 1.0;
};

// The default state: power on, cool, 24 degrees, automatic wind speed, swinging.
constexpr int DEFAULT_TEMP_DEGREES = 24;

struct named_key {
  const char* name;
  uint8_t code;
};
// Air-conditioner keys by name. The alternative codes 7 and 8 for the temperature keys are
// reached by number.
constexpr named_key AC_KEY_NAMES[] = {
    {"power", AC_KEY_POWER},         {"mode", AC_KEY_MODE},      {"temp-up", AC_KEY_TEMP_UP},
    {"temp-down", AC_KEY_TEMP_DOWN}, {"fan", AC_KEY_WIND_SPEED}, {"swing", AC_KEY_SWING},
    {"wind-fix", AC_KEY_WIND_FIX},
};

bool all_digits(const std::string& s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A field value given by name (its position in `names`) or as the decoder's number.
uint32_t parse_choice(const char* option, const std::string& value,
                      const std::vector<const char*>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (value == names[i]) return uint32_t(i);
  if (all_digits(value) && std::stoul(value) < names.size()) return uint32_t(std::stoul(value));
  std::string choices;
  for (const char* n : names) choices += std::string(n) + "|";
  fail(std::string(option) + ": '" + value + "' is not one of " + choices + "0 to " +
       std::to_string(names.size() - 1));
}

bool has_ac_options(const decode_options& o) {
  return o.power || o.mode || o.fan || o.swing || o.temp;
}

// The wanted state from the options; power and swing are "on" for the decoder's value 0.
ac_status state_from(const decode_options& o) {
  ac_status st{};
  st.power = o.power ? parse_choice("--power", *o.power, {"on", "off"}) : AC_POWER_ON;
  st.mode = o.mode ? parse_choice("--mode", *o.mode, {"cool", "heat", "auto", "fan", "dry"})
                   : AC_MODE_COOL;
  st.temp = uint32_t(o.temp.value_or(DEFAULT_TEMP_DEGREES) - 16);
  st.wind_speed =
      o.fan ? parse_choice("--fan", *o.fan, {"auto", "low", "medium", "high"}) : AC_WIND_SPEED_AUTO;
  st.wind_dir = o.swing ? parse_choice("--swing", *o.swing, {"on", "off"}) : AC_SWING_ON;
  return st;
}

// A --key value: a key code below the category's count, or for air conditioners a key name.
press parse_key(const std::string& key, uint8_t category) {
  const unsigned limit = dec_key_code_max(category);
  press p;
  if (all_digits(key)) {
    const unsigned long code = std::stoul(key);
    if (code >= limit) {
      fail("key " + key + ": category " + std::to_string(category) + " has the key codes 0 to " +
           std::to_string(limit - 1));
    }
    p.key_code = uint8_t(code);
    p.key_name = "key_" + key;
    if (category == REMOTE_CATEGORY_AC) {
      for (const named_key& k : AC_KEY_NAMES)
        if (k.code == p.key_code) p.key_name = k.name;
    }
    return p;
  }
  if (category == REMOTE_CATEGORY_AC) {
    for (const named_key& k : AC_KEY_NAMES) {
      if (key == k.name) {
        p.key_code = k.code;
        p.key_name = k.name;
        return p;
      }
    }
    fail("key '" + key +
         "' is not one of power|mode|temp-up|temp-down|fan|swing|wind-fix or a key code 0 to " +
         std::to_string(limit - 1));
  }
  fail("key '" + key + "': give a key code 0 to " + std::to_string(limit - 1) +
       " (names are for air conditioners)");
}

// Decodes every key press in one context, so that state the decoder keeps between presses (the
// wind-direction position of an air conditioner, the toggle of a command-typed remote) carries
// from one press to the next as on a real remote.
std::vector<press> run_presses(const decode_options& o) {
  const loaded_file f = load_binary(o.bin);
  const bool is_ac = f.category == REMOTE_CATEGORY_AC;
  if (!is_ac && has_ac_options(o))
    fail("--power, --mode, --temp, --fan and --swing are for air conditioners (category 1)");
  const ac_status base = state_from(o);
  std::vector<press> presses;
  for (const std::string& key : o.keys) presses.push_back(parse_key(key, f.category));

  context c(o.bin.verbose);
  open_in(c, f);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  for (press& p : presses) {
    ac_status st = base;
    // The fixed-direction key steps to the next position on every press, as the remote's does.
    st.change_wind_direction = p.key_code == AC_KEY_WIND_FIX ? 1 : 0;
    const uint16_t n = tolvane_decode(c.ctx, p.key_code, ir_time.data(), is_ac ? &st : nullptr);
    if (n == 0) {
      fail("key " + (p.key_name.rfind("key_", 0) == 0 ? std::to_string(p.key_code) : p.key_name) +
           " yields no durations" + (o.bin.verbose ? "" : " (--verbose tells why)"));
    }
    p.durations.assign(ir_time.begin(), ir_time.begin() + n);
    if (is_ac) p.state = st;
  }
  return presses;
}

std::string render(const decode_options& o, const std::vector<press>& presses) {
  const conversion conv{o.carrier_hz, o.unit_us};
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
  sub->add_option("--key", o->keys,
                  "key code, or for air conditioners power|mode|temp-up|temp-down|fan|swing|"
                  "wind-fix; repeat for several presses")
      ->required()
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--power", o->power, "air conditioner: on|off, or 0 (on) / 1 (off); default on");
  sub->add_option("--mode", o->mode,
                  "air conditioner: cool|heat|auto|fan|dry or 0-4; default cool");
  sub->add_option("--temp", o->temp, "air conditioner: degrees, 16 to 30; default 24")
      ->check(CLI::Range(16, 30));
  sub->add_option("--fan", o->fan, "air conditioner: auto|low|medium|high or 0-3; default auto");
  sub->add_option("--swing", o->swing,
                  "air conditioner: on|off, or 0 (swinging) / 1 (fixed); default on");
  sub->add_option("--format", o->format, "raw (default), json, pronto, broadlink or lirc")
      ->check(CLI::IsMember({"raw", "json", "pronto", "broadlink", "lirc"}));
  sub->add_option("--carrier", o->carrier_hz,
                  "carrier frequency in Hz for pronto and lirc, " + std::to_string(CARRIER_MIN_HZ) +
                      " to " + std::to_string(CARRIER_MAX_HZ) + "; default 38000")
      ->check(CLI::Range(CARRIER_MIN_HZ, CARRIER_MAX_HZ));
  sub->add_option("--unit-us", o->unit_us,
                  "microseconds per duration unit for pronto, broadlink and lirc, above 0 and at "
                  "most 1000; default 1")
      ->check(CLI::Range(0.001, 1000.0));
  sub->callback([o] {
    const std::vector<press> presses = run_presses(*o);
    const std::string out = render(*o, presses);  // all presses first: on error, nothing printed
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  });
}

}  // namespace cli
