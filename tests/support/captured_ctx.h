// Messages collected in memory: a stream for a session's diag_file or for
// tolvane_ctx_new(FILE*), and a public context that prints into one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvane/tolvane.h"

struct message_capture {
  char* buf = nullptr;
  size_t size = 0;
  size_t taken = 0;
  FILE* file = open_memstream(&buf, &size);

  message_capture() = default;
  ~message_capture() {
    std::fclose(file);
    std::free(buf);
  }
  message_capture(const message_capture&) = delete;
  message_capture& operator=(const message_capture&) = delete;

  // Everything printed so far.
  std::string all() {
    std::fflush(file);
    return std::string(buf, size);
  }
  // Everything printed since the last call.
  std::string take() {
    std::fflush(file);
    std::string text(buf + taken, size - taken);
    taken = size;
    return text;
  }
};

// A context whose diagnostics are collected in memory.
struct captured_ctx {
  message_capture messages;
  tolvane_ctx* ctx = tolvane_ctx_new(messages.file);

  captured_ctx() = default;
  ~captured_ctx() { tolvane_ctx_free(ctx); }
  captured_ctx(const captured_ctx&) = delete;
  captured_ctx& operator=(const captured_ctx&) = delete;

  // Everything printed since the last call.
  std::string take() { return messages.take(); }
};
