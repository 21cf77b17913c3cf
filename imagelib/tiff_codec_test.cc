// Tests of the TIFF codec: files written with libtiff in every layout the reader takes (strips
// and tiles, 8 and 16 bits, contiguous and planar, grey, palette, RGB with alpha, several
// compressions, both byte orders), a hand-made file whose strips are cut short, and malformed and
// oversized files.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/exif.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

// The colour the cut-strip test expects in rows whose strip is not wholly in the file, taken from
// the codec's constants so that the expectation follows them.
const Rgb kFill = {kFillRed, kFillGreen, kFillBlue};
constexpr int kWidth = 37;  // neither a multiple of the tile size nor of 4
// With 16-pixel tiles the picture needs 3 x 2 tiles, the last column holding 5 real pixels and the
// last row 5 real rows, so padding is exercised both ways. Its 777 pixels also run through all 256
// palette indices.
constexpr int kHeight = 21;

enum class Colour { kRgb, kGrey, kPalette, kCmyk };

// The tests fill this by position, so a new field belongs at the end. One put in the middle shifts
// the later values, and since bool and int constants convert to each other the lists may still
// compile.
struct TiffRecipe {
  const char* name;
  bool tiled = false;
  // Sample() builds levels in 32 bits, so 32 is the largest depth. Floating recipes must use 32,
  // because the bits of a 4-byte float are stored, and palette recipes 8, to match the 256-entry
  // colour map.
  int bits = 8;
  Colour colour = Colour::kRgb;
  int compression = COMPRESSION_NONE;
  bool planar = false;  // one plane per sample
  bool alpha = false;
  bool bigEndian = false;
  int orientation = ORIENTATION_TOPLEFT;
  bool bigTiff = false;                    // 64-bit offsets
  bool floating = false;                   // 32-bit IEEE floating-point samples, 0 to 1
  // Left empty, the tag is not written at all.
  std::vector<std::uint8_t> profile = {};  // an ICC profile for tag 34675
};

// The colour each case shows at (x, y): grey and palette pictures are built to show these.
Rgb Expected(Colour colour, int x, int y) {
  const Rgb c = testing::PositionColour(x, y);
  switch (colour) {
    case Colour::kGrey:
      return {c[0], c[0], c[0]};
    case Colour::kPalette: {
      // Sample() stores this same index and WriteTiff() builds the colour map from the same three
      // formulas, so the three places must change together. At (3, 7) the index is (3 + 259) % 256
      // = 6, which shows as {6, 249, 42}.
      const int index = (x + y * kWidth) % 256;
      return {index, 255 - index, (index * 7) % 256};
    }
    default:  // RGB, and CMYK stored as the inks that show it
      return c;
  }
}

// Sample |s| of pixel (x, y) as stored: the 8-bit level scaled to the recipe's depth, rounded
// (CMYK: the inks 255 - red, 255 - green, 255 - blue and no black). Floats are stored as their
// bits.
std::uint32_t Sample(const TiffRecipe& recipe, int x, int y, int s) {
  // A palette sample is an index, not a level, so it is returned before any scaling to the depth.
  if (recipe.colour == Colour::kPalette) return static_cast<unsigned>((x + y * kWidth) % 256);
  const int colours = recipe.colour == Colour::kRgb ? 3 : recipe.colour == Colour::kCmyk ? 4 : 1;
  const Rgb c = Expected(recipe.colour, x, y);
  // Alpha is the first sample after the colours and is fully opaque, so it should leave the
  // expected colours unchanged. The test against |colours| must come first, since c[s] has only
  // three entries.
  const std::uint32_t level = s == colours                     ? 255u  // alpha
                              : recipe.colour != Colour::kCmyk ? static_cast<std::uint32_t>(c[s])
                              : s == 3                         ? 0u
                                       : static_cast<std::uint32_t>(255 - c[s]);
  if (recipe.floating) {
    const float value = static_cast<float>(level) / 255.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  }
  // 64 bits are needed twice: shifting a 32-bit one by 32 is undefined, and 255 times a 32-bit
  // full scale overflows 32 bits. Adding 127 rounds to nearest: level 100 at 12 bits is (100 *
  // 4095 + 127) / 255 = 1606, and at 16 bits exactly 25700.
  const std::uint64_t full = (std::uint64_t{1} << recipe.bits) - 1;
  return static_cast<std::uint32_t>((level * full + 127) / 255);
}

