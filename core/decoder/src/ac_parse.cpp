// Status-typed parse driver: directory, defaults, the tag passes, the frame buffer and the solo
// mask; and the release of everything the parse allocated.
#include <cstring>

#include "ac_frame.h"
#include "ac_tags.h"
#include "heap.h"
#include "session.h"

namespace {

// Tag 46 decides whether tags 26 and 33 are read at all, so it is settled before every other tag.
void read_swing_info(dec_session& s) {
  ac_profile& p = *s.ac;
  for (const tag_entry& e : s.tags->tag_table) {
    if (e.tag != AC_TAG_SWING_INFO) continue;
    if (e.len != 0) {
      // An invalid single character leaves type and count at 0; that is not a failure.
      (void)parse_swing_info_tag(p, e);
    } else {
      p.swing_type = 1;
      p.swing_count = 2;
    }
    break;
  }
  p.wind_dir_position = 0;
}

// One tag of the main pass: 0, or 255 when its reader failed.
[[nodiscard]] uint8_t read_main_pass_tag(dec_session& s, const tag_entry& e) {
  ac_profile& p = *s.ac;
  switch (e.tag) {
    case AC_TAG_BOOT_CODE:
      return parse_boot_code_tag(p, e);
    case AC_TAG_ZERO:
    case AC_TAG_ONE:
      return parse_symbol_tag(p, e);
    case AC_TAG_SPARE_NUMBER:
      return parse_spare_number_tag(p, e);
    case AC_TAG_BIT_ORDER:
      return parse_bit_order_tag(p, e);
    case AC_TAG_POWER:
      return parse_fixed_table_tag(e, p.power_table);
    case AC_TAG_DEFAULT_CODE:
      return parse_default_code_tag(p, e);
    case AC_TAG_TEMP:
      return parse_temp_tag(e, p.temp_table, 2);
    case AC_TAG_MODE:
      return parse_fixed_table_tag(e, p.mode_table);
    case AC_TAG_WIND_SPEED:
      return parse_fixed_table_tag(e, p.wind_speed_table);
    case AC_TAG_SWING:
      return p.swing_type == 1 ? parse_swing_table_tag(p, e, p.swing_table) : DEC_OK;
    case AC_TAG_SWING_BITS:
      return p.swing_type == 1 ? parse_swing_table_tag(p, e, p.swing_bit_table) : DEC_OK;
    case AC_TAG_CHECKSUM:
      return parse_checksum_tag(p, e);
    case AC_TAG_SOLO_FUNCTION:
      if (parse_solo_tag(s, e) != DEC_OK) return DEC_FAIL;
      p.solo_mask = 1;  // marker: the mask is built once every tag is read
      return DEC_OK;
    case AC_TAG_FUNCTION_CODE:
      if (parse_function_code_tag(s, e, p.function_code_table) != DEC_OK) {
        dec_log(s, "\nfunction code parse error\n");
        return DEC_FAIL;
      }
      return DEC_OK;
    case AC_TAG_TEMP_BITS:
      return parse_temp_tag(e, p.temp_bit_table, 3);
    case AC_TAG_MODE_BITS:
      return parse_fixed_table_tag(e, p.mode_bit_table);
    case AC_TAG_WIND_SPEED_BITS:
      return parse_fixed_table_tag(e, p.wind_speed_bit_table);
    case AC_TAG_FUNCTION_CODE_BITS:
      return parse_function_code_tag(s, e, p.function_code_bit_table);
    case AC_TAG_MODE_LIMIT_0:
    case AC_TAG_MODE_LIMIT_1:
    case AC_TAG_MODE_LIMIT_2:
    case AC_TAG_MODE_LIMIT_3:
    case AC_TAG_MODE_LIMIT_4:
      return parse_mode_limit_tag(p, e, uint8_t(e.tag - AC_TAG_MODE_LIMIT_0));
    case AC_TAG_REPEAT:
      return parse_repeat_tag(p, e);
    case AC_TAG_BIT_NUM:
      return parse_bit_num_tag(s, e);
    default:
      // 4 and 7 come in the last pass, 46 came first.
      return DEC_OK;
  }
}

// The ac_fn ids of tag 28 become one bit each. Only ids that were stored are looked at: at most
// 7, and never more than the value held after its count byte, whatever the count byte claims.
void build_solo_mask(ac_profile& p) {
  const ac_solo_functions& solo = p.solo_functions;
  uint8_t n = solo.count;
  if (n > AC_SOLO_MAX) n = AC_SOLO_MAX;
  const uint8_t ids_held = solo.len > 0 ? uint8_t(solo.len - 1) : uint8_t(0);
  if (n > ids_held) n = ids_held;
  p.solo_mask = 0;
  for (uint8_t f = 1; f <= AC_FN_COUNT; ++f)
    if (byte_in_list(solo.id, f, n)) p.solo_mask = uint8_t(p.solo_mask | (1u << (f - 1)));
}

// The frame buffer: the default code's length and zeroed, and never shorter than
// AC_FRAME_BUFFER_MIN bytes (the checksum windows of a short frame read that far; the bytes past
// the frame stay 0). An empty default code gives no buffer at all (length 0), which is not a
// failure.
[[nodiscard]] bool allocate_frame(dec_session& s) {
  const uint8_t n = s.ac->default_code.len;
  s.ac_frame = nullptr;
  s.ac_frame_len = 0;
  if (n != 0) {
    const uint32_t size = n > AC_FRAME_BUFFER_MIN ? n : AC_FRAME_BUFFER_MIN;
    s.ac_frame = static_cast<uint8_t*>(heap_malloc(size));
    if (s.ac_frame == nullptr) return false;
    std::memset(s.ac_frame, 0, size);
  }
  s.ac_frame_len = n;
  return true;
}

// Frees n lists; one function for every table of the record, not a loop in each place.
[[gnu::noinline]] void free_lists(edit_list* lists, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) edit_list_free(lists[i]);
}

