// The tolvane tool: the options the subcommands share, loading a binary into a decoder context.
#include "commands/options.h"

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/formats.h"
#include "formats/kind.h"
#include "formats/names.h"
#include "formats/quoted.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

// The context's sink: counts every byte and passes it on to standard error when verbose.
ssize_t sink_write(void* cookie, const char* data, size_t size) {
  // The cookie is the context itself, as its constructor handed it to fopencookie, so the count
  // lands in the object that open_in inspects.
  auto* c = static_cast<context*>(cookie);
  c->said += size;
  if (c->verbose) (void)std::fwrite(data, 1, size, stderr);
  // Reports the full size even when standard error took less or verbose is off; a short count
  // would put the decoder's stream into its error state.
  return ssize_t(size);
}

}  // namespace

// The context's own address becomes the stream's cookie, so the object must stay where it was
// built; the deleted copy operations keep it there.
context::context(bool verbose_) : verbose(verbose_) {
  const cookie_io_functions_t io{nullptr, sink_write, nullptr, nullptr};
  sink = fopencookie(this, "w", io);
  // Unbuffered, so that said is up to date the moment the decoder has written. With a buffer the
  // text could still sit in the stream when open_in compares the counts, and a refusal with a
  // reason would look like a silent one.
  if (sink != nullptr) (void)std::setvbuf(sink, nullptr, _IONBF, 0);
  // A failure to get a context is not reported here; ctx is then null and open_in turns that into
  // a failure.
  ctx = tolvane_ctx_new(sink);
}

// The decoder context goes first because it was given the sink to write to; the stream must
// outlive it.
context::~context() {
  tolvane_ctx_free(ctx);
  if (sink != nullptr) (void)std::fclose(sink);
}

// The parser keeps references to the fields of o and fills them while parsing, so o must live
// until the command line has been parsed.
void add_binary_options(CLI::App& cmd, binary_options& o) {
  // One FILE: a stray word is an error, not a second file that silently replaces the first.
  cmd.add_option("FILE", o.path, "the remote-control binary; - reads it from standard input")
      ->required()
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // The range check also guarantees that settle_kind can narrow the value to uint8_t without loss.
  cmd.add_option("--category", o.category,
                 "remote category: 1 air conditioner, 2 to 14 other remotes (default: guessed)")
      ->check(CLI::Range(1, 14));
  cmd.add_option("--sub-cate", o.sub_cate,
                 "sub-category of a command-typed binary, 1 or 2 (default: guessed)")
      ->check(CLI::Range(1, 2));
  cmd.add_option("--card", o.card,
                 "the remote card to read (default: FILE.json beside FILE, when present)")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  cmd.add_flag("--no-card", o.no_card, "read no remote card");
  cmd.add_flag("--verbose", o.verbose, "print the decoder's diagnostics on standard error");
}

