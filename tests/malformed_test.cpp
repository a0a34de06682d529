// Malformed binaries: every case of tests/malformed/manifest.txt and tests/regressions/manifest.txt
// is opened through the public entry points, from memory and from its file, and must be refused
// or decoded exactly as the manifest says; every proper prefix of well-formed binaries of both
// kinds is refused or decoded within bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "captured_ctx.h"
#include "cmd_builder.h"
#include "test_files.h"
#include "tolvane/tolvane.h"

namespace {

// ---- The manifest ----

struct manifest_case {
  std::string file;
  std::map<std::string, std::string> fields;  // quoted values unescaped
  std::string why;
  int line = 0;

  [[nodiscard]] bool has(const std::string& key) const { return fields.count(key) != 0; }
  [[nodiscard]] const std::string& get(const std::string& key) const {
    static const std::string none;
    auto it = fields.find(key);
    return it != fields.end() ? it->second : none;
  }
  [[nodiscard]] long number(const std::string& key) const {
    return std::strtol(get(key).c_str(), nullptr, 10);
  }
};

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// One line: the file name, then key=value fields (values may be quoted, with C escapes), then
// "#" and the reason.
bool parse_line(const std::string& line, manifest_case& c) {
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && line[i] == ' ') ++i;
  };
  skip_blanks();
  if (i >= line.size() || line[i] == '#') return false;
  const size_t name_end = line.find(' ', i);
  c.file = line.substr(i, name_end - i);
  i = name_end;
  for (;;) {
    skip_blanks();
    if (i >= line.size()) break;
    if (line[i] == '#') {
      c.why = line.substr(std::min(line.size(), i + 2));
      break;
    }
    const size_t eq = line.find('=', i);
    if (eq == std::string::npos) break;
    const std::string key = line.substr(i, eq - i);
    i = eq + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) value += line[i++];
        value += line[i++];
      }
      ++i;  // the closing quote
      value = unescape(value);
    } else {
      const size_t end = line.find(' ', i);
      value = line.substr(i, end - i);
      i = end == std::string::npos ? line.size() : end;
    }
    c.fields[key] = value;
  }
  return true;
}

std::vector<manifest_case> read_manifest(const std::string& path) {
  std::vector<manifest_case> cases;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    manifest_case c;
    c.line = number;
    if (parse_line(line, c)) cases.push_back(c);
  }
  return cases;
}

