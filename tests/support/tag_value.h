// Tag readers' inputs and outputs: a tag's value as the directory would hand it over, and the
// bytes of an edit list a reader filled.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session.h"

// A tag value held in an exact-size heap block, so that a read one past its end is caught by
// the sanitizer build.
struct tag_value {
  std::unique_ptr<char[]> text;
  tag_entry entry;
  tag_value(uint16_t tag, const std::string& value)
      : text(value.empty() ? nullptr : new char[value.size()]) {
    value.copy(text.get(), value.size());
    entry = tag_entry{tag, uint16_t(value.size()), 0, text.get()};
  }
};

// The bytes of an edit list; an empty list must hold no data.
inline std::vector<uint8_t> list_bytes(const edit_list& l) {
  if (l.len == 0) {
    EXPECT_EQ(l.data, nullptr) << "an empty list holds no data";
    return {};
  }
  return std::vector<uint8_t>(l.data, l.data + l.len);
}
