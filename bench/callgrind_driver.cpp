// Runs one decoder operation N times for an instruction count under callgrind: only the
// operations themselves are collected (between CALLGRIND_TOGGLE_COLLECT pairs, with callgrind
// started by --collect-atstart=no), so start-up, sample reading and the loop are left out.
//
//   tolvane_callgrind_driver baseline [N]           nothing: the cost of the toggles themselves
//   tolvane_callgrind_driver open [N]               open the AC sample from memory
//   tolvane_callgrind_driver close [N]              close it again
//   tolvane_callgrind_driver ac-key KEY_CODE [N]    one AC key press with the benchmarks' state
//   tolvane_callgrind_driver cmd-key SAMPLE [N]     key code 0 of tv_sub1 or box_sub2
//   tolvane_callgrind_driver floor-ac KEY_CODE [N]  the floor (a memcpy) for that AC key press
//   tolvane_callgrind_driver floor-cmd SAMPLE [N]   the floor (a memcpy) for that command-typed
//   press tolvane_callgrind_driver recognize SAMPLE [N]   recognise a captured press of ac_sample
//   (the
//                                                   mode key), tv_sub1 or box_sub2 (key code 0);
//                                                   D is then the captured durations
//   tolvane_callgrind_driver corpus-key NAME [N]    key code 0 of a binary of bench/corpus
//   tolvane_callgrind_driver floor-corpus NAME [N]  the floor (a memcpy) for that press
//   tolvane_callgrind_driver corpus-open NAME [N]   opening a binary of bench/corpus from memory
//   tolvane_callgrind_driver corpus-recognize NAME [N]  recognise a captured press (key code 0)
//                                                   of a binary of bench/corpus, as recognize
//   tolvane_callgrind_driver memset-4k [N]          the C library's memset of 4 KiB
//   tolvane_callgrind_driver empty-frame [N]        a command-typed press that sends nothing
//
// It prints one line "operations=N durations=D total=T", D being the durations of one operation
// (the mean over the run, for a remote whose toggle changes the frame's length) and T those of
// all N, from which scripts/callgrind.sh computes instructions per operation and per duration,
// after taking off what the baseline run collects (the toggles' own instructions). Outside
// valgrind the toggles do nothing and the program just runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_samples.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT \
  do {                           \
  } while (0)
#endif

namespace {

int usage() {
  (void)std::fprintf(stderr,
                     "usage: tolvane_callgrind_driver baseline|open|close [N]\n"
                     "       tolvane_callgrind_driver ac-key|floor-ac KEY_CODE [N]\n"
                     "       tolvane_callgrind_driver cmd-key|floor-cmd tv_sub1|box_sub2 [N]\n"
                     "       tolvane_callgrind_driver recognize ac_sample|tv_sub1|box_sub2 [N]\n"
                     "       tolvane_callgrind_driver "
                     "corpus-key|floor-corpus|corpus-open|corpus-recognize NAME [N]\n"
                     "       tolvane_callgrind_driver memset-4k|empty-frame [N]\n");
  return 2;
}

int fail(const char* what, const bench::remote_sample& r) {
  (void)std::fprintf(stderr, "tolvane_callgrind_driver: %s: %s\n", what,
                     bench::sample_path(r).c_str());
  return 1;
}

struct session {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<uint8_t> bytes;
  ~session() { tolvane_ctx_free(ctx); }
  [[nodiscard]] bool open(const bench::remote_sample& r) {
    return ctx != nullptr && tolvane_open_binary(ctx, r.remote_category, r.sub_cate, bytes.data(),
                                                 uint16_t(bytes.size())) == 0;
  }
};

// Collects nothing but the two toggles, N times.
int run_baseline(unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::printf("operations=%u durations=0 total=0\n", n);
  return 0;
}

// Opens (and, for close, closes) the AC sample N times; only the named step is collected.
int run_open_close(bool count_open, unsigned n) {
  session s;
  if (!bench::read_sample(bench::AC_SAMPLE, s.bytes)) return fail("cannot read", bench::AC_SAMPLE);
  if (!s.open(bench::AC_SAMPLE)) return fail("does not open", bench::AC_SAMPLE);
  tolvane_close(s.ctx);  // warm-up: page faults and lazy symbol binding are not counted
  unsigned failures = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (count_open) CALLGRIND_TOGGLE_COLLECT;
    failures += s.open(bench::AC_SAMPLE) ? 0 : 1;
    if (count_open) CALLGRIND_TOGGLE_COLLECT;
    if (!count_open) CALLGRIND_TOGGLE_COLLECT;
    tolvane_close(s.ctx);
    if (!count_open) CALLGRIND_TOGGLE_COLLECT;
  }
  if (failures != 0) return fail("an open failed", bench::AC_SAMPLE);
  std::printf("operations=%u durations=0 total=0\n", n);
  return 0;
}

