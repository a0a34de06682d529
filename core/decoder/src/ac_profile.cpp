// The air-conditioner record: its parse defaults and the release of one edit list.
#include "ac_tags.h"
#include "heap.h"
#include "session.h"

// Everything zero (no array is freed here: the record must hold no owned array when it is
// reset), then the values a binary starts from before its tags are read: bytes go most
// significant bit first, the end mark is sent, the sequence is sent once, and every mode is
// usable with nothing fixed or banned. The swing defaults depend on tag 46 and are written by
// the parse driver.
void ac_profile_reset(ac_profile& p) {
  p = ac_profile{};
  ac_profile_defaults(p);
}

void ac_profile_defaults(ac_profile& p) {
  p.bit_order = 0;
  p.skip_end_mark = 0;
  p.repeat_count = 1;
  for (mode_limit& m : p.mode_limits) m.enabled = 1;
}

void edit_list_free(edit_list& l) {
  if (l.data != nullptr) {  // most lists of a record are empty: skip the call for them
    pool_free(l.data);
    l.data = nullptr;
  }
  l.len = 0;
}
