// Timings of the decoder's hot paths on the bundled samples, through the re-entrant API with a
// silent diagnostics sink: opening the air-conditioner sample from memory, every AC key press,
// and one key press of each command-typed sample, and the recognition of captured presses (per
// captured duration). Each decode runs next to a floor loop that only
// writes the same durations from a precomputed sequence; the x_floor column is the decode's time
// divided by its floor's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_samples.h"

namespace {

constexpr const char* FLOOR_PREFIX = "floor/";

// One decode to time: a sample, a key code and the state passed with it (null for
// command-typed samples).
struct decode_op {
  const bench::remote_sample* remote;
  uint8_t key_code;
  const ac_status* status;
};

// An open silent context with one sample loaded, and the output of a first decode.
struct loaded_sample {
  tolvane_ctx* ctx = nullptr;
  std::vector<uint16_t> ir_time = std::vector<uint16_t>(IR_TIME_CAPACITY, 0);
  std::vector<uint16_t> first;  // the durations of the first decode
  ~loaded_sample() { tolvane_ctx_free(ctx); }
};

// Loads the sample and decodes once; false (and the benchmark skipped with the reason) when the
// sample is missing, does not open, or the key press yields nothing.
bool load(benchmark::State& state, const decode_op& op, loaded_sample& out) {
  std::vector<uint8_t> bytes;
  if (!bench::read_sample(*op.remote, bytes)) {
    state.SkipWithError(("cannot read " + bench::sample_path(*op.remote)).c_str());
    return false;
  }
  out.ctx = tolvane_ctx_new(nullptr);
  if (out.ctx == nullptr ||
      tolvane_open_binary(out.ctx, op.remote->remote_category, op.remote->sub_cate, bytes.data(),
                          uint16_t(bytes.size())) != 0) {
    state.SkipWithError("the sample does not open");
    return false;
  }
  const uint16_t n = tolvane_decode(out.ctx, op.key_code, out.ir_time.data(), op.status);
  if (n == 0) {
    state.SkipWithError("the key press yields no durations");
    return false;
  }
  out.first.assign(out.ir_time.begin(), out.ir_time.begin() + n);
  return true;
}

void set_duration_counters(benchmark::State& state, size_t durations) {
  const double total = double(durations) * double(state.iterations());
  state.counters["durations"] = double(durations);
  state.counters["durations/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["s/duration"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_decode(benchmark::State& state, decode_op op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  uint16_t n = 0;
  for (auto _ : state) {
    n = tolvane_decode(s.ctx, op.key_code, s.ir_time.data(), op.status);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  if (n != s.first.size()) state.SkipWithError("the key press changed its length between runs");
  set_duration_counters(state, s.first.size());
}

void bm_floor(benchmark::State& state, decode_op op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  const uint32_t n = uint32_t(s.first.size());
  for (auto _ : state) {
    bench::floor_write(s.ir_time.data(), s.first.data(), n);
    benchmark::ClobberMemory();
  }
  set_duration_counters(state, n);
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
  for (auto _ : state) {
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
void bm_recognize(benchmark::State& state, decode_op op) {
  loaded_sample s;
  if (!load(state, op, s)) return;
  const std::vector<uint32_t> capture =
      bench::received_capture(s.first.data(), uint32_t(s.first.size()));
  tolvane_recognition r{};
  uint8_t result = 0;
  for (auto _ : state) {
    result = tolvane_recognize(s.ctx, capture.data(), uint32_t(capture.size()), nullptr, &r);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  if (result != TOLVANE_RECOGNIZE_MATCH) state.SkipWithError("the capture is not recognised");
  set_duration_counters(state, capture.size());
}

// Registers a decode after its floor, so that the reporter has met the floor first.
void register_decode(const std::string& name, decode_op op) {
  benchmark::RegisterBenchmark((FLOOR_PREFIX + name).c_str(), bm_floor, op);
  benchmark::RegisterBenchmark(name.c_str(), bm_decode, op);
}

void register_all() {
  benchmark::RegisterBenchmark("open/ac_sample", bm_open, &bench::AC_SAMPLE);
  for (const bench::ac_key& key : bench::AC_KEYS)
    register_decode(std::string("ac_key/") + key.name,
                    decode_op{&bench::AC_SAMPLE, key.key_code, &bench::AC_STATE});
  for (const bench::remote_sample& remote : bench::CMD_SAMPLES)
    register_decode(std::string("cmd_key/") + remote.name,
                    decode_op{&remote, bench::CMD_KEY, nullptr});
  // Recognition, per captured duration.
  benchmark::RegisterBenchmark("recognize/ac_sample", bm_recognize,
                               decode_op{&bench::AC_SAMPLE, AC_KEY_MODE, &bench::AC_STATE});
  for (const bench::remote_sample& remote : bench::CMD_SAMPLES)
    benchmark::RegisterBenchmark((std::string("recognize/") + remote.name).c_str(), bm_recognize,
                                 decode_op{&remote, bench::CMD_KEY, nullptr});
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
