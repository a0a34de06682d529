// The tolvane tool: a protocol's binary layout written by the command-typed writer, and the same
// layout as a structured description.
#include "describe/cmd_writer.h"
#include "protocols/protocols.h"
#include "support/hex.h"

namespace cli {

// Both entry points start from the same protocol_layout call: one passes the layout to
// write_cmd_binary for bytes, the other spells it out as JSON. Each then builds the card with the
// sub_cate the layout chose, 2 for pulse-width protocols and 1 for the rest. A failed step returns
// false, and the card is set only after the bytes are written.
bool protocol_binary(std::string_view protocol, uint32_t address,
                     const std::vector<protocol_key>& keys, uint8_t category,
                     std::vector<uint8_t>& out, remote_card& card, std::string& error) {
  cmd_layout layout;
  if (!protocol_layout(protocol, address, keys, category, layout, error)) return false;
  if (!write_cmd_binary(layout, out, error)) return false;
  card = protocol_card(protocol, address, keys, category, layout.sub_cate);
  return true;
}

namespace {

// A name for each symbol number of a protocol layout, for the reader of the description.
std::string symbol_name(uint8_t number) {
  // From 6 up these are the spaces between pulse-width frames: row value v of 2 or more stands for
  // symbol v + 4, so symbol 6 is value_2.
  switch (number) {
    case 0:
      return "lead";
    case 1:
      return "gap";
    case 2:
      return "end";
    case 3:
      return "one";
    case 4:
      return "zero";
    case 5:
      return "toggle";
    default:
      return "value_" + std::to_string(number - 4);
  }
}

}  // namespace

bool protocol_description(std::string_view protocol, uint32_t address,
                          const std::vector<protocol_key>& keys, uint8_t category,
                          nlohmann::ordered_json& out, std::string& error) {
  cmd_layout l;
  if (!protocol_layout(protocol, address, keys, category, l, error)) return false;
  using json = nlohmann::ordered_json;
  json d = json::object();
  d["kind"] = "command";
  d["category"] = l.remote_category;
  d["sub_cate"] = l.sub_cate;
  d["header"] = l.header;
  json symbols = json::array();
  for (size_t n = 0; n < l.symbols.size(); ++n) {
    // Unused numbers leave empty slots: RC5 fills 1, 3, 4 and 5, so 0 and 2 are skipped and each
    // entry carries its number.
    if (l.symbols[n].empty()) continue;
    json cycles = json::array();
    for (const cmd_layout_cycle& c : l.symbols[n]) cycles.push_back({c.order, c.mark, c.space});
    symbols.push_back({{"number", n}, {"name", symbol_name(uint8_t(n))}, {"cycles", cycles}});
  }
  d["symbols"] = symbols;
  json items = json::array();
  for (const cmd_layout_item& it : l.items) {
    // A bit count of 1 marks a direct item, whose index is a symbol number; piece_sizes cuts 9
    // bits into 7 and 2 so that no data item has 1.
    if (it.bit_count == 1) {
      items.push_back({{"direct", it.index}});
    } else {
      items.push_back({{"data",
                        {{"bits", it.bit_count},
                         {"order", it.bit_direction == 1 ? "msb" : "lsb"},
                         {"column", it.index}}}});
    }
  }
  d["items"] = items;
  json rows = json::array();
  // The row index is the key code; codes without a key keep their row, for command 0, and get no
  // name.
  for (size_t k = 0; k < l.rows.size(); ++k) {
    json key = {{"code", k}};
    for (const protocol_key& pk : keys)
      if (pk.key_code == k && !pk.name.empty()) key["name"] = pk.name;
    // NEC address 4 with command 8 gives the bytes 0x04, 0xFB, 0x08, 0xF7.
    key["bytes"] = hex_of(l.rows[k]);
    rows.push_back(key);
  }
  d["keys"] = rows;
  const remote_card card = protocol_card(protocol, address, keys, category, l.sub_cate);
  json c = json::object();
  if (card.carrier_hz) c["carrier_hz"] = *card.carrier_hz;
  if (card.duty_cycle_percent) c["duty_cycle_percent"] = *card.duty_cycle_percent;
  if (card.unit_us) c["unit_us"] = *card.unit_us;
  if (!card.keys.empty()) {
    json names = json::object();
    for (const auto& [code, name] : card.keys) names[std::to_string(code)] = name;
    c["keys"] = names;
  }
  c["notes"] = card.notes;
  d["card"] = c;
  // Assigned only here, so a refused layout leaves the caller's document untouched.
  out = std::move(d);
  return true;
}

}  // namespace cli
