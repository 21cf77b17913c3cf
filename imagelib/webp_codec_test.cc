// Tests of the WebP codec: files made with cwebp, img2webp and webpmux from pictures whose pixels
// encode their position, a hand-made animation whose first frame sits inside its canvas, and
// malformed, cut-short and oversized files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/exif.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

// Rgb lists red first, while FillRows and DecodeFirstFrame write blue at p[0], so the constants
// stand here in the opposite order.
const Rgb kFill = {kFillRed, kFillGreen, kFillBlue};

// A smooth picture that lossy coding and scaling keep close.
Rgb Smooth(int x, int y) { return {40 + x, 60 + y, 200 - (x + y) / 2}; }  // x, y < 150

// Each test gets its own fixture and so its own folder_. Encode goes through real files in it
// because cwebp runs as a separate program that takes paths.
class WebpTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so bodies can call Encode without
  // looking for cwebp again. Tests that need a further tool check for that one themselves.
  void SetUp() override {
    if (!testing::HaveTool("cwebp")) GTEST_SKIP() << "cwebp absent (package webp)";
  }
  // The limits outlive a test, so the lowered ones must be put back here. Left at 400 pixels, they
  // would make later tests refuse a 64x40 picture. TearDown also runs after a failed ASSERT, which
  // a reset at the end of a body would not.
  void TearDown() override { SetLimitsForTesting(Limits()); }

  // Encodes a width x height picture of |colour| (and |alpha|) with cwebp |options|.
  Bytes Encode(int width, int height, const std::function<Rgb(int, int)>& colour,
               const std::string& options, const std::function<int(int, int)>& alpha = nullptr) {
    // The names are fixed, so a second call in the same test overwrites the first call's files.
    // Callers keep the returned bytes, not the path.
    const std::string png = folder_ / "in.png", webp = folder_ / "out.webp";
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns Bytes.
    EXPECT_TRUE(testing::WritePng(png, width, height, colour, alpha));
    EXPECT_TRUE(testing::Run("cwebp -quiet " + options + " " + png + " -o " + webp));
    return testing::ReadWholeFile(webp);
  }

  TempFolder folder_;
};

TEST_F(WebpTest, LosslessPicturesDecodeExactly) {
  // At 13 pixels of 3 bytes a row holds 39 bytes, which is no multiple of four, so a wrong stride
  // would shear the picture. The odd heights leave a middle row that FinishRows must not move.
  struct Case {
    const char* name;
    int width, height;
    bool alpha;
  } cases[] = {{"13x7 (padded rows)", 13, 7, false},
               {"1x1", 1, 1, false},
               {"16x9 with alpha", 16, 9, true},
               {"5x3 with alpha", 5, 3, true}};
  for (const Case& c : cases) {
    // Half the pixels transparent, some fully: -exact keeps their colour.
    const Bytes file = Encode(c.width, c.height, testing::PositionColour, "-lossless -exact",
                              c.alpha ? std::function<int(int, int)>([](int x, int y) {
                                // Where x + y is odd the alpha is 0, 60 or 120: (0, 1) gives 0,
                                // (1, 0) gives 60 and (2, 1) gives 120.
                                return (x + y) % 2 == 0 ? 255 : x % 3 * 60;
                              })
                                      : nullptr);
    ASSERT_TRUE(IsWebp(file)) << c.name;
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadWebpHeader(file, &header)) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
    EXPECT_EQ(header.bitCount, c.alpha ? 32 : 24) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeWebp(file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.bitCount, header.bitCount) << c.name;
    testing::ExpectPixels(image, testing::PositionColour, c.name);
    // FinishRows zeroes the fourth byte after decoding, so source alphas from 0 to 255 must all
    // come out as 0.
    if (c.alpha) {
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          ASSERT_EQ(testing::FourthByteAt(image, x, y), 0) << c.name << " x " << x << " y " << y;
        }
      }
    }
  }
}

TEST_F(WebpTest, LossyPictureDecodesClose) {
  const Bytes file = Encode(64, 40, Smooth, "-q 90");
  PixelBuffer image;
  ASSERT_TRUE(DecodeWebp(file, &image).ok());
  ASSERT_EQ(image.header.width, 64);
  ASSERT_EQ(image.header.height, 40);
  EXPECT_EQ(image.header.bitCount, 24);
  // Lossy coding changes single pixels, so only the mean difference is bounded.
  EXPECT_LT(testing::MeanDifference(image, Smooth), 3.0);
}

