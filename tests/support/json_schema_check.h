// A checker for the part of JSON Schema (2020-12) that the documents of docs/ use, for tests that
// hold a document against its published schema.
#pragma once

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Validates a value against a schema and collects one message per violation ("POINTER: what").
// A keyword outside the subset below is itself reported, so that a schema cannot say more than
// the tests check.
struct schema_checker {
  using json = nlohmann::json;
  // Held by reference, so the schema must outlive the checker. It stays the whole document while
  // check() descends into subschemas, because a $ref is looked up from the top.
  const json& root;
  std::vector<std::string> errors;

  // An empty pointer means the document itself and is printed as "/".
  void error(const std::string& where, const std::string& what) {
    errors.push_back((where.empty() ? "/" : where) + ": " + what);
  }

  // Integer goes by how the library stored the number: 1 is both integer and number, 1.0 is a
  // number only. An unknown type name matches nothing, so check() reports it as a type mismatch.
  static bool has_type(const json& v, const std::string& type) {
    if (type == "object") return v.is_object();
    if (type == "array") return v.is_array();
    if (type == "string") return v.is_string();
    if (type == "boolean") return v.is_boolean();
    if (type == "null") return v.is_null();
    if (type == "integer") return v.is_number_integer();
    if (type == "number") return v.is_number();
    return false;
  }

  // Follows only references of the form "#/$defs/NAME", with the rest of the string taken as one
  // key of $defs. Anything else gives null. The result points into root and is not a copy.
  const json* resolve(const std::string& ref) {
    const std::string prefix = "#/$defs/";
    if (ref.rfind(prefix, 0) != 0) return nullptr;
    const auto defs = root.find("$defs");
    if (defs == root.end()) return nullptr;
    const auto it = defs->find(ref.substr(prefix.size()));
    return it == defs->end() ? nullptr : &*it;
  }

  // The number of violations of one alternative of anyOf / oneOf, checked on its own.
  size_t violations(const json& schema, const json& v, const std::string& where) {
    // A checker with its own error list keeps the messages of a failed alternative out of this
    // one's; sharing root lets a $ref inside the alternative resolve.
    schema_checker sub{root, {}};
    sub.check(schema, v, where);
    return sub.errors.size();
  }

