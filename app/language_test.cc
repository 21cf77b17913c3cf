#include "app/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <optional>
#include <string>

#include "app/texts.h"

namespace tilora {
namespace {

// Sets the three locale variables for the life of the object (LANGUAGE unset), restoring them
// after.
class LocaleVariables {
 public:
  LocaleVariables(const char* all, const char* messages, const char* lang) {
    Set("LANGUAGE", nullptr);
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  ~LocaleVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The window follows the rule both programs share (its cases are tested with the rule): Japanese
// for a "ja" locale, English for every other, none set included.
TEST(LanguageTest, FirstSetLocaleVariableDecides) {
  struct Case {
    const char *all, *messages, *lang;
    WindowLanguage expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, WindowLanguage::kEnglish},
      {nullptr, nullptr, "en_US.UTF-8", WindowLanguage::kEnglish},
      {nullptr, nullptr, "ja_JP.UTF-8", WindowLanguage::kJapanese},
      {nullptr, nullptr, "C.UTF-8", WindowLanguage::kEnglish},
      {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", WindowLanguage::kEnglish},
      {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", WindowLanguage::kJapanese},
      {"", "", "ja", WindowLanguage::kJapanese},  // empty is the same as unset
  };
  for (const Case& c : cases) {
    const LocaleVariables variables(c.all, c.messages, c.lang);
    EXPECT_EQ(LanguageFromEnvironment(), c.expected)
        << "LC_ALL=" << (c.all ? c.all : "(unset)")
        << " LC_MESSAGES=" << (c.messages ? c.messages : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

TEST(LanguageTest, EnglishTextsComeFromTheProgramsResources) {
  {
    const WindowTranslations translations(WindowLanguage::kEnglish);
    EXPECT_TRUE(translations.windowTextsLoaded());
    EXPECT_EQ(texts::Tr(texts::kExecuteButton), "Generate");
    EXPECT_EQ(texts::SearchingText(12), "Searching for pictures  12 found");
    EXPECT_EQ(texts::DrawingSlotText(3, 5, 40), "Making wallpaper 3  (5 / 40)");
  }
  // Removed with the object: the Japanese source texts again.
  EXPECT_EQ(texts::Tr(texts::kExecuteButton), QStringLiteral("実行"));
}

TEST(LanguageTest, JapaneseLoadsQtsOwnJapaneseTexts) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm"))) {
    GTEST_SKIP() << "qtbase_ja.qm is not installed in " << folder.toStdString();
  }
  const WindowTranslations translations(WindowLanguage::kJapanese);
  EXPECT_TRUE(translations.qtTextsLoaded());
  // The edit boxes' context menu.
  EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

}  // namespace
}  // namespace tilora