template <uint8_t N>
void free_entries(edit_list (&entries)[N]) {
  free_lists(entries, N);
}

void free_swing_table(ac_swing_table& t) {
  if (t.entry == nullptr) return;
  // The array holds `count` lists: the number it was allocated with.
  free_lists(t.entry, t.count);
  heap_free(t.entry);
  t.entry = nullptr;
}

void free_checksum_table(ac_checksum_table& t) {
  if (t.rules == nullptr) return;
  for (uint32_t i = 0; i < t.count; ++i) {
    checksum_rule& r = t.rules[i];
    if (r.nibbles != nullptr) {
      pool_free(r.nibbles);
      r.nibbles = nullptr;
      r.len = 0;
    }
  }
  heap_free(t.rules);
  t.rules = nullptr;
}

// The most bytes the byte lists of one tag can take: every list is cut from the tag's len / 2
// decoded bytes, except the delta form of a temperature table (its first byte counts the bytes
// after it), which repeats its one segment for each of the AC_TEMP_COUNT temperatures.
[[nodiscard]] size_t list_bytes_of(const tag_entry& e) {
  const size_t decoded = e.len / 2u;
  switch (e.tag) {
    case AC_TAG_TEMP:
    case AC_TAG_TEMP_BITS: {
      if (decoded == 0) return 0;
      uint8_t first = 0;
      hex_to_bytes(e.data, &first, 1);
      return size_t(first) + 1 == decoded ? (decoded - 1) * AC_TEMP_COUNT : decoded;
    }
    case AC_TAG_POWER:
    case AC_TAG_DEFAULT_CODE:
    case AC_TAG_MODE:
    case AC_TAG_WIND_SPEED:
    case AC_TAG_SWING:
    case AC_TAG_SWING_BITS:
    case AC_TAG_CHECKSUM:
    case AC_TAG_FUNCTION_CODE:
    case AC_TAG_MODE_BITS:
    case AC_TAG_WIND_SPEED_BITS:
    case AC_TAG_FUNCTION_CODE_BITS:
      return decoded;
    default:
      return 0;  // read into the record's own members, or into arrays of their own
  }
}

// One block for every byte list the tags can make, counted from the directory: the lists are cut
// from it instead of taking a heap block each. False when the block is refused.
[[nodiscard]] bool make_list_pool(ac_profile& p, const ac_tag_directory& tags) {
  size_t bytes = 0;
  for (const tag_entry& e : tags.tag_table) bytes += list_bytes_of(e);
  p.lists = heap_pool{};
  if (bytes == 0) return true;
  p.lists.base = static_cast<uint8_t*>(heap_malloc(bytes));
  if (p.lists.base == nullptr) return false;
  p.lists.size = bytes;
  return true;
}

