// Tests of the JPEG, PNG and GIF codecs: files made here (encode, then decode), hand-made
// headers and bodies, cut-short files, and the public corpora replayed against reference decodes.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
#include "imagelib/limits.h"

// Reference decoder for the corpora, private to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace tilora::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;  // red, green, blue

// The path is relative, so the corpus tests find their files only when the test runs from a
// directory beside shared. Elsewhere CorpusLabels returns an empty map: the three comparison tests
// skip themselves, and the mutation test goes on with the pictures it encodes itself.
const char kCorpora[] = "../shared/corpora";
// Decoders leave this colour where a body ran out. The tests tell decoded pixels from missing ones
// by it, so a picture used in a cut-short test must not contain it; a new colour function for
// those tests has to keep to that.
const Rgb kFill = {kFillRed, kFillGreen, kFillBlue};

std::string Show(const Rgb& c) {
  std::ostringstream text;
  text << "(" << c[0] << "," << c[1] << "," << c[2] << ")";
  return text.str();
}

// The colour of pixel (x, y) of an 8-, 24- or 32-bit picture; y counts rows from the top.
// Indices past the palette read as -1.
Rgb ColourAt(const PixelBuffer& image, int x, int y) {
  // The depth picks the layout: 8 bits means palette indices, anything else is read as whole bytes
  // per pixel, so a depth under 8 must not be passed in. Neither x nor y is checked against the
  // picture's size.
  const int bits = image.header.bitCount;
  // Rows are stored from the bottom up. In a picture 10 rows high, y 0 is stored row 9 and y 9 is
  // stored row 0.
  const std::size_t row = static_cast<std::size_t>(image.header.height - 1 - y);
  const std::uint8_t* p = image.pixels.data() + row * RowStride(image.header.width, bits);
  if (bits == 8) {
    const std::size_t index = p[x];
    // An entry takes 4 bytes. With a 16-byte palette index 3 ends at byte 15 and is read, while
    // index 4 would end at byte 19 and gives -1, which equals no real colour, so a comparison
    // fails instead of reading past the palette.
    if (index * 4 + 3 >= image.palette.size()) return {-1, -1, -1};
    const std::uint8_t* entry = image.palette.data() + index * 4;
    return {entry[2], entry[1], entry[0]};
  }
  // This steps 3 or 4 bytes per pixel. The fourth byte of a 32-bit pixel is ignored, so
  // comparisons made through this function say nothing about alpha.
  p += static_cast<std::size_t>(x) * (bits / 8);
  return {p[2], p[1], p[0]};
}

// A 24-bit picture whose pixel (x, y) (top-down) is colour(x, y), with garbage in row padding.
PixelBuffer MakePicture(int width, int height, const std::function<Rgb(int, int)>& colour) {
  // The EXPECT macros are used here because gtest's ASSERT macros return without a value and so
  // compile only in functions that return void. The other helpers that return something do the
  // same.
  PixelBuffer image;
  EXPECT_TRUE(AllocatePixels(width, height, 24, &image).ok());
  const std::size_t stride = RowStride(width, 24);
  // The padding keeps this value because the loop below writes only width * 3 bytes of each row.
  // An encoder that took padding for samples, or used the wrong stride, would then give wrong
  // pixels in the round-trip tests.
  std::fill(image.pixels.begin(), image.pixels.end(), 0xA5);
  for (int y = 0; y < height; ++y) {
    // The same flip as in ColourAt, so that colour(x, y) written here is what ColourAt(image, x,
    // y) reads back.
    std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      p[x * 3] = static_cast<std::uint8_t>(c[2]);
      p[x * 3 + 1] = static_cast<std::uint8_t>(c[1]);
      p[x * 3 + 2] = static_cast<std::uint8_t>(c[0]);
    }
  }
  return image;
}

// Pixel colours that encode the position and are never the fill colour.
Rgb PositionColour(int x, int y) { return {(x * 7) % 256, (y * 13) % 256, 1 + (x + y) % 255}; }

// A smooth picture that lossy coding keeps close.
Rgb SmoothColour(int x, int y) {
  // Red and green stay within 38 to 218 and blue within 68 to 188. No pixel comes near the black
  // fill, even after lossy coding has moved it by the few steps the tests tolerate.
  return {static_cast<int>(128 + 90 * std::sin(x * 0.11)),
          static_cast<int>(128 + 90 * std::cos(y * 0.13)),
          static_cast<int>(128 + 60 * std::sin((x + y) * 0.07))};
}

// A noisy picture whose high frequencies matter.
Rgb NoisyColour(int x, int y) {
  // The arithmetic is unsigned so that the products wrap in a defined way and give the same
  // picture everywhere. Red is 1 + h % 255, hence 1 to 255, which keeps every pixel off the fill
  // colour: at (0, 0) the hash is 0 and the pixel is (1, 0, 0).
  const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
  return {1 + static_cast<int>(h % 255), static_cast<int>((h >> 8) % 256),
          static_cast<int>((h >> 16) % 256)};
}

// Largest channel difference between two pictures of one size, and the mean absolute one.
struct Difference {
  int largest = 0;
  double mean = 0;
  int x = 0, y = 0;  // where the largest is
};

// The loop runs over the size of |a| and does not look at that of |b|, so |b| must be at least as
// large. A picture without pixels would give 0 divided by 0 as its mean.
Difference Compare(const PixelBuffer& a, const PixelBuffer& b) {
  Difference d;
  std::uint64_t sum = 0;
  for (int y = 0; y < a.header.height; ++y) {
    for (int x = 0; x < a.header.width; ++x) {
      const Rgb p = ColourAt(a, x, y), q = ColourAt(b, x, y);
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(p[c] - q[c]);
        sum += diff;
        // Replacing the whole struct also resets the mean, which does no harm because the mean is
        // set only after the loop. The strict comparison keeps the first place, in reading order,
        // where the largest difference occurs.
        if (diff > d.largest) d = {diff, 0, x, y};
      }
    }
  }
  d.mean = static_cast<double>(sum) / (3.0 * a.header.width * a.header.height);
  return d;
}

// Expects every pixel of |got| to be exactly the colour of |want|, naming the first that is not.
void ExpectSamePixels(const PixelBuffer& got, const PixelBuffer& want, const std::string& name) {
  // A failed ASSERT leaves only this function and the calling test carries on. The sizes come
  // first because the pixel loop would otherwise read outside the smaller picture. Depths are not
  // compared: an 8-bit picture may equal a 24-bit one.
  ASSERT_EQ(got.header.width, want.header.width) << name;
  ASSERT_EQ(got.header.height, want.header.height) << name;
  for (int y = 0; y < want.header.height; ++y) {
    for (int x = 0; x < want.header.width; ++x) {
      const Rgb g = ColourAt(got, x, y), w = ColourAt(want, x, y);
      if (g != w) {
        FAIL() << name << ": pixel x " << x << " y " << y << " is " << Show(g) << ", want "
               << Show(w);
      }
    }
  }
}

// A file that cannot be opened gives empty bytes, not an error, so callers that need the file must
// check for that themselves, as ReplayCorpus does.
Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Prefix(const Bytes& file, std::size_t length) {
  // The length is clamped to the file's size. A FindMarker result can therefore be passed in
  // directly: when the marker is not found it is the file size, and the prefix is the whole file.
  return Bytes(file.begin(), file.begin() + std::min(length, file.size()));
}

// ---- JPEG ------------------------------------------------------------------------------------

// Compresses top-down interleaved samples with libjpeg. |script| (optional) is a scan script.
Bytes CompressJpeg(int width, int height, J_COLOR_SPACE space, int components, const Bytes& samples,
                   int quality, const std::vector<jpeg_scan_info>& script = {},
                   bool progressive = false, bool fullChroma = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // libjpeg's standard error manager ends the process on a fatal error, so a wrong combination of
  // arguments stops the whole test run and does not come back as a failure.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and moves it as it grows. The pointer and size are final
  // only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // This must follow in_color_space, from which it chooses the stored form: RGB becomes YCbCr with
  // chroma at half resolution, and CMYK is stored as CMYK with an Adobe marker. It must also
  // precede the settings below, which it would otherwise overwrite.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // The defaults give luma a sampling factor of 2 each way and chroma 1. Lowering luma to 1 makes
  // all components equal, so chroma is kept at full resolution.
  if (fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&cinfo);
  if (!script.empty()) {
    // A given script replaces the one set up by jpeg_simple_progression. libjpeg keeps only the
    // pointer, so |script| has to live until the compression is finished; as a parameter it does.
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which makes it the loop's counter. The cast is
    // needed because JSAMPROW points to mutable samples, though the compressor only reads them.
    // Rows lie back to back, without padding.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor does not release the memory destination's buffer, so it can still be
  // copied here and has to be freed on the next line.
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// Top-down RGB samples of a picture made by MakePicture's colour function.
Bytes RgbSamples(int width, int height, const std::function<Rgb(int, int)>& colour) {
  // Unlike a PixelBuffer, the result runs from the top row down, in red, green, blue order and
  // without row padding, which is what CompressJpeg expects for JCS_RGB.
  Bytes samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      samples.insert(samples.end(),
                     {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                      static_cast<std::uint8_t>(c[2])});
    }
  }
  return samples;
}