// A row of samples as libtiff takes them: 8, 16, 24 and 32 bits in the machine's order (libtiff
// swaps them to the file's), other depths packed from the most significant bit.
Bytes PackRow(const std::vector<std::uint32_t>& samples, int bits) {
  // Each row is rounded up to whole bytes: 37 samples of 12 bits are 444 bits, so 56 bytes. The
  // buffer starts as zeros, which the OR below and the padding bits at the end rely on.
  Bytes out((samples.size() * bits + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (bits % 8 == 0) {
      // The first bits / 8 bytes of a 32-bit value are its low-order ones only in this byte order;
      // at 24 bits three of the four bytes are copied.
      std::memcpy(out.data() + i * (bits / 8), &samples[i], bits / 8);  // little-endian machine
      continue;
    }
    for (int b = 0; b < bits; ++b) {
      // Bits are numbered through the whole row. At 12 bits, sample 1 starts at bit 12, which is
      // byte 1 under mask 0x80 >> 4 = 0x08, so it shares that byte with the end of sample 0.
      const std::size_t bit = i * bits + b;
      if ((samples[i] >> (bits - 1 - b)) & 1)
        out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8);
    }
  }
  return out;
}

// Writes the recipe's picture and returns false if the file cannot be opened or a write fails. The
// tags that describe the layout are set before the first tile or row, because libtiff fixes the
// layout when writing starts.
bool WriteTiff(const std::string& path, const TiffRecipe& recipe) {
  // In libtiff's modes the second letter is the byte order, not "binary": b is big-endian, l is
  // little-endian, and 8 asks for BigTIFF.
  const std::string mode =
      std::string(recipe.bigEndian ? "wb" : "wl") + (recipe.bigTiff ? "8" : "");
  TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
  if (tiff == nullptr) return false;
  const int colourSamples = recipe.colour == Colour::kRgb    ? 3
                            : recipe.colour == Colour::kCmyk ? 4
                                                             : 1;
  const int samples = colourSamples + (recipe.alpha ? 1 : 0);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, recipe.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (recipe.floating) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, recipe.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, recipe.orientation);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
               recipe.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               recipe.colour == Colour::kRgb    ? PHOTOMETRIC_RGB
               : recipe.colour == Colour::kGrey ? PHOTOMETRIC_MINISBLACK
               : recipe.colour == Colour::kCmyk ? PHOTOMETRIC_SEPARATED
                                                : PHOTOMETRIC_PALETTE);
  if (recipe.alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (!recipe.profile.empty()) {
    // The tag is passed through variable arguments, where nothing converts the count to the type
    // libtiff reads, hence the cast from size_t to 32 bits.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(recipe.profile.size()),
                 recipe.profile.data());
  }
  std::vector<std::uint16_t> red(256), green(256), blue(256);
  if (recipe.colour == Colour::kPalette) {
    for (int i = 0; i < 256; ++i) {
      // Colour map entries have 16 bits. Multiplying by 257 repeats the byte in both halves, so
      // 255 becomes 65535 and the high byte is the 8-bit level Expected() gives.
      red[i] = static_cast<std::uint16_t>(i * 257);
      green[i] = static_cast<std::uint16_t>((255 - i) * 257);
      // Evaluated from left to right, the remainder is taken before the scaling: i = 40 gives 280
      // % 256 = 24, then 24 * 257 = 6168.
      blue[i] = static_cast<std::uint16_t>((i * 7) % 256 * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // A contiguous file is one pass over interleaved pixels, a planar one a pass per sample with one
  // value per pixel. RGBA is thus 1 plane of 4 samples a pixel, or 4 planes of 1.
  const int planes = recipe.planar ? samples : 1;
  const int perPixel = recipe.planar ? 1 : samples;
  // The samples of row y from column left on (|count| pixels, those past the width 0).
  auto rowSamples = [&](int y, int left, int count, int plane) {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(count) * perPixel);
    // The row keeps its full length when it reaches past the picture: the tile column at 32 gets
    // pixels 32 to 36 and 11 pixels of zeros.
    for (int x = left; x < std::min(left + count, kWidth); ++x) {
      for (int s = 0; s < perPixel; ++s) {
        row[static_cast<std::size_t>(x - left) * perPixel + s] =
            Sample(recipe, x, y, recipe.planar ? plane : s);
      }
    }
    return row;
  };
  // After the first failure the && below skips the remaining writes, while the loops still run out
  // and the file is still closed.
  bool ok = true;
  if (recipe.tiled) {
    // TIFF requires tile sides to be multiples of 16, so this is the smallest tile there is.
    constexpr int kTile = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    for (int plane = 0; plane < planes; ++plane) {
      for (int ty = 0; ty < kHeight; ty += kTile) {
        for (int tx = 0; tx < kWidth; tx += kTile) {
          Bytes tile;
          for (int y = ty; y < ty + kTile; ++y) {
            // A tile is written whole even where it hangs over the bottom edge. The second row of
            // tiles starts at 16, so rows 16 to 20 are real and 21 to 31 are blank rows of the
            // same packed length.
            const Bytes row = y < kHeight ? PackRow(rowSamples(y, tx, kTile, plane), recipe.bits)
                                          : PackRow(std::vector<std::uint32_t>(
                                                        static_cast<std::size_t>(kTile) * perPixel),
                                                    recipe.bits);
            tile.insert(tile.end(), row.begin(), row.end());
          }
          ok = ok &&
               TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane)) >= 0;
        }
      }
    }
  } else {
    // JPEG strips must be a multiple of 8 rows high, so they hold 8, 8 and 5 rows here. The others
    // hold 5 rows, which leaves a last strip of a single row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, recipe.compression == COMPRESSION_JPEG ? 8 : 5);
    // The plane loop is the outer one because libtiff compresses scanlines in sequence: every row
    // of a plane must be written before the next plane begins.
    for (int plane = 0; plane < planes; ++plane) {
      for (int y = 0; y < kHeight; ++y) {
        Bytes row = PackRow(rowSamples(y, 0, kWidth, plane), recipe.bits);
        ok = ok && TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) >= 0;
      }
    }
  }
  // Closing flushes the last strip and writes the directory, so the file can be read back only
  // after this.
  TIFFClose(tiff);
  return ok;
}

