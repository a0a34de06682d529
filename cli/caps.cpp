// The tolvane tool: the caps subcommand. (to be built)
#include "cli.h"

namespace cli {
void register_caps(CLI::App& app) { app.add_subcommand("caps", "(not built yet)"); }
}  // namespace cli
