// The tolvane tool: the caps subcommand, an air conditioner's capabilities per mode as one JSON
// document (model/caps.h, described by docs/caps.schema.json) or as a short table
// (render/caps_text.h).
#include "model/caps.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "render/caps_text.h"
#include "support/failure.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

struct caps_options {
  binary_options binary;
  bool json_output = false;
};

void run_caps(const caps_options& o) {
  const loaded_file f = load_binary(o.binary);
  if (f.category != REMOTE_CATEGORY_AC)
    fail(o.binary.path + ": not an air-conditioner binary (category " + std::to_string(f.category) +
         "); caps answers for status-typed binaries only");
  context c(o.binary.verbose);
  open_in(c, f);
  const json doc = caps_document(c.ctx);
  const std::string text = o.json_output ? doc.dump(2) + "\n" : caps_table(doc);
  (void)std::fputs(text.c_str(), stdout);
}

}  // namespace

void register_caps(CLI::App& app) {
  auto o = std::make_shared<caps_options>();
  CLI::App* sub = app.add_subcommand(
      "caps",
      "an air conditioner's capabilities per mode (modes, wind speeds, temperatures, "
      "swing, solo keys)");
  add_binary_options(*sub, o->binary);
  sub->add_flag("--json", o->json_output,
                "print one JSON document (described by docs/caps.schema.json) instead of a table");
  sub->callback([o] { run_caps(*o); });
}

}  // namespace cli