Bytes EncodeToJpeg(const PixelBuffer& image) {
  Bytes file;
  EXPECT_TRUE(EncodeJpeg(image, 100, &file).ok());
  return file;
}

// Offset of the |n|th (1-based) marker 0xFF |code| in |file|, or the file size.
std::size_t FindMarker(const Bytes& file, std::uint8_t code, int n) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    // The countdown sits last in the condition so that it moves only on a match. This is a plain
    // byte search, not a parse. Inside entropy-coded data it finds no false markers, since a data
    // byte 0xFF is followed there by a stuffed 0x00.
    if (file[i] == 0xFF && file[i + 1] == code && --n == 0) return i;
  }
  return file.size();
}

// Rewrites the height and width of the first SOFn frame header.
Bytes WithJpegSize(Bytes file, std::uint8_t sof, int width, int height) {
  // After the two marker bytes come two of length and one of sample precision, so the height lies
  // at offsets 5 and 6 and the width at 7 and 8, high byte first: 16385 is written as 0x40 0x01.
  // The file is taken by value and the caller's copy stays as it was.
  const std::size_t at = FindMarker(file, sof, 1);
  EXPECT_LT(at, file.size());
  file[at + 5] = static_cast<std::uint8_t>(height >> 8);
  file[at + 6] = static_cast<std::uint8_t>(height);
  file[at + 7] = static_cast<std::uint8_t>(width >> 8);
  file[at + 8] = static_cast<std::uint8_t>(width);
  return file;
}

// The sizes 1x1, 5x3 and 37x23 are no multiples of 8, so the last blocks are only partly used and
// the decoder has to crop them. Checking the header reader and the decoder on the same bytes shows
// that they agree on size and depth.
TEST(JpegCodecTest, RoundTripStaysClose) {
  struct Case {
    int width, height;
    std::function<Rgb(int, int)> colour;
    int largest;  // tolerated channel difference
  };
  // The position picture gets a wider tolerance because its channels wrap: red falls from 252 at x
  // 36 to 3 at x 37, and such edges lose more in lossy coding than the slow waves of SmoothColour.
  const Case cases[] = {{1, 1, SmoothColour, 2},
                        {5, 3, SmoothColour, 3},
                        {37, 23, SmoothColour, 3},
                        {64, 48, PositionColour, 12}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    const PixelBuffer original = MakePicture(c.width, c.height, c.colour);
    const Bytes file = EncodeToJpeg(original);
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadJpegHeader(file, &header)) << name;
    EXPECT_EQ(header.width, c.width) << name;
    EXPECT_EQ(header.height, c.height) << name;
    EXPECT_EQ(header.bitCount, 24) << name;
    PixelBuffer decoded;
    ASSERT_TRUE(DecodeJpeg(file, &decoded).ok()) << name;
    ASSERT_EQ(decoded.header.bitCount, 24) << name;
    ASSERT_EQ(decoded.pixels.size(), RowStride(c.width, 24) * c.height) << name;
    const Difference d = Compare(decoded, original);
    EXPECT_LE(d.largest, c.largest)
        << name << " at x " << d.x << " y " << d.y << ": " << Show(ColourAt(decoded, d.x, d.y))
        << " vs " << Show(ColourAt(original, d.x, d.y));
  }
}

// The samples rise by 10 per column from 20 to 200, so a shifted or mirrored row would show at
// once. Quality 100 keeps each one within 2 of its value.
TEST(JpegCodecTest, GreyDecodesToEightBitsWithGreyRamp) {
  const int width = 19, height = 11;
  Bytes samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) samples.push_back(static_cast<std::uint8_t>(20 + x * 10));
  const Bytes file = CompressJpeg(width, height, JCS_GRAYSCALE, 1, samples, 100);
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadJpegHeader(file, &header));
  EXPECT_EQ(header.bitCount, 8);
  PixelBuffer image;
  ASSERT_TRUE(DecodeJpeg(file, &image).ok());
  ASSERT_EQ(image.header.bitCount, 8);
  ASSERT_EQ(image.palette.size(), 256u * 4);
  // Entry i must be the grey i, so that a stored index is itself the grey level. Without this ramp
  // the right indices would still show wrong colours.
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(image.palette[i * 4 + c], i) << "entry " << i;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int got = ColourAt(image, x, y)[1];
      ASSERT_LE(std::abs(got - (20 + x * 10)), 2) << "x " << x << " y " << y << " got " << got;
    }
  }
}

TEST(JpegCodecTest, CmykConvertsByInkConvention) {
  // Four 16x16 patches: red, green, blue and a half-tone grey, given as inks.
  struct Ink {
    int c, m, y, k;
    Rgb rgb;
  };
  // An ink of 255 is full cover, so cyan 0 with magenta and yellow at 255 leaves red. Black 128
  // alone leaves 255 - 128 = 127 in each channel.
  const Ink inks[] = {{0, 255, 255, 0, {255, 0, 0}},
                      {255, 0, 255, 0, {0, 255, 0}},
                      {255, 255, 0, 0, {0, 0, 255}},
                      {0, 0, 0, 128, {127, 127, 127}}};
  // Files with the Adobe marker hold the inks inverted, 255 meaning no ink. Both passes describe
  // the same four patches and must decode to the same colours, which fails if the decoder ignores
  // the marker or inverts without it.
  for (const bool adobeInverted : {true, false}) {
    const int width = 64, height = 16;
    Bytes samples;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Each patch is 16 pixels wide and so begins on an 8-pixel block boundary: x 0 to 15 is
        // the first ink, 48 to 63 the fourth. Neighbouring inks therefore do not mix within a
        // block.
        const Ink& ink = inks[x / 16];
        for (int v : {ink.c, ink.m, ink.y, ink.k}) {
          samples.push_back(static_cast<std::uint8_t>(adobeInverted ? 255 - v : v));
        }
      }
    }
    Bytes file = CompressJpeg(width, height, JCS_CMYK, 4, samples, 100);
    if (!adobeInverted) {
      // Without the Adobe marker the inks read as stored: drop the APP14 segment.
      const std::size_t at = FindMarker(file, 0xEE, 1);
      ASSERT_LT(at, file.size());
      // A segment's length counts its own two bytes but not the two of the marker, hence the + 2.
      // The Adobe segment states 14, so 16 bytes are erased.
      const std::size_t length = (file[at + 2] << 8 | file[at + 3]) + 2;
      file.erase(file.begin() + at, file.begin() + at + length);
    }
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadJpegHeader(file, &header));
    EXPECT_EQ(header.bitCount, 24);
    PixelBuffer image;
    ASSERT_TRUE(DecodeJpeg(file, &image).ok());
    ASSERT_EQ(image.header.bitCount, 24);
    for (int patch = 0; patch < 4; ++patch) {
      // The sample is taken at the middle of the patch, at x 8, 24, 40 and 56, away from the edges
      // to its neighbours.
      const Rgb got = ColourAt(image, patch * 16 + 8, 8);
      for (int c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(got[c] - inks[patch].rgb[c]), 3)
            << (adobeInverted ? "Adobe" : "plain") << " patch " << patch << " got " << Show(got)
            << " want " << Show(inks[patch].rgb);
      }
    }
  }
}

TEST(JpegCodecTest, HeaderRefusals) {
  // This file has a baseline frame header, marker 0xC0, and the one below a progressive one, 0xC2.
  // WithJpegSize must be given the matching code to find the header whose size it rewrites.
  const Bytes good = EncodeToJpeg(MakePicture(16, 16, SmoothColour));
  // Full-resolution chroma: 6 bytes of coefficients per pixel.
  const Bytes progressive =
      CompressJpeg(16, 16, JCS_RGB, 3, RgbSamples(16, 16, SmoothColour), 90, {}, true, true);
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
  };
  // The progressive cases straddle the memory limit: at 6 bytes a pixel, 13000 x 13000 needs about
  // 1.01 GB of coefficients and passes, while 16384 x 16384 needs 1.61 GB and is refused, though a
  // baseline file of that size is accepted.
  const Case cases[] = {
      {"good", good, true},
      {"empty", {}, false},
      {"garbage", Bytes(300, 0x5A), false},
      {"signature only", {0xFF, 0xD8, 0xFF}, false},
      {"cut before the first scan", Prefix(good, FindMarker(good, 0xDA, 1)), false},
      {"height 0", WithJpegSize(good, 0xC0, 16, 0), false},
      {"width 0", WithJpegSize(good, 0xC0, 0, 16), false},
      // 16384 x 16384 is exactly the pixel limit and 805 MB at 24 bits.
      {"baseline at the limit", WithJpegSize(good, 0xC0, 16384, 16384), true},
      {"baseline over the pixel limit", WithJpegSize(good, 0xC0, 16384, 16385), false},
      {"baseline 65000 square", WithJpegSize(good, 0xC0, 65000, 65000), false},
      {"progressive small", progressive, true},
      // Its coefficients alone would take 1.5 GB.
      {"progressive at the pixel limit", WithJpegSize(progressive, 0xC2, 16384, 16384), false},
      {"progressive within the memory limit", WithJpegSize(progressive, 0xC2, 13000, 13000), true},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    EXPECT_EQ(ReadJpegHeader(c.file, &header), c.readable) << c.name;
    // Only refused files go on to the decoder, to show that it refuses them too. Decoding the
    // readable ones would take real memory for the sizes written into their headers, up to 805 MB.
    if (!c.readable) {
      PixelBuffer image;
      EXPECT_FALSE(DecodeJpeg(c.file, &image).ok()) << c.name;
    }
  }
}

