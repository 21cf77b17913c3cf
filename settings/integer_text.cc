/*
 * Two readers that walk the text once and part ways on oversized numbers: the first lets the value
 * wrap, the second pins it.
 */
#include "settings/integer_text.h"

#include <algorithm>

namespace tilora {

std::optional<std::uint32_t> ParseIntegerText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A second sign or a blank after the sign ends up here, so "--5" and " - 5" give nothing, not 0.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  std::uint32_t value = 0;  // unsigned arithmetic wraps modulo 2^32
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  constexpr std::int64_t kSaturated = std::int64_t{1} << 62;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Testing before multiplying keeps the signed arithmetic from overflowing: below kSaturated /
    // 10, ten times the value plus 9 stays under 2^62. Later digits are still checked, so a letter
    // after a huge number gives nothing.
    value = value >= kSaturated / 10 ? kSaturated : value * 10 + (c - '0');
  }
  value = std::min(value, kSaturated);
  return negative ? -value : value;
}

}  // namespace tilora
