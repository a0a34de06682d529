// The tolvane tool: telling the kind of a remote-control binary from its bytes.
#include "formats/kind.h"

#include <cstddef>
#include <cstring>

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

}  // namespace cli
