// The tolvane tool: the export subcommand, a binary's key presses as a file that a
// home-automation sender loads (formats/exports.h, docs/exports.md).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "formats/exports.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

// Turns key presses into the text of an export file. The callback fills these options from the
// command line and calls run, which loads the binary and settles its unit. The SmartIR branch then
// works from the file's bytes and returns early. The other formats need a carrier and a list of
// presses, which ac_presses or command_presses gets from the decoder and a formatter turns into
// text. Errors leave through fail or usage_error, so output starts only once the whole text
// exists.
struct export_options {
  binary_options bin;
  ac_state_options ac;
  std::string to;
  std::vector<std::string> keys;
  std::string output;
  std::optional<uint32_t> carrier_hz;
  std::optional<double> unit_us;
  bool smartir_catch_all = false;
};

// How error messages show a key. rfind with position 0 tests only the start of the name, so code 5
// named key_5 reads as 5, while a key named power keeps its name.
std::string key_text(const key_choice& k) {
  return k.key_name.rfind("key_", 0) == 0 ? std::to_string(k.key_code) : k.key_name;
}

// An air conditioner's presses: the --key presses in one decoder, with the state options, as
// decode makes them; each named after its key and the state it sends.
std::vector<press> ac_presses(const export_options& o, const loaded_file& f) {
  if (o.keys.empty())
    usage_error(
        "an air conditioner's presses are chosen with --key (and --power, --mode, --temp, "
        "--fan); --to smartir exports every state");
  ac_status base = ac_state_from(o.ac);
  context c(o.bin.verbose);
  open_in(c, f);
  // Needs the context that open_in has just loaded, and comes before the loop because each press
  // below starts from base.
  const ac_state_labels labels = settle_ac_state(c.ctx, o.ac, base);
  // tolvane_decode is given a bare pointer and no length, so the buffer must have the full
  // IR_TIME_CAPACITY before any call.
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  std::vector<press> presses;
  for (const std::string& key : o.keys) {
    const key_choice k = parse_key_choice(key, f.category, f.card ? &*f.card : nullptr);
    // Each state is worked out from base, not from the previous key's result, so changes do not
    // add up from one --key to the next here. The decoder context, by contrast, is shared by the
    // whole loop.
    const ac_status st = key_state(base, k.key_code);
    const uint16_t n = tolvane_decode(c.ctx, k.key_code, ir.data(), &st);
    // One key without durations ends the whole export; no shorter list of presses is returned.
    if (n == 0)
      fail("key " + key_text(k) + " yields no durations in the state " + ac_state_name(st) +
           (o.bin.verbose ? "" : " (--verbose tells why)"));
    press p;
    p.key_code = k.key_code;
    p.key_name = k.key_name + "_" + ac_state_name(st, labels.temp_fixed, labels.fan_fixed);
    p.state = st;
    // Copies only the n durations of this press: the buffer is reused, and entries past n may
    // still hold a longer earlier press.
    p.durations.assign(ir.begin(), ir.begin() + n);
    presses.push_back(p);
  }
  return presses;
}

// A command-typed remote's presses: the --key keys, else the keys the card names, else every
// key code; each the first press after loading, as `tolvane decode FILE --key K` sends it.
std::vector<press> command_presses(const export_options& o, const loaded_file& f) {
  if (o.ac.any())
    usage_error("--power, --mode, --temp, --fan and --swing are for air conditioners (category 1)");
  const remote_card* card = f.card ? &*f.card : nullptr;
  std::vector<key_choice> keys;
  if (!o.keys.empty()) {
    for (const std::string& key : o.keys) keys.push_back(parse_key_choice(key, f.category, card));
  } else if (card != nullptr && !card->keys.empty()) {
    // The card's codes go back through parse_key_choice as decimal text, so keys from all three
    // sources are resolved in the same way.
    for (const auto& [code, name] : card->keys)
      keys.push_back(parse_key_choice(std::to_string(code), f.category, card));
  } else {
    // The bound is a count, not the last code: with 24 key codes this runs from 0 to 23.
    for (unsigned code = 0; code < dec_key_code_max(f.category); ++code)
      keys.push_back(parse_key_choice(std::to_string(code), f.category, card));
  }
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  std::vector<press> presses;
  for (const key_choice& k : keys) {
    // A new context for each key, unlike in ac_presses. With one context outside the loop, a later
    // key would be decoded after earlier presses instead of as the first one.
    context c(o.bin.verbose);
    open_in(c, f);
    const uint16_t n = tolvane_decode(c.ctx, k.key_code, ir.data(), nullptr);
    // A silent key fails the export here too. The hint about --key appears only when the user
    // chose no keys, since the list then came from the card or from the full range of codes.
    if (n == 0)
      fail("key " + key_text(k) + " yields no durations" +
           (o.keys.empty() ? "; choose the keys to export with --key" : "") +
           (o.bin.verbose ? "" : " (--verbose tells why)"));
    press p;
    p.key_code = k.key_code;
    p.key_name = k.key_name;
    p.durations.assign(ir.begin(), ir.begin() + n);
    presses.push_back(p);
  }
  return presses;
}

