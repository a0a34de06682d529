// A small deterministic generator for generated test inputs: the same numbers on every platform,
// so that a failure names a seed that reproduces it.
#pragma once

#include <cstdint>

struct lcg {
  uint32_t state;
  // A number below n (0 for n of 0).
  uint32_t next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return n == 0 ? 0 : (state >> 8) % n;
  }
  bool one_in(uint32_t n) { return next(n) == 0; }
  uint32_t range(uint32_t lo, uint32_t hi) { return lo + next(hi - lo + 1); }
};
