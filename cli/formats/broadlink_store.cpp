// The tolvane tool: Home Assistant's store of learned Broadlink codes read as captures.
#include "formats/broadlink_store.h"

#include "formats/broadlink_learned.h"
#include "formats/json_capture.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// Adds either one signal or one line in not_read, so a bad code does not stop the reading of the
// others.
void one_code(const std::string& path, const json& code, capture_read& r) {
  if (!code.is_string()) {
    r.not_read.push_back(path + ": the code is not a string");
    return;
  }
  std::string t = code.get<std::string>();
  // The colon is no base64 digit, so a prefix left in place would get the whole code refused at
  // character 4.
  if (t.rfind("b64:", 0) == 0) t.erase(0, 4);
  const learned_code c = read_learned_broadlink(t);
  if (!c.ok) {
    r.not_read.push_back(path + ": " + c.error);
    return;
  }
  r.signals.push_back({path, c.durations_us});
}

}  // namespace

capture_read read_broadlink_store(const std::string& text) {
  std::string error;
  const std::optional<json> doc = read_capture_json(text, error, repeated_members::last_wins);
  if (!doc) return capture_refused(false, error);
  // Refusals up to this check pass false; those after it, once the document has "data" and no
  // "commands", pass true.
  if (!doc->is_object() || !doc->contains("data") || doc->contains("commands"))
    return capture_refused(false, "it has no \"data\"");
  const json& data = (*doc)["data"];
  if (!data.is_object()) return capture_refused(true, "its \"data\" is not an object of devices");
  capture_read r;
  for_each_leaf(data, "", [&](const std::string& path, const json& code) {
    if (!code.is_array()) {
      one_code(path, code, r);
      return;
    }
    // Places count from 1: two codes listed at P become P/1 and P/2, while a bare string keeps P.
    for (size_t i = 0; i < code.size(); ++i)
      one_code(path + "/" + std::to_string(i + 1), code[i], r);
  });
  // One readable code is enough for ok, with the failures kept in not_read.
  if (r.signals.empty())
    return capture_refused(true, r.not_read.empty()
                                     ? "its \"data\" holds no code"
                                     : "no code of it is read; the first: " + r.not_read.front());
  r.ok = true;
  return r;
}

}  // namespace cli
