// Running a built program as a child process, with its standard output and standard error
// captured apart and its exit status: the console program (TOLVANE_TEST_PROGRAM) and the tolvane
// tool (TOLVANE_CLI_PROGRAM).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs `program` with `args` after its name (no shell in between) and `input` as its whole
// standard input. Input and output go through files of the running test's own, removed once read.
inline run_result run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::string& input = "") {
  const std::string in = write_temp("stdin.txt", input);
  const std::string out = temp_path("stdout.txt");
  const std::string err = temp_path("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  run_result r;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << program;
  if (spawned == 0) {
    int raw = 0;
    EXPECT_EQ(waitpid(pid, &raw, 0), pid);
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = read_text(out);
    r.err = read_text(err);
  }
  (void)std::remove(in.c_str());
  (void)std::remove(out.c_str());
  (void)std::remove(err.c_str());
  return r;
}

// The argument in single quotes for the shell.
inline std::string shell_quoted(const std::string& arg) {
  std::string out = "'";
  for (char ch : arg) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

#ifdef TOLVANE_CLI_PROGRAM
// Runs the tolvane tool with `args` as shell text (the caller quotes what needs it, and may add
// redirections), from `working_dir` when one is given. The output goes through files of the
// running test's own, removed once read.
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

// Runs the tolvane tool with `args`, and nothing on its standard input.
inline run_result run_tool_args(const std::vector<std::string>& args) {
  return run_program(TOLVANE_CLI_PROGRAM, args);
}
#endif