class TiffTest : public ::testing::Test {
 protected:
  // Limits set by a test are global to the codec. Resetting them here, and not at the end of the
  // test, also covers a test that leaves early on a failed ASSERT, so later tests do not inherit a
  // lowered limit.
  void TearDown() override { SetLimitsForTesting(Limits()); }
  TempFolder folder_;
};

// Each case must pass the sniffer, the header reader, the first-row check and the full decode, and
// the last two readers must agree on size and depth. Every file is written over the previous one
// under the same name.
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
      {"BigTIFF RGB strips", false, 8, Colour::kRgb, COMPRESSION_NONE, false, false, false,
       ORIENTATION_TOPLEFT, true},
      {"BigTIFF big-endian grey tiles", true, 8, Colour::kGrey, COMPRESSION_LZW, false, false, true,
       ORIENTATION_TOPLEFT, true},
      {"CMYK", false, 8, Colour::kCmyk},
      {"CMYK planar tiles", true, 8, Colour::kCmyk, COMPRESSION_LZW, true},
      // Depths libtiff's RGBA reader refuses, read from the decoded samples.
      {"grey 12-bit", false, 12, Colour::kGrey},
      {"grey 12-bit tiles, big-endian, LZW", true, 12, Colour::kGrey, COMPRESSION_LZW, false, false,
       true},
      {"grey 24-bit Deflate", false, 24, Colour::kGrey, COMPRESSION_ADOBE_DEFLATE},
      {"RGB 10-bit planar", false, 10, Colour::kRgb, COMPRESSION_NONE, true},
      {"RGB 32-bit big-endian tiles", true, 32, Colour::kRgb, COMPRESSION_NONE, false, false, true},
      {"RGB 32-bit floats", false, 32, Colour::kRgb, COMPRESSION_NONE, false, false, false,
       ORIENTATION_TOPLEFT, false, true},
      {"RGBA 12-bit", false, 12, Colour::kRgb, COMPRESSION_NONE, false, true},
      {"CMYK 16-bit", false, 16, Colour::kCmyk},
      {"CMYK 16-bit planar tiles, big-endian, LZW", true, 16, Colour::kCmyk, COMPRESSION_LZW, true,
       false, true},
      {"CMYKA 16-bit", false, 16, Colour::kCmyk, COMPRESSION_NONE, false, true},
  };
  for (const TiffRecipe& recipe : cases) {
    const std::string path = folder_ / "case.tif";
    ASSERT_TRUE(WriteTiff(path, recipe)) << recipe.name;
    const Bytes file = testing::ReadWholeFile(path);
    ASSERT_TRUE(IsTiff(file)) << recipe.name;
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadTiffHeader(file, &header)) << recipe.name;
    EXPECT_TRUE(TiffFirstRowDecodes(file, file.size())) << recipe.name;
    EXPECT_EQ(header.width, kWidth) << recipe.name;
    EXPECT_EQ(header.height, kHeight) << recipe.name;
    // The header describes the decoded picture and not the stored samples: grey, palette, CMYK and
    // 16-bit files all report 24 bits, and only an alpha sample makes it 32.
    EXPECT_EQ(header.bitCount, recipe.alpha ? 32 : 24) << recipe.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(file, &image).ok()) << recipe.name;
    ASSERT_EQ(image.header.bitCount, header.bitCount) << recipe.name;
    testing::ExpectPixels(
        image, [&](int x, int y) { return Expected(recipe.colour, x, y); }, recipe.name);
    if (recipe.alpha) {
      // The file stores alpha 255, yet the fourth byte is expected to be 0: the 32-bit form does
      // not pass the alpha value on.
      EXPECT_EQ(testing::FourthByteAt(image, 3, 4), 0) << recipe.name;
    }
  }
}

