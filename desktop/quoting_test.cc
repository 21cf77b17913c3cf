// Tests of the quoting for desktop tools and of splitting a user's command.

#include "desktop/quoting.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

TEST(FileUriTest, EncodesEveryByteButUnreservedAndDecodesBack) {
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/plain/file-1_2.~x.png", "file:///plain/file-1_2.~x.png"},
      {"/a b/c", "file:///a%20b/c"},
      {"/壁紙/絵.jpg", "file:///%E5%A3%81%E7%B4%99/%E7%B5%B5.jpg"},
      {"/q'\"\\/%#?&+=;,@", "file:///q%27%22%5C/%25%23%3F%26%2B%3D%3B%2C%40"},
      {"/line\nbreak\t", "file:///line%0Abreak%09"},
  };
  // Each row is checked in both directions, so the encoder and the decoder cannot drift apart
  // unnoticed.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(FileUri(test.path), test.uri);
    EXPECT_EQ(PathFromFileUri(test.uri), test.path);
  }
  EXPECT_EQ(PathFromFileUri("file://localhost/a%20b"), "/a b");
  // In turn: another scheme, an escape cut short, digits that are not hex, and a plain path
  // without a scheme.
  for (const char* bad : {"http://x/a", "file:///a%2", "file:///a%zz", "/a/b"}) {
    EXPECT_EQ(PathFromFileUri(bad), std::nullopt) << bad;
  }
}

TEST(QuotingTest, EachSyntaxEscapesWhatItMust) {
  const struct {
    const char* name;
    // All the quoting functions share this signature, so a pointer lets one table cover them.
    std::string (*quote)(const std::string&);
    std::string text;
    std::string quoted;
  } cases[] = {
      {"gvariant plain", GVariantString, "/a b/絵", "'/a b/絵'"},
      {"gvariant quotes", GVariantString, "it's \"x\" \\", "'it\\'s \\\"x\\\" \\\\'"},
      {"gvariant controls", GVariantString, "a\nb\x01", "'a\\nb\\u0001'"},
      {"javascript plain", JavaScriptString, "/壁紙/a b", "\"/壁紙/a b\""},
      {"javascript quotes", JavaScriptString, "a\"b'c\\d", "\"a\\\"b\\'c\\\\d\""},
      {"javascript lines", JavaScriptString, "a\nb\rc\u2028d\u2029e",
       "\"a\\nb\\rc\\u2028d\\u2029e\""},
      {"shell", ShellWord, "it's $x", "'it'\\''s $x'"},
      {"sway", SwayArgument, "/a  b/it's $x \"q\" \\ 絵",
       "\"/a\\ \\ b/it\\'s\\ \\$x\\ \\\"q\\\"\\ \\\\\\ 絵\""},
      {"systemd plain", SystemdWord, "--count=3", "\"--count=3\""},
      {"systemd specials", SystemdWord, "100% $HOME \"a\\b\"\n",
       "\"100%% $$HOME \\\"a\\\\b\\\"\\n\""},
      {"systemd control", SystemdWord, std::string("a\x1b", 2), "\"a\\x1B\""},
      {"systemd program", SystemdProgramWord, "/opt/100% $x/cli", "\"/opt/100%% $x/cli\""},
  };
  for (const auto& test : cases) {
    // The name is printed on failure because the quoted texts alone do not tell which function was
    // called.
    EXPECT_EQ(test.quote(test.text), test.quoted) << test.name;
  }
}

TEST(QuotingTest, SystemdTakesOnlyPlainAbsoluteProgramPaths) {
  // Blanks, '%', '$' and non-ASCII bytes are accepted: none of them needs a backslash escape.
  for (const char* good : {"/usr/bin/tilora-cli", "/opt/my apps/100% $x/絵"}) {
    EXPECT_TRUE(IsSystemdProgramPath(good)) << good;
  }
  // An empty path, a relative one, then one path for each refused kind of character: both quotes,
  // the backslash and control characters, with 0x7F as the one above the low range.
  for (const char* bad : {"", "tilora-cli", "/it's", "/a\"b", "/a\\b", "/a\nb", "/a\x7f"}) {
    EXPECT_FALSE(IsSystemdProgramPath(bad)) << bad;
  }
}

TEST(QuotingTest, SystemdWordsReadBackAsWritten) {
  // Between them the words use the escapes of SystemdWord: doubled signs, quotes, the backslash,
  // the named control characters and \xHH. The empty last word shows that "" is not lost at the
  // end of the line.
  const std::vector<std::string> words = {"--source=/home/u/絵 100%", "$HOME",    "it's \"x\" \\",
                                          "line\nbreak\ttab\r",       "\x01\x7f", ""};
  // The program is written by the other function, as in a real ExecStart= line, so the reader has
  // to cope with both forms in one line.
  std::string line = SystemdProgramWord("/opt/100% apps/tilora-cli");
  for (const std::string& word : words) {
    line += ' ';
    line += SystemdWord(word);
  }
  std::vector<std::string> expected = {"/opt/100% apps/tilora-cli"};
  expected.insert(expected.end(), words.begin(), words.end());
  EXPECT_EQ(SplitSystemdWords(line), expected) << line;
  // Forms the writers do not produce: bare words and single quotes. The extra blanks at the start,
  // in the middle and at the end must not create empty words.
  EXPECT_EQ(SplitSystemdWords("  /bin/x  plain 'single q' "),
            (std::vector<std::string>{"/bin/x", "plain", "single q"}));
  // What only systemd could expand, or what is no word at all, does not read.
  for (const char* bad :
       {"\"open", "/bin/x %h", "/bin/x $HOME", "\"a\"b", "/bin/x \\q", "\"\\x4\""}) {
    // The rows fail at an open quote, a specifier, a variable, a letter touching a closing quote,
    // an unknown escape and a hex escape with only one digit before the quote.
    EXPECT_EQ(SplitSystemdWords(bad), std::nullopt) << bad;
  }
}

TEST(SplitCommandTest, SplitsOnBlanksAndKeepsQuotedPartsWhole) {
  using Words = std::vector<std::string>;
  const struct {
    const char* command;
    // nullopt marks a quote left open; an empty list is the valid result for an empty command.
    std::optional<Words> words;
  } cases[] = {
      {"feh --bg-fill", Words{"feh", "--bg-fill"}},
      {"  spaced \t out  ", Words{"spaced", "out"}},
      {"'/opt/my tool/set' --mode 'a b'", Words{"/opt/my tool/set", "--mode", "a b"}},
      {"x \"it's\" 'say \"hi\"'", Words{"x", "it's", "say \"hi\""}},
      {"a\"b c\"d", Words{"ab cd"}},
      {"empty '' \"\"", Words{"empty", "", ""}},
      {"no \\escape", Words{"no", "\\escape"}},
      {"", Words{}},
      {"open 'quote", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SplitCommand(test.command), test.words) << test.command;
  }
}

}  // namespace
}  // namespace tilora
