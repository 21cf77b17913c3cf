#include "base/message_language.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

TEST(ChooseMessageLanguageTest, LanguageListThenLocaleVariables) {
  constexpr MessageLanguage kJa = MessageLanguage::kJapanese;
  constexpr MessageLanguage kEn = MessageLanguage::kEnglish;
  struct Case {
    LocaleVariables variables;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    MessageLanguage expected;
  } cases[] = {
      {{nullptr, nullptr, nullptr, nullptr}, kEn},  // nothing set: the C locale
      {{nullptr, nullptr, nullptr, "ja_JP.UTF-8"}, kJa},
      {{nullptr, nullptr, nullptr, "ja"}, kJa},
      {{nullptr, nullptr, nullptr, "ja_JP.eucJP@x"}, kJa},
      {{nullptr, nullptr, nullptr, "jam_JM"}, kEn},  // another language whose code starts so
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, kEn},
      {{nullptr, nullptr, nullptr, "fr_FR"}, kEn},
      {{nullptr, nullptr, nullptr, "C.UTF-8"}, kEn},
      {{nullptr, nullptr, nullptr, "POSIX"}, kEn},
      {{nullptr, nullptr, nullptr, "en_US.UTF-8"}, kEn},
      // The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty decides.
      {{nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8"}, kJa},
      {{nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8"}, kEn},
      {{nullptr, "", "", "ja_JP.UTF-8"}, kJa},
      // LANGUAGE comes first, its first entry of a language the programs speak deciding.
      {{"ja", nullptr, nullptr, "de_DE.UTF-8"}, kJa},
      {{"de:fr:ja_JP:en", nullptr, nullptr, "de_DE.UTF-8"}, kJa},
      {{"en_GB:ja", nullptr, nullptr, "ja_JP.UTF-8"}, kEn},
      {{"de:fr", nullptr, nullptr, "ja_JP.UTF-8"}, kJa},  // none spoken: the locale
      {{"", nullptr, nullptr, "ja_JP.UTF-8"}, kJa},
      {{"::ja::", nullptr, nullptr, "en_US.UTF-8"}, kJa},
      // ... but not under the C or POSIX locale.
      {{"ja", nullptr, nullptr, nullptr}, kEn},
      {{"ja", "C", nullptr, "ja_JP.UTF-8"}, kEn},
      {{"ja", nullptr, nullptr, "C.UTF-8"}, kEn},
      {{"ja", nullptr, "POSIX", nullptr}, kEn},
  };
  for (const Case& c : cases) {
    auto show = [](const char* value) { return value ? value : "(unset)"; };
    EXPECT_EQ(ChooseMessageLanguage(c.variables), c.expected)
        << "LANGUAGE=" << show(c.variables.language) << " LC_ALL=" << show(c.variables.lcAll)
        << " LC_MESSAGES=" << show(c.variables.lcMessages) << " LANG=" << show(c.variables.lang);
  }
}

}  // namespace
}  // namespace tilora