std::string run(const export_options& o) {
  const loaded_file f = load_binary(o.bin);
  const bool is_ac = f.category == REMOTE_CATEGORY_AC;
  // Settled before the formats part ways, because the SmartIR settings and the other formats'
  // settings both take it.
  const double unit_us = unit_from(o.unit_us, f);
  const std::string source = std::filesystem::path(o.bin.path).filename().string();
  if (o.to == "smartir") {
    if (!is_ac)
      fail(o.bin.path + ": a SmartIR climate file is for air conditioners (category 1), not " +
           "category " + std::to_string(f.category));
    if (!o.keys.empty() || o.ac.any())
      usage_error(
          "--to smartir exports every state of every supported mode; --key and the state "
          "options are for the other exports");
    context c(o.bin.verbose);
    open_in(c, f);  // the decoder's refusal, with --verbose, before the export's own
    smartir_settings s;
    // A missing card and a card with an empty brand are treated alike. The model below falls back
    // in the same way, but to the file name without directory and extension: remotes/ac1.bin gives
    // ac1.
    s.manufacturer = f.card && !f.card->brand.empty() ? f.card->brand : "unknown";
    s.supported_models = {f.card && !f.card->model.empty()
                              ? f.card->model
                              : std::filesystem::path(o.bin.path).stem().string()};
    s.unit_us = unit_us;
    s.layout = o.smartir_catch_all ? smartir_layout::catch_all : smartir_layout::every_lookup;
    const smartir_names names = f.card ? learned_smartir_names(f.card->learned) : smartir_names{};
    return export_smartir(f.bytes, s, names);
  }
  // Only the other formats get this far, so the flag is refused rather than silently ignored.
  if (o.smartir_catch_all) usage_error("--smartir-catch-all is for --to smartir");
  // Asked for only after the SmartIR branch has returned, so that export works without a carrier.
  // Checking it before the presses are decoded reports a missing carrier first.
  const std::optional<uint32_t> carrier = carrier_from(o.carrier_hz, f);
  if (!carrier)
    fail(o.bin.path + ": no carrier frequency: a binary does not hold one and " +
         (f.card ? "its card " + f.card_path + " gives none"
                 : "no remote card was read (" + card_path_for(o.bin.path) + ")") +
         "; give --carrier HZ (38000 is the most common) or write carrier_hz into the card");
  const std::vector<press> presses = is_ac ? ac_presses(o, f) : command_presses(o, f);
  export_settings s;
  s.source = source;
  s.remote_name = std::filesystem::path(o.bin.path).stem().string();
  s.carrier_hz = *carrier;
  // Without a card the field keeps the default that export_settings gives it.
  if (f.card) s.duty_cycle_percent = f.card->duty_cycle_percent;
  s.unit_us = unit_us;
  if (o.to == "flipper") return export_flipper(presses, s);
  if (o.to == "esphome") return export_esphome(presses, s);
  // No test for lircd is needed, because the check on --to admits four names and the other three
  // have returned by now. A format added to that check needs its own branch above, or it would
  // come out as lircd.
  return export_lircd(presses, s);
}

}  // namespace

void register_export(CLI::App& app) {
  // CLI11 keeps references to these fields and fills them during parsing, after this function has
  // returned. The callback's copy of the pointer keeps them alive until then.
  auto o = std::make_shared<export_options>();
  CLI::App* sub = app.add_subcommand(
      "export",
      "write a binary's key presses as a file a home-automation sender loads: a SmartIR climate "
      "file (air conditioners), a Flipper Zero .ir file, ESPHome buttons or a lircd.conf");
  add_binary_options(*sub, o->bin);
  sub->add_option("--to", o->to, "smartir, flipper, esphome or lircd")
      ->required()
      ->check(CLI::IsMember({"smartir", "flipper", "esphome", "lircd"}));
  sub->add_option("-o,--output", o->output, "the file to write (default: standard output)")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // Each --key takes exactly one value and repeats are collected in order: --key 1 --key 2 gives
  // two entries, while a second word after one --key is not taken as another key.
  sub->add_option("--key", o->keys,
                  "a key to export (key code or name); repeat for several. Default for a "
                  "command-typed remote: the keys its card names, else every key code; an air "
                  "conditioner needs at least one (not for smartir)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_flag("--smartir-catch-all", o->smartir_catch_all,
                "smartir: file a code under '-' where a mode ignores the fan or the temperature, "
                "only for the forks of SmartIR that read '-' as a catch-all level (SmartIR itself "
                "finds nothing there and sends nothing); default: a code under every fan and "
                "temperature the header declares");
  add_ac_state_options(*sub, o->ac);
  sub->add_option("--carrier", o->carrier_hz,
                  "carrier frequency in Hz, " + std::to_string(CARRIER_MIN_HZ) + " to " +
                      std::to_string(CARRIER_MAX_HZ) +
                      "; default the card's (flipper, esphome and lircd need one)")
      ->check(carrier_range());
  sub->add_option("--unit-us", o->unit_us,
                  "microseconds per duration unit, 0.001 to 1000; default the card's, else 1")
      ->check(unit_us_range());
  sub->callback([o] {
    const std::string out = run(*o);  // the whole file first: on error, nothing is written
    if (o->output.empty()) {
      print_standard_output(out);
    } else {
      write_file(o->output, out);
    }
  });
}

}  // namespace cli
