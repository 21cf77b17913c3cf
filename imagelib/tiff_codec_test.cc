// Tests of the TIFF codec: files written with libtiff in every layout the reader takes (strips
// and tiles, 8 and 16 bits, contiguous and planar, grey, palette, RGB with alpha, several
// compressions, both byte orders), a hand-made file whose strips are cut short, and malformed and
// oversized files.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/exif.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

const Rgb kFill = {kFillRed, kFillGreen, kFillBlue};
constexpr int kWidth = 37;  // neither a multiple of the tile size nor of 4
constexpr int kHeight = 21;

enum class Colour { kRgb, kGrey, kPalette };

struct TiffRecipe {
  const char* name;
  bool tiled = false;
  int bits = 8;
  Colour colour = Colour::kRgb;
  int compression = COMPRESSION_NONE;
  bool planar = false;  // one plane per sample
  bool alpha = false;
  bool bigEndian = false;
  int orientation = ORIENTATION_TOPLEFT;
};

// The colour each case shows at (x, y): grey and palette pictures are built to show these.
Rgb Expected(Colour colour, int x, int y) {
  const Rgb c = testing::PositionColour(x, y);
  switch (colour) {
    case Colour::kGrey:
      return {c[0], c[0], c[0]};
    case Colour::kPalette: {
      const int index = (x + y * kWidth) % 256;
      return {index, 255 - index, (index * 7) % 256};
    }
    default:
      return c;
  }
}

// Sample |s| of pixel (x, y) as stored.
unsigned Sample(const TiffRecipe& recipe, int x, int y, int s) {
  if (recipe.colour == Colour::kPalette) return static_cast<unsigned>((x + y * kWidth) % 256);
  const unsigned value = s == 3 ? 255u : static_cast<unsigned>(Expected(recipe.colour, x, y)[s]);
  return recipe.bits == 16 ? value * 257 : value;
}

bool WriteTiff(const std::string& path, const TiffRecipe& recipe) {
  TIFF* tiff = TIFFOpen(path.c_str(), recipe.bigEndian ? "wb" : "wl");
  if (tiff == nullptr) return false;
  const int colourSamples = recipe.colour == Colour::kRgb ? 3 : 1;
  const int samples = colourSamples + (recipe.alpha ? 1 : 0);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, recipe.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, recipe.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, recipe.orientation);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               recipe.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               recipe.colour == Colour::kRgb    ? PHOTOMETRIC_RGB
               : recipe.colour == Colour::kGrey ? PHOTOMETRIC_MINISBLACK
                                                : PHOTOMETRIC_PALETTE);
  if (recipe.alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint16_t> red(256), green(256), blue(256);
  if (recipe.colour == Colour::kPalette) {
    for (int i = 0; i < 256; ++i) {
      red[i] = static_cast<std::uint16_t>(i * 257);
      green[i] = static_cast<std::uint16_t>((255 - i) * 257);
      blue[i] = static_cast<std::uint16_t>((i * 7) % 256 * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  const int bytes = recipe.bits / 8;
  auto store = [&](std::uint8_t* at, unsigned value) {
    if (bytes == 2) {
      const std::uint16_t v = static_cast<std::uint16_t>(value);
      std::memcpy(at, &v, 2);  // libtiff swaps to the file's order itself
    } else {
      *at = static_cast<std::uint8_t>(value);
    }
  };
  const int planes = recipe.planar ? samples : 1;
  const int perPixel = recipe.planar ? 1 : samples;
  bool ok = true;
  if (recipe.tiled) {
    constexpr int kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    Bytes tile(static_cast<std::size_t>(kTile) * kTile * perPixel * bytes);
    for (int plane = 0; plane < planes; ++plane) {
      for (int ty = 0; ty < kHeight; ty += kTile) {
        for (int tx = 0; tx < kWidth; tx += kTile) {
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = ty; y < std::min(ty + kTile, kHeight); ++y) {
            for (int x = tx; x < std::min(tx + kTile, kWidth); ++x) {
              for (int s = 0; s < perPixel; ++s) {
                const std::size_t i = ((y - ty) * kTile + (x - tx)) * perPixel + s;
                store(tile.data() + i * bytes, Sample(recipe, x, y, recipe.planar ? plane : s));
              }
            }
          }
          ok = ok &&
               TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane)) >= 0;
        }
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, recipe.compression == COMPRESSION_JPEG ? 8 : 5);
    Bytes row(static_cast<std::size_t>(kWidth) * perPixel * bytes);
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          for (int s = 0; s < perPixel; ++s) {
            store(row.data() + (static_cast<std::size_t>(x) * perPixel + s) * bytes,
                  Sample(recipe, x, y, recipe.planar ? plane : s));
          }
        }
        ok = ok && TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) >= 0;
      }
    }
  }
  TIFFClose(tiff);
  return ok;
}

class TiffTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLimitsForTesting(Limits()); }
  TempFolder folder_;
};

TEST_F(TiffTest, EveryLayoutDecodesExactly) {
  const TiffRecipe cases[] = {
      {"RGB strips"},
      {"RGB strips, big-endian", false, 8, Colour::kRgb, COMPRESSION_NONE, false, false, true},
      {"RGB tiles", true},
      {"RGB 16-bit strips", false, 16},
      {"RGB 16-bit tiles, big-endian", true, 16, Colour::kRgb, COMPRESSION_NONE, false, false,
       true},
      {"RGB planar strips", false, 8, Colour::kRgb, COMPRESSION_NONE, true},
      {"RGB planar tiles", true, 8, Colour::kRgb, COMPRESSION_NONE, true},
      {"RGB LZW", false, 8, Colour::kRgb, COMPRESSION_LZW},
      {"RGB Deflate tiles", true, 8, Colour::kRgb, COMPRESSION_ADOBE_DEFLATE},
      {"RGB PackBits", false, 8, Colour::kRgb, COMPRESSION_PACKBITS},
      {"grey", false, 8, Colour::kGrey},
      {"grey 16-bit LZW", false, 16, Colour::kGrey, COMPRESSION_LZW},
      {"palette", false, 8, Colour::kPalette},
      {"palette tiles, Deflate", true, 8, Colour::kPalette, COMPRESSION_ADOBE_DEFLATE},
      {"RGBA", false, 8, Colour::kRgb, COMPRESSION_NONE, false, true},
      {"RGBA 16-bit planar tiles", true, 16, Colour::kRgb, COMPRESSION_LZW, true, true},
  };
  for (const TiffRecipe& recipe : cases) {
    const std::string path = folder_ / "case.tif";
    ASSERT_TRUE(WriteTiff(path, recipe)) << recipe.name;
    const Bytes file = testing::ReadWholeFile(path);
    ASSERT_TRUE(IsTiff(file)) << recipe.name;
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadTiffHeader(file, &header)) << recipe.name;
    EXPECT_EQ(header.width, kWidth) << recipe.name;
    EXPECT_EQ(header.height, kHeight) << recipe.name;
    EXPECT_EQ(header.bitCount, recipe.alpha ? 32 : 24) << recipe.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(file, &image).ok()) << recipe.name;
    ASSERT_EQ(image.header.bitCount, header.bitCount) << recipe.name;
    testing::ExpectPixels(
        image, [&](int x, int y) { return Expected(recipe.colour, x, y); }, recipe.name);
    if (recipe.alpha) {
      EXPECT_EQ(testing::FourthByteAt(image, 3, 4), 0) << recipe.name;
    }
  }
}

TEST_F(TiffTest, JpegCompressionDecodesClose) {
  TiffRecipe recipe{"grey JPEG", false, 8, Colour::kGrey, COMPRESSION_JPEG};
  ASSERT_TRUE(WriteTiff(folder_ / "jpeg.tif", recipe));
  PixelBuffer image;
  ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(folder_ / "jpeg.tif"), &image).ok());
  EXPECT_LT(
      testing::MeanDifference(image, [](int x, int y) { return Expected(Colour::kGrey, x, y); }),
      12.0);
}

