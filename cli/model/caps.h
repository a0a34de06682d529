// The tolvane tool: an air conditioner's capabilities as one JSON document.
#pragma once

#include <nlohmann/json.hpp>

#include "tolvane/tolvane.h"

namespace cli {

// The capabilities of the status-typed binary loaded in ctx, per mode (supported, wind speeds,
// temperatures), its swing and its solo keys, as the library's queries answer them. Throws
// failure when a query refuses.
nlohmann::ordered_json caps_document(tolvane_ctx* ctx);

}  // namespace cli
