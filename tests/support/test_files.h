// Whole files for tests: reading them back, file names of the running test's own in the
// temporary directory, and a temporary directory removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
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

// A file name in the temporary directory that no other test uses (CTest runs them at once): the
// running test's suite and name, then `what`.
inline std::string temp_path(const std::string& what) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& ch : name)
    if (ch == '/') ch = '_';  // parameterised tests are named Suite/Name/N
  return testing::TempDir() + name + "_" + what;
}

// Writes `content` to temp_path(name) and returns that path.
inline std::string write_temp(const std::string& name, const std::string& content) {
  const std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Writes `bytes` to temp_path(name + ".bin") and returns that path.
inline std::string write_binary(const std::string& name, const std::vector<uint8_t>& bytes) {
  return write_temp(name + ".bin", std::string(bytes.begin(), bytes.end()));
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
