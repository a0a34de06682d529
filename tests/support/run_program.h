// Running the built tolvane program (TOLVANE_CLI_PROGRAM) as a process, with its standard output
// and standard error captured apart and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.h"

struct run_result {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The argument in single quotes for the shell.
inline std::string shell_quoted(const std::string& arg) {
  std::string out = "'";
  for (char ch : arg) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Runs the program with `args` as shell text (the caller quotes what needs it), from
// `working_dir` when one is given. The output goes through files of the running test's own,
// removed once read.
inline run_result run_tool(const std::string& args, const std::string& working_dir = "") {
  const std::string out_path = temp_path("stdout.txt");
  const std::string err_path = temp_path("stderr.txt");
  std::string command = working_dir.empty() ? "" : "cd " + shell_quoted(working_dir) + " && ";
  command += shell_quoted(TOLVANE_CLI_PROGRAM) + " " + args + " >" + shell_quoted(out_path) +
             " 2>" + shell_quoted(err_path);
  const int raw = std::system(command.c_str());
  run_result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

// Runs the program with each of `args` quoted, and nothing on its standard input.
inline run_result run_tool_args(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + shell_quoted(a);
  return run_tool(text + " </dev/null");
}
