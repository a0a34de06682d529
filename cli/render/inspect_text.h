// The tolvane tool: the readable form of an inspect report, printed from the report's JSON
// document (model/report.h) and nothing else.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// The whole report: what the binary holds with offsets, the findings, what the decoder does.
std::string inspect_text(const nlohmann::ordered_json& report);

// One line per finding of a report's "findings" array, each after "path: " unless path is empty.
std::string findings_text(const nlohmann::ordered_json& findings, const std::string& path);

}  // namespace cli
