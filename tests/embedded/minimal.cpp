// The smallest firmware that sends a key: one context in a static buffer, one binary read in
// place from flash, one press into a static ir_time, and no heap. Its size is the decoder's cost in
// a real firmware (the size report); with FW_QUERIES it also asks every capability query of an air
// conditioner. With FW_BASELINE it is the same firmware without the decoder, which the others are
// measured against.
#include <stdint.h>

#include "startup.h"
#include "tolvane/tolvane.h"

#ifndef FW_BASELINE
#define FW_BASELINE 0
#endif

extern "C" const uint8_t FW_BINARY[];
extern "C" const uint16_t FW_BINARY_LENGTH;

// The context's memory: FW_CTX_BYTES, which the binary must open in (the firmware has no heap).
#ifndef FW_CTX_BYTES
#define FW_CTX_BYTES 2560
#endif

namespace {
uint16_t ir_time[IR_TIME_CAPACITY];
#if !FW_BASELINE
alignas(8) uint8_t ctx_memory[FW_CTX_BYTES];
#endif
}  // namespace

#if FW_BASELINE
int main() {
  volatile uint16_t* kept = ir_time;  // the caller's array stays, the decoder goes
  kept[0] = 0;
  fw_write("sent\n");
  return kept[0];
}
#else
int main() {
  // The category as a firmware that opens any kind of binary has it, known only when it runs: so
  // that link-time optimisation cannot drop the kinds this one binary does not need.
  volatile uint8_t category = FW_CATEGORY;
  tolvane_ctx* ctx = tolvane_ctx_init(ctx_memory, sizeof ctx_memory, nullptr);
  if (ctx == nullptr ||
      tolvane_open_binary(ctx, category, FW_SUB_CATE, FW_BINARY, FW_BINARY_LENGTH) != 0)
    return 1;
  static const ac_status state = {AC_POWER_ON, 8, AC_MODE_COOL, AC_SWING_ON, AC_WIND_SPEED_AUTO,
                                  {0, 0, 0},   0};
  const uint16_t count = tolvane_decode(ctx, 0, ir_time, &state);
  int failed = count == 0 ? 1 : 0;
#if FW_QUERIES
  uint8_t a = 0;
  uint8_t b = 0;
  tolvane_mode_limits limits;
  failed |= tolvane_ac_supported_modes(ctx, &a) | tolvane_ac_supported_wind_direction(ctx, &a) |
            tolvane_ac_solo_functions(ctx, &a) | tolvane_ac_supported_swing(ctx, 0, &a) |
            tolvane_ac_supported_wind_speeds(ctx, 0, &a) |
            tolvane_ac_temperature_range(ctx, 0, &a, &b) | tolvane_ac_mode_limits(ctx, 0, &limits);
#endif
  (void)tolvane_close(ctx);
  tolvane_ctx_free(ctx);
  if (failed == 0) fw_write("sent\n");
  return failed;
}
#endif
