// The tolvane tool: frames hashed by their symbols, and the catalogue's index of them.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "catalog/catalog.h"

namespace cli {

namespace {

// Where a capture's frames lie: [begin, end) of each, split at long spaces, each ending with its
// last mark. A leading idle space (a first mark of 0) is passed over, and so is a final space.
std::vector<std::pair<size_t, size_t>> frame_spans(const std::vector<uint32_t>& durations) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t i = 0;
  if (durations.size() >= 2 && durations[0] == 0) i = 2;  // an idle start
  // Twice the median space, the final one (the gap after the press) left out.
  std::vector<uint32_t> spaces;
  for (size_t j = i + 1; j + 1 < durations.size(); j += 2) spaces.push_back(durations[j]);
  uint32_t split = FRAME_SPLIT_US;
  if (!spaces.empty()) {
    std::nth_element(spaces.begin(), spaces.begin() + std::ptrdiff_t(spaces.size() / 2),
                     spaces.end());
    split = std::max<uint32_t>(split, std::min<uint32_t>(2 * spaces[spaces.size() / 2], 65535));
  }
  // A long space after a lead-in's mark (more than 2 ms and four times the median mark) starts a
  // part of the frame rather than ending it, as the learner reads codes of several parts.
  std::vector<uint32_t> marks;
  for (size_t j = i; j < durations.size(); j += 2) marks.push_back(durations[j]);
  uint32_t lead_mark = 65535;
  if (!marks.empty()) {
    std::nth_element(marks.begin(), marks.begin() + std::ptrdiff_t(marks.size() / 2), marks.end());
    lead_mark = std::max<uint32_t>(2000, 4 * marks[marks.size() / 2]);
  }
  size_t begin = i;
  for (; i < durations.size(); ++i) {
    const bool space = (i % 2) == 1;
    const bool after_lead = i > 0 && durations[i - 1] > lead_mark && durations[i] <= 65535;
    if (space && durations[i] >= split && !after_lead) {
      if (i > begin) spans.emplace_back(begin, i);
      begin = i + 1;
    }
  }
  size_t end = durations.size();
  if (end > begin && (end - begin) % 2 == 0) --end;  // a frame ends with a mark
  if (end > begin) spans.emplace_back(begin, end);
  return spans;
}

}  // namespace

std::vector<std::vector<uint32_t>> split_frames(const std::vector<uint32_t>& durations) {
  std::vector<std::vector<uint32_t>> frames;
  for (const auto& [begin, end] : frame_spans(durations))
    frames.emplace_back(durations.begin() + std::ptrdiff_t(begin),
                        durations.begin() + std::ptrdiff_t(end));
  return frames;
}

std::vector<uint32_t> without_noise_ahead(const std::vector<uint32_t>& durations) {
  const auto spans = frame_spans(durations);
  size_t first = 0;
  while (first + 1 < spans.size() && spans[first].second - spans[first].first < 5) ++first;
  if (spans.empty() || (first == 0 && spans[0].first == 0)) return durations;
  return {durations.begin() + std::ptrdiff_t(spans[first].first), durations.end()};
}

namespace {

// The class rank of every value of one level: sorted, a new class wherever the next length
// exceeds the last by more than 200 µs and a quarter of it (fine), or by more than 200 µs and
// half of it (coarse).
std::vector<std::pair<uint32_t, uint8_t>> classes_of(std::vector<uint32_t> values, bool coarse) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::pair<uint32_t, uint8_t>> out;
  uint8_t rank = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      const uint32_t prev = values[i - 1];
      const uint32_t step = coarse ? prev / 2 : prev / 4;
      if (values[i] - prev > std::max<uint32_t>(200, step) && rank < 127) ++rank;
    }
    out.emplace_back(values[i], rank);
  }
  return out;
}

uint8_t rank_of(const std::vector<std::pair<uint32_t, uint8_t>>& classes, uint32_t v) {
  const auto it = std::lower_bound(classes.begin(), classes.end(), std::make_pair(v, uint8_t(0)));
  return it == classes.end() ? 0 : it->second;
}

// FNV-1a, 64 bits.
struct fnv {
  uint64_t h = 14695981039346656037ull;
  void add(uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  }
};

}  // namespace

