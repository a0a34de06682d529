// The tolvane tool: the options the subcommands share, loading a binary into a decoder context.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/card.h"
#include "tolvane/tolvane.h"

namespace cli {

// A decoder context that closes and frees itself. Its diagnostics go to standard error when
// verbose, nowhere otherwise; either way it counts what the decoder said, so that a refusal
// can tell whether --verbose would say why.
struct context {
  tolvane_ctx* ctx = nullptr;
  FILE* sink = nullptr;  // the counting stream the decoder writes to
  bool verbose = false;
  size_t said = 0;  // bytes of diagnostics so far
  explicit context(bool verbose_);
  ~context();
  context(const context&) = delete;
  context& operator=(const context&) = delete;
};

// The options every subcommand that loads a binary shares.
struct binary_options {
  std::string path;             // "-": standard input
  std::optional<int> category;  // 1..14
  std::optional<int> sub_cate;  // 1..2
  bool verbose = false;
  std::string card;      // --card: the remote card to read instead of FILE.json
  bool no_card = false;  // --no-card: read no card
};
void add_binary_options(CLI::App& cmd, binary_options& o);

// Reads the file and its card (FILE.json beside it, when present) and settles its category and
// sub-category: from the options, else from the card, else guessed from the bytes.
struct loaded_file {
  std::vector<uint8_t> bytes;
  uint8_t category;
  uint8_t sub_cate;
  std::optional<remote_card> card;
  std::string card_path;  // where the card was read from; empty without one
};
// Throws failure when the file cannot be read, its card is malformed or its kind cannot be told.
loaded_file load_binary(const binary_options& o);
// How a caller names what settle_kind's messages mention: the binary (a file name escaped, or
// "standard input"), its card's file name (empty: none can be written), and the way to give a
// category and a sub-category ("--category" and "--sub-cate" for the options; the Python
// package's "category=" and "sub_cate=").
struct kind_names {
  std::string where, card_path;
  const char* category;
  const char* sub_cate;
};
// A binary's category and sub-category: as given, else from the card, else guessed from the
// bytes (the sub-category of an air conditioner is 1). Throws failure, with one sentence, when
// the bytes are something else it can name (empty, a description, a capture, a card, ...) or
// their kind cannot be told.
std::pair<uint8_t, uint8_t> settle_kind(const std::vector<uint8_t>& bytes,
                                        const std::optional<int>& category,
                                        const std::optional<int>& sub_cate, const remote_card* card,
                                        const kind_names& names);
// A file named at the start of a message: its name with control characters escaped, or
// "standard input" for "-".
std::string shown_path(const std::string& path);
// Opens the loaded file in the context; throws failure when the decoder refuses it.
void open_in(context& c, const loaded_file& f);

// Air-conditioner state options of the subcommands that press keys: --power, --mode, --temp and
// --fan, each by name or by the decoder's number. There is no option for the wind direction: the
// frame does not carry the state's wind_dir. The direction follows the keys pressed instead: the
// swing key selects swinging, and each wind-fix press steps to the next fixed position.
struct ac_state_options {
  std::optional<std::string> power, mode, fan;
  std::optional<int> temp;           // degrees, 16 to 30
  std::optional<std::string> swing;  // only to refuse --swing with a sentence saying why
  bool any() const { return power || mode || fan || temp; }
};
void add_ac_state_options(CLI::App& cmd, ac_state_options& o);
// The wanted state: power on, cool, 24 degrees, automatic wind speed unless the options say
// otherwise (wind_dir is always 0, which the frame does not read); throws failure for a value
// that is neither a name nor a number, and for --swing.
// change_wind_direction is left 0 (key_state sets it per press).
ac_status ac_state_from(const ac_state_options& o);
// What a state's labels may claim: where the mode fixes the temperature or the wind speed, the
// press sends the binary's own value, not the one in the state.
struct ac_state_labels {
  bool temp_fixed = false;
  bool fan_fixed = false;
};
// Checks the wanted state against what the loaded binary allows in its mode (power on only: an
// "off" press writes nothing else). A mode the binary does not support, a temperature or wind
// speed given on the command line that the mode bans, and a value given for a setting the mode
// fixes are refused with a sentence naming what the binary allows (usage_error). A default the
// mode bans is replaced by the nearest temperature or the first wind speed it allows.
ac_state_labels settle_ac_state(tolvane_ctx* ctx, const ac_state_options& o, ac_status& st);
// The same check for a caller that says which of the temperature and the wind speed were given,
// and names them in its messages with `prefix` before "temp" and "fan" ("--" for the options;
// the Python package's temp= and fan= have none).
ac_state_labels settle_ac_state(tolvane_ctx* ctx, bool temp_given, bool fan_given, ac_status& st,
                                const char* prefix);

// The state for one press: the fixed-direction key steps to the next position on every press,
// as the remote's does.
ac_status key_state(const ac_status& base, uint8_t key_code);

// A --key value: a key code below the category's count, a name the remote card gives a key
// code, or for air conditioners a key name (power|mode|temp-up|temp-down|fan|swing|wind-fix).
// Throws failure otherwise.
struct key_choice {
  uint8_t key_code = 0;
  std::string key_name;  // the card's name, else the AC key's name, else "key_N"
};
key_choice parse_key_choice(const std::string& key, uint8_t category,
                            const remote_card* card = nullptr);

// The accepted --unit-us values, 0.001 to 1000 microseconds per duration unit, printed as
// written ("0.001 to 1000") rather than with six decimals.
CLI::Validator unit_us_range();
// The accepted --carrier values, CARRIER_MIN_HZ to CARRIER_MAX_HZ.
CLI::Validator carrier_range();

// A carrier frequency and a duration unit, from the option when given, else from the card.
std::optional<uint32_t> carrier_from(const std::optional<uint32_t>& option, const loaded_file& f);
double unit_from(const std::optional<double>& option, const loaded_file& f);

}  // namespace cli
