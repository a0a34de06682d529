// The tolvane tool: the plot subcommand. (to be built)
#include "cli.h"

namespace cli {
void register_plot(CLI::App& app) { app.add_subcommand("plot", "(not built yet)"); }
}  // namespace cli