namespace {

// The card named by --card, else FILE.json when it exists; a card that is there but cannot be
// read or is malformed stops the run, whichever way it was found.
void read_card(const binary_options& o, loaded_file& f) {
  if (o.no_card) {
    if (!o.card.empty()) usage_error("--card and --no-card: give one of them");
    return;
  }
  std::string path = o.card;
  // Only the default card is ruled out for standard input: a path given with --card is not empty
  // and is still read.
  if (path.empty() && o.path == "-") return;  // standard input has no file beside it
  // Only the default card is optional. A path given with --card skips the existence test, so a
  // missing file reaches read_text_file.
  if (path.empty()) {
    path = card_path_for(o.path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
  }
  f.card = parse_card(read_text_file(path, input_kind::card), path);
  f.card_path = path;
}

}  // namespace

loaded_file load_binary(const binary_options& o) {
  // The two zeros hold the places of category and sub-category until settle_kind's answer is
  // stored below; nothing reads them before that.
  loaded_file f{o.path == "-" ? read_standard_input(input_kind::binary)
                              : read_file(o.path, input_kind::binary),
                0, 0, std::nullopt, ""};
  // An empty file is said as such, before any card beside it is read, unless the kind is given
  // (inspect and compile then report on what is missing).
  if (f.bytes.empty() && !o.category)
    fail(shown_path(o.path) + " is not a remote-control binary: " + what_file_is(f.bytes));
  // The card has to be in f before settle_kind runs, since it is the second source for both
  // numbers.
  read_card(o, f);
  // For standard input the card path stays empty, which makes settle_kind leave out the advice to
  // write the kind into a card.
  const kind_names names{shown_path(o.path), o.path == "-" ? std::string() : card_path_for(o.path),
                         "--category", "--sub-cate"};
  const std::pair<uint8_t, uint8_t> kind =
      settle_kind(f.bytes, o.category, o.sub_cate, f.card ? &*f.card : nullptr, names);
  f.category = kind.first;
  f.sub_cate = kind.second;
  return f;
}

// Category and sub-category are settled one after the other, each from its own first available
// source, so they may come from different places. With category 3 given, no card, and bytes
// guessed as command-typed with sub-category 2, the result is {3, 2}.
std::pair<uint8_t, uint8_t> settle_kind(const std::vector<uint8_t>& bytes,
                                        const std::optional<int>& category,
                                        const std::optional<int>& sub_cate, const remote_card* card,
                                        const kind_names& names) {
  // The guess is made once for both numbers; guessed_sub is used only when the kind comes back as
  // command_typed.
  uint8_t guessed_sub = 1;
  const binary_kind kind = guess_kind(bytes, guessed_sub);
  uint8_t cat = 0;
  uint8_t sub = 0;
  if (category) {
    cat = uint8_t(*category);
  } else if (card != nullptr && card->category) {
    cat = *card->category;
  } else if (kind == binary_kind::status_typed) {
    cat = REMOTE_CATEGORY_AC;
  } else if (kind == binary_kind::command_typed) {
    // The guess tells that the binary is command-typed but not which remote it is for, so the
    // first command category stands for them all.
    cat = REMOTE_CATEGORY_COMMAND_FIRST;
  } else {
    // When the content can be named, that is the whole message; advice to give a category would
    // only mislead for a file that is something else.
    const std::string what = what_file_is(bytes);
    if (!what.empty()) fail(names.where + " is not a remote-control binary: " + what);
    fail(names.where + ": cannot tell the kind of binary; give " + names.category + " (and " +
         names.sub_cate + ")" +
         (names.card_path.empty()
              ? std::string()
              : ", or write them into its card " + cli::in_quotes(names.card_path)));
  }
  if (sub_cate) {
    sub = uint8_t(*sub_cate);
  } else if (card != nullptr && card->sub_cate) {
    sub = *card->sub_cate;
  } else if (cat == REMOTE_CATEGORY_AC) {
    sub = 1;  // not used by air-conditioner binaries
  } else if (kind == binary_kind::command_typed) {
    sub = guessed_sub;
  } else {
    // Reached even with a known category: category 5 given for bytes that are not guessed as
    // command-typed, with no sub-category from option or card, ends here.
    fail(names.where + ": cannot tell the sub-category; give " + names.sub_cate);
  }
  return {cat, sub};
}

// Only the exact path "-" means standard input; a file of that name can be reached as "./-".
std::string shown_path(const std::string& path) {
  return path == "-" ? std::string("standard input") : escaped(path);
}

void open_in(context& c, const loaded_file& f) {
  if (c.ctx == nullptr) fail("out of memory");
  // Compared with the count after the call, not with zero, because the context may already have
  // carried diagnostics from earlier use.
  const size_t before = c.said;
  if (tolvane_open_binary(c.ctx, f.category, f.sub_cate, f.bytes.data(),
                          uint16_t(f.bytes.size())) == 0)
    return;
  std::string why;
  if (c.said == before) {
    // The decoder refuses a container it cannot read without a word: say what the file is.
    const std::string what = what_file_is(f.bytes);
    why = what.empty() ? "; the decoder gives no reason: the file is not a binary of that "
                         "category"
                       : "; " + what;
  } else {
    // The sink counts bytes whether or not it prints them, so a higher count proves there is text
    // that --verbose would show.
    why = c.verbose ? "; its diagnostics are above" : "; --verbose tells why";
  }
  fail("the decoder refused the binary (category " + std::to_string(f.category) +
       ", sub-category " + std::to_string(f.sub_cate) + ")" + why);
}

namespace {

// The default temperature of ac_state_from.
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
// The key functions' names in caps --json, inspect and descriptions, where they differ.
constexpr named_key AC_FUNCTION_NAMES[] = {
    {"temp_up", AC_KEY_TEMP_UP},
    {"temp_down", AC_KEY_TEMP_DOWN},
    {"wind_speed", AC_KEY_WIND_SPEED},
    {"wind_fix", AC_KEY_WIND_FIX},
};

// The limit of five digits keeps std::stoul from throwing on overflow: the largest text accepted
// is 99999. An empty text, a sign or a sixth digit makes the value a name instead.
bool all_digits(const std::string& s) {
  return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A field value given by name (its position in `names`) or as the decoder's number.
uint32_t parse_choice(const char* option, const std::string& value,
                      const std::vector<const char*>& names) {
  // The position in names doubles as the decoder's number, so the name tables must keep the
  // decoder's order: the name at position 2 and the text "2" both return 2.
  for (size_t i = 0; i < names.size(); ++i)
    if (value == names[i]) return uint32_t(i);
  if (all_digits(value) && std::stoul(value) < names.size()) return uint32_t(std::stoul(value));
  std::string choices;
  // Every name is followed by a bar, so the number range joins on as the last choice, as in
  // "on|off|0 to 1".
  for (const char* n : names) choices += std::string(n) + "|";
  usage_error(std::string(option) + ": " + cli::in_quotes(value) + " is not one of " + choices +
              "0 to " + std::to_string(names.size() - 1));
}

}  // namespace

// Power, mode and fan are taken as plain text because each may be a name or a number;
// ac_state_from checks them later. Only the temperature is checked during parsing.
void add_ac_state_options(CLI::App& cmd, ac_state_options& o) {
  cmd.add_option("--power", o.power, "air conditioner: on|off, or 0 (on) / 1 (off); default on");
  cmd.add_option("--mode", o.mode, "air conditioner: cool|heat|auto|fan|dry or 0-4; default cool");
  cmd.add_option("--temp", o.temp, "air conditioner: degrees, 16 to 30; default 24")
      ->check(CLI::Range(16, 30));
  cmd.add_option("--fan", o.fan, "air conditioner: auto|low|medium|high or 0-3; default auto");
  // Not offered (hidden from the help): a press's frame does not carry the wind direction. Kept
  // only so that someone who passes it learns why and what to press instead.
  cmd.add_option("--swing", o.swing)->group("");
}

// Builds the state from the options alone, without looking at the binary; settle_ac_state then
// fits it to what the loaded binary allows.
ac_status ac_state_from(const ac_state_options& o) {
  ac_status st{};
  st.power =
      o.power ? parse_choice("--power", *o.power, {std::begin(POWER_NAMES), std::end(POWER_NAMES)})
              : AC_POWER_ON;
  st.mode = o.mode ? parse_choice("--mode", *o.mode, {std::begin(MODE_NAMES), std::end(MODE_NAMES)})
                   : AC_MODE_COOL;
  // The state holds an index counted from 16 degrees: 24 becomes 8 and 30 becomes 14. The option's
  // range check keeps the subtraction from going below zero.
  st.temp = uint32_t(o.temp.value_or(DEFAULT_TEMP_DEGREES) - 16);
  st.wind_speed = o.fan
                      ? parse_choice("--fan", *o.fan, {std::begin(FAN_NAMES), std::end(FAN_NAMES)})
                      : AC_WIND_SPEED_AUTO;
  if (o.swing)
    usage_error(
        "--swing is not an option: no frame carries the wind direction; it follows the keys "
        "pressed: --key swing selects swinging, and each --key wind-fix steps to the next fixed "
        "position");
  st.wind_dir = AC_SWING_ON;  // validated by the decoder, not read by the frame
  return st;
}

namespace {

// "18 to 30 degrees", "16 to 29 degrees except 20 and 21".
std::string allowed_temps_text(uint16_t allowed) {
  // Bit t stands for t + 16 degrees. With bits 0, 1 and 3 set, lo is 0, hi is 3 and the only gap
  // is 2, giving "16 to 19 degrees except 18".
  int lo = -1, hi = -1;
  for (int t = 0; t <= AC_TEMP_MAX_INDEX; ++t) {
    if (((allowed >> t) & 1u) == 0) continue;
    if (lo < 0) lo = t;
    hi = t;
  }
  if (lo < 0) return "no temperature";
  std::vector<std::string> gaps;
  // Looks for gaps only between the lowest and highest allowed value, since the range already
  // excludes what lies outside.
  for (int t = lo; t <= hi; ++t)
    if (((allowed >> t) & 1u) == 0) gaps.push_back(std::to_string(t + 16));
  std::string out = std::to_string(lo + 16) + " to " + std::to_string(hi + 16) + " degrees";
  for (size_t i = 0; i < gaps.size(); ++i)
    out += (i == 0 ? " except " : i + 1 == gaps.size() ? " and " : ", ") + gaps[i];
  return out;
}

// "low, medium and high".
std::string names_text(uint8_t set, const char* const* names, int count) {
  // Bit i selects names[i], so count must not exceed the length of the table. An empty set gives
  // "none".
  std::vector<std::string> in;
  for (int i = 0; i < count; ++i)
    if ((set >> i) & 1u) in.emplace_back(names[i]);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i)
    out += (i == 0 ? "" : i + 1 == in.size() ? " and " : ", ") + in[i];
  return out.empty() ? "none" : out;
}

}  // namespace

// What counts is whether an option was given, not its value: an explicit --temp 24 that the mode
// bans is refused, while the default 24 is moved.
ac_state_labels settle_ac_state(tolvane_ctx* ctx, const ac_state_options& o, ac_status& st) {
  return settle_ac_state(ctx, o.temp.has_value(), o.fan.has_value(), st, "--");
}

// Needs a context in which open_in has succeeded, and must run before the presses, as it may
// change st.temp and st.wind_speed.
ac_state_labels settle_ac_state(tolvane_ctx* ctx, bool temp_given, bool fan_given, ac_status& st,
                                const char* prefix) {
  const std::string temp_option = std::string(prefix) + "temp ";
  const std::string fan_option = std::string(prefix) + "fan ";
  ac_state_labels labels;
  if (st.power != AC_POWER_ON) return labels;
  uint8_t modes = 0, speeds = 0;
  tolvane_mode_limits limits{};
  if (tolvane_ac_supported_modes(ctx, &modes) != 0 ||
      tolvane_ac_mode_limits(ctx, uint8_t(st.mode), &limits) != 0 ||
      tolvane_ac_supported_wind_speeds(ctx, uint8_t(st.mode), &speeds) != 0)
    return labels;  // not an air conditioner's answers: the decoder says why on the press
  // The mode indexes the name table and is used as a shift, so it must be a valid mode number;
  // parse_choice ensures that for a state built from options.
  const std::string mode = MODE_NAMES[st.mode];
  if (((modes >> st.mode) & 1u) == 0)
    usage_error("mode " + mode + ": the binary does not support it; it supports " +
                names_text(modes, MODE_NAMES, 5));
  if (limits.temp_fixed != 0) {
    if (temp_given)
      usage_error(temp_option + std::to_string(st.temp + 16) + ": mode " + mode +
                  " has a fixed temperature, which the binary sends itself; leave " + prefix +
                  "temp out");
    labels.temp_fixed = true;
  } else if (((limits.allowed_temps >> st.temp) & 1u) == 0) {
    // With nothing allowed there is no value to move a default to, so that is refused too. The
    // search below can therefore count on at least one set bit.
    if (temp_given || limits.allowed_temps == 0)
      usage_error(temp_option + std::to_string(st.temp + 16) + ": mode " + mode + " allows " +
                  allowed_temps_text(limits.allowed_temps));
    // Index 0 may itself be banned, so the first allowed index replaces it whatever its distance.
    // After that only a strictly nearer one wins, so a tie goes to the cooler side: from 8 (24
    // degrees) with 6 and 10 allowed, the result is 6, or 22 degrees.
    uint32_t best = 0;
    for (uint32_t t = 0; t <= AC_TEMP_MAX_INDEX; ++t) {
      if (((limits.allowed_temps >> t) & 1u) == 0) continue;
      // The values are unsigned, so the smaller is subtracted from the larger; otherwise the
      // difference would wrap to a huge number.
      const auto dist = [&](uint32_t x) { return x > st.temp ? x - st.temp : st.temp - x; };
      if (((limits.allowed_temps >> best) & 1u) == 0 || dist(t) < dist(best)) best = t;
    }
    st.temp = best;
  }
  if (limits.speed_fixed != 0) {
    if (fan_given)
      usage_error(fan_option + FAN_NAMES[st.wind_speed] + ": mode " + mode +
                  " has a fixed fan speed, which the binary sends itself; leave " + prefix +
                  "fan out");
    labels.fan_fixed = true;
  } else if (((speeds >> st.wind_speed) & 1u) == 0) {
    if (fan_given || speeds == 0)
      usage_error(fan_option + FAN_NAMES[st.wind_speed] + ": mode " + mode +
                  " allows the fan speeds " + names_text(speeds, FAN_NAMES, 4));
    // Takes the lowest-numbered allowed speed, not the nearest: speeds 0b1100 gives 2.
    for (uint32_t w = 0; w < 4; ++w) {
      if ((speeds >> w) & 1u) {
        st.wind_speed = w;
        break;
      }
    }
  }
  return labels;
}

// Works on a copy, so the flag set for a wind-fix press does not carry over to the next key.
ac_status key_state(const ac_status& base, uint8_t key_code) {
  ac_status st = base;
  st.change_wind_direction = key_code == AC_KEY_WIND_FIX ? 1 : 0;
  return st;
}

CLI::Validator unit_us_range() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        double v = 0;
        if (!CLI::detail::lexical_cast(value, v)) return "Value " + value + " is not a number";
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(v >= 0.001 && v <= 1000.0)) return "Value " + value + " not in range 0.001 to 1000";
        return std::string();
      },
      "FLOAT in [0.001 - 1000]");
}

