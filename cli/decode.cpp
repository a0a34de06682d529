// The tolvane tool: the decode subcommand. (to be built)
#include "cli.h"

namespace cli {
void register_decode(CLI::App& app) { app.add_subcommand("decode", "(not built yet)"); }
}  // namespace cli
