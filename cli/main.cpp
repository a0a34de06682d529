// The tolvane tool: one program with a subcommand per job.
#include <cstdio>
#include <exception>

#include "commands/commands.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace {

int run(int argc, char** argv) {
  CLI::App app{"tolvane: decode, inspect and draw infrared remote-control binaries"};
  app.set_version_flag("--version", std::string(dec_version()));
  app.require_subcommand(1);
  cli::register_decode(app);
  cli::register_caps(app);
  cli::register_inspect(app);
  cli::register_plot(app);
  cli::register_lirc_import(app);
  cli::register_compile(app);
  cli::register_recognize(app);
  cli::register_export(app);
  try {
    app.parse(argc, argv);  // runs the chosen subcommand's callback
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    (void)std::fprintf(stderr, "tolvane: %s\n", e.what());
    return 2;
  } catch (const cli::failure& f) {
    (void)std::fprintf(stderr, "tolvane: %s\n", f.message.c_str());
    return f.exit_code;
  }
  return 0;
}

}  // namespace

// Nothing escapes: anything a subcommand throws beyond its failures (out of memory, a library's
// own exception) ends the program with one line too.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "tolvane: %s\n", e.what());
  } catch (...) {
    (void)std::fprintf(stderr, "tolvane: unexpected error\n");
  }
  return 1;
}
