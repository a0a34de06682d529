// The tolvane tool: the remote card, a small JSON file beside a binary that carries what the
// binary format cannot: the category and sub-category to open it with, the carrier frequency
// and duty cycle to send it on, the time unit of its durations, the remote's brand and model,
// names for its key codes and notes (docs/card.md, docs/card.schema.json).
//
// The card of FILE is FILE.json: remote.bin has remote.bin.json beside it, the name lirc-import
// has always written its mapping under. (A description compiled into remote.bin is often called
// remote.json; the card never takes that name.)
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// Its implicit moves are noexcept only as far as its members' are; nothing here relies on that.
struct remote_card {                         // NOLINT(bugprone-exception-escape)
  std::optional<uint8_t> category;           // 1 to 14
  std::optional<uint8_t> sub_cate;           // 1 or 2
  std::optional<uint32_t> carrier_hz;        // CARRIER_MIN_HZ to CARRIER_MAX_HZ
  std::optional<double> duty_cycle_percent;  // 1 to 100
  std::optional<double> unit_us;             // 0.001 to 1000 microseconds per duration unit
  std::string brand, model;                  // free text, empty when not given
  std::map<uint8_t, std::string> keys;       // key code -> name
  std::vector<std::string> notes;            // free text, one sentence or line each
  nlohmann::ordered_json lirc;               // what lirc-import adds (null when absent)
  nlohmann::ordered_json learned;            // what learn adds (null when absent)
};

// The card's file name for a binary: the binary's own name with ".json" added.
std::string card_path_for(const std::string& binary_path);

// Reads a card. Throws failure with one line, "NAME: what is wrong", for text that is not JSON,
// an unknown member, a value of the wrong type or out of range, a key name given twice or a key
// code beyond the category's count.
remote_card parse_card(const std::string& text, const std::string& name);

// The same for a card already read as JSON; with_note lets a "note" member (a description's
// note for its reader) pass unread.
remote_card card_from_json(const nlohmann::ordered_json& doc, const std::string& name,
                           bool with_note = false);

// The card as JSON text, two-blank indentation, members in the documented order, absent ones
// left out; ends with a line feed.
std::string card_json(const remote_card& card);

// Checks what parse_card checks, on a card built in memory (compile and lirc-import do so before
// writing one). Throws failure "NAME: ...".
void check_card(const remote_card& card, const std::string& name);

// The key code that the card names `name`, if any.
std::optional<uint8_t> card_key_code(const remote_card& card, const std::string& name);

}  // namespace cli