std::vector<uint16_t> numbers(const std::string& list) {
  std::vector<uint16_t> out;
  if (list.empty() || list == "-") return out;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    out.push_back(uint16_t(std::strtoul(list.substr(start, comma - start).c_str(), nullptr, 10)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// ---- A context with its messages captured ----

// What a decode printed after the entry point's own category line and, for an air
// conditioner, its status line.
std::string after_entry_lines(std::string log) {
  for (const char* prefix : {"remote_category = ", "ac status is not null in decode core"}) {
    if (log.rfind(prefix, 0) == 0) {
      const size_t end = log.find('\n');
      log.erase(0, end == std::string::npos ? log.size() : end + 1);
    }
  }
  return log;
}

ac_status status_of(const std::string& list) {
  const std::vector<uint16_t> v = numbers(list);
  ac_status st{};
  if (v.size() == 6) {
    st.power = v[0];
    st.temp = v[1];
    st.mode = v[2];
    st.wind_dir = v[3];
    st.wind_speed = v[4];
    st.change_wind_direction = uint8_t(v[5]);
  }
  return st;
}

void run_case(const std::string& dir, const manifest_case& c, bool from_file) {
  SCOPED_TRACE(std::string(from_file ? "from the file " : "from memory ") + c.file + " (line " +
               std::to_string(c.line) + "): " + c.why);
  const std::string path = dir + "/" + c.file;
  const uint8_t category = uint8_t(c.number("category"));
  const uint8_t sub_cate = uint8_t(c.number("sub_cate"));
  captured_ctx t;
  ASSERT_NE(t.ctx, nullptr);

  uint8_t opened = 0;
  if (from_file) {
    opened = tolvane_open_file(t.ctx, category, sub_cate, path.c_str());
  } else {
    const std::vector<uint8_t> bytes = read_bytes(path);
    // An exact-size heap copy, freed as soon as the open returns.
    uint8_t* copy = bytes.empty() ? nullptr : static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (copy != nullptr) std::memcpy(copy, bytes.data(), bytes.size());
    opened = tolvane_open_binary(t.ctx, category, sub_cate, copy, uint16_t(bytes.size()));
    std::free(copy);
  }
  EXPECT_EQ(opened, c.number("open"));
  // An empty file is refused by the file read itself, which prints nothing.
  const bool empty_file = from_file && read_bytes(path).empty();
  EXPECT_EQ(t.take(), empty_file ? std::string() : c.get("open_log"));

  std::vector<uint16_t> ir(IR_TIME_CAPACITY, 0xBEEF);
  if (opened != 0) {
    // Nothing is held after a refused open.
    const ac_status st{};
    EXPECT_EQ(tolvane_decode(t.ctx, 0, ir.data(), &st), 0);
    uint8_t modes = 0;
    EXPECT_EQ(tolvane_ac_supported_modes(t.ctx, &modes), 0xFF);
  }
  if (c.has("key")) {
    const ac_status st = status_of(c.get("status"));
    t.take();
    const uint16_t count = tolvane_decode(t.ctx, uint8_t(c.number("key")), ir.data(), &st);
    EXPECT_EQ(count, c.number("count"));
    if (c.has("durations")) {
      const size_t n = count <= IR_TIME_CAPACITY ? count : IR_TIME_CAPACITY;
      EXPECT_EQ(std::vector<uint16_t>(ir.begin(), ir.begin() + std::ptrdiff_t(n)),
                numbers(c.get("durations")));
    }
    EXPECT_EQ(after_entry_lines(t.take()), c.get("decode_log"));
  }
  EXPECT_EQ(tolvane_close(t.ctx), 0);
}

void run_manifest(const std::string& dir, size_t at_least) {
  const std::vector<manifest_case> cases = read_manifest(dir + "/manifest.txt");
  EXPECT_GE(cases.size(), at_least) << dir << "/manifest.txt";
  for (const manifest_case& c : cases) {
    const std::string& via = c.get("via");
    if (via != "file") run_case(dir, c, false);
    if (via != "memory") run_case(dir, c, true);
  }
}

}  // namespace

TEST(Malformed, EveryCorpusFileAsTheManifestSays) {
  run_manifest(std::string(TOLVANE_SOURCE_DIR) + "/tests/malformed", 1);
}

TEST(Malformed, EveryRegressionAsTheManifestSays) {
  run_manifest(std::string(TOLVANE_SOURCE_DIR) + "/tests/regressions", 0);
}

// Each proper prefix of a well-formed binary is refused at open, or, when what remains still
// loads, decodes every key code within bounds; the copy is exact-size, so ASan catches a read
// one byte past the end.
TEST(Malformed, EveryPrefixOfWellFormedBinariesIsSafe) {
  ac_binary_builder ac = ac_binary_builder()
                             .tag(AC_TAG_BOOT_CODE, "9000,4500")
                             .tag(AC_TAG_ZERO, "560,560")
                             .tag(AC_TAG_ONE, "560,1690")
                             .tag(AC_TAG_DELAY_CODE, "0&560,8000")
                             .tag(AC_TAG_POWER, "020110020100")
                             .tag(AC_TAG_DEFAULT_CODE, "03C30000")
                             .tag(AC_TAG_TEMP, "020201")
                             .tag(AC_TAG_CHECKSUM, "050100020200")
                             .tag(AC_TAG_FUNCTION_CODE, "03010201")
                             .tag(AC_TAG_MODE_LIMIT_1, "S&0|T&30")
                             .tag(AC_TAG_REPEAT, "2")
                             .tag(AC_TAG_BIT_NUM, "-1&4");
  const struct {
    uint8_t category;
    uint8_t sub_cate;
    std::vector<uint8_t> bytes;
  } binaries[] = {
      {2, 1, cmd_minimal_desc().build()},
      {2, 2,
       [] {
         cmd_binary_desc d = cmd_minimal_desc();
         d.symbol_count = 20;
         d.symbols.resize(20);
         return d.build();
       }()},
      {1, 1, ac.build()},
  };
  std::vector<uint16_t> ir(IR_TIME_CAPACITY);
  for (const auto& b : binaries) {
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    ASSERT_NE(ctx, nullptr);
    size_t loaded = 0;
    for (size_t n = 0; n < b.bytes.size(); ++n) {
      uint8_t* copy = n == 0 ? nullptr : static_cast<uint8_t*>(std::malloc(n));
      if (copy != nullptr) std::memcpy(copy, b.bytes.data(), n);
      const uint8_t r = tolvane_open_binary(ctx, b.category, b.sub_cate, copy, uint16_t(n));
      std::free(copy);
      ASSERT_TRUE(r == 0 || r == 0xFF) << "prefix " << n;
      if (r == 0) {
        ++loaded;
        for (uint8_t key = 0; key < dec_key_code_max(b.category); ++key) {
          const ac_status st{};
          EXPECT_LE(tolvane_decode(ctx, key, ir.data(), &st), IR_TIME_CAPACITY) << "prefix " << n;
        }
      }
      EXPECT_EQ(tolvane_close(ctx), 0);
    }
    // A command-typed binary needs every byte (the key rows end it); an AC binary loads from the
    // cut where its last tag is cut to nothing onwards.
    if (b.category == REMOTE_CATEGORY_AC) {
      EXPECT_GT(loaded, 0u);
    } else {
      EXPECT_EQ(loaded, 0u);
    }
    tolvane_ctx_free(ctx);
  }
}
