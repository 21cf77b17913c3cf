// A small recursive-descent JSON reader.

#include "desktop/json.h"

#include <cstdlib>
#include <string_view>

namespace tilora {
namespace {

// Reads a text in one pass into a tree of JsonValue and answers lookups in that tree. ParseJson
// drives a JsonReader whose methods share one read position: ReadValue looks at the next character
// and hands over to the method for that kind, and arrays and objects call back into it one level
// deeper. A false from a nested read is passed straight up, so a half-filled tree does not leave
// ParseJson. The depth limit bounds this recursion, and with it the stack that nested input can
// use.
constexpr int kMaxDepth = 64;

// Keeps a reference to the text, not a copy, so the text must outlive the reader. The values to
// fill must be fresh, since defaults such as kNull and false are relied on rather than written.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  bool ReadDocument(JsonValue* value) {
    if (!ReadValue(value, 0)) return false;
    // White space is skipped before the end check, so "1 " passes and "1 2" does not.
    SkipSpace();
    return position_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n' ||
                                        text_[position_] == '\r' || text_[position_] == '\t')) {
      ++position_;
    }
  }
  // Moves on only after a full match; otherwise the position stays, so callers can try one word
  // after another. compare clips at the end of the text, so a word cut short simply differs.
  bool Consume(const char* word) {
    const std::string expected(word);
    if (text_.compare(position_, expected.size(), expected) != 0) return false;
    position_ += expected.size();
    return true;
  }

  bool ReadValue(JsonValue* value, int depth) {
    // Depths 0 to 63 pass: 64 nested arrays are read if the innermost is empty, but an element in
    // it would be at depth 64 and is refused.
    if (depth >= kMaxDepth) return false;
    SkipSpace();
    if (position_ >= text_.size()) return false;
    const char first = text_[position_];
    if (first == '{') return ReadObject(value, depth);
    if (first == '[') return ReadArray(value, depth);
    if (first == '"') {
      value->type = JsonValue::Type::kString;
      return ReadString(&value->text);
    }
    if (Consume("true")) {
      value->type = JsonValue::Type::kBool;
      value->boolean = true;
      return true;
    }
    if (Consume("false")) {
      value->type = JsonValue::Type::kBool;
      return true;
    }
    // Nothing to store: a fresh JsonValue already has type kNull.
    if (Consume("null")) return true;
    return ReadNumber(value);
  }

  // Gathers the run of characters a number may use and lets strtod judge it. "1.5e3" gives 1500;
  // "1-2" is gathered whole, but strtod stops after the 1 and the end check fails.
  bool ReadNumber(JsonValue* value) {
    const std::size_t start = position_;
    while (position_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[position_]) != std::string_view::npos) {
      ++position_;
    }
    // Reached with nothing gathered when no value starts here, as at the bracket after the comma
    // in "[1,]".
    if (position_ == start) return false;
    const std::string number = text_.substr(start, position_ - start);
    char* end = nullptr;
    value->number = std::strtod(number.c_str(), &end);
    value->type = JsonValue::Type::kNumber;
    return end == number.c_str() + number.size();
  }

  // The range of the value decides the length, one to four bytes. 0xE9 takes two: 0xC0 | 3 is C3
  // and 0x80 | 0x29 is A9.
  static void AppendUtf8(std::string* text, unsigned value) {
    if (value < 0x80) {
      *text += static_cast<char>(value);
    } else if (value < 0x800) {
      *text += static_cast<char>(0xC0 | (value >> 6));
      *text += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      *text += static_cast<char>(0xE0 | (value >> 12));
      *text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      *text += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      *text += static_cast<char>(0xF0 | (value >> 18));
      *text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      *text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      *text += static_cast<char>(0x80 | (value & 0x3F));
    }
  }

  bool ReadHex4(unsigned* value) {
    // Checked once up front, so the loop can read four characters without testing for the end.
    if (position_ + 4 > text_.size()) return false;
    *value = 0;
    for (int index = 0; index < 4; ++index) {
      const char digit = text_[position_++];
      *value <<= 4;
      if (digit >= '0' && digit <= '9') {
        *value |= digit - '0';
      } else if (digit >= 'a' && digit <= 'f') {
        *value |= digit - 'a' + 10;
      } else if (digit >= 'A' && digit <= 'F') {
        *value |= digit - 'A' + 10;
      } else {
        return false;
      }
    }
    return true;
  }

  // The position must be on the opening quote; both callers have looked at it before.
  bool ReadString(std::string* text) {
    ++position_;  // the opening quote
    while (position_ < text_.size()) {
      const char character = text_[position_++];
      if (character == '"') return true;
      if (character != '\\') {
        *text += character;
        continue;
      }
      if (position_ >= text_.size()) return false;
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          *text += escape;
          break;
        case 'b':
          *text += '\b';
          break;
        case 'f':
          *text += '\f';
          break;
        case 'n':
          *text += '\n';
          break;
        case 'r':
          *text += '\r';
          break;
        case 't':
          *text += '\t';
          break;
        case 'u': {
          unsigned value = 0;
          if (!ReadHex4(&value)) return false;
          if (value >= 0xD800 && value < 0xDC00 && Consume("\\u")) {
            unsigned low = 0;
            if (!ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(text, value);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool ReadArray(JsonValue* value, int depth) {
    value->type = JsonValue::Type::kArray;
    ++position_;
    SkipSpace();
    if (Consume("]")) return true;
    while (true) {
      JsonValue item;
      if (!ReadValue(&item, depth + 1)) return false;
      value->items.push_back(std::move(item));
      SkipSpace();
      if (Consume("]")) return true;
      if (!Consume(",")) return false;
    }
  }

  bool ReadObject(JsonValue* value, int depth) {
    value->type = JsonValue::Type::kObject;
    ++position_;
    SkipSpace();
    if (Consume("}")) return true;
    while (true) {
      SkipSpace();
      std::string key;
      // A key must follow a comma too, so {"a":1,} fails here at the brace.
      if (position_ >= text_.size() || text_[position_] != '"' || !ReadString(&key)) return false;
      SkipSpace();
      if (!Consume(":")) return false;
      JsonValue member;
      if (!ReadValue(&member, depth + 1)) return false;
      // Repeated keys are all kept; Find returns the first of them.
      value->members.emplace_back(std::move(key), std::move(member));
      SkipSpace();
      if (Consume("}")) return true;
      if (!Consume(",")) return false;
    }
  }

  const std::string& text_;
  std::size_t position_ = 0;
};

}  // namespace

// The pointer leads into this value's own members, so it is valid only while they are neither
// changed nor destroyed.
const JsonValue* JsonValue::Find(const std::string& key) const {
  if (type != Type::kObject) return nullptr;
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

// A member of another type counts as absent: "5" in quotes or null gives the fallback, without
// conversion.
double JsonValue::NumberOr(const std::string& key, double fallback) const {
  const JsonValue* value = Find(key);
  return value != nullptr && value->type == Type::kNumber ? value->number : fallback;
}

std::string JsonValue::TextOr(const std::string& key) const {
  const JsonValue* value = Find(key);
  return value != nullptr && value->type == Type::kString ? value->text : std::string();
}

bool JsonValue::BoolOr(const std::string& key) const {
  const JsonValue* value = Find(key);
  return value != nullptr && value->type == Type::kBool && value->boolean;
}

std::optional<JsonValue> ParseJson(const std::string& text) {
  JsonValue value;
  JsonReader reader(text);
  if (!reader.ReadDocument(&value)) return std::nullopt;
  return value;
}

}  // namespace tilora
