// The language the user's environment asks messages in, one rule for both programs.
#pragma once

#include <string_view>

namespace tilora {

// The languages the programs speak.
enum class MessageLanguage {
  kEnglish,   // for every locale that is not Japanese, C and POSIX included
  kJapanese,  // for "ja" locales
};

// The locale variables the choice reads; nullptr stands for an unset variable.
struct LocaleVariables {
  const char* language = nullptr;    // LANGUAGE: a colon-separated list of languages
  const char* lcAll = nullptr;       // LC_ALL
  const char* lcMessages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;        // LANG
};

// Chooses by the C library's rule for message catalogs: the messages locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty ("C" when none is). Unless that locale
// is C or POSIX (with any ".codeset" or "@modifier"), the first entry of LANGUAGE that names
// Japanese or English decides; otherwise, or when none does, the locale itself: Japanese for
// "ja" ("ja", "ja_JP.UTF-8", "ja@..."), English for everything else.
MessageLanguage ChooseMessageLanguage(const LocaleVariables& variables);

// ChooseMessageLanguage for the process's environment as it is now.
MessageLanguage MessageLanguageFromEnvironment();

}  // namespace tilora
