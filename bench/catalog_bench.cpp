// Benchmarks of a catalogue at the size of the whole Flipper-IRDB: 10,000 remotes of 24 buttons
// each, in the protocols of its parsed signals, written as .ir files to a temporary folder and
// built into a catalogue once (its build time and the index's memory are printed). Then: loading
// the index, and identifying one distorted press (hashing, lookup, confirming the candidates by
// their binaries' recogniser). Not a test: CTest runs no timings.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/identify.h"
#include "ir_file_builder.h"
#include "lcg.h"
#include "protocols/protocols.h"
#include "receiver.h"

namespace {

constexpr uint32_t REMOTES = 10000;
constexpr uint32_t BUTTONS = 24;
constexpr uint32_t CAPTURES = 1000;

struct protocol_shape {
  const char* name;
  uint32_t address_mask, command_mask;
};
// Roughly in the proportions of Flipper-IRDB's parsed signals.
const protocol_shape SHAPES[] = {
    {"NEC", 0xFF, 0xFF},       {"NECext", 0xFFFF, 0xFFFF},    {"NECext", 0xFFFF, 0xFFFF},
    {"Samsung32", 0xFF, 0xFF}, {"RC5", 0x1F, 0x3F},           {"SIRC", 0x1F, 0x7F},
    {"SIRC15", 0xFF, 0x7F},    {"Kaseikyo", 0xFFFFFF, 0x3FF}, {"RC6", 0xFF, 0xFF},
    {"NEC", 0xFF, 0xFF},
};

struct fixture {
  std::string dir, cat;
  cli::catalog_index index;
  std::vector<std::vector<uint32_t>> captures;
  fixture() {
    char pattern[] = "/tmp/tolvane-catalog-bench-XXXXXX";
    dir = mkdtemp(pattern);
    cat = dir + "/cat";
    lcg g{2027};
    for (uint32_t r = 0; r < REMOTES; ++r) {
      const protocol_shape& p = SHAPES[g.next(sizeof SHAPES / sizeof SHAPES[0])];
      const uint32_t address = g.next(0xFFFFFF) & p.address_mask;
      ir_file_builder f;
      std::vector<uint32_t> commands;
      for (uint32_t b = 0; b < BUTTONS; ++b) {
        commands.push_back(g.next(0xFFFF) & p.command_mask);
        f.parsed("B" + std::to_string(b), p.name, address, commands.back());
      }
      const std::string folder = dir + "/src/TVs/Brand" + std::to_string(r % 300) + "/";
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "R" + std::to_string(r) + ".ir") << f.text;
      if (captures.size() < CAPTURES && g.one_in(REMOTES / CAPTURES)) {
        std::string error;
        const auto press =
            cli::render_protocol_press(p.name, address, commands[g.next(BUTTONS)], 0, error);
        if (press) {
          receiver_model m;
          m.seed = r;
          captures.push_back(
              receive(std::vector<uint16_t>(press->durations.begin(), press->durations.end()), m));
        }
      }
    }
    const cli::catalog_report rep = cli::build_catalog({dir + "/src"}, cat);
    index = cli::load_catalog_index(cat);
    std::printf(
        "catalogue of %zu remotes, %zu binaries: built in %.2f s; index %zu entries, %.1f MB "
        "in memory\n",
        rep.remotes, rep.binaries, rep.seconds, index.entries.size(),
        double(index.memory_bytes()) / 1e6);
  }
  ~fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  fixture(const fixture&) = delete;
  fixture& operator=(const fixture&) = delete;
};

fixture& shared() {
  static fixture f;
  return f;
}

void catalog_load_index(benchmark::State& state) {
  fixture& f = shared();
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(cli::load_catalog_index(f.cat).entries.size());
}
BENCHMARK(catalog_load_index)->Unit(benchmark::kMillisecond);

void catalog_identify(benchmark::State& state) {
  fixture& f = shared();
  const tolvane_tolerance tol{100, 30, 1000};
  size_t i = 0, found = 0;
  for ([[maybe_unused]] auto _ : state) {
    std::vector<std::string> warnings;
    const auto r =
        cli::identify_signal(f.cat, f.index, f.captures[i++ % f.captures.size()], tol, warnings);
    found += r.empty() ? 0 : 1;
    benchmark::DoNotOptimize(r.size());
  }
  state.counters["found_share"] = double(found) / double(state.iterations());
}
BENCHMARK(catalog_identify)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
