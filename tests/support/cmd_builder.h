// Builds command-typed binaries for tests, field by field, so that offsets can be checked by eye.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct cmd_item {
  uint8_t bit_count, bit_direction, invert, index;
};

struct cmd_binary_builder {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(20, 0);  // header: never read

  cmd_binary_builder& counts(std::initializer_list<uint8_t> c) {
    bytes.insert(bytes.end(), c);
    return *this;
  }
  cmd_binary_builder& cycle(uint8_t order, uint16_t mark, uint16_t space) {
    bytes.insert(bytes.end(), {order, uint8_t(mark), uint8_t(mark >> 8), uint8_t(space),
                               uint8_t(space >> 8)});
    return *this;
  }
  cmd_binary_builder& items(std::initializer_list<cmd_item> list) {
    bytes.push_back(uint8_t(list.size()));
    for (const cmd_item& i : list)
      bytes.insert(bytes.end(), {i.bit_count, i.bit_direction, i.invert, i.index});
    return *this;
  }
  cmd_binary_builder& magic(const std::string& m = "irda") {
    bytes.insert(bytes.end(), m.begin(), m.end());
    return *this;
  }
  // row_width, then the rows back to back (rows.size() should be a multiple of width).
  cmd_binary_builder& rows(uint8_t width, std::initializer_list<uint8_t> data) {
    bytes.push_back(width);
    bytes.insert(bytes.end(), data);
    return *this;
  }
  cmd_binary_builder& raw(std::initializer_list<uint8_t> data) {
    bytes.insert(bytes.end(), data);
    return *this;
  }
  std::vector<uint8_t> build() const { return bytes; }
};
