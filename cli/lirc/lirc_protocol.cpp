// The tolvane tool: the protocol of a LIRC remote, read from its parameters and flags, with
// the refusals of what a binary cannot express and the notes of what it does not carry.
#include <algorithm>
#include <iterator>

#include "lirc/lirc_import.h"
#include "lirc/lirc_text.h"

namespace cli {

using namespace lirc;

namespace {

// Parameters that only a receiver uses: read and ignored without a note.
const char* const RECEIVER_PARAMS[] = {"eps", "aeps", "suppress_repeat", "manual_sort",
                                       "ignore_mask"};

// Flags that concern repeats while a button is held.
const char* const REPEAT_FLAGS[] = {"NO_HEAD_REP", "NO_FOOT_REP", "REPEAT_HEADER"};

// Flags of protocols that are not converted, with the reason.
struct unconverted_flag {
  // The flag is spelled in capitals because the names read from the file pass through upper()
  // before they are compared.
  const char* flag;
  // A clause without a final full stop: the refusal puts "remote NAME: " before it and the stop
  // after it.
  const char* reason;
};
// A match here ends the reading of the remote. A flag in neither this table nor the chain of known
// flags is refused as well, so no flag is dropped silently.
const unconverted_flag UNCONVERTED_FLAGS[] = {
    {"RCMM", "RC-MM (flag RCMM) is not converted"},
    {"XMP", "XMP (flag XMP) is not converted"},
    {"GRUNDIG", "the Grundig encoding (flag GRUNDIG) is not converted"},
    {"BO", "the Bang & Olufsen encoding (flag BO) is not converted"},
    {"SERIAL", "serial remotes (flag SERIAL) are not converted"},
    {"GOLDSTAR", "the Goldstar encoding (flag GOLDSTAR) is not converted"},
    {"SPACE_FIRST", "space-first encoding (flag SPACE_FIRST) is not converted"},
};

// Gives the two numbers as a lircd.conf line has them, pulse first, for example "9000 0".
std::string pair_text(const lircd_pair& p) {
  return std::to_string(p.pulse) + " " + std::to_string(p.space);
}

// Reads the values of one parameter, with its checks.
struct param_reader {
  // The reader holds only references, so it must not outlive the remote, the parameter and the
  // caller's error string. It is built by listing these in order, so the order of the fields
  // matters.
  const lircd_remote& remote;
  const lircd_param& p;
  std::string& error;

