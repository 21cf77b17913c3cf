#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tilora {
namespace {

TEST(TextTest, RecognisesValidUtf8) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"壁紙", true},
      {"\xF0\x9F\x96\xBC", true},                   // four bytes
      {"\xF4\x8F\xBF\xBF", true},                   // U+10FFFF
      {"\xC3", false},                              // cut short
      {"\xE5\xA3", false},                          // cut short
      {"\xC0\xAF", false},                          // overlong
      {"\xE0\x80\xAF", false},                      // overlong
      {"\xF0\x80\x80\xAF", false},                  // overlong
      {"\xED\xA0\x80", false},                      // surrogate
      {"\xF4\x90\x80\x80", false},                  // past U+10FFFF
      {"\xFF", false},
      {"a\x80", false},                             // a lone continuation byte
      {std::string("a\0b", 3), true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(IsValidUtf8(test.text), test.valid) << testing::PrintToString(test.text);
  }
}

TEST(TextTest, TrimsAsciiSpaceOnly) {
  EXPECT_EQ(TrimAsciiSpace(" \t\r\n\v\fa b \t\r\n\v\f"), "a b");
  EXPECT_EQ(TrimAsciiSpace(" \t \r\n"), "");
  EXPECT_EQ(TrimAsciiSpace(""), "");
  // The ideographic space (U+3000) and NUL are text, not blanks.
  EXPECT_EQ(TrimAsciiSpace("\xE3\x80\x80x\xE3\x80\x80"), "\xE3\x80\x80x\xE3\x80\x80");
  EXPECT_EQ(TrimAsciiSpace(std::string_view(" \0 ", 3)), std::string_view("\0", 1));
}

TEST(TextTest, ChangesTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(AsciiLowerCase("GNOME-Xfce_9 @[`{"), "gnome-xfce_9 @[`{");
  EXPECT_EQ(AsciiLowerCase("ÄÖ壁紙"), "ÄÖ壁紙");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Config", "cONFIG"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("config", "configs"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // one apart from A and a, not letters
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä stay apart
}

}  // namespace
}  // namespace tilora
