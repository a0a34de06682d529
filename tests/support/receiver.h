// What an IR receiver makes of sent durations, seeded: marks lengthened and spaces shortened by
// one excess for the whole capture, independent jitter on every duration, the press sent two or
// three times with a long gap after each, and optionally a long space before the first mark.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct receiver_model {
  uint32_t seed = 1;
  int32_t excess_min = 40, excess_max = 150;  // µs added to marks and taken from spaces
  int32_t jitter = 30;                        // ± µs on each duration
  uint32_t copies_min = 2, copies_max = 3;
  uint32_t gap_min = 60000, gap_max = 120000;  // the space after each copy
  bool leading_space = false;  // a first mark of 0 and a long space, as a capture that starts idle
  uint32_t unit_us = 1;        // µs per duration unit of the sent sequence
};

// The capture of one press (durations alternate mark and space, starting with a mark).
// `sent` is a binary's press (16-bit durations) or a recording, whose gaps may be longer.
template <class Duration>
std::vector<uint32_t> receive(const std::vector<Duration>& sent, const receiver_model& m,
                              int32_t* excess_out = nullptr) {
  std::mt19937 rng(m.seed);
  std::uniform_int_distribution<int32_t> excess_d(m.excess_min, m.excess_max);
  std::uniform_int_distribution<int32_t> jitter_d(-m.jitter, m.jitter);
  std::uniform_int_distribution<uint32_t> copies_d(m.copies_min, m.copies_max);
  std::uniform_int_distribution<uint32_t> gap_d(m.gap_min, m.gap_max);
  const int32_t excess = excess_d(rng);
  if (excess_out != nullptr) *excess_out = excess;
  std::vector<uint32_t> out;
  if (m.leading_space) out = {0, gap_d(rng)};
  const uint32_t copies = copies_d(rng);
  for (uint32_t c = 0; c < copies; ++c) {
    for (size_t i = 0; i < sent.size(); ++i) {
      const int64_t base = int64_t(sent[i]) * m.unit_us;
      int64_t v = base + (i % 2 == 0 ? excess : -excess) + jitter_d(rng);
      if (v < 1) v = 1;
      out.push_back(uint32_t(v));
    }
    const uint32_t gap = gap_d(rng);
    if (sent.size() % 2 == 0) {
      out.back() = gap;  // the last space runs into the gap
    } else {
      out.push_back(gap);
    }
  }
  return out;
}
