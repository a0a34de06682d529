// The tolvane tool: the learn subcommand. Learns an air conditioner's binary from a table of
// learned codes, or a command-typed remote's binaries from captured button presses, and writes
// them, with their cards, only when they reproduce codes of the input; the report says which.
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/learn_cmd.h"
#include "formats/card.h"
#include "learn/ac_learn.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

struct learn_options {
  std::vector<std::string> inputs;
  std::string output;
  std::string format;  // empty: found from the input
  bool json = false;
  int category = 2;
};

// The formats of captured presses that the command-typed learner reads ("" lets it find each
// file's format).
const char* const CAPTURE_FORMATS[] = {"flipper", "lirc", "mode2",        "broadlink",
                                       "pronto",  "json", "ha-broadlink", "raw"};

// What a learner leaves for the command to write and say.
struct learn_outcome {  // NOLINT(bugprone-exception-escape)
  bool learned = false;
  std::string error;
  std::vector<uint8_t> binary;
  std::string card;
  nlohmann::ordered_json report;
  std::string report_text;
};

using table_reader = bool (*)(const std::string&, const std::string&, ac_table&, std::string&);

// An air conditioner from a table of codes labelled with their states.
learn_outcome learn_status_typed(table_reader read, const std::string& text,
                                 const std::string& name) {
  learn_outcome o;
  ac_table table;
  if (!read(text, name, table, o.error)) return o;
  const ac_learned l = learn_ac(table, text.size());
  o.report = l.report;
  o.report_text = l.report.is_null() ? std::string() : ac_report_text(l.report);
  o.error = l.error;
  if (!l.learned) return o;
  o.learned = true;
  o.binary = l.binary;
  o.card = card_json(l.card);
  return o;
}

// The learners by --format: each reads its own input and learns one kind of binary.
struct learner_entry {
  const char* format;
  learn_outcome (*learn)(const std::string& text, const std::string& name);
};
const learner_entry LEARNERS[] = {
    {"smartir", [](const std::string& t,
                   const std::string& n) { return learn_status_typed(read_smartir_table, t, n); }},
    {"captures", [](const std::string& t,
                    const std::string& n) { return learn_status_typed(read_capture_table, t, n); }},
};

bool is_capture_format(const std::string& f) {
  for (const char* c : CAPTURE_FORMATS)
    if (f == c) return true;
  return false;
}

void run(const learn_options& o) {
  std::string format = o.format;
  if (format.empty()) {
    // A SmartIR climate file is an air conditioner's table; anything else is captured presses.
    format = o.inputs.size() == 1 &&
                     read_text_file(o.inputs[0], input_kind::capture).find("\"operationModes\"") !=
                         std::string::npos
                 ? "smartir"
                 : "";
  }
  if (format.empty() || is_capture_format(format)) {
    const int status = run_learn_cmd(o.inputs, o.output, format, o.json, uint8_t(o.category));
    if (status != 0)
      fail("some captures were kept out of the binaries (the report says why)", status);
    return;
  }
  if (o.category != 2)
    usage_error("--category: an air conditioner's binary is of category 1; leave it out");
  if (o.inputs.size() != 1)
    usage_error("learn --format " + format + " reads one table of codes; " +
                std::to_string(o.inputs.size()) + " inputs given");
  const learner_entry* entry = nullptr;
  for (const learner_entry& e : LEARNERS)
    if (format == e.format) entry = &e;
  if (entry == nullptr) fail("learn: --format " + format + " is not one this tool learns from");
  const std::string& input = o.inputs[0];
  const std::string text = read_text_file(input, input_kind::capture);
  const learn_outcome r = entry->learn(text, input);
  if (o.json && !r.report.is_null()) {
    nlohmann::ordered_json j = r.report;
    j["learned"] = r.learned;
    if (r.learned) j["output"] = o.output;
    if (!r.error.empty()) j["error"] = r.error;
    print_standard_output(j.dump(2) + "\n");
  } else if (!r.report_text.empty()) {
    print_standard_output(r.report_text);
  }
  if (!r.learned) fail(r.error);
  write_file(o.output, std::string(r.binary.begin(), r.binary.end()));
  write_file(card_path_for(o.output), r.card);
}

}  // namespace

void register_learn(CLI::App& app) {
  auto o = std::make_shared<learn_options>();
  CLI::App* sub = app.add_subcommand(
      "learn",
      "learn binaries from learned codes: an air conditioner from a table of codes (a SmartIR "
      "climate file, or captures with their states), a command-typed remote from captured "
      "button presses (Flipper .ir, lircd.conf, mode2, Broadlink, Pronto, JSON), and report what "
      "they reproduce (docs/learn.md)");
  sub->add_option("INPUT", o->inputs, "the table of codes, or the files of captured presses")
      ->required();
  sub->add_option("-o,--output", o->output,
                  "the binary to write, with its remote card FILE.json beside it (a remote that "
                  "needs several binaries also gets FILE-2.bin, ...)")
      ->required();
  std::vector<std::string> formats = {"smartir", "captures"};
  formats.insert(formats.end(), std::begin(CAPTURE_FORMATS), std::end(CAPTURE_FORMATS));
  sub->add_option("--format", o->format,
                  "what INPUT is: smartir or captures (an air conditioner's table; a SmartIR "
                  "climate file is found without it), or flipper, lirc, mode2, broadlink, "
                  "pronto, json, ha-broadlink, raw (captured presses of a command-typed remote; "
                  "without --format each file's format is found, a SmartIR file of another kind "
                  "of device too)")
      ->check(CLI::IsMember(formats));
  sub->add_option("--category", o->category,
                  "command-typed remotes: the category whose key codes the buttons take (2 to "
                  "14, default 2)")
      ->check(CLI::Range(2, 14));
  sub->add_flag("--json", o->json, "print the report as JSON");
  sub->callback([o]() { run(*o); });
}

}  // namespace cli
