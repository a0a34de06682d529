// The tolvane tool: demodulating learned air-conditioner codes.
#include "learn/ac_demod.h"

#include <algorithm>
#include <map>

namespace cli {

namespace {

// Durations above this are lead-ins and gaps, never bit symbols.
constexpr uint32_t SYMBOL_MAX_US = 2600;

// Sum and count are kept rather than a mean, so the centre moves with each duration added, without
// piling up rounding.
struct cluster {
  uint64_t sum = 0;
  uint32_t count = 0;
  uint32_t centre() const { return count == 0 ? 0 : uint32_t(sum / count); }
};

// Clusters of sorted durations: a new cluster starts where a duration lies outside the
// tolerance of the running centre.
std::vector<cluster> clusters_of(std::vector<uint32_t> v) {
  // Sorting first means each duration need only be compared with the newest cluster.
  std::sort(v.begin(), v.end());
  std::vector<cluster> out;
  for (uint32_t d : v) {
    // The limit of a third matters for short durations, where the tolerance has a floor of 100:
    // around a centre of 150 the tolerance alone would reach 250, but a new cluster starts above
    // 200.
    if (out.empty() || !within_tolerance(d, out.back().centre()) ||
        d > out.back().centre() + out.back().centre() / 3)
      out.push_back({});
    out.back().sum += d;
    ++out.back().count;
  }
  // Most frequent first: find_symbols relies on places 0 and 1 being the two commonest durations.
  std::sort(out.begin(), out.end(),
            [](const cluster& a, const cluster& b) { return a.count > b.count; });
  return out;
}

// A centre of 0 stands for no symbol; without the test, the 100 microsecond floor would let short
// durations match it.
bool near(uint32_t d, uint32_t centre) { return centre != 0 && within_tolerance(d, centre); }

}  // namespace

// Allows 30 percent but at least 100 microseconds: 560 accepts 392 to 728, and 200 accepts 100 to
// 300. The room is added to `measured` rather than taken from `expected`, which would wrap below
// zero for small values.
bool within_tolerance(uint32_t measured, uint32_t expected) {
  const uint32_t room = std::max<uint32_t>(100, expected * 3 / 10);
  return measured + room >= expected && measured <= expected + room;
}

// Pools the pairs of all codes. A pair counts only if both halves are short, so a bit's mark
// before a long gap is left out with the gap.
ac_symbols find_symbols(const std::vector<const std::vector<uint32_t>*>& codes) {
  std::vector<uint32_t> marks, spaces;
  for (const std::vector<uint32_t>* c : codes)
    for (size_t i = 0; i + 1 < c->size(); i += 2)
      if ((*c)[i] <= SYMBOL_MAX_US && (*c)[i + 1] <= SYMBOL_MAX_US) {
        marks.push_back((*c)[i]);
        spaces.push_back((*c)[i + 1]);
      }
  ac_symbols s;
  const std::vector<cluster> m = clusters_of(marks), sp = clusters_of(spaces);
  if (m.empty() || sp.empty()) return s;
  const uint32_t second_mark = m.size() > 1 ? m[1].count : 0;
  const uint32_t second_space = sp.size() > 1 ? sp[1].count : 0;
  // A symbol is a duration that repeats: a handful of each at least.
  if (std::max(second_space, second_mark) < 4 || m[0].count < 8) return s;
  s.found = true;
  // The side with the better supported second cluster carries the bit, and a tie goes to the
  // spaces. The check above ensures that this side has a second cluster, so reading place 1 is in
  // range. The shorter duration is taken as 0.
  if (second_space >= second_mark) {
    s.zero_mark = s.one_mark = m[0].centre();
    s.zero_space = std::min(sp[0].centre(), sp[1].centre());
    s.one_space = std::max(sp[0].centre(), sp[1].centre());
  } else {
    s.pulse_width = true;
    s.zero_space = s.one_space = sp[0].centre();
    s.zero_mark = std::min(m[0].centre(), m[1].centre());
    s.one_mark = std::max(m[0].centre(), m[1].centre());
  }
  return s;
}

// Splits a code into runs of bits and the durations around them. On success there is one more gap
// than blocks: gaps[i] comes before blocks[i] and the last gap ends the code, either of them
// possibly empty. 9000, 4500, 32 bits and a final 560 give gaps {9000, 4500} and {560} around one
// block.
ac_demodulated demodulate(const std::vector<uint32_t>& d, const ac_symbols& s) {
  ac_demodulated r;
  if (!s.found) {
    r.error = "the table has no bit symbols";
    return r;
  }
  r.gaps.emplace_back();
  bool in_block = false;
  for (size_t i = 0; i < d.size(); i += 2) {
    const uint32_t mark = d[i];
    const bool has_space = i + 1 < d.size();
    const uint32_t space = has_space ? d[i + 1] : 0;
    int bit = -1;
    if (has_space) {
      if (s.pulse_width) {
        if (near(space, s.zero_space)) {
          if (near(mark, s.zero_mark))
            bit = 0;
          else if (near(mark, s.one_mark))
            bit = 1;
        }
      } else if (near(mark, s.zero_mark)) {
        // Zero is tried first, so a space within tolerance of both symbols reads as 0.
        if (near(space, s.zero_space))
          bit = 0;
        else if (near(space, s.one_space))
          bit = 1;
      }
    }
    if (bit >= 0) {
      if (!in_block) {
        r.blocks.emplace_back();
        in_block = true;
      }
      r.blocks.back().push_back(uint8_t(bit));
      continue;
    }
    if (in_block) {
      r.gaps.emplace_back();
      in_block = false;
    }
    r.gaps.back().push_back(mark);
    if (has_space) r.gaps.back().push_back(space);
  }
  if (r.blocks.empty()) {
    r.error = "no bit of the code has the table's symbols";
    return r;
  }
  // A code that stops right after a bit still gets its closing gap, here an empty one.
  if (in_block) r.gaps.emplace_back();
  r.ok = true;
  return r;
}

// Two blocks of 32 bits with gaps of 2, 2 and 1 durations give "32+32/2,2,". Only sizes go in, so
// codes that differ just in their bits share a key.
std::string layout_key(const ac_demodulated& d) {
  std::string k;
  for (size_t i = 0; i < d.blocks.size(); ++i) {
    if (i != 0) k += '+';
    k += std::to_string(d.blocks[i].size());
  }
  // The number of durations of each gap but the last, which only ends the code.
  k += '/';
  for (size_t i = 0; i + 1 < d.gaps.size(); ++i) k += std::to_string(d.gaps[i].size()) + ',';
  return k;
}

}  // namespace cli
