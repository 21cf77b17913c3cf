// Tests of the PNG codec: files made here (encode, then decode) and with libspng, hand-made
// headers, cut-short and interlaced files, and PngSuite against the reference decoder.

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/imagelib.h"
#include "imagelib/limits.h"
#include "testsupport/codec_pictures.h"

namespace tilora::codec {
namespace {

// Computes the CRC-32 that PNG uses, bit by bit and low bit first. The value is inverted on entry
// and on return, so an earlier result passed as |crc| carries on over further bytes, and the
// default 0 starts a new sum from all ones.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the bit about to be shifted out is 1 and zero otherwise, so
    // the polynomial is mixed in only for a 1 bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Appends the high byte first, as PNG stores its integers: 0x01020304 goes out as 01 02 03 04.
void PutBig32(Bytes* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<std::uint8_t>(v >> shift));
}

void AddChunk(Bytes* png, const char* type, const Bytes& data) {
  PutBig32(png, static_cast<std::uint32_t>(data.size()));
  // Marks the type field, after the length: a chunk's CRC covers type and data but not the length,
  // while the length counts the data alone.
  const std::size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  PutBig32(png, Crc32(png->data() + start, png->size() - start));
}

// A PNG of only a header and an empty data chunk (enough for ReadPngHeader).
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                    bool withPalette) {
  // The arguments go into the header unchecked, so that tests can also build headers a reader must
  // refuse, such as depth 3 or width 0.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBig32(&ihdr, width);
  PutBig32(&ihdr, height);
  // The three zeros are the compression, filter and interlace methods; with them IHDR has its
  // fixed 13 bytes.
  ihdr.insert(ihdr.end(),
              {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  AddChunk(&png, "IHDR", ihdr);
  // Six bytes make two palette entries of three bytes each. PLTE has to come before IDAT, because
  // MakePlan reads only the chunks ahead of the image data.
  if (withPalette) AddChunk(&png, "PLTE", Bytes(6, 0x40));
  AddChunk(&png, "IDAT", {});
  AddChunk(&png, "IEND", {});
  return png;
}

Bytes EncodeToPng(const PixelBuffer& image) {
  Bytes file;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
  // after a failure the caller still gets whatever was written.
  EXPECT_TRUE(EncodePng(image, &file).ok());
  return file;
}

// Encodes an interlaced 8-bit RGB PNG of |image| with libspng.
Bytes EncodeInterlacedPng(const PixelBuffer& image) {
  const int width = image.header.width, height = image.header.height;
  Bytes rgb;
  // Collects the rows from the top down as red, green, blue with no padding between them, the
  // layout SPNG_FMT_PNG means for 8-bit truecolour; libspng splits them into passes itself.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = ColourAt(image, x, y);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                             static_cast<std::uint8_t>(c[2])});
    }
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Has to be set before encoding: libspng then keeps the file in a buffer of its own, which is
  // fetched below.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  ihdr.interlace_method = SPNG_INTERLACE_ADAM7;
  spng_set_ihdr(ctx, &ihdr);
  EXPECT_EQ(spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  // The buffer now belongs to the caller, so it is copied and then released with free, apart from
  // the context.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return file;
}

TEST(PngCodecTest, RoundTripIsExact) {
  // Sizes below 8x8 leave some Adam7 passes empty. An interlaced 1x1 picture has pass 0 only, so
  // its decode also covers the check DecodePixels makes for the end after its row loop.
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
    // EncodePng writes no colour chunks, so PngColourSpace returns its default here and the stored
    // values are expected back unchanged.
    ASSERT_TRUE(DecodePng(file, &decoded).ok()) << name;
    ASSERT_EQ(decoded.header.bitCount, 24) << name;
    ASSERT_EQ(decoded.pixels.size(), RowStride(width, 24) * height) << name;
    ExpectSamePixels(decoded, original, name);

    PixelBuffer interlaced;
    ASSERT_TRUE(DecodePng(EncodeInterlacedPng(original), &interlaced).ok()) << name;
    ExpectSamePixels(interlaced, original, name + " interlaced");
  }
}

TEST(PngCodecTest, HeaderRefusals) {
  // |bitCount| is compared only for readable files; the refused ones carry 0 as a filler.
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
    int bitCount;
  };
  // 16384 x 16384 is 268,435,456 pixels and must pass, while one row more must not. The 20-byte
  // prefix holds the signature (8), the chunk's length and type (8) and the width (4), so IHDR
  // breaks off before the height.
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
      // DecodePng goes through the same MakePlan, so it has to refuse what ReadPngHeader refuses.
      // Readable cases are not decoded: their data chunk is empty, and the one at the limits would
      // need 16384 * 16384 * 4 bytes, 1 GiB, of pixels.
      PixelBuffer image;
      EXPECT_FALSE(DecodePng(c.file, &image).ok()) << c.name;
    }
  }
  // A bad CRC on the header is refused; on an ancillary chunk it is ignored.
  Bytes badHeaderCrc = PngHeaderOnly(10, 10, 8, 2, false);
  // Offset 29 is the first CRC byte of IHDR: 8 bytes of signature, 8 of length and type, 13 of
  // data.
  badHeaderCrc[8 + 8 + 13] ^= 1;
  BitmapInfoHeader header;
  EXPECT_FALSE(ReadPngHeader(badHeaderCrc, &header));
}

