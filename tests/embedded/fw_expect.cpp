// Host side of the test firmware: runs fw_run over the bundled samples, the real-protocol corpus
// and the malformed corpus with the host library, and writes the binaries and the streams it
// observed as C arrays (fw_cases.cpp) for the firmware to compare its own runs against.
//
// fw_expect SAMPLES_DIR CORPUS_DIR MALFORMED_DIR OUT.cpp [OUT.cpp ...]
//
// Given several outputs it shares the binaries out among them, each a firmware of its own, so that
// a board whose flash does not hold them all runs them in parts: every binary goes, largest
// first, to the part that holds the fewest bytes so far, and each part keeps the order of the
// whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fw_run.h"
#include "tolvane/tolvane.h"

namespace {

struct input {
  std::string name;
  uint8_t category;
  uint8_t sub_cate;
  std::vector<uint8_t> bytes;
};

bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool add(std::vector<input>& inputs, const std::string& name, const std::string& path,
         long category, long sub_cate) {
  std::string bytes;
  if (!read_file(path, bytes) || bytes.size() > 0xFFFF) {
    std::fprintf(stderr, "fw_expect: cannot read %s\n", path.c_str());
    return false;
  }
  inputs.push_back({name, uint8_t(category), uint8_t(sub_cate), {bytes.begin(), bytes.end()}});
  return true;
}

// Samples: samples/<name>.json says the kind, and a command-typed one its sub-category.
bool add_samples(std::vector<input>& inputs, const std::string& dir) {
  static const char* const NAMES[] = {"ac_sample", "ac_bitfield", "tv_sub1", "box_sub2"};
  const std::regex kind(R"re("kind"\s*:\s*"(ac|command)")re");
  const std::regex sub(R"re("sub_cate"\s*:\s*([12]))re");
  for (const char* name : NAMES) {
    std::string json;
    std::smatch m;
    if (!read_file(dir + "/" + name + ".json", json) || !std::regex_search(json, m, kind)) {
      std::fprintf(stderr, "fw_expect: no kind in %s/%s.json\n", dir.c_str(), name);
      return false;
    }
    const bool ac = m[1] == "ac";
    long sub_cate = 1;
    if (!ac && std::regex_search(json, m, sub)) sub_cate = std::stol(m[1]);
    if (!add(inputs, std::string("samples/") + name + ".bin", dir + "/" + name + ".bin",
             ac ? REMOTE_CATEGORY_AC : 2, sub_cate))
      return false;
  }
  return true;
}

// The corpus manifest: NAME FILE REMOTE_CATEGORY SUB_CATE a line.
bool add_corpus(std::vector<input>& inputs, const std::string& dir) {
  std::ifstream f(dir + "/manifest.txt");
  std::string line;
  size_t added = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, file;
    long category = 0, sub_cate = 0;
    if (!(fields >> name >> file >> category >> sub_cate)) continue;
    if (!add(inputs, "bench/corpus/" + file, dir + "/" + file, category, sub_cate)) return false;
    ++added;
  }
  return added != 0;
}

// The malformed manifest: a file and its category and sub-category a line; a file listed twice
// (opened one way each) is run once.
bool add_malformed(std::vector<input>& inputs, const std::string& dir) {
  std::ifstream f(dir + "/manifest.txt");
  const std::regex line_re(R"re(^(\S+) category=(\d+) sub_cate=(\d+))re");
  std::set<std::string> seen;
  std::string line;
  while (std::getline(f, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, line_re)) continue;
    const std::string key = m[1].str() + " " + m[2].str() + " " + m[3].str();
    if (!seen.insert(key).second) continue;
    if (!add(inputs, "tests/malformed/" + m[1].str(), dir + "/" + m[1].str(), std::stol(m[2]),
             std::stol(m[3])))
      return false;
  }
  return !seen.empty();
}

void collect(void* user, uint16_t value) {
  static_cast<std::vector<uint16_t>*>(user)->push_back(value);
}

template <typename T>
void write_array(std::ostream& out, const char* type, const std::string& name,
                 const std::vector<T>& values) {
  out << "static const " << type << " " << name << "[] = {";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % 16 == 0) out << "\n ";
    out << " " << unsigned(values[i]) << ",";
  }
  if (values.empty()) out << "0";  // an empty binary still has an address
  out << "\n};\n";
}