TEST_F(TiffTest, AlphaIsTakenOutOfTheColours) {
  // A 4x1 RGBA picture of one colour at alphas 255, 128, 64 and 0, stored with associated alpha
  // (colours multiplied by it) and with unassociated alpha (colours as they are): both show the
  // colour itself where alpha is not 0, within the rounding of a multiplication by alpha.
  const int alphas[4] = {255, 128, 64, 0};
  const Rgb colour = {200, 120, 40};
  for (const bool associated : {true, false}) {
    const std::string path = folder_ / "alpha.tif",
                      name = associated ? "associated" : "unassociated";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const std::uint16_t extra[] = {
        static_cast<std::uint16_t>(associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    Bytes row;
    for (const int alpha : alphas) {
      for (const int c : colour) {
        row.push_back(static_cast<std::uint8_t>(associated ? (c * alpha + 127) / 255 : c));
      }
      row.push_back(static_cast<std::uint8_t>(alpha));
    }
    ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), 0, 0), 1);
    TIFFClose(tiff);
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(path), &image).ok()) << name;
    ASSERT_EQ(image.header.bitCount, 32) << name;
    // The fourth pixel is left out: at alpha 0 the multiplied colours are all 0 and nothing can be
    // recovered, and the tolerance below would divide by zero.
    for (int x = 0; x < 3; ++x) {
      const Rgb got = testing::ColourAt(image, x, 0);
      for (int c = 0; c < 3; ++c) {
        // One step of a multiplied sample is worth 255 / alpha levels once alpha is divided out,
        // so the tolerances are 1, 1 and 3 for alphas 255, 128 and 64.
        EXPECT_NEAR(got[c], colour[c], 255 / alphas[x])
            << name << ": x " << x << " is " << testing::Show(got);
      }
      EXPECT_EQ(testing::FourthByteAt(image, x, 0), 0) << name;
    }
  }
}

TEST_F(TiffTest, JpegCompressionDecodesClose) {
  TiffRecipe recipe{"grey JPEG", false, 8, Colour::kGrey, COMPRESSION_JPEG};
  ASSERT_TRUE(WriteTiff(folder_ / "jpeg.tif", recipe));
  PixelBuffer image;
  ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(folder_ / "jpeg.tif"), &image).ok());
  // JPEG is lossy, so single pixels may be well off and only the mean difference over the picture
  // is bounded.
  EXPECT_LT(
      testing::MeanDifference(image, [](int x, int y) { return Expected(Colour::kGrey, x, y); }),
      12.0);
}

