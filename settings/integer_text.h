// How a typed or stored integer text reads: blanks, one sign, digits, the rest ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tilora {

// Skips leading blanks, takes one optional + or -, then the decimal digits up to the first other
// character, and returns the value modulo 2^32 ("12abc" gives 12, "-5" gives 2^32 - 5).
// Returns nothing when no digit follows (empty text, letters only, a sign alone).
std::optional<std::uint32_t> ParseIntegerText(std::string_view text);

}  // namespace tilora
