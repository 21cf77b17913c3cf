// A small JSON reader for the replies of compositors (output and monitor lists).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tilora {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;                                        // a string's value, escapes decoded
  std::vector<JsonValue> items;                            // an array's elements
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's members, in order

  // The member |key| of an object, or nullptr (also for a value that is no object).
  const JsonValue* Find(const std::string& key) const;
  // The number of member |key|, or |fallback| when there is none or it is no number.
  double NumberOr(const std::string& key, double fallback) const;
  // The string of member |key|, or "" when there is none or it is no string.
  std::string TextOr(const std::string& key) const;
  // The boolean of member |key|, or false.
  bool BoolOr(const std::string& key) const;
};

// Parses |text| as one JSON value (surrounding white space allowed). Returns nullopt for text
// that is not JSON or nests deeper than 64 levels.
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace tilora
