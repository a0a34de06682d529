// The tolvane program given what a new user gives it by mistake: directories, devices that never
// end, files far too long, descriptions nested a million levels deep, pipes, outputs that cannot
// be written, and a lint over a collection with bad files among the good ones. Each is refused
// with one line on standard error and exit status 1, reading only what it needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "test_files.h"

namespace {

const std::string SOURCE_DIR = TOLVANE_SOURCE_DIR;
std::string sample_path(const std::string& name) { return SOURCE_DIR + "/samples/" + name; }

// One run of the program without a shell: its exit status, outputs and peak resident memory.
struct measured_run {
  int status = -1;  // -1 when it did not exit normally (a signal)
  std::string out, err;
  long max_rss_kb = 0;
};

// Runs the program with `args`, standard input from `input`; with `address_space_mb` its
// address space is limited to that many MiB.
measured_run run_measured(const std::vector<std::string>& args,
                          const std::string& input = "/dev/null", long address_space_mb = 0) {
  const std::string out_path = temp_path("measured_out.txt");
  const std::string err_path = temp_path("measured_err.txt");
  std::vector<std::string> argv_text = {TOLVANE_CLI_PROGRAM};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  measured_run r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (address_space_mb > 0) {
      const rlimit limit{rlim_t(address_space_mb) << 20, rlim_t(address_space_mb) << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.max_rss_kb = usage.ru_maxrss;
  }
  r.out = read_text(out_path);
  r.err = read_text(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

// The program's own peak memory doing nothing, so that the bounds below hold under the
// sanitizers too.
long baseline_rss_kb() {
  static const long kb = run_measured({"--version"}).max_rss_kb;
  return kb;
}
// "A few MB" above that: enough for a text input read to its 4 MiB limit, far below the size
// of the inputs refused.
constexpr long EXTRA_RSS_KB = 16 * 1024;

bool one_line(const std::string& err) {
  return err.rfind("tolvane: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

// A sparse file of `bytes` bytes: nothing is written, so it costs no disk.
std::string sparse_file(const std::string& name, uintmax_t bytes) {
  const std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, bytes);
  return path;
}

// Every subcommand with `input` in the place of its input file, and what it calls that input.
std::vector<std::pair<std::vector<std::string>, std::string>> every_subcommand(
    const std::string& input, const std::string& out) {
  return {
      {{"decode", input, "--key", "0"}, "a remote-control binary"},
      {{"caps", input}, "a remote-control binary"},
      {{"inspect", input}, "a remote-control binary"},
      {{"plot", input, "--key", "0", "-o", out + ".svg"}, "a remote-control binary"},
      {{"compile", input, "-o", out + ".bin"}, "a JSON description"},
      {{"lirc-import", input, "-o", out + ".bin"}, "a lircd.conf"},
  };
}

struct expect_refused {
  const measured_run& r;
  void with(const std::string& err) const {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(one_line(r.err)) << r.err;
    EXPECT_LE(r.max_rss_kb, baseline_rss_kb() + EXTRA_RSS_KB);
  }
};

TEST(CliBadInput, ADirectoryInPlaceOfAFile) {
  temp_dir dir;
  ASSERT_FALSE(dir.path.empty());
  for (const auto& [args, what] : every_subcommand(dir.path, temp_path("out"))) {
    SCOPED_TRACE(args[0]);
    const measured_run r = run_measured(args);
    expect_refused{r}.with("tolvane: cannot read " + dir.path + ": Is a directory\n");
  }
}

TEST(CliBadInput, ADeviceThatNeverEnds) {
  for (const auto& [args, what] : every_subcommand("/dev/zero", temp_path("out"))) {
    SCOPED_TRACE(args[0]);
    const measured_run r = run_measured(args);
    const std::string limit = what == "a remote-control binary" ? "65535 bytes" : "4 MiB";
    expect_refused{r}.with("tolvane: /dev/zero: too large for " + what + " (more than " + limit +
                           ")\n");
  }
  // Standard input too.
  const measured_run r = run_measured({"compile", "-", "-o", temp_path("out.bin")}, "/dev/zero");
  expect_refused{r}.with(
      "tolvane: standard input: too large for a JSON description (more than 4 MiB)\n");
}

TEST(CliBadInput, FilesLongerThanTheirKindHolds) {
  const std::string huge = sparse_file("huge", uintmax_t(200) << 20);
  for (const auto& [args, what] : every_subcommand(huge, temp_path("out"))) {
    SCOPED_TRACE(args[0]);
    const measured_run r = run_measured(args);
    const std::string limit = what == "a remote-control binary" ? "65535 bytes" : "4 MiB";
    expect_refused{r}.with("tolvane: " + huge + ": too large for " + what + " (more than " + limit +
                           ")\n");
  }
  // A binary's limit exactly: 65535 bytes are read (and refused for what they hold), 65536 not.
  const std::string at_limit = sparse_file("at_limit.bin", 65535);
  const std::string over = sparse_file("over.bin", 65536);
  const measured_run fits = run_measured({"decode", at_limit, "--key", "0"});
  EXPECT_EQ(fits.status, 1);
  EXPECT_EQ(fits.err.rfind("tolvane: " + at_limit + ": cannot tell the kind of binary", 0), 0u)
      << fits.err;
  const measured_run too_long = run_measured({"decode", over, "--key", "0"});
  expect_refused{too_long}.with(
      "tolvane: " + over + ": too large for a remote-control binary (more than 65535 bytes)\n");
  // A description at its limit is read and parsed.
  const std::string text_limit = sparse_file("at_limit.json", uintmax_t(4) << 20);
  const measured_run parsed = run_measured({"compile", text_limit, "-o", temp_path("out.bin")});
  EXPECT_EQ(parsed.status, 1);
  EXPECT_NE(parsed.err.find(": not JSON: parse error"), std::string::npos) << parsed.err;
}

TEST(CliBadInput, ADescriptionNestedAMillionLevelsDeep) {
  const std::string deep =
      write_temp("deep.json", std::string(1000000, '[') + std::string(1000000, ']'));
  const std::string out = temp_path("deep.bin");
  const measured_run r = run_measured({"compile", deep, "-o", out});
  expect_refused{r}.with("tolvane: " + deep +
                         ": the description nests more than 64 levels deep.\n");
  EXPECT_FALSE(std::filesystem::exists(out));
  // Through standard input, and as objects.
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  const std::string deep_objects = write_temp("deep_objects.json", objects);
  const measured_run piped = run_measured({"compile", "-", "-o", out}, deep_objects);
  expect_refused{piped}.with(
      "tolvane: standard input: the description nests more than 64 levels deep.\n");
}

TEST(CliBadInput, PipesAreReadLikeFiles) {
  const std::string direct =
      run_tool_args({"decode", sample_path("tv_sub1.bin"), "--key", "0"}).out;
  ASSERT_FALSE(direct.empty());
  // A FIFO, fed by another thread.
  const std::string fifo = temp_path("binary.fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> bytes = read_bytes(sample_path("tv_sub1.bin"));
  std::thread writer([&] {
    std::ofstream(fifo, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  });
  const measured_run r = run_measured({"decode", fifo, "--key", "0"});
  // Should the program not have opened the FIFO, the writer still waits for a reader.
  const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (unblock >= 0) close(unblock);
  std::remove(fifo.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, direct);
  // Process substitution, when bash is there.
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  const std::string command =
      "bash -c " +
      shell_quoted("exec " + shell_quoted(TOLVANE_CLI_PROGRAM) + " decode <(cat " +
                   shell_quoted(sample_path("tv_sub1.bin")) + ") --key 0") +
      " > " + shell_quoted(temp_path("substituted.txt"));
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_text(temp_path("substituted.txt")), direct);
  // A pipe that never ends is cut at the limit.
  const std::string endless = "bash -c " +
                              shell_quoted("exec " + shell_quoted(TOLVANE_CLI_PROGRAM) +
                                           " decode <(cat /dev/zero) --key 0") +
                              " 2> " + shell_quoted(temp_path("endless.txt"));
  const int raw = std::system(endless.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
  const std::string err = read_text(temp_path("endless.txt"));
  EXPECT_TRUE(one_line(err)) << err;
  EXPECT_NE(err.find(": too large for a remote-control binary (more than 65535 bytes)"),
            std::string::npos)
      << err;
}

TEST(CliBadInput, OutputsThatCannotBeWritten) {
  temp_dir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::vector<std::vector<std::string>> cases = {
      {"compile", sample_path("tv_sub1.json"), "-o", dir.path},
      {"plot", sample_path("tv_sub1.bin"), "--key", "0", "-o", dir.path},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0]);
    const measured_run r = run_measured(args);
    expect_refused{r}.with("tolvane: cannot write " + dir.path + ": Is a directory\n");
  }
  std::ofstream(dir.path + "/tv.conf")
      << "begin remote\n  name T\n  bits 8\n  header 9000 4500\n  one 560 1690\n  zero 560 560\n"
         "  ptrail 560\n  gap 108000\n  begin codes\n    K0 0x01\n  end codes\nend remote\n";
  const measured_run r = run_measured({"lirc-import", dir.path + "/tv.conf", "-o", dir.path});
  expect_refused{r}.with("tolvane: cannot write " + dir.path + ": Is a directory\n");
}

TEST(CliBadInput, ALintOverACollection) {
  temp_dir dir;
  ASSERT_FALSE(dir.path.empty());
  std::filesystem::copy_file(sample_path("tv_sub1.bin"), dir.path + "/a_tv.bin");
  std::filesystem::copy_file(sample_path("ac_sample.bin"), dir.path + "/b_ac.bin");
  std::filesystem::create_directory(dir.path + "/c_subdir");
  std::ofstream(dir.path + "/d_junk.bin") << "not a binary";
  std::filesystem::copy_file(sample_path("box_sub2.bin"), dir.path + "/e_box.bin");
  std::ofstream(dir.path + "/f_huge.bin").close();
  std::filesystem::resize_file(dir.path + "/f_huge.bin", uintmax_t(200) << 20);
  // What a shell's `*` gives, in its order.
  std::vector<std::string> args = {"inspect", "--check"};
  for (const char* name :
       {"a_tv.bin", "b_ac.bin", "c_subdir", "d_junk.bin", "e_box.bin", "f_huge.bin"})
    args.push_back(dir.path + "/" + name);
  const measured_run r = run_measured(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tolvane: findings in 3 of 6 files\n");
  EXPECT_LE(r.max_rss_kb, baseline_rss_kb() + EXTRA_RSS_KB);
  const std::string d = dir.path + "/";
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], d + "c_subdir: cannot read " + d + "c_subdir: Is a directory [unreadable]");
  EXPECT_EQ(
      lines[1].rfind(d + "d_junk.bin: " + d + "d_junk.bin: cannot tell the kind of binary", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[2], d + "f_huge.bin: " + d +
                          "f_huge.bin: too large for a remote-control binary (more than 65535 "
                          "bytes) [unreadable]");
  // The good files alone pass.
  const measured_run good =
      run_measured({"inspect", "--check", d + "a_tv.bin", d + "b_ac.bin", d + "e_box.bin"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
}

TEST(CliBadInput, AnyOtherFailureIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#endif
  // Reading a description of 4 MiB needs more memory than 10 MiB of address space leaves
  // the program: the allocation fails, and the program says so in one line, not aborting.
  const std::string path = sparse_file("four.json", uintmax_t(4) << 20);
  const measured_run r =
      run_measured({"compile", path, "-o", temp_path("four.bin")}, "/dev/null", 10);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tolvane: out of memory\n");
}

}  // namespace
