// The tolvane tool: one program with a subcommand per job.
#include <cstdio>
#include <exception>
#include <new>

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
  cli::register_catalog(app);
  try {
    app.parse(argc, argv);  // runs the chosen subcommand's callback
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    (void)std::fprintf(stderr, "tolvane: %s\n", e.what());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing leaves main: a failure of the tool's own is its one line and exit status, anything
  // else (a library's exception, memory running out) one line and status 1.
  try {
    return run(argc, argv);
  } catch (const cli::failure& f) {
    (void)std::fprintf(stderr, "tolvane: %s\n", f.message.c_str());
    return f.exit_code;
  } catch (const std::bad_alloc&) {
    (void)std::fprintf(stderr, "tolvane: out of memory\n");
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "tolvane: %s\n", e.what());
  } catch (...) {
    (void)std::fprintf(stderr, "tolvane: an unexpected failure\n");
  }
  return 1;
}