// Pixels of a decode by ImageMagick (a binary PPM of 8-bit levels), top row first, or empty when
// ImageMagick is missing or fails. |options| go between the input and the output.
std::vector<Rgb> ReadWithImageMagick(const std::string& path, const std::string& options) {
  const std::string ppm = path + ".ppm";
  // The quotes keep a path with spaces in one piece, while |options| stays unquoted so that it
  // splits into separate arguments.
  if (!testing::Run("convert '" + path + "' " + options + " -depth 8 'ppm:" + ppm + "'")) return {};
  const Bytes file = testing::ReadWholeFile(ppm);
  std::istringstream header(
      std::string(file.begin(), file.begin() + std::min<std::size_t>(32, file.size())));
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  header >> magic >> width >> height >> maximum;
  // The stream stops right after the maximum, and exactly one whitespace byte separates it from
  // the pixels. For "P6", "37 21" and "255" on lines of their own the pixels start at 12 + 1 = 13.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  // An unreadable header leaves |magic| or |maximum| at its initial value and is refused here. The
  // size check comes before any pixel is read, and starts from a size_t so that the product is not
  // computed in int.
  if (magic != "P6" || maximum != 255 || file.size() < start + std::size_t{3} * width * height) {
    return {};
  }
  std::vector<Rgb> pixels;
  for (std::size_t i = start; i + 2 < file.size(); i += 3)
    pixels.push_back({file[i], file[i + 1], file[i + 2]});
  return pixels;
}

// Expects |image| within |tolerance| of ImageMagick's decode of |path| on every channel.
void ExpectNearImageMagick(const PixelBuffer& image, const std::string& path,
                           const std::string& options, int tolerance, const std::string& name) {
  const std::vector<Rgb> reference = ReadWithImageMagick(path, options);
  // An empty reference, meaning that the conversion failed, is caught here before it is indexed.
  // ASSERT and FAIL return from this helper only, so the calling test carries on with its next
  // case.
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(image.header.width) * image.header.height)
      << name << ": ImageMagick's decode";
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      const Rgb got = testing::ColourAt(image, x, y), want = reference[y * image.header.width + x];
      for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > tolerance) {
          // Stops at the first pixel that is off, so a wrong decode gives one message and not one
          // for every pixel.
          FAIL() << name << ": pixel x " << x << " y " << y << " is " << testing::Show(got)
                 << ", ImageMagick " << testing::Show(want);
        }
      }
    }
  }
}

TEST_F(TiffTest, KindsOnlyTheSampleReaderTakesMatchImageMagick) {
  if (!testing::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // CMYK with black: each of red, green, blue is (1 - ink) x (1 - black) of full scale. Levels
  // differ from ImageMagick's by its rounding through 16 bits (and libtiff's JPEG decode).
  struct Case {
    TiffRecipe recipe;
    int tolerance;
  } cases[] = {
      {{"grey 12-bit", false, 12, Colour::kGrey}, 1},
      {{"RGB 10-bit tiles", true, 10, Colour::kRgb}, 1},
      {{"CMYK 16-bit", false, 16, Colour::kCmyk}, 1},
      {{"CMYK 8-bit", false, 8, Colour::kCmyk}, 1},
      {{"CMYK JPEG", false, 8, Colour::kCmyk, COMPRESSION_JPEG}, 1},
  };
  // The CMYK files WriteTiff() makes have no black ink, so this loop cannot show whether black is
  // applied; the pictures converted further down do that.
  for (const Case& c : cases) {
    const std::string path = folder_ / "magick.tif";
    ASSERT_TRUE(WriteTiff(path, c.recipe)) << c.recipe.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(path), &image).ok()) << c.recipe.name;
    ExpectNearImageMagick(image, path, "", c.tolerance, c.recipe.name);
  }
  // Black ink: ImageMagick writes CMYK of 8 and 16 bits from a picture of every level.
  const std::string png = folder_ / "levels.png";
  ASSERT_TRUE(testing::WritePng(png, kWidth, kHeight, testing::PositionColour));
  // The last option set is grey rather than CMYK: it checks 12-bit samples written by a program
  // other than this test.
  for (const std::string options :
       {"-colorspace CMYK -depth 8", "-colorspace CMYK -depth 16",
        "-colorspace CMYK -depth 8 -compress jpeg", "-colorspace Gray -depth 12"}) {
    const std::string path = folder_ / "made by magick.tif";
    ASSERT_TRUE(testing::Run("convert '" + png + "' " + options + " '" + path + "'")) << options;
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(path), &image).ok()) << options;
    // The options were used to make the file and only name the case here. The decode for
    // comparison takes none, hence the empty string.
    ExpectNearImageMagick(image, path, "", 1, options);
  }
}

