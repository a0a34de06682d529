// The tolvane tool: finding the checksum rules of learned air-conditioner frames among the rule
// types a status-typed binary has.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace cli {

// A rule as the decoder runs it: type 1 to 8 (sums of bytes, sums of half bytes, listed half
// bytes into a half byte or a byte; even types store the complement), a byte range for 1 to 4
// or the listed half bytes for 5 to 8, the target (a byte for 1 to 4, a half byte for 5 to 8)
// and the addend.
struct checksum_rule {
  uint8_t type = 1;
  uint32_t start = 0, end = 0;
  std::vector<uint32_t> nibbles;
  uint32_t target = 0;
  uint8_t addend = 0;
  uint32_t target_byte() const { return type <= 4 ? target : target / 2; }
};

// The value the rule computes over a frame (before a half-byte target keeps its low 4 bits).
uint8_t checksum_value(const checksum_rule& r, const std::vector<uint8_t>& frame);

// The rules that hold on every frame (all of one length), in the order they must run: for each
// target byte or half byte that varies, the first rule that fits, ranges ending at the target
// tried first. The search is bounded: frames of at most 64 bytes, half-byte rules over runs of
// neighbouring half bytes of frames of at most 32 bytes.
std::vector<checksum_rule> find_checksums(const std::vector<std::vector<uint8_t>>& frames);

// The frame bits (counted from the top bit of byte 0) that the rule writes.
std::vector<uint32_t> checksum_written_bits(const checksum_rule& r);
bool checksum_writes_whole_byte(const checksum_rule& r);

// The rule as a description's checksum member.
nlohmann::ordered_json checksum_json(const checksum_rule& r);

}  // namespace cli