TEST(PngCodecTest, CutShortBodyKeepsDecodedRows) {
  // Noise, so that the data is large against the pieces libspng reads at once.
  const PixelBuffer original = MakePicture(200, 150, NoisyColour);
  const Bytes file = EncodeToPng(original);
  for (const double fraction : {0.3, 0.7}) {
    const Bytes cut = Prefix(file, static_cast<std::size_t>(file.size() * fraction));
    PixelBuffer image;
    // A body that ends early is still a success: the reader passes the shortened IDAT chunk on,
    // then reports the end of the file, and the rows not reached are painted in the fill colour.
    ASSERT_TRUE(DecodePng(cut, &image).ok()) << fraction;
    ASSERT_EQ(image.header.bitCount, 24);
    // Find the first row that is fill; every row above must be exact and every row from it fill.
    int firstFill = 0;
    while (firstFill < 150 && ColourAt(image, 0, firstFill) != kFill) ++firstFill;
    // The search above looks at column 0 only; this check extends its result to whole rows.
    ExpectDecodedOrFill(
        image, original, [&](int, int y) { return y < firstFill; },
        "cut at " + std::to_string(fraction));
  }
}

TEST(PngCodecTest, CutShortInterlacedKeepsEarlyPasses) {
  const PixelBuffer original = MakePicture(128, 128, NoisyColour);
  const Bytes file = EncodeInterlacedPng(original);
  // Cut at about the middle: the first passes are whole, the last one (half the data) missing.
  PixelBuffer image;
  ASSERT_TRUE(DecodePng(Prefix(file, file.size() / 2), &image).ok());
  ASSERT_EQ(image.header.bitCount, 24);
  // Pixels of pass 1 (every 8th pixel of every 8th row) must be there; of pass 7 (odd rows) not.
  EXPECT_EQ(ColourAt(image, 8, 8), ColourAt(original, 8, 8));
  // Row 31 is row (31 - 1) / 2 = 15 of the 64 in the last pass. That pass is the second half of
  // the data, so the row starts at roughly 62% of it, well beyond the cut.
  EXPECT_EQ(ColourAt(image, 5, 31), kFill);
  // And every pixel is one or the other.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const Rgb got = ColourAt(image, x, y);
      // Missing pixels lie scattered between decoded ones here, so no single row divides the two
      // as in the test above.
      ASSERT_TRUE(got == kFill || got == ColourAt(original, x, y)) << "x " << x << " y " << y;
    }
  }
}

TEST(PngCodecTest, EncoderRefusesOtherDepths) {
  PixelBuffer image;
  // The picture is valid in itself, so the depth alone makes CheckSaveable refuse it, before
  // anything is written.
  ASSERT_TRUE(AllocatePixels(4, 4, 32, &image).ok());
  Bytes file;
  EXPECT_FALSE(EncodePng(image, &file).ok());
}

TEST(CodecsCorpusTest, PngSuiteMatchesReferenceDecoder) {
  const auto labels = CorpusLabels("pngsuite", ".png");
  if (labels.empty()) GTEST_SKIP() << "PngSuite not found under " << kCorpora;
  const int good =
      ReplayCorpus(labels, ReadPngHeader, DecodePng,
                   [](const std::string& path, const Bytes& file, const PixelBuffer& image) {
                     // The reference decoder ignores gAMA, cHRM and iCCP: its pixels take the
                     // file's colours to sRGB here.
                     PixelBuffer reference = FromReference(DecodeReference(file));
                     // ASSERT leaves only this callback, not the whole test.
                     ASSERT_GT(reference.header.width, 0) << "reference decoder refused " << path;
                     // DecodePng applies the same conversion with the same colour space, so the
                     // comparison is about the decoded pixels and not about the conversion.
                     ConvertToSrgb(PngColourSpace(file), &reference);
                     ExpectSamePixels(image, reference, path);
                   });
  // A floor on the count, so that the test cannot pass when hardly any file was decoded.
  EXPECT_GT(good, 150);
}

TEST(PngCodecTest, MutatedFilesDecodeSafely) {
  ExpectMutantsDecodeSafely("pngsuite", ".png", ReadPngHeader, DecodePng, EncodePng);
}

TEST(PngCodecTest, StreamsIntoASinkAndStopsWhenItIsFull) {
  const PixelBuffer image = MakePicture(301, 203, NoisyColour);
  // Runs the encoder both into a sink and into a byte vector. A sink that refuses a write makes
  // WriteToSink return SPNG_IO_ERROR, which ends EncodePng with an error status.
  ExpectEncoderStreams(
      "PNG", [&](ByteSink* s) { return EncodePng(image, s); },
      [&](Bytes* out) { return EncodePng(image, out); });
}

}  // namespace
}  // namespace tilora::codec
