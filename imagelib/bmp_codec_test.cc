/*
 * Checks a BMP decoder and encoder against files assembled byte by byte in memory. A test fills in
 * a BmpRecipe, MakeBmp lays it out as a file, DecodeOk reads it, and ExpectColours compares the
 * picture with a formula that also produced the stored pixels. Picture coordinates count y from
 * the bottom, so top-down cases convert between stored row and y when packing. Other tests cut
 * files short, break header fields, change random bytes or compare with reference PNGs; the corpus
 * tests are skipped when the corpus is not found. A rule that runs through them is that DecodeBmp
 * succeeds exactly when ReadBmpHeader does.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

#include "testsupport/codec_pictures.h"
#include "testsupport/corpus.h"

namespace tilora::codec {
namespace {

// A BMP file to build in a test. Fields past the end of a short header are not written.
struct BmpRecipe {
  // Selects the layout in MakeBmp: 12 means 16-bit sizes and 3-byte palette entries, 40 puts the
  // masks after the header, and longer headers hold the masks inside.
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  // Negative for a top-down file, whose first stored row is the top one. The body has to be packed
  // in that order by the test itself.
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  // Written as given and not derived from palette.size(), so a test can leave it 0 or make the two
  // disagree.
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks;    // red, green, blue[, alpha]: after a 40-byte header,
                                       // inside a longer one
  std::vector<std::uint32_t> palette;  // 0xRRGGBB; 3 bytes each in a 12-byte header
  // Appended unchanged. Its length is not checked against width, height and bits, which is what
  // lets tests supply short bodies and run-length streams.
  Bytes body;
};

// Lays out the 14-byte file header, information header, masks, palette and body in that order.
// With a 40-byte header, three masks and no palette the body starts at 14 + 40 + 12 = 66; with 256
// palette entries and no masks it starts at 14 + 40 + 1024 = 1078.
Bytes MakeBmp(const BmpRecipe& recipe) {
  const bool core = recipe.headerSize == 12;
  const std::size_t maskBytes = recipe.headerSize == 40 ? recipe.masks.size() * 4 : 0;
  const std::size_t entryBytes = core ? 3 : 4;
  const std::size_t offset =
      14 + recipe.headerSize + maskBytes + recipe.palette.size() * entryBytes;
  // Zero filling matters: header fields that are not set below, and the fourth byte of each 4-byte
  // palette entry, stay 0.
  Bytes file(offset, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32Le(&file, 2, static_cast<std::uint32_t>(offset + recipe.body.size()));
  Put32Le(&file, 10, static_cast<std::uint32_t>(offset));
  Put32Le(&file, 14, recipe.headerSize);
  if (core) {
    // The 12-byte header has its own field positions, with width and height in 16 bits each, and
    // no place for compression, colour count or masks. Those recipe fields are ignored here.
    Put16Le(&file, 18, static_cast<std::uint32_t>(recipe.width));
    Put16Le(&file, 20, static_cast<std::uint32_t>(recipe.height));
    Put16Le(&file, 22, recipe.planes);
    Put16Le(&file, 24, recipe.bits);
  } else {
    // Here at counts from the start of the information header, hence the 14 added. A field that
    // would cross the header's end is dropped instead of overwriting the palette: with a 16-byte
    // header, width at 4 and height at 8 are written, while compression at 16 is not.
    auto field = [&](std::size_t at, std::uint32_t value) {
      if (at + 4 <= recipe.headerSize) Put32Le(&file, 14 + at, value);
    };
    field(4, static_cast<std::uint32_t>(recipe.width));
    field(8, static_cast<std::uint32_t>(recipe.height));
    // These two need no length check for the headers built here: they end at byte 30, which is 14
    // + 16, the end of the shortest header that takes this branch.
    Put16Le(&file, 26, recipe.planes);
    Put16Le(&file, 28, recipe.bits);
    field(16, recipe.compression);
    field(20, static_cast<std::uint32_t>(recipe.body.size()));
    field(32, recipe.colorsUsed);
    for (std::size_t i = 0; i < recipe.masks.size(); ++i) {
      if (recipe.headerSize == 40) {
        // Byte 54 is the end of a 40-byte header; maskBytes has already reserved this room in
        // front of the palette.
        Put32Le(&file, 54 + 4 * i, recipe.masks[i]);
      } else {
        // Masks inside the header start at its byte 40, so a 52-byte header has room for exactly
        // three, at 40, 44 and 48.
        field(40 + 4 * i, recipe.masks[i]);
      }
    }
  }
  std::size_t at = 14 + recipe.headerSize + maskBytes;
  // Entries go out low byte first, so 0xRRGGBB is stored as blue, green, red. The step is 3 or 4
  // bytes, matching the size used to compute the body offset.
  for (std::uint32_t colour : recipe.palette) {
    file[at] = static_cast<std::uint8_t>(colour);
    file[at + 1] = static_cast<std::uint8_t>(colour >> 8);
    file[at + 2] = static_cast<std::uint8_t>(colour >> 16);
    at += entryBytes;
  }
  file.insert(file.end(), recipe.body.begin(), recipe.body.end());
  return file;
}

// Stored rows of |bits|-bit pixels, value(x, storedRow) each, padded to 4 bytes. Every bit that
// is no pixel's (row padding, the spare bits of the last byte) is garbage.
Bytes PackRows(int width, int height, int bits,
               const std::function<std::uint32_t(int, int)>& value) {
  // Rounds the row's bits up to whole 32-bit words: 5 pixels at 1 bit take (5 + 31) / 32 * 4 = 4
  // bytes, and at 24 bits (120 + 31) / 32 * 4 = 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  // A non-zero filler makes a decoder that takes padding for pixels produce a visible difference,
  // which zeros could hide.
  Bytes rows(stride * height, 0xA5);
  for (int row = 0; row < height; ++row) {
    std::uint8_t* p = rows.data() + row * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, row);
      if (bits < 8) {
        const int bit = x * bits;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 1 starts at bit
        // 4 and gets shift 8 - 4 - 4 = 0, the low half.
        const int shift = 8 - bits - bit % 8;
        const unsigned mask = ((1u << bits) - 1) << shift;
        // Replaces this pixel's bits alone and keeps its neighbours and the filler. The value is
        // not masked, so value() must return something that fits in the given number of bits.
        p[bit / 8] = static_cast<std::uint8_t>((p[bit / 8] & ~mask) | (v << shift));
      } else {
        // Writes the low byte first, so a 24-bit 0xRRGGBB value is stored as blue, green, red.
        for (int b = 0; b < bits / 8; ++b)
          p[x * bits / 8 + b] = static_cast<std::uint8_t>(v >> 8 * b);
      }
    }
  }
  return rows;
}

// Colour of pixel (x, y) of a decoded image of any depth; y counts rows from the bottom.
Rgb StoredColourAt(const PixelBuffer& image, int x, int y) {
  const int bits = image.header.bitCount;
  // The row is found through RowStride, so padding at the end of rows is stepped over. There is no
  // bounds check: x and y must lie inside the image.
  const std::uint8_t* p =
      image.pixels.data() + y * RowStride(image.header.width, bits) + x * (bits / 8);
  // At 8 bits the pixel byte is an index, and p moves on to its 4-byte palette entry. Entries and
  // direct pixels both hold blue, green, red in their first bytes, so one return serves all
  // depths. The palette must be long enough for the index.
  if (bits == 8) p = image.palette.data() + *p * 4;
  return {p[2], p[1], p[0]};
}

// Decodes |file| expecting success and a width x height image.
PixelBuffer DecodeOk(const Bytes& file, int width, int height) {
  PixelBuffer image;
  BitmapInfoHeader header;
  // Reading the header alone is expected to work too, so each test that decodes through here also
  // covers ReadBmpHeader.
  EXPECT_TRUE(ReadBmpHeader(file, &header));
  Status status = DecodeBmp(file, &image);
  // These are EXPECT checks because a function that returns a value cannot use ASSERT. After a
  // failure the caller still receives the image and continues with it.
  EXPECT_TRUE(status.ok()) << status.DebugString();
  EXPECT_EQ(image.header.width, width);
  EXPECT_EQ(image.header.height, height);
  EXPECT_EQ(image.pixels.size(), RowStride(width, image.header.bitCount) * height);
  return image;
}

// Expects every pixel of |image| to be expected(x, y), y from the bottom; reports the first few
// that differ.
void ExpectColours(const PixelBuffer& image, const std::function<Rgb(int, int)>& expected,
                   const std::string& what) {
  // Both loops test this counter, so a wholly wrong picture gives five messages and not one for
  // each pixel.
  int failures = 0;
  // The bounds come from the image itself, so an empty image passes without any comparison. The
  // size has to be checked separately, as DecodeOk does.
  for (int y = 0; y < image.header.height && failures < 5; ++y) {
    for (int x = 0; x < image.header.width && failures < 5; ++x) {
      const Rgb got = StoredColourAt(image, x, y), want = expected(x, y);
      if (got != want) {
        ADD_FAILURE() << what << ": pixel x " << x << " y " << y << " is " << Show(got)
                      << ", expected " << Show(want);
        ++failures;
      }
    }
  }
}

// A palette whose entry i is a colour that tells i apart and is never the fill colour.
std::vector<std::uint32_t> PositionPalette(int entries) {
  // Entry i has red i, green 255 - i and blue 0x40, so entry 3 is 0x03FC40. PaletteColour must
  // follow the same formula, since tests write the one and expect the other.
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(static_cast<std::uint32_t>((i << 16) | ((255 - i) << 8) | 0x40));
  }
  return palette;
}

// The colour of PositionPalette's entry index, in the form the comparisons use: index 2 gives red
// 2, green 253, blue 64.
Rgb PaletteColour(int index) { return {index, 255 - index, 0x40}; }

// Channel value v of |width| bits widened to 8 bits by bit replication.
int Widen(int v, int width) {
  // The top bits are repeated in the freed low bits, so 0 stays 0 and the largest value becomes
  // 255: 5-bit 31 gives 248 | 7 = 255, and 15 gives 120 | 3 = 123.
  switch (width) {
    case 4:
      return v << 4 | v;
    case 5:
      return v << 3 | v >> 2;
    case 6:
      return v << 2 | v >> 4;
    case 8:
      return v;
  }
  // A width without a rule gives a value that no 8-bit channel can have, so the comparison fails
  // instead of passing by chance.
  return -1;
}

// Runs one small picture through the palette depths and header lengths. Whatever the stored depth,
// the result is expected at 8 bits with a palette of 2^bits entries.
TEST(BmpCodecTest, DecodesPaletteDepthsWithPositionIndices) {
  // 5 x 3: rows are padded, and at 1, 2 and 4 bits the last byte has spare bits.
  struct Case {
    const char* name;
    std::uint32_t headerSize;
    int bits;
    bool topDown;
  } cases[] = {
      {"1 bit", 40, 1, false},
      {"2 bits", 40, 2, false},
      {"4 bits", 40, 4, false},
      {"8 bits", 40, 8, false},
      {"8 bits top-down", 40, 8, true},
      {"4 bits top-down", 40, 4, true},
      {"OS/2 1.x 8 bits", 12, 8, false},
      {"OS/2 1.x 1 bit", 12, 1, false},
      {"OS/2 2.x 16-byte header", 16, 4, false},
      {"OS/2 2.x 64-byte header", 64, 8, false},
      {"V4 header", 108, 8, false},
      {"V5 header", 124, 4, true},
  };
  const int width = 5, height = 3;
  for (const Case& c : cases) {
    const int entries = 1 << c.bits;
    // Neighbouring pixels and neighbouring rows get different indices, which exposes shifted
    // pixels. At 4 and 8 bits the bottom row starts with 0 and the top row with 6, so a flipped
    // picture shows as well.
    auto index = [&](int x, int y) { return (x + 3 * y) % entries; };
    BmpRecipe recipe;
    recipe.headerSize = c.headerSize;
    recipe.width = width;
    recipe.height = c.topDown ? -height : height;
    recipe.bits = static_cast<std::uint16_t>(c.bits);
    recipe.palette = PositionPalette(entries);
    // PackRows counts rows as stored, index() counts them from the bottom. For a top-down file
    // stored row 0 is y = 2.
    recipe.body = PackRows(width, height, c.bits, [&](int x, int stored) {
      return index(x, c.topDown ? height - 1 - stored : stored);
    });
    const PixelBuffer image = DecodeOk(MakeBmp(recipe), width, height);
    ASSERT_EQ(image.header.bitCount, 8) << c.name;
    // Has to hold before ExpectColours runs, because StoredColourAt looks up palette entries
    // without checking the index. ASSERT therefore ends the test here.
    ASSERT_EQ(image.palette.size(), static_cast<std::size_t>(entries) * 4) << c.name;
    ExpectColours(
        image, [&](int x, int y) { return PaletteColour(index(x, y)); }, c.name);
  }
}

// Builds pixels from separately computed channels and expects each one back widened to 8 bits. The
// cases vary channel order, channel width, row order and where the masks are stored.
TEST(BmpCodecTest, DecodesDirectColourDepthsAndMasks) {
  struct Case {
    const char* name;
    std::uint32_t headerSize;
    int bits;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;  // written to the file; empty: the default masks
    // Together with shifts this restates the masks in a form the test can compute with: 0x07E0 is
    // a width of 6 at shift 5. Keep them in step when a case changes.
    std::array<int, 3> widths;         // red, green, blue channel widths
    std::array<int, 3> shifts;
    std::uint32_t spare;  // bits of no channel, set in every pixel
    bool topDown;
  } cases[] = {
      // clang-format off
      {"16 bits default 5-5-5", 40, 16, 0, {}, {5, 5, 5}, {10, 5, 0}, 0x8000, false},
      {"16 bits 5-6-5 fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, {5, 6, 5}, {11, 5, 0}, 0,
       false},
      {"16 bits 4-4-4 alpha fields", 40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, {4, 4, 4},
       {8, 4, 0}, 0xF000, true},
      {"16 bits 5-6-5 in a V5 header", 124, 16, 3, {0xF800, 0x07E0, 0x001F}, {5, 6, 5},
       {11, 5, 0}, 0, false},
      {"24 bits", 40, 24, 0, {}, {8, 8, 8}, {16, 8, 0}, 0, false},
      {"24 bits top-down", 40, 24, 0, {}, {8, 8, 8}, {16, 8, 0}, 0, true},
      {"24 bits OS/2 1.x", 12, 24, 0, {}, {8, 8, 8}, {16, 8, 0}, 0, false},
      {"32 bits default", 40, 32, 0, {}, {8, 8, 8}, {16, 8, 0}, 0xEE000000, false},
      {"32 bits R-G-B-X fields", 40, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, {8, 8, 8},
       {24, 16, 8}, 0x77, true},
      {"32 bits fields in a 52-byte header", 52, 32, 3, {0x0000FF00, 0x000000FF, 0x00FF0000},
       {8, 8, 8}, {8, 0, 16}, 0, false},
      // clang-format on
  };
  const int width = 5, height = 3;
  for (const Case& c : cases) {
    // Gives the three channels different patterns, so swapped channels are noticed, and reduces
    // them to the channel's width. For pixel (1, 0) the values are 5, 1 and 4; times 37 and modulo
    // 32 they become 25, 5 and 20 in a 5-5-5 layout.
    auto channel = [&](int i, int x, int y) {
      const int values[3] = {x * 5 + y, x + y * 7, 3 * x + 11 * y + 1};
      return values[i] * 37 % (1 << c.widths[i]);
    };
    BmpRecipe recipe;
    recipe.headerSize = c.headerSize;
    recipe.width = width;
    recipe.height = c.topDown ? -height : height;
    recipe.bits = static_cast<std::uint16_t>(c.bits);
    recipe.compression = c.compression;
    recipe.masks = c.masks;
    recipe.body = PackRows(width, height, c.bits, [&](int x, int stored) {
      const int y = c.topDown ? height - 1 - stored : stored;
      // Starting from the spare bits puts them into every pixel, so a decoder that mixes them into
      // a colour gives a wrong result.
      std::uint32_t pixel = c.spare;
      for (int i = 0; i < 3; ++i)
        pixel |= static_cast<std::uint32_t>(channel(i, x, y)) << c.shifts[i];
      return pixel;
    });
    const PixelBuffer image = DecodeOk(MakeBmp(recipe), width, height);
    // Files of 16 and 24 bits come out at 24, while 32-bit files keep their depth.
    EXPECT_EQ(image.header.bitCount, c.bits == 32 ? 32 : 24) << c.name;
    ExpectColours(
        image,
        [&](int x, int y) {
          return Rgb{Widen(channel(0, x, y), c.widths[0]), Widen(channel(1, x, y), c.widths[1]),
                     Widen(channel(2, x, y), c.widths[2])};
        },
        c.name);
    if (c.bits == 32) {  // the fourth byte carries nothing: alpha and spare bits are dropped
      for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        ASSERT_EQ(image.pixels[i], 0) << c.name << " byte " << i;
      }
    }
  }
}

// The expected numbers are written out instead of being computed by Widen, which makes this an
// independent check of the rule the other tests rely on. The values cover both ends and both sides
// of the middle: red 16 gives 128 | 4 = 132, green 31 gives 124 | 1 = 125.
TEST(BmpCodecTest, WidensNarrowChannelsByBitReplication) {
  // One row of 16-bit pixels holding chosen red values in a 5-6-5 layout and green in 6 bits.
  struct Case {
    int red5, green6;
    Rgb expected;
  } cases[] = {{0, 0, {0, 0, 0}},       {1, 1, {8, 4, 0}},       {15, 31, {123, 125, 0}},
               {16, 32, {132, 130, 0}}, {30, 62, {247, 251, 0}}, {31, 63, {255, 255, 0}}};
  BmpRecipe recipe;
  recipe.width = static_cast<int>(std::size(cases));
  recipe.height = 1;
  recipe.bits = 16;
  recipe.compression = 3;
  recipe.masks = {0xF800, 0x07E0, 0x001F};
  recipe.body = PackRows(recipe.width, 1, 16, [&](int x, int) {
    // Red goes to the top five bits and green to the six below. Blue stays 0, as in the expected
    // colours.
    return static_cast<std::uint32_t>(cases[x].red5 << 11 | cases[x].green6 << 5);
  });
  const PixelBuffer image = DecodeOk(MakeBmp(recipe), recipe.width, 1);
  for (int x = 0; x < recipe.width; ++x) {
    EXPECT_EQ(StoredColourAt(image, x, 0), cases[x].expected)
        << "red " << cases[x].red5 << " green " << cases[x].green6;
  }
}

// An index without a palette entry is not an error: the decode succeeds and the pixel takes the
// fill colour.
TEST(BmpCodecTest, IndicesPastTheFilePaletteAreFill) {
  // clrUsed 3 at 8 bits: indices 3 and 200 have no colour in the file.
  BmpRecipe recipe;
  recipe.width = 4;
  recipe.height = 1;
  recipe.bits = 8;
  recipe.colorsUsed = 3;
  recipe.palette = PositionPalette(3);
  recipe.body = {0, 2, 3, 200};
  const PixelBuffer image = DecodeOk(MakeBmp(recipe), 4, 1);
  ASSERT_EQ(image.header.bitCount, 8);
  // The decoded palette is full length although the file holds 3 entries, so every possible index
  // byte can be looked up.
  ASSERT_EQ(image.palette.size(), 256u * 4);
  const Rgb expected[] = {PaletteColour(0), PaletteColour(2), kFill, kFill};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(StoredColourAt(image, x, 0), expected[x]) << "x " << x;
}

TEST(BmpCodecTest, PaletteShorterThanDeclaredEndsAtTheBody) {
  // An OS/2 1.x file cannot give clrUsed: the body starts after 3 of the 256 entries.
  BmpRecipe recipe;
  recipe.headerSize = 12;
  recipe.width = 4;
  recipe.height = 1;
  recipe.bits = 8;
  // The body offset becomes 14 + 12 + 9 = 35, which leaves room for three 3-byte entries. That
  // offset is the only sign of how long the palette is, and index 3 in the body is the first one
  // past it.
  recipe.palette = PositionPalette(3);
  recipe.body = {0, 1, 2, 3};
  const PixelBuffer image = DecodeOk(MakeBmp(recipe), 4, 1);
  const Rgb expected[] = {PaletteColour(0), PaletteColour(1), PaletteColour(2), kFill};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(StoredColourAt(image, x, 0), expected[x]) << "x " << x;
}

// A run-length picture: rows from the bottom as strings of palette indices ('.' = not given).
struct RleCase {
  const char* name;
  // Sets the depth as well: ExpectRle builds an 8-bit file for 1 and a 4-bit file otherwise.
  std::uint32_t compression;
  int width;
  // Byte pairs of count and value. A count of 0 introduces a code: 0 ends the line, 1 ends the
  // bitmap, 2 is followed by a move right and up, and 3 or more is the number of literal pixels
  // that follow, padded to an even byte count.
  Bytes stream;
  std::vector<std::string> rows;  // rows[0] is the bottom row
};

// Builds the file around the stream, takes the height from the number of rows, and compares the
// result with the picture drawn in the case.
void ExpectRle(const RleCase& c) {
  const int height = static_cast<int>(c.rows.size());
  BmpRecipe recipe;
  recipe.width = c.width;
  recipe.height = height;
  recipe.bits = c.compression == 1 ? 8 : 4;
  recipe.compression = c.compression;
  // Rows name an index with one hex digit, so 16 entries are enough, for the 8-bit files too.
  recipe.palette = PositionPalette(16);
  recipe.body = c.stream;
  const PixelBuffer image = DecodeOk(MakeBmp(recipe), c.width, height);
  bool complete = true;
  // One missing pixel is enough to change the expected depth of the whole image.
  for (const std::string& row : c.rows) complete = complete && row.find('.') == std::string::npos;
  // Every pixel given: the palette image; some not given: 24 bits with those in the fill colour.
  EXPECT_EQ(image.header.bitCount, complete ? 8 : 24) << c.name;
  ExpectColours(
      image,
      [&](int x, int y) {
        const char index = c.rows[y][x];
        // Digits give 0 to 9 and lower-case letters start at 10, so 'f' is entry 15. Capital
        // letters would give wrong indices.
        return index == '.' ? kFill : PaletteColour(index <= '9' ? index - '0' : index - 'a' + 10);
      },
      c.name);
}

// Covers well-formed streams and ones that run over an edge or stop early. None of them may fail
// the decode: pixels outside the picture are dropped, and pixels never written are filled.
TEST(BmpCodecTest, DecodesRunLengthStreams) {
  // In the delta case, row 1 gets one pixel, which leaves x at 1; the move by 2 and 1 leads to x =
  // 3 in row 2, where the 9 lands, and everything skipped is '.'. In 4-bit runs the two halves of
  // the value byte alternate, so a count of 5 with 0x12 draws 1 2 1 2 1.
  const RleCase cases[] = {
      {"RLE8 runs, odd absolute run, end of line, end of bitmap",
       1,
       6,
       {3, 1, 0, 3, 2, 3, 4, 0xCC, 0, 0,  // row 0: run, absolute of 3 + pad byte, end of line
        6, 5, 0, 1},                      // row 1: run of 6, end of bitmap
       {"111234", "555555"}},
      {"RLE8 run past the right edge is clipped; delta skips",
       1,
       4,
       {9, 7, 0, 0,        // row 0: 4 of 9 visible
        1, 8, 0, 2, 2, 1,  // row 1: one pixel, delta right 2 and up 1
        1, 9, 0, 1},       // row 2, x 3
       {"7777", "8...", "...9"}},
      {"RLE8 absolute run past the edge, writes after it on the row dropped",
       1,
       3,
       {0, 4, 1, 2, 3, 4, 2, 5, 0, 0, 3, 6},
       {"123", "666"}},
      {"RLE8 end of bitmap leaves the rest", 1, 3, {2, 3, 0, 1, 3, 3}, {"33.", "..."}},
      {"RLE8 stream ends without end of bitmap", 1, 3, {3, 2, 0, 0, 1}, {"222", "..."}},
      {"RLE8 absolute run cut short by the end of the data", 1, 4, {0, 4, 5, 6}, {"56..", "...."}},
      {"RLE8 delta cut short", 1, 2, {1, 4, 0, 2, 1}, {"4.", ".."}},
      {"RLE8 delta past the top ends the picture", 1, 2, {2, 1, 0, 2, 0, 9, 2, 2}, {"11", ".."}},
      {"RLE8 end of line past the top", 1, 1, {1, 3, 0, 0, 1, 4, 0, 0, 1, 5}, {"3", "4"}},
      {"RLE4 runs alternate nibbles; absolute runs padded to 16 bits",
       2,
       5,
       {5, 0x12, 0, 0,                     // row 0: 1 2 1 2 1
        0, 3, 0x34, 0x50, 2, 0x66, 0, 1},  // row 1: absolute 3 (2 bytes), run of 2
       {"12121", "34566"}},
      {"RLE4 odd absolute byte count gets a pad byte",
       2,
       6,
       {0, 5, 0xAB, 0xCD, 0xE0, 0xFF, 1, 0xF0, 0, 1},
       {"abcdef"}},
      {"RLE4 run past the right edge", 2, 3, {7, 0x9A, 0, 0, 3, 0x77}, {"9a9", "777"}},
  };
  for (const RleCase& c : cases) ExpectRle(c);
}

TEST(BmpCodecTest, CutShortPaletteBodyKeepsItsRowsAndFillsTheRest) {
  // 3 x 3 at 8 bits (stride 4); the file ends 2 bytes into the second stored row.
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BmpRecipe recipe;
    recipe.width = 3;
    recipe.height = topDown ? -3 : 3;
    recipe.bits = 8;
    recipe.palette = PositionPalette(256);
    // The index tells both column and stored row: stored row 1 holds 11, 12, 13. Index 0 does not
    // occur, so a missing pixel read as zero would be noticed.
    recipe.body = PackRows(3, 3, 8, [](int x, int stored) { return 1 + x + 10 * stored; });
    Bytes file = MakeBmp(recipe);
    // The body is 12 bytes, so 6 remain: the 4 of the first stored row and 2 of the second.
    file.resize(file.size() - 6);  // the last stored row, the second row's last pixel and pad
    const PixelBuffer image = DecodeOk(file, 3, 3);
    // With all pixels present this file would decode to 8 bits. As with incomplete run-length
    // pictures, missing pixels turn the result into a 24-bit image.
    EXPECT_EQ(image.header.bitCount, 24);
    ExpectColours(
        image,
        [&](int x, int y) {
          // What is missing lies at the end of the file, which is the top of a bottom-up picture
          // and the bottom of a top-down one.
          const int stored = topDown ? 2 - y : y;
          const bool given = stored == 0 || (stored == 1 && x < 2);
          return given ? PaletteColour(1 + x + 10 * stored) : kFill;
        },
        "cut-short 8-bit");
  }
}

TEST(BmpCodecTest, CutShortDirectBodyFillsTheRest) {
  // 2 x 2 at 24 bits (stride 8); the file ends inside the second pixel of the top row.
  BmpRecipe recipe;
  recipe.width = 2;
  recipe.height = 2;
  // Each pixel is a multiple of one colour. The largest, four times 0x102030, is 0x4080C0, so no
  // channel carries into the next.
  recipe.body = PackRows(2, 2, 24, [](int x, int y) { return 0x102030u * (1 + x + 2 * y); });
  Bytes file = MakeBmp(recipe);
  file.resize(file.size() - 2 - 2);  // padding and 2 of the 3 bytes of the last pixel
  const PixelBuffer image = DecodeOk(file, 2, 2);
  EXPECT_EQ(image.header.bitCount, 24);
  ExpectColours(
      image,
      [](int x, int y) {
        // One of this pixel's three bytes is still in the file, but a partly given pixel counts as
        // missing and is filled whole.
        if (x == 1 && y == 1) return kFill;
        const std::uint32_t v = 0x102030u * (1 + x + 2 * y);
        return Rgb{static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
                   static_cast<int>(v & 255)};
      },
      "cut-short 24-bit");
}

// Each case departs from a valid file, and both the header reader and the decoder have to refuse
// it.
TEST(BmpCodecTest, RefusesInvalidHeaders) {
  // A valid 2 x 2 file at 8 bits: the headers and palette take 1078 bytes, and the body is two
  // rows of 4 bytes, for 1086 in all.
  auto base = [] {
    BmpRecipe recipe;
    recipe.width = 2;
    recipe.height = 2;
    recipe.bits = 8;
    recipe.palette = PositionPalette(256);
    recipe.body = Bytes(8, 1);
    return recipe;
  };
  // Changes the recipe before the file is built, so offsets and sizes still fit the changed fields
  // and the fault stays confined to the change.
  auto with = [&](const std::function<void(BmpRecipe*)>& change) {
    BmpRecipe recipe = base();
    change(&recipe);
    return MakeBmp(recipe);
  };
  // Overwrites four bytes of the finished file, so one field contradicts the rest. Offset 10 is
  // the body offset, 14 the header size and 46 the colour count. A count of 257 needs 1028 palette
  // bytes, but only 1024 lie in front of the body.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    Bytes file = MakeBmp(base());
    Put32Le(&file, at, value);
    return file;
  };
  const Bytes valid = MakeBmp(base());
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"file header only", Bytes(valid.begin(), valid.begin() + 14)},
      {"information header cut short", Bytes(valid.begin(), valid.begin() + 40)},
      {"OS/2 bitmap array signature",
       [&] {
         Bytes file = MakeBmp(base());
         file[1] = 'A';
         return file;
       }()},
      {"header size 66", with([](BmpRecipe* s) { s->headerSize = 66; })},
      {"header size 8", patched(14, 8)},
      {"header size huge", patched(14, 0xFFFFFFF0)},
      {"2 planes", with([](BmpRecipe* s) { s->planes = 2; })},
      {"0 planes", with([](BmpRecipe* s) { s->planes = 0; })},
      {"3 bits", with([](BmpRecipe* s) { s->bits = 3; })},
      {"0 bits", with([](BmpRecipe* s) { s->bits = 0; })},
      {"64 bits", with([](BmpRecipe* s) { s->bits = 64; })},
      {"RLE8 at 4 bits", with([](BmpRecipe* s) { s->bits = 4, s->compression = 1; })},
      {"RLE4 at 8 bits", with([](BmpRecipe* s) { s->compression = 2; })},
      {"bit fields at 8 bits", with([](BmpRecipe* s) { s->compression = 3; })},
      {"bit fields at 24 bits", with([](BmpRecipe* s) {
         // The three masks are well formed, so the refusal has to come from combining bit fields
         // with this depth.
         s->bits = 24, s->compression = 3, s->masks = {0xFF, 0xFF00, 0xFF0000};
       })},
      {"embedded JPEG", with([](BmpRecipe* s) { s->bits = 0, s->compression = 4; })},
      {"embedded PNG", with([](BmpRecipe* s) { s->bits = 0, s->compression = 5; })},
      {"OS/2 2.x Huffman",
       with([](BmpRecipe* s) { s->headerSize = 64, s->bits = 1, s->compression = 3; })},
      {"OS/2 2.x RLE24",
       with([](BmpRecipe* s) { s->headerSize = 64, s->bits = 24, s->compression = 4; })},
      {"top-down RLE8", with([](BmpRecipe* s) { s->height = -2, s->compression = 1; })},
      {"width 0", with([](BmpRecipe* s) { s->width = 0; })},
      {"negative width", with([](BmpRecipe* s) { s->width = -2; })},
      {"height 0", with([](BmpRecipe* s) { s->height = 0; })},
      {"height INT32_MIN", with([](BmpRecipe* s) { s->height = INT32_MIN; })},
      {"too many pixels", with([](BmpRecipe* s) { s->width = 1 << 15, s->height = 1 << 14; })},
      {"too many pixels top-down",
       with([](BmpRecipe* s) { s->width = 1 << 14, s->height = -(1 << 15); })},
      {"width INT32_MAX", with([](BmpRecipe* s) { s->width = INT32_MAX, s->height = 1; })},
      {"body offset at the end of the file", patched(10, 14 + 40 + 1024 + 8)},
      {"body offset past the end", patched(10, 0xFFFFFFFF)},
      {"body offset inside the headers", patched(10, 20)},
      {"body offset 0", patched(10, 0)},
      {"no room for a palette", patched(10, 14 + 40 + 3)},
      {"clrUsed over 2^bits and past the body", patched(46, 0x12345678)},
      {"clrUsed 257 at 8 bits with 256 entries given", patched(46, 257)},
      {"masks missing after a 40-byte header",
       [&] {
         BmpRecipe recipe = base();
         recipe.bits = 16, recipe.compression = 3, recipe.palette.clear(), recipe.body.clear();
         Bytes file = MakeBmp(recipe);
         Put32Le(&file, 10, 54);
         // Leaves 6 bytes after the 54 bytes of headers, where three masks would need 12.
         file.resize(60);
         return file;
       }()},
      {"mask with a hole", with([](BmpRecipe* s) {
         // Red 0xF801 has bits 11 to 15 and also bit 0, so its bits are not contiguous. Blue is
         // 0x001E to keep the masks from overlapping, which leaves the hole as the one thing
         // wrong.
         s->bits = 16, s->compression = 3, s->masks = {0xF801, 0x07E0, 0x001E};
       })},
      {"16-bit mask past 16 bits", with([](BmpRecipe* s) {
         // Red is five contiguous bits, but the highest is bit 16, beyond what a 16-bit pixel can
         // hold.
         s->bits = 16, s->compression = 3, s->masks = {0x1F800, 0x07E0, 0x001F};
       })},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    EXPECT_FALSE(ReadBmpHeader(c.file, &header)) << c.name;
    PixelBuffer image;
    EXPECT_FALSE(DecodeBmp(c.file, &image).ok()) << c.name;
  }
}

// ReadBmpHeader describes the decoded picture and not the stored one, so callers can rely on its
// depth and size before decoding.
TEST(BmpCodecTest, HeaderReportsWhatTheDecodeGives) {
  struct Case {
    const char* name;
    int bits;
    std::uint32_t compression;
    int height;
    int outBits;
  } cases[] = {{"1 bit", 1, 0, 3, 8},
               {"4-bit RLE", 4, 2, 3, 8},
               {"16 bits", 16, 0, 3, 24},
               {"24 bits top-down", 24, 0, -3, 24},
               {"32 bits", 32, 0, 3, 32}};
  for (const Case& c : cases) {
    BmpRecipe recipe;
    recipe.width = 7;
    recipe.height = c.height;
    recipe.bits = static_cast<std::uint16_t>(c.bits);
    recipe.compression = c.compression;
    if (c.bits <= 8) recipe.palette = PositionPalette(1 << c.bits);
    // The run-length body gives all three rows in full: a run of 7 and an end of line twice, then
    // a run of 7 and the end of the bitmap. A gap would make the decode 24 bits and break the
    // agreement with the header.
    recipe.body = c.compression == 0 ? PackRows(7, 3, c.bits, [](int, int) { return 0u; })
                                     : Bytes{7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 1};
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadBmpHeader(MakeBmp(recipe), &header)) << c.name;
    EXPECT_EQ(header.width, 7) << c.name;
    // The height is reported as positive for the top-down case as well.
    EXPECT_EQ(header.height, 3) << c.name;
    EXPECT_EQ(header.bitCount, c.outBits) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeBmp(MakeBmp(recipe), &image).ok()) << c.name;
    EXPECT_EQ(image.header.bitCount, c.outBits) << c.name;
    EXPECT_EQ(image.header.sizeImage, image.pixels.size()) << c.name;
  }
}

TEST(BmpCodecTest, EncodeThenDecodeIsExact) {
  // These widths cover every amount of row padding: 3, 6, 9, 12 and 15 bytes of pixels need 1, 2,
  // 3, 0 and 1 bytes more.
  for (const int width : {1, 2, 3, 4, 5}) {
    PixelBuffer image;
    ASSERT_TRUE(AllocatePixels(width, 3, 24, &image).ok());
    // A field that does not affect the pixels, set to see that it survives the round trip.
    image.header.xPelsPerMeter = 2835;
    const std::size_t stride = RowStride(width, 24);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const bool padding = i % stride >= static_cast<std::size_t>(width) * 3;
      // Padding in memory is deliberately not zero, because the encoder has to write zeros there
      // instead of copying it.
      image.pixels[i] = padding ? 0xA5 : static_cast<std::uint8_t>(i * 7 + 1);
    }
    Bytes file;
    ASSERT_TRUE(EncodeBmp(image, &file).ok());
    ASSERT_EQ(file.size(), 54 + stride * 3) << "width " << width;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // Compares the low two bytes of the size field, which is enough here: the largest file is 54 +
    // 3 * 16 = 102 bytes.
    EXPECT_EQ(file[2] | file[3] << 8, static_cast<int>(file.size()));
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[14], 40);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(file[30], 0) << "compression";
    for (std::size_t i = 0; i < stride * 3; ++i) {
      const bool padding = i % stride >= static_cast<std::size_t>(width) * 3;
      // Pixels keep their position, so rows are written in the order they have in memory, bottom
      // row first.
      ASSERT_EQ(file[54 + i], padding ? 0 : image.pixels[i]) << "width " << width << " byte " << i;
    }
    PixelBuffer decoded;
    ASSERT_TRUE(DecodeBmp(file, &decoded).ok());
    ASSERT_EQ(decoded.header.bitCount, 24);
    ASSERT_EQ(decoded.header.height, 3);
    EXPECT_EQ(decoded.header.xPelsPerMeter, 2835);
    ExpectColours(
        decoded, [&](int x, int y) { return StoredColourAt(image, x, y); }, "round trip");
  }
}

TEST(BmpCodecTest, EncodeRefusesWhatItCannotWrite) {
  struct Case {
    const char* name;
    int width, height, bits;
    // Given apart from the size so that the two can disagree. The last case has 15 bytes where two
    // rows of 8 need 16; the other cases hold enough bytes and have to be refused for their depth
    // or size.
    std::size_t pixelBytes;
  } cases[] = {{"8 bits", 4, 1, 8, 4},
               {"32 bits", 1, 1, 32, 4},
               {"no width", 0, 1, 24, 0},
               {"no height", 1, 0, 24, 4},
               {"pixels missing", 2, 2, 24, 15}};
  for (const Case& c : cases) {
    PixelBuffer image;
    image.header.width = c.width;
    image.header.height = c.height;
    image.header.bitCount = static_cast<std::uint16_t>(c.bits);
    image.pixels.assign(c.pixelBytes, 0);
    Bytes file;
    EXPECT_FALSE(EncodeBmp(image, &file).ok()) << c.name;
  }
}

TEST(BmpCodecTest, EveryPrefixOfAFileIsSafe) {
  // Cut each kind of file at every length: a header that no longer reads is refused, anything
  // else decodes to a full-size picture.
  std::vector<BmpRecipe> recipes(4);
  // An 8-bit file with a palette shorter than 256 entries. It has to be complete before the next
  // recipe is copied from it.
  recipes[0].width = 5, recipes[0].height = 4, recipes[0].bits = 8;
  recipes[0].palette = PositionPalette(20), recipes[0].colorsUsed = 20;
  recipes[0].body = PackRows(5, 4, 8, [](int x, int y) { return x + y; });
  recipes[1] = recipes[0], recipes[1].compression = 1;
  // Ends inside a literal run: 5 pixels are announced and 3 bytes follow. Even the uncut file is
  // therefore an incomplete stream.
  recipes[1].body = {3, 1, 0, 3, 1, 2, 3, 0, 0, 0, 2, 1, 1, 0, 0, 5, 4, 0, 1};
  recipes[2].width = 5, recipes[2].height = -4, recipes[2].bits = 16, recipes[2].compression = 3;
  recipes[2].masks = {0xF800, 0x07E0, 0x001F}, recipes[2].headerSize = 124;
  recipes[2].body = PackRows(5, 4, 16, [](int x, int y) { return 0x1234u * (x + y); });
  // Nine 4-bit pixels take four and a half bytes, so the rows have half a spare byte as well as
  // padding.
  recipes[3].headerSize = 12, recipes[3].width = 9, recipes[3].height = 2, recipes[3].bits = 4;
  recipes[3].palette = PositionPalette(16);
  recipes[3].body = PackRows(9, 2, 4, [](int x, int y) { return (x + y) & 15u; });
  for (const BmpRecipe& recipe : recipes) {
    const Bytes file = MakeBmp(recipe);
    // Covers the empty file and, through <=, the whole one.
    for (std::size_t length = 0; length <= file.size(); ++length) {
      // A separate copy holds just the remaining bytes, so a read past the cut leaves the buffer
      // instead of finding the rest of the file.
      const Bytes prefix(file.begin(), file.begin() + length);
      BitmapInfoHeader header;
      const bool readable = ReadBmpHeader(prefix, &header);
      PixelBuffer image;
      const Status status = DecodeBmp(prefix, &image);
      // Once the header can be read, a body cut anywhere must not make the decode fail.
      ASSERT_EQ(status.ok(), readable) << "length " << length;
      if (readable) {
        ASSERT_EQ(image.header.width, recipe.width) << "length " << length;
        // The pixel buffer has the full size however little of the body was left. The absolute
        // value is needed for the top-down recipe, whose height is -4.
        ASSERT_EQ(image.pixels.size(),
                  RowStride(recipe.width, image.header.bitCount) * std::abs(recipe.height));
      }
    }
  }
}

// ---- Public corpus ----

// bmpsuite files of MANIFEST.tsv with their labels.
std::map<std::string, std::string> BmpSuiteLabels() { return CorpusLabels("bmpsuite", ".bmp"); }

// Expects |image| to equal the reference PNG exactly.
void ExpectMatchesReference(const std::string& name, PixelBuffer image, const std::string& png) {
  // The image was passed by value, so converting it leaves the caller's copy alone. A failed
  // ASSERT returns from this function only.
  ASSERT_TRUE(ConvertTo24(&image).ok()) << name;
  const ReferencePicture picture = DecodeReferenceFile(png);
  ASSERT_GT(picture.width, 0) << name << ": no reference " << png;
  const int width = picture.width, height = picture.height;
  const std::uint8_t* reference = picture.rgb.data();
  ASSERT_EQ(image.header.width, width) << name;
  ASSERT_EQ(image.header.height, height) << name;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // With a height of 3, y = 0 reads reference row 2. Reference pixels are 3 bytes in red,
      // green, blue order without row padding.
      const std::uint8_t* want = reference + ((height - 1 - y) * width + x) * 3;  // PNG: top row first
      const Rgb expected = {want[0], want[1], want[2]};
      const Rgb got = StoredColourAt(image, x, y);
      if (got != expected) {
        // Returns at the first wrong pixel, unlike ExpectColours, which collects several.
        FAIL() << name << ": pixel x " << x << " y " << y << " is " << Show(got) << ", reference "
               << Show(expected);
      }
    }
  }
}

TEST(BmpCodecCorpusTest, BmpSuite) {
  const std::map<std::string, std::string> labels = BmpSuiteLabels();
  if (labels.empty()) GTEST_SKIP() << "BMP Suite not found under " << kCorpora;
  int checked = 0;
  for (const auto& [path, label] : labels) {
    SCOPED_TRACE(path + " (" + label + ")");
    const Bytes file = ReadWholeFile(std::string(kCorpora) + "/" + path);
    ASSERT_FALSE(file.empty());
    BitmapInfoHeader header;
    const bool readable = ReadBmpHeader(file, &header);
    PixelBuffer image;
    const Status status = DecodeBmp(file, &image);
    ASSERT_EQ(status.ok(), readable);  // the decode agrees with the header and never fails else
    if (readable) {
      EXPECT_EQ(image.header.width, header.width);
      EXPECT_EQ(image.header.height, header.height);
    }
    // Files labelled good are compared pixel by pixel and those labelled bomb must be refused.
    // Other labels are held only to the agreement between header and decode checked above.
    if (label == "good") {
      ASSERT_TRUE(readable);
      EXPECT_EQ(image.header.bitCount, header.bitCount);  // a good file gives every pixel
      // Takes the file name after the last slash; dropping its 4-character extension gives the
      // name of the reference picture.
      const std::string name = path.substr(path.rfind('/') + 1);
      const std::string png =
          std::string(kCorpora) + "/bmpsuite/ref-g/" + name.substr(0, name.size() - 4) + ".png";
      // Widening 5- and 6-bit channels by bit replication matches the references exactly, so
      // 16-bit files are compared exactly too.
      ExpectMatchesReference(path, std::move(image), png);
      ++checked;
    } else if (label == "bomb") {
      EXPECT_FALSE(readable);
    }
  }
  // Keeps the test from passing when the labels are found but few or no files were compared.
  EXPECT_GT(checked, 20);
}

TEST(BmpCodecCorpusTest, CorruptedSuiteFilesDecodeSafely) {
  // Random byte changes to every good file, past the signature; nothing may read outside the
  // file or give an image of another size than its header.
  const std::map<std::string, std::string> labels = BmpSuiteLabels();
  if (labels.empty()) GTEST_SKIP() << "BMP Suite not found under " << kCorpora;
  // A fixed seed repeats the same changes for the same corpus, so the path and round in a failure
  // message are enough to reproduce it.
  std::mt19937 random(1234);
  for (const auto& [path, label] : labels) {
    if (label != "good") continue;
    const Bytes original = ReadWholeFile(std::string(kCorpora) + "/" + path);
    for (int round = 0; round < 40; ++round) {
      Bytes file = original;
      // Between 1 and 8 bytes are changed in each round.
      const int changes = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < changes; ++i) {
        // Mostly the headers and palette, where the decisions are.
        const std::size_t span =
            random() % 2 ? std::min<std::size_t>(file.size(), 80) : file.size();
        // Starting at byte 2 keeps the signature. With a span of 80 the changed byte lies between
        // 2 and 79; the span must be larger than 2.
        file[2 + random() % (span - 2)] = static_cast<std::uint8_t>(random());
      }
      BitmapInfoHeader header;
      const bool readable = ReadBmpHeader(file, &header);
      // Decoding a changed size up to the limits is the same code at greater cost: skip it.
      if (readable && std::int64_t{header.width} * header.height > 1 << 20) continue;
      PixelBuffer image;
      // A changed file may be refused or decoded, and either is accepted. What must not happen is
      // that header and decode disagree.
      ASSERT_EQ(DecodeBmp(file, &image).ok(), readable) << path << " round " << round;
      if (readable) {
        ASSERT_EQ(image.header.width, header.width) << path << " round " << round;
        ASSERT_EQ(image.pixels.size(),
                  RowStride(image.header.width, image.header.bitCount) * image.header.height);
      }
    }
  }
}

// ---- Through the library ----

TEST(BmpCodecTest, LoadsThroughTheLibrary) {
  // A 3 x 2 4-bit file on disk: identified, loaded from its header, decoded on lock.
  BmpRecipe recipe;
  // The index x + 4 * y is different for each of the six pixels, so a misplaced one cannot go
  // unnoticed.
  recipe.width = 3;
  recipe.height = 2;
  recipe.bits = 4;
  recipe.palette = PositionPalette(16);
  recipe.body =
      PackRows(3, 2, 4, [](int x, int y) { return static_cast<std::uint32_t>(x + 4 * y); });
  const Bytes file = MakeBmp(recipe);
  const std::string path = ::testing::TempDir() + "/bmp_codec_test.bmp";
  {
    // The stream lives in its own block so that it is closed, and its data written out, before the
    // library opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  ASSERT_EQ(ImgIdentify(path), kKindBmp);
  const ImageHandle image = ImgLoad(kKindBmp, path);
  ASSERT_NE(image, 0u);
  BitmapInfoHeader header;
  ASSERT_TRUE(ImgGetHeader(image, &header));
  EXPECT_EQ(header.width, 3);
  EXPECT_EQ(header.height, 2);
  // The library reports the decoded depth, 8, for a file stored at 4 bits.
  EXPECT_EQ(header.bitCount, 8);
  // Asked for before ImgDecode, whose record is then expected at 24 bits instead of the 8 reported
  // above.
  ASSERT_TRUE(ImgTo24Bit(image));
  const ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->header->bitCount, 24);
  ASSERT_EQ(record->dataSize, 2 * RowStride(3, 24));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Rows in the record run from the bottom and are padded to RowStride, as in a PixelBuffer,
      // with blue first in each pixel.
      const std::uint8_t* p = record->pixels + y * RowStride(3, 24) + x * 3;
      const Rgb got = {p[2], p[1], p[0]};
      EXPECT_EQ(got, PaletteColour(x + 4 * y)) << "x " << x << " y " << y;
    }
  }
  // The record came from this handle, so its pixels are read only before this call.
  ImgFree(image);
  std::remove(path.c_str());
}

TEST(BmpCodecTest, StreamsIntoASinkAndStopsWhenItIsFull) {
  // A width of 301 gives 903 bytes of pixels in a row, so padding takes part in the stream too.
  // The same picture is handed over with both forms of EncodeBmp, the one for a sink and the one
  // for a byte buffer.
  const PixelBuffer image = MakePicture(301, 203, NoisyColour);
  ExpectEncoderStreams(
      "BMP", [&](ByteSink* s) { return EncodeBmp(image, s); },
      [&](Bytes* out) { return EncodeBmp(image, out); });
}

}  // namespace
}  // namespace tilora::codec
