// LIRC's own encoder, irsimsend, run on a remote definition: the buttons it sends and the
// durations it writes, for tests that compare the decoder's output with LIRC's. Those tests skip
// when have_irsimsend() is false (package lirc).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"

inline const std::string IRSIMSEND = "/usr/bin/irsimsend";

inline bool have_irsimsend() { return access(IRSIMSEND.c_str(), X_OK) == 0; }

// One duration irsimsend wrote, in microseconds: a pulse (light) or a space (silence).
struct level_duration {
  bool pulse;
  uint32_t us;
};

// The lines `begin_line` to `end_line` (counted from 1) of a lircd.conf text: one remote's
// block, as a definition of its own.
inline std::string lircd_block(const std::string& text, int begin_line, int end_line) {
  std::istringstream in(text);
  std::string line, out;
  for (int n = 1; std::getline(in, line); ++n)
    if (n >= begin_line && n <= end_line) out += line + "\n";
  return out;
}

// Sends `buttons` of the remote definition `conf` one after the other with irsimsend, each
// `count` times (`--count`), and reads back its durations: one "pulse N" or "space N" line per
// duration, every code followed by one space (the remote's gap). A press of a remote with
// min_repeat N is the frame and N repetitions, which is what `--count=N+1` sends for a button
// (irsimsend does not read min_repeat itself). The files go into `dir`. False with `why` when
// irsimsend refuses the definition or writes something else than pulses and spaces.
inline bool irsimsend(const temp_dir& dir, const std::string& conf,
                      const std::vector<std::string>& buttons, std::vector<level_duration>& out,
                      std::string& why, uint32_t count = 1) {
  std::ofstream(dir.path + "/remote.conf", std::ios::binary) << conf;
  std::string list;
  for (const std::string& b : buttons) list += b + "\n";
  std::ofstream(dir.path + "/list", std::ios::binary) << list;
  std::filesystem::remove(dir.path + "/simsend.out");
  // irsimsend writes simsend.out into its working directory, and its log under XDG_CACHE_HOME.
  // It waits for ever on an empty line of its list: the timeout makes that a failure.
  const std::string cmd = "cd '" + dir.path + "' && XDG_CACHE_HOME='" + dir.path + "' timeout 60 " +
                          IRSIMSEND + " --count=" + std::to_string(count) +
                          " --listfile=list remote.conf >log 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    why = "irsimsend failed: " + read_text(dir.path + "/log");
    return false;
  }
  std::istringstream in(read_text(dir.path + "/simsend.out"));
  std::string word;
  uint64_t us = 0;
  out.clear();
  while (in >> word) {
    if ((word != "pulse" && word != "space") || !(in >> us) ||
        us > std::numeric_limits<uint32_t>::max()) {
      why = "irsimsend wrote '" + word + "', not pulses and spaces";
      return false;
    }
    out.push_back({word == "pulse", uint32_t(us)});
  }
  return true;
}