TEST(JpegCodecTest, HugeDeclaredSizeWithLittleDataEndsQuickly) {
  // The body runs out at once: the decode stops there and the picture is fill.
  const Bytes file =
      WithJpegSize(EncodeToJpeg(MakePicture(16, 16, SmoothColour)), 0xC0, 4000, 3000);
  PixelBuffer image;
  // A body that ends early is no error: the decoder reports success and leaves the rest as fill.
  // The data of a 16x16 picture does not complete even one row of blocks 4000 pixels wide, so row
  // 100 lies far below anything decoded.
  ASSERT_TRUE(DecodeJpeg(file, &image).ok());
  ASSERT_EQ(image.header.width, 4000);
  EXPECT_EQ(ColourAt(image, 3999, 2999), kFill);
  EXPECT_EQ(ColourAt(image, 0, 100), kFill);
}

// Decodes a cut-short copy of a picture and checks that the top rows come out close to the
// original and every row from some row on is fill.
void ExpectTopRowsThenFill(const Bytes& file, const PixelBuffer& original, std::size_t keep,
                           int tolerance, const std::string& name) {
  // |original| must have no row that is entirely fill, since the first such row is taken as the
  // place where the data ended. |keep| is the number of bytes left of |file|; passing its full
  // size decodes it uncut, for bodies damaged in the middle.
  PixelBuffer image;
  ASSERT_TRUE(DecodeJpeg(Prefix(file, keep), &image).ok()) << name;
  ASSERT_EQ(image.header.width, original.header.width) << name;
  ASSERT_EQ(image.header.height, original.header.height) << name;
  ASSERT_EQ(image.header.bitCount, 24) << name;
  // Starting at the height means that no fill row was found. The check below that firstFill is
  // less than the height then fails, so a cut that cost nothing does not pass unnoticed.
  int firstFill = image.header.height;
  for (int y = 0; y < image.header.height && firstFill == image.header.height; ++y) {
    bool allFill = true;
    for (int x = 0; x < image.header.width; ++x) allFill &= ColourAt(image, x, y) == kFill;
    if (allFill) firstFill = y;
  }
  // More than 8 rows must survive, that is, more than one row of 8x8 blocks. A decoder that gave
  // up after the first one would fail here.
  EXPECT_GT(firstFill, 8) << name;
  EXPECT_LT(firstFill, image.header.height) << name;
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      const Rgb got = ColourAt(image, x, y), want = ColourAt(original, x, y);
      // Below the first fill row nothing but fill is accepted, so no partly decoded or stale row
      // may follow it. Above it each channel must lie within |tolerance| of the original.
      if (y >= firstFill) {
        ASSERT_EQ(got, kFill) << name << " x " << x << " y " << y;
      } else {
        for (int c = 0; c < 3; ++c) {
          ASSERT_LE(std::abs(got[c] - want[c]), tolerance)
              << name << " x " << x << " y " << y << ": " << Show(got) << " vs " << Show(want);
        }
      }
    }
  }
}

TEST(JpegCodecTest, CutShortOrCorruptBodyKeepsRowsBeforeIt) {
  const PixelBuffer original = MakePicture(48, 96, SmoothColour);
  const Bytes file = EncodeToJpeg(original);
  const std::size_t scan = FindMarker(file, 0xDA, 1);
  // The midpoint is counted from the start-of-scan marker, so the headers and tables stay whole.
  // With the marker at 600 in a file of 3000 bytes, the cut falls at 1800.
  const std::size_t half = scan + (file.size() - scan) / 2;
  ExpectTopRowsThenFill(file, original, half, 4, "cut in half");
  // Only the two bytes of the end marker are gone here. The helper still wants at least one fill
  // row, so the last rows count as lost although their data is there.
  ExpectTopRowsThenFill(file, original, file.size() - 2, 4, "end marker missing");

  // A marker in the middle of the entropy-coded data ends the good data there.
  Bytes corrupt = file;
  corrupt[half] = 0xFF;
  // 0xFF 0xD5 is a restart marker. Unlike a cut, it leaves more data behind it, and the test
  // demands that none of that data reaches the picture.
  corrupt[half + 1] = 0xD0 + 5;
  ExpectTopRowsThenFill(corrupt, original, corrupt.size(), 4, "stray marker");

  // A grey picture cut short becomes 24-bit with fill below.
  Bytes grey(48 * 96, 128);
  const Bytes greyFile = CompressJpeg(48, 96, JCS_GRAYSCALE, 1, grey, 100);
  // The expected picture is 24-bit as well, because the helper asserts that depth: black below
  // grey rows must come out as the fill colour, and a whole grey file would have stayed at 8 bits.
  const PixelBuffer greyOriginal = MakePicture(48, 96, [](int, int) { return Rgb{128, 128, 128}; });
  const std::size_t greyScan = FindMarker(greyFile, 0xDA, 1);
  ExpectTopRowsThenFill(greyFile, greyOriginal, greyScan + (greyFile.size() - greyScan) / 2, 2,
                        "grey cut in half");
}

TEST(JpegCodecTest, ProgressiveCutShortShowsTheScansItHas) {
  const PixelBuffer original = MakePicture(64, 64, SmoothColour);
  // The script of jpeg_simple_progression begins with the lowest frequency of all components for
  // the whole picture and refines it in later scans. That is why losing the end costs sharpness
  // and not rows.
  const Bytes file =
      CompressJpeg(64, 64, JCS_RGB, 3, RgbSamples(64, 64, SmoothColour), 95, {}, true);
  PixelBuffer whole, cut;
  ASSERT_TRUE(DecodeJpeg(file, &whole).ok());
  EXPECT_LE(Compare(whole, original).largest, 12);
  // Cut inside the fourth scan: the picture is whole, only coarser.
  ASSERT_TRUE(DecodeJpeg(Prefix(file, FindMarker(file, 0xDA, 4) + 40), &cut).ok());
  // The 40 bytes beyond the marker reach past the short scan header into its data, so a scan is
  // broken off midway. The wide mean tolerance allows for the missing detail, and the loop below
  // shows that no row was left as fill.
  const Difference d = Compare(cut, original);
  EXPECT_LT(d.mean, 12.0);
  for (int y = 0; y < 64; ++y) EXPECT_NE(ColourAt(cut, 32, y), kFill) << "row " << y;
}

TEST(JpegCodecTest, ShowsAtMostTheFirstHundredScans) {
  // Spectral selection, one coefficient of one component per scan: 1 + 63 * 3 = 190 scans.
  std::vector<jpeg_scan_info> script;
  // The fields are the number of components, their indices, the first and last coefficient, and
  // two bit positions for successive approximation, unused here. The first scan carries
  // coefficient 0 of all three components, which may share a scan; the others must go one
  // component at a time.
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    for (int component = 0; component < 3; ++component) {
      script.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
    }
  }
  const int size = 32;
  // The progressive flag stays false because libjpeg recognises a progressive script by its
  // coefficient ranges. Noise puts weight on the high frequencies that the late scans carry, and
  // full-resolution chroma keeps the subsampling from blurring it.
  const Bytes file = CompressJpeg(size, size, JCS_RGB, 3, RgbSamples(size, size, NoisyColour), 100,
                                  script, false, true);
  PixelBuffer all, hundred;
  ASSERT_TRUE(DecodeJpeg(file, &all).ok());
  // The same file cut just before its 101st scan shows the same picture...
  ASSERT_TRUE(DecodeJpeg(Prefix(file, FindMarker(file, 0xDA, 101)), &hundred).ok());
  // The first 100 scans are the one for coefficient 0 and 99 more, that is, coefficients 1 to 33
  // of three components. Coefficients 34 to 63 come later and must have no effect, so the two
  // pictures have to be equal to the last bit.
  ExpectSamePixels(all, hundred, "190 scans vs the first 100");
  // ... which lacks what the later scans carry.
  int width, height, channels;
  stbi_uc* full = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                        &channels, 3);
  ASSERT_NE(full, nullptr);
  // The owner releases stb_image's buffer on every way out, including a failed ASSERT. MakePicture
  // copies the samples at once, so the reference does not depend on the buffer afterwards.
  std::unique_ptr<stbi_uc, void (*)(void*)> owner(full, stbi_image_free);
  const PixelBuffer reference = MakePicture(size, size, [&](int x, int y) {
    const stbi_uc* p = full + (y * size + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  });
  // First the reference is shown to be close to the source noise, which proves that the file does
  // carry the fine detail. Only then does a large difference from it mean that DecodeJpeg left the
  // late scans out.
  EXPECT_LT(Compare(reference, MakePicture(size, size, NoisyColour)).mean, 3.0);
  EXPECT_GT(Compare(all, reference).mean, 5.0);
}

