// The tolvane tool: the lirc-import subcommand, a remote of a lircd.conf into a command-typed
// binary and its remote card beside it.
#include "lirc/lirc_import.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/options.h"
#include "formats/quoted.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

struct lirc_import_cmd_options {
  std::string conf;
  std::string remote;
  int category = REMOTE_CATEGORY_COMMAND_FIRST;
  std::vector<std::string> buttons;
  std::string output;
  std::string map;
  bool list = false;
  bool split = false;
  bool verbose = false;
};

// The binary of part `part` (0 = the first) of a remote split over several: FILE itself, then
// FILE with "-2", "-3", ... before its extension.
std::string part_path(const std::string& output, size_t part) {
  if (part == 0) return output;
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                        ? dot
                        : output.size();
  return output.substr(0, at) + "-" + std::to_string(part + 1) + output.substr(at);
}

// The distinct button names of a remote in file order (raw codes or codes), a name defined
// again counted once.
std::vector<std::string> button_names(const lircd_remote& r) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (const lircd_button& b : r.buttons) add(b.name);
  for (const lircd_raw_code& c : r.raw) add(c.name);
  return names;
}

std::vector<lircd_remote> read_conf(const std::string& path) {
  const std::string text = read_text_file(path, input_kind::lircd_conf);
  std::vector<lircd_remote> remotes;
  std::string error;
  if (!parse_lircd_conf(text, remotes, error)) fail(escaped(path) + ": " + escaped(error));
  return remotes;
}

// --split: the options of each binary, the buttons in turn, as many on each as the category has
// key codes, when the remote is refused only for having more; else `options` alone.
std::vector<lirc_import_options> split_parts(const std::vector<lircd_remote>& remotes,
                                             const lirc_import_options& options) {
  lirc_import_result whole;
  std::string error;
  if (lirc_import(remotes, options, whole, error) ||
      error.find("buttons, but remote category") == std::string::npos)
    return {options};
  const lircd_remote* chosen = nullptr;
  for (const lircd_remote& r : remotes)
    if (options.remote.empty() ? remotes.size() == 1 : r.name == options.remote) chosen = &r;
  if (chosen == nullptr) return {options};
  const std::vector<std::string> names = button_names(*chosen);
  const size_t per = dec_key_code_max(options.remote_category);
  std::vector<lirc_import_options> parts;
  for (size_t first = 0; first < names.size(); first += per) {
    lirc_import_options part = options;
    part.buttons.assign(names.begin() + std::ptrdiff_t(first),
                        names.begin() + std::ptrdiff_t(std::min(names.size(), first + per)));
    parts.push_back(part);
  }
  return parts.empty() ? std::vector<lirc_import_options>{options} : parts;
}

// --list: each remote with its button count and whether it converts as it is.
std::string list_remotes(const std::vector<lircd_remote>& remotes, uint8_t category) {
  std::string out;
  for (const lircd_remote& r : remotes) {
    lirc_import_options o;
    o.remote = r.name;
    o.remote_category = category;
    lirc_import_result result;
    std::string error;
    const bool ok = lirc_import(remotes, o, result, error);
    const std::string prefix = "remote " + r.name + ": ";
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    // With more buttons than key codes: whether it converts on several binaries.
    std::string split;
    const std::vector<lirc_import_options> parts =
        ok ? std::vector<lirc_import_options>{o} : split_parts(remotes, o);
    if (parts.size() > 1) {
      bool all = true;
      for (const lirc_import_options& part : parts) {
        lirc_import_result pr;
        std::string why;
        all = all && lirc_import(remotes, part, pr, why);
      }
      if (all)
        split = " With --split it converts on " + std::to_string(parts.size()) + " binaries.";
    }
    // Names and sentences from the file, one line each whatever they hold.
    const size_t buttons = r.buttons.size() + r.raw.size();
    out += escaped(r.name) + ": " + std::to_string(buttons) +
           (buttons == 1 ? " button; " : " buttons; ") + (ok ? "converts" : escaped(error)) +
           split + "\n";
  }
  return out;
}