uint64_t frame_hash(const std::vector<uint32_t>& frame, bool coarse) {
  std::vector<uint32_t> marks, spaces;
  for (size_t i = 0; i < frame.size(); ++i) (i % 2 == 0 ? marks : spaces).push_back(frame[i]);
  const auto mark_classes = classes_of(marks, coarse), space_classes = classes_of(spaces, coarse);
  // A frame whose lengths lie far apart has the same coarse symbols as fine ones, and so one hash:
  // the index holds it once.
  fnv f;
  for (size_t i = 0; i < frame.size(); ++i) {
    const bool space = (i % 2) == 1;
    f.add(uint8_t((space ? 0x80 : 0) | rank_of(space ? space_classes : mark_classes, frame[i])));
  }
  return f.h;
}

namespace {

std::vector<uint64_t> hashes_of(const std::vector<std::vector<uint32_t>>& frames, size_t shortest) {
  std::vector<uint64_t> out;
  for (const std::vector<uint32_t>& frame : frames) {
    if (frame.size() < shortest) continue;
    for (const bool coarse : {false, true}) {
      const uint64_t h = frame_hash(frame, coarse);
      if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    }
  }
  return out;
}

}  // namespace

std::vector<uint64_t> capture_hashes(const std::vector<uint32_t>& durations) {
  return hashes_of(split_frames(without_noise_ahead(durations)), FRAME_SHORT_DURATIONS);
}

std::vector<uint64_t> press_hashes(const std::vector<uint32_t>& durations) {
  const std::vector<std::vector<uint32_t>> frames = split_frames(durations);
  const bool long_frame = std::any_of(
      frames.begin(), frames.end(), [](const auto& f) { return f.size() >= FRAME_MIN_DURATIONS; });
  return hashes_of(frames, long_frame ? FRAME_MIN_DURATIONS : FRAME_SHORT_DURATIONS);
}

std::pair<size_t, size_t> catalog_index::find(uint64_t hash) const {
  const auto lo =
      std::lower_bound(entries.begin(), entries.end(), hash,
                       [](const catalog_index_entry& e, uint64_t h) { return e.hash < h; });
  auto hi = lo;
  while (hi != entries.end() && hi->hash == hash) ++hi;
  return {size_t(lo - entries.begin()), size_t(hi - entries.begin())};
}

size_t catalog_index::memory_bytes() const {
  size_t n = sizeof(catalog_index) + entries.capacity() * sizeof(catalog_index_entry) +
             binaries.capacity() * sizeof(catalog_index_binary);
  for (const std::string& s : remotes) n += sizeof(std::string) + s.capacity();
  for (const std::string& s : names) n += sizeof(std::string) + s.capacity();
  for (const catalog_index_binary& b : binaries) n += b.file.capacity();
  return n;
}

// ---- The index file ----------------------------------------------------------------------------
//
//   "TVCX"  u32 version  u32 remotes  u32 names  u32 binaries  u32 entries
//   remotes, names: u16 length and the bytes, each
//   binaries: u32 remote, u8 category, u8 sub_cate, u16 length and the file name
//   entries: u64 hash, u32 binary, u8 key code, u32 button name
//   u32 CRC-32 of every byte before it
// Numbers are little-endian.

