// The tolvane tool: LIRC's frame of a button, and what one press sends.
#include "lirc/lirc_frame.h"

#include <algorithm>

#include "lirc/lirc_import.h"

namespace cli {

namespace lirc {

namespace {

void add_pair(std::vector<frame_part>& parts, const std::string& name, const lircd_pair& p,
              bool space_first = false) {
  if (!p.present()) return;
  frame_part a, b;
  a.name = b.name = name;
  a.mark = !space_first;
  a.duration = space_first ? p.space : p.pulse;
  b.mark = space_first;
  b.duration = space_first ? p.pulse : p.space;
  parts.push_back(a);
  parts.push_back(b);
}
void add_pulse(std::vector<frame_part>& parts, const std::string& name, uint32_t d) {
  if (d == 0) return;
  frame_part a;
  a.name = name;
  a.mark = true;
  a.duration = d;
  parts.push_back(a);
}
void add_bits(std::vector<frame_part>& parts, const lircd_protocol& p, field f, uint32_t n,
              uint32_t& position, uint64_t flip) {
  for (uint32_t i = 0; i < n; ++i, ++position) {
    frame_part b;
    b.is_bit = true;
    b.f = f;
    b.field_bit = p.reverse ? i : n - 1 - i;
    b.toggle = int(position) == p.toggle_position;
    b.doubled = p.doubled(position);
    b.flip = flip;
    parts.push_back(b);
  }
}

}  // namespace

// "repeat 2 header": the name of a part of the press's frame number `frame` (0 = the first).
std::string part_name(uint32_t frame, const char* name) {
  return frame == 0 ? std::string(name) : "repeat " + std::to_string(frame) + " " + name;
}

// The parts of frame number `frame` of a press (0 = the first; the others are repetitions):
// header, plead, pre_data, pre, code, post, post_data, ptrail, foot (a space, then a pulse); or
// in a repetition of a remote with a repeat code, header (with REPEAT_HEADER), plead, repeat and
// ptrail.
std::vector<frame_part> frame_parts(const lircd_protocol& p, uint32_t frame) {
  std::vector<frame_part> parts;
  const bool again = frame > 0;
  if (again && p.repeat.present()) {
    if (p.repeat_header) add_pair(parts, part_name(frame, "header"), p.header);
    add_pulse(parts, part_name(frame, "plead"), p.plead);
    add_pair(parts, part_name(frame, "repeat code"), p.repeat);
    add_pulse(parts, part_name(frame, "ptrail"), p.ptrail);
    return parts;
  }
  uint32_t position = 0;
  if (!(again && p.no_head_rep)) add_pair(parts, part_name(frame, "header"), p.header);
  add_pulse(parts, part_name(frame, "plead"), p.plead);
  add_bits(parts, p, field::pre_data, p.pre_data_bits, position, 0);
  add_pair(parts, part_name(frame, "pre"), p.pre);
  add_bits(parts, p, field::code, p.bits, position, again ? p.repeat_mask : 0);
  add_pair(parts, part_name(frame, "post"), p.post);
  add_bits(parts, p, field::post_data, p.post_data_bits, position, 0);
  add_pulse(parts, part_name(frame, "ptrail"), p.ptrail);
  if (!(again && p.no_foot_rep)) add_pair(parts, part_name(frame, "foot"), p.foot, true);
  return parts;
}

uint64_t field_value(const lircd_protocol& p, field f, uint64_t code) {
  return f == field::pre_data ? p.pre_data : f == field::code ? code : p.post_data;
}
const char* field_name(field f) {
  return f == field::pre_data ? "pre_data" : f == field::code ? "code" : "post_data";
}

// The value a bit part sends for `code` on press `press_number`.
bool bit_value(const lircd_protocol& p, const frame_part& part, uint64_t code,
               uint32_t press_number) {
  if (part.toggle) return press_number % 2 == 0;
  return (((field_value(p, part.f, code) ^ part.flip) >> part.field_bit) & 1) != 0;
}

// A bit as LIRC sends it: (level, duration) twice, both doubled for a double-width bit.
void bit_durations(const lircd_protocol& p, bool one, bool doubled,
                   std::vector<std::pair<bool, uint32_t>>& out) {
  const lircd_pair& b = one ? p.one : p.zero;
  const uint32_t k = doubled ? 2 : 1;
  if (p.biphase && one) {
    out.push_back({false, k * b.space});
    out.push_back({true, k * b.pulse});
  } else {
    out.push_back({true, k * b.pulse});
    out.push_back({false, k * b.space});
  }
}

// One frame as LIRC sends it: durations of one level joined, its leading space dropped (LIRC
// drops it in every frame of a press), its last space kept.
std::vector<uint32_t> frame_durations(const lircd_protocol& p, uint32_t frame, uint64_t code,
                                      uint32_t press_number) {
  std::vector<std::pair<bool, uint32_t>> seq;
  for (const frame_part& part : frame_parts(p, frame)) {
    if (part.is_bit) {
      bit_durations(p, bit_value(p, part, code, press_number), part.doubled, seq);
    } else {
      seq.push_back({part.mark, part.duration});
    }
  }
  std::vector<uint32_t> out;
  bool last_mark = false;
  for (const auto& [mark, d] : seq) {
    if (d == 0) continue;
    if (mark == last_mark) {
      if (!out.empty()) out.back() += d;  // a leading space is not sent
      continue;
    }
    out.push_back(d);
    last_mark = mark;
  }
  return out;
}

}  // namespace lirc

using namespace lirc;

std::vector<uint64_t> lircd_gaps(const lircd_protocol& p, uint64_t code, uint32_t press_number) {
  std::vector<uint64_t> gaps;
  for (uint32_t f = 0; f <= p.min_repeat; ++f) {
    if (f > 0 && p.repeat.present() && p.repeat_gap != 0) {
      gaps.push_back(p.repeat_gap);
      continue;
    }
    if (!p.const_length) {
      gaps.push_back(p.gap);
      continue;
    }
    // CONST_LENGTH: what is left of the gap after the frame (the frame's header left out of it
    // with NO_HEAD_REP); LIRC sends nothing when nothing is left.
    uint64_t sum = 0;
    for (uint32_t d : frame_durations(p, f, code, press_number)) sum += d;
    if (f == 0 && p.no_head_rep)
      sum -= std::min<uint64_t>(sum, uint64_t(p.header.pulse) + p.header.space);
    if (p.gap <= sum) return {};
    gaps.push_back(p.gap - sum);
  }
  return gaps;
}

std::vector<uint32_t> lircd_press(const lircd_protocol& p, uint64_t code, uint32_t press_number) {
  const std::vector<uint64_t> gaps = lircd_gaps(p, code, press_number);
  if (p.const_length && gaps.empty()) return {};
  std::vector<uint32_t> out;
  for (uint32_t f = 0; f <= p.min_repeat; ++f) {
    if (f > 0 && !out.empty()) {
      // The space between two frames, into which the last space of the frame before goes.
      const uint64_t gap = gaps[f - 1];
      if (out.size() % 2 == 0) {
        out.back() = uint32_t(std::min<uint64_t>(out.back() + gap, 0xFFFFFFFFu));
      } else {
        out.push_back(uint32_t(std::min<uint64_t>(gap, 0xFFFFFFFFu)));
      }
    }
    for (uint32_t d : frame_durations(p, f, code, press_number)) out.push_back(d);
  }
  if (!out.empty() && out.size() % 2 == 0) out.pop_back();  // the last space joins the gap
  return out;
}

}  // namespace cli