TEST(JpegCodecTest, ScaledDecode) {
  // Neither side is a multiple of 8, so the expected sizes show the rounding up: at scale 3 the
  // width is (111 + 7) / 8 = 14 and the height (60 + 7) / 8 = 8. One flat colour makes the centre
  // pixel comparable at any scale.
  const int width = 37, height = 20;
  const PixelBuffer original = MakePicture(width, height, [](int, int) {
    return Rgb{200, 100, 50};
  });
  const Bytes file = EncodeToJpeg(original);
  for (int n = 1; n <= 8; ++n) {
    PixelBuffer image;
    ASSERT_TRUE(DecodeJpegScaled(file, n, &image).ok()) << "scale " << n;
    EXPECT_EQ(image.header.width, (width * n + 7) / 8) << "scale " << n;
    EXPECT_EQ(image.header.height, (height * n + 7) / 8) << "scale " << n;
    const Rgb centre = ColourAt(image, image.header.width / 2, image.header.height / 2);
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(centre[c] - Rgb{200, 100, 50}[c]), 3) << "scale " << n << Show(centre);
    }
  }
  PixelBuffer image;
  // The scale counts eighths and runs from 1 to 8; the values just outside on both sides must be
  // refused.
  EXPECT_FALSE(DecodeJpegScaled(file, 0, &image).ok());
  EXPECT_FALSE(DecodeJpegScaled(file, 9, &image).ok());
}

TEST(JpegCodecTest, EncoderRefusesOtherDepths) {
  PixelBuffer grey;
  ASSERT_TRUE(AllocatePixels(4, 4, 8, &grey).ok());
  Bytes file;
  EXPECT_FALSE(EncodeJpeg(grey, 100, &file).ok());
  // A picture that was never given pixels must be refused as well, before the encoder touches its
  // data.
  EXPECT_FALSE(EncodeJpeg(PixelBuffer(), 100, &file).ok());
}

// ---- PNG -------------------------------------------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
  // Inverting at both ends is part of PNG's CRC. It also lets a finished result be passed back as
  // |crc| to continue over further bytes, since this inversion undoes the last one.
  crc = ~crc;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from 0 gives a mask of all ones when it is set and 0 otherwise, so
    // the polynomial is applied only for a 1 bit. The polynomial is in its reflected form, which
    // fits the shift to the right.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBig32(Bytes* out, std::uint32_t v) {
  // PNG stores integers with the high byte first: 16385 goes out as 00 00 40 01.
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<std::uint8_t>(v >> shift));
}

void AddChunk(Bytes* png, const char* type, const Bytes& data) {
  PutBig32(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so the start is noted after the
  // length has been written. |type| must point to at least four characters.
  const std::size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  // The CRC argument is worked out before PutBig32 appends anything, so the size used here does
  // not yet include the CRC's own bytes. An empty IEND chunk ends in AE 42 60 82.
  PutBig32(png, Crc32(png->data() + start, png->size() - start));
}

// A PNG of only a header and an empty data chunk (enough for ReadPngHeader).
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                    bool withPalette) {
  // These eight bytes are the PNG signature. The three zeros that end the header data below stand
  // for the compression method, the filter method and no interlacing.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBig32(&ihdr, width);
  PutBig32(&ihdr, height);
  ihdr.insert(ihdr.end(),
              {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  AddChunk(&png, "IHDR", ihdr);
  // Six bytes make two palette entries. Colour type 3 needs this chunk before the image data, and
  // leaving it out makes the case of a palette picture without one.
  if (withPalette) AddChunk(&png, "PLTE", Bytes(6, 0x40));
  AddChunk(&png, "IDAT", {});
  AddChunk(&png, "IEND", {});
  return png;
}

Bytes EncodeToPng(const PixelBuffer& image) {
  Bytes file;
  EXPECT_TRUE(EncodePng(image, &file).ok());
  return file;
}

// Encodes an interlaced 8-bit RGB PNG of |image| with libspng.
Bytes EncodeInterlacedPng(const PixelBuffer& image) {
  const int width = image.header.width, height = image.header.height;
  Bytes rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = ColourAt(image, x, y);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                             static_cast<std::uint8_t>(c[2])});
    }
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Without this option libspng needs a stream to write to. It has to be set before encoding
  // starts for spng_get_png_buffer to have something to return.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  ihdr.interlace_method = SPNG_INTERLACE_ADAM7;
  spng_set_ihdr(ctx, &ihdr);
  // The samples are given as plain rows from the top; libspng picks the pixels of each Adam7 pass
  // from them. The finalize flag writes the end chunk, without which the buffer would not be a
  // complete file.
  EXPECT_EQ(spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  // Fetching the buffer passes its ownership to the caller. It is copied and then released with
  // free, apart from the context, which has its own call.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return file;
}

TEST(PngCodecTest, RoundTripIsExact) {
  // The small sizes leave some Adam7 passes empty: the second pass starts at column 4, so a
  // picture up to 4 wide has none of it, and the third starts at row 4, so 301x4 lacks that one.
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {5, 7}, {64, 33}, {301, 4}};
  for (const auto& [width, height] : sizes) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    const PixelBuffer original = MakePicture(width, height, PositionColour);
    const Bytes file = EncodeToPng(original);
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadPngHeader(file, &header)) << name;
    EXPECT_EQ(header.width, width) << name;
    EXPECT_EQ(header.height, height) << name;
    EXPECT_EQ(header.bitCount, 24) << name;
    PixelBuffer decoded;
    ASSERT_TRUE(DecodePng(file, &decoded).ok()) << name;
    ASSERT_EQ(decoded.header.bitCount, 24) << name;
    ASSERT_EQ(decoded.pixels.size(), RowStride(width, 24) * height) << name;
    ExpectSamePixels(decoded, original, name);

    PixelBuffer interlaced;
    // The library's own encoder is used only for the plain file; the interlaced one comes from the
    // helper above. Both must lead to the same pixels although their rows arrive in different
    // orders.
    ASSERT_TRUE(DecodePng(EncodeInterlacedPng(original), &interlaced).ok()) << name;
    ExpectSamePixels(interlaced, original, name + " interlaced");
  }
}

TEST(PngCodecTest, HeaderRefusals) {
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
    int bitCount;
  };
  // The expected depth follows from the colour type: palettes and grey up to 8 bits give 8, RGB
  // and 16-bit grey give 24, and anything with an alpha channel gives 32. The size limits are met
  // exactly by 16384 x 16384 and passed by one more row.
  const Case cases[] = {
      {"rgb", PngHeaderOnly(10, 10, 8, 2, false), true, 24},
      {"grey 4-bit", PngHeaderOnly(10, 10, 4, 0, false), true, 8},
      {"grey 16-bit", PngHeaderOnly(10, 10, 16, 0, false), true, 24},
      {"palette", PngHeaderOnly(10, 10, 8, 3, true), true, 8},
      {"grey alpha", PngHeaderOnly(10, 10, 8, 4, false), true, 32},
      {"rgba 16-bit", PngHeaderOnly(10, 10, 16, 6, false), true, 32},
      {"palette without PLTE", PngHeaderOnly(10, 10, 8, 3, false), false, 0},
      {"width 0", PngHeaderOnly(0, 10, 8, 2, false), false, 0},
      {"height 0", PngHeaderOnly(10, 0, 8, 2, false), false, 0},
      {"bad depth", PngHeaderOnly(10, 10, 3, 2, false), false, 0},
      {"rgba at the limits", PngHeaderOnly(16384, 16384, 8, 6, false), true, 32},
      {"over the pixel limit", PngHeaderOnly(16384, 16385, 8, 2, false), false, 0},
      {"2^31 wide", PngHeaderOnly(0x80000000u, 1, 8, 2, false), false, 0},
      {"empty", {}, false, 0},
      {"garbage", Bytes(100, 0x33), false, 0},
      {"signature only", Prefix(PngHeaderOnly(10, 10, 8, 2, false), 8), false, 0},
      {"cut in the header", Prefix(PngHeaderOnly(10, 10, 8, 2, false), 20), false, 0},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    ASSERT_EQ(ReadPngHeader(c.file, &header), c.readable) << c.name;
    if (c.readable) {
      EXPECT_EQ(header.bitCount, c.bitCount) << c.name;
    } else {
      PixelBuffer image;
      EXPECT_FALSE(DecodePng(c.file, &image).ok()) << c.name;
    }
  }
  // A bad CRC on the header is refused; on an ancillary chunk it is ignored.
  Bytes badHeaderCrc = PngHeaderOnly(10, 10, 8, 2, false);
  // The offset is 8 for the signature, 8 for the chunk's length and type, and 13 for the header
  // data, so byte 29 is the first of the CRC. Flipping one bit there leaves the header fields
  // themselves intact.
  badHeaderCrc[8 + 8 + 13] ^= 1;
  BitmapInfoHeader header;
  EXPECT_FALSE(ReadPngHeader(badHeaderCrc, &header));
}

