// The tolvane tool: the common IR protocol families, rendered from a protocol name, an address
// and a command into the durations of one press and into a command-typed binary layout.
//
// Fourteen protocols are known: NEC, NECext, NEC42, NEC42ext, Samsung32 (pulse-distance: every
// bit a mark of one length and a space whose length tells 0 from 1, after a lead-in and before an
// end mark), SIRC, SIRC15, SIRC20 (pulse-width: the mark's length tells the bit), Kaseikyo, RCA,
// Pioneer (pulse-distance), and RC5, RC5X, RC6 (bi-phase, with a toggle bit that changes from one
// press to the next). Fields go out least significant bit first, except in RC5, RC5X and RC6
// (most significant first). Durations are in microseconds, mark first, alternating; adjacent
// durations of one level merge, and a press ends with its last mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "describe/cmd_writer.h"
#include "formats/card.h"

namespace cli {

// What a protocol is and what its values may hold.
struct protocol_info {
  std::string_view name;
  uint32_t carrier_hz = 38000;
  double duty_cycle = 0.33;
  uint8_t address_bits = 0;  // widest address the protocol sends
  uint8_t command_bits = 0;  // widest command
  bool toggles = false;      // RC5, RC5X and RC6: a toggle bit alternates from press to press
};

// Every protocol, in the order of the list above.
const std::vector<protocol_info>& known_protocols();

// The protocol of that name (exact spelling, as in a Flipper .ir file), or null.
const protocol_info* find_protocol(std::string_view name);

// One press of a key and what follows while the key is held.
struct protocol_press {
  uint32_t carrier_hz = 0;
  double duty_cycle = 0;
  // The press: every frame it sends (RC5, RC5X, RC6, Kaseikyo, RCA, NEC family, Samsung32: 1;
  // Pioneer: 2; SIRC family: 3) with the spaces between them, ending with the last mark.
  std::vector<uint32_t> durations;
  // The space a binary's press ends with, 0 when it ends with the last mark: bi-phase frames
  // (RC5, RC5X, RC6) end with the space before the next message, into which a last half-bit of
  // space goes.
  uint32_t end_space = 0;
  // Held: after repeat_gap of space (from the press's last mark) comes `repeat` (a short repeat
  // code for the NEC family and Samsung32, the whole last frame again for the others), and then
  // `repeat` again after every repeat_spacing of space.
  uint32_t repeat_gap = 0;
  std::vector<uint32_t> repeat;
  uint32_t repeat_spacing = 0;
};

// Checks that the protocol is known and that address and command fit its widths. On failure
// returns false with one sentence in `error`.
[[nodiscard]] bool check_protocol_values(std::string_view protocol, uint32_t address,
                                         uint32_t command, std::string& error);

// Renders one press with toggle bit `toggle` (0 or 1; protocols without a toggle ignore it).
// Empty, with one sentence in `error`, for an unknown protocol or a value too wide for it.
std::optional<protocol_press> render_protocol_press(std::string_view protocol, uint32_t address,
                                                    uint32_t command, uint8_t toggle,
                                                    std::string& error);

// One key of a binary: its key code and the command it sends.
struct protocol_key {
  uint8_t key_code = 0;
  uint32_t command = 0;
  std::string name;  // the button's name for the card; may be empty
};

// The layout of a command-typed binary of `category` whose key codes send the keys' commands at
// one address. Key codes without a key send command 0. A press of key code k decodes to
// render_protocol_press(...).durations followed by end_space when it is not 0; the toggle bit
// of RC5, RC5X and RC6 is the binary's toggle symbol, 0 on the first press after a load. Fails
// with one sentence for an unknown protocol, a value too wide, a category that is not
// command-typed, a key code outside it or given twice.
[[nodiscard]] bool protocol_layout(std::string_view protocol, uint32_t address,
                                   const std::vector<protocol_key>& keys, uint8_t category,
                                   cmd_layout& out, std::string& error);

// The card that goes with such a binary: category and sub_cate to open it with, the protocol's
// carrier and duty cycle, microseconds, the keys' names, and a note on the protocol, its address
// and (RC5, RC5X, RC6) the toggle bit.
remote_card protocol_card(std::string_view protocol, uint32_t address,
                          const std::vector<protocol_key>& keys, uint8_t category,
                          uint8_t sub_cate);

// The layout written as the bytes of a binary by the command-typed writer, which checks it and
// measures every press through the library, with its card.
[[nodiscard]] bool protocol_binary(std::string_view protocol, uint32_t address,
                                   const std::vector<protocol_key>& keys, uint8_t category,
                                   std::vector<uint8_t>& out, remote_card& card,
                                   std::string& error);

// The same binary as a structured description ("kind": "command", with its card), which
// `tolvane compile` turns into the same bytes and card.
[[nodiscard]] bool protocol_description(std::string_view protocol, uint32_t address,
                                        const std::vector<protocol_key>& keys, uint8_t category,
                                        nlohmann::ordered_json& out, std::string& error);

}  // namespace cli
