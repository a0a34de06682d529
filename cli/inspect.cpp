// The tolvane tool: the inspect subcommand. (to be built)
#include "cli.h"

namespace cli {
void register_inspect(CLI::App& app) { app.add_subcommand("inspect", "(not built yet)"); }
}  // namespace cli
