// The tolvane tool: learning command-typed binaries from captured button presses.
//
// Every press is cut into frames at long gaps and each frame is read as a sequence of cells (a
// mark and a space, or in a bi-phase code a half-bit of each level in either order): fixed cells
// (lead-in, end mark, gaps, a repeat frame) and bit cells of two kinds, for 0 and 1. Buttons whose
// frames have the same sequence of fixed cells and the same number of bits share one layout; the
// bits become the rows of one command-typed binary, written through the command-typed writer. A
// bit that alternates between presses of one button is the toggle symbol. Each binary is checked
// against its captures with the library itself: its presses must give every button's durations
// and the recogniser must take every capture for its button.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// One button as captured: one or more presses, each its durations in microseconds, alternating
// and starting with a mark.
struct learn_button {
  std::string name;
  std::vector<std::vector<uint32_t>> presses;
};

struct learn_cmd_input {
  std::vector<learn_button> buttons;
  std::optional<uint32_t> carrier_hz;  // written into every card when known
  uint8_t category = 2;                // the category whose key codes the buttons take (2 to 14)
};

// A capture kept out of every binary, with the reason in one sentence. `button` names the
// button, and the press when it has several ("Power, press 2").
struct learn_rejected {
  std::string button;
  std::string reason;
};

// One binary learned: its bytes, the buttons it holds (in key-code order from 0) and its card.
// Its implicit moves are noexcept only as far as its members' are; nothing here relies on that.
struct learned_binary {  // NOLINT(bugprone-exception-escape)
  std::vector<uint8_t> bytes;
  uint8_t sub_cate = 1;  // 1, or 2 for a press with more fixed parts than sub_cate 1 can send
  std::vector<std::string> buttons;
  nlohmann::ordered_json card;   // docs/card.md: category, sub_cate, carrier, key names
  std::string layout;            // one line: coding, lead-in, bits, fixed bits, toggle, repeats
  std::vector<size_t> presses;   // by key code: the presses each button was learned from
  std::vector<bool> reproduced;  // by key code: sent back and recognised, every press
  std::vector<std::string> unverified;  // buttons this binary does not reproduce, with why
  // By key code: each press the button was learned from, as the learner read it (the noise
  // ahead of its first frame and a leading idle space dropped, its frames and gaps).
  std::vector<std::vector<std::vector<uint32_t>>> captures;
};

struct learn_cmd_result {
  std::vector<learned_binary> binaries;
  std::vector<learn_rejected> rejected;
  uint32_t buttons_read = 0;
  uint32_t buttons_reproduced = 0;  // every press sent within tolerance and recognised back
};

// The most buttons and presses a run takes; beyond them the rest is rejected, one sentence each.
inline constexpr size_t LEARN_MAX_BUTTONS = 4096;
inline constexpr size_t LEARN_MAX_PRESSES = 16;
inline constexpr size_t LEARN_MAX_DURATIONS = 8192;

// Learns the binaries. Never throws for bad captures: each is rejected with its reason.
learn_cmd_result learn_cmd(const learn_cmd_input& input);

// The report of a run as JSON: buttons read and reproduced, every binary with its file name,
// layout and buttons with their key codes, and the rejected captures. `paths` names the file of
// each binary (the same length as result.binaries).
nlohmann::ordered_json learn_cmd_report(const learn_cmd_result& result,
                                        const std::vector<std::string>& paths);

// The file names of a run's binaries: OUT.bin, then OUT-2.bin, OUT-3.bin, ...
std::vector<std::string> learn_cmd_paths(const std::string& out, size_t count);

}  // namespace cli
