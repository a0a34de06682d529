// Builds status-typed (air-conditioner) binaries for tests: tag id to value text, offsets computed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ac_profile.h"

// Hex text written in byte groups for reading ("02 00 A5"); the tag holds it without blanks.
inline std::string hex_groups(const std::string& groups) {
  std::string out;
  for (char c : groups)
    if (c != ' ') out += c;
  return out;
}

struct ac_binary_builder {
  std::map<uint16_t, std::string> tags;  // tag id -> value text
  uint8_t count = AC_TAG_COUNT;          // the first byte; 29 for a well-formed binary

  ac_binary_builder& tag(uint16_t id, std::string value) {
    tags[id] = std::move(value);
    return *this;
  }
  ac_binary_builder& tag_count(uint8_t c) {
    count = c;
    return *this;
  }
  // The container: count, 29 offsets in directory order (0xFFFF for absent tags), the values
  // back to back in directory order.
  std::vector<uint8_t> build() const {
    std::vector<uint8_t> out(TAG_AREA_START, 0);
    out[0] = count;
    std::string area;
    for (uint8_t i = 0; i < AC_TAG_COUNT; ++i) {
      auto it = tags.find(AC_TAG_ORDER[i]);
      uint16_t offset = TAG_ABSENT;
      if (it != tags.end()) {
        offset = uint16_t(area.size());
        area += it->second;
      }
      out[1 + 2 * i] = uint8_t(offset & 0xFF);
      out[2 + 2 * i] = uint8_t(offset >> 8);
    }
    out.insert(out.end(), area.begin(), area.end());
    return out;
  }
};

// Sets raw directory offsets (for malformed containers); value bytes follow the directory.
inline std::vector<uint8_t> ac_raw_container(const std::vector<uint16_t>& offsets,
                                             const std::string& area, uint8_t count = 29) {
  std::vector<uint8_t> out(TAG_AREA_START, 0xFF);
  out[0] = count;
  for (size_t i = 0; i < offsets.size() && i < AC_TAG_COUNT; ++i) {
    out[1 + 2 * i] = uint8_t(offsets[i] & 0xFF);
    out[2 + 2 * i] = uint8_t(offsets[i] >> 8);
  }
  out.insert(out.end(), area.begin(), area.end());
  return out;
}

// The 91-byte binary of the whole key press: a 2-byte default code 0x00, 0x5A, bits 500,500 (0)
// and 500,900 (1); power entry 0 writes 0xA5 into byte 0 and entry 1 writes 0xA4. Key 0 with
// power 0 sends 0xA5, 0x5A.
inline ac_binary_builder ac_base() {
  return ac_binary_builder()
      .tag(AC_TAG_ZERO, "500,500")
      .tag(AC_TAG_ONE, "500,900")
      .tag(AC_TAG_POWER, "0200A50200A4")
      .tag(AC_TAG_DEFAULT_CODE, "02005A");
}