// Collects the Lab colour that the naive conversion of CMYK inks gives with red and green swapped:
// the sampler of a CMYK profile that draws red ink green.
int SwappedInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
  const double white = 1 - in[3] / 65535.0;
  const auto level = [&](int ink) {
    return static_cast<cmsUInt16Number>(std::lround((1 - in[ink] / 65535.0) * white * 65535));
  };
  const cmsUInt16Number rgb[3] = {level(1), level(0), level(2)};
  cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, out, 1);
  // A zero here would tell Little CMS to stop sampling.
  return 1;
}

// A CMYK output profile (a table from inks to Lab) under which inks show the colour with red and
// green swapped.
Bytes SwappedCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // The 16-bit formats match the arrays SwappedInks() passes, and the Lab format is the version 4
  // encoding that the table of a version 4 profile holds.
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  // The version is set before the table is written, because Little CMS chooses the stored form of
  // the table by it.
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // 11 nodes for each of 4 inks make 14641 entries of 3 values. They are filled by the sampling
  // call below, which needs |toLab| to be still open.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 11, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, SwappedInks, toLab, 0);
  // A table between curves (identity ones here), as a version 4 profile's table is stored.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // Inserting a stage hands it to the pipeline, so the stages are not freed one by one;
  // cmsPipelineFree() releases them.
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // Writing the tag stores a copy, so the pipeline remains this function's to free.
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call fills a buffer of that
  // size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsPipelineFree(pipeline);
  cmsCloseProfile(profile);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return bytes;
}

// The swap is what makes this test tell: a decoder that ignored the profile and converted the inks
// directly would show red and green in their usual places and fail.
TEST_F(TiffTest, CmykIsConvertedThroughItsProfile) {
  const Bytes profile = SwappedCmykProfile();
  const auto swapped = [](int x, int y) {
    const Rgb c = testing::PositionColour(x, y);
    return Rgb{c[1], c[0], c[2]};
  };
  TiffRecipe cases[] = {
      {"CMYK", false, 8, Colour::kCmyk},
      {"CMYK 16-bit planar tiles", true, 16, Colour::kCmyk, COMPRESSION_LZW, true},
      {"CMYKA", false, 8, Colour::kCmyk, COMPRESSION_NONE, false, true},
      {"CMYK JPEG", false, 8, Colour::kCmyk, COMPRESSION_JPEG},
  };
  // An ICC header alone takes 128 bytes, so a smaller result means that the profile was not built.
  ASSERT_GT(profile.size(), 128u);
  for (TiffRecipe& recipe : cases) {
    recipe.profile = profile;
    const std::string path = folder_ / "profile.tif";
    ASSERT_TRUE(WriteTiff(path, recipe)) << recipe.name;
    const Bytes file = testing::ReadWholeFile(path);
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadTiffHeader(file, &header)) << recipe.name;
    EXPECT_EQ(header.bitCount, recipe.alpha ? 32 : 24) << recipe.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(file, &image).ok()) << recipe.name;
    // Within the profile's coarse table (11 steps an ink) and the perceptual intent's black.
    const bool jpeg = recipe.compression == COMPRESSION_JPEG;
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb got = testing::ColourAt(image, x, y), want = swapped(x, y);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[c]));
      }
    }
    if (jpeg) {
      EXPECT_LT(testing::MeanDifference(image, swapped), 12.0) << recipe.name;
    } else {
      EXPECT_LE(worst, 8) << recipe.name;
    }
    if (testing::HaveTool("convert")) {
      // ImageMagick converts with the embedded profile when given sRGB's; its darkest levels are
      // a few lower (another black point).
      const std::string srgb = folder_ / "srgb.icc";
      cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
      cmsSaveProfileToFile(srgbProfile, srgb.c_str());
      cmsCloseProfile(srgbProfile);
      // The JPEG case can be held to a limit per pixel here, unlike against the ideal colours
      // above, since both decoders start from the same lossy data.
      ExpectNearImageMagick(image, path, "-profile '" + srgb + "'", 8, recipe.name);
    }
  }
}

// A 1-bit Group 3 fax page (0 white) of one-dimensional rows written by libtiff in |faxMode|
// (FAXMODE_NOEOL leaves the EOL codes out) and |fillOrder|; the pixel at (x, y) is black when
// Black(x, y).
bool Black(int x, int y) { return (x * x + y * 3) % 7 < 3; }

