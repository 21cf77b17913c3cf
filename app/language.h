// The window's language: Japanese, or English for an English locale, with Qt's own texts to match.
#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

namespace tilora {

enum class WindowLanguage { kJapanese, kEnglish };

// The language the environment asks for: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty decides; "en" or "en_*" (with any ".codeset" or "@modifier") gives English,
// anything else, or none set, Japanese.
WindowLanguage LanguageFromEnvironment();

// Installs the translations of |language| into the application while it lives and removes them
// when destroyed: the window's English texts (compiled into the program), and Qt's own texts
// for the language (qtbase_ja from Qt's translations folder) so that the folder chooser and the
// edit boxes' menus speak it too. A translation that cannot be loaded is skipped: the window
// then shows its Japanese texts, or Qt its English ones. Needs a QCoreApplication.
class WindowTranslations {
 public:
  explicit WindowTranslations(WindowLanguage language);
  ~WindowTranslations();
  WindowTranslations(const WindowTranslations&) = delete;
  WindowTranslations& operator=(const WindowTranslations&) = delete;

  // Whether the window's own texts, and Qt's texts, were loaded for the language.
  bool windowTextsLoaded() const { return windowTextsLoaded_; }
  bool qtTextsLoaded() const { return qtTextsLoaded_; }

 private:
  std::vector<std::unique_ptr<QTranslator>> installed_;
  bool windowTextsLoaded_ = false;
  bool qtTextsLoaded_ = false;
};

}  // namespace tilora
