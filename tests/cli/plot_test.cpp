// tolvane plot: the SVG picture (well formed, one rectangle per mark, wrapped lines), the labels
// of command-typed and status-typed key presses, and the program writing its file.
#include "render/plot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ac_builder.h"
#include "cmd_builder.h"
#include "commands/options.h"
#include "model/model.h"
#include "run_program.h"
#include "support/failure.h"
#include "support/files.h"
#include "test_files.h"

namespace {

// ---- Helpers ----------------------------------------------------------------------------------

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A small well-formedness check: one root element, tags nested and closed in order, attribute
// values quoted, no '<' or bare '&' in text. Returns "" when well formed, else what is wrong.
std::string xml_problem(const std::string& x) {
  // Names of the elements still open, innermost last. A closing tag has to match the last one, and
  // a name left at the end was not closed.
  std::vector<std::string> open;
  bool root_seen = false;
  size_t i = 0;
  // True when an ampersand in the range does not start an entity: a semicolon has to follow at
  // most 6 characters later and inside the range. The entity for a double quote, with its 4
  // letters, passes at a distance of 5. The name itself is not looked up.
  auto bad_amp = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      if (x[k] != '&') continue;
      const size_t semi = x.find(';', k);
      if (semi == std::string::npos || semi > to || semi - k > 6) return true;
    }
    return false;
  };
  while (i < x.size()) {
    const size_t lt = x.find('<', i);
    const size_t text_end = lt == std::string::npos ? x.size() : lt;
    if (bad_amp(i, text_end)) return "bare & in text near " + std::to_string(i);
    if (lt == std::string::npos) break;
    // A declaration has no closing partner and must not count as the root, so it is skipped before
    // the tag checks.
    if (x.compare(lt, 2, "<?") == 0) {
      const size_t e = x.find("?>", lt);
      if (e == std::string::npos) return "unclosed declaration";
      i = e + 2;
      continue;
    }
    const size_t gt = x.find('>', lt);
    if (gt == std::string::npos) return "unclosed tag at " + std::to_string(lt);
    std::string tag = x.substr(lt + 1, gt - lt - 1);
    if (tag.find('<') != std::string::npos) return "'<' inside a tag at " + std::to_string(lt);
    // The tag was cut at the first closing bracket, so a bracket inside a quoted value leaves an
    // odd number of quotes and is caught here.
    if (count_of(tag, "\"") % 2 != 0) return "unbalanced quotes at " + std::to_string(lt);
    if (!tag.empty() && tag[0] == '/') {
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return "unexpected </" + name + ">";
      open.pop_back();
    } else {
      const bool self_closing = !tag.empty() && tag.back() == '/';
      const std::string name = tag.substr(0, tag.find_first_of(" \t\n/"));
      if (name.empty()) return "empty tag name at " + std::to_string(lt);
      // The stack is empty again once the root is closed, so another element at that point is a
      // second root. A self-closing root counts as well, since root_seen is set whether or not the
      // name is pushed.
      if (open.empty() && root_seen) return "second root element <" + name + ">";
      root_seen = true;
      if (!self_closing) open.push_back(name);
      if (bad_amp(lt, gt)) return "bare & in attributes at " + std::to_string(lt);
    }
    i = gt + 1;
  }
  if (!open.empty()) return "<" + open.back() + "> not closed";
  return root_seen ? "" : "no root element";
}

// Runs xmllint on the document when it is installed; "" when it passes or is not there.
std::string xmllint_problem(const std::string& svg) {
  // This check is optional: without the tool on the path the document passes here, and xml_problem
  // alone judges it.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return "";
  const std::string path = temp_path("lint.svg");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before xmllint opens it.
  std::ofstream(path, std::ios::binary) << svg;
  const int rc = std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str());
  std::remove(path.c_str());
  return rc == 0 ? "" : "xmllint refuses the document";
}

void expect_well_formed(const std::string& svg) {
  EXPECT_EQ(xml_problem(svg), "");
  EXPECT_EQ(xmllint_problem(svg), "");
}

// Counts rectangles by their class, so the tests rely on the renderer writing this attribute once
// for a mark, even one of length zero or one cut by a line break.
size_t marks_of(const std::string& svg) { return count_of(svg, "class=\"mark\""); }