bool WriteFax(const std::string& path, int faxMode, int fillOrder) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  // With 0 as white, a set bit is a black pixel, which is how the rows below are packed.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, fillOrder);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  // The fax options and mode belong to the codec, and libtiff knows them only once the compression
  // is set, so they must follow it. The mode steers the encoder and is not stored, so the file
  // does not say whether it has EOL codes.
  TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(tiff, TIFFTAG_FAXMODE, faxMode);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
  bool ok = true;
  for (int y = 0; y < kHeight; ++y) {
    // 37 pixels take 5 bytes; the 3 bits left over stay 0.
    std::uint8_t row[(kWidth + 7) / 8] = {};
    for (int x = 0; x < kWidth; ++x) {
      if (Black(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
    }
    ok = ok && TIFFWriteScanline(tiff, row, y, 0) >= 0;
  }
  TIFFClose(tiff);
  return ok;
}

TEST_F(TiffTest, GroupThreeFaxWithAndWithoutEolCodes) {
  // ImageMagick (on libtiff's Group 3 decoder) shows the pages without EOL codes garbled.
  struct Case {
    const char* name;
    int faxMode;
    int fillOrder;
  } cases[] = {
      {"EOL codes", FAXMODE_CLASSIC, FILLORDER_MSB2LSB},
      {"no EOL", FAXMODE_NOEOL, FILLORDER_MSB2LSB},
      {"no EOL, reversed bits", FAXMODE_NOEOL, FILLORDER_LSB2MSB},
      {"no EOL, rows on bytes", FAXMODE_NOEOL | FAXMODE_BYTEALIGN, FILLORDER_MSB2LSB},
  };
  for (const Case& c : cases) {
    const std::string path = folder_ / "fax.tif";
    ASSERT_TRUE(WriteFax(path, c.faxMode, c.fillOrder)) << c.name;
    const Bytes file = testing::ReadWholeFile(path);
    PixelBuffer image;
    ASSERT_TRUE(DecodeTiff(file, &image).ok()) << c.name;
    EXPECT_TRUE(TiffFirstRowDecodes(file, file.size())) << c.name;
    testing::ExpectPixels(
        image,
        [](int x, int y) {
          return Black(x, y) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
        },
        c.name);
  }
}

TEST_F(TiffTest, OrientationTagIsLeftToExif) {
  TiffRecipe recipe{"rotated", false, 8, Colour::kRgb};
  recipe.orientation = ORIENTATION_RIGHTTOP;  // 6
  ASSERT_TRUE(WriteTiff(folder_ / "rotated.tif", recipe));
  const Bytes file = testing::ReadWholeFile(folder_ / "rotated.tif");
  // The rotation is reported by this separate function while DecodeTiff() keeps the stored order.
  // If the decoder turned the picture as well, a caller applying both would rotate it twice.
  EXPECT_EQ(OrientationToApply(kKindTiff, file), kOrientationRotate90);
  PixelBuffer image;
  ASSERT_TRUE(DecodeTiff(file, &image).ok());
  testing::ExpectPixels(image, testing::PositionColour, "stored order");
  recipe.orientation = ORIENTATION_BOTLEFT;  // 4: libtiff's reader would flip it
  ASSERT_TRUE(WriteTiff(folder_ / "flipped.tif", recipe));
  // The buffer still holds the previous picture, so this also needs a decode to replace what was
  // there.
  ASSERT_TRUE(DecodeTiff(testing::ReadWholeFile(folder_ / "flipped.tif"), &image).ok());
  testing::ExpectPixels(image, testing::PositionColour, "stored order, orientation 4");
}

// Appends the low |bytes| bytes of |value| and drops the rest: 0x0102 in two bytes is 01 02
// big-endian and 02 01 little-endian. At most 4 bytes may be asked for, as a longer shift of a
// 32-bit value is undefined.
void Put(Bytes* out, std::uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<std::uint8_t>(value >> (bigEndian ? (bytes - 1 - i) * 8 : i * 8)));
  }
}