  static size_t length_of(const std::string& s) {  // in characters (UTF-8 code points)
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, two bytes,
    // and counts as 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }

  // Calls itself for each subschema, extending the pointer as it goes down. Violations add up
  // instead of ending the check; only an unresolved $ref returns early.
  void check(const json& schema, const json& v, const std::string& where) {
    static const std::set<std::string> KNOWN = {
        "$schema",       "$id",        "title",     "description",
        "$defs",         "$ref",       "type",      "const",
        "enum",          "properties", "required",  "additionalProperties",
        "items",         "minItems",   "maxItems",  "uniqueItems",
        "minimum",       "maximum",    "anyOf",     "oneOf",
        "pattern",       "minLength",  "maxLength", "propertyNames",
        "minProperties", "prefixItems"};
    // Runs on each schema reached, so an unknown keyword under a property is noticed only when a
    // document has that property.
    for (auto it = schema.begin(); it != schema.end(); ++it) {
      if (KNOWN.count(it.key()) == 0) error(where, "schema keyword not checked: " + it.key());
    }
    if (schema.contains("$ref")) {
      const json* target = resolve(schema["$ref"]);
      if (target == nullptr) return error(where, "unresolved $ref");
      // No return here: keywords standing beside $ref apply as well.
      check(*target, v, where);
    }
    if (schema.contains("type")) {
      const json& t = schema["type"];
      bool ok = false;
      if (t.is_string()) ok = has_type(v, t);
      // A type may be one name or a list of names, of which one has to match; for a single name
      // this loop runs over an empty array.
      for (const json& one : t.is_array() ? t : json::array()) ok = ok || has_type(v, one);
      if (!ok) error(where, "type is not " + t.dump() + ": " + v.dump());
    }
    if (schema.contains("const") && v != schema["const"])
      error(where, "not " + schema["const"].dump());
    if (schema.contains("enum")) {
      bool found = false;
      for (const json& e : schema["enum"]) found = found || e == v;
      if (!found) error(where, v.dump() + " not in " + schema["enum"].dump());
    }
    for (const char* combine : {"anyOf", "oneOf"}) {
      if (!schema.contains(combine)) continue;
      size_t passing = 0;
      for (const json& alternative : schema[combine])
        passing += violations(alternative, v, where) == 0 ? 1 : 0;
      if (passing == 0) error(where, std::string("matches none of ") + combine + ": " + v.dump());
      // The first letter tells the two apart: with two alternatives passing, anyOf is satisfied
      // and oneOf is not.
      if (combine[0] == 'o' && passing > 1)
        error(where, "matches " + std::to_string(passing) + " alternatives of oneOf: " + v.dump());
    }
    // Limits apply only to values of their own kind, so a string passes a minimum. Both bounds are
    // inclusive.
    if (v.is_number()) {
      if (schema.contains("minimum") && v < schema["minimum"]) error(where, "below minimum");
      if (schema.contains("maximum") && v > schema["maximum"]) error(where, "above maximum");
    }
    if (v.is_string()) {
      const std::string s = v;
      if (schema.contains("minLength") && length_of(s) < schema["minLength"])
        error(where, "shorter than minLength");
      if (schema.contains("maxLength") && length_of(s) > schema["maxLength"])
        error(where, "longer than maxLength");
      // The search is unanchored: a pattern must carry ^ and $ itself to cover the whole string.
      if (schema.contains("pattern") &&
          !std::regex_search(s, std::regex(schema["pattern"].get<std::string>())))
        error(where, v.dump() + " does not match " + schema["pattern"].dump());
    }
    if (v.is_object()) {
      for (const json& key : schema.value("required", json::array())) {
        if (!v.contains(key.get<std::string>())) error(where, "missing " + key.dump());
      }
      if (schema.contains("minProperties") && v.size() < schema["minProperties"])
        error(where, "fewer members than minProperties");
      const json props = schema.value("properties", json::object());
      // Absent means true, which lets members not listed in properties through unchecked; false
      // rejects them, and an object is the schema they must follow.
      const json extra = schema.value("additionalProperties", json(true));
      for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string at = where + "/" + it.key();
        // The name is wrapped as a JSON string so that string keywords such as pattern work on it.
        if (schema.contains("propertyNames")) check(schema["propertyNames"], json(it.key()), at);
        if (props.contains(it.key())) {
          check(props[it.key()], it.value(), at);
        } else if (extra == false) {
          error(where, "unexpected member " + it.key());
        } else if (extra.is_object()) {
          check(extra, it.value(), at);
        }
      }
    }
    if (v.is_array()) {
      if (schema.contains("minItems") && v.size() < schema["minItems"]) error(where, "too few");
      if (schema.contains("maxItems") && v.size() > schema["maxItems"]) error(where, "too many");
      if (schema.value("uniqueItems", false)) {
        // Compares each pair once and reports each equal pair, so [1, 1, 1] gives three messages.
        for (size_t i = 0; i < v.size(); ++i)
          for (size_t j = i + 1; j < v.size(); ++j)
            if (v[i] == v[j]) error(where, "items repeat");
      }
      // prefixItems checks the first elements one by one; items checks the ones after them.
      const json prefix = schema.value("prefixItems", json::array());
      // An array shorter than prefixItems is no violation; minItems has to demand the length.
      for (size_t i = 0; i < v.size() && i < prefix.size(); ++i)
        check(prefix[i], v[i], where + "/" + std::to_string(i));
      if (schema.contains("items")) {
        // With two prefixItems this starts at element 2, without any at element 0.
        for (size_t i = prefix.size(); i < v.size(); ++i)
          check(schema["items"], v[i], where + "/" + std::to_string(i));
      }
    }
  }
};

// The violations of a document against a schema (empty when it follows the schema).
inline std::vector<std::string> json_schema_errors(const nlohmann::json& schema,
                                                   const nlohmann::json& doc) {
  // The schema serves as its own root, so its $defs are the ones references find.
  schema_checker c{schema, {}};
  c.check(schema, doc, "");
  return c.errors;
}