const char* kind_name(cli::label_kind k) {
  // The switch has no default, which lets a compiler warn when a kind is added. The question mark
  // after it is for a value outside the enum.
  switch (k) {
    case cli::label_kind::lead:
      return "lead";
    case cli::label_kind::symbol:
      return "symbol";
    case cli::label_kind::bit:
      return "bit";
    case cli::label_kind::end_mark:
      return "end";
    case cli::label_kind::delay:
      return "delay";
    case cli::label_kind::item:
      return "item";
    case cli::label_kind::repeat:
      return "repeat";
  }
  return "?";
}

// Labels one per line, "start-end kind text|short", for readable comparisons.
std::string show(const std::vector<cli::label>& labels) {
  // end_index is one past the last element, so neighbouring labels share a number: 0-2, then 2-4.
  std::string out;
  for (const cli::label& l : labels) {
    out += std::to_string(l.start_index) + "-" + std::to_string(l.end_index) + " " +
           kind_name(l.kind) + " " + l.text;
    if (!l.short_text.empty()) out += "|" + l.short_text;
    out += "\n";
  }
  return out;
}
std::string line(uint32_t start, uint32_t end, const char* kind, const std::string& text) {
  return std::to_string(start) + "-" + std::to_string(end) + " " + kind + " " + text + "\n";
}
// One bit label per character of `bits`, two elements each, from element `start`.
std::string bit_lines(uint32_t start, const std::string& bits) {
  std::string out;
  for (size_t k = 0; k < bits.size(); ++k)
    out += line(start + uint32_t(2 * k), start + uint32_t(2 * k + 2), "bit", bits.substr(k, 1));
  return out;
}

// Decodes presses of a binary in one silent context, as the program does.
std::vector<std::vector<uint16_t>> presses(const std::vector<uint8_t>& bytes, uint8_t category,
                                           uint8_t sub_cate, const std::vector<uint8_t>& keys,
                                           const ac_status* st = nullptr) {
  // The context is kept from press to press, so asking for key 0 twice gives a toggle's first
  // cycle and then its second. A binary that does not open gives an empty list and no failure
  // here.
  tolvane_ctx* ctx = tolvane_ctx_new(nullptr);
  std::vector<std::vector<uint16_t>> out;
  if (tolvane_open_binary(ctx, category, sub_cate, bytes.data(), uint16_t(bytes.size())) == 0) {
    for (uint8_t k : keys) {
      std::vector<uint16_t> ir(IR_TIME_CAPACITY);
      // The decoder fills the buffer at its full size before resize runs, and its return value is
      // the number of durations, so this cuts off the unused end.
      ir.resize(tolvane_decode(ctx, k, ir.data(), st));
      out.push_back(ir);
    }
  }
  tolvane_ctx_free(ctx);
  return out;
}

// The same presses of a command-typed binary as the library traces them, step by step.
std::vector<cli::traced_press> traced(const std::vector<uint8_t>& bytes,
                                      const std::vector<uint8_t>& keys) {
  // Category 2 and sub-category 1 are fixed here. The key list is traced in order, so a toggle
  // advances as it does in presses, and entry i of both results belongs to the same press.
  return cli::trace_command_presses(bytes, 2, 1, keys);
}

// ---- The picture ------------------------------------------------------------------------------

cli::plot_strip strip_of(std::vector<uint16_t> durations, std::string title = "press") {
  cli::plot_strip s;
  s.title = std::move(title);
  s.durations = std::move(durations);
  return s;
}

// A frame of n bit pairs (alternately 560/1690 and 560/560) after a lead-in, with bit labels.
cli::plot_strip bit_frame(uint32_t bits) {
  // For n bits this gives 2n + 3 durations and n + 2 marks: the lead-in, the bits and a closing
  // mark that gets no label. So 8 bits make 10 marks and 1000 bits make 1002.
  cli::plot_strip s = strip_of({9000, 4500});
  s.labels.push_back({0, 2, "lead-in", cli::label_kind::lead, "lead"});
  for (uint32_t k = 0; k < bits; ++k) {
    s.durations.push_back(560);
    s.durations.push_back(k % 2 ? 560 : 1690);
    s.labels.push_back({2 + 2 * k, 4 + 2 * k, k % 2 ? "0" : "1", cli::label_kind::bit, ""});
  }
  s.durations.push_back(560);
  return s;
}

