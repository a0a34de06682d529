// Cycle runner: opens one binary, decodes every key code and closes, over and over in one
// process, through each of the public ways in turn (the process-wide file open, a caller-owned
// context opened from memory, and the one-call combination). Run under a memory checker, it
// shows that no cycle leaks or touches memory it does not own.
//
// usage: tolvane_cycle_runner [-v] <binary> <remote_category> <sub_cate> <cycles>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tolvane/tolvane.h"

namespace {

// The state of key press i: every mode, temperature and wind speed comes round, and every other
// press steps the wind direction.
ac_status status_for(uint32_t i) {
  ac_status st{};
  st.power = i % 4 == 3 ? 1 : 0;
  st.temp = i % 15;
  st.mode = i % 5;
  st.wind_dir = (i / 2) % 2;
  st.wind_speed = i % 4;
  st.change_wind_direction = uint8_t(i % 2);
  return st;
}

[[nodiscard]] bool parse_number(const char* text, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  if (verbose) ++arg;
  unsigned long category = 0;
  unsigned long sub_cate = 0;
  unsigned long cycles = 0;
  if (argc - arg != 4 || !parse_number(argv[arg + 1], category) ||
      !parse_number(argv[arg + 2], sub_cate) || !parse_number(argv[arg + 3], cycles) ||
      category > 0xFF || sub_cate > 0xFF) {
    (void)std::fprintf(stderr, "usage: %s [-v] <binary> <remote_category> <sub_cate> <cycles>\n",
                       argc > 0 ? argv[0] : "tolvane_cycle_runner");
    return 2;
  }
  const char* path = argv[arg];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    (void)std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const uint16_t length = uint16_t(bytes.size() > 0xFFFF ? 0xFFFF : bytes.size());
  // The process-wide decoder prints every message on standard output.
  if (!verbose && std::freopen("/dev/null", "w", stdout) == nullptr) return 2;

  const uint8_t cat = uint8_t(category);
  const uint8_t sub = uint8_t(sub_cate);
  const uint8_t key_max = dec_key_code_max(cat);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY);
  unsigned long loaded = 0;
  unsigned long durations = 0;
  for (unsigned long i = 0; i < cycles; ++i) {
    const uint32_t round = uint32_t(i);
    switch (i % 3) {
      case 0: {
        if (dec_open_file(cat, sub, path) == 0) {
          ++loaded;
          for (uint32_t k = 0; k < key_max; ++k) {
            const ac_status st = status_for(round + k);
            durations += dec_decode(uint8_t(k), ir_time.data(), &st);
          }
        }
        dec_close();
        break;
      }
      case 1: {
        tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
        if (ctx == nullptr) return 1;
        if (tolvane_open_binary(ctx, cat, sub, bytes.data(), length) == 0) {
          ++loaded;
          for (uint32_t k = 0; k < key_max; ++k) {
            const ac_status st = status_for(round + k);
            durations += tolvane_decode(ctx, uint8_t(k), ir_time.data(), &st);
          }
          uint8_t a = 0;
          uint8_t b = 0;
          (void)tolvane_ac_supported_modes(ctx, &a);
          (void)tolvane_ac_supported_wind_direction(ctx, &a);
          (void)tolvane_ac_supported_wind_speeds(ctx, uint8_t(round % 5), &a);
          (void)tolvane_ac_supported_swing(ctx, uint8_t(round % 5), &a);
          (void)tolvane_ac_temperature_range(ctx, uint8_t(round % 5), &a, &b);
        }
        // Every other context is freed without a close: freeing closes what it holds.
        if (i % 2 == 0) tolvane_close(ctx);
        tolvane_ctx_free(ctx);
        break;
      }
      default: {
        const ac_status st = status_for(round);
        const uint8_t key = uint8_t(key_max != 0 ? round % key_max : 0u);
        const uint16_t n =
            dec_decode_combo(cat, sub, bytes.data(), length, key, ir_time.data(), &st);
        if (n != 0xFFFF) durations += n;
        break;
      }
    }
  }
  (void)std::fprintf(stderr, "%lu cycles, %lu opens loaded, %lu durations\n", cycles, loaded,
                     durations);
  return 0;
}