CLI::Validator carrier_range() { return CLI::Range(CARRIER_MIN_HZ, CARRIER_MAX_HZ); }

std::optional<uint32_t> carrier_from(const std::optional<uint32_t>& option, const loaded_file& f) {
  if (option) return option;
  if (f.card && f.card->carrier_hz) return f.card->carrier_hz;
  return std::nullopt;
}

double unit_from(const std::optional<double>& option, const loaded_file& f) {
  if (option) return *option;
  if (f.card && f.card->unit_us) return *f.card->unit_us;
  return 1.0;
}

key_choice parse_key_choice(const std::string& key, uint8_t category, const remote_card* card) {
  // The limit is one past the highest key code, hence the >= tests and the limit - 1 in the
  // messages.
  const unsigned limit = dec_key_code_max(category);
  key_choice k;
  // Digits are a key code; else a name of the card, which names the remote's own keys (also an
  // air conditioner's, before the built-in names).
  if (card != nullptr && !all_digits(key)) {
    if (const std::optional<uint8_t> code = card_key_code(*card, key)) {
      // The category in force may come from --category rather than the card, so the card's code is
      // checked against it here.
      if (*code >= limit)
        usage_error("key " + cli::in_quotes(key) + ": the card puts it on key code " +
                    std::to_string(*code) + ", but category " + std::to_string(category) +
                    " has the key codes 0 to " + std::to_string(limit - 1));
      k.key_code = *code;
      k.key_name = key;
      return k;
    }
  }
  if (all_digits(key)) {
    const unsigned long code = std::stoul(key);
    if (code >= limit) {
      usage_error("key " + key + ": category " + std::to_string(category) +
                  " has the key codes 0 to " + std::to_string(limit - 1));
    }
    k.key_code = uint8_t(code);
    k.key_name = "key_" + std::to_string(code);
    if (category == REMOTE_CATEGORY_AC) {
      for (const named_key& n : AC_KEY_NAMES)
        if (n.code == k.key_code) k.key_name = n.name;
    }
    // The card's name is applied last, so it replaces both "key_N" and the built-in name, matching
    // the precedence of the lookup by name.
    if (card != nullptr) {
      const auto named = card->keys.find(k.key_code);
      if (named != card->keys.end()) k.key_name = named->second;
    }
    return k;
  }
  if (category == REMOTE_CATEGORY_AC) {
    for (const named_key& n : AC_KEY_NAMES) {
      if (key == n.name) {
        k.key_code = n.code;
        k.key_name = n.name;
        return k;
      }
    }
    // The key functions as caps --json and descriptions name them (temp_up, wind_speed,
    // wind_fix): the same keys.
    for (const named_key& n : AC_FUNCTION_NAMES) {
      if (key == n.name) {
        k.key_code = n.code;
        // Stores the name from AC_KEY_NAMES rather than the one typed, so "temp_up" and "temp-up"
        // give the same key_name.
        for (const named_key& m : AC_KEY_NAMES)
          if (m.code == n.code) k.key_name = m.name;
        return k;
      }
    }
    usage_error("key " + cli::in_quotes(key) +
                " is not one of power|mode|temp-up|temp-down|fan|swing|wind-fix" +
                (card != nullptr && !card->keys.empty() ? ", a name of the card" : "") +
                " or a key code 0 to " + std::to_string(limit - 1));
  }
  if (card != nullptr && !card->keys.empty())
    usage_error("key " + cli::in_quotes(key) + " is not a name of the card nor a key code 0 to " +
                std::to_string(limit - 1));
  usage_error("key " + cli::in_quotes(key) + ": give a key code 0 to " + std::to_string(limit - 1) +
              " (names come from the remote card, FILE.json, or are for air conditioners)");
}

}  // namespace cli
