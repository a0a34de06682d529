// The lircd.conf reader (cli/lirc): remotes, their parameters and buttons, and the texts it
// refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "lirc/lirc_import.h"

namespace {

TEST(LircdConf, ReadsRemotesParametersAndButtons) {
  const std::string text =
      "# a comment\n"
      "begin remote\n"
      "  name  first\n"
      "  bits  8   # a comment after the values\n"
      "  flags SPACE_ENC | CONST_LENGTH\n"
      "  begin codes\n"
      "    KEY_A   0x1F   # '*'\n"
      "    #hash   10\n"
      "    KEY_C   010\n"
      "  end codes\n"
      "end remote\n"
      "\n"
      "BEGIN REMOTE\n"
      "  NAME second\n"
      "  begin raw_codes\n"
      "    name KEY_X\n"
      "    100 200 300\n"
      "  end raw_codes\n"
      "end remote\n";
  std::vector<cli::lircd_remote> remotes;
  std::string error;
  ASSERT_TRUE(cli::parse_lircd_conf(text, remotes, error)) << error;
  ASSERT_EQ(remotes.size(), 2u);
  const cli::lircd_remote& a = remotes[0];
  EXPECT_EQ(a.name, "first");
  EXPECT_EQ(a.begin_line, 2);
  EXPECT_EQ(a.end_line, 11);
  ASSERT_EQ(a.params.size(), 3u);
  EXPECT_EQ(a.params[1].name, "bits");
  EXPECT_EQ(a.params[1].values, (std::vector<std::string>{"8"}));
  EXPECT_EQ(a.params[2].values, (std::vector<std::string>{"SPACE_ENC", "|", "CONST_LENGTH"}));
  ASSERT_EQ(a.buttons.size(), 3u);
  EXPECT_EQ(a.buttons[0].name, "KEY_A");
  EXPECT_EQ(a.buttons[0].codes, (std::vector<uint64_t>{0x1F}));
  EXPECT_EQ(a.buttons[0].line, 7);
  EXPECT_EQ(a.buttons[1].name, "#hash");  // only a '#' in the first column starts a comment
  EXPECT_EQ(a.buttons[1].codes, (std::vector<uint64_t>{10}));
  EXPECT_EQ(a.buttons[2].codes, (std::vector<uint64_t>{8}));  // octal
  EXPECT_EQ(remotes[1].name, "second");
  EXPECT_TRUE(remotes[1].raw_codes);
  EXPECT_TRUE(remotes[1].buttons.empty());
}

// Raw codes are read with their durations; comments as LIRC reads them; a raw code that is not
// durations keeps its remote from being read, not the file's other remotes.
TEST(LircdConf, ReadsRawCodesAndCommentsForBothItsUsers) {
  const std::string text =
      "  # an indented comment before the first remote\n"
      "begin remote\n"
      "  name raw\n"
      "  # an indented comment in the header\n"
      "  begin raw_codes\n"
      "    NAME KEY_A  # a comment\n"
      "      9000 4500\n"
      "      560\n"
      "    name KEY_#\n"
      "      100\n"
      "  end raw_codes\n"
      "  gap 40000\n"
      "end remote\n"
      "begin remote\n"
      "  name broken\n"
      "  begin raw_codes\n"
      "      100\n"
      "    name K\n"
      "      1 x 3\n"
      "  end raw_codes\n"
      "end remote\n";
  std::vector<cli::lircd_remote> remotes;
  std::string error;
  ASSERT_TRUE(cli::parse_lircd_conf(text, remotes, error)) << error;
  ASSERT_EQ(remotes.size(), 2u);
  const cli::lircd_remote& r = remotes[0];
  EXPECT_TRUE(r.raw_codes);
  EXPECT_TRUE(r.buttons.empty());
  EXPECT_EQ(r.raw_error, "");
  ASSERT_EQ(r.raw.size(), 2u);
  EXPECT_EQ(r.raw[0].name, "KEY_A");
  EXPECT_EQ(r.raw[0].line, 6);
  EXPECT_EQ(r.raw[0].durations, (std::vector<uint32_t>{9000, 4500, 560}));
  EXPECT_EQ(r.raw[1].name, "KEY_#");  // a '#' inside a word is part of it
  ASSERT_EQ(r.params.size(), 2u);     // name and gap, after the raw codes
  EXPECT_EQ(r.params[1].name, "gap");
  EXPECT_EQ(remotes[1].raw_error, "line 17: durations before the first code's name");

  // The capture reader reads the first remote, and refuses the second with the same sentence.
  const auto first =
      cli::read_lirc_remotes(text.substr(0, text.find("begin remote\n  name broken")), error);
  ASSERT_TRUE(first) << error;
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].gap, 40000u);
  EXPECT_EQ((*first)[0].codes[0].durations_us, (std::vector<uint32_t>{9000, 4500, 560}));
  EXPECT_FALSE(cli::read_lirc_remotes(text, error));
  EXPECT_EQ(error, "line 17: durations before the first code's name");

  // The reader stops where the text stops being a lircd.conf, with what it read before.
  const cli::lircd_conf_read cut = cli::read_lircd_conf("begin remote\n name a\n bits 8\n");
  EXPECT_EQ(cut.error, "the file ends inside the remote block that starts on line 1.");
  EXPECT_EQ(cut.error_line, 4);
  ASSERT_EQ(cut.remotes.size(), 1u);
  EXPECT_EQ(cut.remotes[0].params.size(), 2u);
}

TEST(LircdConf, RefusesWhatIsNotALircdConf) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"hello\n", "line 1: 'hello' outside a remote block (expected begin remote)."},
      {"include \"other.conf\"\n",
       "line 1: include is not followed; import the included file itself."},
      {"begin remote\n name a\n", "the file ends inside the remote block that starts on line 1."},
      {"begin remote\n bits 8\nend remote\n", "line 1: the remote has no name."},
      {"begin remote\n name\nend remote\n", "line 2: name has no value."},
      {"begin remote\n name a\n begin codes\n K 0x1G\n end codes\nend remote\n",
       "line 4: button K: '0x1G' is not a code."},
      {"begin remote\n name a\n begin codes\n K\n end codes\nend remote\n",
       "line 4: button K has no code."},
      {"begin remote\n name a\n begin other\nend remote\n",
       "line 3: unexpected ' begin other' in a remote block."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<cli::lircd_remote> remotes;
    std::string error;
    EXPECT_FALSE(cli::parse_lircd_conf(c.text, remotes, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