void run(const lirc_import_cmd_options& o) {
  const std::vector<lircd_remote> remotes = read_conf(o.conf);
  if (o.list) {
    const std::string out = list_remotes(remotes, uint8_t(o.category));
    print_standard_output(out);
    return;
  }
  if (o.output.empty()) usage_error("lirc-import: give the binary to write with -o FILE");
  if (o.split && !o.buttons.empty())
    usage_error("lirc-import: --split puts every button on a binary; --buttons chooses them");
  lirc_import_options options;
  options.remote = o.remote;
  options.remote_category = uint8_t(o.category);
  options.buttons = o.buttons;

  const std::vector<lirc_import_options> parts =
      o.split ? split_parts(remotes, options) : std::vector<lirc_import_options>{options};
  if (parts.size() > 1 && !o.map.empty())
    usage_error("lirc-import: --map names one card, and this remote goes on " +
                std::to_string(parts.size()) + " binaries, each with its card beside it");

  // Every part converts before anything is written.
  std::vector<lirc_import_result> results(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string error;
    if (!lirc_import(remotes, parts[i], results[i], error))
      fail(escaped(o.conf) + ": " + escaped(error));
  }

  std::string out;
  for (size_t i = 0; i < results.size(); ++i) {
    const lirc_import_result& result = results[i];
    if (o.verbose) {
      // The decoder's own diagnostics of loading the converted binary (the import has checked
      // every key of it against LIRC's frames).
      context c(true);
      if (c.ctx != nullptr)
        (void)tolvane_open_binary(c.ctx, result.remote_category, result.sub_cate,
                                  result.bytes.data(), uint16_t(result.bytes.size()));
    }
    const std::string output = part_path(o.output, i);
    const std::string map = o.map.empty() ? output + ".json" : o.map;
    write_file(output, std::string(result.bytes.begin(), result.bytes.end()));
    const remote_card card = lirc_card(result, o.conf);
    check_card(card, map);
    write_file(map, card_json(card));

    out += escaped(output) + ": remote " + escaped(result.remote_name) + ", " +
           std::to_string(result.keys.size()) + " buttons on key codes 0 to " +
           std::to_string(result.keys.size() - 1) + " of remote category " +
           std::to_string(result.remote_category) + " (sub_cate " +
           std::to_string(result.sub_cate) + "); card in " + escaped(map) + "\n";
    if (results.size() > 1)
      out += "note: Binary " + std::to_string(i + 1) + " of " + std::to_string(results.size()) +
             ": buttons " + escaped(result.keys.front().name) + " to " +
             escaped(result.keys.back().name) + ".\n";
    for (const std::string& note : result.notes) out += "note: " + escaped(note) + "\n";
  }
  print_standard_output(out);
}

}  // namespace

void register_lirc_import(CLI::App& app) {
  auto o = std::make_shared<lirc_import_cmd_options>();
  CLI::App* sub = app.add_subcommand(
      "lirc-import",
      "convert a remote of a LIRC lircd.conf into a command-typed binary whose keys send exactly "
      "what LIRC sends for its buttons, with its remote card (carrier, button names by key code) "
      "beside it");
  // One value each: a stray word is an error, not a second file that silently replaces the first.
  sub->add_option("CONF", o->conf, "the lircd.conf file")
      ->required()
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  sub->add_option("--remote", o->remote,
                  "name of the remote to convert (needed when the file holds several)")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  sub->add_option("--category", o->category,
                  "remote category 2 to 14; its key-code count limits the buttons (default 2: 24 "
                  "key codes)")
      ->check(CLI::Range(REMOTE_CATEGORY_COMMAND_FIRST, REMOTE_CATEGORY_COMMAND_LAST))
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  sub->add_option("--buttons", o->buttons,
                  "comma-separated button names to put on key codes 0, 1, ... in this order "
                  "(default: every button, in file order)")
      ->delimiter(',');
  sub->add_option("-o,--output", o->output, "the binary to write")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  sub->add_option("--map", o->map,
                  "the remote card to write (default: the binary's name + .json, where the other "
                  "subcommands look for it)")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  sub->add_flag("--list", o->list,
                "list the remotes of CONF, with their button counts and whether each converts "
                "as it is; writes nothing");
  sub->add_flag("--split", o->split,
                "when the remote has more buttons than the category has key codes, put them in "
                "turn on several binaries: FILE, then FILE-2, FILE-3, ... (before the extension), "
                "each with its card");
  sub->add_flag("--verbose", o->verbose,
                "print the decoder's diagnostics of loading the converted binary on standard "
                "error");
  sub->callback([o] { run(*o); });
}

}  // namespace cli