  // Always returns false, so that a check can return it directly and the caller needs only the
  // boolean. The sentence names the remote and the parameter's line.
  bool fail(const std::string& what) {
    error = "remote " + remote.name + ": " + line_prefix(p.line) + what;
    return false;
  }
  // Must pass before u64 or u32 is called, as those index the values without checking the range.
  bool count(size_t min, size_t max) {
    if (p.values.size() >= min && p.values.size() <= max) return true;
    // For gap, count(1, 2) gives "gap takes 1 or 2 values."; for bits, count(1, 1) gives "bits
    // takes 1 value."
    const std::string n =
        min == max ? std::to_string(min) : std::to_string(min) + " or " + std::to_string(max);
    return fail(p.name + " takes " + n + (max == 1 ? " value." : " values."));
  }
  bool u64(size_t i, uint64_t& out) {
    if (parse_lircd_number(p.values[i], out)) return true;
    return fail(p.name + ": '" + p.values[i] + "' is not a number.");
  }
  // Reads through 64 bits so that a number beyond 32 bits is refused instead of wrapped:
  // 4294967296 would otherwise become 0, which here often means "not given".
  bool u32(size_t i, uint32_t& out) {
    uint64_t v = 0;
    if (!u64(i, v)) return false;
    if (v > 0xFFFFFFFFu) return fail(p.name + ": " + p.values[i] + " is too large.");
    out = uint32_t(v);
    return true;
  }
  // The order of the && matters: with a wrong number of values the index 0 is never touched, and
  // the error stays the one that count wrote.
  bool one_u32(uint32_t& out) { return count(1, 1) && u32(0, out); }
  bool one_u64(uint64_t& out) { return count(1, 1) && u64(0, out); }
  // When the space fails, the pulse may already be written. That does no harm, since the reader
  // fills locals that are given up on failure.
  bool pair(lircd_pair& out) { return count(2, 2) && u32(0, out.pulse) && u32(1, out.space); }
};

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 1100 becomes 1000,
// then 0, which counts 2. Zero gives 0.
int popcount64(uint64_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

// Works in two passes. The loop only collects values, because parameters may come in any order;
// the checks that combine them follow, and the notes are made last, from values that have passed.
// The first refusal wins, so the order of the checks decides which sentence a remote with several
// obstacles gets.
bool read_lircd_protocol(const lircd_remote& remote, lircd_protocol& out, std::string& error) {
  const std::string who = "remote " + remote.name + ": ";
  // Filled instead of out, so that a refusal leaves the caller's protocol untouched.
  lircd_protocol p;
  std::vector<std::string> flags;
  // Tell whether the parameters were there at all, since a missing pair and a pair of 0 0 look
  // alike in p.
  bool has_one = false, has_zero = false;
  // In these numbers 0 stands for "not given". They stay outside p until flags, bit counts and the
  // other parameters they depend on are known.
  uint32_t min_repeat = 0, min_code_repeat = 0, toggle_bit = 0;
  uint64_t toggle_bit_mask = 0, toggle_mask = 0, repeat_mask = 0, rc6_mask = 0;
  lircd_pair repeat, two, three;
  uint32_t repeat_gap = 0;
  // has_frequency only chooses the wording of the carrier note; the default value itself is
  // already in p.
  bool has_frequency = false, const_length = false, serial = false;
  std::string driver;
  // Kept by name for the notes, which are needed only when the press has no repetitions.
  std::vector<std::string> repeat_flags;

  for (const lircd_param& param : remote.params) {
    param_reader r{remote, param, error};
    const std::string& n = param.name;
    bool ok = true;
    // Passed over before any value is looked at, so even a malformed value in one of these is no
    // reason to refuse the remote.
    if (n == "name" || std::find(std::begin(RECEIVER_PARAMS), std::end(RECEIVER_PARAMS), n) !=
                           std::end(RECEIVER_PARAMS)) {
      continue;
    } else if (n == "flags") {
      if (param.values.empty()) return r.fail("flags takes at least 1 value.");
      std::string all;
      // The values are joined without blanks, so "RC5 | CONST_LENGTH" and "RC5|CONST_LENGTH" read
      // the same. Two flags without a bar between them run into one name, which is then refused as
      // unknown.
      for (const std::string& v : param.values) all += v;
      std::string f;
      // The added bar closes the last flag, which would otherwise stay in f. "RC5|CONST_LENGTH|"
      // yields two flags; the empty pieces between doubled bars are skipped.
      for (char c : all + "|") {
        if (c == '|') {
          if (!f.empty()) flags.push_back(upper(f));
          f.clear();
        } else {
          f += c;
        }
      }
    } else if (n == "bits") {
      ok = r.one_u32(p.bits);
    } else if (n == "pre_data_bits") {
      ok = r.one_u32(p.pre_data_bits);
    } else if (n == "post_data_bits") {
      ok = r.one_u32(p.post_data_bits);
    } else if (n == "pre_data") {
      ok = r.one_u64(p.pre_data);
    } else if (n == "post_data") {
      ok = r.one_u64(p.post_data);
    } else if (n == "header") {
      ok = r.pair(p.header);
    } else if (n == "one") {
      ok = r.pair(p.one);
      has_one = true;
    } else if (n == "zero") {
      ok = r.pair(p.zero);
      has_zero = true;
    } else if (n == "pre") {
      ok = r.pair(p.pre);
    } else if (n == "post") {
      ok = r.pair(p.post);
    } else if (n == "foot") {
      ok = r.pair(p.foot);
    } else if (n == "repeat") {
      ok = r.pair(repeat);
    } else if (n == "two") {
      ok = r.pair(two);
    } else if (n == "three") {
      ok = r.pair(three);
    } else if (n == "plead") {
      ok = r.one_u32(p.plead);
    } else if (n == "ptrail") {
      ok = r.one_u32(p.ptrail);
    } else if (n == "gap") {
      // With two values LIRC waits the shorter one.
      uint64_t second = 0;
      // A second value of 0 is ignored and a larger one changes nothing: "108000 40000" gives
      // 40000, "40000 108000" stays 40000.
      ok = r.count(1, 2) && r.u64(0, p.gap) && (param.values.size() < 2 || r.u64(1, second));
      if (ok && second != 0 && second < p.gap) p.gap = second;
    } else if (n == "repeat_gap") {
      ok = r.one_u32(repeat_gap);
    } else if (n == "min_repeat") {
      ok = r.one_u32(min_repeat);
    } else if (n == "min_code_repeat") {
      ok = r.one_u32(min_code_repeat);
    } else if (n == "toggle_bit" || n == "repeat_bit") {  // repeat_bit: the older name
      // Both names write the same variable, so the later line wins when a remote has both.
      ok = r.one_u32(toggle_bit);
    } else if (n == "toggle_bit_mask") {
      ok = r.one_u64(toggle_bit_mask);
    } else if (n == "toggle_mask") {
      ok = r.one_u64(toggle_mask);
    } else if (n == "repeat_mask") {
      ok = r.one_u64(repeat_mask);
    } else if (n == "rc6_mask") {
      ok = r.one_u64(rc6_mask);
    } else if (n == "frequency") {
      ok = r.one_u32(p.frequency);
      has_frequency = true;
    } else if (n == "duty_cycle") {
      ok = r.one_u32(p.duty_cycle);
    } else if (n == "driver") {
      ok = r.count(1, 1);
      if (ok) driver = param.values[0];
    } else if (n == "serial_mode" || n == "baud") {
      // The values are not read; the refusal comes after the loop, behind those for raw codes and
      // flags.
      serial = true;
    } else {
      // Refused rather than skipped, because a parameter not understood here could change what is
      // sent, and the result must be exact.
      return fail_with(error, who + line_prefix(param.line) + ("unknown parameter '" + n + "'."));
    }
    // The reader has already written the error by the time ok is false.
    if (!ok) return false;
  }

  // The kind of remote and its encoding.
  if (remote.raw_codes || std::find(flags.begin(), flags.end(), "RAW_CODES") != flags.end())
    return fail_with(error, who +
                                "its buttons are raw_codes (recorded durations), not codes of a "
                                "protocol; a binary holds one frame layout for all its keys.");
  // rc5 and rc6 are kept apart although both set biphase, because having both is a conflict and
  // because RC6 gives toggle_bit a second meaning below.
  bool space_enc = false, rc5 = false, rc6 = false;
  for (const std::string& f : flags) {
    for (const unconverted_flag& u : UNCONVERTED_FLAGS)
      if (f == u.flag) return fail_with(error, who + u.reason + ".");
    if (f == "SPACE_ENC") {
      space_enc = true;
    } else if (f == "RC5" || f == "SHIFT_ENC") {
      p.biphase = rc5 = true;
    } else if (f == "RC6") {
      p.biphase = rc6 = true;
    } else if (f == "REVERSE") {
      p.reverse = true;
    } else if (f == "CONST_LENGTH") {
      const_length = true;
    } else if (std::find(std::begin(REPEAT_FLAGS), std::end(REPEAT_FLAGS), f) !=
               std::end(REPEAT_FLAGS)) {
      // The name is kept for a note and the matching switch set in p. Which of the two counts
      // depends on min_repeat.
      repeat_flags.push_back(f);
      if (f == "NO_HEAD_REP") p.no_head_rep = true;
      if (f == "NO_FOOT_REP") p.no_foot_rep = true;
      if (f == "REPEAT_HEADER") p.repeat_header = true;
    } else {
      std::string why = who;
      why += "unknown flag '" + f + "'.";
      return fail_with(error, why);
    }
  }
  if (space_enc && p.biphase)
    return fail_with(error,
                     who + "flags SPACE_ENC and " + (rc6 ? "RC6" : "RC5") + " name two encodings.");
  if (rc5 && rc6) return fail_with(error, who + "flags RC5 and RC6 name two encodings.");
  // rc6_mask alone makes LIRC send the remote as RC6 (bi-phase, its bits doubled).
  if (rc6_mask != 0 && space_enc)
    return fail_with(error, who +
                                "flag SPACE_ENC and rc6_mask (RC6's double-width bits) name "
                                "two encodings.");
  // From here on biphase may be set with neither RC5 nor RC6 among the flags. The conflict with
  // SPACE_ENC was therefore checked separately above.
  if (rc6_mask != 0) p.biphase = true;
  p.const_length = const_length;
  if (serial)
    return fail_with(error, who +
                                "it is a serial protocol (serial_mode, baud), not pulses and "
                                "spaces.");
  if (!has_one || !has_zero ||
      (p.one.pulse == 0 && p.one.space == 0 && p.zero.pulse == 0 && p.zero.space == 0))
    return fail_with(error, who +
                                "it has no pulse and space timings (one and zero are 0 0): its "
                                "codes come from a receiver that decodes them itself, not from "
                                "infrared durations.");
  for (const auto& [label, bit] : {std::pair<const char*, const lircd_pair*>{"one", &p.one},
                                   std::pair<const char*, const lircd_pair*>{"zero", &p.zero}}) {
    // A pair such as 500 0 ends here. Everything after this loop may rely on one and zero having
    // four nonzero durations.
    if (!bit->present())
      return fail_with(error, who + label + " " + pair_text(*bit) +
                                  " has a zero duration: a bit sent as a single pulse or space "
                                  "cannot be expressed (a data bit sends a pulse and a space).");
  }
  if (two.pulse != 0 || two.space != 0 || three.pulse != 0 || three.space != 0)
    return fail_with(error, who + "two and three are RC-MM timings; they are not converted.");
  // min_code_repeat says how often the remote sends its whole code before repeat codes. LIRC's
  // encoder sends the repeat code from the first repetition whatever it says; without a repeat
  // code every repetition is the whole code anyway, so it changes nothing as long as min_repeat
  // sends at least that many.
  if (min_code_repeat != 0 && (repeat.present() || min_code_repeat > min_repeat))
    return fail_with(
        error, who + "min_code_repeat " + std::to_string(min_code_repeat) +
                   (repeat.present() ? " (the whole code sent again before the repeat code) "
                                     : " above min_repeat " + std::to_string(min_repeat) + " ") +
                   "is not converted: LIRC's encoder does not send it, so what a "
                   "press sends is not defined.");
  if (min_repeat != 0 && p.gap == 0)
    return fail_with(error, who + "min_repeat " + std::to_string(min_repeat) +
                                " without a gap: the repeated frames would run into each other.");
  if (min_repeat > 255)
    return fail_with(error, who + "min_repeat " + std::to_string(min_repeat) +
                                " repeats the frame more often than a binary's 255 frame items "
                                "can.");
  // These are copied even when min_repeat is 0, so a reader of p must look at min_repeat before
  // using repeat, repeat_gap or repeat_mask.
  p.min_repeat = min_repeat;
  p.repeat = repeat;
  p.repeat_gap = repeat_gap;
  p.repeat_mask = repeat_mask;
  if (toggle_mask != 0)
    return fail_with(error, who + "toggle_mask " + hex(toggle_mask) +
                                " (bits that change from press to press) is not converted.");

  // Bits.
  if (p.bits == 0) return fail_with(error, who + "bits is 0: the buttons have no code bits.");
  // Added up in 64 bits, because a 32-bit sum could wrap: 4294967295 and 2 would give 1 and pass.
  // The limit of 64 also keeps the shifts by positions within the frame in range further down.
  if (uint64_t(p.pre_data_bits) + p.bits + p.post_data_bits > 64)
    return fail_with(error,
                     who + "pre_data_bits, bits and post_data_bits add up to " +
                         std::to_string(uint64_t(p.pre_data_bits) + p.bits + p.post_data_bits) +
                         "; a frame holds at most 64 bits.");
  // Excess bits are refused, not cut off: pre_data 0x1FF with 8 bits would lose its top bit and
  // send another frame than the file describes.
  if ((p.pre_data & ~low_mask(p.pre_data_bits)) != 0)
    return fail_with(error, who + "pre_data " + hex(p.pre_data) + " does not fit in " +
                                std::to_string(p.pre_data_bits) + " bits.");
  if ((p.post_data & ~low_mask(p.post_data_bits)) != 0)
    return fail_with(error, who + "post_data " + hex(p.post_data) + " does not fit in " +
                                std::to_string(p.post_data_bits) + " bits.");

  // The toggle bit: toggle_bit counts from 1 at the first bit sent; toggle_bit_mask is a mask
  // over the frame's bits with bit 0 the last one sent.
  const uint32_t total = p.total_bits();
  // Both ways of naming the toggle bit are brought to one form, a mask with a single bit set; 0
  // means there is none.
  uint64_t toggle = 0;
  if (toggle_bit != 0) {
    if (toggle_bit > total)
      return fail_with(error, who + "toggle_bit " + std::to_string(toggle_bit) +
                                  " lies outside the " + std::to_string(total) +
                                  " bits of the frame.");
    // With 13 bits, toggle_bit 3 becomes 1 << 10, or 0x400. The range check above keeps the shift
    // between 0 and total - 1.
    toggle = uint64_t(1) << (total - toggle_bit);
  }
  if (toggle_bit_mask != 0) {
    if ((toggle_bit_mask & ~low_mask(total)) != 0)
      return fail_with(error, who + "toggle_bit_mask " + hex(toggle_bit_mask) +
                                  " lies outside the " + std::to_string(total) +
                                  " bits of the frame.");
    // p holds one toggle position, so a mask with several bits has no place in it.
    if (popcount64(toggle_bit_mask) > 1)
      return fail_with(error, who + "toggle_bit_mask " + hex(toggle_bit_mask) + " toggles " +
                                  std::to_string(popcount64(toggle_bit_mask)) +
                                  " bits; only a single toggle bit is converted.");
    // Giving both is fine when they agree: in a 13-bit frame, toggle_bit 3 and toggle_bit_mask
    // 0x400 name the same bit.
    if (toggle != 0 && toggle != toggle_bit_mask)
      return fail_with(error, who + "toggle_bit and toggle_bit_mask name different bits.");
    toggle = toggle_bit_mask;
  }
  if (toggle != 0) {
    // Finds the index of the set bit. The loop ends because exactly one bit is set; 0 or two bits
    // would never shift down to 1, which the checks above rule out. For 0x400 of 13 bits, b is 10
    // and the position 13 - 1 - 10 = 2, the third bit sent.
    int b = 0;
    while ((toggle >> b) != 1) ++b;
    p.toggle_position = int(total) - 1 - b;
  }

  // RC6's double-width bits: rc6_mask over the frame's bits (bit 0 the last one sent), or, for
  // flag RC6 without rc6_mask, the bit that toggle_bit names.
  if (rc6_mask == 0 && rc6 && toggle_bit != 0) rc6_mask = uint64_t(1) << (total - toggle_bit);
  // Checked before the loop below, which looks only at bits under total and would silently drop a
  // higher one.
  if ((rc6_mask & ~low_mask(total)) != 0)
    return fail_with(error, who + "rc6_mask " + hex(rc6_mask) + " lies outside the " +
                                std::to_string(total) + " bits of the frame.");
  // Mirrors the mask, since rc6_mask counts from the last bit sent and double_width from the
  // first. With 21 bits, 0x10000 has bit 16 set, which becomes position 21 - 1 - 16 = 4, the fifth
  // bit sent.
  for (uint32_t b = 0; b < total; ++b)
    if ((rc6_mask >> b) & 1) p.double_width |= uint64_t(1) << (total - 1 - b);

  // Durations a binary can hold.
  const struct {
    // The parameter's name as the file spells it, for the refusals and notes.
    const char* name;
    // A copy taken now, so the table has to be built after the pairs in p have their final values.
    lircd_pair value;
  } pairs[] = {{"header", p.header}, {"one", p.one},   {"zero", p.zero},
               {"pre", p.pre},       {"post", p.post}, {"foot", p.foot}};
  // Pairs with a zero duration are passed over, because they are not sent: header 70000 0 is no
  // obstacle and only gets a note below.
  for (const auto& pr : pairs) {
    if (pr.value.present() && (pr.value.pulse > 0xFFFF || pr.value.space > 0xFFFF))
      return fail_with(error, who + pr.name + " " + pair_text(pr.value) +
                                  " has a duration above 65535 µs, the longest a binary holds.");
  }
  // The limit matters only if the press sends the repeat code. Without min_repeat the pair is
  // merely mentioned in a note, whatever its length.
  if (p.min_repeat != 0 && p.repeat.present() &&
      (p.repeat.pulse > 0xFFFF || p.repeat.space > 0xFFFF))
    return fail_with(error, who + "repeat " + pair_text(p.repeat) +
                                " has a duration above 65535 µs, the longest a binary holds.");
  // An absent plead or ptrail is 0 and passes. When both are too long, the sentence names plead.
  if (p.plead > 0xFFFF || p.ptrail > 0xFFFF)
    return fail_with(error, who +
                                (p.plead > 0xFFFF ? "plead " + std::to_string(p.plead)
                                                  : "ptrail " + std::to_string(p.ptrail)) +
                                " is above 65535 µs, the longest a binary holds.");

  // What a binary does not carry over.
  for (const auto& pr : pairs) {
    // Can be true only for header, pre, post and foot, as one and zero were refused above unless
    // both durations are set.
    if (!pr.value.present() && (pr.value.pulse != 0 || pr.value.space != 0))
      p.notes.push_back(std::string(pr.name) + " " + pair_text(pr.value) +
                        " has a zero duration, so LIRC does not send it; neither does the "
                        "binary.");
  }
  p.notes.push_back("The carrier frequency, " + std::to_string(p.frequency) + " Hz" +
                    (has_frequency ? "" : " (LIRC's default)") +
                    ", is not stored in a binary but in its card: send the durations on a " +
                    std::to_string(p.frequency) + " Hz carrier.");
  if (p.duty_cycle != 0)
    p.notes.push_back("The duty cycle, " + std::to_string(p.duty_cycle) +
                      " %, is not stored in a binary but in its card.");
  if (p.min_repeat != 0) {
    // The first frame counts too: min_repeat 2 gives "3 times". The sentence for a repeat code
    // uses min_repeat itself, since there the frame goes out once and only the code is repeated.
    const std::string times = std::to_string(uint64_t(p.min_repeat) + 1);
    p.notes.push_back(repeat.present()
                          ? "Every press sends the frame, then the repeat code " +
                                (p.min_repeat == 1 ? std::string("once")
                                                   : std::to_string(p.min_repeat) + " times") +
                                " (min_repeat " + std::to_string(p.min_repeat) +
                                "), with the spaces between them; the binary holds them all."
                          : "Every press sends the frame " + times + " times (min_repeat " +
                                std::to_string(p.min_repeat) +
                                "), with the spaces between them; the binary holds them all.");
  }
  // Only the gap after the last frame is lost. The spaces between the frames of a press lie inside
  // it and are kept, so the wording changes with min_repeat.
  if (p.gap != 0)
    p.notes.push_back(std::string(p.min_repeat != 0 ? "The gap after the last frame of a press ("
                                                    : "The gap after the frame (") +
                      std::to_string(p.gap) + " µs" +
                      (const_length ? ", with CONST_LENGTH the length of the whole signal" : "") +
                      ") is not stored: a binary holds the frame" + (p.min_repeat != 0 ? "s" : "") +
                      " of one press, which ends on its last pulse.");
  // Added with and without min_repeat, because what follows while the button stays down is outside
  // the press in both cases.
  if (repeat.present())
    p.notes.push_back(
        "While a button is held the remote sends the repeat code (pulse " +
        std::to_string(repeat.pulse) + ", space " + std::to_string(repeat.space) + ")" +
        (p.min_repeat != 0 ? " again and again after the press" : " instead of the frame") +
        "; a binary holds only the " + (p.min_repeat != 0 ? "press" : "frame of a press") + ".");
  // With repetitions in the press these settings shape what it sends and are passed on in p, so
  // calling them lost would be wrong. Without repetitions they concern only a held button.
  if (p.min_repeat == 0) {
    if (repeat_gap != 0)
      p.notes.push_back("repeat_gap " + std::to_string(repeat_gap) +
                        " (the gap between repeats) is not carried over.");
    if (repeat_mask != 0)
      p.notes.push_back("repeat_mask " + hex(repeat_mask) +
                        " (bits inverted in repeats) is not carried over.");
    for (const std::string& f : repeat_flags)
      p.notes.push_back("Flag " + f +
                        " concerns repeats while a button is held; it is not carried "
                        "over.");
  }
  // The position counts from 0 and the sentence from 1: position 2 of 13 bits reads "Bit 3 of the
  // 13 frame bits".
  if (p.toggle_position >= 0)
    p.notes.push_back("Bit " + std::to_string(p.toggle_position + 1) + " of the " +
                      std::to_string(total) +
                      " frame bits toggles: it is 1 on the first press after the binary is "
                      "loaded, 0 on the next, and so on, as LIRC sends it; the toggle symbol 5 "
                      "sends it, whatever the code holds there.");
  if (!driver.empty())
    p.notes.push_back("driver " + driver +
                      " (the LIRC driver the remote needs) is not carried "
                      "over.");
  // The only write to out, made after the last check. Nothing may read p after it, since its notes
  // have been moved away.
  out = std::move(p);
  return true;
}

}  // namespace cli
