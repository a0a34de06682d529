// The tolvane tool: Home Assistant's store of codes learned by Broadlink remotes, read as
// captures.
#pragma once

#include <string>

#include "formats/capture.h"

namespace cli {

// Reads the JSON document in which Home Assistant keeps the codes a Broadlink device learned
// (.storage/broadlink_remote_<mac>_codes): {"version", "key", "data": {device: {command: code}}}
// where a code is the base64 of a Broadlink packet, or a list of them (the states of a toggle
// command). Every code is a signal named by its path, "tv/power", and "tv/power/1", "tv/power/2"
// for the codes of a list. A "b64:" in front of a code is skipped. A code that cannot be read is
// left out with a sentence in not_read; the file is refused when it is not such a store or
// yields no code.
capture_read read_broadlink_store(const std::string& text);

}  // namespace cli
