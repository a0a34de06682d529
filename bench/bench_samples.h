// The operations that the benchmarks time and the callgrind driver counts: the bundled samples,
// the key presses made on them, and the floor loop that the decodes are compared with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tolvane/tolvane.h"

#ifndef TOLVANE_SAMPLES_DIR
#define TOLVANE_SAMPLES_DIR "samples"
#endif
#ifndef TOLVANE_CORPUS_DIR
#define TOLVANE_CORPUS_DIR "bench/corpus"
#endif

namespace bench {

// One bundled binary and how it is opened.
struct remote_sample {
  const char* name;
  const char* file;  // under the samples directory
  uint8_t remote_category;
  uint8_t sub_cate;
};

inline constexpr remote_sample AC_SAMPLE = {"ac_sample", "ac_sample.bin", REMOTE_CATEGORY_AC, 1};
// Command-typed samples are opened as category 2, as the console program opens them.
inline constexpr remote_sample CMD_SAMPLES[] = {
    {"tv_sub1", "tv_sub1.bin", 2, REMOTE_SUB_CATE_8_SYMBOLS},
    {"box_sub2", "box_sub2.bin", 2, REMOTE_SUB_CATE_20_SYMBOLS},
};

// Every key code that has an air-conditioner function.
struct ac_key {
  uint8_t key_code;
  const char* name;
};
inline constexpr ac_key AC_KEYS[] = {
    {AC_KEY_POWER, "0_power"},           {AC_KEY_MODE, "1_mode"},
    {AC_KEY_TEMP_UP, "2_temp_up"},       {AC_KEY_TEMP_DOWN, "3_temp_down"},
    {AC_KEY_TEMP_UP_ALT, "7_temp_up"},   {AC_KEY_TEMP_DOWN_ALT, "8_temp_down"},
    {AC_KEY_WIND_SPEED, "9_wind_speed"}, {AC_KEY_SWING, "10_swing"},
    {AC_KEY_WIND_FIX, "11_wind_fix"},
};

// The key pressed on the command-typed samples: row 0.
inline constexpr uint8_t CMD_KEY = 0;

// The state sent with every AC key press: on, cooling at 24 degrees, automatic wind speed, swing.
// change_wind_direction stays 0, so the wind-fix key sends the same position every time.
inline constexpr ac_status AC_STATE = {
    AC_POWER_ON, 8, AC_MODE_COOL, AC_SWING_ON, AC_WIND_SPEED_AUTO, {0, 0, 0}, 0,
};

inline std::string samples_dir() {
  const char* dir = std::getenv("TOLVANE_SAMPLES_DIR");
  return dir != nullptr && *dir != '\0' ? dir : TOLVANE_SAMPLES_DIR;
}

inline std::string sample_path(const remote_sample& r) { return samples_dir() + "/" + r.file; }

// The whole of a file; false when it cannot be read or does not fit a binary's 16-bit length.
inline bool read_binary(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) != 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return !out.empty() && out.size() <= 0xFFFF;
}

inline bool read_sample(const remote_sample& r, std::vector<uint8_t>& out) {
  return read_binary(sample_path(r), out);
}

// ---- The benchmark corpus (bench/corpus): binaries that look like the field ----

// One binary of the corpus, as bench/corpus/manifest.txt lists it. Key code 0 is pressed on
// each, with AC_STATE for the air conditioners.
struct corpus_binary {
  std::string name;
  std::string path;
  uint8_t remote_category;
  uint8_t sub_cate;
  [[nodiscard]] bool is_ac() const { return remote_category == REMOTE_CATEGORY_AC; }
};

inline std::string corpus_dir() {
  const char* dir = std::getenv("TOLVANE_CORPUS_DIR");
  return dir != nullptr && *dir != '\0' ? dir : TOLVANE_CORPUS_DIR;
}

// The binaries of the manifest, in its order; empty when it cannot be read.
inline std::vector<corpus_binary> read_corpus() {
  std::vector<corpus_binary> out;
  const std::string dir = corpus_dir();
  FILE* f = std::fopen((dir + "/manifest.txt").c_str(), "r");
  if (f == nullptr) return out;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == '#') continue;
    char name[128];
    char file[256];
    unsigned category = 0;
    unsigned sub_cate = 0;
    if (std::sscanf(line, "%127s %255s %u %u", name, file, &category, &sub_cate) != 4) continue;
    out.push_back(corpus_binary{name, dir + "/" + file, uint8_t(category), uint8_t(sub_cate)});
  }
  std::fclose(f);
  return out;
}

// A command-typed binary whose frame has no items (sub_cate 1: logical 1 and 0 with one cycle
// each, 24 rows of one byte): a key press of it sends nothing and only clears the array, so its
// cost is the entry point's and the clear's.
inline std::vector<uint8_t> empty_frame_binary() {
  static constexpr uint8_t head[] = {
      0,   0,    0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // header
      0,   0,    0,   1,    1, 0, 0, 0,  // counts: symbols 3 and 4
      0,   0x32, 0,   0x96, 0,           // symbol 3: 50, 150
      0,   0x32, 0,   0x32, 0,           // symbol 4: 50, 50
      0,                                 // no frame items
      'i', 'r',  'd', 'a',  1,           // magic, row_width
  };
  std::vector<uint8_t> b(sizeof head + 24, 0);  // then the rows of the 24 key codes
  for (size_t i = 0; i < sizeof head; ++i) b[i] = head[i];
  return b;
}

// The key pressed on every binary of the corpus.
inline constexpr uint8_t CORPUS_KEY = 0;
// Presses recorded per binary: a toggling remote alternates between two frames, so press i
// sends what press i % 2 sent.
inline constexpr unsigned CORPUS_PERIOD = 2;

// The floor: the same n durations, precomputed, copied into the same array by the C library's
// memcpy, the least any way of producing them can cost. Kept out of line so that the copy is
// made at every call.
[[gnu::noinline]] inline void floor_write(uint16_t* out, const uint16_t* sequence, uint32_t n) {
  std::memcpy(out, sequence, sizeof(uint16_t) * n);
}

// A capture of one key press as a receiver gives it, for the recognition figures: the press's
// durations with marks 80 µs longer and spaces 80 µs shorter, sent twice with a 100 ms gap.
inline std::vector<uint32_t> received_capture(const uint16_t* sent, uint32_t n) {
  std::vector<uint32_t> out;
  for (int copy = 0; copy < 2; ++copy) {
    for (uint32_t i = 0; i < n; ++i)
      out.push_back(i % 2 == 0 ? sent[i] + 80u : (sent[i] > 80 ? sent[i] - 80u : 1u));
    if (n % 2 == 0) {
      out.back() = 100000;
    } else {
      out.push_back(100000);
    }
  }
  return out;
}

}  // namespace bench
