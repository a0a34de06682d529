// Recognition of command-typed binaries: which key codes (and which toggle phase) send a frame.
//
// Every key code of the category is encoded by the binary's own encoder, in both toggle phases
// when symbol 5 is the toggle symbol, on a copy of the session, so that the loaded binary keeps
// its state. Each frame of the capture is then compared duration by duration with each of these
// sequences. A sequence's trailing space is the gap after it and is not compared, so key codes
// that differ only there are the same press. A frame may hold the sequence several times in a
// row, one space apart (the binary's repeats), and after it the sequence's last frame again and
// again (a held button), and must hold nothing else; it may end early: a frame that agrees with
// a sequence as far as it goes but stops before its end is cut.
//
// The encoded sequences are kept in a fixed pool on the stack; sequences that do not fit are
// encoded again when needed. The work is a constant per key code for the encoding, then per
// frame proportional to the frame's length times the number of key codes.
#include <cstring>

#include "press.h"
#include "recognize.h"

namespace {

constexpr uint32_t MAX_CANDIDATES = 2 * TOLVANE_RECOGNIZE_MAX_KEYS;
constexpr uint32_t POOL_ROOM = 16384;  // durations kept without encoding again
constexpr uint16_t TAIL_UNKNOWN = 0xFFFF;

struct candidate {
  uint8_t key;
  uint8_t phase;
  uint16_t length;  // durations compared (the trailing space left out)
  uint16_t trailing_space;
  uint16_t first;   // the first duration: frames that cannot start so are passed over
  uint16_t tail;    // where its last frame starts (last_frame_at), TAIL_UNKNOWN until needed
  int32_t pool_at;  // first duration in the pool, or -1 when it is encoded again on demand
};

// The fits of one frame's durations already worked out: the key codes' sequences mostly share
// their lead-in and address, so the next sequence compares the same duration with the same
// value. A tag holds the frame's generation and the sequence's duration.
struct fit_cache {
  static constexpr uint32_t ROOM = 1024;
  uint32_t generation;
  uint32_t tag[ROOM];
  duration_fit fit[ROOM];
};

struct cmd_candidates {
  dec_session scratch;    // the encoder runs on this copy
  cmd_state scratch_cmd;  // and on this copy of the loaded state, which it changes
  fit_cache fits;
  candidate c[MAX_CANDIDATES];
  uint32_t count;
  uint16_t pool[POOL_ROOM];
  uint32_t pool_used;
  uint16_t buffer[IR_TIME_CAPACITY];
  uint16_t other[IR_TIME_CAPACITY];  // a second sequence encoded again, for comparing two
};

// Encodes key in phase into buffer; the number of durations.
uint16_t encode(cmd_candidates& cs, uint8_t key, uint8_t phase) {
  cs.scratch.cmd->toggle = phase;
  return cmd_encode_frame(cs.scratch, key, cs.buffer);
}

// The durations of candidate i (in the pool, or encoded again into the buffer).
const uint16_t* durations_of(cmd_candidates& cs, const candidate& k) {
  if (k.pool_at >= 0) return cs.pool + k.pool_at;
  (void)encode(cs, k.key, k.phase);
  return cs.buffer;
}

struct frame_fit {
  frame_verdict verdict;
  uint32_t deviation;  // the largest
  uint64_t total;      // the sum of all: the closest sequence has the smallest
  uint32_t copies;     // whole copies in the frame: of the sequence, or of its last frame
  uint32_t covered;    // durations of the frame in those copies (the rest: a repeat cut short)
};

// Whether two candidates send the same durations on air: a trailing space is the gap after the
// press and no part of it.
bool same_sequence(cmd_candidates& cs, const candidate& a, const candidate& b) {
  if (a.length != b.length) return false;
  const uint16_t* pa = durations_of(cs, a);
  if (pa == cs.buffer) {
    std::memcpy(cs.other, cs.buffer, a.length * sizeof(uint16_t));
    pa = cs.other;
  }
  const uint16_t* pb = durations_of(cs, b);
  return std::memcmp(pa, pb, a.length * sizeof(uint16_t)) == 0;
}

// How far a run of a sequence agrees with a frame from a given duration on: to its end, to the
// end of the frame (or to a last mark cut short), or not.
enum run_end : uint8_t { RUN_WHOLE, RUN_CUT, RUN_MISMATCH };
struct run_fit {
  run_end end;
  uint32_t next;  // the frame duration after the run, or the one where it stopped
  uint32_t deviation;
  uint64_t total;
};

// Compares f[i..n) with e[from..len), through the cache of fits.
[[gnu::always_inline]] inline run_fit compare_run(const match_rules& r, fit_cache& c,
                                                  const uint32_t* f, uint32_t n, uint32_t i,
                                                  const uint16_t* e, uint32_t from, uint32_t len) {
  run_fit out{RUN_WHOLE, i, 0, 0};
  const uint32_t want = len - from;
  const uint32_t run = want < n - i ? want : n - i;  // durations of the run in the frame
  const uint16_t* x = e + from;
  for (uint32_t j = 0; j < run; ++j, ++i) {
    const uint32_t tag = (c.generation << 16) | x[j];
    duration_fit fit;
    if (i < fit_cache::ROOM && c.tag[i] == tag) {
      fit = c.fit[i];
    } else {
      fit = fit_captured(r, f[i], i, expected_us(r, x[j]));
      if (i < fit_cache::ROOM) {
        c.tag[i] = tag;
        c.fit[i] = fit;
      }
    }
    if (!fit.ok) {
      // A last mark cut short still says the frame is cut.
      const bool cut_short = i + 1 == n && i % 2 == 0 && corrected_us(r, f[i], i) > 0 &&
                             uint64_t(corrected_us(r, f[i], i)) < expected_us(r, x[j]);
      out.end = cut_short ? RUN_CUT : RUN_MISMATCH;
      out.next = i;
      return out;
    }
    if (fit.deviation > out.deviation) out.deviation = fit.deviation;
    out.total += fit.deviation;
  }
  if (run < want) out.end = RUN_CUT;  // the frame ends inside the run
  out.next = i;
  return out;
}

void add_run(frame_fit& out, const run_fit& run) {
  if (run.deviation > out.deviation) out.deviation = run.deviation;
  out.total += run.total;
}

// Whether a captured space may come before a copy that the sequence puts `want` after: it fits,
// or it is longer (the gap after a press has no upper bound).
bool space_before(const match_rules& r, uint32_t captured, uint32_t i, uint16_t want) {
  if (want == 0) return true;
  const int64_t gap = corrected_us(r, captured, i);
  const uint64_t w = expected_us(r, want);
  return fit_duration(r, gap, w).ok || gap >= int64_t(w);
}

// Where the last frame of a sequence starts: after its last gap, a space longer than every mark
// of the sequence and at least half its longest space (so a lead-in's space after a longer mark
// is no gap). 0 when the sequence is one frame. Worked out only for a frame that goes on after a
// whole copy, which most captures' frames do not.
uint32_t last_frame_at(const uint16_t* e, uint32_t len) {
  uint32_t longest_mark = 0;
  uint32_t longest_space = 0;
  for (uint32_t i = 0; i < len; ++i) {
    uint32_t& m = i % 2 == 0 ? longest_mark : longest_space;
    if (e[i] > m) m = e[i];
  }
  uint32_t at = 0;
  for (uint32_t i = 1; i + 1 < len; i += 2)
    if (e[i] > longest_mark && 2 * uint32_t(e[i]) >= longest_space) at = i + 1;
  return at;
}

// Compares frame f[0..n) with the sequence e[0..len): the whole sequence, then more copies one
// space apart, each the whole sequence again (after a space at least as long as the sequence's
// trailing space) or, when the sequence ends with a frame of its own (from tail on, 0 when it
// has none; TAIL_UNKNOWN until it is needed), that last frame again after a gap like the one
// before it: a remote repeats the last frame of a press while its button is held. A match
// accounts for every duration of the frame: copies followed by anything else are no match (the
// sequence is then only the start of a longer press), but a last copy that agrees as far as it
// goes and stops early is a repeat cut short.
frame_fit compare(const match_rules& r, fit_cache& c, const uint32_t* f, uint32_t n,
                  const uint16_t* e, uint32_t len, uint16_t trailing, uint16_t& tail) {
  frame_fit out{FRAME_NO_MATCH, 0, 0, 0, 0};
  if (len == 0) return out;
  const run_fit first = compare_run(r, c, f, n, 0, e, 0, len);
  if (first.end != RUN_WHOLE) {
    if (first.end == RUN_CUT && first.next >= CUT_MIN_DURATIONS) out.verdict = FRAME_CUT;
    return out;
  }
  add_run(out, first);
  uint32_t i = first.next;
  while (true) {
    out.copies += 1;
    out.covered = i;
    if (i == n) {
      out.verdict = FRAME_MATCH;
      return out;
    }
    // The space at i, then the next copy.
    if (tail == TAIL_UNKNOWN) tail = uint16_t(last_frame_at(e, len));
    const bool whole_ok = space_before(r, f[i], i, trailing);
    const bool tail_ok = tail != 0 && space_before(r, f[i], i, e[tail - 1]);
    if (!whole_ok && !tail_ok) return out;
    ++i;
    if (i == n) {
      out.verdict = FRAME_MATCH;
      return out;
    }
    run_fit whole{RUN_MISMATCH, i, 0, 0};
    if (whole_ok) {
      whole = compare_run(r, c, f, n, i, e, 0, len);
      if (whole.end == RUN_WHOLE) {
        add_run(out, whole);
        i = whole.next;
        continue;
      }
    }
    run_fit last{RUN_MISMATCH, i, 0, 0};
    if (tail_ok) {
      last = compare_run(r, c, f, n, i, e, tail, len);
      if (last.end == RUN_WHOLE) {
        add_run(out, last);
        i = last.next;
        continue;
      }
    }
    if (whole.end == RUN_CUT || last.end == RUN_CUT) {
      add_run(out, whole.end == RUN_CUT ? whole : last);
      out.verdict = FRAME_MATCH;
    }
    return out;
  }
}

}  // namespace

