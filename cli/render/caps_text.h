// The tolvane tool: the readable form of a caps document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// One line per mode, then the swing and the solo keys.
std::string caps_table(const nlohmann::ordered_json& doc);

}  // namespace cli