// One binary to press a key on: where it is and how it is opened.
struct target {
  std::string path;
  uint8_t remote_category;
  uint8_t sub_cate;
  const ac_status* status;  // null for command-typed binaries
};

int fail(const char* what, const target& t) {
  (void)std::fprintf(stderr, "tolvane_callgrind_driver: %s: %s\n", what, t.path.c_str());
  return 1;
}

// Decodes N times (or runs the floor loop N times over what those decodes write). The first
// CORPUS_PERIOD presses are recorded as a warm-up; a remote with a toggle then alternates
// between their frames, so press i writes what press i % CORPUS_PERIOD wrote, and the floor of
// press i writes that same sequence.
int run_decode(const target& t, uint8_t key_code, bool floor, unsigned n) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<uint8_t> bytes;
  if (ctx == nullptr || !bench::read_binary(t.path, bytes)) {
    tolvane_ctx_free(ctx);
    return fail("cannot read", t);
  }
  if (tolvane_open_binary(ctx, t.remote_category, t.sub_cate, bytes.data(),
                          uint16_t(bytes.size())) != 0) {
    tolvane_ctx_free(ctx);
    return fail("does not open", t);
  }
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 0);
  std::vector<uint16_t> seen[bench::CORPUS_PERIOD];
  for (std::vector<uint16_t>& press : seen) {
    const uint16_t count = tolvane_decode(ctx, key_code, ir_time.data(), t.status);
    press.assign(ir_time.begin(), ir_time.begin() + count);
  }
  if (seen[0].empty()) {
    tolvane_ctx_free(ctx);
    return fail("the key press yields no durations", t);
  }
  for (const std::vector<uint16_t>& press : seen)
    bench::floor_write(ir_time.data(), press.data(), uint32_t(press.size()));

  unsigned changed = 0;
  uint64_t total = 0;
  for (unsigned i = 0; i < n; ++i) {
    const std::vector<uint16_t>& expected = seen[i % bench::CORPUS_PERIOD];
    total += expected.size();
    if (floor) {
      CALLGRIND_TOGGLE_COLLECT;
      bench::floor_write(ir_time.data(), expected.data(), uint32_t(expected.size()));
      CALLGRIND_TOGGLE_COLLECT;
    } else {
      CALLGRIND_TOGGLE_COLLECT;
      const uint16_t got = tolvane_decode(ctx, key_code, ir_time.data(), t.status);
      CALLGRIND_TOGGLE_COLLECT;
      changed += got == expected.size() ? 0 : 1;
    }
  }
  tolvane_ctx_free(ctx);
  if (changed != 0) return fail("the key press changed its length between runs", t);
  std::printf("operations=%u durations=%.1f total=%llu\n", n, double(total) / n,
              static_cast<unsigned long long>(total));
  return 0;
}

// N key presses of a command-typed binary with no frame items: the entry point and the clear.
int run_empty_frame(unsigned n) {
  const std::vector<uint8_t> bytes = bench::empty_frame_binary();
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 1);
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr || tolvane_open_binary(ctx, 2, REMOTE_SUB_CATE_8_SYMBOLS, bytes.data(),
                                            uint16_t(bytes.size())) != 0) {
    tolvane_ctx_free(ctx);
    (void)std::fprintf(stderr, "tolvane_callgrind_driver: the empty frame does not open\n");
    return 1;
  }
  unsigned sent = tolvane_decode(ctx, 0, ir_time.data(), nullptr);  // warm-up
  for (unsigned i = 0; i < n; ++i) {
    CALLGRIND_TOGGLE_COLLECT;
    sent += tolvane_decode(ctx, 0, ir_time.data(), nullptr);
    CALLGRIND_TOGGLE_COLLECT;
  }
  tolvane_ctx_free(ctx);
  if (sent != 0) return 1;
  std::printf("operations=%u durations=0 total=0\n", n);
  return 0;
}

