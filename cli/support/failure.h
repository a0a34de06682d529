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
// A command line the tool cannot run (an option that does not fit the others, a value that is
// not one of its choices): exit status 2, as for the parser's own usage errors.
inline constexpr int USAGE_EXIT_CODE = 2;
[[noreturn]] inline void usage_error(std::string message) {
  fail(std::move(message), USAGE_EXIT_CODE);
}

}  // namespace cli
