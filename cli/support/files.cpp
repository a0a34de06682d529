// The tolvane tool: reading and writing whole files, bounded.
#include "support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/quoted.h"
#include "support/failure.h"

namespace cli {

namespace {

const char* kind_name(input_kind kind) {
  switch (kind) {
    case input_kind::binary:
      return "a remote-control binary";
    case input_kind::json_description:
      return "a JSON description";
    case input_kind::lircd_conf:
      return "a lircd.conf";
    case input_kind::capture:
      return "a capture";
    case input_kind::card:
      return "a remote card";
  }
  // Reached only if kind holds a value outside the enumerators, so the message still gets a noun.
  return "an input";
}

std::string limit_text(input_kind kind) {
  const size_t limit = input_limit(kind);
  // A whole number of MiB is shortened: 4194304 gives "4 MiB", while 65535 is not a multiple of
  // 1048576 and gives "65535 bytes".
  if (limit % (size_t(1) << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

// Reads from fd until the end, at most limit + 1 bytes; the buffer grows as bytes arrive, so
// that a short input costs little whatever the limit.
std::vector<uint8_t> read_bounded(int fd, const std::string& name, input_kind kind) {
  const size_t limit = input_limit(kind);
  std::vector<uint8_t> bytes;
  size_t used = 0;
  for (;;) {
    // Growing only when full leaves room for at least one byte at each read, so a read of 0 can
    // only mean the end of input.
    if (used == bytes.size()) {
      if (used > limit) break;
      const size_t grown = bytes.empty() ? 16384 : bytes.size() * 2;
      // The last step is clamped to limit + 1. For a binary the sizes run 16384, 32768, then
      // 65536, which is 65535 + 1.
      bytes.resize(grown >= limit ? limit + 1 : grown);
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    used += size_t(n);
  }
  // The one byte beyond the limit tells an input of exactly the limit, which is accepted, from a
  // longer one.
  if (used > limit)
    fail(name + ": too large for " + std::string(kind_name(kind)) + " (more than " +
         limit_text(kind) + ")");
  // Drops the zero-filled tail that the last resize left beyond the bytes read.
  bytes.resize(used);
  return bytes;
}

// Closes the descriptor on every way out.
struct fd_closer {
  int fd;
  ~fd_closer() { ::close(fd); }
};

}  // namespace

size_t input_limit(input_kind kind) {
  return kind == input_kind::binary ? BINARY_INPUT_LIMIT : TEXT_INPUT_LIMIT;
}

std::vector<uint8_t> read_file(const std::string& path, input_kind kind) {
  if (path == "-") return read_standard_input(kind);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot open " + escaped(path) + ": " + std::strerror(errno));
  // Made only once fd is valid; it closes the descriptor even when read_bounded throws.
  const fd_closer closer{fd};
  return read_bounded(fd, escaped(path), kind);
}

std::vector<uint8_t> read_standard_input(input_kind kind) {
  return read_bounded(STDIN_FILENO, "standard input", kind);
}

std::string read_text_file(const std::string& path, input_kind kind) {
  const std::vector<uint8_t> bytes = read_file(path, kind);
  return std::string(bytes.begin(), bytes.end());
}

void write_file(const std::string& path, const std::string& content) {
  int fd;
  do {
    // O_TRUNC empties an existing file here, so a later failure leaves it partly written.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail("cannot write " + escaped(path) + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < content.size()) {
    // A write may take fewer bytes than asked, so the loop resumes at done.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno before the message is built.
      const int error = errno;
      ::close(fd);
      fail("cannot write " + escaped(path) + ": " + std::strerror(error));
    }
    done += size_t(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) fail("cannot write " + escaped(path) + ": " + std::strerror(errno));
}

namespace {

// The innermost live capture of this thread, or null; outer_ links each one to the capture it
// replaced.
thread_local standard_output_capture* current_capture = nullptr;

}  // namespace

standard_output_capture::standard_output_capture() : outer_(current_capture) {
  current_capture = this;
}

// Correct only if captures end in reverse order of their creation, as scoped objects do.
standard_output_capture::~standard_output_capture() { current_capture = outer_; }

void print_standard_output(const std::string& text) {
  if (current_capture != nullptr) {
    current_capture->text_ += text;
    return;
  }
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fflush(stdout);
}

}  // namespace cli
