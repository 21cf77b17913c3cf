// Filling the command line's texts into terminal lines by their display width.

#include "cli/text_layout.h"

#include <cstdint>
#include <vector>

namespace tilora {
namespace {

enum class Script {
  kNarrow,       // Latin letters, digits, ASCII punctuation and every other narrow character
  kHiragana,
  kKatakana,
  kIdeograph,    // kanji and any other wide character
  kPunctuation,  // wide punctuation: 、。 brackets, the middle dot, full-width signs
};

struct Glyph {
  std::string_view bytes;
  char32_t code = 0;
  std::size_t columns = 1;
  Script script = Script::kNarrow;
  bool spaceBefore = false;  // whitespace stood before it in the text
};

// How the line may break before a glyph.
enum class Break {
  kNever,
  kInWord,  // only when the word does not fit on a line of its own
  kAfterSpace,
  kBetween,  // between Japanese words, no space shown
};

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

Script ScriptOf(char32_t c) {
  if (!IsWide(c)) return Script::kNarrow;
  if (c >= 0x3041 && c <= 0x309F) return Script::kHiragana;
  if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return Script::kKatakana;
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) ||
      (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
      (c >= 0xFF5B && c <= 0xFF65) || c == 0x30FB) {
    return Script::kPunctuation;
  }
  return Script::kIdeograph;
}

bool Among(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Characters a line may not begin with, and ones it may not end with.
constexpr std::u32string_view kNoLineStart =
    U"、。，．・：；？！ー～）」』】〕］｝〉》ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ々ゝゞヽヾ"
    U").,;:!?%]}";
constexpr std::u32string_view kNoLineEnd = U"（「『【〔［｛〈《([{";
// Wide punctuation after which a space in the text is not shown.
constexpr std::u32string_view kClosingPunctuation = U"、。，．：；？！）」』】〕］｝〉》";

// The character at |at| of |text| and its length in bytes; a byte that does not start a
// well-formed sequence is a character of its own.
char32_t DecodeOne(std::string_view text, std::size_t at, std::size_t* length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  *length = lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (*length == 1) return lead;
  char32_t code = lead & (0x7F >> *length);
  for (std::size_t i = 1; i < *length; ++i) {
    const auto next = at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    if ((next & 0xC0) != 0x80) {
      *length = 1;
      return lead;
    }
    code = (code << 6) | (next & 0x3F);
  }
  return code;
}

// Decodes |text| into glyphs, whitespace folded into the glyph after it.
std::vector<Glyph> Decode(std::string_view text) {
  std::vector<Glyph> glyphs;
  bool space = false;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\n' || text[at] == '\t') {
      space = true;
      ++at;
      continue;
    }
    std::size_t length = 1;
    Glyph glyph;
    glyph.code = DecodeOne(text, at, &length);
    glyph.bytes = text.substr(at, length);
    glyph.script = length == 1 ? Script::kNarrow : ScriptOf(glyph.code);
    glyph.columns = glyph.script == Script::kNarrow ? 1 : 2;
    glyph.spaceBefore = space && !glyphs.empty();
    glyphs.push_back(glyph);
    space = false;
    at += length;
  }
  return glyphs;
}

// The break before |b|, which follows |a|.
Break BreakBetween(const Glyph& a, const Glyph& b) {
  const bool japanese = a.script != Script::kNarrow || b.script != Script::kNarrow;
  const bool spaceShown = b.spaceBefore && !(a.script != Script::kNarrow &&
                                             b.script != Script::kNarrow) &&
                          !Among(a.code, kClosingPunctuation);
  if (spaceShown) return Break::kAfterSpace;
  if (!japanese && !b.spaceBefore) return Break::kNever;
  if (Among(b.code, kNoLineStart) || Among(a.code, kNoLineEnd)) return Break::kNever;
  if (b.script == Script::kHiragana) {
    // A particle or ending belongs to the word before it.
    if (a.script == Script::kHiragana) return Break::kInWord;
    return a.script == Script::kPunctuation ? Break::kBetween : Break::kNever;
  }
  if (a.script == b.script && a.script != Script::kPunctuation) return Break::kInWord;
  return Break::kBetween;
}

std::size_t ColumnsOf(const std::vector<Glyph>& glyphs, std::size_t from, std::size_t to) {
  std::size_t columns = 0;
  for (std::size_t i = from; i < to; ++i) columns += glyphs[i].columns;
  return columns;
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
  std::size_t columns = 0;
  std::size_t length = 1;
  for (std::size_t at = 0; at < text.size(); at += length) {
    const char32_t code = DecodeOne(text, at, &length);
    columns += length > 1 && IsWide(code) ? 2 : 1;
  }
  return columns;
}

std::string FillText(std::string_view text, std::size_t firstColumn, std::size_t indent,
                     std::size_t width) {
  const std::vector<Glyph> glyphs = Decode(text);
  std::vector<Break> breaks(glyphs.size(), Break::kNever);
  for (std::size_t i = 1; i < glyphs.size(); ++i) breaks[i] = BreakBetween(glyphs[i - 1], glyphs[i]);

  std::string out;
  std::size_t column = firstColumn;
  bool lineEmpty = true;
  auto newLine = [&] {
    out += '\n';
    out.append(indent, ' ');
    column = indent;
    lineEmpty = true;
  };
  auto put = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) out += glyphs[i].bytes;
    column += ColumnsOf(glyphs, from, to);
    lineEmpty = false;
  };
  std::size_t at = 0;
  while (at < glyphs.size()) {
    // The word from |at|: up to the next break between words.
    std::size_t end = at + 1;
    while (end < glyphs.size() &&
           (breaks[end] == Break::kNever || breaks[end] == Break::kInWord)) {
      ++end;
    }
    const bool space = at > 0 && breaks[at] == Break::kAfterSpace;
    const std::size_t wordColumns = ColumnsOf(glyphs, at, end);
    if (!lineEmpty && column + (space ? 1 : 0) + wordColumns > width) newLine();
    if (!lineEmpty && space) {
      out += ' ';
      ++column;
    }
    if (column + wordColumns <= width) {
      put(at, end);
      at = end;
      continue;
    }
    // Too long for a line of its own: break it within, where the rules allow, as late as fits.
    std::size_t from = at;
    while (from < end) {
      std::size_t fits = from;
      for (std::size_t i = from + 1; i <= end; ++i) {
        if (column + ColumnsOf(glyphs, from, i) > width) break;
        if (i == end || breaks[i] == Break::kInWord) fits = i;
      }
      if (fits == from) {
        // Nothing fits where the rules allow: the piece up to the next allowed break.
        fits = from + 1;
        while (fits < end && breaks[fits] != Break::kInWord) ++fits;
      }
      put(from, fits);
      from = fits;
      if (from < end) newLine();
    }
    at = end;
  }
  return out;
}

}  // namespace tilora
