/*
 * Checks column counting and line filling first on short literals with known answers, then on the
 * whole help text. The literal cases compare exact output, while the help test splits its text
 * into lines and asserts properties each must have, so rewording the help needs no new expected
 * strings. The width checks measure with DisplayColumns, so they rely on the counts pinned down by
 * the first test.
 */
#include "cli/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "settings/settings.h"

namespace tilora {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // At equality the search finds nothing and an empty last line is added, so "a\n" gives "a" and
  // "", and empty text gives one empty line.
  while (at <= text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Whether |line| has a space between two wide characters ("設定 します").
bool SpaceBetweenWide(const std::string& line) {
  // In "設定 します" the space is at byte 6; stepping back over continuation bytes reaches 定 at byte 3,
  // and both neighbours measure two columns. Later spaces of a run have a space before them, which
  // measures one.
  for (std::size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', at + 1)) {
    std::size_t before = at;
    while (before > 0 && (static_cast<unsigned char>(line[before - 1]) & 0xC0) == 0x80) --before;
    if (before == 0) continue;
    --before;
    const std::size_t after = line.find_first_not_of(' ', at);
    if (after == std::string::npos) continue;
    std::size_t afterEnd = after + 1;
    while (afterEnd < line.size() && (static_cast<unsigned char>(line[afterEnd]) & 0xC0) == 0x80) {
      ++afterEnd;
    }
    if (DisplayColumns(line.substr(before, at - before)) == 2 &&
        DisplayColumns(line.substr(after, afterEnd - after)) == 2) {
      return true;
    }
  }
  return false;
}

TEST(DisplayColumnsTest, WideAndFullwidthCountTwo) {
  EXPECT_EQ(DisplayColumns(""), 0u);
  EXPECT_EQ(DisplayColumns("abc -"), 5u);
  EXPECT_EQ(DisplayColumns("設定"), 4u);
  EXPECT_EQ(DisplayColumns("解像度：横"), 10u);   // the full-width colon too
  EXPECT_EQ(DisplayColumns("ｱ"), 1u);            // half-width katakana is narrow
  EXPECT_EQ(DisplayColumns("1024×768"), 8u);     // × is not wide
  // The literal is split because b would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(DisplayColumns("a\xFF" "b"), 3u);    // a stray byte counts one
}

TEST(FillTextTest, BreaksJapaneseByWidthAndTheUsualRules) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t width;
    std::string expected;
  } cases[] = {
      {"a source break between Japanese characters shows no space",
       "モニタにまたがって\n設定します", 79, "モニタにまたがって設定します"},
      {"a space after 。 is not shown", "保存します。 NAME_1.EXT を使います", 79,
       "保存します。NAME_1.EXT を使います"},
      {"spaces between Latin and Japanese words stay", "tilora-cli  を\nお使いください", 79,
       "tilora-cli をお使いください"},
      {"English breaks at spaces", "one two three four", 9, "one two\n  three\n  four"},
      {"a particle does not begin a line", "設定ファイルを読みます", 14,
       "設定ファイルを\n  読みます"},
      {"。 and 、 do not begin a line", "あいうえおかき。くけこ", 14,
       "あいうえおか\n  き。くけこ"},
      {"an opening bracket does not end a line", "設定する「名前」です", 10,
       "設定する\n  「名前」\n  です"},
      {"a word longer than a line breaks where it may", "ユーザータイマー", 8,
       "ユーザー\n  タイ\n  マー"},
  };
  // The indent of 2 counts toward the width: at width 8, "ユーザー" fills the first line, but later
  // lines have six columns. "タイマ" would fit there, yet ー may not begin a line, so the break falls
  // before マ.
  for (const Case& c : cases) {
    EXPECT_EQ(FillText(c.text, 0, 2, c.width), c.expected) << c.name;
  }
}

// The whole --help, in both languages: no line wider than 79 columns, and no space between two
// Japanese characters.
TEST(FillTextTest, HelpFitsEightyColumnsInBothLanguages) {
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    const std::string help = HelpText(DefaultSettings(), language);
    for (const std::string& line : Lines(help)) {
      EXPECT_LE(DisplayColumns(line), 79u) << line;
      EXPECT_FALSE(SpaceBetweenWide(line)) << line;
      // For an empty line npos + 1 wraps to 0 and equals the size, so blank lines pass while lines
      // of only spaces fail.
      EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "trailing blank: " << line;
    }
  }
}

}  // namespace
}  // namespace tilora
