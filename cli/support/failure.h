// The tolvane tool: the one way a step of the tool gives up.
#pragma once

#include <string>
#include <utility>

namespace cli {

// A failure that ends the program: thrown by a subcommand, printed by main() as one line on
// standard error, and turned into a non-zero exit status.
struct failure {
  std::string message;
  int exit_code = 1;
};
[[noreturn]] inline void fail(std::string message, int exit_code = 1) {
  throw failure{std::move(message), exit_code};
}

}  // namespace cli
