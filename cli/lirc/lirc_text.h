// The tolvane tool: the small text helpers of the LIRC converter (cli/lirc).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cli::lirc {

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A number as the refusals and the card write it: 0x and upper-case hex digits.
inline std::string hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << v;
  return s.str();
}

inline std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

inline std::string line_prefix(int line) { return "line " + std::to_string(line) + ": "; }

inline bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// The low `bits` bits set.
inline uint64_t low_mask(uint32_t bits) {
  return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// The buttons on key codes 0, 1, ...: every name of `all` once, in file order (a name defined
// again names its first definition, the one LIRC sends), or the names `wanted` in their order.
// False with `error` (after `who`) for a name the remote does not have or one chosen twice.
template <class Button>
bool choose_buttons(const std::vector<Button>& all, const std::vector<std::string>& wanted,
                    const std::string& who, std::vector<const Button*>& keys, std::string& error) {
  std::map<std::string, const Button*> by_name;
  keys.clear();
  for (const Button& b : all)
    if (by_name.insert({b.name, &b}).second && wanted.empty()) keys.push_back(&b);
  std::set<std::string> taken;
  for (const std::string& name : wanted) {
    const auto it = by_name.find(name);
    std::string why = who;
    if (it == by_name.end()) {
      why += "it has no button named " + name + ".";
      return fail_with(error, why);
    }
    if (!taken.insert(name).second) {
      why += "button " + name + " is chosen twice.";
      return fail_with(error, why);
    }
    keys.push_back(it->second);
  }
  return true;
}

// The refusal of more buttons than the category's key codes.
inline std::string too_many_buttons(const std::string& who, size_t buttons, uint8_t category,
                                    uint8_t key_codes) {
  return who + "it has " + std::to_string(buttons) + " buttons, but remote category " +
         std::to_string(category) + " has " + std::to_string(key_codes) + " key codes (0 to " +
         std::to_string(key_codes - 1) + "); choose at most " + std::to_string(key_codes) +
         " with --buttons.";
}

}  // namespace cli::lirc
