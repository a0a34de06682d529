// The tolvane tool: the checksum search over learned air-conditioner frames.
#include "learn/ac_checksum_search.h"

#include <algorithm>
#include <set>

#include "formats/names.h"

namespace cli {

namespace {

constexpr size_t SEARCH_MAX_BYTES = 64;
constexpr size_t NIBBLE_SEARCH_MAX_BYTES = 32;

uint8_t nibble_at(const std::vector<uint8_t>& f, uint32_t q) {
  return q % 2 != 0 ? uint8_t(f[q / 2] & 0x0F) : uint8_t(f[q / 2] >> 4);
}

uint32_t raw_sum(const checksum_rule& r, const std::vector<uint8_t>& f) {
  uint32_t s = 0;
  if (r.type <= 2) {
    for (uint32_t k = r.start; k < r.end; ++k) s += f[k];
  } else if (r.type <= 4) {
    for (uint32_t k = r.start; k < r.end; ++k) s += uint32_t(f[k] >> 4) + (f[k] & 0x0F);
  } else {
    for (uint32_t q : r.nibbles) s += nibble_at(f, q);
  }
  return s;
}

// What the frame holds where the rule writes.
uint8_t stored(const checksum_rule& r, const std::vector<uint8_t>& f) {
  if (r.type == 5 || r.type == 6) return nibble_at(f, r.target);
  return f[r.target_byte()];
}

uint8_t finish(const checksum_rule& r, uint32_t sum) {
  const uint8_t s = uint8_t(sum + r.addend);
  const bool inverted = r.type % 2 == 0;
  const uint8_t v = inverted ? uint8_t(~s) : s;
  return r.type == 5 || r.type == 6 ? uint8_t(v & 0x0F) : v;
}

// Whether the rule, with the addend the first frame asks for, holds on every frame.
bool holds(checksum_rule& r, const std::vector<std::vector<uint8_t>>& frames) {
  const bool inverted = r.type % 2 == 0;
  const uint8_t want = stored(r, frames.front());
  const uint8_t before = inverted ? uint8_t(~want) : want;
  r.addend = uint8_t(before - uint8_t(raw_sum(r, frames.front())));
  if (r.type == 5 || r.type == 6) r.addend &= 0x0F;
  for (const std::vector<uint8_t>& f : frames)
    if (finish(r, raw_sum(r, f)) != stored(r, f)) return false;
  return true;
}

// Which half bytes of the frames vary at all: a rule over half bytes that never change says
// nothing. Worked out once per search.
std::vector<bool> varying_nibbles(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<bool> out(frames.front().size() * 2, false);
  for (const std::vector<uint8_t>& f : frames)
    for (uint32_t q = 0; q < out.size(); ++q)
      if (nibble_at(f, q) != nibble_at(frames.front(), q)) out[q] = true;
  return out;
}

bool varies(const std::vector<bool>& nibbles, uint32_t start, uint32_t end) {
  for (uint32_t k = start; k < end; ++k)
    if (nibbles[2 * k] || nibbles[2 * k + 1]) return true;
  return false;
}

// Byte ranges for a target, those ending at the target first, then the longer ones first.
std::vector<std::pair<uint32_t, uint32_t>> ranges_for(uint32_t target, uint32_t len) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t start = 0; start < target; ++start) out.emplace_back(start, target);
  std::vector<std::pair<uint32_t, uint32_t>> rest;
  for (uint32_t start = 0; start < len; ++start)
    for (uint32_t end = start + 1; end <= len; ++end)
      if ((target < start || target >= end) && end != target) rest.emplace_back(start, end);
  std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
    return a.second - a.first > b.second - b.first;
  });
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The first rule of the given types that holds for a target, or false.
bool search(checksum_rule& found, const std::vector<std::vector<uint8_t>>& frames,
            const std::vector<bool>& vary, std::initializer_list<uint8_t> types, uint32_t target) {
  const uint32_t len = uint32_t(frames.front().size());
  for (uint8_t type : types) {
    checksum_rule r;
    r.type = type;
    r.target = target;
    if (type <= 4) {
      for (const auto& [start, end] : ranges_for(target, len)) {
        if (!varies(vary, start, end)) continue;
        r.start = start;
        r.end = end;
        if (holds(r, frames)) {
          found = r;
          return true;
        }
      }
      continue;
    }
    // Runs of neighbouring half bytes that leave out the target's byte.
    const uint32_t nibbles = 2 * len;
    for (uint32_t a = 0; a < nibbles; ++a)
      for (uint32_t b = nibbles; b > a + 1; --b) {
        if (target / 2 >= a / 2 && target / 2 <= (b - 1) / 2) continue;
        r.nibbles.clear();
        bool any = false;
        for (uint32_t q = a; q < b; ++q) {
          r.nibbles.push_back(q);
          any = any || vary[q];
        }
        if (!any || r.nibbles.size() > 250) continue;
        if (holds(r, frames)) {
          found = r;
          return true;
        }
      }
  }
  return false;
}

}  // namespace

