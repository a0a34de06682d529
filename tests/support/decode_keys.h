// Key presses through the public API: the durations of each of a run of key codes, decoded one
// after another in one context (so a toggle alternates and the wind direction steps as on a real
// remote).
#pragma once

#include <cstdint>
#include <vector>

#include "tolvane/tolvane.h"

using key_presses = std::vector<std::vector<uint16_t>>;

// The durations of each key code, pressed in order on what `ctx` holds; a press that yields
// nothing gives an empty entry.
inline key_presses decode_keys(tolvane_ctx* ctx, const std::vector<uint8_t>& keys,
                               const ac_status* status = nullptr) {
  key_presses out;
  for (uint8_t key : keys) {
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    const uint16_t count = tolvane_decode(ctx, key, ir.data(), status);
    ir.resize(count <= IR_TIME_CAPACITY ? count : IR_TIME_CAPACITY);
    out.push_back(ir);
  }
  return out;
}

// The same for bytes opened from memory in a silent context of their own; empty when the open
// is refused.
inline key_presses decode_keys(const std::vector<uint8_t>& bytes, uint8_t category,
                               uint8_t sub_cate, const std::vector<uint8_t>& keys,
                               const ac_status* status = nullptr) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  key_presses out;
  if (ctx != nullptr &&
      tolvane_open_binary(ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())) == 0)
    out = decode_keys(ctx, keys, status);
  tolvane_ctx_free(ctx);
  return out;
}
