// The tolvane tool: the compile subcommand. Builds a binary from a readable JSON description (or
// rebuilds one from its `tolvane inspect --json` report) and writes it only when the whole
// description compiles.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "describe/describe.h"
#include "formats/quoted.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

struct compile_options {
  std::string description;
  std::string output;
  bool verbose = false;
};

// A lone "-" means standard input, so a file of that name has to be given as "./-".
std::string read_description(const std::string& path) {
  if (path == "-") {
    const std::vector<uint8_t> bytes = read_standard_input(input_kind::json_description);
    return std::string(bytes.begin(), bytes.end());
  }
  return read_text_file(path, input_kind::json_description);
}

// Reads, compiles, then writes, in that order: a description that does not compile leaves an
// existing output file untouched.
void run(const compile_options& o) {
  const std::string text = read_description(o.description);
  const std::string name = o.description == "-" ? "standard input" : o.description;
  compiled_binary b;
  try {
    // Parsing and compiling share one handler, so an error from either is reported in the same
    // form, with the name of the input ahead of it.
    b = compile_description(parse_description(text));
  } catch (const description_error& e) {
    // Both the name and the error text can carry characters from the user's input, so both are
    // escaped before they reach the terminal.
    fail(escaped(name) + ": " + escaped(error_text(e)));
  }
  write_file(o.output, std::string(b.bytes.begin(), b.bytes.end()));
  // The card is optional and is written second; if writing it fails, the binary is already in
  // place.
  if (b.card) write_file(card_path_for(o.output), card_json(*b.card));
  // Everything here goes to standard error and comes after the writing, so it has no effect on the
  // files. The summary gives sub_cate for command-typed binaries only.
  if (o.verbose) {
    // The decoder's own diagnostics of loading what was written (the compiler has checked that
    // it loads).
    context c(true);
    // The result is dropped on purpose: the call is made for the diagnostics it prints.
    if (c.ctx != nullptr)
      (void)tolvane_open_binary(c.ctx, b.category, b.sub_cate, b.bytes.data(),
                                uint16_t(b.bytes.size()));
    (void)std::fprintf(stderr, "%s: %zu bytes, %s, category %u%s%s\n", o.output.c_str(),
                       b.bytes.size(), b.status_typed ? "status-typed" : "command-typed",
                       b.category,
                       b.status_typed ? "" : (", sub_cate " + std::to_string(b.sub_cate)).c_str(),
                       b.from_inspect ? ", rebuilt from an inspect report" : "");
  }
}

}  // namespace

// The options live in a shared pointer that the callback copies, since parsing happens after this
// function has returned.
void register_compile(CLI::App& app) {
  auto o = std::make_shared<compile_options>();
  CLI::App* sub = app.add_subcommand(
      "compile",
      "build a binary from a readable JSON description (docs/describe.md), or rebuild one from "
      "its inspect --json report");
  sub->add_option("DESC", o->description, "the description (JSON); - reads standard input")
      ->required();
  sub->add_option("-o,--output", o->output,
                  "the binary to write; a description with a \"card\" member also writes the "
                  "remote card FILE.json beside it")
      ->required();
  sub->add_flag("--verbose", o->verbose,
                "say on standard error what was written, after the decoder's diagnostics of "
                "loading it");
  sub->callback([o]() { run(*o); });
}

}  // namespace cli