// The parse from the directory on, with the record made and the directory in s.tags: every tag
// read into the record, and its frame made.
[[nodiscard]] uint8_t ac_parse_tags(dec_session& s) {
  if (read_tag_directory(s) != DEC_OK) return DEC_FAIL;
  if (compute_tag_lengths(s) != DEC_OK) return DEC_FAIL;
  if (compute_tag_pointers(s) != DEC_OK) return DEC_FAIL;
  print_tag_lengths(s);
  if (!make_list_pool(*s.ac, *s.tags)) return DEC_FAIL;
  const heap_pool_scope lists(&s.ac->lists);

  ac_profile_defaults(*s.ac);  // nothing was written since the zeroing
  read_swing_info(s);

  for (const tag_entry& e : s.tags->tag_table) {
    if (e.len == 0) continue;
    if (read_main_pass_tag(s, e) != DEC_OK) return DEC_FAIL;
  }
  // The delay codes and the end mark come last, after every other tag.
  for (const tag_entry& e : s.tags->tag_table) {
    if (e.len == 0) continue;
    uint8_t result = DEC_OK;
    if (e.tag == AC_TAG_DELAY_CODE) result = parse_delay_code_tag(*s.ac, e);
    if (e.tag == AC_TAG_END_MARK) result = parse_end_mark_tag(*s.ac, e);
    if (result != DEC_OK) return DEC_FAIL;
  }

  if (!allocate_frame(s)) return DEC_FAIL;
  if (s.ac->solo_mask == 1) build_solo_mask(*s.ac);
  return DEC_OK;
}

// The tags read with the directory in this frame, which is gone again before the prepared forms
// are made: an open never holds both on the stack.
[[nodiscard, gnu::noinline]] uint8_t ac_read_tags(dec_session& s) {
  ac_tag_directory directory{};  // filled by the directory steps
  s.tags = &directory;
  const uint8_t result = ac_parse_tags(s);
  s.tags = nullptr;
  return result;
}

// The rest of the parse once the tags are read: the prepared forms, and the binary let go.
[[nodiscard]] uint8_t ac_finish_parse(dec_session& s) {
  if (!ac_prepare(s)) return DEC_FAIL;

  // Every value has been copied into the record: the binary's bytes are no longer needed. A view
  // onto the decoder's own copy would dangle once the copy is freed, so it is cleared with it.
  if (s.owned.data != nullptr && s.ac_binary.content == s.owned.data) s.ac_binary = binary_view{};
  release_binary(s);
  dec_log(s, "AC parse done\n");
  return DEC_OK;
}

}  // namespace

uint8_t ac_parse(dec_session& s) {
  // The record is about to be zeroed; whatever an earlier parse left in it is freed first, so
  // that a parse over a loaded record cannot leak (the session already releases before each
  // open, and releasing an empty record does nothing).
  ac_release(s);
  const bool fresh = s.ac == nullptr;  // a new record comes zeroed
  if (ac_record(s) == nullptr) return DEC_FAIL;
  if (!fresh) *s.ac = ac_profile{};
  if (ac_read_tags(s) != DEC_OK) return DEC_FAIL;
  return ac_finish_parse(s);
}

void ac_release_prepared(ac_profile& p) {
  heap_free(p.edit_plan.op);
  p.edit_plan = ac_prepared_edits{};
  heap_free(p.layout_plan.nibbles);
  p.layout_plan = ac_layout_plan{};
  heap_free(p.checksum_plan.masks);
  p.checksum_plan = ac_prepared_checksums{};
}

uint8_t ac_release(dec_session& s) {
  heap_free(s.ac_frame);
  s.ac_frame = nullptr;
  s.ac_frame_len = 0;
  if (s.ac == nullptr) return DEC_OK;
  ac_profile& p = *s.ac;
  const heap_pool_scope lists(&p.lists);

  edit_list_free(p.default_code);
  heap_free(p.delay_codes);
  p.delay_codes = nullptr;
  p.delay_code_count = 0;
  free_entries(p.power_table.entry);
  free_entries(p.temp_table.entry);
  free_entries(p.temp_bit_table.entry);
  free_entries(p.mode_table.entry);
  free_entries(p.mode_bit_table.entry);
  free_entries(p.wind_speed_table.entry);
  free_entries(p.wind_speed_bit_table.entry);
  free_entries(p.function_code_table.code);
  free_entries(p.function_code_bit_table.code);
  free_swing_table(p.swing_table);
  free_swing_table(p.swing_bit_table);
  free_checksum_table(p.checksum_table);
  // Every list cut from the pool is let go above: its block goes last.
  heap_free(p.lists.base);
  p.lists = heap_pool{};
  // The prepared forms describe the record just freed.
  ac_release_prepared(p);
  return DEC_OK;
}