// N calls of the C library's memset on 4 KiB, the size of the whole ir_time array: what a
// command-typed decode's clear is compared with. The call goes through a volatile pointer so
// that the compiler neither inlines it nor drops it.
int run_memset(unsigned n) {
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 1);
  void* (*volatile clear)(void*, int, size_t) = std::memset;
  clear(ir_time.data(), 0, sizeof(uint16_t) * IR_TIME_CAPACITY);  // warm-up
  for (unsigned i = 0; i < n; ++i) {
    CALLGRIND_TOGGLE_COLLECT;
    clear(ir_time.data(), 0, sizeof(uint16_t) * IR_TIME_CAPACITY);
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::printf("operations=%u durations=0 total=0\n", n);
  return 0;
}

// N opens of a binary from memory, each followed by a close that is not collected.
int run_open(const target& t, unsigned n) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<uint8_t> bytes;
  if (ctx == nullptr || !bench::read_binary(t.path, bytes)) {
    tolvane_ctx_free(ctx);
    return fail("cannot read", t);
  }
  unsigned failures = 0;
  for (unsigned i = 0; i <= n; ++i) {  // the first open is a warm-up
    if (i != 0) CALLGRIND_TOGGLE_COLLECT;
    failures += tolvane_open_binary(ctx, t.remote_category, t.sub_cate, bytes.data(),
                                    uint16_t(bytes.size())) == 0
                    ? 0
                    : 1;
    if (i != 0) CALLGRIND_TOGGLE_COLLECT;
    tolvane_close(ctx);
  }
  tolvane_ctx_free(ctx);
  if (failures != 0) return fail("an open failed", t);
  std::printf("operations=%u durations=0 total=0\n", n);
  return 0;
}

// N recognitions of a captured press of a corpus binary: key code 0 is decoded once and its
// durations, as a receiver gives them (bench::received_capture), are recognised against the
// binary N times. D is then the captured durations.
int run_recognize(const target& t, unsigned n) {
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<uint8_t> bytes;
  if (ctx == nullptr || !bench::read_binary(t.path, bytes) ||
      tolvane_open_binary(ctx, t.remote_category, t.sub_cate, bytes.data(),
                          uint16_t(bytes.size())) != 0) {
    tolvane_ctx_free(ctx);
    return fail("does not open", t);
  }
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 0);
  const uint16_t count = tolvane_decode(ctx, bench::CORPUS_KEY, ir_time.data(), t.status);
  const std::vector<uint32_t> capture = bench::received_capture(ir_time.data(), count);
  tolvane_recognition out{};
  unsigned missed = 0;
  for (unsigned i = 0; i <= n; ++i) {  // the first is a warm-up
    if (i != 0) CALLGRIND_TOGGLE_COLLECT;
    const uint8_t result =
        tolvane_recognize(ctx, capture.data(), uint32_t(capture.size()), nullptr, &out);
    if (i != 0) CALLGRIND_TOGGLE_COLLECT;
    missed += result == TOLVANE_RECOGNIZE_MATCH ? 0 : 1;
  }
  tolvane_ctx_free(ctx);
  if (count == 0 || missed != 0) return fail("the capture is not recognised", t);
  std::printf("operations=%u durations=%zu total=%llu\n", n, capture.size(),
              static_cast<unsigned long long>(n) * capture.size());
  return 0;
}

const bench::corpus_binary* corpus_entry(const std::vector<bench::corpus_binary>& corpus,
                                         const char* name) {
  for (const bench::corpus_binary& b : corpus)
    if (b.name == name) return &b;
  return nullptr;
}