TEST(PlotSvg, WellFormedWithOneRectanglePerMark) {
  struct svg_case {
    const char* name;
    std::vector<uint16_t> durations;
  };
  const svg_case cases[] = {
      {"no durations", {}},
      {"one mark", {560}},
      {"mark and space", {560, 1690}},
      {"a zero-length mark inside", {9000, 4500, 0, 560, 560}},
      {"long marks and spaces", {65535, 65535, 65535, 1, 1}},
  };
  for (const svg_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = cli::render_svg({strip_of(c.durations)});
    expect_well_formed(svg);
    // Marks are the elements at even positions, so n durations hold n / 2 of them, rounded up. The
    // zero-length mark at element 2 is one of the three in its case and still needs a rectangle.
    EXPECT_EQ(marks_of(svg), (c.durations.size() + 1) / 2);
  }
  // Texts are escaped; several strips stack, each with its own marks.
  cli::plot_strip odd = strip_of({100, 200, 300}, "a & <b> \"c\"");
  odd.labels.push_back({0, 3, "x < y & z", cli::label_kind::item, ""});
  const std::string svg = cli::render_svg({odd, bit_frame(8)});
  expect_well_formed(svg);
  EXPECT_NE(svg.find("a &amp; &lt;b&gt; &quot;c&quot;"), std::string::npos);
  EXPECT_EQ(count_of(svg, "<g class=\"strip\">"), 2u);
  EXPECT_EQ(marks_of(svg), 2u + 10u);
}

TEST(PlotSvg, LongPressesWrapIntoLinesOfTheWidth) {
  cli::plot_style style;  // 1000 pixels a line, at most 24 lines
  const cli::plot_strip shortest = bit_frame(32);
  const std::string one = cli::render_svg({shortest}, style);
  EXPECT_EQ(count_of(one, "<g class=\"line\">"), 1u);
  EXPECT_NE(one.find("width=\"1060\""), std::string::npos);  // the line width and two margins

  const cli::plot_strip longest = bit_frame(1000);  // 2003 durations
  const std::string many = cli::render_svg({longest}, style);
  expect_well_formed(many);
  const size_t lines = count_of(many, "<g class=\"line\">");
  EXPECT_GT(lines, 1u);
  EXPECT_LE(lines, 24u);
  EXPECT_EQ(marks_of(many), 1002u);  // a mark cut by a line break still counts once

  // A lower limit must not cost content: the same 1002 marks have to fit into 3 lines.
  style.max_lines = 3;
  const std::string capped = cli::render_svg({longest}, style);
  EXPECT_LE(count_of(capped, "<g class=\"line\">"), 3u);
  EXPECT_EQ(marks_of(capped), 1002u);
}

TEST(PlotSvg, LabelTextsAppearWhereTheyFit) {
  cli::plot_strip s = bit_frame(8);
  s.labels.push_back({2, 18, "col 1 = 0x55", cli::label_kind::item, "col 1"});
  s.labels.push_back(
      {18, 19, "a text far too long for one short mark", cli::label_kind::end_mark, ""});
  const std::string svg = cli::render_svg({s});
  EXPECT_NE(svg.find(">lead-in</text>"), std::string::npos);
  EXPECT_NE(svg.find(">col 1 = 0x55</text>"), std::string::npos);
  // The item label must have another class, as its text is in the picture but is not among these
  // 9. The label on the closing mark is too long, has no short text to fall back on, and is left
  // out.
  EXPECT_EQ(count_of(svg, "class=\"label\""), 1u + 8u);  // the lead-in and every bit
  EXPECT_EQ(svg.find("far too long"), std::string::npos);
  EXPECT_NE(svg.find("1 unit = 1 µs; axis in ms"), std::string::npos);
}

// ---- Labels of a command-typed press ----------------------------------------------------------

struct cmd_label_case {
  const char* name;
  cmd_binary_desc desc;
  std::vector<uint16_t> durations;  // what the decoder sends for key code 0
  std::string labels;
};