// Expects each pixel of |image| to be either the original's or the fill colour, |decoded|
// telling which, and both kinds to be present.
void ExpectDecodedOrFill(const PixelBuffer& image, const PixelBuffer& original,
                         const std::function<bool(int, int)>& decoded, const std::string& name) {
  // |decoded| is asked twice for each pixel, so it must give the same answer both times. Counting
  // both kinds guards the test itself: a cut that removed nothing, or everything, would otherwise
  // pass without proving anything.
  int kept = 0, filled = 0;
  for (int y = 0; y < original.header.height; ++y) {
    for (int x = 0; x < original.header.width; ++x) {
      const Rgb got = ColourAt(image, x, y);
      const Rgb want = decoded(x, y) ? ColourAt(original, x, y) : kFill;
      ASSERT_EQ(got, want) << name << ": pixel x " << x << " y " << y << " is " << Show(got)
                           << ", want " << Show(want);
      (decoded(x, y) ? kept : filled)++;
    }
  }
  EXPECT_GT(kept, 0) << name;
  EXPECT_GT(filled, 0) << name;
}

TEST(PngCodecTest, CutShortBodyKeepsDecodedRows) {
  // Noise, so that the data is large against the pieces libspng reads at once.
  const PixelBuffer original = MakePicture(200, 150, NoisyColour);
  const Bytes file = EncodeToPng(original);
  for (const double fraction : {0.3, 0.7}) {
    // The fraction is of the whole file, headers included. At 0.3 and 0.7 the header is well
    // inside the kept part, so the decode must still report success.
    const Bytes cut = Prefix(file, static_cast<std::size_t>(file.size() * fraction));
    PixelBuffer image;
    ASSERT_TRUE(DecodePng(cut, &image).ok()) << fraction;
    ASSERT_EQ(image.header.bitCount, 24);
    // Find the first row that is fill; every row above must be exact and every row from it fill.
    int firstFill = 0;
    while (firstFill < 150 && ColourAt(image, 0, firstFill) != kFill) ++firstFill;
    // The first fill row was found by looking at column 0 alone, which works because no noise
    // pixel is black. This call then checks the full width: a row that is only partly decoded
    // would fail it.
    ExpectDecodedOrFill(
        image, original, [&](int, int y) { return y < firstFill; },
        "cut at " + std::to_string(fraction));
  }
}

TEST(PngCodecTest, CutShortInterlacedKeepsEarlyPasses) {
  // Noise compresses evenly, so the position in the file follows the number of pixels passed: half
  // the file is about the first six passes, which hold half the pixels.
  const PixelBuffer original = MakePicture(128, 128, NoisyColour);
  const Bytes file = EncodeInterlacedPng(original);
  // Cut at about the middle: the first passes are whole, the last one (half the data) missing.
  PixelBuffer image;
  ASSERT_TRUE(DecodePng(Prefix(file, file.size() / 2), &image).ok());
  ASSERT_EQ(image.header.bitCount, 24);
  // Pixels of pass 1 (every 8th pixel of every 8th row) must be there; of pass 7 (odd rows) not.
  EXPECT_EQ(ColourAt(image, 8, 8), ColourAt(original, 8, 8));
  // Row 31 is the sixteenth of the 64 odd rows that make up the last pass. Testing it and not row
  // 1 leaves room for a cut that falls a little after the middle and lets the first odd rows
  // through.
  EXPECT_EQ(ColourAt(image, 5, 31), kFill);
  // And every pixel is one or the other.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const Rgb got = ColourAt(image, x, y);
      // The earlier pixels must stay where they are, with fill between them. Spreading an early
      // pass over its neighbours, as viewers do while loading, would fail here.
      ASSERT_TRUE(got == kFill || got == ColourAt(original, x, y)) << "x " << x << " y " << y;
    }
  }
}

TEST(PngCodecTest, EncoderRefusesOtherDepths) {
  PixelBuffer image;
  ASSERT_TRUE(AllocatePixels(4, 4, 32, &image).ok());
  Bytes file;
  EXPECT_FALSE(EncodePng(image, &file).ok());
}

// ---- GIF -------------------------------------------------------------------------------------

std::vector<GifColorType> FourColours() {
  // The vector starts out zeroed, so index 0 is black, followed by red, green and blue. Four
  // entries are already a power of two, so MakeGif adds none.
  std::vector<GifColorType> colours(4);
  colours[1].Red = 255;
  colours[2].Green = 255;
  colours[3].Blue = 255;
  return colours;
}

// A GIF made with giflib for a test: screen, optional global table, records before the frame,
// and one frame of given indices (top-down).
struct GifSpec {
  // The defaults make a valid 4x4 picture whose frame covers the whole screen, so a test changes
  // only what it is about. The frame may reach past the screen; MakeGif takes care of that.
  int screenWidth = 4, screenHeight = 4;
  int background = 0;
  std::vector<GifColorType> globalColours = FourColours();
  std::vector<GifColorType> localColours;
  int left = 0, top = 0, width = 4, height = 4;
  bool interlace = false;
  int transparent = NO_TRANSPARENT_COLOR;
  int comments = 0;  // comment extensions before the frame
  // The index must stay below the size of the table in use. It is given in frame coordinates, not
  // screen coordinates, with y counted from the top also when the frame is interlaced.
  std::function<int(int, int)> index = [](int x, int y) { return (x + y) % 4; };
  bool frame = true;
  bool dropGlobalTable = false;  // written, then cut out of the file
};

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  // UserData is the vector handed to EGifOpen. giflib takes any return value other than |length|
  // as a write error, so the full length has to be returned.
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

