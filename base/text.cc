// Byte-level text helpers.

#include "base/text.h"

#include <cstddef>
#include <cstdint>

namespace tilora {
namespace {

// Changes only 'A' to 'Z', whatever the C locale; bytes of 0x80 and up pass through, so UTF-8
// sequences stay intact.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    std::uint32_t point;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // Leads 0xC0 and 0xC1 are refused because they could only encode points below 0x80. From
      // 0xC2 the smallest result is 0x80, so two-byte forms need no range check below.
      length = 2, point = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, point = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, point = c & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes would be
    // read.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      point = (point << 6) | (next & 0x3Fu);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0), surrogates, and points past the last one (F4
    // 90 80 80 decodes to 0x110000).
    if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

// The result views the caller's bytes; text of spaces alone gives an empty view.
std::string_view TrimAsciiSpace(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace tilora
