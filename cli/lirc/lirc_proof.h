// The tolvane tool: what the LIRC converter's two ways (codes and raw codes) share once a remote
// is laid out: the converted binary written and opened in a context of its own, whose presses
// are then compared with what LIRC sends, and the card's note on a coarser time unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "describe/cmd_writer.h"
#include "lirc/lirc_text.h"
#include "tolvane/tolvane.h"

namespace cli::lirc {

using proof_context = std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)>;

// Writes desc's binary into `bytes` and opens it in a silent context of category `category`.
// False with `error` (after `who`) when the writer refuses the layout or the decoder the binary,
// which is a fault of the import.
inline bool open_converted(const cmd_layout& desc, uint8_t category, const std::string& who,
                           std::vector<uint8_t>& bytes, proof_context& ctx, std::string& error) {
  if (!write_cmd_binary(desc, bytes, error)) {
    error = who + error;
    return false;
  }
  ctx = proof_context(tolvane_ctx_new(nullptr), tolvane_ctx_free);
  if (!ctx) return fail_with(error, "out of memory.");
  if (tolvane_open_binary(ctx.get(), category, desc.sub_cate, bytes.data(),
                          uint16_t(bytes.size())) != 0)
    return fail_with(error, who +
                                "the decoder refuses the converted binary; this is a bug in "
                                "the import.");
  return true;
}

// The card's note on a binary that counts durations in units of `unit_us` (more than 1).
inline std::string unit_note(uint32_t unit_us) {
  return "The binary counts durations in units of " + std::to_string(unit_us) +
         " µs (the card's unit_us), since LIRC sends durations above 65535 µs; every timing of "
         "the remote is a whole number of units, so each duration is exact.";
}

}  // namespace cli::lirc
