// The tolvane tool: the button names of source remotes normalised to one vocabulary.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "catalog/catalog.h"

namespace cli {
namespace {

// The written forms of each word, after folding: lower case, every run of other characters one
// '_', no '_' at either end, a leading "key_" or "btn_" dropped, and '+'/'-' spelt "plus" and
// "minus" first.
const std::pair<std::string_view, std::string_view> SYNONYMS[] = {
    {"power", "power"},
    {"pwr", "power"},
    {"power_toggle", "power"},
    {"onoff", "power"},
    {"on_off", "power"},
    {"standby", "power"},
    {"power_on", "power_on"},
    {"poweron", "power_on"},
    {"on", "power_on"},
    {"power_off", "power_off"},
    {"poweroff", "power_off"},
    {"off", "power_off"},
    {"vol_up", "vol_up"},
    {"volup", "vol_up"},
    {"volume_up", "vol_up"},
    {"volumeup", "vol_up"},
    {"vol_plus", "vol_up"},
    {"volplus", "vol_up"},
    {"volume_plus", "vol_up"},
    {"vol_down", "vol_down"},
    {"voldown", "vol_down"},
    {"vol_dn", "vol_down"},
    {"volume_down", "vol_down"},
    {"volumedown", "vol_down"},
    {"vol_minus", "vol_down"},
    {"volminus", "vol_down"},
    {"volume_minus", "vol_down"},
    {"mute", "mute"},
    {"muting", "mute"},
    {"ch_next", "ch_next"},
    {"ch_up", "ch_next"},
    {"chup", "ch_next"},
    {"channel_up", "ch_next"},
    {"channelup", "ch_next"},
    {"ch_plus", "ch_next"},
    {"chplus", "ch_next"},
    {"channel_plus", "ch_next"},
    {"prog_plus", "ch_next"},
    {"p_plus", "ch_next"},
    {"ch_prev", "ch_prev"},
    {"ch_down", "ch_prev"},
    {"chdown", "ch_prev"},
    {"ch_dn", "ch_prev"},
    {"channel_down", "ch_prev"},
    {"channeldown", "ch_prev"},
    {"ch_minus", "ch_prev"},
    {"chminus", "ch_prev"},
    {"channel_minus", "ch_prev"},
    {"prog_minus", "ch_prev"},
    {"p_minus", "ch_prev"},
    {"up", "up"},
    {"arrow_up", "up"},
    {"down", "down"},
    {"arrow_down", "down"},
    {"left", "left"},
    {"arrow_left", "left"},
    {"right", "right"},
    {"arrow_right", "right"},
    {"ok", "ok"},
    {"enter", "ok"},
    {"select", "ok"},
    {"menu", "menu"},
    {"back", "back"},
    {"return", "back"},
    {"exit", "exit"},
    {"home", "home"},
    {"info", "info"},
    {"display", "info"},
    {"input", "input"},
    {"source", "input"},
    {"av", "input"},
    {"guide", "guide"},
    {"epg", "guide"},
    {"play", "play"},
    {"pause", "pause"},
    {"play_pause", "play_pause"},
    {"playpause", "play_pause"},
    {"stop", "stop"},
    {"record", "record"},
    {"rec", "record"},
    {"rewind", "rewind"},
    {"rew", "rewind"},
    {"fast_forward", "fast_forward"},
    {"fastforward", "fast_forward"},
    {"ff", "fast_forward"},
    {"fwd", "fast_forward"},
    {"next", "next"},
    {"skip_next", "next"},
    {"prev", "prev"},
    {"previous", "prev"},
    {"skip_prev", "prev"},
    {"eject", "eject"},
    {"open_close", "eject"},
    {"subtitle", "subtitle"},
    {"subtitles", "subtitle"},
    {"sleep", "sleep"},
    {"timer", "timer"},
    {"mode", "mode"},
    {"speed", "speed"},
    {"fan_speed", "speed"},
    {"swing", "swing"},
    {"oscillate", "swing"},
    {"oscillation", "swing"},
    {"temp_up", "temp_up"},
    {"temp_down", "temp_down"},
    {"bright_up", "bright_up"},
    {"brightness_up", "bright_up"},
    {"bright_down", "bright_down"},
    {"brightness_down", "bright_down"},
    {"red", "red"},
    {"green", "green"},
    {"yellow", "yellow"},
    {"blue", "blue"},
};

// Holds the ten digits and every word on the right-hand side of SYNONYMS, each once.
// normalise_button never consults this list: it returns digits directly and the other words from
// SYNONYMS. A new word therefore has to be entered in both tables, or a button could be given a
// name that button_vocabulary does not report.
const std::vector<std::string_view> VOCABULARY = {"power",
                                                  "power_on",
                                                  "power_off",
                                                  "vol_up",
                                                  "vol_down",
                                                  "mute",
                                                  "ch_next",
                                                  "ch_prev",
                                                  "0",
                                                  "1",
                                                  "2",
                                                  "3",
                                                  "4",
                                                  "5",
                                                  "6",
                                                  "7",
                                                  "8",
                                                  "9",
                                                  "up",
                                                  "down",
                                                  "left",
                                                  "right",
                                                  "ok",
                                                  "menu",
                                                  "back",
                                                  "exit",
                                                  "home",
                                                  "info",
                                                  "input",
                                                  "guide",
                                                  "play",
                                                  "pause",
                                                  "play_pause",
                                                  "stop",
                                                  "record",
                                                  "rewind",
                                                  "fast_forward",
                                                  "next",
                                                  "prev",
                                                  "eject",
                                                  "subtitle",
                                                  "sleep",
                                                  "timer",
                                                  "mode",
                                                  "speed",
                                                  "swing",
                                                  "temp_up",
                                                  "temp_down",
                                                  "bright_up",
                                                  "bright_down",
                                                  "red",
                                                  "green",
                                                  "yellow",
                                                  "blue"};

// Spells the name out into s, then squeezes the underscores into out, then drops the prefixes.
// "KEY_VOLUME+" becomes "key_volume_plus_", then "key_volume_plus", then "volume_plus", which is
// the form SYNONYMS lists.
std::string fold(std::string_view name) {
  std::string s;
  for (const char ch : name) {
    // The character functions of <cctype> are defined only for unsigned char values and EOF, so a
    // byte above 127 must not reach them as a negative char.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0) {
      s += char(std::tolower(c));
    } else if (ch == '+') {
      // The underscores on both sides keep the sign apart from its neighbours: "Vol+" gives
      // "vol_plus" and "CH+1" gives "ch_plus_1". Surplus ones are squeezed out below.
      s += "_plus_";
    } else if (ch == '-' && !s.empty()) {
      // Counts as a minus only once something stands before it, so "CH-" gives "ch_minus".
      s += "_minus_";
    } else {
      // A '-' that opens the name also lands here and is trimmed away as a separator, so "-ok"
      // folds to "ok", while "+ok" folds to "plus_ok".
      s += '_';
    }
  }
  // Keeps an underscore only after a character that is not one, which removes leading ones and
  // reduces runs to one. At most one can then remain at the end, as in "vol_plus_".
  std::string out;
  for (const char ch : s)
    if (ch != '_' || (!out.empty() && out.back() != '_')) out += ch;
  while (!out.empty() && out.back() == '_') out.pop_back();
  // The prefixes are tried once each and in this order, so "key_btn_mute" loses both but
  // "btn_key_mute" keeps "key_mute". The size test leaves at least one character after the prefix.
  for (const std::string_view prefix : {"key_", "btn_"})
    if (out.size() > prefix.size() && out.compare(0, prefix.size(), prefix) == 0)
      out.erase(0, prefix.size());
  // Empty when the name is empty or made of separators alone, such as "***". normalise_button then
  // finds no match for it.
  return out;
}

}  // namespace