void recognize_cmd(const dec_session& s, const uint32_t* d, uint32_t count, match_rules rules,
                   tolvane_recognition& out) {
  const cmd_state& c = *s.cmd;
  if (c.cycle_counts == nullptr) return;
  const int32_t category = s.remote_category;
  const uint32_t keys =
      category > 0 && category < REMOTE_CATEGORY_COUNT ? uint32_t(KEY_CODE_MAX[category]) : 0;
  const bool toggles = c.cycle_counts[CMD_SYMBOL_TOGGLE] == 2;
  const uint8_t phases = toggles ? 2 : 1;

  static_assert(sizeof(cmd_candidates) < 72 * 1024, "kept on the stack");
  cmd_candidates cs;
  cs.scratch = s;
  cs.scratch_cmd = c;
  cs.scratch.cmd = &cs.scratch_cmd;
  cs.scratch.diag = DIAG_SILENT;
  cs.count = 0;
  cs.pool_used = 0;
  cs.fits.generation = 0;

  // Encode every key code in every phase once: the durations to compare, the marks the binary
  // sends and the longest space inside a press.
  mark_set marks{};
  uint32_t longest_space = 0;
  for (uint32_t k = 0; k < keys && k < TOLVANE_RECOGNIZE_MAX_KEYS; ++k) {
    for (uint8_t p = 0; p < phases; ++p) {
      const uint16_t n = encode(cs, uint8_t(k), p);
      candidate& cand = cs.c[cs.count++];
      cand.key = uint8_t(k);
      cand.phase = p;
      cand.length = n % 2 == 0 && n != 0 ? uint16_t(n - 1) : n;
      cand.trailing_space = n % 2 == 0 && n != 0 ? cs.buffer[n - 1] : 0;
      cand.first = n != 0 ? cs.buffer[0] : 0;
      cand.tail = TAIL_UNKNOWN;
      cand.pool_at = -1;
      if (cand.length <= POOL_ROOM - cs.pool_used) {
        cand.pool_at = int32_t(cs.pool_used);
        std::memcpy(cs.pool + cs.pool_used, cs.buffer, cand.length * sizeof(uint16_t));
        cs.pool_used += cand.length;
      }
      for (uint32_t i = 0; i < cand.length; ++i) {
        if (i % 2 == 0) {
          marks.add(cs.buffer[i]);
        } else if (cs.buffer[i] > longest_space) {
          longest_space = cs.buffer[i];
        }
      }
    }
  }
  if (cs.count == 0) return;

  frame_cursor cursor{d, count, 0, longest_match_us(rules, longest_space)};
  uint32_t start = 0;
  uint32_t end = 0;
  bool last_was_match = false;
  while (next_frame(cursor, start, end)) {
    const uint32_t index = out.frames++;
    // The mark excess of this frame alone: a capture may hold presses of several remotes, or
    // of one receiver whose excess drifts.
    rules.excess_us = estimate_mark_excess(rules, marks, d + start, end - start);
    if (index == 0) out.mark_excess_us = rules.excess_us;
    // A new generation of tags: none of them 0, so a cleared tag is no fit.
    if (++cs.fits.generation > 0xFFFFu || index == 0) {
      std::memset(cs.fits.tag, 0, sizeof(cs.fits.tag));
      cs.fits.generation = 1;
    }
    // The closest sequence among those within tolerance, then every key code and phase that
    // sends exactly it: symbols closer together than the tolerance are told apart by distance.
    bool cut = false;
    bool fits[MAX_CANDIDATES] = {};
    int32_t best = -1;
    frame_fit best_fit{FRAME_NO_MATCH, 0, 0, 0, 0};
    for (uint32_t i = 0; i < cs.count; ++i) {
      candidate& cand = cs.c[i];
      // A frame whose first mark is not this sequence's is neither it nor a cut copy of it.
      if (cand.length == 0 || !fit_captured(rules, d[start], 0, expected_us(rules, cand.first)).ok)
        continue;
      const frame_fit fit = compare(rules, cs.fits, d + start, end - start, durations_of(cs, cand),
                                    cand.length, cand.trailing_space, cand.tail);
      if (fit.verdict == FRAME_CUT) cut = true;
      if (fit.verdict != FRAME_MATCH) continue;
      fits[i] = true;
      // As close, the sequence whose whole copies cover more of the frame, then the one that
      // covers it in fewer copies, explains it better: one press of a key rather than a shorter
      // key's press repeated, or repeated and cut.
      const bool closer = best < 0 || fit.total < best_fit.total;
      const bool as_close = best >= 0 && fit.total == best_fit.total;
      if (closer ||
          (as_close && (fit.covered > best_fit.covered ||
                        (fit.covered == best_fit.covered && fit.copies < best_fit.copies)))) {
        best = int32_t(i);
        best_fit = fit;
      }
    }
    uint32_t matched[2] = {0, 0};  // key bits per phase
    const uint32_t deviation = best_fit.deviation;
    if (best >= 0) {
      const candidate b = cs.c[best];
      for (uint32_t i = 0; i < cs.count; ++i)
        if (int32_t(i) == best || (fits[i] && same_sequence(cs, cs.c[i], b)))
          matched[cs.c[i].phase] |= 1u << cs.c[i].key;
    }
    frame_result fr{};
    const uint32_t all = matched[0] | matched[1];
    fr.verdict = all != 0 ? FRAME_MATCH : cut ? FRAME_CUT : FRAME_NO_MATCH;
    if (all != 0) {
      tolvane_match& m = fr.match;
      std::memset(&m, TOLVANE_UNDETERMINED, sizeof(m));
      m.unmodelled_bits = 0;
      m.max_deviation_us = deviation;
      m.copies = uint16_t(best_fit.copies < 0xFFFF ? best_fit.copies : 0xFFFF);
      m.key_count = 0;
      for (uint32_t k = 0; k < TOLVANE_RECOGNIZE_MAX_KEYS; ++k)
        if ((all >> k) & 1u) m.keys[m.key_count++] = uint8_t(k);
      for (uint32_t k = m.key_count; k < TOLVANE_RECOGNIZE_MAX_KEYS; ++k) m.keys[k] = 0;
      if (toggles && (matched[0] == 0) != (matched[1] == 0)) m.toggle = matched[0] != 0 ? 0 : 1;
    }
    record_frame(out, fr, index, rules.excess_us, last_was_match);
  }
}
