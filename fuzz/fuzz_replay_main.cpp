// Replay program: feeds every file named on the command line (and every regular file inside a
// named directory) to the harness's LLVMFuzzerTestOneInput, without libFuzzer. CI builds it with
// the ordinary compiler to replay the seeds and the regression inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool verbose = false;

[[nodiscard]] bool replay_file(const std::filesystem::path& path) {
  if (verbose) (void)std::fprintf(stderr, "replaying %s\n", path.c_str());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    (void)std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // An exact-size copy, as libFuzzer hands it over.
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  // The decoder prints its diagnostics on standard output; like libFuzzer's -close_fd_mask=1
  // they are dropped unless -v is given.
  if (argc > 1 && std::strcmp(argv[1], "-v") == 0) {
    first = 2;
    verbose = true;
  } else if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    (void)std::fprintf(stderr, "cannot silence standard output\n");
  }
  size_t replayed = 0;
  bool ok = true;
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        ok = replay_file(file) && ok;
        ++replayed;
      }
    } else {
      ok = replay_file(arg) && ok;
      ++replayed;
    }
  }
  (void)std::fprintf(stderr, "%zu inputs replayed\n", replayed);
  // Replaying nothing means the arguments were wrong.
  return ok && replayed != 0 ? 0 : 1;
}
