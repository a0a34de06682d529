// Structure-aware mutation for the libFuzzer harnesses. An air-conditioner binary keeps its tag
// texts apart only through the directory offsets, so a byte inserted into one tag by a plain
// mutation shifts every later tag. Three times in four, an input that splits cleanly into its
// 29 tags has one tag's text mutated (or the tag added or dropped) and the directory rebuilt
// around the new texts; every other input goes to libFuzzer's own mutations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

constexpr size_t TAG_COUNT = 29;
constexpr size_t AREA_START = 1 + 2 * TAG_COUNT;
constexpr uint16_t ABSENT = 0xFFFF;

// Values a tag takes when it is added: one of each grammar.
constexpr const char* NEW_VALUES[] = {
    "9000,4500", "560,560",  "1&560,20000|-1&560,40000",
    "1",         "0",        "0201000201",
    "03C30000",  "020201",   "050100020200",
    "0106",      "03010201", "S&0,3|T&30",
    "NA",        "0,1,2",    "-1&4",
};

struct ac_tags {
  bool present[TAG_COUNT] = {};
  std::string text[TAG_COUNT];
};

// The tags of a well-formed container: the count byte 29 and offsets that ascend inside the
// binary.
bool split(const uint8_t* data, size_t size, ac_tags& tags) {
  if (size < AREA_START || data[0] != TAG_COUNT) return false;
  uint16_t offset[TAG_COUNT];
  for (size_t i = 0; i < TAG_COUNT; ++i)
    offset[i] = uint16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  const size_t area = size - AREA_START;
  for (size_t i = 0; i < TAG_COUNT; ++i) {
    tags.present[i] = offset[i] != ABSENT;
    if (!tags.present[i]) continue;
    size_t end = area;
    for (size_t j = i + 1; j < TAG_COUNT; ++j) {
      if (offset[j] != ABSENT) {
        end = offset[j];
        break;
      }
    }
    if (offset[i] > end || end > area) return false;
    tags.text[i].assign(reinterpret_cast<const char*>(data) + AREA_START + offset[i],
                        end - offset[i]);
  }
  return true;
}

// Writes the container back with offsets computed from the texts; 0 when it does not fit.
size_t join(const ac_tags& tags, uint8_t* out, size_t max_size) {
  size_t total = AREA_START;
  for (size_t i = 0; i < TAG_COUNT; ++i)
    if (tags.present[i]) total += tags.text[i].size();
  if (total > max_size || total - AREA_START >= ABSENT) return 0;
  out[0] = TAG_COUNT;
  size_t offset = 0;
  for (size_t i = 0; i < TAG_COUNT; ++i) {
    const uint16_t stored = tags.present[i] ? uint16_t(offset) : ABSENT;
    out[1 + 2 * i] = uint8_t(stored & 0xFF);
    out[2 + 2 * i] = uint8_t(stored >> 8);
    if (!tags.present[i]) continue;
    // The container stores each text without a terminator: its end is the next tag's offset.
    std::copy(tags.text[i].begin(), tags.text[i].end(), out + AREA_START + offset);
    offset += tags.text[i].size();
  }
  return total;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand rng(seed);
  ac_tags tags;
  if (rng() % 4 != 0 && split(data, size, tags)) {
    const size_t i = rng() % TAG_COUNT;
    if (rng() % 5 == 0) {
      tags.present[i] = !tags.present[i];
      if (tags.present[i] && tags.text[i].empty())
        tags.text[i] = NEW_VALUES[rng() % (sizeof NEW_VALUES / sizeof NEW_VALUES[0])];
    } else {
      std::string& text = tags.text[i];
      if (text.empty()) text = "0";  // libFuzzer's mutations start from at least one byte
      std::vector<uint8_t> buf(text.begin(), text.end());
      const size_t room = text.size() * 2 + 64;
      buf.resize(room);
      const size_t n = LLVMFuzzerMutate(buf.data(), text.size(), room);
      text.assign(reinterpret_cast<const char*>(buf.data()), n);
      tags.present[i] = true;
    }
    const size_t n = join(tags, data, max_size);
    if (n != 0) return n;
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
