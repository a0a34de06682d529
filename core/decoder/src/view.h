// Bounded access to untrusted bytes and text, the bounded duration writer, and named wrap-around.
#pragma once

#include <cstdint>

#include "format.h"
#include "tolvane/tolvane.h"

// ---- Intended wrap-around, spelled out so that a reader sees it is meant ----
[[nodiscard]] constexpr uint8_t wrap_add_u8(uint8_t a, uint8_t b) { return uint8_t(a + b); }
[[nodiscard]] constexpr uint8_t wrap_sub_u8(uint8_t a, uint8_t b) { return uint8_t(a - b); }
[[nodiscard]] constexpr uint8_t wrap_mul_u8(uint8_t a, uint8_t b) { return uint8_t(a * b); }
[[nodiscard]] constexpr uint16_t wrap_add_u16(uint16_t a, uint16_t b) { return uint16_t(a + b); }
[[nodiscard]] constexpr uint16_t wrap_sub_u16(uint16_t a, uint16_t b) { return uint16_t(a - b); }
static_assert(wrap_add_u8(250, 10) == 4);
static_assert(wrap_sub_u16(4, 5) == 0xFFFF);

// ---- A binary and a read position. content is not owned. ----
struct binary_view {
  const uint8_t* content;
  uint16_t length;
  uint16_t cursor;
};

[[nodiscard]] inline uint16_t view_remaining(const binary_view& v) {
  return v.cursor <= v.length ? uint16_t(v.length - v.cursor) : 0;
}
// Moves the cursor to an absolute position inside (or at the end of) the binary.
[[nodiscard]] inline bool view_seek(binary_view& v, uint32_t pos) {
  if (v.content == nullptr || pos > v.length) return false;
  v.cursor = uint16_t(pos);
  return true;
}
[[nodiscard]] inline bool view_read_u8(binary_view& v, uint8_t& out) {
  if (view_remaining(v) < 1) return false;  // cursor stays put
  out = v.content[v.cursor];
  v.cursor = uint16_t(v.cursor + 1);
  return true;
}
[[nodiscard]] inline bool view_read_u16le(binary_view& v, uint16_t& out) {
  if (view_remaining(v) < 2) return false;
  out = uint16_t(v.content[v.cursor] | (v.content[v.cursor + 1] << 8));
  v.cursor = uint16_t(v.cursor + 2);
  return true;
}
// Hands out the next n bytes (n is 32-bit so that 5 * 255 cannot wrap) or nothing.
[[nodiscard]] inline bool view_take(binary_view& v, uint32_t n, const uint8_t*& out) {
  if (n > view_remaining(v)) return false;
  out = v.content + v.cursor;
  v.cursor = uint16_t(v.cursor + n);
  return true;
}

// ---- The caller's ir_time array: writes stop at IR_TIME_CAPACITY ----
struct duration_sink {
  uint16_t* out;
  uint16_t count;
};
[[nodiscard]] inline bool sink_push(duration_sink& s, uint16_t duration) {
  if (s.count >= IR_TIME_CAPACITY) return false;
  s.out[s.count] = duration;
  s.count = uint16_t(s.count + 1);
  return true;
}

// ---- A piece of tag text (text_view, format.h) ----

// The first index of c in t at or after from, or t.len when there is none.
[[nodiscard]] inline uint16_t text_find(text_view t, char c, uint16_t from = 0) {
  for (uint32_t i = from; i < t.len; ++i)
    if (t.data[i] == c) return uint16_t(i);
  return t.len;
}
// Characters [from, to) of t (clamped to t).
[[nodiscard]] inline text_view text_slice(text_view t, uint32_t from, uint32_t to) {
  if (to > t.len) to = t.len;
  if (from > to) from = to;
  return text_view{t.data + from, uint16_t(to - from)};
}
// Number of occurrences of c in t.
[[nodiscard]] inline uint32_t text_count(text_view t, char c) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < t.len; ++i) n += t.data[i] == c;
  return n;
}

// The number reader and the hex codec are in format.h.

// Whether value is among the first n bytes of list.
[[nodiscard]] bool byte_in_list(const uint8_t* list, uint8_t value, uint8_t n);
// Bit v set for every value v below room among the first count bytes of a banned list (never
// past its room): the values that a mode bans.
[[nodiscard]] uint32_t banned_mask(const uint8_t* list, uint8_t room, uint8_t count);
