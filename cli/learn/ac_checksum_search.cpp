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

// Byte ranges for a target: those that end at the target first, then the others before it,
// then those after it, the longer ones first among each.
std::vector<std::pair<uint32_t, uint32_t>> ranges_for(uint32_t target, uint32_t len) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t start = 0; start < target; ++start) out.emplace_back(start, target);
  std::vector<std::pair<uint32_t, uint32_t>> before, after;
  for (uint32_t start = 0; start < len; ++start)
    for (uint32_t end = start + 1; end <= len; ++end) {
      if (end < target) before.emplace_back(start, end);
      if (start > target) after.emplace_back(start, end);
    }
  for (auto* part : {&before, &after}) {
    std::stable_sort(part->begin(), part->end(), [](const auto& a, const auto& b) {
      return a.second - a.first > b.second - b.first;
    });
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

// Whether a rule reads one of the bytes in `banned` (the targets of rules that run after it).
bool reads_any(const checksum_rule& r, const std::vector<bool>& banned) {
  if (r.type <= 4) {
    for (uint32_t k = r.start; k < r.end; ++k)
      if (banned[k]) return true;
    return false;
  }
  return std::any_of(r.nibbles.begin(), r.nibbles.end(), [&](uint32_t q) { return banned[q / 2]; });
}

// The first rule of the given types that holds for a target and reads no banned byte, or false.
bool search(checksum_rule& found, const std::vector<std::vector<uint8_t>>& frames,
            const std::vector<bool>& vary, const std::vector<bool>& banned,
            std::initializer_list<uint8_t> types, uint32_t target) {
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
        if (!reads_any(r, banned) && holds(r, frames)) {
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
        if (!any || r.nibbles.size() > 250 || reads_any(r, banned)) continue;
        if (holds(r, frames)) {
          found = r;
          return true;
        }
      }
  }
  return false;
}

// One pass over the targets: for each byte that varies, the first rule that holds, reading no
// byte of `later` that lies after the target (a rule runs before the rules of later targets and
// would see such a byte unwritten).
std::vector<checksum_rule> search_targets(const std::vector<std::vector<uint8_t>>& frames,
                                          const std::vector<bool>& vary,
                                          const std::vector<bool>& later) {
  std::vector<checksum_rule> out;
  const size_t len = frames.front().size();
  for (uint32_t t = 0; t < len; ++t) {
    if (!varies(vary, t, t + 1)) continue;
    std::vector<bool> banned(len, false);
    for (uint32_t k = t + 1; k < len; ++k) banned[k] = later[k];
    checksum_rule r;
    if (search(r, frames, vary, banned, {1, 2, 3, 4}, t)) {
      out.push_back(r);
      continue;
    }
    if (len > NIBBLE_SEARCH_MAX_BYTES) continue;
    if (search(r, frames, vary, banned, {7, 8}, 2 * t)) {
      out.push_back(r);
      continue;
    }
    for (uint32_t q : {2 * t, 2 * t + 1})
      if (vary[q] && search(r, frames, vary, banned, {5, 6}, q)) out.push_back(r);
  }
  return out;
}

}  // namespace

uint8_t checksum_value(const checksum_rule& r, const std::vector<uint8_t>& frame) {
  return finish(r, raw_sum(r, frame));
}

std::vector<checksum_rule> find_checksums(const std::vector<std::vector<uint8_t>>& frames) {
  if (frames.size() < 3) return {};
  const size_t len = frames.front().size();
  if (len < 2 || len > SEARCH_MAX_BYTES) return {};
  for (const std::vector<uint8_t>& f : frames)
    if (f.size() != len) return {};
  // Enough different frames that a rule cannot hold by chance on a handful of them.
  std::set<std::vector<uint8_t>> distinct(frames.begin(), frames.end());
  if (distinct.size() < 4) return {};
  const std::vector<bool> vary = varying_nibbles(frames);
  // First every target that some rule explains, then again with each rule kept from reading
  // the targets after it, until the set of targets holds still (a target whose every rule
  // read a later one is no longer a target, which frees the rules before it).
  std::vector<bool> targets(len, false);
  std::vector<checksum_rule> out = search_targets(frames, vary, std::vector<bool>(len, false));
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<bool> now(len, false);
    for (const checksum_rule& r : out) now[r.target_byte()] = true;
    if (pass > 0 && now == targets) break;
    targets = now;
    out = search_targets(frames, vary, targets);
  }
  // Whatever still reads a later rule's target is dropped.
  std::vector<checksum_rule> kept;
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<bool> banned(len, false);
    for (size_t j = i + 1; j < out.size(); ++j) banned[out[j].target_byte()] = true;
    if (!reads_any(out[i], banned)) kept.push_back(out[i]);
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
