// The tolvane tool: compiling descriptions into binaries: the document read, its kind, the
// compiler of that kind (compile_command.cpp, compile_ac.cpp, compile_report.cpp), the checks of
// what it wrote and the remote card beside it.
#include "describe/describe.h"

#include "describe/describe_read.h"
#include "formats/card.h"
#include "formats/json_read.h"
#include "model/model.h"
#include "support/failure.h"
#include "tolvane/tolvane.h"

namespace cli {

using namespace describe_detail;

// An error about the document as a whole has no path, and its message then stands alone without a
// colon.
std::string error_text(const description_error& e) {
  return e.path.empty() ? e.message : e.path + ": " + e.message;
}

description parse_description(const std::string& text) {
  // Each hook set below throws through refuse, so trouble met while reading reaches the caller as
  // the same description_error that the compile step raises.
  json_refusals refusals;
  // A description nests a few levels deep; refusing far deeper nesting while reading keeps
  // the reader (and every walk over the document) off the end of its stack.
  refusals.too_deep = [] { refuse("", "the description nests more than 64 levels deep."); };
  refusals.repeated_member = [](const std::vector<json_step>& object_path, const std::string& k) {
    refuse(key_path(steps_path(object_path), k),
           "the member \"" + k + "\" is given twice in one object.");
  };
  refusals.not_json = [](const std::string& what) { refuse("", "not JSON: " + what); };
  refusals.number_too_large = [] {
    refuse("", "a number is too large to read (beyond the range of a double).");
  };
  // The limit given here has to match the 64 named in the too_deep message.
  return read_json_strict(text, 64, refusals);
}

namespace {

// A compiled structured binary must load in the decoder.
void check_decoder_loads(const compiled_binary& b) {
  // A fresh context is used for this one load, and it is discarded again whatever the outcome.
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) refuse("", "out of memory");
  const uint8_t r =
      tolvane_open_binary(ctx, b.category, b.sub_cate, b.bytes.data(), uint16_t(b.bytes.size()));
  // Freed before the result is tested, because refuse throws and would otherwise leave the context
  // behind.
  tolvane_ctx_free(ctx);
  if (r != 0) refuse("", "the decoder refuses the compiled binary.");
}

// The remote card of a description's "card" member: the card's own members but the category
// and sub_cate, which the description gives.
remote_card card_of(const json& c, const compiled_binary& b) {
  need_object(c, "/card", "the card");
  for (const char* settled : {"category", "sub_cate"}) {
    // Refused even when the value would agree, so that the category and sub_cate have a single
    // source.
    if (c.contains(settled))
      refuse(std::string("/card/") + settled,
             std::string("the card's ") + settled + " is the description's own; leave it out.");
  }
  remote_card card;
  try {
    card = card_from_json(c, "card", true);  // a note is for the description's reader
    card.category = b.category;
    // The card of an air conditioner keeps its sub_cate unset, as that number belongs to
    // command-typed binaries. Both fields are filled in before check_card looks at the card.
    if (!b.status_typed) card.sub_cate = b.sub_cate;
    check_card(card, "card");
  } catch (const failure& f) {
    // The card functions start their messages with the name they are given, here "card". It is cut
    // off because the path already says "/card", and a full stop is added to match the other
    // messages.
    const std::string prefix = "card: ";
    refuse("/card",
           (f.message.rfind(prefix, 0) == 0 ? f.message.substr(prefix.size()) : f.message) + ".");
  }
  return card;
}

}  // namespace

// Chooses the compiler by "kind" and then applies the checks that are common to the structured
// forms. The card comes last because it takes its category from the compiled result.
compiled_binary compile_description(const description& d) {
  if (!d.is_object()) refuse("", "a description is a JSON object, not " + shown(d) + ".");
  const std::string kind = text_of(need(d, "", "kind"), "/kind", "the kind");
  compiled_binary out;
  if (kind == "command") {
    out = compile_command(d);
  } else if (kind == "ac") {
    out = compile_ac(d);
  } else if (kind == "command-typed") {
    // Both report kinds return at once: the bytes are reproduced as reported, without the reader's
    // findings or a trial load, so a binary that the decoder refuses can still be rebuilt. A card
    // in a report is not read here.
    return compile_command_report(d);
  } else if (kind == "status-typed") {
    return compile_status_report(d);
  } else {
    refuse("/kind",
           "the kind is \"command\" or \"ac\" (or \"command-typed\" or \"status-typed\" "
           "in a tolvane inspect --json report), not " +
               shown(d["kind"]) + ".");
  }
  // compile_ac has already run read_model itself, where the tag paths are at hand for the message,
  // so only the trial load remains for air conditioners.
  if (out.status_typed) {
    check_decoder_loads(out);
  } else {
    const model m = read_model(out.bytes, out.category, out.sub_cate);
    if (!m.findings.empty())
      refuse("", "the binary would fall outside the format: " + m.findings.front().message);
    check_decoder_loads(out);
  }
  if (const json* c = member(d, "card")) out.card = card_of(*c, out);
  return out;
}

}  // namespace cli
