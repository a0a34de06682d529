// The tolvane tool: telling the kind of a remote-control binary from its bytes.
#include "formats/kind.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "formats/formats.h"
#include "formats/mode2.h"

namespace cli {

namespace {

// A status-typed container: count byte 29, then 29 offsets whose present values ascend and lie
// inside the data area.
bool looks_status_typed(const std::vector<uint8_t>& b) {
  if (b.size() < 59 || b[0] != 29) return false;
  uint32_t last = 0;
  for (int i = 0; i < 29; ++i) {
    const uint32_t off = uint32_t(b[1 + 2 * i] | (b[2 + 2 * i] << 8));
    if (off == 0xFFFF) continue;
    if (off < last || 59 + off > b.size()) return false;
    last = off;
  }
  return true;
}

// The offset of the "irda" magic for a command-typed layout with `symbols` count bytes, or 0.
size_t magic_offset(const std::vector<uint8_t>& b, size_t symbols) {
  size_t pos = 20;
  if (b.size() < pos + symbols) return 0;
  uint32_t total = 0;
  for (size_t i = 0; i < symbols; ++i) total += b[pos + i];
  pos += symbols + 5 * size_t(total & 0xFF);  // the cycle total is 8 bits wide in this layout
  if (b.size() < pos + 1) return 0;
  pos += 1 + 4 * size_t(b[pos]);
  if (b.size() < pos + 5 || std::memcmp(&b[pos], "irda", 4) != 0) return 0;
  return pos;
}

}  // namespace

binary_kind guess_kind(const std::vector<uint8_t>& bytes, uint8_t& sub_cate) {
  if (looks_status_typed(bytes)) return binary_kind::status_typed;
  const bool sub1 = magic_offset(bytes, 8) != 0;
  const bool sub2 = magic_offset(bytes, 20) != 0;
  if (sub1 == sub2) return binary_kind::unknown;  // neither, or both: cannot be told
  sub_cate = sub1 ? 1 : 2;
  return binary_kind::command_typed;
}

namespace {

// Text of printable characters, tabs and line ends only.
bool is_text(const std::vector<uint8_t>& b) {
  return std::all_of(b.begin(), b.end(), [](uint8_t c) {
    return c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t z = s.find_last_not_of(" \t\r\n");
  return s.substr(a, z - a + 1);
}

// The members of a remote card (docs/card.md) that no description or capture has.
bool looks_like_card(const nlohmann::json& j) {
  for (const char* m : {"carrier_hz", "duty_cycle_percent", "unit_us", "keys", "brand"})
    if (j.contains(m)) return true;
  return false;
}

std::string what_json_is(const nlohmann::json& j) {
  if (j.is_object() && j.contains("durations"))
    return "it is a capture of durations (tolvane decode --format json); tolvane recognize "
           "reads it with --capture";
  if (j.is_array() && !j.empty() && j[0].is_object() && j[0].contains("durations"))
    return "it is a capture of durations (tolvane decode --format json); tolvane recognize "
           "reads it with --capture";
  if (j.is_object() && j.contains("kind") && j["kind"].is_string())
    return "it is a JSON description of a binary; tolvane compile makes the binary from it";
  if (j.is_object() && j.contains("commands") && j.contains("operationModes"))
    return "it is a SmartIR climate file, not a binary";
  if (j.is_object() && looks_like_card(j))
    return "it is a remote card, the JSON file that goes beside a binary";
  return "it is a JSON file, not a binary";
}

}  // namespace

std::string what_file_is(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return "it is empty";
  if (!is_text(bytes)) return "";
  const std::string text = trimmed(std::string(bytes.begin(), bytes.end()));
  if (text.empty()) return "it holds only blanks";
  if (text[0] == '{' || text[0] == '[') {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_discarded()) return what_json_is(j);
  }
  if (text.find("begin remote") != std::string::npos)
    return "it is a lircd.conf; tolvane lirc-import converts its remotes into binaries";
  const char* capture = nullptr;
  if (decode_mode2(text)) {
    capture = "LIRC mode2 lines";
  } else if (decode_raw(text)) {
    capture = "raw durations";
  } else if (decode_pronto(text)) {
    capture = "Pronto hex";
  } else if (decode_broadlink(text)) {
    capture = "a Broadlink code";
  }
  if (capture != nullptr)
    return std::string("it is a capture of durations (") + capture +
           "); tolvane recognize reads it with --capture";
  return "";
}

}  // namespace cli