std::vector<cmd_label_case> cmd_label_cases() {
  // The minimal binary sends symbol 0 as 900 and 450, then the low 4 bits of column 1, and row 0
  // holds 0x05. A one is 50/150 and a zero 50/50. Cases other than the first change their own copy
  // of the description before it is stored.
  std::vector<cmd_label_case> cases;
  const std::string lead = line(0, 2, "symbol", "S0");
  {
    // The low four bits of 0x05 are 0101, so sending the least significant one first gives 1, 0,
    // 1, 0.
    cmd_label_case c{"lsb first",
                     cmd_minimal_desc(),
                     {900, 450, 50, 150, 50, 50, 50, 150, 50, 50},
                     lead + bit_lines(2, "1010") + line(2, 10, "item", "col 1 = 0x05|col 1")};
    cases.push_back(c);
  }
  {
    cmd_label_case c{"msb first",
                     cmd_minimal_desc(),
                     {900, 450, 50, 50, 50, 150, 50, 50, 50, 150},
                     lead + bit_lines(2, "0101") + line(2, 10, "item", "col 1 = 0x05|col 1")};
    // Bit 3 now goes first, which turns the digits into 0101. The item label keeps 0x05, since it
    // names the value of the column and not the order of sending.
    c.desc.items[1].bit_direction = 1;
    cases.push_back(c);
  }
  {
    cmd_label_case c{"inverted",
                     cmd_minimal_desc(),
                     {900, 450, 50, 50, 50, 150, 50, 50, 50, 150},
                     lead + bit_lines(2, "0101") + line(2, 10, "item", "~col 1 = 0xFA|col 1")};
    // The complement of 0x05 is 0xFA, whose low bits 1010 go out as 0, 1, 0, 1. The label shows
    // the whole complemented byte, though only 4 bits of it are sent.
    c.desc.items[1].invert = 1;
    cases.push_back(c);
  }
  {
    // A space-first symbol after the data: its space merges into the last element, so its
    // label starts at the mark it appends.
    cmd_label_case c{"merged into the element before",
                     cmd_minimal_desc(),
                     {900, 450, 50, 150, 50, 50, 50, 150, 50, 80, 70},
                     lead + bit_lines(2, "1010") + line(2, 10, "item", "col 1 = 0x05|col 1") +
                         line(10, 11, "symbol", "S1")};
    // A first value of 1 puts the space before the mark. The space of 30 joins the last 50 to make
    // 80, and the mark of 70 becomes element 10, the only one that this symbol's label covers.
    c.desc.symbols[1] = {{1, 70, 30}};
    c.desc.items.push_back({1, 0, 0, 1});
    cases.push_back(c);
  }
  {
    // A data item reading a column outside the row sends nothing; the items after it are still
    // sent, and labelled.
    cmd_label_case c{"a data item outside the row is skipped",
                     cmd_minimal_desc(),
                     {900, 450, 50, 150, 50, 50, 50, 150, 50, 50},
                     lead + bit_lines(2, "1010") + line(2, 10, "item", "col 1 = 0x05|col 1")};
    // Placed between the lead-in and the valid data item, so the labels behind it show that the
    // walk goes on. The rows are one byte wide, and column 9 does not exist.
    c.desc.items.insert(c.desc.items.begin() + 1, cmd_item{4, 0, 0, 9});
    cases.push_back(c);
  }
  {
    // Symbols 6 and 7 make two bits a symbol: 0x0E least significant first is 2, then 3.
    cmd_label_case c{"two bits a symbol",
                     cmd_minimal_desc(),
                     {900, 450, 40, 240, 30, 330},
                     lead + line(2, 4, "bit", "10") + line(4, 6, "bit", "11") +
                         line(2, 6, "item", "col 1 = 0x0E|col 1")};
    // Symbol 6 stands for 2 and symbol 7 for 3. The low four bits of 0x0E are 11 and 10: the lower
    // pair, 2, sends 40/240 first, and the upper one, 3, then sends 30/330. A bit label here holds
    // two digits.
    c.desc.symbols[6] = {{0, 40, 240}};
    c.desc.symbols[7] = {{0, 30, 330}};
    c.desc.rows[0] = 0x0E;
    cases.push_back(c);
  }
  return cases;
}

