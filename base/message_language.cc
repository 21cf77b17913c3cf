// The language the user's environment asks messages in.

#include "base/message_language.h"

#include <cstdlib>

namespace tilora {
namespace {

// Whether |locale| is |code| alone or followed by a territory, codeset or modifier.
bool NamesLanguage(std::string_view locale, std::string_view code) {
  // substr clamps to the length of |locale|, so a locale shorter than |code| simply compares
  // unequal. Past the next check |locale| is strictly longer, which keeps the index below in
  // range.
  if (locale.substr(0, code.size()) != code) return false;
  if (locale.size() == code.size()) return true;
  const char next = locale[code.size()];
  // For "ja", "ja_JP" passes on its '_', while "jam_JM" fails because 'm' continues a different
  // language code.
  return next == '_' || next == '.' || next == '@';
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

MessageLanguage ChooseMessageLanguage(const LocaleVariables& variables) {
  std::string_view locale = "C";
  for (const char* value : {variables.lcAll, variables.lcMessages, variables.lang}) {
    if (IsSet(value)) {
      locale = value;
      break;
    }
  }
  const bool plain = NamesLanguage(locale, "C") || NamesLanguage(locale, "POSIX");
  if (!plain && IsSet(variables.language)) {
    std::string_view list = variables.language;
    while (!list.empty()) {
      // For "de:fr:ja_JP:en" the entries "de" and "fr" match neither language and "ja_JP" returns
      // before "en" is looked at. Empty entries match nothing and are skipped. On the last entry
      // |colon| is npos, and substr then takes the whole rest.
      const std::size_t colon = list.find(':');
      const std::string_view entry = list.substr(0, colon);
      if (NamesLanguage(entry, "ja")) return MessageLanguage::kJapanese;
      if (NamesLanguage(entry, "en")) return MessageLanguage::kEnglish;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  return NamesLanguage(locale, "ja") ? MessageLanguage::kJapanese : MessageLanguage::kEnglish;
}

// The getenv pointers are only read during this call; the result is a plain enum value that keeps
// no reference to the environment.
MessageLanguage MessageLanguageFromEnvironment() {
  LocaleVariables variables;
  variables.language = std::getenv("LANGUAGE");
  variables.lcAll = std::getenv("LC_ALL");
  variables.lcMessages = std::getenv("LC_MESSAGES");
  variables.lang = std::getenv("LANG");
  return ChooseMessageLanguage(variables);
}

}  // namespace tilora
