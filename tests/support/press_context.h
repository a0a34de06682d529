// A silent context of a test's own that opens a binary and presses it key by key, the durations
// widened to 32 bits (the lircd.conf, writer and learner tests compare them with 32-bit
// references).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tolvane/tolvane.h"

struct press_context {
  std::unique_ptr<tolvane_ctx, void (*)(tolvane_ctx*)> ctx{tolvane_ctx_new(nullptr),
                                                           tolvane_ctx_free};
  bool open(const std::vector<uint8_t>& bytes, uint8_t category = 2, uint8_t sub_cate = 1) {
    return tolvane_open_binary(ctx.get(), category, sub_cate, bytes.data(),
                               uint16_t(bytes.size())) == 0;
  }
  std::vector<uint32_t> press(uint8_t key_code) {
    std::vector<uint16_t> ir(IR_TIME_CAPACITY);
    const uint16_t n = tolvane_decode(ctx.get(), key_code, ir.data(), nullptr);
    return std::vector<uint32_t>(ir.begin(), ir.begin() + n);
  }
};
