// How a typed or stored integer text reads: blanks, one sign, digits, the rest ignored; and the
// strict reading of a whole number that the checks of a settings file use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tilora {

// Skips leading blanks, takes one optional + or -, then the decimal digits up to the first other
// character, and returns the value modulo 2^32 ("12abc" gives 12, "-5" gives 2^32 - 5).
// Returns nothing when no digit follows (empty text, letters only, a sign alone).
std::optional<std::uint32_t> ParseIntegerText(std::string_view text);

// Reads |text| as one optional + or - and decimal digits, nothing else (no blanks). Values past
// +-2^62 come out as +-2^62, which is outside every range. Returns nothing for any other text.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

}  // namespace tilora