// An uncompressed RGB TIFF written by hand with its directory first and its strips (of
// |rowsPerStrip| rows) last, so that cutting the file cuts the strips.
Bytes HandMadeTiff(bool bigEndian, std::uint32_t width, std::uint32_t height, int rowsPerStrip) {
  const int strips = (static_cast<int>(height) + rowsPerStrip - 1) / rowsPerStrip;
  // Must equal the number of entry() calls below, since the offsets that follow are computed from
  // it. TIFF also wants the entries in ascending order of tag.
  const int entries = 10;
  const std::uint32_t ifd = 8;
  // The directory is a 2-byte count, 12 bytes an entry and a 4-byte link. For 9 x 10 in strips of
  // 4 rows the bit depths are at 134, the strip offsets at 140, the counts at 152 and the pixels
  // at 164.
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
    // A single 16-bit value sits in the first two bytes of the 4-byte field in either byte order.
    // Written as 4 bytes, a big-endian 1 would end up in the last two and read as 0.
    if (type == 3 && count == 1) {
      Put(&out, value, 2, bigEndian);
      Put(&out, 0, 2, bigEndian);
    } else {
      Put(&out, value, 4, bigEndian);
    }
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  // Three 16-bit depths take 6 bytes, too many for the field, so it holds their offset.
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  // One 32-bit value fits in the field and must stand there itself; only with several strips does
  // the field point to a table.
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
    // The last strip may be shorter: 10 rows in strips of 4 leave 10 - 8 = 2 rows, so 54 bytes and
    // not 108.
    const std::uint32_t rows = std::min<std::uint32_t>(rowsPerStrip, height - s * rowsPerStrip);
    Put(&out, width * 3 * rows, 4, bigEndian);
  }
  // Pictures over 4096 pixels get no pixel data, which keeps the oversized case small. The product
  // needs 64 bits, since 65536 x 65536 would wrap to 0 in 32 and pass the test.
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
    // Steps of 13 bytes against rows of 27 put the cuts at varying places inside rows and strips.
    // The first length has no pixel data at all and must still decode, to nothing but fill.
    for (std::size_t length = dataAt; length <= file.size(); length += 13) {
      const Bytes cut = testing::Prefix(file, length);
      BitmapInfoHeader header;
      ASSERT_TRUE(ReadTiffHeader(cut, &header)) << length;
      PixelBuffer image;
      ASSERT_TRUE(DecodeTiff(cut, &image).ok()) << length;
      // Rows of strips wholly present are decoded; the others are the fill colour.
      const std::size_t presentRows = (length - dataAt) / (9 * 3);
      // Rounds down to whole strips, except that the last one has only 2 rows and is complete at
      // row 10. With 260 of the 270 bytes, 9 rows are present, but only 8 count, as the last strip
      // lacks a row.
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
  // The entries start at 10, after the header and the count; two entries further on, the value
  // field is 8 bytes in, at byte 42. The two bytes set make the little-endian offset 65535 in a
  // file of 434 bytes.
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
  // The good file has 9 x 10 = 90 pixels, so a limit of 89 must refuse it and 90 must take it: the
  // limit itself is allowed. TearDown() puts the default limits back.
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
  // Starts after the 8-byte header, so the signature and the directory offset stay intact and the
  // changes fall on strip data and directory entries.
  for (std::size_t at = 8; at < good.size(); at += 5) {
    Bytes corrupt = good;
    corrupt[at] ^= 0xA5;
    BitmapInfoHeader header;
    PixelBuffer image;
    const bool readable = ReadTiffHeader(corrupt, &header);
    // Both readers must reach the same verdict: once the header is accepted, damaged strips may
    // not make the decode fail.
    ASSERT_EQ(readable, DecodeTiff(corrupt, &image).ok()) << "byte " << at;
    if (readable) {
      // Compared with the header just read and not with kWidth, because the changed byte may be
      // part of the stored width.
      EXPECT_EQ(image.header.width, header.width) << "byte " << at;
    }
  }
}

// The version number must be in the byte order the first two letters announce, so MM followed by
// 42, 0 is refused, as is a head of only three bytes. The HEIF and WebP sniffers must turn down
// each of these heads too.
TEST(TiffSniffTest, SignatureTable) {
  struct Case {
    Bytes head;
    bool tiff;
  } cases[] = {
      {{'I', 'I', 42, 0, 8, 0, 0, 0}, true},
      {{'M', 'M', 0, 42, 0, 0, 0, 8}, true},
      {{'I', 'I', 43, 0, 8, 0, 0, 0}, true},  // BigTIFF
      {{'M', 'M', 0, 43, 0, 8, 0, 0}, true},
      {{'I', 'I', 44, 0, 8, 0, 0, 0}, false},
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