TEST(PlotLabels, CommandPressFollowsTheEncoder) {
  for (const cmd_label_case& c : cmd_label_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.desc.build();
    // The expected durations are checked against the decoder first, then the library's trace
    // against the decoder. The labels are compared last, so when they alone differ the labelling
    // is at fault and not the press.
    const auto got = presses(bytes, 2, 1, {0});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.durations);
    const cli::model m = cli::read_model(bytes, 2, 1);
    const auto t = traced(bytes, {0});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].durations, got[0]);
    EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, t[0], got[0])), c.labels);
  }
}

TEST(PlotLabels, CommandToggleNamesTheCycleSent) {
  cmd_binary_desc d = cmd_minimal_desc();
  d.symbols[5] = {{0, 10, 20}, {0, 30, 40}};
  // Both items are direct, marked by the first value of 1, so a press has 4 durations and the
  // toggle's cycle sits at elements 2 and 3.
  d.items = {{1, 0, 0, 0}, {1, 0, 0, 5}};
  const std::vector<uint8_t> bytes = d.build();
  const auto got = presses(bytes, 2, 1, {0, 0});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::vector<uint16_t>{900, 450, 10, 20}));
  EXPECT_EQ(got[1], (std::vector<uint16_t>{900, 450, 30, 40}));
  const cli::model m = cli::read_model(bytes, 2, 1);
  const auto t = traced(bytes, {0, 0});
  ASSERT_EQ(t.size(), 2u);
  // The long text carries the number of the cycle, counted from 1, and the short one leaves it
  // out.
  EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, t[0], got[0])),
            line(0, 2, "symbol", "S0") + line(2, 4, "symbol", "S5.1|S5"));
  EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, t[1], got[1])),
            line(0, 2, "symbol", "S0") + line(2, 4, "symbol", "S5.2|S5"));
  // Labelled with the wrong cycle, the traced press parts from the durations at element 2.
  EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, t[1], got[0])), line(0, 2, "symbol", "S0"));
}

TEST(PlotLabels, CommandLabelsStopWhereTheDurationsDiffer) {
  const std::vector<uint8_t> bytes = cmd_minimal_desc().build();
  const cli::model m = cli::read_model(bytes, 2, 1);
  std::vector<uint16_t> d = {900, 450, 50, 150, 50, 50, 50, 150, 50, 50};
  // Element 5 is 2 + 2 * 1 + 1. The lead-in and the first bit lie before it and keep their labels.
  // The column's label is gone as well, since it would cover elements that did not match.
  d[5] = 77;  // the second bit's space
  EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, traced(bytes, {0})[0], d)),
            line(0, 2, "symbol", "S0") + bit_lines(2, "1"));
}

TEST(PlotLabels, CommandSampleHasEveryBitAndByte) {
  const std::vector<uint8_t> bytes =
      cli::read_file(std::string(TOLVANE_SOURCE_DIR) + "/samples/tv_sub1.bin");
  const auto got = presses(bytes, 2, 1, {0});
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 67u);
  const cli::model m = cli::read_model(bytes, 2, 1);
  // Address 07, its complement, command 02, its complement, each least significant bit first.
  EXPECT_EQ(show(cli::label_command_press(m.cmd, 0, traced(bytes, {0})[0], got[0])),
            line(0, 2, "symbol", "S0") + bit_lines(2, "11100000") +
                line(2, 18, "item", "col 1 = 0x07|col 1") + bit_lines(18, "00011111") +
                line(18, 34, "item", "~col 1 = 0xF8|col 1") + bit_lines(34, "01000000") +
                line(34, 50, "item", "col 2 = 0x02|col 2") + bit_lines(50, "10111111") +
                line(50, 66, "item", "~col 2 = 0xFD|col 2") + line(66, 67, "symbol", "S1"));
}

// ---- Labels of a status-typed press -----------------------------------------------------------

// The 91-byte binary: zero 500/500, one 500/900, power on writes A5 into byte 0 of the default
// frame 00 5A; most significant bit first, end mark on.
ac_binary_builder small_ac() {
  // The table of 59 bytes and 32 characters of values, 7 + 7 + 12 + 6, make the 91. The power text
  // holds two segments, with a length byte of 02 and one pair in each; the first is the one for
  // power on.
  return ac_binary_builder()
      .tag(AC_TAG_ZERO, "500,500")
      .tag(AC_TAG_ONE, "500,900")
      .tag(AC_TAG_POWER, "0200A50200A4")
      .tag(AC_TAG_DEFAULT_CODE, "02005A");
}