Bytes MakeGif(const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  // Extensions belong to version 89a, which is why it is asked for before anything is written.
  EGifSetGifVersion(gif, true);
  auto makeMap = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
    if (colours.empty()) return nullptr;
    // A GIF colour table holds a power of two entries and at least 2, and GifMakeMapObject refuses
    // other counts. Five colours become a table of 8, the last three black.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> padded(colours);
    padded.resize(size, GifColorType{0, 0, 0});
    return GifMakeMapObject(size, padded.data());
  };
  ColorMapObject* global = makeMap(spec.globalColours);
  ColorMapObject* local = makeMap(spec.localColours);
  // giflib writes no frame that leaves the screen: the screen is written large enough and
  // its size put back afterwards.
  const int writtenWidth = std::max(spec.screenWidth, spec.left + spec.width);
  const int writtenHeight = std::max(spec.screenHeight, spec.top + spec.height);
  // The background index goes out unchanged. It refers to the global table, also for a frame that
  // has a local table of its own.
  EXPECT_NE(EGifPutScreenDesc(gif, writtenWidth, writtenHeight, 8, spec.background, global),
            GIF_ERROR);
  for (int i = 0; i < spec.comments; ++i) EGifPutComment(gif, "x");
  if (spec.transparent != NO_TRANSPARENT_COLOR) {
    // The control block applies to the frame that follows it, so it has to be written before the
    // image descriptor. Its fields are the disposal, the user input flag, the delay and the
    // transparent index.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, spec.transparent};
    GifByteType block[4];
    const std::size_t length = EGifGCBToExtension(&control, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
  }
  if (spec.frame) {
    EXPECT_NE(
        EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlace, local),
        GIF_ERROR);
    // Rows go out in file order: interlaced frames in their four passes.
    std::vector<int> order;
    // Each pair is the first row and the step of a pass. For 37 rows the passes hold 5, 5, 9 and
    // 18 rows, 37 together, so each row is written exactly once.
    if (spec.interlace) {
      for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < spec.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < spec.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(spec.width);
    for (int y : order) {
      for (int x = 0; x < spec.width; ++x) line[x] = static_cast<GifPixelType>(spec.index(x, y));
      EXPECT_NE(EGifPutLine(gif, line.data(), spec.width), GIF_ERROR);
    }
  }
  // Closing writes the trailer and releases |gif|. The bytes are complete only from here on, so
  // the edits below have to come after it.
  EGifCloseFile(gif, &error);
  // The screen's width and height lie at offsets 6 to 9, low byte first. The values are put back
  // even when nothing was enlarged, in which case they are the same as before.
  out[6] = static_cast<std::uint8_t>(spec.screenWidth);
  out[7] = static_cast<std::uint8_t>(spec.screenWidth >> 8);
  out[8] = static_cast<std::uint8_t>(spec.screenHeight);
  out[9] = static_cast<std::uint8_t>(spec.screenHeight >> 8);
  if (spec.dropGlobalTable && global != nullptr) {
    // The top bit of this byte says that a global table follows. It has to be cleared together
    // with removing the table, or a reader would take the next records for colours.
    out[10] &= 0x7F;
    // The table starts after the 6-byte signature and the 7-byte screen descriptor and takes 3
    // bytes an entry, so four colours are 12 bytes. The count comes from the padded map, not from
    // the spec.
    out.erase(out.begin() + 13, out.begin() + 13 + 3 * global->ColorCount);
  }
  // giflib made its own copies of both maps when it wrote them, so these are still ours to free. A
  // null map is accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

Rgb ColourOf(const GifColorType& c) { return {c.Red, c.Green, c.Blue}; }

TEST(GifCodecTest, FrameOverBackgroundClippedToTheScreen) {
  struct Case {
    std::string name;
    GifSpec spec;
  };
  std::vector<Case> cases;
  cases.push_back({"whole screen", GifSpec()});
  GifSpec inside;
  inside.screenWidth = 7;
  inside.screenHeight = 5;
  inside.background = 2;
  inside.left = 2;
  inside.top = 1;
  inside.width = 3;
  inside.height = 3;
  cases.push_back({"inside, background 2", inside});
  // The later cases start from |inside| and change one aspect each. This one puts a 6x9 frame at
  // (5, 3) on a 7x5 screen, so only its top left 2x2 pixels are visible and the rest must be
  // dropped.
  GifSpec over = inside;
  over.left = 5;
  over.top = 3;
  over.width = 6;
  over.height = 9;
  cases.push_back({"past the right and bottom", over});
  GifSpec interlaced = inside;
  interlaced.screenHeight = 40;
  interlaced.height = 37;
  interlaced.interlace = true;
  // With the default index, rows 4 or 8 apart look the same, and a mix-up between passes could go
  // unseen. Dividing y by 3 makes such rows differ: rows 0, 4 and 8 start with 0, 1 and 2.
  interlaced.index = [](int x, int y) { return (x + y / 3) % 4; };
  cases.push_back({"interlaced", interlaced});
  GifSpec transparent = inside;
  transparent.transparent = 3;
  cases.push_back({"transparent index 3", transparent});
  GifSpec local = inside;
  // The frame takes its colours from this table while the background stays green from the global
  // one, so one 8-bit picture has to hold colours of both tables.
  local.localColours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  cases.push_back({"local table", local});
  GifSpec noTable = inside;
  noTable.dropGlobalTable = true;
  cases.push_back({"no colour table", noTable});

  for (const Case& c : cases) {
    const GifSpec& s = c.spec;
    const Bytes file = MakeGif(s);
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadGifHeader(file, &header)) << c.name;
    EXPECT_EQ(header.width, s.screenWidth) << c.name;
    EXPECT_EQ(header.height, s.screenHeight) << c.name;
    EXPECT_EQ(header.bitCount, 8) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeGif(file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.bitCount, 8) << c.name;
    ASSERT_EQ(image.header.width, s.screenWidth) << c.name;
    auto colourOfIndex = [&](int index) -> Rgb {
      if (s.dropGlobalTable) return {index, index, index};  // the grey ramp
      return ColourOf((s.localColours.empty() ? s.globalColours : s.localColours)[index]);
    };
    // Without a global table the background index means nothing: index 0.
    const Rgb background =
        s.dropGlobalTable ? colourOfIndex(0) : ColourOf(s.globalColours[s.background]);
    for (int y = 0; y < s.screenHeight; ++y) {
      for (int x = 0; x < s.screenWidth; ++x) {
        const int fx = x - s.left, fy = y - s.top;
        // The background is the default, and a frame pixel replaces it only when it lies inside
        // the frame and is not the transparent index. Transparent pixels therefore show the
        // background colour, not the colour of their own entry.
        Rgb want = background;
        if (fx >= 0 && fx < s.width && fy >= 0 && fy < s.height &&
            s.index(fx, fy) != s.transparent) {
          want = colourOfIndex(s.index(fx, fy));
        }
        const Rgb got = ColourAt(image, x, y);
        ASSERT_EQ(got, want) << c.name << ": pixel x " << x << " y " << y << " is " << Show(got)
                             << ", want " << Show(want);
      }
    }
  }
}

TEST(GifCodecTest, HeaderRefusals) {
  auto with = [](const std::function<void(GifSpec*)>& change) {
    GifSpec spec;
    change(&spec);
    return MakeGif(spec);
  };
  Bytes zeroScreen = MakeGif(GifSpec());
  zeroScreen[6] = zeroScreen[7] = 0;  // logical screen width
  Bytes zeroFrame = MakeGif(GifSpec());
  const std::size_t descriptor = 13 + 3 * 4;  // header, screen, 4-entry global table
  // This guards the computed offset: 0x2C introduces an image descriptor, and 13 + 12 = 25 is
  // where it must stand. In the descriptor the left and top fields take offsets 1 to 4, the width
  // 5 and 6, the height 7 and 8.
  ASSERT_EQ(zeroFrame[descriptor], 0x2C);
  zeroFrame[descriptor + 5] = zeroFrame[descriptor + 6] = 0;  // frame width
  Bytes hugeFrame = MakeGif(GifSpec());
  for (int i = 5; i <= 8; ++i) hugeFrame[descriptor + i] = 0xFF;  // 65535 x 65535
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
  };
  // The extension cases fix the limit exactly: 1000 records before the frame are read past, one
  // more is refused. The cuts at 9 and 16 bytes fall inside the screen descriptor, which ends at
  // 13, and the colour table, which ends at 25.
  const Case cases[] = {
      {"good", MakeGif(GifSpec()), true},
      {"no frame", with([](GifSpec* s) { s->frame = false; }), false},
      {"zero screen", zeroScreen, false},
      {"zero frame", zeroFrame, false},
      {"frame over the limits", hugeFrame, false},
      {"screen over the limits", with([](GifSpec* s) { s->screenWidth = s->screenHeight = 65535; }),
       false},
      {"1000 extensions first", with([](GifSpec* s) { s->comments = 1000; }), true},
      {"1001 extensions first", with([](GifSpec* s) { s->comments = 1001; }), false},
      {"cut in the screen", Prefix(MakeGif(GifSpec()), 9), false},
      {"cut in the table", Prefix(MakeGif(GifSpec()), 16), false},
      {"empty", {}, false},
      {"garbage", Bytes(64, 0x47), false},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    EXPECT_EQ(ReadGifHeader(c.file, &header), c.readable) << c.name;
    if (!c.readable) {
      PixelBuffer image;
      EXPECT_FALSE(DecodeGif(c.file, &image).ok()) << c.name;
    }
  }
}

TEST(GifCodecTest, CutShortFrameKeepsDecodedRows) {
  for (const bool interlace : {false, true}) {
    const std::string name = interlace ? "interlaced" : "sequential";
    GifSpec spec;
    spec.screenWidth = spec.width = 64;
    spec.screenHeight = spec.height = 64;
    spec.interlace = interlace;
    std::vector<GifColorType> colours;
    for (int i = 0; i < 256; ++i) {
      // The constant blue of 7 keeps all 256 colours different from the fill, so a fill pixel can
      // only mean missing data.
      colours.push_back({static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 7});
    }
    spec.globalColours = colours;
    spec.index = [](int x, int y) { return NoisyColour(x, y)[0]; };  // barely compressible
    const Bytes file = MakeGif(spec);
    PixelBuffer whole;
    ASSERT_TRUE(DecodeGif(file, &whole).ok()) << name;
    ASSERT_EQ(whole.header.bitCount, 8) << name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeGif(Prefix(file, file.size() / 2), &image).ok()) << name;
    // The palette already has all 256 entries in use and none is the fill colour, so a picture
    // with missing rows cannot stay at 8 bits. The whole file does, as checked above.
    ASSERT_EQ(image.header.bitCount, 24) << name;
    // Sequential: the top rows; interlaced: the first pass (every 8th row) at least.
    int rows = 0;
    while (rows < 64 && ColourAt(image, 0, interlace ? 0 : rows) != kFill && !interlace) ++rows;
    // |rows| is captured by reference and describes the sequential case. For an interlaced frame
    // the loop above does not run, |rows| stays 0, and the function is replaced below.
    std::function<bool(int, int)> decoded = [&](int, int y) { return y < rows; };
    if (interlace) {
      // Which rows came is known from the pass order; check rows 0, 8, ... are there and the
      // odd rows (the last pass) are not.
      for (int y = 0; y < 64; y += 8)
        EXPECT_NE(ColourAt(image, 3, y), kFill) << name << " row " << y;
      // The odd rows are the second half of the pixel data. The 768-byte colour table counts
      // towards the half of the file that is kept, so the cut falls before the first of them.
      for (int y = 1; y < 64; y += 2)
        EXPECT_EQ(ColourAt(image, 3, y), kFill) << name << " row " << y;
      // Column 0 of the decoded picture itself tells which rows arrived. ExpectDecodedOrFill then
      // demands that such a row match the whole decode across its width, so a row with only its
      // start decoded fails.
      decoded = [&](int, int y) { return ColourAt(image, 0, y) != kFill; };
    }
    ExpectDecodedOrFill(image, whole, decoded, name);
  }
}

