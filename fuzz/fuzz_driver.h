// Fuzz drivers: take untrusted bytes as a remote-control binary and drive the public API with
// them the way callers do, trapping on every broken invariant. Shared by the libFuzzer harnesses
// and by the replay program that runs the same inputs without libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Opens the bytes from memory as a command-typed binary (sub-categories 1 and 2, the category
// chosen from the input) and as a status-typed one, each in a silent context of its own; decodes
// every key code with a spread of ac_status values, asks every query, closes. The bytes are
// copied into a heap block of exactly their size first, so that ASan sees a one-byte overrun.
void drive_memory(const uint8_t* data, size_t size);

// The same opens through a file (a temporary file holding the bytes), compared against the
// opens from memory: both ways must load the same binary and decode the same durations.
void drive_file(const uint8_t* data, size_t size);

// The category used for the command-typed opens: 2 to 14, from the first byte of the 20-byte
// header (which the decoder never reads), or 2 for an empty input.
[[nodiscard]] uint8_t command_category(const uint8_t* data, size_t size);

}  // namespace fuzz
