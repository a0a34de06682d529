// libFuzzer harness: the input is a remote-control binary given to `tolvane inspect`, run as the
// program runs it (the file read, the kind guessed, the model read, the decoder tried, the
// report printed): as text and as JSON with the kind guessed, as an air conditioner, and as a
// command-typed remote of the category and sub-category the first byte picks. Anything but the
// tool's own one-line failure escaping the subcommand is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "fuzz_driver.h"
#include "support/failure.h"
#include "tool_fuzz.h"

namespace {

// The input lives in an in-memory file, opened by the tool through its /proc path.
int input_fd() {
  static const int fd = memfd_create("inspect-input", MFD_CLOEXEC);
  return fd;
}

void inspect(std::vector<std::string> args) {
  CLI::App app{"tolvane"};
  app.require_subcommand(1);
  cli::register_inspect(app);
  args.insert(args.begin(), {"tolvane", "inspect"});
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (std::string& a : args) argv.push_back(a.data());
  try {
    app.parse(int(argv.size()), argv.data());
  } catch (const CLI::ParseError&) {
    fuzz::broken("the harness's own options refused");
  } catch (const cli::failure& f) {
    if (f.message.empty() || f.message.find('\n') != std::string::npos)
      fuzz::broken("a failure that is not one line");
  }
  (void)std::fflush(stdout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = input_fd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size != 0 && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::string category = std::to_string(fuzz::command_category(data, size));
  const std::string sub_cate = size != 0 && (data[0] & 0x80) != 0 ? "2" : "1";
  inspect({path});
  inspect({"--json", path});
  inspect({"--check", "--json", path, path});
  inspect({"--category", "1", path});
  inspect({"--json", "--category", "1", path});
  inspect({"--category", category, "--sub-cate", sub_cate, path});
  inspect({"--json", "--category", category, "--sub-cate", sub_cate, path});
  return 0;
}