TEST_F(TiffTest, OrientationTagIsLeftToExif) {
  TiffRecipe recipe{"rotated", false, 8, Colour::kRgb};
  recipe.orientation = ORIENTATION_RIGHTTOP;  // 6
  ASSERT_TRUE(WriteTiff(folder_ / "rotated.tif", recipe));
  const Bytes file = testing::ReadWholeFile(folder_ / "rotated.tif");
  EXPECT_EQ(OrientationToApply(kKindTiff, file), kOrientationRotate90);
  PixelBuffer image;
  ASSERT_TRUE(DecodeTiff(file, &image).ok());
  testing::ExpectPixels(image, testing::PositionColour, "stored order");
  recipe.orientation = ORIENTATION_BOTLEFT;  // 4: libtiff's reader would flip it
  ASSERT_TRUE(WriteTiff(folder_ / "flipped.tif", recipe));
  ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(folder_ / "flipped.tif"), &image).ok());
  testing::ExpectPixels(image, testing::PositionColour, "stored order, orientation 4");
}

void Put(Bytes* out, std::uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<std::uint8_t>(value >> (bigEndian ? (bytes - 1 - i) * 8 : i * 8)));
  }
}

// An uncompressed RGB TIFF written by hand with its directory first and its strips (of
// |rowsPerStrip| rows) last, so that cutting the file cuts the strips.
Bytes HandMadeTiff(bool bigEndian, std::uint32_t width, std::uint32_t height, int rowsPerStrip) {
  const int strips = (static_cast<int>(height) + rowsPerStrip - 1) / rowsPerStrip;
  const int entries = 10;
  const std::uint32_t ifd = 8;
  const std::uint32_t bitsAt = ifd + 2 + entries * 12 + 4;
  const std::uint32_t offsetsAt = bitsAt + 6;
  const std::uint32_t countsAt = offsetsAt + 4 * strips;
  const std::uint32_t dataAt = countsAt + 4 * strips;
  Bytes out = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  Put(&out, ifd, 4, bigEndian);
  Put(&out, entries, 2, bigEndian);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                   std::uint32_t value) {
    Put(&out, tag, 2, bigEndian);
    Put(&out, type, 2, bigEndian);
    Put(&out, count, 4, bigEndian);
    if (type == 3 && count == 1) {
      Put(&out, value, 2, bigEndian);
      Put(&out, 0, 2, bigEndian);
    } else {
      Put(&out, value, 4, bigEndian);
    }
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, static_cast<std::uint32_t>(strips), strips == 1 ? dataAt : offsetsAt);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, static_cast<std::uint32_t>(rowsPerStrip));
  const std::uint32_t stripBytes = width * 3 * static_cast<std::uint32_t>(rowsPerStrip);
  entry(279, 4, static_cast<std::uint32_t>(strips), strips == 1 ? stripBytes : countsAt);
  entry(284, 3, 1, 1);
  Put(&out, 0, 4, bigEndian);
  for (int i = 0; i < 3; ++i) Put(&out, 8, 2, bigEndian);
  for (int s = 0; s < strips; ++s) Put(&out, dataAt + s * stripBytes, 4, bigEndian);
  for (int s = 0; s < strips; ++s) {
    const std::uint32_t rows = std::min<std::uint32_t>(rowsPerStrip, height - s * rowsPerStrip);
    Put(&out, width * 3 * rows, 4, bigEndian);
  }
  for (std::uint32_t y = 0; y < height && std::uint64_t{width} * height <= 4096; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgb c = testing::PositionColour(static_cast<int>(x), static_cast<int>(y));
      out.insert(out.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                             static_cast<std::uint8_t>(c[2])});
    }
  }
  return out;
}

