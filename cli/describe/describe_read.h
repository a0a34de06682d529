// The tolvane tool: reading the members of a description, shared by its compilers
// (compile_command.cpp, compile_ac.cpp, compile_report.cpp): JSON Pointer paths, the refusal of
// a member with one sentence, and the plain values (numbers, durations, bytes, names, notes).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "describe/describe.h"
#include "formats/json_read.h"

namespace cli::describe_detail {

using json = description;

// ---- Paths and refusals ----

// A member's key as a JSON Pointer token ('~' and '/' escaped).
std::string pointer_token(const std::string& key);
std::string key_path(const std::string& path, const std::string& key);
std::string index_path(const std::string& path, size_t i);
// Throws description_error for the member at `path`.
[[noreturn]] void refuse(const std::string& path, std::string message);
// The path of a place in the document, as messages name it.
std::string steps_path(const std::vector<json_step>& steps);

// ---- Values ----

std::string num(int64_t v);
// Whether a value nests at most `levels` lists or objects deep (looked at no deeper).
bool shallow(const json& v, int levels);
// A value as it is written, cut short for a message.
std::string shown(const json& v);
// The member `key` of an object, or null.
const json* member(const json& obj, const char* key);
// The member `key` of an object, refused when absent.
const json& need(const json& obj, const std::string& path, const char* key);
void need_object(const json& v, const std::string& path, const std::string& what);
void need_array(const json& v, const std::string& path, const std::string& what);
// A list of lo to hi things (`what` is their plural noun).
void need_count(const json& v, const std::string& path, const std::string& what, size_t lo,
                size_t hi);
std::string text_of(const json& v, const std::string& path, const std::string& what);
bool flag_of(const json& v, const std::string& path, const std::string& what);
// Free text beside any member: a string, or a list of strings (one per line).
void check_note(const json& v, const std::string& path);
// Refuses members other than `allowed` and "note".
void only(const json& obj, const std::string& path, std::initializer_list<const char*> allowed);
// A whole number lo to hi.
int64_t whole(const json& v, const std::string& path, int64_t lo, int64_t hi,
              const std::string& what);
uint16_t duration_of(const json& v, const std::string& path);
// The value of a hex digit, or -1.
int hex_value(char c);
// A byte: a number 0 to 255, or a string of one or two hex digits ("C3", "0xC3").
uint8_t byte_of(const json& v, const std::string& path, const std::string& what);
// Bytes: a list of bytes, or one string of hex pairs (blanks between them allowed).
std::vector<uint8_t> bytes_of(const json& v, const std::string& path, const std::string& what);
// A name compared loosely: case and the separators '-', ' ' and '_' do not matter.
std::string folded(const std::string& s);
// One to three decimal digits.
bool all_digits(const std::string& s);

// ---- The compilers ----

compiled_binary compile_command(const json& d);         // "kind": "command"
compiled_binary compile_ac(const json& d);              // "kind": "ac"
compiled_binary compile_command_report(const json& d);  // "kind": "command-typed"
compiled_binary compile_status_report(const json& d);   // "kind": "status-typed"

}  // namespace cli::describe_detail
