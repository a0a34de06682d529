// The tolvane tool: a protocol's binary layout written by the command-typed writer.
#include "describe/cmd_writer.h"
#include "protocols/protocols.h"

namespace cli {

bool protocol_binary(std::string_view protocol, uint32_t address,
                     const std::vector<protocol_key>& keys, uint8_t category,
                     std::vector<uint8_t>& out, uint8_t& sub_cate, std::string& error) {
  cmd_layout layout;
  if (!protocol_layout(protocol, address, keys, category, layout, error)) return false;
  if (!write_cmd_binary(layout, out, error)) return false;
  sub_cate = layout.sub_cate;
  return true;
}

}  // namespace cli
