// The tolvane tool: the remote card that lirc-import writes beside a converted binary.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "formats/formats.h"
#include "lirc/lirc_import.h"

namespace cli {

namespace {

// A LIRC code as the file writes it: 0x and upper-case hex digits.
std::string lirc_code_text(uint64_t v) {
  char buf[24];
  (void)std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

remote_card lirc_card(const lirc_import_result& r, const std::string& conf_path) {
  remote_card c;
  c.category = r.remote_category;
  c.sub_cate = r.sub_cate;
  // LIRC's frequency 0 (no carrier) and figures outside what the tool sends on stay out of the
  // card; the notes still give them.
  if (r.protocol.frequency >= CARRIER_MIN_HZ && r.protocol.frequency <= CARRIER_MAX_HZ)
    c.carrier_hz = r.protocol.frequency;
  if (r.protocol.duty_cycle >= 1 && r.protocol.duty_cycle <= 100)
    c.duty_cycle_percent = r.protocol.duty_cycle;
  c.unit_us = double(r.unit_us);
  c.model = r.remote_name;
  nlohmann::ordered_json codes = nlohmann::ordered_json::object();
  for (size_t k = 0; k < r.keys.size(); ++k) {
    c.keys[uint8_t(k)] = r.keys[k].name;
    // A raw code has no code to show: its durations are the binary's row.
    if (!r.keys[k].codes.empty()) codes[std::to_string(k)] = lirc_code_text(r.keys[k].codes[0]);
  }
  c.notes = r.notes;
  c.lirc = {{"conf", conf_path}, {"remote", r.remote_name}, {"codes", codes}, {"frame", r.frame}};
  return c;
}

}  // namespace cli
