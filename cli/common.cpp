// The tolvane tool: reading binaries, telling their kind, opening them in a decoder context.
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli.h"

namespace cli {

// Reads and writes whole files, tells which kind of remote-control binary some bytes hold, and
// opens them in a decoder context. load_binary reads the file, has guess_kind test it against two
// layouts and lets the options override the guess; open_in then passes the result to the decoder.
// The size limit in load_binary is what allows open_in to hand over the length in 16 bits.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) fail("cannot read " + path);
  return bytes;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  out.close();
  // One test after close covers a failed open, write or final flush, since the stream keeps its
  // error state.
  if (!out) fail("cannot write " + path);
}

namespace {

// A status-typed container: count byte 29, then 29 offsets whose present values ascend and lie
// inside the data area.
bool looks_status_typed(const std::vector<uint8_t>& b) {
  // 59 is the count byte plus 29 offsets of two bytes, so the loop stays inside the data.
  if (b.size() < 59 || b[0] != 29) return false;
  uint32_t last = 0;
  for (int i = 0; i < 29; ++i) {
    const uint32_t off = uint32_t(b[1 + 2 * i] | (b[2 + 2 * i] << 8));
    if (off == 0xFFFF) continue;
    // Offsets count from byte 59 and may repeat or point just past the end: in 100 bytes 41 passes
    // and 42 does not.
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
  // Each cycle takes 5 bytes: eight counts of 2 make 16 cycles and move pos from 20 to 108.
  pos += symbols + 5 * size_t(total & 0xFF);  // the cycle total is 8 bits wide in this layout
  if (b.size() < pos + 1) return 0;
  // Skips a count byte and its 4-byte entries. pos is at least 29 by now, so 0 is free to mean
  // "not found".
  pos += 1 + 4 * size_t(b[pos]);
  if (b.size() < pos + 5 || std::memcmp(&b[pos], "irda", 4) != 0) return 0;
  return pos;
}

}  // namespace

// sub_cate is written only when the result is command_typed; otherwise the caller's value stays.
binary_kind guess_kind(const std::vector<uint8_t>& bytes, uint8_t& sub_cate) {
  if (looks_status_typed(bytes)) return binary_kind::status_typed;
  const bool sub1 = magic_offset(bytes, 8) != 0;
  const bool sub2 = magic_offset(bytes, 20) != 0;
  if (sub1 == sub2) return binary_kind::unknown;  // neither, or both: cannot be told
  sub_cate = sub1 ? 1 : 2;
  return binary_kind::command_typed;
}

void add_binary_options(CLI::App& cmd, binary_options& o) {
  cmd.add_option("FILE", o.path, "the remote-control binary")->required();
  cmd.add_option("--category", o.category,
                 "remote category: 1 air conditioner, 2 to 14 other remotes (default: guessed)")
      ->check(CLI::Range(1, 14));
  cmd.add_option("--sub-cate", o.sub_cate,
                 "sub-category of a command-typed binary, 1 or 2 (default: guessed)")
      ->check(CLI::Range(1, 2));
  cmd.add_flag("--verbose", o.verbose, "print the decoder's diagnostics on standard error");
}

loaded_file load_binary(const binary_options& o) {
  loaded_file f{read_file(o.path), 0, 0};
  if (f.bytes.size() > 0xFFFF) fail(o.path + ": a binary holds at most 65535 bytes");
  uint8_t guessed_sub = 1;
  const binary_kind kind = guess_kind(f.bytes, guessed_sub);
  if (o.category) {
    f.category = uint8_t(*o.category);
  } else if (kind == binary_kind::status_typed) {
    f.category = REMOTE_CATEGORY_AC;
  } else if (kind == binary_kind::command_typed) {
    f.category = REMOTE_CATEGORY_COMMAND_FIRST;
  } else {
    fail(o.path + ": cannot tell the kind of binary; give --category (and --sub-cate)");
  }
  if (o.sub_cate) {
    f.sub_cate = uint8_t(*o.sub_cate);
  } else if (f.category == REMOTE_CATEGORY_AC) {
    f.sub_cate = 1;  // not used by air-conditioner binaries
  } else if (kind == binary_kind::command_typed) {
    // The guess counts only if the bytes looked command-typed; with --category 3 on other bytes,
    // --sub-cate is required.
    f.sub_cate = guessed_sub;
  } else {
    fail(o.path + ": cannot tell the sub-category; give --sub-cate");
  }
  return f;
}

void open_in(context& c, const loaded_file& f) {
  // The context constructor does not report a failed allocation, so it is caught here before use.
  if (c.ctx == nullptr) fail("out of memory");
  if (tolvane_open_binary(c.ctx, f.category, f.sub_cate, f.bytes.data(),
                          uint16_t(f.bytes.size())) != 0) {
    fail("the decoder refused the binary (category " + std::to_string(f.category) +
         ", sub-category " + std::to_string(f.sub_cate) + "; --verbose tells why)");
  }
}

}  // namespace cli
