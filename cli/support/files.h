// The tolvane tool: reading and writing whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What an input file is; each kind has its own size limit.
enum class input_kind {
  binary,            // a remote-control binary: at most 65535 bytes
  json_description,  // a description for compile: at most TEXT_INPUT_LIMIT
  lircd_conf,        // a LIRC lircd.conf: at most TEXT_INPUT_LIMIT
  capture,           // recorded durations in one of the output formats: at most TEXT_INPUT_LIMIT
  card,              // a remote card (JSON) beside a binary: at most TEXT_INPUT_LIMIT
};

// A binary's offsets and length are 16-bit.
inline constexpr size_t BINARY_INPUT_LIMIT = 65535;
// 4 MiB: thirty times the largest lircd.conf of the LIRC collection, far above any description.
inline constexpr size_t TEXT_INPUT_LIMIT = size_t(4) << 20;

// The most bytes an input of the kind may hold.
size_t input_limit(input_kind kind);

// Reads a whole file of the kind, at most its limit ("-": standard input, as
// read_standard_input): a pipe or a FIFO is read like a file, and
// a directory, an unreadable file, or one longer than the limit (a device that never ends
// included) throws failure with one line. The reading itself is bounded: at most limit + 1
// bytes are read, whatever the file says its size is.
std::vector<uint8_t> read_file(const std::string& path, input_kind kind = input_kind::capture);
// The same for standard input ("standard input" in the messages).
std::vector<uint8_t> read_standard_input(input_kind kind);
// read_file as text.
std::string read_text_file(const std::string& path, input_kind kind);

// Writes a whole file; throws failure with one line when it cannot be written (a directory,
// a missing directory, a full disk).
void write_file(const std::string& path, const std::string& content);

// Writes `text` whole to standard output and flushes it, so that what a subcommand printed is
// out before any later message on standard error. While a standard_output_capture lives on the
// calling thread, the text goes to it instead.
void print_standard_output(const std::string& text);

// What print_standard_output writes on this thread while the capture lives, kept instead of
// written: a subcommand run inside another program (the Python package) gives its output to
// that program. Captures nest; the innermost one takes the text.
class standard_output_capture {
 public:
  standard_output_capture();
  ~standard_output_capture();
  standard_output_capture(const standard_output_capture&) = delete;
  standard_output_capture& operator=(const standard_output_capture&) = delete;
  const std::string& text() const { return text_; }

 private:
  friend void print_standard_output(const std::string& text);
  std::string text_;
  standard_output_capture* outer_;
};

}  // namespace cli
