// The tolvane tool: the learn subcommand. Learns a binary from a table of learned codes and
// writes it, with its card, only when it reproduces codes of the table; the report says which.
#include <cstdio>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "formats/card.h"
#include "learn/ac_learn.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

struct learn_options {
  std::string input;
  std::string output;
  std::string format = "smartir";
  bool json = false;
};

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

void run(const learn_options& o) {
  const learner_entry* entry = nullptr;
  for (const learner_entry& e : LEARNERS)
    if (o.format == e.format) entry = &e;
  if (entry == nullptr) fail("learn: --format " + o.format + " is not one this tool learns from");
  const std::string text = read_text_file(o.input, input_kind::capture);
  const learn_outcome r = entry->learn(text, o.input);
  if (o.json && !r.report.is_null()) {
    nlohmann::ordered_json j = r.report;
    j["learned"] = r.learned;
    if (r.learned) j["output"] = o.output;
    if (!r.error.empty()) j["error"] = r.error;
    (void)std::fputs((j.dump(2) + "\n").c_str(), stdout);
  } else if (!r.report_text.empty()) {
    (void)std::fputs(r.report_text.c_str(), stdout);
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
      "learn a binary from a table of learned codes (a SmartIR climate file, or captures with "
      "their states) and report what it reproduces (docs/learn.md)");
  sub->add_option("INPUT", o->input, "the table of codes")->required();
  sub->add_option("-o,--output", o->output,
                  "the binary to write, with its remote card FILE.json beside it")
      ->required();
  sub->add_option("--format", o->format, "what INPUT is: smartir (the default) or captures")
      ->check(CLI::IsMember({"smartir", "captures"}));
  sub->add_flag("--json", o->json, "print the report as JSON");
  sub->callback([o]() { run(*o); });
}

}  // namespace cli
