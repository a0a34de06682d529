// The tolvane tool: one program with a subcommand per job.
#include <cctype>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "commands/commands.h"
#include "formats/quoted.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace {

// The parser reports an unknown subcommand as a missing one and an unknown option as words it
// did not expect; name them instead. The first word that is no option is the subcommand; after
// it, every word that starts with "--" (up to "=") or is a dash and one letter must be one of the
// subcommand's options (of its own subcommand, once a word names one), until a lone "--".
// Numbers ("-5") and "-" (standard input) are values.
void check_names(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return;  // --help, --version or an option: the parser's
  const std::string name = argv[1];
  const CLI::App* sub = nullptr;
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; }))
    if (s->get_name() == name) sub = s;
  if (sub == nullptr) {
    std::string names;
    for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; }))
      names += (names.empty() ? "" : ", ") + s->get_name();
    cli::usage_error("unknown subcommand " + cli::in_quotes(name) + "; the subcommands are " +
                     names + " (tolvane --help)");
  }
  std::string full_name = name;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    // A subcommand of the subcommand (catalog build): its options are the ones to check. Where
    // the subcommand has subcommands of its own, its first word must name one.
    if (!word.empty() && word[0] != '-') {
      const auto subs = sub->get_subcommands([](const CLI::App*) { return true; });
      if (subs.empty()) continue;
      const CLI::App* next = nullptr;
      std::string names;
      for (const CLI::App* s : subs) {
        if (s->get_name() == word) next = s;
        names += (names.empty() ? "" : ", ") + s->get_name();
      }
      if (next == nullptr) {
        std::string message = "unknown subcommand ";
        message.append(cli::in_quotes(word)).append(" of ").append(full_name);
        message.append("; its subcommands are ").append(names);
        message.append(" (tolvane ").append(full_name).append(" --help)");
        cli::usage_error(message);
      }
      sub = next;
      full_name += " " + word;
      continue;
    }
    const bool is_long = word.size() > 2 && word.rfind("--", 0) == 0;
    const bool is_short = word.size() == 2 && word[0] == '-' &&
                          std::isalpha(static_cast<unsigned char>(word[1])) != 0;
    if (!is_long && !is_short) continue;
    const std::string option = word.substr(0, word.find('='));
    if (option == "--help" || option == "-h") continue;
    if (sub->get_option_no_throw(option) != nullptr) continue;
    std::string message = "unknown option ";
    message.append(cli::in_quotes(option)).append(" for ").append(full_name);
    message.append(" (tolvane ").append(full_name).append(" --help lists them)");
    cli::usage_error(message);
  }
}

int run(int argc, char** argv) {
  CLI::App app{"tolvane: decode, inspect and draw infrared remote-control binaries"};
  app.set_version_flag("--version", std::string(dec_version()));
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 on success, 2 for a usage error (an unknown subcommand or option, a value "
      "that is not one of its choices, options that do not go together, a state the binary does "
      "not allow), 1 for any other failure. FILE - reads a binary from standard input.");
  cli::register_decode(app);
  cli::register_caps(app);
  cli::register_inspect(app);
  cli::register_plot(app);
  cli::register_lirc_import(app);
  cli::register_compile(app);
  cli::register_recognize(app);
  cli::register_export(app);
  cli::register_learn(app);
  cli::register_catalog(app);
  check_names(app, argc, argv);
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
