/*
 * Table-driven checks of the lenient and the strict reader, where a row pairs a text with the
 * optional it must give, and shared inputs such as "12abc" and "-5" show where the two differ.
 */
#include "settings/integer_text.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

TEST(IntegerTextTest, ReadsLikeTheWindowBoxes) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {"0", 0u},
      {"150", 150u},
      {"  42", 42u},
      {"12abc", 12u},
      {"+7", 7u},
      {"-5", 4294967291u},
      {"2147483648", 2147483648u},
      {"4294967446", 150u},  // 2^32 + 150
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" - 5", std::nullopt},
      {"--5", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing whole optionals tells "no number" from a parsed 0. EXPECT_EQ carries on after a
    // mismatch, so one run reports every failing row.
    EXPECT_EQ(ParseIntegerText(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(IntegerTextTest, WholeNumbersReadStrictlyAndSaturate) {
  // Restates the limit local to ParseWholeNumber, so the two must change together. The 23-digit
  // rows exceed even 64 bits, which reaches the saturating branch.
  constexpr std::int64_t kSaturated = std::int64_t{1} << 62;
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", 0},
      {"100", 100},
      {"+7", 7},
      {"-5", -5},
      {"4294967296", 4294967296},
      {"99999999999999999999999", kSaturated},
      {"-99999999999999999999999", -kSaturated},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace tilora