// Recognises N times a capture of one press (two copies as a receiver gives them).
int run_recognize(const bench::remote_sample& r, uint8_t key_code, const ac_status* status,
                  unsigned n) {
  session s;
  if (!bench::read_sample(r, s.bytes)) return fail("cannot read", r);
  if (!s.open(r)) return fail("does not open", r);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 0);
  const uint16_t count = tolvane_decode(s.ctx, key_code, ir_time.data(), status);
  if (count == 0) return fail("the key press yields no durations", r);
  const std::vector<uint32_t> capture = bench::received_capture(ir_time.data(), count);
  tolvane_recognition result{};
  unsigned missed = 0;
  missed += tolvane_recognize(s.ctx, capture.data(), uint32_t(capture.size()), nullptr, &result);
  for (unsigned i = 0; i < n; ++i) {
    CALLGRIND_TOGGLE_COLLECT;
    const uint8_t got =
        tolvane_recognize(s.ctx, capture.data(), uint32_t(capture.size()), nullptr, &result);
    CALLGRIND_TOGGLE_COLLECT;
    missed += got == TOLVANE_RECOGNIZE_MATCH ? 0 : 1;
  }
  if (missed != 0) return fail("the capture is not recognised", r);
  std::printf("operations=%u durations=%zu total=%llu\n", n, capture.size(),
              static_cast<unsigned long long>(n) * capture.size());
  return 0;
}

const bench::remote_sample* cmd_sample(const char* name) {
  for (const bench::remote_sample& r : bench::CMD_SAMPLES)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string op = argv[1];
  const bool takes_arg =
      op != "baseline" && op != "open" && op != "close" && op != "memset-4k" && op != "empty-frame";
  const int count_at = takes_arg ? 3 : 2;
  if (takes_arg && argc < 3) return usage();
  unsigned n = 1000;
  if (argc > count_at) n = unsigned(std::strtoul(argv[count_at], nullptr, 10));
  if (n == 0) return usage();

  if (op == "baseline") return run_baseline(n);
  if (op == "open" || op == "close") return run_open_close(op == "open", n);
  if (op == "memset-4k") return run_memset(n);
  if (op == "empty-frame") return run_empty_frame(n);
  if (op == "ac-key" || op == "floor-ac") {
    const auto key_code = uint8_t(std::strtoul(argv[2], nullptr, 10));
    const bench::remote_sample& r = bench::AC_SAMPLE;
    return run_decode(
        target{bench::sample_path(r), r.remote_category, r.sub_cate, &bench::AC_STATE}, key_code,
        op == "floor-ac", n);
  }
  if (op == "recognize") {
    if (std::strcmp(argv[2], bench::AC_SAMPLE.name) == 0)
      return run_recognize(bench::AC_SAMPLE, AC_KEY_MODE, &bench::AC_STATE, n);
    const bench::remote_sample* r = cmd_sample(argv[2]);
    if (r == nullptr) return usage();
    return run_recognize(*r, bench::CMD_KEY, nullptr, n);
  }
  if (op == "cmd-key" || op == "floor-cmd") {
    const bench::remote_sample* r = cmd_sample(argv[2]);
    if (r == nullptr) return usage();
    return run_decode(target{bench::sample_path(*r), r->remote_category, r->sub_cate, nullptr},
                      bench::CMD_KEY, op == "floor-cmd", n);
  }
  if (op == "corpus-recognize") {
    const std::vector<bench::corpus_binary> corpus = bench::read_corpus();
    const bench::corpus_binary* b = corpus_entry(corpus, argv[2]);
    if (b == nullptr) return usage();
    return run_recognize(
        target{b->path, b->remote_category, b->sub_cate, b->is_ac() ? &bench::AC_STATE : nullptr},
        n);
  }
  if (op == "corpus-open") {
    const std::vector<bench::corpus_binary> corpus = bench::read_corpus();
    const bench::corpus_binary* b = corpus_entry(corpus, argv[2]);
    if (b == nullptr) return usage();
    return run_open(target{b->path, b->remote_category, b->sub_cate, nullptr}, n);
  }
  if (op == "corpus-key" || op == "floor-corpus") {
    const std::vector<bench::corpus_binary> corpus = bench::read_corpus();
    const bench::corpus_binary* b = corpus_entry(corpus, argv[2]);
    if (b == nullptr) return usage();
    return run_decode(
        target{b->path, b->remote_category, b->sub_cate, b->is_ac() ? &bench::AC_STATE : nullptr},
        bench::CORPUS_KEY, op == "floor-corpus", n);
  }
  return usage();
}