// The reference stays good for the rest of the program, as do the views in it, which point at
// string literals. The vector is filled during static initialisation, so initialisers in other
// source files must not count on its contents.
const std::vector<std::string_view>& button_vocabulary() { return VOCABULARY; }

// Folds the name, tries it as a digit, then looks it up in SYNONYMS. The result is a word of
// VOCABULARY or an empty string, so callers must be ready for a button without a normalised name.
std::string normalise_button(std::string_view name) {
  // "btn_5" and "key_5" are already down to "5" after this call, which is why the prefixes below
  // do not include them.
  std::string f = fold(name);
  // Digits: "5", "num_5", "digit_5", "number_5", "btn_5".
  for (const std::string_view prefix : {"num_", "digit_", "number_", "n_"})
    if (f.size() == prefix.size() + 1 && f.compare(0, prefix.size(), prefix) == 0)
      f.erase(0, prefix.size());
  // Exactly one digit passes. "num_5" has been cut to "5" and returns here, but "num_10" is too
  // long for the prefix test, keeps its prefix and ends up without a word. Digits have no entries
  // in SYNONYMS, so this test must come before the lookup gives up.
  if (f.size() == 1 && f[0] >= '0' && f[0] <= '9') return f;
  // Compares whole folded names, so "power_on" is not mistaken for "power", and a longer name such
  // as "power_on_tv" matches neither. Every written form must be entered in its folded spelling:
  // an entry with a capital, a space or a leading "key_" could never match.
  for (const auto& [written, word] : SYNONYMS)
    if (f == written) return std::string(word);
  // Empty stands for a name outside the vocabulary. The JSON output of the catalogue search shows
  // it as null.
  return "";
}

}  // namespace cli
