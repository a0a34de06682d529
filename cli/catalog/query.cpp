// The tolvane tool: a catalogue searched by words, and asked which remote sends a capture.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "catalog/catalog.h"
#include "catalog/identify.h"
#include "commands/options.h"
#include "support/failure.h"
#include "support/files.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// An index of 10,000 remotes takes some 8 MB; a file beyond this is not one.
constexpr size_t INDEX_FILE_LIMIT = size_t(256) << 20;

std::string lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string text_member(const json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<catalog_remote> read_catalog_remotes(const std::string& dir) {
  const std::string path = (fs::path(dir) / "index.json").string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    fail(dir + ": not a catalogue (it has no index.json); make one with tolvane catalog build");
  if (fs::file_size(path, ec) > INDEX_FILE_LIMIT)
    fail(path + ": refused: it is larger than any catalogue's list of remotes");
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("remotes") ||
      !doc["remotes"].is_array())
    fail(path + ": not a catalogue's list of remotes (it is not JSON with a \"remotes\" array)");
  std::vector<catalog_remote> out;
  for (const json& r : doc["remotes"]) {
    if (!r.is_object()) fail(path + ": a remote that is not a JSON object");
    catalog_remote c;
    c.folder = text_member(r, "folder");
    c.brand = text_member(r, "brand");
    c.model = text_member(r, "model");
    c.kind = text_member(r, "kind");
    c.source = text_member(r, "source");
    c.licence = text_member(r, "licence");
    if (r.contains("buttons") && r["buttons"].is_array())
      for (const json& b : r["buttons"]) {
        if (!b.is_object()) continue;
        catalog_remote::button x;
        x.name = text_member(b, "name");
        x.normalised = text_member(b, "normalised");
        x.binary = text_member(b, "binary");
        if (b.contains("key_code") && b["key_code"].is_number_unsigned())
          x.key_code = uint8_t(b["key_code"].get<unsigned>());
        c.buttons.push_back(std::move(x));
      }
    if (r.contains("binaries") && r["binaries"].is_array())
      for (const json& b : r["binaries"])
        if (b.is_object()) c.binaries.push_back(text_member(b, "file"));
    if (c.folder.empty()) fail(path + ": a remote without its folder");
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<catalog_remote> search_catalog(const std::vector<catalog_remote>& remotes,
                                           const std::vector<std::string>& words) {
  std::vector<catalog_remote> out;
  for (const catalog_remote& r : remotes) {
    std::string hay = lower(r.brand + "\n" + r.model + "\n" + r.kind + "\n" + r.folder);
    for (const catalog_remote::button& b : r.buttons)
      hay += "\n" + lower(b.name + "\n" + b.normalised);
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return hay.find(lower(w)) != std::string::npos;
    });
    if (all) out.push_back(r);
  }
  return out;
}

catalog_index load_catalog_index(const std::string& dir) {
  const std::string path = (fs::path(dir) / "index.bin").string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    fail(dir + ": not a catalogue (it has no index.bin); make one with tolvane catalog build");
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
      if (bytes.size() > INDEX_FILE_LIMIT)
        fail(path + ": refused: it is larger than any catalogue index");
    }
  }
  catalog_index index;
  std::string error;
  if (!read_catalog_index(bytes, index, error)) fail(path + ": refused: " + error);
  return index;
}

std::vector<file_recognition> identify_signal(const std::string& dir, const catalog_index& index,
                                              const std::vector<uint32_t>& durations,
                                              const tolvane_tolerance& tol,
                                              std::vector<std::string>& warnings) {
  // The candidates: every binary with a key press of which a frame hashes alike.
  std::map<uint32_t, std::vector<const catalog_index_entry*>> candidates;
  for (const uint64_t h : capture_hashes(durations)) {
    const auto [lo, hi] = index.find(h);
    for (size_t i = lo; i < hi; ++i)
      candidates[index.entries[i].binary].push_back(&index.entries[i]);
  }
  const std::vector<uint32_t> trimmed = without_noise_ahead(durations);
  std::vector<file_recognition> out;
  for (const auto& [number, entries] : candidates) {
    const catalog_index_binary& b = index.binaries[number];
    const std::string remote = index.remotes[b.remote];
    const std::string file = (fs::path(dir) / remote / b.file).string();
    // The binary confirms the candidate: its own recogniser must find the press.
    context c(false);
    std::vector<uint8_t> bytes;
    try {
      bytes = read_file(file, input_kind::binary);
    } catch (const failure& f) {
      warnings.push_back(f.message + " (the catalogue was changed after it was built)");
      continue;
    }
    if (tolvane_open_binary(c.ctx, b.category, b.sub_cate, bytes.data(), uint16_t(bytes.size())) !=
        0) {
      warnings.push_back(file +
                         ": the binary is refused (the catalogue was changed after it was built)");
      continue;
    }
    file_recognition r;
    r.file = file;
    r.category = b.category;
    r.remote = remote;
    // The capture as recorded, or when that is not taken back, from its first frame on, as the
    // learner reads a press: a blip of noise ahead of it is no part of any press.
    if (tolvane_recognize(c.ctx, durations.data(), uint32_t(durations.size()), &tol, &r.result) !=
            TOLVANE_RECOGNIZE_MATCH &&
        (trimmed.size() == durations.size() ||
         tolvane_recognize(c.ctx, trimmed.data(), uint32_t(trimmed.size()), &tol, &r.result) !=
             TOLVANE_RECOGNIZE_MATCH))
      continue;
    // An air conditioner's frames are states: the button is the first learned state whose frame
    // hashes alike, which its recogniser has confirmed the binary sends.
    if (b.category == REMOTE_CATEGORY_AC) {
      r.button = index.names[entries.front()->button];
      out.push_back(std::move(r));
      continue;
    }
    // The button: the first candidate key among the matched keys.
    for (uint32_t m = 0; m < r.result.match_count && r.button.empty(); ++m)
      for (uint32_t k = 0; k < r.result.matches[m].key_count && r.button.empty(); ++k)
        for (const catalog_index_entry* e : entries)
          if (e->key_code == r.result.matches[m].keys[k]) {
            r.button = index.names[e->button];
            break;
          }
    if (r.button.empty()) continue;  // it recognises another key only: a hash alike by chance
    for (const catalog_index_entry* e : entries)
      r.key_names.emplace(e->key_code, index.names[e->button]);
    out.push_back(std::move(r));
  }
  sort_best_first(out);
  return out;
}

}  // namespace cli