TEST(GifCodecTest, FewColoursRoundTripExactly) {
  // 200 colours: kept as they are.
  const PixelBuffer original = MakePicture(33, 17, [](int x, int y) {
    // The 561 pixels run through all 200 values. Red and green add up to 255 and differ for each
    // i, so there are exactly 200 colours, few enough for one table without quantising.
    const int i = (x + y * 33) % 200;
    return Rgb{i, 255 - i, (i * 3) % 256};
  });
  Bytes file;
  ASSERT_TRUE(EncodeGif(original, &file).ok());
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadGifHeader(file, &header));
  EXPECT_EQ(header.width, 33);
  EXPECT_EQ(header.height, 17);
  PixelBuffer decoded;
  ASSERT_TRUE(DecodeGif(file, &decoded).ok());
  ASSERT_EQ(decoded.header.bitCount, 8);
  ExpectSamePixels(decoded, original, "200 colours");
}

// |image| averaged over 4x4 blocks: what error diffusion keeps.
PixelBuffer Blur(const PixelBuffer& image) {
  // Rows and columns beyond a multiple of 4 are dropped, and the averages are cut to whole
  // numbers. The 160x92 picture used below becomes 40x23 with nothing left over.
  return MakePicture(image.header.width / 4, image.header.height / 4, [&](int bx, int by) {
    Rgb sum = {0, 0, 0};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += ColourAt(image, bx * 4 + x, by * 4 + y)[c];
    return Rgb{sum[0] / 16, sum[1] / 16, sum[2] / 16};
  });
}

TEST(GifCodecTest, ManyColoursQuantiseClosely) {
  const PixelBuffer original = MakePicture(160, 92, SmoothColour);
  Bytes file;
  ASSERT_TRUE(EncodeGif(original, &file).ok());
  PixelBuffer decoded;
  ASSERT_TRUE(DecodeGif(file, &decoded).ok());
  ASSERT_EQ(decoded.header.bitCount, 8);
  EXPECT_LE(decoded.palette.size(), 256u * 4);
  const Difference d = Compare(decoded, original);
  // Both pictures are averaged the same way, so what remains is the colour shift over small areas.
  // Its mean limit is 3 against 8 for single pixels, which holds only if the errors cancel among
  // neighbours.
  const Difference blurred = Compare(Blur(decoded), Blur(original));
  // Error diffusion trades exactness of single pixels for the right colour of small areas.
  EXPECT_LT(d.mean, 8.0);
  EXPECT_LT(blurred.mean, 3.0) << "blurred";
  EXPECT_LT(blurred.largest, 24) << "blurred";
}

TEST(GifCodecTest, EncoderRefusesOtherDepthsAndSizes) {
  PixelBuffer image;
  ASSERT_TRUE(AllocatePixels(4, 4, 8, &image).ok());
  Bytes file;
  EXPECT_FALSE(EncodeGif(image, &file).ok());
  // GIF stores sizes in 16 bits, so 65535 is the widest possible. The allocation succeeds at
  // 65536, which shows that the refusal comes from the encoder and not from the general limits.
  ASSERT_TRUE(AllocatePixels(65536, 1, 24, &image).ok());
  EXPECT_FALSE(EncodeGif(image, &file).ok());
}

// ---- Public corpora --------------------------------------------------------------------------

// Files of MANIFEST.tsv under |corpus| whose path ends with |extension|, with their labels.
std::map<std::string, std::string> CorpusLabels(const std::string& corpus,
                                                const std::string& extension) {
  std::map<std::string, std::string> labels;
  // A missing manifest is not reported: the first getline fails and the map stays empty, which
  // callers take as a sign that the corpus is absent.
  std::ifstream manifest(std::string(kCorpora) + "/MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, path, label;
    std::getline(fields, name, '\t');
    std::getline(fields, path, '\t');
    std::getline(fields, label, '\t');
    // The map is sorted by path, so the files come in the same order whatever order the manifest
    // has. The mutation test needs this, as its random numbers are handed out file by file.
    if (name == corpus && path.ends_with(extension)) labels[path] = label;
  }
  return labels;
}

// Decodes |file| with stb_image to top-down RGB; empty when it cannot.
PixelBuffer DecodeWithStb(const Bytes& file) {
  int width, height, channels;
  stbi_uc* rgb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                       &channels, 3);
  // An empty picture stands for a refusal, so callers must check the width before comparing, or a
  // comparison that loops over the reference would have no pixels to look at.
  if (rgb == nullptr) return PixelBuffer();
  std::unique_ptr<stbi_uc, void (*)(void*)> owner(rgb, stbi_image_free);
  return MakePicture(width, height, [&](int x, int y) {
    const stbi_uc* p = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  });
}

using HeaderReader = bool (*)(std::span<const std::uint8_t>, BitmapInfoHeader*);
using Decoder = Status (*)(std::span<const std::uint8_t>, PixelBuffer*);

// Reads and decodes every file of a corpus. Good files must decode to their header's size;
// others may be refused but never crash or disagree with their header. |check| compares good
// files with a reference. Returns the number of good files.
int ReplayCorpus(
    const std::map<std::string, std::string>& labels, HeaderReader readHeader, Decoder decode,
    const std::function<void(const std::string&, const Bytes&, const PixelBuffer&)>& check) {
  int good = 0;
  for (const auto& [path, label] : labels) {
    // Files labelled ref are not pictures under test, so they are neither decoded nor counted.
    if (label == "ref") continue;
    SCOPED_TRACE(path + " (" + label + ")");
    const Bytes file = ReadWholeFile(std::string(kCorpora) + "/" + path);
    EXPECT_FALSE(file.empty());
    BitmapInfoHeader header;
    const bool readable = readHeader(file, &header);
    PixelBuffer image;
    const Status status = decode(file, &image);
    // This is the contract the codecs keep: a file decodes exactly when its header is readable.
    // Damage after the header costs pixels, not the decode, so the check holds for bad files too.
    EXPECT_EQ(status.ok(), readable);
    if (readable && status.ok()) {
      EXPECT_EQ(image.header.width, header.width);
      EXPECT_EQ(image.header.height, header.height);
      EXPECT_EQ(image.pixels.size(),
                RowStride(image.header.width, image.header.bitCount) * image.header.height);
    }
    if (label == "good") {
      ++good;
      EXPECT_TRUE(readable);
      if (readable && status.ok()) {
        // The depth is compared for good files only. A damaged 8-bit picture may come out at 24
        // bits to hold the fill colour, so it can rightly differ from its header.
        EXPECT_EQ(image.header.bitCount, header.bitCount);
        check(path, file, image);
      }
    } else if (label == "bomb") {
      // A file labelled bomb has to be stopped by the header reader, before memory is taken for
      // its declared size.
      EXPECT_FALSE(readable);
    }
    // Every prefix of the file decodes safely too (a sample of lengths).
    for (std::size_t length = 1; length < file.size(); length += 1 + file.size() / 7) {
      // The step is a little over a seventh of the file, which gives at most seven lengths: 1,
      // 102, 203 and so on up to 607 for 700 bytes. The readable answer may differ from one prefix
      // to the next, but the decoder must give the same one.
      const Bytes prefix = Prefix(file, length);
      const bool prefixReadable = readHeader(prefix, &header);
      PixelBuffer part;
      EXPECT_EQ(decode(prefix, &part).ok(), prefixReadable) << "prefix " << length;
    }
  }
  return good;
}

TEST(CodecsCorpusTest, PngSuiteMatchesReferenceDecoder) {
  const auto labels = CorpusLabels("pngsuite", ".png");
  if (labels.empty()) GTEST_SKIP() << "PngSuite not found under " << kCorpora;
  const int good =
      ReplayCorpus(labels, ReadPngHeader, DecodePng,
                   [](const std::string& path, const Bytes& file, const PixelBuffer& image) {
                     // Both sides leave alpha out: stb_image is asked for three channels, and
                     // ColourAt skips the fourth byte of a 32-bit pixel. Transparent test pictures
                     // are therefore compared by their stored colours.
                     const PixelBuffer reference = DecodeWithStb(file);
                     ASSERT_GT(reference.header.width, 0) << "reference decoder refused " << path;
                     ExpectSamePixels(image, reference, path);
                   });
  // The lower bound keeps the test from passing on a manifest that lists only a few files.
  EXPECT_GT(good, 150);
}

