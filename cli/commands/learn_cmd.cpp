// The tolvane tool: learning command-typed binaries from capture files, the part of
// `tolvane learn INPUT... -o OUT.bin [--format F] [--json]` that reads the captures, writes the
// binaries and their cards, and prints the report.
#include "commands/learn_cmd.h"

#include <map>

#include "formats/captures.h"
#include "formats/card.h"
#include "learn/cmd_learn.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {

namespace {

// Learns binaries from capture files and reports the result. run_learn_cmd gathers the signals of
// all inputs into buttons, passes them to learn_cmd, writes each binary with its card, and prints
// the report as JSON or through report_text. Captures that could not be read join the learner's
// own rejections, and that one list feeds both the report and the return value. Paths and binaries
// run in parallel, so index i means the same binary in both.
std::string report_text(const learn_cmd_result& r, const std::vector<std::string>& paths) {
  std::string s;
  for (size_t i = 0; i < r.binaries.size(); ++i) {
    const learned_binary& b = r.binaries[i];
    s += paths[i] + ": " + std::to_string(b.buttons.size()) +
         (b.buttons.size() == 1 ? " button" : " buttons") + "; " + b.layout + "\n";
    for (size_t k = 0; k < b.buttons.size(); ++k)
      s += "  key " + std::to_string(k) + ": " + b.buttons[k] + "\n";
    for (const std::string& u : b.unverified) s += "  not reproduced: " + u + "\n";
  }
  for (const learn_rejected& x : r.rejected) s += "kept out: " + x.button + ": " + x.reason + "\n";
  // The last count covers unread captures as well as buttons, so the three numbers need not add
  // up.
  s += std::to_string(r.buttons_read) + " buttons read, " + std::to_string(r.buttons_reproduced) +
       " reproduced exactly, " + std::to_string(r.rejected.size()) + " kept out\n";
  return s;
}

}  // namespace

int run_learn_cmd(const std::vector<std::string>& inputs, const std::string& out,
                  const std::string& format, bool json, uint8_t category) {
  learn_cmd_input in;
  in.category = category;
  std::map<std::string, size_t> by_name;
  std::vector<std::string> not_read;
  std::map<uint32_t, size_t> carriers;
  for (const std::string& path : inputs) {
    const std::string text = read_text_file(path, input_kind::capture);
    const capture_file file = read_capture_file(text, format, path);
    for (const std::string& n : file.not_read) {
      std::string line = path;
      line += ": ";
      line += n;
      not_read.push_back(std::move(line));
    }
    for (const capture_signal& sig : file.signals) {
      // An unnamed capture is one button, named after its file.
      const std::string name = sig.name.empty() ? path : sig.name;
      // The size is taken before the push below, so it is the new button's index; emplace leaves a
      // known name's index alone. Power, Mute, Power gives 0, 1 and 0 again, adding a second press
      // to button 0. The map outlives the file loop, so a name shared by two files is one button.
      const auto [at, fresh] = by_name.emplace(name, in.buttons.size());
      if (fresh) in.buttons.push_back({name, {}});
      in.buttons[at->second].presses.push_back(sig.durations_us);
      if (sig.carrier_hz != 0) ++carriers[sig.carrier_hz];
    }
  }
  // The carrier most of the signals give, if any gives one.
  size_t most = 0;
  // The map runs from the lowest frequency up and only a larger count replaces the choice, so a
  // tie goes to the lower one: two signals each at 36000 and 38000 give 36000.
  for (const auto& [hz, n] : carriers)
    if (n > most) {
      in.carrier_hz = hz;
      most = n;
    }
  learn_cmd_result r = learn_cmd(in);
  // Added behind the learner's rejections, so the failure message below quotes the learner's first
  // reason when there is one.
  for (const std::string& n : not_read) r.rejected.push_back({"", n});
  // Checked before any write, so a failed run leaves no files from here.
  if (r.binaries.empty()) {
    std::string why = r.rejected.empty() ? "no button was captured" : r.rejected[0].reason;
    fail("no binary can be learned from the captures: " +
         (r.rejected.empty() || r.rejected[0].button.empty() ? why
                                                             : r.rejected[0].button + ": " + why));
  }
  const std::vector<std::string> paths = learn_cmd_paths(out, r.binaries.size());
  for (size_t i = 0; i < r.binaries.size(); ++i) {
    const learned_binary& b = r.binaries[i];
    write_file(paths[i], std::string(b.bytes.begin(), b.bytes.end()));
    write_file(card_path_for(paths[i]), b.card.dump(2) + "\n");
  }
  print_standard_output(json ? learn_cmd_report(r, paths).dump(2) + "\n" : report_text(r, paths));
  // Status 1 does not undo anything: the binaries, their cards and the report are already out.
  return r.rejected.empty() ? 0 : 1;
}

}  // namespace cli
