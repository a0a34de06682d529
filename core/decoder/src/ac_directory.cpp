// Status-typed container: the tag directory, the hex-text codec and byte_in_list.
#include "ac_tags.h"
#include "session.h"

void hex_to_bytes(const char* text, uint8_t* out, uint16_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = hex_byte_value(text + 2 * i);
}

uint8_t byte_in_list(const uint8_t* list, uint8_t value, uint8_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == value) return 1;
  return 0;
}

// TODO(directory): read_tag_directory, compute_tag_lengths, compute_tag_pointers,
// print_tag_lengths, hex_counted_bytes.
