// Status-typed frame-timing tags: lead-in, bit symbols, delay codes, bit order, end mark,
// repeats and short bytes.
#include <climits>

#include "ac_tags.h"
#include "session.h"

int32_t text_read_number(text_view t) {
  uint32_t i = 0;
  while (i < t.len && (t.data[i] == ' ' || (t.data[i] >= '\t' && t.data[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.len && (t.data[i] == '+' || t.data[i] == '-')) negative = t.data[i++] == '-';
  int64_t value = 0;
  for (; i < t.len && t.data[i] >= '0' && t.data[i] <= '9'; ++i) {
    value = value * 10 + (t.data[i] - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // saturate below
  }
  if (negative) return value >= int64_t(INT32_MAX) + 1 ? INT32_MIN : int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// TODO(timing tags): the readers of tags 1 to 7, 47 and 48.
