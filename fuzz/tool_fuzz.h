// Shared by the tool's libFuzzer harnesses: a trap for a broken invariant that names it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Stops the run on a broken invariant, so that libFuzzer records the input.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

}  // namespace fuzz