uint8_t checksum_value(const checksum_rule& r, const std::vector<uint8_t>& frame) {
  return finish(r, raw_sum(r, frame));
}

std::vector<checksum_rule> find_checksums(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<checksum_rule> out;
  if (frames.size() < 3) return out;
  const size_t len = frames.front().size();
  if (len < 2 || len > SEARCH_MAX_BYTES) return out;
  for (const std::vector<uint8_t>& f : frames)
    if (f.size() != len) return out;
  // Enough different frames that a rule cannot hold by chance on a handful of them.
  std::set<std::vector<uint8_t>> distinct(frames.begin(), frames.end());
  if (distinct.size() < 4) return out;
  const std::vector<bool> vary = varying_nibbles(frames);
  for (uint32_t t = 0; t < len; ++t) {
    if (!varies(vary, t, t + 1)) continue;
    checksum_rule r;
    if (search(r, frames, vary, {1, 2, 3, 4}, t)) {
      out.push_back(r);
      continue;
    }
    if (len > NIBBLE_SEARCH_MAX_BYTES) continue;
    if (search(r, frames, vary, {7, 8}, 2 * t)) {
      out.push_back(r);
      continue;
    }
    for (uint32_t q : {2 * t, 2 * t + 1})
      if (vary[q] && search(r, frames, vary, {5, 6}, q)) out.push_back(r);
  }
  // A rule reads what the rules before it wrote: a rule that reads the target of a later rule
  // would see that byte before it is written, so it is dropped.
  std::vector<checksum_rule> kept;
  for (size_t i = 0; i < out.size(); ++i) {
    bool reads_later = false;
    for (size_t j = i + 1; j < out.size() && !reads_later; ++j) {
      const uint32_t tb = out[j].target_byte();
      if (out[i].type <= 4) {
        reads_later = tb >= out[i].start && tb < out[i].end;
      } else {
        for (uint32_t q : out[i].nibbles) reads_later = reads_later || q / 2 == tb;
      }
    }
    if (!reads_later) kept.push_back(out[i]);
  }
  return kept;
}

std::vector<uint32_t> checksum_written_bits(const checksum_rule& r) {
  std::vector<uint32_t> out;
  if (r.type == 5 || r.type == 6) {
    for (uint32_t b = 0; b < 4; ++b) out.push_back(r.target * 4 + b);
  } else {
    for (uint32_t b = 0; b < 8; ++b) out.push_back(r.target_byte() * 8 + b);
  }
  return out;
}

bool checksum_writes_whole_byte(const checksum_rule& r) { return r.type != 5 && r.type != 6; }

nlohmann::ordered_json checksum_json(const checksum_rule& r) {
  nlohmann::ordered_json j;
  j["type"] = CHECKSUM_TYPE_NAMES[size_t(r.type - 1)];
  if (r.type <= 4) {
    j["start"] = r.start;
    j["end"] = r.end;
    j["target"] = r.target;
    j["addend"] = r.addend;
  } else {
    j["target"] = r.target;
    j["addend"] = r.addend;
    j["nibbles"] = r.nibbles;
  }
  return j;
}

}  // namespace cli