namespace {

constexpr char MAGIC[4] = {'T', 'V', 'C', 'X'};
constexpr size_t NAME_MAX_BYTES = 0xFFFF;

struct writer {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void text(const std::string& s) {
    const size_t n = std::min(s.size(), NAME_MAX_BYTES);
    u16(uint16_t(n));
    b.insert(b.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
  }
};

// Reads within [0, end): every read checks what is left, and a short read stops for good.
struct reader {
  const std::vector<uint8_t>& b;
  size_t end;
  size_t at = 0;
  bool ok = true;
  bool take(size_t n) {
    if (!ok || end - at < n) ok = false;
    return ok;
  }
  uint64_t le(size_t n) {
    if (!take(n)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
    at += n;
    return v;
  }
  std::string text() {
    const size_t n = size_t(le(2));
    if (!take(n)) return "";
    std::string s(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
    at += n;
    return s;
  }
};

// A remote's folder is a relative path of plain names and a binary's file one plain name: a
// forged index must not reach outside the catalogue.
bool safe_path(const std::string& s, bool folders) {
  if (s.empty() || s.front() == '/' || s.find('\0') != std::string::npos) return false;
  if (!folders && s.find('/') != std::string::npos) return false;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = std::min(s.find('/', start), s.size());
    const std::string part = s.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

uint32_t crc_of(const std::vector<uint8_t>& b, size_t n) {
  uLong c = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < n) {  // crc32 takes at most a uInt at a time
    const size_t step = std::min<size_t>(n - done, 1u << 30);
    c = crc32(c, b.data() + done, uInt(step));
    done += step;
  }
  return uint32_t(c);
}

}  // namespace

std::vector<uint8_t> write_catalog_index(catalog_index& index) {
  std::stable_sort(
      index.entries.begin(), index.entries.end(),
      [](const catalog_index_entry& a, const catalog_index_entry& b) { return a.hash < b.hash; });
  writer w;
  w.b.insert(w.b.end(), MAGIC, MAGIC + 4);
  w.u32(CATALOG_INDEX_VERSION);
  w.u32(uint32_t(index.remotes.size()));
  w.u32(uint32_t(index.names.size()));
  w.u32(uint32_t(index.binaries.size()));
  w.u32(uint32_t(index.entries.size()));
  for (const std::string& s : index.remotes) w.text(s);
  for (const std::string& s : index.names) w.text(s);
  for (const catalog_index_binary& b : index.binaries) {
    w.u32(b.remote);
    w.u8(b.category);
    w.u8(b.sub_cate);
    w.text(b.file);
  }
  for (const catalog_index_entry& e : index.entries) {
    w.u64(e.hash);
    w.u32(e.binary);
    w.u8(e.key_code);
    w.u32(e.button);
  }
  w.u32(crc_of(w.b, w.b.size()));
  return w.b;
}

bool read_catalog_index(const std::vector<uint8_t>& bytes, catalog_index& out, std::string& error) {
  out = catalog_index{};
  if (bytes.size() < 28 || std::memcmp(bytes.data(), MAGIC, 4) != 0) {
    error = "it is not a catalogue index (it does not start with TVCX and its counts)";
    return false;
  }
  reader r{bytes, bytes.size() - 4};
  r.at = 4;
  const uint32_t version = uint32_t(r.le(4));
  if (version != CATALOG_INDEX_VERSION) {
    error = "its format version is " + std::to_string(version) + ", and this tolvane reads " +
            std::to_string(CATALOG_INDEX_VERSION) + "; build the catalogue again";
    return false;
  }
  uint32_t stored = 0;
  for (size_t i = 0; i < 4; ++i) stored |= uint32_t(bytes[bytes.size() - 4 + i]) << (8 * i);
  if (stored != crc_of(bytes, bytes.size() - 4)) {
    error = "its checksum does not match its contents: it is truncated or was changed";
    return false;
  }
  const uint32_t remotes = uint32_t(r.le(4)), names = uint32_t(r.le(4)),
                 binaries = uint32_t(r.le(4)), entries = uint32_t(r.le(4));
  // Each record takes at least 2 (a name), 8 (a binary) or 17 bytes (an entry): counts beyond
  // what the file can hold are refused before anything is reserved.
  const size_t room = r.end - r.at;
  if (uint64_t(remotes) * 2 + uint64_t(names) * 2 + uint64_t(binaries) * 8 +
          uint64_t(entries) * 17 >
      room) {
    error = "its counts are larger than the file holds";
    return false;
  }
  out.remotes.reserve(remotes);
  for (uint32_t i = 0; i < remotes && r.ok; ++i) {
    out.remotes.push_back(r.text());
    if (r.ok && !safe_path(out.remotes.back(), true)) {
      out = catalog_index{};
      error = "it names a remote folder outside the catalogue";
      return false;
    }
  }
  out.names.reserve(names);
  for (uint32_t i = 0; i < names && r.ok; ++i) out.names.push_back(r.text());
  out.binaries.reserve(binaries);
  for (uint32_t i = 0; i < binaries && r.ok; ++i) {
    catalog_index_binary b;
    b.remote = uint32_t(r.le(4));
    b.category = uint8_t(r.le(1));
    b.sub_cate = uint8_t(r.le(1));
    b.file = r.text();
    if (b.remote >= remotes) r.ok = false;
    if (r.ok && !safe_path(b.file, false)) {
      out = catalog_index{};
      error = "it names a binary outside its remote's folder";
      return false;
    }
    out.binaries.push_back(std::move(b));
  }
  out.entries.reserve(entries);
  for (uint32_t i = 0; i < entries && r.ok; ++i) {
    catalog_index_entry e;
    e.hash = r.le(8);
    e.binary = uint32_t(r.le(4));
    e.key_code = uint8_t(r.le(1));
    e.button = uint32_t(r.le(4));
    if (e.binary >= binaries || e.button >= names ||
        (!out.entries.empty() && out.entries.back().hash > e.hash))
      r.ok = false;
    out.entries.push_back(e);
  }
  if (!r.ok || r.at != r.end) {
    out = catalog_index{};
    error = "its tables do not fit its counts: it was not written by tolvane catalog build";
    return false;
  }
  return true;
}

}  // namespace cli
