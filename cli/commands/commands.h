// The tolvane tool: its subcommands.
#pragma once

#include <CLI/CLI.hpp>

namespace cli {

// Each subcommand adds itself to the program, with a callback that runs it (and throws failure
// on error).
void register_decode(CLI::App& app);
void register_caps(CLI::App& app);
void register_inspect(CLI::App& app);
void register_plot(CLI::App& app);
void register_lirc_import(CLI::App& app);
void register_compile(CLI::App& app);
void register_recognize(CLI::App& app);
void register_export(CLI::App& app);
void register_learn(CLI::App& app);
void register_catalog(CLI::App& app);

}  // namespace cli