// Writes text to path when it differs from what the file holds, so that an unchanged corpus
// rebuilds nothing.
bool write_if_changed(const std::string& path, const std::string& text) {
  std::string old;
  if (read_file(path, old) && old == text) return true;
  std::ofstream f(path, std::ios::binary);
  f << text;
  return f.good();
}

// The bytes a binary and its stream take in flash.
size_t flash_of(const input& in, const std::vector<uint16_t>& stream) {
  return in.bytes.size() + 2 * stream.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: fw_expect SAMPLES_DIR CORPUS_DIR MALFORMED_DIR OUT.cpp [OUT.cpp ...]\n");
    return 2;
  }
  std::vector<input> inputs;
  if (!add_samples(inputs, argv[1]) || !add_corpus(inputs, argv[2]) ||
      !add_malformed(inputs, argv[3]))
    return 1;

  std::vector<uint16_t> ir(IR_TIME_CAPACITY + FW_GUARD);
  std::vector<std::vector<uint16_t>> streams(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const input& in = inputs[i];
    fw_observer o{collect, &streams[i]};
    tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
    if (ctx == nullptr) return 1;
    fw_run(ctx, in.category, in.sub_cate, in.bytes.data(), uint16_t(in.bytes.size()), ir.data(), o);
    tolvane_ctx_free(ctx);
  }

  std::vector<uint16_t> refused;
  fw_observer o{collect, &refused};
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  if (ctx == nullptr) return 1;
  fw_run(ctx, REMOTE_CATEGORY_AC, 1, nullptr, 0, ir.data(), o);
  tolvane_ctx_free(ctx);

  // Which part each binary goes to.
  const size_t parts = size_t(argc - 4);
  std::vector<size_t> by_size(inputs.size());
  for (size_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  std::stable_sort(by_size.begin(), by_size.end(), [&](size_t a, size_t b) {
    return flash_of(inputs[a], streams[a]) > flash_of(inputs[b], streams[b]);
  });
  std::vector<size_t> part_of(inputs.size());
  std::vector<size_t> part_bytes(parts);
  for (const size_t i : by_size) {
    const size_t part =
        size_t(std::min_element(part_bytes.begin(), part_bytes.end()) - part_bytes.begin());
    part_of[i] = part;
    part_bytes[part] += flash_of(inputs[i], streams[i]);
  }

  for (size_t part = 0; part < parts; ++part) {
    std::ostringstream out;
    out << "// Written by fw_expect from the host library's runs; not edited by hand.\n"
           "#include \"fw_cases.h\"\n\n";
    std::vector<size_t> here;
    for (size_t i = 0; i < inputs.size(); ++i)
      if (part_of[i] == part) here.push_back(i);
    for (const size_t i : here) {
      write_array(out, "uint8_t", "bin_" + std::to_string(i), inputs[i].bytes);
      write_array(out, "uint16_t", "expected_" + std::to_string(i), streams[i]);
      out << "\n";
      out << "#define EXPECTED_COUNT_" << i << " " << streams[i].size() << "u\n\n";
    }
    out << "extern const fw_case FW_CASES[] = {\n";
    for (const size_t i : here) {
      const input& in = inputs[i];
      out << "    {\"" << in.name << "\", " << unsigned(in.category) << ", "
          << unsigned(in.sub_cate) << ", bin_" << i << ", " << in.bytes.size() << ", expected_" << i
          << ", EXPECTED_COUNT_" << i << "},\n";
    }
    if (here.empty()) out << "    {\"\", 0, 0, nullptr, 0, nullptr, 0},\n";  // never read
    out << "};\nextern const uint32_t FW_CASE_COUNT = " << here.size() << ";\n\n";
    out << "extern const uint16_t FW_REFUSED[] = {";
    for (uint16_t v : refused) out << v << ", ";
    out << "};\nextern const uint32_t FW_REFUSED_COUNT = " << refused.size() << ";\n";
    if (!write_if_changed(argv[4 + part], out.str())) return 1;
  }
  return 0;
}
