// The tolvane tool: the lircd.conf reader.
#include "lirc/lircd_conf.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace cli {

namespace {

// Turns lircd.conf text into remotes with a line-by-line state machine, whose state is the section
// it stands in: outside a block, in a remote, in its codes or in its raw codes. The remote being
// filled is moved to the result at its end line. The first line that breaks the structure stops
// the reading, while a bad line among raw durations is noted in that remote and the reading goes
// on. The all-or-nothing variant runs the same reader and hands the remotes over when there is no
// error.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The words of a line up to a comment: a word that starts with '#' ends it, except the first
// word when `name_first` (a button line, whose first word is the button's name).
std::vector<std::string> words_of(const std::string& line, bool name_first) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    // The exception holds for the first word alone: with name_first, "# 0x10 # note" gives "#" and
    // "0x10"; without it, nothing.
    if (w[0] == '#' && !(name_first && words.empty())) break;
    words.push_back(w);
  }
  return words;
}

bool decimal_duration(const std::string& word, uint32_t& out) {
  // Ten digits hold the largest 32-bit number and at most 9999999999, so v cannot overflow its 64
  // bits. Leading zeros count toward the ten.
  if (word.empty() || word.size() > 10) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  // 4294967296 passes the length test and is refused here.
  if (v > 0xFFFFFFFFu) return false;
  out = uint32_t(v);
  return true;
}

std::string line_prefix(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

bool parse_lircd_number(const std::string& word, uint64_t& out) {
  // strtoull itself would skip leading space and take a sign, turning "-1" into a huge number, so
  // these are refused first.
  if (word.empty() || word[0] == '-' || word[0] == '+' ||
      std::isspace(static_cast<unsigned char>(word[0])) != 0)
    return false;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
  // The whole word must be used: "010" gives 8 and "0x1F" gives 31, but "08" is refused because
  // octal reading stops at the 8.
  if (errno != 0 || end == word.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

lircd_conf_read read_lircd_conf(const std::string& text) {
  enum class where { top, remote, codes, raw_codes };
  where at = where::top;
  lircd_conf_read out;
  std::vector<lircd_remote>& found = out.remotes;
  lircd_remote current;
  // Ends the reading, keeping an unfinished block. It moves `current` and `out` away, so return at
  // once after it; the line and the message are built before that move and may use `current`.
  const auto fail_with = [&](int line, std::string message) {
    if (at != where::top) found.push_back(std::move(current));
    out.error = std::move(message);
    out.error_line = line;
    return std::move(out);
  };
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // getline leaves the carriage return of a CRLF line, which would otherwise stay in the quoted
    // line of an error.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;  // a comment from the first column
    const std::vector<std::string> w = words_of(line, at == where::codes);
    if (w.empty()) continue;
    const std::string w0 = lower(w[0]);
    const std::string w1 = w.size() > 1 ? lower(w[1]) : "";
    // Counted after comments are dropped, so "end codes # note" still closes the section, while
    // "end codes x" is read as a button named end and refused, as codes is not a number.
    const bool pair = w.size() == 2;
    switch (at) {
      case where::top:
        if (w0 == "begin" && w1 == "remote" && pair) {
          current = lircd_remote{};
          current.begin_line = n;
          at = where::remote;
        } else if (w0 == "include") {
          return fail_with(
              n, line_prefix(n) + "include is not followed; import the included file itself.");
        } else {
          return fail_with(
              n, line_prefix(n) + "'" + w[0] + "' outside a remote block (expected begin remote).");
        }
        break;
      case where::remote:
        if (w0 == "end" && w1 == "remote" && pair) {
          if (current.name.empty())
            return fail_with(current.begin_line,
                             line_prefix(current.begin_line) + "the remote has no name.");
          current.end_line = n;
          found.push_back(std::move(current));
          current = lircd_remote{};
          at = where::top;
        } else if (w0 == "begin" && w1 == "codes" && pair) {
          if (current.codes_line == 0) current.codes_line = n;
          at = where::codes;
        } else if (w0 == "begin" && w1 == "raw_codes" && pair) {
          current.raw_codes = true;
          at = where::raw_codes;
        } else if (w0 == "begin" || w0 == "end") {
          return fail_with(n, line_prefix(n) + "unexpected '" + line + "' in a remote block.");
        } else {
          lircd_param p;
          p.name = w0;
          p.line = n;
          p.values.assign(w.begin() + 1, w.end());
          if (p.name == "name") {
            if (p.values.empty()) return fail_with(n, line_prefix(n) + "name has no value.");
            // A later name line replaces the name; both lines stay in params.
            current.name = p.values[0];
          }
          current.params.push_back(std::move(p));
        }
        break;
      case where::codes:
        if (w0 == "end" && w1 == "codes" && pair) {
          at = where::remote;
        } else {
          lircd_button b;
          b.name = w[0];
          b.line = n;
          for (size_t i = 1; i < w.size(); ++i) {
            uint64_t code = 0;
            if (!parse_lircd_number(w[i], code))
              return fail_with(
                  n, line_prefix(n) + "button " + b.name + ": '" + w[i] + "' is not a code.");
            b.codes.push_back(code);
          }
          if (b.codes.empty())
            return fail_with(n, line_prefix(n) + "button " + b.name + " has no code.");
          current.buttons.push_back(std::move(b));
        }
        break;
      case where::raw_codes:
        if (w0 == "end" && w1 == "raw_codes" && pair) {
          at = where::remote;
        } else if (w0 == "name") {
          if (w.size() < 2) {
            if (current.raw_error.empty())
              current.raw_error = line_prefix(n) + "a raw code's name line has no name";
            break;
          }
          // A name opens a button even after raw_error is set; its durations then stay empty.
          current.raw.push_back({w[1], {}, n});
        } else if (current.raw_error.empty()) {
          if (current.raw.empty()) {
            current.raw_error = line_prefix(n) + "durations before the first code's name";
            break;
          }
          for (const std::string& v : w) {
            uint32_t d = 0;
            if (!decimal_duration(v, d)) {
              current.raw_error = line_prefix(n) + "code '" + current.raw.back().name + "': '" + v +
                                  "' is not a whole number of microseconds";
              // Leaves the word loop alone: the durations before the bad word are kept, and later
              // duration lines are skipped because raw_error is set.
              break;
            }
            current.raw.back().durations.push_back(d);
          }
        }
        break;
    }
  }
  if (at != where::top)
    return fail_with(n + 1, "the file ends inside the remote block that starts on line " +
                                std::to_string(current.begin_line) + ".");
  return out;
}

bool parse_lircd_conf(const std::string& text, std::vector<lircd_remote>& remotes,
                      std::string& error) {
  // On an error the remotes read so far are dropped and the caller's list is left as it was.
  lircd_conf_read r = read_lircd_conf(text);
  if (!r.error.empty()) {
    error = std::move(r.error);
    return false;
  }
  remotes = std::move(r.remotes);
  return true;
}

}  // namespace cli
