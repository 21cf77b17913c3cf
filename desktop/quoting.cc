// Quoting for the desktop tools.

#include "desktop/quoting.h"

#include <cstdint>
#include <cstdio>

namespace tilora {
namespace {

// Indexed by a four-bit value, 0 to 15. Writing uses upper case only, while HexValue reads both
// cases.
const char kHex[] = "0123456789ABCDEF";

// Returns 0 to 15, or -1 for anything that is no hex digit, so callers test for a negative value
// before they combine two digits. 'f' gives 'f' - 'a' + 10 = 15.
int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string UnicodeEscape(unsigned value) {
  // The backslash, the 'u', four digits and the terminator take 7 bytes. That holds for values up
  // to 0xFFFF; AppendEscaped passes a single byte.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", value);
  return buffer;
}

// Appends |character| to |quoted|, escaped with a backslash where a quoted GVariant or JavaScript
// string needs it: the backslash, both quotes, line ends, tabs and other control characters.
void AppendEscaped(char character, std::string* quoted) {
  // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
  // the "< 0x20" test below; the unsigned copy keeps them out of the escapes.
  const unsigned char byte = static_cast<unsigned char>(character);
  switch (character) {
    case '\\':
      *quoted += "\\\\";
      break;
    case '\'':
      *quoted += "\\'";
      break;
    case '"':
      *quoted += "\\\"";
      break;
    case '\n':
      *quoted += "\\n";
      break;
    case '\r':
      *quoted += "\\r";
      break;
    case '\t':
      *quoted += "\\t";
      break;
    default:
      if (byte < 0x20 || byte == 0x7F) {
        *quoted += UnicodeEscape(byte);
      } else {
        *quoted += character;
      }
  }
}

}  // namespace

std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  // Works byte by byte, not character by character, so a three-byte UTF-8 character becomes three
  // escapes. The unsigned type also keeps the shift and mask below within the 16 digits.
  for (const unsigned char byte : path) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      uri += static_cast<char>(byte);
    } else {
      uri += '%';
      // The upper four bits give the first digit and the lower four the second: 0xE5 becomes
      // "%E5".
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

std::optional<std::string> PathFromFileUri(const std::string& uri) {
  std::string rest;
  if (uri.rfind("file:///", 0) == 0) {
    rest = uri.substr(7);
  } else if (uri.rfind("file://localhost/", 0) == 0) {
    rest = uri.substr(16);
  } else {
    return std::nullopt;
  }
  std::string path;
  for (std::size_t index = 0; index < rest.size(); ++index) {
    if (rest[index] != '%') {
      path += rest[index];
      continue;
    }
    if (index + 2 >= rest.size()) return std::nullopt;
    const int high = HexValue(rest[index + 1]);
    const int low = HexValue(rest[index + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own increment then steps over the '%'.
    index += 2;
  }
  return path;
}

std::string GVariantString(const std::string& text) {
  std::string quoted = "'";
  for (const char character : text) {
    AppendEscaped(character, &quoted);
  }
  return quoted + "'";
}

// Works like GVariantString except for the outer quotes and the two line separators, which take
// three bytes each in UTF-8 (E2 80 A8 and E2 80 A9) and so must be matched before AppendEscaped
// sees the single bytes.
std::string JavaScriptString(const std::string& text) {
  std::string quoted = "\"";
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char character = text[index];
    const unsigned char byte = static_cast<unsigned char>(character);
    // U+2028 and U+2029 end a line inside older JavaScript string literals.
    if (byte == 0xE2 && index + 2 < text.size() && text[index + 1] == '\x80' &&
        (text[index + 2] == '\xA8' || text[index + 2] == '\xA9')) {
      quoted += text[index + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // The two remaining bytes of the separator are already covered by the escape and must not be
      // copied after it.
      index += 2;
      continue;
    }
    AppendEscaped(character, &quoted);
  }
  return quoted + "\"";
}

std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  for (const char character : text) {
    if (character == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote is added and a new quoted part opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

std::string SwayArgument(const std::string& text) {
  std::string quoted = "\"";
  for (const char character : text) {
    const unsigned char byte = static_cast<unsigned char>(character);
    // Bytes from 0x80 up belong to multi-byte characters; a backslash between them would split a
    // character.
    const bool plain = byte >= 0x80 || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       character == '/' || character == '.' || character == '_' || character == '-';
    if (!plain) quoted += '\\';
    quoted += character;
  }
  return quoted + "\"";
}

// Meant to be asked before SwayArgument, which does not check its text and would just put a
// backslash before a control character.
bool IsSwayPassable(const std::string& text) {
  for (const char character : text) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// SplitSystemdWords undoes exactly these escapes, so a form added here needs its counterpart
// there, or reading an installed unit back gives no command.
std::string SystemdWord(const std::string& text) {
  std::string quoted = "\"";
  for (const char character : text) {
    const unsigned char byte = static_cast<unsigned char>(character);
    switch (character) {
      case '\\':
        quoted += "\\\\";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\'':
        quoted += "\\'";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '%':
        quoted += "%%";
        break;
      case '$':
        quoted += "$$";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          quoted += "\\x";
          // Two digits are written even for small values, as the reader takes exactly two: 0x01
          // becomes \x01 and cannot run into a digit that follows.
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 15];
        } else {
          quoted += character;
        }
    }
  }
  return quoted + "\"";
}

// Only '%' is changed. A quote or backslash would go through as it is, so the path must have
// passed IsSystemdProgramPath first, and '$' stays single, unlike in SystemdWord.
std::string SystemdProgramWord(const std::string& path) {
  std::string quoted = "\"";
  for (const char character : path) {
    quoted += character;
    if (character == '%') quoted += '%';
  }
  return quoted + "\"";
}

bool IsSystemdProgramPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (const char character : path) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F || character == '"' || character == '\'' || character == '\\') {
      return false;
    }
  }
  return true;
}

// Each round of the outer loop skips blanks and reads one word; the inner loop moves position past
// every character it takes. An empty or blank line gives an empty list, which is different from
// the nullopt of a malformed one.
std::optional<std::vector<std::string>> SplitSystemdWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t position = 0;
  while (true) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) {
      ++position;
    }
    if (position >= line.size()) return words;
    char quote = 0;
    // A quote counts as an opening one only at the start of a word. Further inside an unquoted
    // word it is an ordinary character.
    if (line[position] == '"' || line[position] == '\'') quote = line[position++];
    std::string word;
    while (true) {
      if (position >= line.size()) {
        if (quote != 0) return std::nullopt;  // an open quote
        break;
      }
      const char character = line[position++];
      if (quote != 0 && character == quote) {
        // A closing quote ends the word; a blank or the end must follow.
        if (position < line.size() && line[position] != ' ' && line[position] != '\t') {
          return std::nullopt;
        }
        break;
      }
      if (quote == 0 && (character == ' ' || character == '\t')) break;
      if (character == '%' || character == '$') {
        // A doubled sign stands for one: "100%%" reads as "100%". A single sign, also at the end
        // of the line, makes the whole line unreadable.
        if (position >= line.size() || line[position] != character) return std::nullopt;
        ++position;
        word += character;
        continue;
      }
      if (character != '\\') {
        word += character;
        continue;
      }
      if (position >= line.size()) return std::nullopt;
      const char escaped = line[position++];
      switch (escaped) {
        case '\\':
        case '"':
        case '\'':
          word += escaped;
          break;
        case 'n':
          word += '\n';
          break;
        case 'r':
          word += '\r';
          break;
        case 't':
          word += '\t';
          break;
        case 'x': {
          // Each digit is read only after its position is checked, so an escape cut off at the end
          // of the line gives -1 and is refused.
          const int high = position < line.size() ? HexValue(line[position]) : -1;
          const int low = position + 1 < line.size() ? HexValue(line[position + 1]) : -1;
          if (high < 0 || low < 0) return std::nullopt;
          word += static_cast<char>(high * 16 + low);
          position += 2;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // Reached for an empty word too, so that "" survives as an argument.
    words.push_back(std::move(word));
  }
}

std::optional<std::vector<std::string>> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from whether word is empty: a pair of quotes with nothing between them starts a
  // word, so '' gives an empty argument, while a run of blanks gives none.
  bool inWord = false;
  char quote = 0;
  for (const char character : command) {
    if (quote != 0) {
      if (character == quote) {
        // Closing a quote does not end the word; only a blank or the end of the command does. That
        // is how a"b c"d becomes ab cd.
        quote = 0;
      } else {
        word += character;
      }
    } else if (character == '\'' || character == '"') {
      quote = character;
      inWord = true;
    } else if (character == ' ' || character == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += character;
      inWord = true;
    }
  }
  if (quote != 0) return std::nullopt;
  // The last word has no blank after it to push it.
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace tilora
