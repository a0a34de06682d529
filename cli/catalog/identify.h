// The tolvane tool: identifying a captured press through a catalogue's index.
#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "commands/recognize.h"

namespace cli {

// The binaries of the catalogue in `dir` that send the signal, best first: the index gives the
// binaries with a key press of which a frame has the same symbols, and each is confirmed by the
// library's recogniser. A binary missing or refused (a catalogue edited by hand) is passed over
// with a sentence in `warnings`.
std::vector<file_recognition> identify_signal(const std::string& dir, const catalog_index& index,
                                              const std::vector<uint32_t>& durations,
                                              const tolvane_tolerance& tol,
                                              std::vector<std::string>& warnings);

}  // namespace cli