TEST(CodecsCorpusTest, JpegTestImagesDecode) {
  const auto labels = CorpusLabels("jpeg-testimages", ".jpg");
  if (labels.empty()) GTEST_SKIP() << "jpeg-testimages not found under " << kCorpora;
  const PixelBuffer rendering =
      DecodeWithStb(ReadWholeFile(std::string(kCorpora) + "/jpeg-testimages/testorig.jpg"));
  const int good =
      ReplayCorpus(labels, ReadJpegHeader, DecodeJpeg,
                   [&](const std::string& path, const Bytes&, const PixelBuffer& image) {
                     // The three test pictures are one picture coded three ways (one
                     // arithmetic-coded, which the reference decoder does not read): each is
                     // compared with the reference decode of one.
                     ASSERT_EQ(image.header.width, rendering.header.width) << path;
                     ASSERT_EQ(image.header.height, rendering.header.height) << path;
                     // Only the mean is limited, because the pictures were coded in different ways
                     // and single pixels may differ more. The size checks above must come first,
                     // since Compare trusts both sizes.
                     const Difference d = Compare(image, rendering);
                     EXPECT_LT(d.mean, 2.0) << path;
                   });
  EXPECT_EQ(good, 3);
}

TEST(CodecsCorpusTest, GiflibPicturesMatchTheirDumps) {
  const auto labels = CorpusLabels("giflib", ".gif");
  if (labels.empty()) GTEST_SKIP() << "giflib pictures not found under " << kCorpora;
  const int good = ReplayCorpus(
      labels, ReadGifHeader, DecodeGif,
      [](const std::string& path, const Bytes&, const PixelBuffer& image) {
        // The dumps are of the whole animation drawn frame over frame with no transparency; they
        // show the first frame where a picture has one frame and no transparent colour.
        const std::string name = path.substr(path.rfind('/') + 1);
        static const char* const kSingleFrame[] = {"gifgrid.gif", "porsche.gif", "solid2.gif",
                                                   "treescap.gif", "treescap-interlaced.gif"};
        // A picture outside the list skips only this comparison. ReplayCorpus has already checked
        // it against its header and goes on to its prefixes, and it counts towards the eight good
        // files.
        if (std::find(std::begin(kSingleFrame), std::end(kSingleFrame), name) ==
            std::end(kSingleFrame)) {
          return;
        }
        const Bytes dump = ReadWholeFile(std::string(kCorpora) + "/giflib/tests/" +
                                         name.substr(0, name.size() - 4) + ".rgb");
        const int width = image.header.width, height = image.header.height;
        // A dump is bare RGB, 3 bytes a pixel from the top row down, with no size of its own. Its
        // length is checked first so that the lambda below cannot read past its end.
        ASSERT_EQ(dump.size(), static_cast<std::size_t>(width) * height * 3) << path;
        ExpectSamePixels(image,
                         MakePicture(width, height,
                                     [&](int x, int y) {
                                       const std::uint8_t* p =
                                           dump.data() +
                                           (static_cast<std::size_t>(y) * width + x) * 3;
                                       return Rgb{p[0], p[1], p[2]};
                                     }),
                         path);
      });
  EXPECT_EQ(good, 8);
}

// Random byte changes to every good corpus file of |corpus| and to files made by |encode|: the
// header and the decode must agree and nothing may crash or read outside the file (run under
// the sanitizers to see the latter).
void ExpectMutantsDecodeSafely(const std::string& corpus, const std::string& extension,
                               HeaderReader readHeader, Decoder decode,
                               Status (*encode)(const PixelView&, std::vector<std::uint8_t>*)) {
  std::vector<Bytes> originals;
  for (const auto& [path, label] : CorpusLabels(corpus, extension)) {
    if (label == "good") originals.push_back(ReadWholeFile(std::string(kCorpora) + "/" + path));
  }
  // One smooth and one noisy picture are added, so that the test has something to change even when
  // the corpora are absent.
  for (const auto& colour : {SmoothColour, NoisyColour}) {
    Bytes file;
    ASSERT_TRUE(encode(MakePicture(37, 29, colour), &file).ok());
    originals.push_back(file);
  }
  // The seed is fixed and the generator's output is set by the C++ standard, so a failure can be
  // repeated from the file and round it names. Adding a file or another call to |random| changes
  // all the mutants that come after it.
  std::mt19937 random(4321);
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const Bytes& original = originals[i];
    for (int round = 0; round < 60; ++round) {
      Bytes file = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        // Half the changes fall in the first 200 bytes, where the headers are.
        const std::size_t span =
            random() % 2 ? std::min<std::size_t>(file.size(), 200) : file.size();
        file[random() % span] = static_cast<std::uint8_t>(random());
      }
      // About one mutant in four is also cut, to anything from 0 bytes to one less than the full
      // size, so empty files are among the inputs.
      if (random() % 4 == 0) file.resize(random() % file.size());
      BitmapInfoHeader header;
      const bool readable = readHeader(file, &header);
      // A changed size decodes the same code at greater cost: skip the large ones.
      if (readable && std::int64_t{header.width} * header.height > (1 << 22)) continue;
      PixelBuffer image;
      // Pictures of up to 4194304 pixels, such as 2048 x 2048, get here. Files with an unreadable
      // header do too, since the decoder has to refuse them by itself.
      const Status status = decode(file, &image);
      ASSERT_EQ(status.ok(), readable) << "file " << i << " round " << round;
      if (readable) {
        ASSERT_EQ(image.header.width, header.width) << "file " << i << " round " << round;
        ASSERT_EQ(image.pixels.size(),
                  RowStride(image.header.width, image.header.bitCount) * image.header.height)
            << "file " << i << " round " << round;
      }
    }
  }
}

TEST(CodecsCorpusTest, MutatedFilesDecodeSafely) {
  ExpectMutantsDecodeSafely("jpeg-testimages", ".jpg", ReadJpegHeader, DecodeJpeg,
                            [](const PixelView& image, std::vector<std::uint8_t>* out) {
                              return EncodeJpeg(image, 100, out);
                            });
  // The PNG and GIF encoders have the expected form and are passed directly; the parameter's type
  // selects their vector overload. The JPEG one needs the lambda above to supply its quality.
  ExpectMutantsDecodeSafely("pngsuite", ".png", ReadPngHeader, DecodePng, EncodePng);
  ExpectMutantsDecodeSafely("giflib", ".gif", ReadGifHeader, DecodeGif, EncodeGif);
}

// A sink that keeps at most |capacity| bytes and refuses the write that would pass it.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(std::size_t capacity) : capacity_(capacity) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    // A write that does not fit is refused whole, not cut to what is left, so |bytes| holds only
    // complete writes and does not grow beyond the capacity.
    if (bytes.size() + size > capacity_) return false;
    bytes.insert(bytes.end(), data, data + size);
    ++writes;
    return true;
  }
  Bytes bytes;
  int writes = 0;

 private:
  std::size_t capacity_;
};

// Every encoder streams: through a sink it gives the bytes the vector form gives, and a sink that
// fills up (a full disk) ends the encode with an error, whatever byte it fills up at.
TEST(EncodeToSinkTest, SameBytesAsWholeFileAndStopsWhenTheSinkIsFull) {
  // Noise keeps the compressed files large, so that half their size falls in the pixel data and
  // not in a header.
  const PixelBuffer image = MakePicture(301, 203, NoisyColour);
  struct Case {
    const char* name;
    std::function<Status(ByteSink*)> toSink;
    std::function<Status(Bytes*)> toVector;
  };
  const Case cases[] = {
      {"BMP", [&](ByteSink* s) { return EncodeBmp(image, s); },
       [&](Bytes* out) { return EncodeBmp(image, out); }},
      {"JPEG", [&](ByteSink* s) { return EncodeJpeg(image, 100, s); },
       [&](Bytes* out) { return EncodeJpeg(image, 100, out); }},
      {"PNG", [&](ByteSink* s) { return EncodePng(image, s); },
       [&](Bytes* out) { return EncodePng(image, out); }},
      {"GIF", [&](ByteSink* s) { return EncodeGif(image, s); },
       [&](Bytes* out) { return EncodeGif(image, out); }},
  };
  for (const Case& c : cases) {
    Bytes whole;
    ASSERT_TRUE(c.toVector(&whole).ok()) << c.name;
    // The capacity is exactly the size of the vector form, so an encoder that sent even one byte
    // more through the sink would fail here, before the contents are compared.
    LimitedSink all(whole.size());
    ASSERT_TRUE(c.toSink(&all).ok()) << c.name;
    EXPECT_EQ(all.bytes, whole) << c.name;
    // Capacity 0 refuses the first write and size - 1 refuses the last one. The latter matters
    // most: an encoder that ignored the result of its closing write would report success for a
    // file that lacks its end.
    for (const std::size_t capacity :
         {std::size_t{0}, std::size_t{1}, whole.size() / 2, whole.size() - 1}) {
      LimitedSink full(capacity);
      EXPECT_FALSE(c.toSink(&full).ok()) << c.name << " sink of " << capacity << " bytes";
    }
  }
}

}  // namespace
}  // namespace tilora::codec
