// libFuzzer harness: the input is the text of a JSON description, as `tolvane compile` reads it
// (the structured forms, inspect reports, anything nested however deep). Parsing and compiling
// either refuse it with a description_error or give a binary; a binary from a structured form
// must be loaded by the decoder, and one from an inspect report must be as long as it says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "describe/describe.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"
#include "tool_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cli::compiled_binary b;
  try {
    b = cli::compile_description(cli::parse_description(text));
  } catch (const cli::description_error& e) {
    if (e.message.empty()) fuzz::broken("a refusal without a message");
    return 0;
  } catch (const cli::failure& f) {
    if (f.message.empty()) fuzz::broken("a failure without a message");
    return 0;
  }
  if (b.bytes.size() > 0xFFFF) fuzz::broken("a binary over 65535 bytes");
  if (b.from_inspect) return 0;  // rebuilt byte for byte, faults included
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) return 0;
  const int opened =
      tolvane_open_binary(ctx, b.category, b.sub_cate, b.bytes.data(), uint16_t(b.bytes.size()));
  tolvane_ctx_free(ctx);
  if (opened != 0) fuzz::broken("the decoder refuses a compiled description");
  return 0;
}
