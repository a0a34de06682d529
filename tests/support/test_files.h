// Whole files for tests: reading and writing them, the bundled samples, file names of the running
// test's own in the temporary directory, and a temporary directory removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// The whole file as text; empty when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  const std::string s = read_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Writes `bytes` as the whole file at `path`; false when it cannot be written.
[[nodiscard]] inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  return !out.fail();
}

// Whether the tests run under AddressSanitizer, where a press costs some ten to twenty times as
// much: the long figures over real data take a sample there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

#ifdef TOLVANE_SHARED_DATA_DIR
// The folder of real user data (captures, binaries and code files people made with real remotes),
// beside the project as ../shared/data, or where TOLVANE_SHARED_DATA says. A test that reads it
// skips with one line when it is absent.
inline std::string shared_data_dir() {
  const char* env = std::getenv("TOLVANE_SHARED_DATA");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(TOLVANE_SHARED_DATA_DIR);
}
#endif

#ifdef TOLVANE_SOURCE_DIR
// A bundled sample binary, by its file name in samples/.
inline std::string sample_file(const std::string& name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name;
}
#endif

// The prefix of every temporary file name the running test uses: its suite and name, then the
// process (CTest runs tests at once, and several test programs may hold a test of the same name).
inline std::string temp_prefix() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& ch : name)
    if (ch == '/') ch = '_';  // parameterised tests are named Suite/Name/N
  return name + "_" + std::to_string(getpid()) + "_";
}

// Removes, when a test ends, every file of the temporary directory whose name starts with that
// test's prefix: the files it asked for and those written beside them (a card next to a binary,
// an output named after its input).
class temp_file_sweeper : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { used_ = false; }
  void OnTestEnd(const testing::TestInfo&) override {
    if (!used_) return;
    const std::string prefix = temp_prefix();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) == 0)
        std::filesystem::remove_all(entry.path(), ec);
    }
  }
  void mark_used() { used_ = true; }

 private:
  bool used_ = false;
};

// The one sweeper of the test program, appended to GoogleTest's listeners at the first use (the
// listeners own it).
inline temp_file_sweeper& temp_sweeper() {
  static temp_file_sweeper* sweeper = [] {
    auto* s = new temp_file_sweeper;
    testing::UnitTest::GetInstance()->listeners().Append(s);
    return s;
  }();
  return *sweeper;
}

// A file name in the temporary directory that no other test uses: the running test's prefix,
// then `what`. The file goes when the test ends.
inline std::string temp_path(const std::string& what) {
  temp_sweeper().mark_used();
  return testing::TempDir() + temp_prefix() + what;
}

// Writes `content` to temp_path(name) and returns that path.
inline std::string write_temp(const std::string& name, const std::string& content) {
  const std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Writes `bytes` to temp_path(name + ".bin") and returns that path.
inline std::string write_binary(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = temp_path(name + ".bin");
  EXPECT_TRUE(write_file(path, bytes)) << path;
  return path;
}

// A directory of the test's own under /tmp, removed with everything in it at the end; path is
// empty when it could not be made.
struct temp_dir {
  std::string path;
  explicit temp_dir(const std::string& stem = "tolvane") {
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    const char* p = mkdtemp(pattern.data());
    path = p != nullptr ? p : "";
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
};