struct ac_label_case {
  const char* name;
  ac_binary_builder binary;
  size_t count;  // durations of key 0 with power on
  std::string labels;
};

TEST(PlotLabels, StatusPressReadsTheBitsBack) {
  // Shared by the first two cases. A5 and 5A read the same from both ends, so the case with the
  // least significant bit first expects the same digits as the first one.
  const std::string byte0 = bit_lines(0, "10100101") + line(0, 16, "item", "byte 0 = 0xA5|byte 0");
  // The counts: 16 bits of 2 durations and the end mark make 33, 8 + 4 bits make 25, and 16 + 8
  // bits make 49. Without the end mark 32 are left; it is sent when its tag is absent and dropped
  // when the tag is 1.
  const ac_label_case cases[] = {
      {"the 91-byte binary", small_ac(), 33,
       byte0 + bit_lines(16, "01011010") + line(16, 32, "item", "byte 1 = 0x5A|byte 1") +
           line(32, 33, "end", "end")},
      {"bit_num: only the low four bits of the last byte", small_ac().tag(AC_TAG_BIT_NUM, "-1&4"),
       25,
       byte0 + bit_lines(16, "1010") +
           line(16, 24, "item", "byte 1 = 0x0A (4 bits)|byte 1 = 0x0A") +
           line(24, 25, "end", "end")},
      {"bit_num above 16: the byte is sent with 16 bits, as the decoder sends it",
       small_ac().tag(AC_TAG_BIT_NUM, "0&200"), 49,
       bit_lines(0, "0000000010100101") +
           line(0, 32, "item", "byte 0 = 0xA5 (16 bits)|byte 0 = 0xA5") +
           bit_lines(32, "01011010") + line(32, 48, "item", "byte 1 = 0x5A|byte 1") +
           line(48, 49, "end", "end")},
      {"least significant bit first, no end mark",
       small_ac().tag(AC_TAG_BIT_ORDER, "1").tag(AC_TAG_END_MARK, "1"), 32,
       bit_lines(0, "10100101") + line(0, 16, "item", "byte 0 = 0xA5|byte 0") +
           bit_lines(16, "01011010") + line(16, 32, "item", "byte 1 = 0x5A|byte 1")},
  };
  for (const ac_label_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.binary.build();
    // An all-zero status has power on, as 0 is on and 1 is off, so byte 0 of the frame becomes A5.
    const ac_status on{};
    const auto got = presses(bytes, 1, 1, {0}, &on);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), c.count);
    const cli::model m = cli::read_model(bytes, 1, 1);
    // Unlike the command-typed labels these need no trace: bits and bytes are read back from the
    // durations with the timing alone.
    EXPECT_EQ(show(cli::label_status_press(m.ac.timing, got[0])), c.labels);
  }
  EXPECT_EQ(small_ac().build().size(), 91u);
}

