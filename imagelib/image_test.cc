/*
 * Checks the image calls on small pictures built in memory, against bytes worked out by hand or by
 * a slow reference loop. MakeHeader and PositionPixels supply the input, ImgCreate or
 * ImgCreateBorrowed turns it into a handle, and the record from ImgDecode shows what a conversion,
 * resize or save left. That record follows later changes, so several tests fetch it once before
 * resizing and read it again afterwards; it is valid only until ImgFree. The load and save tests
 * work in the test framework's temporary folder and tell pictures apart by content.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

// Fields not set here keep the struct's defaults, so clrUsed stays 0; an 8-bit caller with a
// shorter palette has to set it afterwards.
BitmapInfoHeader MakeHeader(int width, int height, int bits) {
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = static_cast<std::uint16_t>(bits);
  return header;
}

TEST(ImageCoreTest, EveryRowOfTheKindTableIsWhole) { EXPECT_TRUE(codec::CodecTableIsWhole()); }

// At 24 bits, 5 pixels take 15 bytes and pad to 16, while 4 pixels take 12 and need no padding. At
// 32 bits the row is a multiple of 4 already.
TEST(ImageCoreTest, RowStridePadsAllButThirtyTwoBits) {
  struct Case {
    int width, bits;
    std::size_t stride;
  } cases[] = {{0, 24, 0}, {1, 24, 4}, {5, 24, 16}, {4, 24, 12}, {5, 32, 20},
               {1, 8, 4},  {4, 8, 4},  {5, 8, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(RowStride(c.width, c.bits), c.stride) << c.width << " px at " << c.bits << " bits";
  }
}

// The refused heads are near misses: a GIF version that is neither 87a nor 89a, a PNG signature
// cut after four of its eight bytes, a lone 'B', and no bytes, which must not be read past their
// end.
TEST(ImageCoreTest, SniffsKindsFromContent) {
  struct Case {
    std::vector<std::uint8_t> head;
    ImageKind kind;
  } cases[] = {
      {{'B', 'M', 0, 0}, kKindBmp},
      {{0xFF, 0xD8, 0xFF, 0xE0}, kKindJpeg},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kKindPng},
      {{'G', 'I', 'F', '8', '9', 'a'}, kKindGif},
      {{'G', 'I', 'F', '8', '7', 'a'}, kKindGif},
      {{'G', 'I', 'F', '8', '8', 'a'}, kKindNone},
      {{0x89, 'P', 'N', 'G'}, kKindNone},
      {{'B'}, kKindNone},
      {{}, kKindNone},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(codec::SniffKind(cases[i].head), cases[i].kind) << "case " << i;
  }
}

TEST(ImageCoreTest, CreateCopiesPixelsAndLockDescribesThem) {
  // 3 x 2 at 24 bits: rows of 9 pixel bytes + 3 padding bytes.
  std::vector<std::uint8_t> pixels(24, 0xEE);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 9; ++x) pixels[row * 12 + x] = static_cast<std::uint8_t>(row * 16 + x);
  ImageHandle image = ImgCreate(MakeHeader(3, 2, 24), pixels.data());
  ASSERT_NE(image, 0u);
  pixels[0] = 99;  // the image holds its own copy
  ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dataSize, 24u);
  EXPECT_EQ(record->header->width, 3);
  EXPECT_EQ(record->header->height, 2);
  EXPECT_EQ(record->header->bitCount, 24);
  EXPECT_EQ(record->pixels[0], 0);
  // Offset 12 starts the second stored row and 8 is its last pixel byte, so a wrong stride would
  // show up here.
  EXPECT_EQ(record->pixels[12 + 8], 16 + 8);
  BitmapInfoHeader header;
  ASSERT_TRUE(ImgGetHeader(image, &header));
  EXPECT_EQ(header.width, 3);
  ImgFree(image);
  // From here on only the handle may be used, since the record and its pixels went with the image.
  EXPECT_EQ(ImgDecode(image), nullptr);
  EXPECT_FALSE(ImgGetHeader(image, &header));
  EXPECT_FALSE(ImgTo24Bit(0));
  EXPECT_FALSE(ImgResize(0, 1, 1));
  ImgFree(0);
}

TEST(ImageCoreTest, CreateRefusesWhatItCannotHold) {
  std::uint8_t pixel[4] = {};
  EXPECT_EQ(ImgCreate(MakeHeader(1, 1, 16), pixel), 0u);
  EXPECT_EQ(ImgCreate(MakeHeader(1, 1, 8), pixel), 0u);  // no palette
  EXPECT_EQ(ImgCreate(MakeHeader(1, 1, 24), nullptr), 0u);
  // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count. The refusal has to come
  // before the pixels are read, because the buffer holds only four bytes.
  EXPECT_EQ(ImgCreate(MakeHeader(70000, 70000, 24), pixel), 0u);  // over the pixel limit
  EXPECT_EQ(ImgCreate(MakeHeader(-1, 1, 24), pixel), 0u);
}

TEST(ImageCoreTest, PaletteImageConvertsTo24BitsInPlace) {
  // 2 x 1 at 8 bits with indices 1 and 7 (past a 2-entry palette: fill colour).
  std::uint8_t pixels[4] = {1, 7, 0xAB, 0xCD};
  std::uint8_t palette[8] = {10, 20, 30, 0, 40, 50, 60, 0};
  BitmapInfoHeader header = MakeHeader(2, 1, 8);
  // Two entries match the 8 palette bytes above; left at 0 it would mean 256 entries and a read
  // far past the array.
  header.clrUsed = 2;
  ImageHandle image = ImgCreate(header, pixels, palette);
  ASSERT_NE(image, 0u);
  ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->header->bitCount, 8);
  ASSERT_TRUE(ImgTo24Bit(image));
  EXPECT_EQ(record->header->bitCount, 24);  // the same record, kept current
  // Two pixels take 6 bytes at 24 bits and the row pads to 8. The comparison below covers only the
  // 6 pixel bytes.
  ASSERT_EQ(record->dataSize, 8u);
  const std::uint8_t expected[6] = {40, 50, 60, kFillBlue, kFillGreen, kFillRed};
  EXPECT_EQ(std::memcmp(record->pixels, expected, 6), 0);
  ImgFree(image);
}

// Pixel (x, y) of a width x height 24-bit picture: values that encode the position.
std::vector<std::uint8_t> PositionPixels(int width, int height, int bits) {
  // Each byte is x * 10 + y * 50 + c modulo 256, so pixel (3, 1) starts with 80. Positions are
  // distinct only in small pictures: (5, 0) and (0, 1) both start with 50.
  const std::size_t stride = RowStride(width, bits);
  std::vector<std::uint8_t> pixels(stride * height, 0x5A);  // garbage in the padding
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bits / 8; ++c)
        pixels[y * stride + x * (bits / 8) + c] = static_cast<std::uint8_t>(x * 10 + y * 50 + c);
  return pixels;
}

TEST(ImageCoreTest, ResizeAveragesAreasExactly) {
  // 4 x 2 -> 2 x 1: each output pixel is the mean of a 2 x 2 block.
  std::vector<std::uint8_t> pixels = PositionPixels(4, 2, 24);
  ImageHandle image = ImgCreate(MakeHeader(4, 2, 24), pixels.data());
  ImageRecord* record = ImgDecode(image);
  ASSERT_TRUE(ImgResize(image, 2, 1));
  ASSERT_EQ(record->header->width, 2);
  ASSERT_EQ(record->header->height, 1);
  ASSERT_EQ(record->dataSize, 8u);
  for (int x = 0; x < 2; ++x) {
    for (int c = 0; c < 3; ++c) {
      // mean of (2x)*10, (2x+1)*10 over rows 0 and 1 (+50): 20x + 5 + 25 + c
      const int expected = 20 * x + 30 + c;
      // For x = 1 and channel 0 the four source bytes are 20, 30, 70 and 80, and their mean is 50.
      EXPECT_EQ(record->pixels[x * 3 + c], expected) << "x " << x << " channel " << c;
    }
  }
  ImgFree(image);
}

TEST(ImageCoreTest, ResizeWeighsPartialCoverage) {
  // 3 x 1 -> 2 x 1: output 0 covers source 0 fully and half of source 1.
  std::uint8_t pixels[12] = {0, 0, 0, 90, 90, 90, 180, 180, 180, 7, 7, 7};
  // The three trailing 7s are row padding (9 pixel bytes pad to 12); output 1 would miss 150 if
  // they leaked into the average.
  ImageHandle image = ImgCreate(MakeHeader(3, 1, 24), pixels);
  ASSERT_TRUE(ImgResize(image, 2, 1));
  ImageRecord* record = ImgDecode(image);
  EXPECT_EQ(record->pixels[0], 30);   // (0 * 2 + 90) / 3
  EXPECT_EQ(record->pixels[3], 150);  // (90 + 180 * 2) / 3
  ImgFree(image);
}

TEST(ImageCoreTest, ResizeKeepsThirtyTwoBitsAndAllowsZeroSizes) {
  std::vector<std::uint8_t> pixels = PositionPixels(5, 3, 32);
  ImageHandle image = ImgCreate(MakeHeader(5, 3, 32), pixels.data());
  ImageRecord* record = ImgDecode(image);
  ASSERT_TRUE(ImgResize(image, 5, 3));  // same size: same pixels
  EXPECT_EQ(record->header->bitCount, 32);
  ASSERT_EQ(record->dataSize, pixels.size());
  // The whole buffer can be compared because 32-bit rows have no padding; this covers the fourth
  // byte of each pixel too.
  EXPECT_EQ(std::memcmp(record->pixels, pixels.data(), pixels.size()), 0);
  struct Size {
    int width, height;
  } sizes[] = {{0, 0}, {0, 3}, {2, 0}, {1, 1}};
  // The sizes are applied in turn to one image, so after 0 x 0 the next ones start from a picture
  // with no pixels. Only 1 x 1 has data again, 4 bytes.
  for (const Size& size : sizes) {
    ASSERT_TRUE(ImgResize(image, size.width, size.height)) << size.width << "x" << size.height;
    EXPECT_EQ(record->header->width, size.width);
    EXPECT_EQ(record->dataSize, RowStride(size.width, 32) * size.height);
  }
  EXPECT_FALSE(ImgResize(image, -1, 2));
  ImgFree(image);
}

TEST(ImageCoreTest, LoadingIsDecidedByContentNotName) {
  const std::string folder = ::testing::TempDir();
  const std::string text = folder + "/not_a_picture.png";
  FILE* file = std::fopen(text.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("just some text\n", file);
  std::fclose(file);
  EXPECT_EQ(ImgIdentify(text), kKindNone);
  // An arbitrary non-zero value, so that a write of 0 on failure would be noticed.
  ImageHandle image = 12345;
  EXPECT_FALSE(LoadPicture(text, &image));
  EXPECT_EQ(image, 12345u);  // untouched on failure
  EXPECT_EQ(ImgIdentify(folder), kKindNone);  // a folder is no picture
  EXPECT_EQ(ImgIdentify(folder + "/missing.bmp"), kKindNone);
  // Naming the kind outright does not get round the content check.
  EXPECT_EQ(ImgLoad(kKindPng, text), 0u);
}

}  // namespace
}  // namespace tilora

namespace tilora {
namespace {

TEST(ImageCoreTest, BorrowedImageSavesInPlaceAndCopiesBeforeChanging) {
  std::vector<std::uint8_t> pixels = PositionPixels(5, 3, 24);
  const std::vector<std::uint8_t> original = pixels;
  // The image points into this vector, so it must not be resized or destroyed before ImgFree.
  ImageHandle image = ImgCreateBorrowed(MakeHeader(5, 3, 24), pixels.data());
  ASSERT_NE(image, 0u);
  ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pixels, pixels.data());  // no copy
  EXPECT_EQ(record->dataSize, pixels.size());

  const std::string path = ::testing::TempDir() + "/borrowed.bmp";
  ASSERT_TRUE(ImgSaveBmp(path, image).ok());
  ImageHandle loaded = 0;
  ASSERT_TRUE(LoadPicture(path, &loaded));
  ImageRecord* back = ImgDecode(loaded);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->dataSize, pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Rows are 15 pixel bytes plus 1 of padding. The source padding holds 0x5A, which the file
    // need not keep.
    if (i % 16 >= 15) continue;  // row padding
    ASSERT_EQ(back->pixels[i], pixels[i]) << "byte " << i;
  }
  ImgFree(loaded);

  ASSERT_TRUE(ImgResize(image, 2, 1));
  EXPECT_NE(record->pixels, pixels.data());
  EXPECT_EQ(pixels, original) << "the caller's pixels stay untouched";
  ImgFree(image);
  // The vector holds 48 bytes, plenty for one 32-bit pixel, so it is the depth that is refused.
  EXPECT_EQ(ImgCreateBorrowed(MakeHeader(1, 1, 32), pixels.data()), 0u);
}

// ImgSave writes the kinds with an encoder and refuses the read-only ones without a file.
TEST(ImageCoreTest, SavesByKindOnlyWhatItCanWrite) {
  std::vector<std::uint8_t> pixels = PositionPixels(3, 2, 24);
  const ImageHandle image = ImgCreate(MakeHeader(3, 2, 24), pixels.data());
  ASSERT_NE(image, 0u);
  const struct {
    ImageKind kind;
    const char* extension;  // nullptr: read only
  } cases[] = {
      {kKindBmp, "bmp"},    {kKindJpeg, "jpg"},   {kKindPng, "png"},    {kKindGif, "gif"},
      {kKindWebp, nullptr}, {kKindHeif, nullptr}, {kKindTiff, nullptr}, {kKindNone, nullptr},
  };
  for (const auto& c : cases) {
    const std::string path = ::testing::TempDir() + "/by_kind_" + std::to_string(c.kind);
    // With a written path requested, a save never replaces a file; a leftover from an earlier run
    // would push it to a numbered name and fail the check that written equals path.
    std::remove(path.c_str());
    const char* extension = ImgSaveExtension(c.kind);
    // Filled beforehand so that an empty string afterwards proves the refused save cleared it.
    std::string written = "untouched";
    const Status status = ImgSave(c.kind, path, image, 90, &written);
    if (c.extension == nullptr) {
      EXPECT_EQ(extension, nullptr) << c.kind;
      EXPECT_EQ(status.kind(), ErrorKind::kUnsupported) << c.kind;
      EXPECT_TRUE(written.empty()) << c.kind;
      EXPECT_EQ(ImgIdentify(path), kKindNone) << c.kind;
      continue;
    }
    ASSERT_NE(extension, nullptr) << c.kind;
    EXPECT_STREQ(extension, c.extension);
    ASSERT_TRUE(status.ok()) << c.kind;
    EXPECT_EQ(written, path);
    // The path has no extension, so the kind can come only from the bytes written.
    EXPECT_EQ(ImgIdentify(path), c.kind);
    std::remove(path.c_str());
  }
  ImgFree(image);
}

}  // namespace
}  // namespace tilora

namespace tilora {
namespace {

// The resampler divides through multiplications; they must agree with true division everywhere.
TEST(ImageCoreTest, ResizeMatchesPlainDivisionOnOddSizes) {
  std::vector<std::uint8_t> pixels = PositionPixels(37, 23, 24);
  // Scatters the smooth gradient over the byte range, for example 10 becomes 983 modulo 256 = 215,
  // so that neighbours differ widely and rounding is tested on many sums.
  for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(byte * 97 + 13);
  struct Size {
    int width, height;
  } sizes[] = {{36, 22}, {18, 11}, {5, 3}, {1, 1}, {37, 23}, {50, 40}};
  for (const Size& size : sizes) {
    // Every size starts from a new image, because ImgResize replaces the pixels and a second
    // resize would work on the first one's result.
    ImageHandle image = ImgCreate(MakeHeader(37, 23, 24), pixels.data());
    ASSERT_TRUE(ImgResize(image, size.width, size.height));
    const ImageRecord* record = ImgDecode(image);
    const std::size_t sourceStride = RowStride(37, 24), stride = RowStride(size.width, 24);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          // The area filter with plain integer division, written out.
          std::vector<std::uint64_t> rowValues(23);
          // Horizontal pass for one output column. On a scale of 37 * width units, a source pixel
          // spans width units and an output pixel 37, so the overlap hi - lo is the weight and the
          // weights add up to 37. At width 36, output 0 takes 36 units of source 0 and 1 of source
          // 1.
          for (int sy = 0; sy < 23; ++sy) {
            std::uint64_t sum = 0;
            for (int sx = 0; sx < 37; ++sx) {
              const std::int64_t lo = std::max<std::int64_t>(x * 37, sx * size.width);
              const std::int64_t hi = std::min<std::int64_t>((x + 1) * 37, (sx + 1) * size.width);
              if (hi > lo) sum += pixels[sy * sourceStride + sx * 3 + c] * std::uint64_t(hi - lo);
            }
            // Keeps 8 fractional bits, rounded to nearest, for the vertical pass. Rounding here is
            // part of the expected result; a single division at the end could differ by one.
            rowValues[sy] = (sum * 256 + 37 / 2) / 37;
          }
          std::uint64_t sum = 0;
          for (int sy = 0; sy < 23; ++sy) {
            const std::int64_t lo = std::max<std::int64_t>(y * 23, sy * size.height);
            const std::int64_t hi = std::min<std::int64_t>((y + 1) * 23, (sy + 1) * size.height);
            if (hi > lo) sum += rowValues[sy] * std::uint64_t(hi - lo);
          }
          // Dividing by 23 * 256 removes the vertical weights and the 8 fractional bits together,
          // and adding half of that rounds to nearest. If each row value is 2560 (a byte of 10),
          // the sum is 58880, and (58880 + 2944) / 5888 gives 10.
          const int expected = static_cast<int>((sum + 23 * 128) / (23 * 256));
          ASSERT_EQ(record->pixels[y * stride + x * 3 + c], expected)
              << size.width << "x" << size.height << " at x " << x << " y " << y << " channel " << c;
        }
      }
    }
    ImgFree(image);
  }
}

}  // namespace
}  // namespace tilora
