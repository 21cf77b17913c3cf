// Byte-level text helpers shared by every layer: the UTF-8 check, blank trimming, ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace tilora {

// True when |bytes| are well-formed UTF-8 throughout: shortest forms only, no surrogates, nothing
// past U+10FFFF. The empty text is valid.
bool IsValidUtf8(std::string_view bytes);

// |text| without the ASCII white space (space, tab, CR, LF, vertical tab, form feed) at either
// end; a view into |text|, empty when it holds nothing else.
std::string_view TrimAsciiSpace(std::string_view text);

// |text| with the letters A-Z made lower case; every other byte, UTF-8 included, as it is.
std::string AsciiLowerCase(std::string_view text);

// True when |a| and |b| are equal with the letters A-Z and a-z compared case-insensitively.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tilora
