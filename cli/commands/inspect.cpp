// The tolvane tool: the inspect subcommand. Shows the report of a binary (model/report.h: what it
// holds with offsets, where it falls outside its format, what the decoder makes of it) as JSON or
// as text (render/inspect_text.h); --check is the same report cut to the findings, as a lint over
// many files.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "model/report.h"
#include "render/inspect_text.h"
#include "support/failure.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

void print_json(const json& j) {
  std::printf("%s\n", j.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

void print_text(const std::string& text) { (void)std::fwrite(text.data(), 1, text.size(), stdout); }

// ---- The subcommand -------------------------------------------------------------------------

struct inspect_options {
  std::vector<std::string> paths;
  std::optional<int> category;
  std::optional<int> sub_cate;
  bool verbose = false;
  bool json_out = false;
  bool check = false;
  bool no_card = false;
};

// One file for --check: the findings, or the reason it could not be read at all.
json check_one(const inspect_options& o, const std::string& path, size_t& bad) {
  binary_options bo{path, o.category, o.sub_cate, o.verbose, "", o.no_card};
  json fs;
  try {
    const loaded_file f = load_binary(bo);
    fs = inspect_report(path, f.bytes, f.category, f.sub_cate,
                        o.verbose ? stderr : nullptr)["findings"];
  } catch (const failure& e) {
    fs = findings_json({finding{no_offset, 0, "unreadable", e.message}});
  }
  if (!fs.empty()) ++bad;
  if (!o.json_out) print_text(findings_text(fs, path));
  return {{"file", path}, {"ok", fs.empty()}, {"findings", fs}};
}

void run(const inspect_options& o) {
  if (!o.check && o.paths.size() != 1)
    usage_error("inspect shows one file at a time; give --check to lint several");
  if (o.check) {
    size_t bad = 0;
    json files = json::array();
    for (const std::string& p : o.paths) files.push_back(check_one(o, p, bad));
    if (o.json_out) print_json({{"files", files}});
    (void)std::fflush(stdout);
    if (bad != 0)
      fail("findings in " + std::to_string(bad) + " of " + std::to_string(o.paths.size()) +
           (o.paths.size() == 1 ? " file" : " files"));
    return;
  }
  const binary_options bo{o.paths[0], o.category, o.sub_cate, o.verbose, "", o.no_card};
  const loaded_file f = load_binary(bo);
  const json r =
      inspect_report(o.paths[0], f.bytes, f.category, f.sub_cate, o.verbose ? stderr : nullptr);
  if (o.json_out) {
    print_json(r);
  } else {
    print_text(inspect_text(r));
  }
}

}  // namespace

void register_inspect(CLI::App& app) {
  auto o = std::make_shared<inspect_options>();
  CLI::App* sub = app.add_subcommand(
      "inspect",
      "show everything a binary holds and where it falls outside its format; --check lints");
  sub->add_option("FILE", o->paths, "the remote-control binary (several with --check)")->required();
  sub->add_option("--category", o->category,
                  "remote category: 1 air conditioner, 2 to 14 other remotes (default: guessed)")
      ->check(CLI::Range(1, 14));
  sub->add_option("--sub-cate", o->sub_cate,
                  "sub-category of a command-typed binary, 1 or 2 (default: guessed)")
      ->check(CLI::Range(1, 2));
  sub->add_flag("--verbose", o->verbose, "print the decoder's diagnostics on standard error");
  sub->add_flag("--no-card", o->no_card,
                "read no remote card (by default FILE.json beside each FILE, when present)");
  sub->add_flag("--json", o->json_out, "one JSON document instead of text");
  sub->add_flag("--check", o->check,
                "print only the findings (one line each) and exit non-zero when there are any");
  sub->callback([o]() { run(*o); });
}

}  // namespace cli
