#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "base/message_language.h"

namespace tilora {

WindowLanguage LanguageFromEnvironment() {
  return MessageLanguageFromEnvironment() == MessageLanguage::kJapanese ? WindowLanguage::kJapanese
                                                                        : WindowLanguage::kEnglish;
}

WindowTranslations::WindowTranslations(WindowLanguage language) {
  auto install = [this](const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) {
      return false;
    }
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
  for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

}  // namespace tilora