TEST_F(TiffTest, CutShortStripsLeaveOnlyTheirRowsFilled) {
  constexpr int kRows = 4;
  for (const bool bigEndian : {false, true}) {
    const Bytes file = HandMadeTiff(bigEndian, 9, 10, kRows);
    const std::size_t dataAt = file.size() - 9 * 10 * 3;
    PixelBuffer whole;
    ASSERT_TRUE(DecodeTiff(file, &whole).ok());
    testing::ExpectPixels(whole, testing::PositionColour, "whole");
    for (std::size_t length = dataAt; length <= file.size(); length += 13) {
      const Bytes cut = testing::Prefix(file, length);
      BitmapInfoHeader header;
      ASSERT_TRUE(ReadTiffHeader(cut, &header)) << length;
      PixelBuffer image;
      ASSERT_TRUE(DecodeTiff(cut, &image).ok()) << length;
      // Rows of strips wholly present are decoded; the others are the fill colour.
      const std::size_t presentRows = (length - dataAt) / (9 * 3);
      const int wholeStripRows =
          presentRows >= 10 ? 10 : static_cast<int>(presentRows / kRows * kRows);
      const std::string name =
          "cut at " + std::to_string(length) + (bigEndian ? ", big-endian" : ", little-endian");
      testing::ExpectPixels(
          image,
          [&](int x, int y) { return y < wholeStripRows ? testing::PositionColour(x, y) : kFill; },
          name);
    }
  }
}

TEST_F(TiffTest, MalformedAndOversizedFilesAreRefused) {
  const Bytes good = HandMadeTiff(false, 9, 10, 4);
  Bytes badIfd = good;
  badIfd[4] = 0xF0;  // the directory past the end
  Bytes zeroWidth = HandMadeTiff(false, 0, 10, 4);
  Bytes noBits = good;
  noBits[10 + 2 * 12 + 8] = 0xFF;  // BitsPerSample's offset past the end
  noBits[10 + 2 * 12 + 9] = 0xFF;
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header only", testing::Prefix(good, 8)},
      {"directory cut", testing::Prefix(good, 40)},
      {"directory past the end", badIfd},
      {"width 0", zeroWidth},
      {"65536 x 65536, over the pixel limit", HandMadeTiff(false, 65536, 65536, 1)},
      {"BitsPerSample unreadable", noBits},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    PixelBuffer image;
    EXPECT_FALSE(ReadTiffHeader(c.file, &header)) << c.name;
    EXPECT_FALSE(DecodeTiff(c.file, &image).ok()) << c.name;
  }
  Limits limits;
  limits.pixels = 89;
  SetLimitsForTesting(limits);
  BitmapInfoHeader header;
  EXPECT_FALSE(ReadTiffHeader(good, &header));
  limits.pixels = 90;
  SetLimitsForTesting(limits);
  EXPECT_TRUE(ReadTiffHeader(good, &header));
}

TEST_F(TiffTest, CorruptCompressedStripsNeverCrash) {
  TiffRecipe recipe{"LZW", false, 8, Colour::kRgb, COMPRESSION_LZW};
  ASSERT_TRUE(WriteTiff(folder_ / "lzw.tif", recipe));
  const Bytes good = testing::ReadWholeFile(folder_ / "lzw.tif");
  for (std::size_t at = 8; at < good.size(); at += 5) {
    Bytes corrupt = good;
    corrupt[at] ^= 0xA5;
    BitmapInfoHeader header;
    PixelBuffer image;
    const bool readable = ReadTiffHeader(corrupt, &header);
    ASSERT_EQ(readable, DecodeTiff(corrupt, &image).ok()) << "byte " << at;
    if (readable) {
      EXPECT_EQ(image.header.width, header.width) << "byte " << at;
    }
  }
}

TEST(TiffSniffTest, SignatureTable) {
  struct Case {
    Bytes head;
    bool tiff;
  } cases[] = {
      {{'I', 'I', 42, 0, 8, 0, 0, 0}, true},
      {{'M', 'M', 0, 42, 0, 0, 0, 8}, true},
      {{'I', 'I', 43, 0, 8, 0, 0, 0}, false},  // BigTIFF: not read
      {{'M', 'M', 42, 0}, false},
      {{'I', 'I', 42}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTiff(c.head), c.tiff) << c.head[0] << " " << int(c.head.size());
    EXPECT_FALSE(IsHeif(c.head));
    EXPECT_FALSE(IsWebp(c.head));
  }
}

}  // namespace
}  // namespace tilora::codec
