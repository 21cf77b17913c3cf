// Filling the command line's texts into terminal lines by their display width, Japanese included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilora {

// The terminal columns |text| (UTF-8) takes: two for each East Asian Wide or Fullwidth
// character, one for any other character. Bytes that are not UTF-8 count one each.
std::size_t DisplayColumns(std::string_view text);

// |text| filled into lines of at most |width| columns: the first line begins at |firstColumn|
// (what stands before it is the caller's), the others after |indent| spaces. Spaces and line
// breaks in |text| are places to break; one between two Japanese characters, or after a
// Japanese full stop, comma or closing bracket, is dropped rather than shown. Japanese text also
// breaks between characters, by the usual rules: never before 。、 closing brackets, small kana,
// the long vowel mark or a particle following a word, never after an opening bracket, and within
// a word only when nothing else fits. A word longer than a line stands alone on its line.
// Returns the lines joined by "\n" and the indent, without a line end after the last.
std::string FillText(std::string_view text, std::size_t firstColumn, std::size_t indent,
                     std::size_t width);

}  // namespace tilora
