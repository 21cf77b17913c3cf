/*
 * Picks the window's language from the locale variables and installs the translators that go with
 * it. A WindowTranslations object owns what it installs, so texts must be looked up while it lives
 * to come out translated.
 */
#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdlib>
#include <string_view>

namespace tilora {

WindowLanguage LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    if (locale.substr(0, 2) != "en") return WindowLanguage::kJapanese;
    if (locale.size() == 2) return WindowLanguage::kEnglish;
    const char next = locale[2];
    // The third character must end the language code: "en_GB" passes, while "eng" does not count
    // as English.
    return next == '_' || next == '.' || next == '@' ? WindowLanguage::kEnglish
                                                     : WindowLanguage::kJapanese;
  }
  return WindowLanguage::kJapanese;
}

WindowTranslations::WindowTranslations(WindowLanguage language) {
  auto install = [this](const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) {
      return false;
    }
    // The application keeps only a pointer, so the translator must stay alive here; moving the
    // unique_ptr leaves its address unchanged.
    installed_.push_back(std::move(translator));
    return true;
  };
  if (language == WindowLanguage::kEnglish) {
    // Japanese is the texts' own language; English comes from the program's resources.
    windowTextsLoaded_ = install(QStringLiteral("tilora_en"), QStringLiteral(":/i18n"));
    qtTextsLoaded_ = true;  // Qt's own texts are English already
  } else {
    windowTextsLoaded_ = true;
    qtTextsLoaded_ =
        install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
}

WindowTranslations::~WindowTranslations() {
  // This runs before installed_ is destroyed, so each translator still exists when it is removed.
  for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

}  // namespace tilora