TEST(PlotLabels, StatusLeadInDelaysAndRepeats) {
  // In a delay text the position stands before the ampersand and the durations behind it: 100 and
  // 200 follow byte 0, and 7000, at position -1, follows the end mark.
  const std::vector<uint8_t> bytes = small_ac()
                                         .tag(AC_TAG_BOOT_CODE, "3000,1500")
                                         .tag(AC_TAG_DELAY_CODE, "0&100,200|-1&7000")
                                         .tag(AC_TAG_REPEAT, "2")
                                         .build();
  const ac_status on{};
  const auto got = presses(bytes, 1, 1, {0}, &on);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 76u);  // twice: lead-in 2, 32 bits, delay 2, end mark, delay 1
  const cli::model m = cli::read_model(bytes, 1, 1);
  std::string once[2];
  for (uint32_t r = 0; r < 2; ++r) {
    // The second copy has the labels of the first, shifted by its length of 38 elements: 2 + 16 +
    // 2 + 16 + 1 + 1.
    const uint32_t o = 38 * r;
    once[r] = line(o, o + 2, "lead", "lead-in|lead") + bit_lines(o + 2, "10100101") +
              line(o + 2, o + 18, "item", "byte 0 = 0xA5|byte 0") +
              line(o + 18, o + 20, "delay", "delay") + bit_lines(o + 20, "01011010") +
              line(o + 20, o + 36, "item", "byte 1 = 0x5A|byte 1") +
              line(o + 36, o + 37, "end", "end") + line(o + 37, o + 38, "delay", "delay");
  }
  EXPECT_EQ(show(cli::label_status_press(m.ac.timing, got[0])),
            once[0] + once[1] + line(0, 38, "repeat", "copy 1 of 2|1/2") +
                line(38, 76, "repeat", "copy 2 of 2|2/2"));

  // A sequence of odd length (16 bits and the end mark: 33) sends its copy on the other levels.
  const std::vector<uint8_t> odd = small_ac().tag(AC_TAG_REPEAT, "2").build();
  const auto twice = presses(odd, 1, 1, {0}, &on);
  ASSERT_EQ(twice.size(), 1u);
  ASSERT_EQ(twice[0].size(), 66u);
  const std::vector<cli::label> labels =
      cli::label_status_press(cli::read_model(odd, 1, 1).ac.timing, twice[0]);
  ASSERT_GE(labels.size(), 2u);
  // The labels of the copies come last, so the final two are enough here. The second copy starts
  // with a mark at element 33, an odd position, which the picture draws as a space; its label
  // therefore says that the levels are swapped.
  EXPECT_EQ(show({labels[labels.size() - 2], labels.back()}),
            line(0, 33, "repeat", "copy 1 of 2|1/2") +
                line(33, 66, "repeat", "copy 2 of 2, marks and spaces swapped|2/2 swapped"));
}

TEST(PlotLabels, StatusLabelsStopWhereTheDurationsLeaveTheLayout) {
  const std::vector<uint8_t> bytes = small_ac().build();
  const cli::model m = cli::read_model(bytes, 1, 1);
  const ac_status on{};
  std::vector<uint16_t> d = presses(bytes, 1, 1, {0}, &on)[0];
  ASSERT_EQ(d.size(), 33u);
  // Element 7 is the space of the fourth bit, and 700 lies between the 500 of a zero and the 900
  // of a one. Three bits are labelled, and byte 0 gets no item label because it was not read to
  // its end.
  d[7] = 700;  // the fourth bit's space is neither a one's nor a zero's
  EXPECT_EQ(show(cli::label_status_press(m.ac.timing, d)), bit_lines(0, "101"));
}

// ---- The shared key and state options ---------------------------------------------------------

TEST(PlotOptions, KeysAndStatesByNameOrNumber) {
  // The AC category takes a key by name or number, and 11 resolves to the same key as wind-fix.
  // Category 2 has plain numbers up to 23, so 24 is refused, and so is the name power.
  EXPECT_EQ(cli::parse_key_choice("wind-fix", REMOTE_CATEGORY_AC).key_code, AC_KEY_WIND_FIX);
  EXPECT_EQ(cli::parse_key_choice("11", REMOTE_CATEGORY_AC).key_name, "wind-fix");
  EXPECT_EQ(cli::parse_key_choice("23", 2).key_name, "key_23");
  EXPECT_THROW(cli::parse_key_choice("24", 2), cli::failure);
  EXPECT_THROW(cli::parse_key_choice("power", 2), cli::failure);

  cli::ac_state_options by_name, by_number;
  // Off is 1, dry is 4 and high is 3, so both ways of writing give the same status. The
  // temperature is given in degrees and stored less 16: 30 becomes 14.
  by_name.power = "off", by_name.mode = "dry", by_name.fan = "high";
  by_number.power = "1", by_number.mode = "4", by_number.fan = "3";
  by_name.temp = by_number.temp = 30;
  const ac_status a = cli::ac_state_from(by_name), b = cli::ac_state_from(by_number);
  EXPECT_EQ(std::vector<uint32_t>({a.power, a.mode, a.temp, a.wind_speed, a.wind_dir}),
            std::vector<uint32_t>({1, 4, 14, 3, 0}));
  EXPECT_EQ(std::vector<uint32_t>({b.power, b.mode, b.temp, b.wind_speed, b.wind_dir}),
            std::vector<uint32_t>({1, 4, 14, 3, 0}));
  // No wind-direction option: the frame does not carry it.
  cli::ac_state_options swing;
  swing.swing = "off";
  EXPECT_THROW(cli::ac_state_from(swing), cli::failure);
  by_name.mode = "warm";
  EXPECT_THROW(cli::ac_state_from(by_name), cli::failure);
  // The status passed in is the same both times, so the difference comes from the key: wind-fix
  // asks for a change of direction and swing does not.
  EXPECT_EQ(cli::key_state(a, AC_KEY_WIND_FIX).change_wind_direction, 1);
  EXPECT_EQ(cli::key_state(a, AC_KEY_SWING).change_wind_direction, 0);
}