TEST_F(WebpTest, ScaledDecodeGivesTheRequestedSmallerSize) {
  const Bytes file = Encode(64, 40, Smooth, "-lossless");
  struct Case {
    // Decode scales only when both sides shrink. 32x20 and 7x30 are honoured, the latter without
    // keeping the proportions; 64x20 keeps the full width and 100x100 is larger, so both give the
    // whole 64x40.
    int width, height, wantWidth, wantHeight;
  } cases[] = {{32, 20, 32, 20}, {7, 30, 7, 30}, {64, 20, 64, 40}, {100, 100, 64, 40}};
  for (const Case& c : cases) {
    PixelBuffer image;
    ASSERT_TRUE(DecodeWebpScaled(file, c.width, c.height, &image).ok());
    EXPECT_EQ(image.header.width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(image.header.height, c.wantHeight) << c.width << "x" << c.height;
    // Each decoded pixel is near the source at the place it stands for.
    const double sx = 64.0 / c.wantWidth, sy = 40.0 / c.wantHeight;
    // Adding 0.5 samples at the pixel's centre. At width 7, sx is about 9.14, so x = 6 stands for
    // source column 59 (6.5 * 9.14 = 59.4).
    EXPECT_LT(testing::MeanDifference(image,
                                      [&](int x, int y) {
                                        return Smooth(static_cast<int>((x + 0.5) * sx),
                                                      static_cast<int>((y + 0.5) * sy));
                                      }),
              4.0)
        << c.width << "x" << c.height;
  }
  PixelBuffer image;
  // A side below 1 is refused by DecodeWebpScaled before the file is looked at.
  EXPECT_FALSE(DecodeWebpScaled(file, 0, 10, &image).ok());
}

TEST_F(WebpTest, ShrunkPictureWithAlphaKeepsTheColourUnderTransparentPixels) {
  // The same pixels as a PNG and as a lossless WebP (-exact keeps the colour under transparent
  // pixels), shrunk before their first decode: the WebP must shrink to the PNG's pixels.
  const auto alpha = [](int x, int y) { return (x / 3 + y / 2) % 2 == 0 ? 255 : 0; };
  const std::string png = folder_ / "in.png", webp = folder_ / "in.webp";
  ASSERT_TRUE(testing::WritePng(png, 48, 30, testing::PositionColour, alpha));
  ASSERT_TRUE(testing::Run("cwebp -quiet -lossless -exact " + png + " -o " + webp));
  // 48x30 is the picture's own size, a baseline without shrinking; 7x5 divides neither side
  // evenly. New handles are loaded for each size, so no earlier decode can be reused.
  for (const auto& [width, height] : {std::pair{48, 30}, {24, 15}, {16, 10}, {7, 5}, {1, 1}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ImageHandle fromPng = ImgLoad(kKindPng, png), fromWebp = ImgLoad(kKindWebp, webp);
    ASSERT_NE(fromPng, 0u);
    ASSERT_NE(fromWebp, 0u);
    ASSERT_TRUE(ImgResize(fromPng, width, height)) << size;
    ASSERT_TRUE(ImgResize(fromWebp, width, height)) << size;
    const ImageRecord* want = ImgDecode(fromPng);
    const ImageRecord* got = ImgDecode(fromWebp);
    ASSERT_EQ(got->header->bitCount, want->header->bitCount) << size;
    ASSERT_EQ(got->dataSize, want->dataSize) << size;
    for (std::size_t i = 0; i < got->dataSize; ++i) {
      // Pixels take four bytes, so rows have no padding, and they are stored bottom-up. In the 7x5
      // case byte 30 is pixel 7, channel 2, which the message reports as x 0, y 3.
      const std::size_t pixel = i / 4;
      ASSERT_EQ(got->pixels[i], want->pixels[i])
          << size << ": x " << pixel % width << " y " << height - 1 - pixel / width << " channel "
          << i % 4;
    }
    ImgFree(fromPng);
    ImgFree(fromWebp);
  }
}

TEST_F(WebpTest, AnimationGivesItsFirstFrame) {
  if (!testing::HaveTool("img2webp")) GTEST_SKIP() << "img2webp absent (package webp)";
  ASSERT_TRUE(testing::WritePng(folder_ / "0.png", 12, 8, testing::PositionColour));
  // The second frame is one flat colour, so picking it instead of the first, or drawing it over
  // the first, shows up in the comparison.
  ASSERT_TRUE(testing::WritePng(folder_ / "1.png", 12, 8, [](int, int) { return Rgb{9, 9, 9}; }));
  ASSERT_TRUE(testing::Run("img2webp -lossless " + folder_ / "0.png" + " " + folder_ / "1.png" +
                           " -o " + folder_ / "anim.webp"));
  const Bytes file = testing::ReadWholeFile(folder_ / "anim.webp");
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadWebpHeader(file, &header));
  EXPECT_EQ(header.width, 12);
  EXPECT_EQ(header.height, 8);
  PixelBuffer image;
  ASSERT_TRUE(DecodeWebp(file, &image).ok());
  ASSERT_EQ(image.header.width, 12);
  testing::ExpectPixels(image, testing::PositionColour, "first frame");
}

// Appends the low |bytes| bytes of |value|, least significant first: Put(&out, 11, 3) adds 11, 0,
// 0. |bytes| must not exceed 4, the width of |value|.
void Put(Bytes* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The size field counts the payload without the padding byte that keeps chunks at even offsets. A
// 3-byte payload records 3 but takes 12 bytes in all.
Bytes RiffChunk(const char* type, const Bytes& payload) {
  Bytes out(type, type + 4);
  Put(&out, static_cast<std::uint32_t>(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 == 1) out.push_back(0);
  return out;
}

// The added 4 is the WEBP tag, which the RIFF size covers; the first eight bytes are not counted.
Bytes Riff(const Bytes& chunks) {
  Bytes out = {'R', 'I', 'F', 'F'};
  Put(&out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

TEST_F(WebpTest, FirstFrameSitsAtItsOffsetOnTheCanvas) {
  // A 6x4 lossless frame at (4, 2) of a 12x8 canvas: the rest is the fill colour.
  const Bytes still = Encode(6, 4, testing::PositionColour, "-lossless -exact");
  // The frame data below is cut at offset 12, right after the RIFF header. That is a complete
  // image chunk only if cwebp wrote the plain layout, with no VP8X chunk in front.
  ASSERT_EQ(std::memcmp(still.data() + 12, "VP8L", 4), 0);
  const Bytes frameData(still.begin() + 12, still.end());
  Bytes vp8x = {0x02, 0, 0, 0};  // animation
  // Canvas sides are stored less one: 11 and 7 mean 12x8.
  Put(&vp8x, 11, 3);
  Put(&vp8x, 7, 3);
  Bytes anim;
  // This is the animation's background colour. The codec never reads it, so the uncovered canvas
  // must still come out as kFill.
  Put(&anim, 0xFFFFFFFF, 4);
  Put(&anim, 0, 2);
  Bytes anmf;
  // Frame offsets are stored halved, so only even positions can be written. The sides that follow
  // are stored less one, 5 and 3 for 6x4.
  Put(&anmf, 4 / 2, 3);
  Put(&anmf, 2 / 2, 3);
  Put(&anmf, 5, 3);
  Put(&anmf, 3, 3);
  Put(&anmf, 100, 3);
  anmf.push_back(0);
  anmf.insert(anmf.end(), frameData.begin(), frameData.end());
  const Bytes file = Riff([&] {
    Bytes chunks = RiffChunk("VP8X", vp8x);
    for (const Bytes& c : {RiffChunk("ANIM", anim), RiffChunk("ANMF", anmf)}) {
      chunks.insert(chunks.end(), c.begin(), c.end());
    }
    return chunks;
  }());
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadWebpHeader(file, &header));
  PixelBuffer image;
  ASSERT_TRUE(DecodeWebp(file, &image).ok());
  ASSERT_EQ(image.header.width, 12);
  ASSERT_EQ(image.header.height, 8);
  testing::ExpectPixels(
      image,
      [](int x, int y) {
        // The ends are exclusive: 4 + 6 = 10 and 2 + 4 = 6.
        const bool inFrame = x >= 4 && x < 10 && y >= 2 && y < 6;
        return inFrame ? testing::PositionColour(x - 4, y - 2) : kFill;
      },
      "frame at (4, 2)");
}

TEST_F(WebpTest, CutShortBodyKeepsTheRowsBeforeTheCut) {
  for (const char* options : {"-lossless", "-q 80"}) {
    const Bytes file = Encode(48, 64, testing::PositionColour, options);
    PixelBuffer whole;
    ASSERT_TRUE(DecodeWebp(file, &whole).ok());
    // The last length drops a single byte, the closest cut to a complete file.
    for (const std::size_t length : {file.size() / 2, file.size() * 3 / 4, file.size() - 1}) {
      const Bytes cut = testing::Prefix(file, length);
      BitmapInfoHeader header;
      ASSERT_TRUE(ReadWebpHeader(cut, &header)) << options << " " << length;
      PixelBuffer image;
      ASSERT_TRUE(DecodeWebp(cut, &image).ok()) << options << " " << length;
      ASSERT_EQ(image.header.width, 48);
      ASSERT_EQ(image.header.height, 64);
      // Rows from the top match the whole decode, then every row is the fill colour.
      auto sameRow = [&](int y) {
        for (int x = 0; x < 48; ++x) {
          if (testing::ColourAt(image, x, y) != testing::ColourAt(whole, x, y)) return false;
        }
        return true;
      };
      // Stops at the first row that differs from the whole decode, or at 64 if none does. Any
      // later row with decoded pixels, even a partly written one, then fails the check below.
      int firstFill = 0;
      while (firstFill < 64 && sameRow(firstFill)) ++firstFill;
      for (int y = firstFill; y < 64; ++y) {
        for (int x = 0; x < 48; ++x) {
          ASSERT_EQ(testing::ColourAt(image, x, y), kFill)
              << options << " cut at " << length << ": x " << x << " y " << y;
        }
      }
      // Only the half-length cut must lose rows; with more of the body present, every row may
      // already be out.
      if (length <= file.size() / 2) {
        EXPECT_LT(firstFill, 64) << options << " " << length;
      }
    }
  }
}

TEST_F(WebpTest, MalformedAndOversizedFilesAreRefused) {
  const Bytes good = Encode(20, 20, testing::PositionColour, "-lossless");
  Bytes badChunk = good;
  std::memcpy(badChunk.data() + 12, "XXXX", 4);
  // Both sides are stored as 0xFFFFFF, less one, so each is 16,777,216 pixels.
  const Bytes huge = Riff(RiffChunk("VP8X", Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  struct Case {
    // The 22-byte prefix holds the 12-byte RIFF header, the 8-byte chunk header and just 2 bytes
    // of the bitstream.
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"RIFF header only", testing::Prefix(good, 12)},
      {"unknown first chunk", badChunk},
      {"header cut inside the bitstream header", testing::Prefix(good, 22)},
      {"VP8X of 16M x 16M", huge},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    PixelBuffer image;
    EXPECT_FALSE(ReadWebpHeader(c.file, &header)) << c.name;
    EXPECT_FALSE(DecodeWebp(c.file, &image).ok()) << c.name;
  }
  Limits limits;
  // The picture has 20 * 20 = 400 pixels, so 399 must refuse it and 400 must accept it: the limit
  // is inclusive.
  limits.pixels = 399;
  SetLimitsForTesting(limits);
  BitmapInfoHeader header;
  EXPECT_FALSE(ReadWebpHeader(good, &header));
  limits.pixels = 400;
  SetLimitsForTesting(limits);
  EXPECT_TRUE(ReadWebpHeader(good, &header));
}

TEST_F(WebpTest, ExifChunkIsFound) {
  if (!testing::HaveTool("webpmux")) GTEST_SKIP() << "webpmux absent (package webp)";
  const Bytes file = Encode(8, 8, testing::PositionColour, "-lossless");
  EXPECT_TRUE(WebpExifChunk(file).empty());
  // A big-endian TIFF block whose single entry, tag 0x0112 (orientation), has the value 6, a
  // quarter turn clockwise.
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                      0,   0,   0, 1,  0, 6, 0, 0, 0, 0, 0,    0,    0, 0};
  testing::WriteWholeFile(folder_ / "tags.exif", exif);
  testing::WriteWholeFile(folder_ / "plain.webp", file);
  ASSERT_TRUE(testing::Run("webpmux -set exif " + folder_ / "tags.exif" + " " +
                           folder_ / "plain.webp" + " -o " + folder_ / "tagged.webp"));
  const Bytes tagged = testing::ReadWholeFile(folder_ / "tagged.webp");
  // The span points into |tagged|, which must stay alive and unchanged while it is read.
  const std::span<const std::uint8_t> chunk = WebpExifChunk(tagged);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.end()), exif);
  EXPECT_EQ(WebpOrientation(tagged), kOrientationRotate90);
  // The picture itself still decodes.
  PixelBuffer image;
  ASSERT_TRUE(DecodeWebp(tagged, &image).ok());
  testing::ExpectPixels(image, testing::PositionColour, "tagged");
}

// A plain TEST without the fixture, so it runs even where cwebp is absent.
TEST(WebpSniffTest, SignatureTable) {
  // The heads contain zero bytes, so their lengths are given; otherwise the string would end at
  // the first zero. The 12-byte head is the shortest accepted, and its zero size field does not
  // matter because IsWebp skips those bytes.
  struct Case {
    std::string head;
    bool webp;
  } cases[] = {
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {std::string("RIFF\0\0\0\0WEBP", 12), true},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {std::string("RIFF\x10\0\0\0WEB", 11), false},
      {"", false},
  };
  for (const Case& c : cases) {
    const Bytes head(c.head.begin(), c.head.end());
    EXPECT_EQ(IsWebp(head), c.webp) << c.head;
    EXPECT_FALSE(IsHeif(head)) << c.head;
    EXPECT_FALSE(IsTiff(head)) << c.head;
  }
}

}  // namespace
}  // namespace tilora::codec
