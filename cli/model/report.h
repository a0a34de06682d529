// The tolvane tool: the inspect report of one binary as a JSON document: the model's reading with
// offsets and findings, and what the decoder makes of the binary (whether it loads, each key
// press's count).
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/model.h"

namespace cli {

// The report of the binary `bytes` read as category/sub_cate; the decoder's diagnostics go to
// `diagnostics` (none when null). A refusal by the decoder is one of the findings.
nlohmann::ordered_json inspect_report(const std::string& path, const std::vector<uint8_t>& bytes,
                                      uint8_t category, uint8_t sub_cate, FILE* diagnostics);

// Findings as the report lists them.
nlohmann::ordered_json findings_json(const std::vector<finding>& fs);

}  // namespace cli