// ---- The program ------------------------------------------------------------------------------

run_result run_plot(const std::vector<std::string>& args) {
  std::vector<std::string> all{"plot"};
  all.insert(all.end(), args.begin(), args.end());
  return run_tool_args(all);
}

std::string sample(const std::string& name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/samples/" + name;
}

TEST(PlotCommand, WritesTheFileAndExitsZero) {
  struct program_case {
    const char* name;
    std::vector<std::string> args;
    size_t strips, marks;
    const char* contains;
  };
  // The marks follow from the press lengths: 67 durations give 34, 211 give 106, and two presses
  // of 17 give 9 each. S5.2 in the box case shows that both keys go through one context, where the
  // toggle moves on.
  const program_case cases[] = {
      {"tv key 0", {sample("tv_sub1.bin"), "--key", "0"}, 1, 34, ">~col 2 = 0xFD</text>"},
      {"ac power", {sample("ac_sample.bin"), "--key", "power"}, 1, 106, ">byte 12 = 0x08</text>"},
      {"box, two presses", {sample("box_sub2.bin"), "--key", "0", "--key", "0"}, 2, 18, ">S5.2<"},
      {"ac state by name",
       {sample("ac_sample.bin"), "--key", "mode", "--mode", "heat", "--temp", "30"},
       1,
       106,
       "power on, heat, 30 degrees"},
  };
  // All the cases write to this path. It is removed after a case, so a run that writes nothing
  // cannot pass on the picture of the one before.
  const std::string out = temp_path("out.svg");
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out});
    const run_result r = run_plot(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string svg = read_text(out);
    expect_well_formed(svg);
    EXPECT_EQ(count_of(svg, "<g class=\"strip\">"), c.strips);
    EXPECT_EQ(marks_of(svg), c.marks);
    EXPECT_NE(svg.find(c.contains), std::string::npos);
    std::remove(out.c_str());
  }
  // "-o -" writes the document on standard output.
  const run_result r = run_plot({sample("tv_sub1.bin"), "--key", "3", "-o", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(marks_of(r.out), 34u);
}

TEST(PlotCommand, ErrorsAreOneLineAndNonZero) {
  const std::string out = temp_path("err.svg");
  // The cases fail at different stages, from reading the options to writing the file. The last one
  // is a valid command line: in fan mode temp-up sends no durations, so there is nothing to draw
  // and the program has to refuse.
  const std::vector<std::string> cases[] = {
      {sample("tv_sub1.bin"), "--key", "0"},                                      // no -o
      {sample("tv_sub1.bin"), "--key", "24", "-o", out},                          // no such key
      {sample("tv_sub1.bin"), "--key", "0", "--power", "off", "-o", out},         // AC option
      {sample("ac_sample.bin"), "--key", "power", "--mode", "warm", "-o", out},   // bad name
      {sample("tv_sub1.bin"), "--key", "0", "-o", "/nonexistent/dir/x.svg"},      // cannot write
      {sample("ac_sample.bin"), "--key", "temp-up", "--mode", "fan", "-o", out},  // no durations
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[2] + " " + args.back());
    const run_result r = run_plot(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("tolvane: ", 0), 0u) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Checked once behind the loop: the cases that name this file share it and the loop does not
  // remove it, so a file left by one of them would still be here.
  std::ifstream left(out);
  EXPECT_FALSE(left.good());  // nothing written on error
}

}  // namespace
