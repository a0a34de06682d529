// Runs one decoder operation N times for an instruction count under callgrind: only the
// operations themselves are collected (between CALLGRIND_TOGGLE_COLLECT pairs, with callgrind
// started by --collect-atstart=no), so start-up, sample reading and the loop are left out.
//
//   tolvane_callgrind_driver baseline [N]           nothing: the cost of the toggles themselves
//   tolvane_callgrind_driver open [N]               open the AC sample from memory
//   tolvane_callgrind_driver close [N]              close it again
//   tolvane_callgrind_driver ac-key KEY_CODE [N]    one AC key press with the benchmarks' state
//   tolvane_callgrind_driver cmd-key SAMPLE [N]     key code 0 of tv_sub1 or box_sub2
//   tolvane_callgrind_driver floor-ac KEY_CODE [N]  the floor loop for that AC key press
//   tolvane_callgrind_driver floor-cmd SAMPLE [N]   the floor loop for that command-typed press
//   tolvane_callgrind_driver recognize SAMPLE [N]   recognise a captured press of ac_sample (the
//                                                   mode key), tv_sub1 or box_sub2 (key code 0);
//                                                   D is then the captured durations
//
// It prints one line "operations=N durations=D", D being the durations of one operation, from
// which scripts/callgrind.sh computes instructions per operation and per duration, after taking
// off what the baseline run collects (the toggles' own instructions). Outside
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
  std::fprintf(stderr,
               "usage: tolvane_callgrind_driver baseline|open|close [N]\n"
               "       tolvane_callgrind_driver ac-key|floor-ac KEY_CODE [N]\n"
               "       tolvane_callgrind_driver cmd-key|floor-cmd tv_sub1|box_sub2 [N]\n"
               "       tolvane_callgrind_driver recognize ac_sample|tv_sub1|box_sub2 [N]\n");
  return 2;
}

int fail(const char* what, const bench::remote_sample& r) {
  std::fprintf(stderr, "tolvane_callgrind_driver: %s: %s\n", what, bench::sample_path(r).c_str());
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
  std::printf("operations=%u durations=0\n", n);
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
  std::printf("operations=%u durations=0\n", n);
  return 0;
}

// Decodes N times (or runs the floor loop N times over the first decode's durations).
int run_decode(const bench::remote_sample& r, uint8_t key_code, const ac_status* status, bool floor,
               unsigned n) {
  session s;
  if (!bench::read_sample(r, s.bytes)) return fail("cannot read", r);
  if (!s.open(r)) return fail("does not open", r);
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 0);
  const uint16_t count = tolvane_decode(s.ctx, key_code, ir_time.data(), status);  // warm-up
  if (count == 0) return fail("the key press yields no durations", r);
  const std::vector<uint16_t> first(ir_time.begin(), ir_time.begin() + count);
  bench::floor_write(ir_time.data(), first.data(), count);

  unsigned changed = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (floor) {
      CALLGRIND_TOGGLE_COLLECT;
      bench::floor_write(ir_time.data(), first.data(), count);
      CALLGRIND_TOGGLE_COLLECT;
    } else {
      CALLGRIND_TOGGLE_COLLECT;
      const uint16_t got = tolvane_decode(s.ctx, key_code, ir_time.data(), status);
      CALLGRIND_TOGGLE_COLLECT;
      changed += got == count ? 0 : 1;
    }
  }
  if (changed != 0) return fail("the key press changed its length between runs", r);
  std::printf("operations=%u durations=%u\n", n, unsigned(count));
  return 0;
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
  std::printf("operations=%u durations=%u\n", n, unsigned(capture.size()));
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
  const bool takes_arg = op != "baseline" && op != "open" && op != "close";
  const int count_at = takes_arg ? 3 : 2;
  if (takes_arg && argc < 3) return usage();
  unsigned n = 1000;
  if (argc > count_at) n = unsigned(std::strtoul(argv[count_at], nullptr, 10));
  if (n == 0) return usage();

  if (op == "baseline") return run_baseline(n);
  if (op == "open" || op == "close") return run_open_close(op == "open", n);
  if (op == "ac-key" || op == "floor-ac") {
    const auto key_code = uint8_t(std::strtoul(argv[2], nullptr, 10));
    return run_decode(bench::AC_SAMPLE, key_code, &bench::AC_STATE, op == "floor-ac", n);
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
    return run_decode(*r, bench::CMD_KEY, nullptr, op == "floor-cmd", n);
  }
  return usage();
}
