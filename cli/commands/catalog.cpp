// The tolvane tool: `tolvane catalog build SOURCE... -o DIR [--json]`,
// `tolvane catalog search DIR WORDS... [--json]` and
// `tolvane catalog identify DIR (--capture F [--format F] | --durations LIST) [--json]`.
#include "catalog/catalog.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/identify.h"
#include "commands/commands.h"
#include "commands/recognize.h"
#include "formats/captures.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {
namespace {

// Filled in by the command-line parser before the build callback runs; both sources and out are
// required there, so run_build does not test them for being empty.
struct build_options {
  std::vector<std::string> sources;
  std::string out;
  bool json = false;
};

struct search_options {
  std::string dir;
  std::vector<std::string> words;
  bool json = false;
};

struct identify_options {
  std::string dir;
  // Exactly one of the two is set when run_identify starts: the options exclude each other, and
  // the callback refuses a call with neither.
  std::optional<std::string> capture, durations;
  std::string format;
  // The tolerance defaults, 100 microseconds absolute and 30 percent relative. The help texts in
  // register_catalog repeat these numbers and must change with them.
  uint32_t aeps = 100, eps = 30;
  bool json = false;
};

// The catalogue is built before anything is printed, so a build that throws leaves standard output
// empty.
void run_build(const build_options& o) {
  const catalog_report r = build_catalog(o.sources, o.out);
  print_standard_output(o.json ? catalog_report_json(r) : catalog_report_text(r));
}

// Reads the whole list of remotes, keeps those that hold every word, and prints them in the order
// of the list.
void run_search(const search_options& o) {
  const std::vector<catalog_remote> found = search_catalog(read_catalog_remotes(o.dir), o.words);
  if (o.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const catalog_remote& r : found) {
      nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
      // A button without a normalised name is written as null rather than "", so a reader of the
      // JSON can tell it from a word of the vocabulary.
      for (const catalog_remote::button& b : r.buttons)
        buttons.push_back(
            {{"name", b.name},
             {"normalised", b.normalised.empty() ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(b.normalised)},
             {"binary", b.binary},
             {"key_code", b.key_code}});
      list.push_back({{"folder", r.folder},
                      {"brand", r.brand},
                      {"model", r.model},
                      {"kind", r.kind},
                      {"source", r.source},
                      {"licence", r.licence},
                      {"binaries", r.binaries},
                      {"buttons", buttons}});
    }
    print_standard_output(nlohmann::ordered_json{{"remotes", list}}.dump(2) + "\n");
  } else {
    std::string s;
    for (const catalog_remote& r : found)
      s += r.folder + ": " + r.brand + " " + r.model + " (" + r.kind + "), " +
           std::to_string(r.buttons.size()) + " buttons\n";
    print_standard_output(s);
  }
  // Comes after the printing, so a search without a match with --json still gives a complete
  // document with an empty "remotes" array, and then ends in failure.
  if (found.empty()) fail("no remote of " + o.dir + " matches every word");
}

// Loads the index once and identifies each signal of the capture against it separately, gathering
// the results in one run for the printers.
void run_identify(const identify_options& o) {
  const catalog_index index = load_catalog_index(o.dir);
  const capture_file capture = read_capture_input(o.durations, o.capture, o.format);
  const tolvane_tolerance tol{o.aeps, o.eps, 1000};
  recognition_run run;
  // Names the capture file in each message, so it relies on not_read being empty for --durations,
  // where o.capture holds nothing.
  for (const std::string& n : capture.not_read) run.not_read.push_back(*o.capture + ": " + n);
  std::vector<std::string> warnings;
  for (const capture_signal& sig : capture.signals) {
    // One named signal is enough to mark the whole run as named.
    if (!sig.name.empty()) run.named = true;
    signal_recognition s;
    s.name = sig.name;
    s.matched = identify_signal(o.dir, index, sig.durations_us, tol, warnings);
    run.signals.push_back(std::move(s));
  }
  // Warnings are gathered over all signals, so a binary that cannot be used is reported once for
  // each signal that has it as a candidate. They go to standard error, which keeps the JSON on
  // standard output parseable.
  for (const std::string& w : warnings) (void)std::fprintf(stderr, "tolvane: %s\n", w.c_str());
  for (const std::string& n : run.not_read) (void)std::fprintf(stderr, "tolvane: %s\n", n.c_str());
  print_standard_output(o.json ? recognition_json(run) : recognition_text(run));
  // One recognised signal is enough for success: if one of three signals has a match, the command
  // does not fail. The results are already printed by then.
  const bool any = std::any_of(run.signals.begin(), run.signals.end(),
                               [](const signal_recognition& s) { return !s.matched.empty(); });
  if (!any) fail("no remote of " + o.dir + " sends this capture");
}

}  // namespace

void register_catalog(CLI::App& app) {
  CLI::App* cat = app.add_subcommand(
      "catalog", "build a catalogue of remotes from collections, search it, identify a press");
  cat->require_subcommand(1);

  // The parser keeps references to the members of the options, which are used after this function
  // has returned. The callback's copy of the shared pointer keeps them alive; the other two
  // subcommands do the same.
  auto b = std::make_shared<build_options>();
  CLI::App* build = cat->add_subcommand(
      "build",
      "convert folders of Flipper Zero .ir files, LIRC remotes and SmartIR climate files into a "
      "catalogue of binaries");
  build->add_option("SOURCE", b->sources, "folders of remotes")->required();
  build->add_option("-o,--output", b->out, "the catalogue's folder, new or empty")->required();
  build->add_flag("--json", b->json, "print the report as JSON (also written as report.json)");
  build->callback([b] { run_build(*b); });

  auto s = std::make_shared<search_options>();
  CLI::App* search = cat->add_subcommand(
      "search", "list the remotes whose brand, model, kind or buttons hold every word");
  search->add_option("DIR", s->dir, "the catalogue")->required();
  // DIR takes the first positional argument and WORDS the rest, so "search cat tv mute" looks in
  // cat for remotes holding both tv and mute.
  search->add_option("WORDS", s->words, "words to find, in any case")->required();
  search->add_flag("--json", s->json, "print one JSON document");
  search->callback([s] { run_search(*s); });

  auto i = std::make_shared<identify_options>();
  CLI::App* identify = cat->add_subcommand(
      "identify", "tell which remotes and buttons of the catalogue send a captured press");
  identify->add_option("DIR", i->dir, "the catalogue")->required();
  auto* capture = identify->add_option("--capture", i->capture, "a file holding the capture");
  auto* durations = identify->add_option("--durations", i->durations,
                                         "the captured durations in microseconds, mark first");
  capture->excludes(durations);
  durations->excludes(capture);
  identify
      ->add_option("--format", i->format,
                   "the capture file's format (as for recognize; default: the first that reads it)")
      ->check(CLI::IsMember(CAPTURE_FORMATS))
      ->needs(capture);
  identify->add_option("--aeps", i->aeps, "absolute tolerance in microseconds; default 100")
      ->check(CLI::Range(0, 100000));
  identify->add_option("--eps", i->eps, "relative tolerance in percent; default 30")
      ->check(CLI::Range(0, 100));
  identify->add_flag("--json", i->json,
                     "print one JSON document, as recognize's with the remote and button added");
  // The mutual exclusion above rules out both inputs at once but not the lack of both, so that
  // case is caught here, before the index is loaded.
  identify->callback([i] {
    if (!i->capture && !i->durations) fail("give the capture: --capture FILE or --durations LIST");
    run_identify(*i);
  });
}

}  // namespace cli
