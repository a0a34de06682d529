// Timings of the decoder's hot paths through the re-entrant API with a silent diagnostics sink:
// opening the air-conditioner sample from memory, every AC key press of that sample, one key
// press of each command-typed sample, key code 0 of every binary of the benchmark corpus
// (bench/corpus), and the recognition of captured presses (per captured duration). Each decode
// runs next to its floor, a memcpy of the same durations, precomputed, into the same array; the
// x_floor column is the decode's time as a multiple of its floor's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_samples.h"

namespace {

constexpr const char* FLOOR_PREFIX = "floor/";

// One decode to time: a binary and how it is opened, a key code and the state passed with it
// (null for command-typed binaries).
struct decode_op {
  std::string path;
  uint8_t remote_category;
  uint8_t sub_cate;
  uint8_t key_code;
  const ac_status* status;
};

decode_op sample_op(const bench::remote_sample& r, uint8_t key_code, const ac_status* status) {
  return decode_op{bench::sample_path(r), r.remote_category, r.sub_cate, key_code, status};
}

// An open silent context with one binary loaded, and the output of its first presses: a remote
// with a toggle alternates between two frames, so press i writes what press
// i % CORPUS_PERIOD wrote.
struct loaded_sample {
  tolvane_ctx* ctx = nullptr;
  std::vector<uint16_t> ir_time = std::vector<uint16_t>(IR_TIME_CAPACITY, 0);
  std::vector<uint16_t> seen[bench::CORPUS_PERIOD];
  ~loaded_sample() { tolvane_ctx_free(ctx); }
  [[nodiscard]] double mean_durations() const {
    double total = 0;
    for (const std::vector<uint16_t>& press : seen) total += double(press.size());
    return total / bench::CORPUS_PERIOD;
  }
};

// Loads the binary and presses the key CORPUS_PERIOD times; false (and the benchmark skipped
// with the reason) when the binary is missing, does not open, or the key press yields nothing.
bool load(benchmark::State& state, const decode_op& op, loaded_sample& out) {
  std::vector<uint8_t> bytes;
  if (!bench::read_binary(op.path, bytes)) {
    state.SkipWithError(("cannot read " + op.path).c_str());
    return false;
  }
  out.ctx = tolvane_ctx_new(nullptr);
  if (out.ctx == nullptr || tolvane_open_binary(out.ctx, op.remote_category, op.sub_cate,
                                                bytes.data(), uint16_t(bytes.size())) != 0) {
    state.SkipWithError("the binary does not open");
    return false;
  }
  for (std::vector<uint16_t>& press : out.seen) {
    const uint16_t n = tolvane_decode(out.ctx, op.key_code, out.ir_time.data(), op.status);
    press.assign(out.ir_time.begin(), out.ir_time.begin() + n);
  }
  if (out.seen[0].empty()) {
    state.SkipWithError("the key press yields no durations");
    return false;
  }
  return true;
}

void set_duration_counters(benchmark::State& state, double durations) {
  const double total = durations * double(state.iterations());
  state.counters["durations"] = durations;
  state.counters["durations/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["s/duration"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_decode(benchmark::State& state, const decode_op& op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  unsigned changed = 0;
  size_t i = 0;
  for ([[maybe_unused]] auto _ : state) {
    const uint16_t n = tolvane_decode(s.ctx, op.key_code, s.ir_time.data(), op.status);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
    changed += n == s.seen[i++ % bench::CORPUS_PERIOD].size() ? 0 : 1;
  }
  if (changed != 0) state.SkipWithError("the key press changed its length between runs");
  set_duration_counters(state, s.mean_durations());
}

void bm_floor(benchmark::State& state, const decode_op& op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  size_t i = 0;
  for ([[maybe_unused]] auto _ : state) {
    const std::vector<uint16_t>& press = s.seen[i++ % bench::CORPUS_PERIOD];
    bench::floor_write(s.ir_time.data(), press.data(), uint32_t(press.size()));
    benchmark::ClobberMemory();
  }
  set_duration_counters(state, s.mean_durations());
}

// The C library's memset of the whole 4 KiB array, through a volatile pointer so that it is a
// real call: what the clear of a command-typed decode is compared with.
void bm_memset(benchmark::State& state) {
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 1);
  void* (*volatile clear)(void*, int, size_t) = std::memset;
  for ([[maybe_unused]] auto _ : state) {
    clear(ir_time.data(), 0, sizeof(uint16_t) * IR_TIME_CAPACITY);
    benchmark::ClobberMemory();
  }
}

// Opening from memory parses the binary in place; the close that follows frees the record, so
// an iteration is one open and one close.
void bm_open(benchmark::State& state, const bench::remote_sample* remote) {
  std::vector<uint8_t> bytes;
  if (!bench::read_sample(*remote, bytes)) {
    state.SkipWithError(("cannot read " + bench::sample_path(*remote)).c_str());
    return;
  }
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  const auto length = uint16_t(bytes.size());
  if (ctx == nullptr ||
      tolvane_open_binary(ctx, remote->remote_category, remote->sub_cate, bytes.data(), length)) {
    state.SkipWithError("the sample does not open");
    tolvane_ctx_free(ctx);
    return;
  }
  tolvane_close(ctx);
  for ([[maybe_unused]] auto _ : state) {
    uint8_t result =
        tolvane_open_binary(ctx, remote->remote_category, remote->sub_cate, bytes.data(), length);
    benchmark::DoNotOptimize(result);
    tolvane_close(ctx);
  }
  state.counters["bytes"] = double(bytes.size());
  state.counters["bytes/s"] =
      benchmark::Counter(double(bytes.size()) * double(state.iterations()),
                         benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
  tolvane_ctx_free(ctx);
}

// Recognition of one key press as a receiver captures it (two copies, marks lengthened), per
// captured duration.
void bm_recognize(benchmark::State& state, const decode_op& op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  const std::vector<uint32_t> capture =
      bench::received_capture(s.seen[0].data(), uint32_t(s.seen[0].size()));
  tolvane_recognition r{};
  unsigned missed = 0;
  for ([[maybe_unused]] auto _ : state) {
    const uint8_t result =
        tolvane_recognize(s.ctx, capture.data(), uint32_t(capture.size()), nullptr, &r);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
    missed += result == TOLVANE_RECOGNIZE_MATCH ? 0 : 1;
  }
  if (missed != 0) state.SkipWithError("the capture is not recognised");
  set_duration_counters(state, double(capture.size()));
}

// A key press of a command-typed binary with no frame items: the entry point and the clear of
// the whole array, nothing else; beside memset/4KiB it shows what the clear costs in time.
void bm_clear_only(benchmark::State& state) {
  const std::vector<uint8_t> bytes = bench::empty_frame_binary();
  std::vector<uint16_t> ir_time(IR_TIME_CAPACITY, 1);
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr || tolvane_open_binary(ctx, 2, REMOTE_SUB_CATE_8_SYMBOLS, bytes.data(),
                                            uint16_t(bytes.size()))) {
    state.SkipWithError("the empty frame does not open");
    tolvane_ctx_free(ctx);
    return;
  }
  for ([[maybe_unused]] auto _ : state) {
    const uint16_t n = tolvane_decode(ctx, 0, ir_time.data(), nullptr);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  tolvane_ctx_free(ctx);
}

// Registers a decode after its floor, so that the reporter has met the floor first.
void register_decode(const std::string& name, const decode_op& op) {
  benchmark::RegisterBenchmark((FLOOR_PREFIX + name).c_str(), bm_floor, op);
  benchmark::RegisterBenchmark(name.c_str(), bm_decode, op);
}

void register_all() {
  benchmark::RegisterBenchmark("open/ac_sample", bm_open, &bench::AC_SAMPLE);
  for (const bench::ac_key& key : bench::AC_KEYS)
    register_decode(std::string("ac_key/") + key.name,
                    sample_op(bench::AC_SAMPLE, key.key_code, &bench::AC_STATE));
  for (const bench::remote_sample& remote : bench::CMD_SAMPLES)
    register_decode(std::string("cmd_key/") + remote.name,
                    sample_op(remote, bench::CMD_KEY, nullptr));
  // Recognition of the samples, per captured duration.
  benchmark::RegisterBenchmark("recognize/ac_sample", bm_recognize,
                               sample_op(bench::AC_SAMPLE, AC_KEY_MODE, &bench::AC_STATE));
  for (const bench::remote_sample& remote : bench::CMD_SAMPLES)
    benchmark::RegisterBenchmark((std::string("recognize/") + remote.name).c_str(), bm_recognize,
                                 sample_op(remote, bench::CMD_KEY, nullptr));
  benchmark::RegisterBenchmark("memset/4KiB", bm_memset);
  benchmark::RegisterBenchmark("cmd_key/empty_frame", bm_clear_only);
  for (const bench::corpus_binary& b : bench::read_corpus()) {
    const decode_op op{b.path, b.remote_category, b.sub_cate, bench::CORPUS_KEY,
                       b.is_ac() ? &bench::AC_STATE : nullptr};
    register_decode("corpus/" + b.name, op);
    benchmark::RegisterBenchmark(("recognize/" + b.name).c_str(), bm_recognize, op);
  }
}

// Adds the x_floor column: a decode's time over the time of its floor loop (1 on the floor
// rows). Means and medians of repetitions are matched with their floor's; spreads get none.
template <class Base>
class floor_ratio_reporter : public Base {
 public:
  using Run = benchmark::BenchmarkReporter::Run;
  using Base::Base;

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> out = runs;
    for (Run& r : out) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean" &&
          r.aggregate_name != "median")
        continue;
      const std::string name = r.benchmark_name();
      if (name.rfind(FLOOR_PREFIX, 0) == 0) {
        floor_time_[name.substr(std::strlen(FLOOR_PREFIX))] = r.GetAdjustedRealTime();
        r.counters["x_floor"] = 1.0;
      } else if (auto it = floor_time_.find(name); it != floor_time_.end() && it->second > 0) {
        r.counters["x_floor"] = r.GetAdjustedRealTime() / it->second;
      }
    }
    Base::ReportRuns(out);
  }

 private:
  std::map<std::string, double> floor_time_;
};

bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}
bool has_flag_prefix(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The flags are looked at before Initialize consumes them: the x_floor column needs reporters
  // of our own, for the console (the default) and for JSON, on screen or in --benchmark_out.
  const bool json_display = has_flag(argc, argv, "--benchmark_format=json");
  const bool other_display = !json_display && has_flag_prefix(argc, argv, "--benchmark_format=");
  const bool file_out = has_flag_prefix(argc, argv, "--benchmark_out=");
  const bool json_file = file_out && (!has_flag_prefix(argc, argv, "--benchmark_out_format=") ||
                                      has_flag(argc, argv, "--benchmark_out_format=json"));
  const bool color = !has_flag(argc, argv, "--benchmark_color=false") && isatty(STDOUT_FILENO);
  const bool tabular = has_flag(argc, argv, "--benchmark_counters_tabular=true");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();

  using console = floor_ratio_reporter<benchmark::ConsoleReporter>;
  console console_reporter(benchmark::ConsoleReporter::OutputOptions(
      (color ? benchmark::ConsoleReporter::OO_Color : 0) |
      (tabular ? benchmark::ConsoleReporter::OO_Tabular : 0)));
  floor_ratio_reporter<benchmark::JSONReporter> json_reporter;
  floor_ratio_reporter<benchmark::JSONReporter> file_reporter;
  benchmark::BenchmarkReporter* display = &console_reporter;
  if (json_display) display = &json_reporter;
  if (other_display) display = nullptr;  // the library's own reporter, without x_floor
  benchmark::RunSpecifiedBenchmarks(display, json_file ? &file_reporter : nullptr);
  benchmark::Shutdown();
  return 0;
}
