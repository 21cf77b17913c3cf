// Tests of the image library's resource limits and decode deadline: for every limit a file just
// over it is refused and one just under it loads (at the production value where such a file is
// cheap, else with the limit scaled down), and a decode that outlives its deadline still gives
// the whole picture, decoded as far as it went and filled after.

#include "imagelib/limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spng.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"
#include "testsupport/codec_pictures.h"
#include "testsupport/jpeg_builder.h"

namespace tilora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::PixelBuffer;
using codec::Put16Le;
using codec::Put32Le;

// ---- Files -----------------------------------------------------------------------------------

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "tilora-limits.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    codec::SetLimitsForTesting(codec::Limits());
    codec::SetDeadlineClockForTesting(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // Writes |bytes| to a new file of the test's folder and returns its path.
  std::string Write(const Bytes& bytes) {
    const std::string path = folder_ + "/" + std::to_string(files_++);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
  }

  // Loads |bytes| as a file through the public path; 0 when refused. The caller frees it.
  ImageHandle Load(const Bytes& bytes) {
    ImageHandle image = 0;
    EXPECT_TRUE(LoadPicture(Write(bytes), &image)) << "not identified as a picture";
    return image;
  }

  // Whether |bytes| loads (the image is freed again).
  bool Loads(const Bytes& bytes) {
    const ImageHandle image = Load(bytes);
    ImgFree(image);
    return image != 0;
  }

  std::string folder_;
  int files_ = 0;
};

// ---- Pictures --------------------------------------------------------------------------------

// A colour that encodes (x, y), y counted from the top, and is never the fill colour.
std::array<std::uint8_t, 3> PositionBgr(int x, int y) {
  return {static_cast<std::uint8_t>(1 + (x * 5 + y) % 250), static_cast<std::uint8_t>(y * 3),
          static_cast<std::uint8_t>(x * 7)};
}

// A 24-bit picture of position colours, with garbage in the row padding.
PixelBuffer PositionPicture(int width, int height) {
  PixelBuffer image;
  EXPECT_TRUE(codec::AllocatePixels(width, height, 24, &image).ok());
  std::fill(image.pixels.begin(), image.pixels.end(), 0xA5);
  const std::size_t stride = RowStride(width, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, PositionBgr(x, y).data(), 3);
  }
  return image;
}

// A picture of at most 256 colours (GIF keeps them exactly).
PixelBuffer FewColourPicture(int width, int height) {
  PixelBuffer image = PositionPicture(width, height);
  const std::size_t stride = RowStride(width, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(1 + (x % 16) * 16),
                                   static_cast<std::uint8_t>((y % 16) * 16), 77};
      std::memcpy(row + x * 3, bgr, 3);
    }
  }
  return image;
}

Bytes Encode(ImageKind kind, const PixelBuffer& image) {
  Bytes file;
  Status status;
  switch (kind) {
    case kKindBmp:
      status = codec::EncodeBmp(image, &file);
      break;
    case kKindJpeg:
      status = codec::EncodeJpeg(image, 100, &file);
      break;
    case kKindPng:
      status = codec::EncodePng(image, &file);
      break;
    case kKindGif:
      status = codec::EncodeGif(image, &file);
      break;
  }
  EXPECT_TRUE(status.ok()) << status.DebugString();
  return file;
}

const char* KindName(ImageKind kind) {
  static const char* const kNames[] = {"none", "BMP", "JPEG", "PNG", "GIF"};
  return kNames[kind];
}

void Put32Be(Bytes* file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG chunk of |type| holding |data|, with its CRC.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk(8);
  Put32Be(&chunk, 0, static_cast<std::uint32_t>(data.size()));
  std::memcpy(&chunk[4], type, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  chunk.resize(chunk.size() + 4);
  Put32Be(&chunk, chunk.size() - 4, Crc32(&chunk[4], data.size() + 4));
  return chunk;
}

// |file| (as Encode made it) with its header declaring width x height instead.
Bytes WithDeclaredSize(ImageKind kind, Bytes file, std::uint32_t width, std::uint32_t height) {
  switch (kind) {
    case kKindBmp:
      Put32Le(&file, 18, width);
      Put32Le(&file, 22, height);
      break;
    case kKindJpeg: {
      const std::size_t at = FindMarker(file, 0xC0);
      file[at + 5] = static_cast<std::uint8_t>(height >> 8);
      file[at + 6] = static_cast<std::uint8_t>(height);
      file[at + 7] = static_cast<std::uint8_t>(width >> 8);
      file[at + 8] = static_cast<std::uint8_t>(width);
      break;
    }
    case kKindPng:  // IHDR right after the signature; its CRC covers type and data
      Put32Be(&file, 16, width);
      Put32Be(&file, 20, height);
      Put32Be(&file, 29, Crc32(&file[12], 17));
      break;
    case kKindGif:  // the logical screen; the frame stays as it was
      Put16Le(&file, 6, width);
      Put16Le(&file, 8, height);
      break;
  }
  return file;
}

// ---- Size limits -----------------------------------------------------------------------------

TEST_F(LimitsTest, FileSizeLimitRefusesLargerFilesUnread) {
  // A small BMP at the head of a sparse file of the size in question.
  const Bytes picture = Encode(kKindBmp, PositionPicture(2, 2));
  struct Case {
    std::uint64_t size;
    bool loads;
  } cases[] = {{kMaxFileBytes, true}, {kMaxFileBytes + 1, false}};
  for (const Case& c : cases) {
    const std::string path = Write(picture);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    ImageHandle image = 0;
    EXPECT_TRUE(LoadPicture(path, &image)) << c.size << " bytes: the kind is still sniffed";
    EXPECT_EQ(image != 0, c.loads) << c.size << " bytes";
    ImgFree(image);
  }
}

TEST_F(LimitsTest, PixelLimitAtProductionValue) {
  // Headers and the first rows alone are read at load: a picture at the limit loads without the
  // rest of its pixels. The files are 16 rows of the declared width, declared taller.
  const std::uint32_t side = 1u << 14;  // side * side == kMaxPixels
  static_assert(std::uint64_t{1 << 14} * (1 << 14) == kMaxPixels);
  for (ImageKind kind : {kKindBmp, kKindJpeg, kKindPng, kKindGif}) {
    struct Case {
      std::uint32_t width, height;
      bool loads;
    } cases[] = {{side, side, true},
                 {side, side + 1, false},
                 {side + 1, side, false},
                 {side * 2, side / 2, true},
                 {side * 2 + 1, side / 2, false}};
    for (const Case& c : cases) {
      // GIF and JPEG store 16-bit sizes.
      if ((kind == kKindGif || kind == kKindJpeg) && (c.width > 65535 || c.height > 65535)) {
        continue;
      }
      const Bytes file = Encode(kind, FewColourPicture(static_cast<int>(c.width), 16));
      EXPECT_EQ(Loads(WithDeclaredSize(kind, file, c.width, c.height)), c.loads)
          << KindName(kind) << " " << c.width << " x " << c.height;
    }
  }
}

TEST_F(LimitsTest, DecodeMemoryLimitAtProductionValue) {
  // At 32 bits a picture of kMaxPixels is exactly kMaxDecodeBytes: the one depth where both
  // limits meet. A 32-bit BMP header at and just past them.
  static_assert(kMaxPixels * 4 == kMaxDecodeBytes);
  Bytes file = Encode(kKindBmp, PositionPicture(1 << 14, 2));
  Put16Le(&file, 28, 32);  // 24 -> 32 bits: the body is now a row and a half, which is enough
  EXPECT_TRUE(Loads(WithDeclaredSize(kKindBmp, file, 1u << 14, 1u << 14)));
  EXPECT_FALSE(Loads(WithDeclaredSize(kKindBmp, file, 1u << 14, (1u << 14) + 1)));
  EXPECT_TRUE(codec::SizeWithinLimits(1 << 14, 1 << 14, 32));
  EXPECT_FALSE(codec::SizeWithinLimits(1 << 13, (1 << 15) + 1, 24));  // pixels
  EXPECT_FALSE(codec::SizeWithinLimits(INT32_MAX, INT32_MAX, 8));     // 64-bit products
  EXPECT_FALSE(codec::SizeWithinLimits(-1, 1, 24));
}

// Expects the locked picture |image| to show |want| exactly (or, for JPEG, within a few levels).
void ExpectPicture(ImageHandle image, const PixelBuffer& want, int tolerance,
                   const std::string& name) {
  ASSERT_TRUE(ImgTo24Bit(image)) << name;
  const ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr) << name;
  const int width = want.header.width, height = want.header.height;
  ASSERT_EQ(record->header->width, width) << name;
  ASSERT_EQ(record->header->height, height) << name;
  const int channels = record->header->bitCount / 8;
  const std::size_t stride = RowStride(width, record->header->bitCount);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int got = record->pixels[row * stride + x * channels + c];
        const int expected = want.pixels[row * RowStride(width, 24) + x * 3 + c];
        if (std::abs(got - expected) > tolerance) {
          FAIL() << name << ": x " << x << " y " << height - 1 - row << " channel " << c << " is "
                 << got << ", want " << expected;
        }
      }
    }
  }
}

TEST_F(LimitsTest, ScaledPixelAndMemoryLimits) {
  const int width = 40, height = 24;
  for (ImageKind kind : {kKindBmp, kKindJpeg, kKindPng, kKindGif}) {
    const PixelBuffer picture = FewColourPicture(width, height);
    const Bytes file = Encode(kind, picture);
    // The decoded depth: GIF gives 8 bits, the others 24.
    const int bits = kind == kKindGif ? 8 : 24;
    struct Case {
      const char* limit;
      codec::Limits limits;
    } cases[2] = {{"pixels", {}}, {"decode bytes", {}}};
    cases[0].limits.pixels = width * height;
    cases[1].limits.decodeBytes = RowStride(width, bits) * height;
    for (const Case& c : cases) {
      const std::string name = std::string(KindName(kind)) + ", " + c.limit + " limit";
      codec::SetLimitsForTesting(c.limits);
      const ImageHandle image = Load(file);
      ASSERT_NE(image, 0u) << name << ": at the limit";
      if (bits == 8 && c.limits.decodeBytes != kMaxDecodeBytes) {
        // Its 24-bit form would not fit the limit: the 8-bit pixels are checked for size only.
        const ImageRecord* record = ImgDecode(image);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->dataSize, RowStride(width, 8) * height) << name;
      } else {
        ExpectPicture(image, picture, kind == kKindJpeg ? 8 : 0, name);
      }
      ImgFree(image);
      EXPECT_FALSE(Loads(WithDeclaredSize(kind, file, width, height + 1))) << name;
      EXPECT_FALSE(Loads(WithDeclaredSize(kind, file, width + 1, height))) << name;
    }
  }
}

// ---- JPEG --------------------------------------------------------------------------------------

// A progressive JPEG of |picture| (libjpeg's standard progression: 10 scans in colour).
Bytes ProgressiveJpeg(const PixelBuffer& picture) {
  const int width = picture.header.width, height = picture.header.height;
  const std::size_t stride = RowStride(width, 24);
  Bytes samples;  // top-down blue, green, red
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.pixels.data() + (height - 1 - y) * stride;
    samples.insert(samples.end(), row, row + width * 3);
  }
  return CompressJpeg(width, height, JCS_EXT_BGR, 3, samples, 90, {}, true, true);
}

TEST_F(LimitsTest, JpegCoefficientMemoryCountsForMultiScanPictures) {
  // 40 x 24 at full-resolution chroma: 5 x 3 blocks of 64 two-byte coefficients, 3 components.
  const Bytes progressive = ProgressiveJpeg(PositionPicture(40, 24));
  const Bytes baseline = Encode(kKindJpeg, PositionPicture(40, 24));
  const std::uint64_t coefficientBytes = 5 * 3 * 64 * 2 * 3;
  codec::Limits limits;
  limits.decodeBytes = coefficientBytes;
  codec::SetLimitsForTesting(limits);
  EXPECT_TRUE(Loads(progressive));
  limits.decodeBytes = coefficientBytes - 1;
  codec::SetLimitsForTesting(limits);
  EXPECT_FALSE(Loads(progressive));
  EXPECT_TRUE(Loads(baseline)) << "one scan keeps no coefficients";
}

// The pixels the public path gives for |path| under the limits in force (24-bit, bottom-up).
Bytes LockedPixels(const std::string& path) {
  ImageHandle image = 0;
  EXPECT_TRUE(LoadPicture(path, &image));
  EXPECT_NE(image, 0u);
  EXPECT_TRUE(ImgTo24Bit(image));
  const ImageRecord* record = ImgDecode(image);
  Bytes pixels;
  if (record != nullptr) pixels.assign(record->pixels, record->pixels + record->dataSize);
  ImgFree(image);
  return pixels;
}

TEST_F(LimitsTest, JpegScanLimitReadsNoFurtherScan) {
  const Bytes file = ProgressiveJpeg(PositionPicture(40, 24));
  int scans = 0;
  while (FindMarker(file, 0xDA, scans + 1) < file.size()) ++scans;
  ASSERT_GT(scans, 2);
  const std::string path = Write(file);
  // The file cut where its last scan's data begins: what a decode does not read cannot matter.
  const std::size_t lastScan = FindMarker(file, 0xDA, scans);
  const std::size_t data = lastScan + 2 + (file[lastScan + 2] << 8 | file[lastScan + 3]);
  const std::string cut = Write(Bytes(file.begin(), file.begin() + data));
  const Bytes all = LockedPixels(path);
  codec::Limits limits;
  limits.jpegScans = scans;
  codec::SetLimitsForTesting(limits);
  EXPECT_EQ(LockedPixels(path), all) << "a limit of every scan shows them all";
  limits.jpegScans = scans - 1;
  codec::SetLimitsForTesting(limits);
  const Bytes limited = LockedPixels(path);
  EXPECT_NE(limited, all) << "one scan over the limit is not shown";
  EXPECT_EQ(limited, LockedPixels(cut)) << "nor read";
  EXPECT_EQ(kMaxJpegScans, 100);
}

// ---- PNG ---------------------------------------------------------------------------------------

// |png| with |chunks| inserted before its first IDAT chunk (right after IHDR).
Bytes WithChunks(const Bytes& png, const std::vector<Bytes>& chunks) {
  Bytes file(png.begin(), png.begin() + 33);  // signature and IHDR
  for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
  file.insert(file.end(), png.begin() + 33, png.end());
  return file;
}

// A 16 x 4 palette PNG of |entries| colours (PLTE: 3 bytes each), pixel (x, y) showing entry
// (x + y) % entries; *picture receives the same picture at 24 bits.
Bytes PalettePng(int entries, PixelBuffer* picture) {
  const int width = 16, height = 4;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_set_ihdr(ctx, &ihdr);
  spng_plte plte{};
  plte.n_entries = static_cast<std::uint32_t>(entries);
  for (int i = 0; i < entries; ++i) plte.entries[i] = {static_cast<std::uint8_t>(i), 7, 200, 255};
  spng_set_plte(ctx, &plte);
  Bytes indices(width * height);
  EXPECT_TRUE(codec::AllocatePixels(width, height, 24, picture).ok());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int entry = (x + y) % entries;
      indices[y * width + x] = static_cast<std::uint8_t>(entry);
      std::uint8_t* p = picture->pixels.data() + (height - 1 - y) * RowStride(width, 24) + x * 3;
      p[0] = 200, p[1] = 7, p[2] = static_cast<std::uint8_t>(entry);
    }
  }
  EXPECT_EQ(
      spng_encode_image(ctx, indices.data(), indices.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
      0);
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &size, &error);
  Bytes file(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return file;
}

TEST_F(LimitsTest, PngChunksOverTheLimitOrUnusedAreNeverRead) {
  PixelBuffer picture;
  const Bytes png = PalettePng(256, &picture);  // PLTE of 768 bytes
  auto ancillary = [](const char* type, std::size_t bytes) {
    Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    data.resize(bytes, 'x');
    return PngChunk(type, data);
  };
  struct Case {
    const char* name;
    std::uint64_t chunkLimit;
    std::vector<Bytes> chunks;
    bool loads;
  } cases[] = {
      {"palette at the chunk limit", 768, {}, true},
      {"palette over the chunk limit", 767, {}, false},
      {"text far over the chunk limit", 768, {ancillary("tEXt", 100 * 768)}, true},
      {"compressed text, profile and Exif over it",
       768,
       {ancillary("zTXt", 3000), ancillary("iCCP", 3000), ancillary("eXIf", 3000)},
       true},
      {"ten thousand private chunks", 768, std::vector<Bytes>(10000, ancillary("prVt", 20)), true},
      {"private chunk to the end of the file",
       768,
       {[&] {
         Bytes chunk = ancillary("prVt", 10);
         Put32Be(&chunk, 0, 0x7FFFFFFF);
         return chunk;
       }()},
       false},  // the image data is inside it: there is none
  };
  for (const Case& c : cases) {
    codec::Limits limits;
    limits.pngChunkBytes = c.chunkLimit;
    codec::SetLimitsForTesting(limits);
    const ImageHandle image = Load(WithChunks(png, c.chunks));
    EXPECT_EQ(image != 0, c.loads) << c.name;
    if (image != 0) ExpectPicture(image, picture, 0, c.name);
    ImgFree(image);
  }
  EXPECT_GE(kMaxPngChunkBytes, 768u) << "every valid palette fits";
}

// ---- GIF ---------------------------------------------------------------------------------------

TEST_F(LimitsTest, GifExtensionRecordsBeforeTheFrame) {
  const PixelBuffer picture = FewColourPicture(8, 8);
  const Bytes gif = Encode(kKindGif, picture);
  // The frame's image descriptor follows the screen and its global colour table.
  const std::size_t tableBytes = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
  const std::size_t descriptor = 13 + tableBytes;
  ASSERT_EQ(gif[descriptor], 0x2C);
  auto withComments = [&](int count) {
    Bytes file(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(descriptor));
    for (int i = 0; i < count; ++i) file.insert(file.end(), {0x21, 0xFE, 0x01, 'x', 0x00});
    file.insert(file.end(), gif.begin() + static_cast<std::ptrdiff_t>(descriptor), gif.end());
    return file;
  };
  const ImageHandle image = Load(withComments(kMaxGifExtensions));
  ASSERT_NE(image, 0u);
  ExpectPicture(image, picture, 0, "GIF with the most extensions");
  ImgFree(image);
  EXPECT_FALSE(Loads(withComments(kMaxGifExtensions + 1)));
}

// ---- Deadline ----------------------------------------------------------------------------------

// A clock that moves one millisecond each time it is read: a deadline of n ms lets a decode read
// it n times, so where the decode ends is fixed.
std::atomic<std::int64_t> ticks{0};
std::chrono::steady_clock::time_point TickingClock() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ticks++));
}

bool IsFillRow(const std::uint8_t* row, int width, int channels) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = row + x * channels;
    if (p[0] != kFillBlue || p[1] != kFillGreen || p[2] != kFillRed) return false;
  }
  return true;
}

TEST_F(LimitsTest, DecodePastItsDeadlineKeepsWhatItDecodedAndFillsTheRest) {
  const int width = 24, height = 40;
  struct Case {
    const char* name;
    ImageKind kind;
    PixelBuffer picture;
    int tolerance;
  } cases[] = {
      {"BMP", kKindBmp, PositionPicture(width, height), 0},
      {"JPEG", kKindJpeg, PositionPicture(width, height), 8},
      {"PNG", kKindPng, PositionPicture(width, height), 0},
      {"GIF", kKindGif, FewColourPicture(width, height), 0},
  };
  const std::size_t stride = RowStride(width, 24);
  for (const Case& c : cases) {
    const Bytes file = Encode(c.kind, c.picture);
    const std::string path = Write(file);
    const Bytes whole = LockedPixels(path);
    ASSERT_EQ(whole.size(), stride * height) << c.name;
    bool sawPartial = false;
    for (int budget = 0;; ++budget) {
      ASSERT_LT(budget, 10000) << c.name << ": never decoded whole";
      const std::string name = std::string(c.name) + " with " + std::to_string(budget) + " ms";
      ImageHandle image = 0;
      ASSERT_TRUE(LoadPicture(path, &image));
      ASSERT_NE(image, 0u) << name;
      codec::Limits limits;
      limits.decodeDeadline = std::chrono::milliseconds(budget);
      codec::SetLimitsForTesting(limits);
      codec::SetDeadlineClockForTesting(TickingClock);
      const bool converted = ImgTo24Bit(image);
      const ImageRecord* record = ImgDecode(image);
      codec::SetDeadlineClockForTesting(nullptr);
      codec::SetLimitsForTesting(codec::Limits());
      ASSERT_TRUE(converted) << name;
      ASSERT_NE(record, nullptr) << name << ": a loaded picture must keep its pixels";
      ASSERT_EQ(record->header->width, width) << name;
      ASSERT_EQ(record->header->height, height) << name;
      ASSERT_EQ(record->header->bitCount, 24) << name;
      // Every row is as the whole decode gives it, or fill; the decoded ones come first in the
      // order the format stores them (bottom-up for BMP, top-down for the others).
      int decoded = 0, filled = 0;
      bool fillSeen = false;
      for (int i = 0; i < height; ++i) {
        const int row = c.kind == kKindBmp ? i : height - 1 - i;
        const std::uint8_t* got = record->pixels + row * stride;
        if (std::memcmp(got, whole.data() + row * stride, width * 3) == 0 && !fillSeen) {
          ++decoded;
        } else {
          ASSERT_TRUE(IsFillRow(got, width, 3)) << name << ": stored row " << row;
          fillSeen = true;
          ++filled;
        }
      }
      ImgFree(image);
      if (budget == 0) {
        EXPECT_EQ(decoded, 0) << name << ": no time, nothing decoded";
      }
      if (decoded > 0 && filled > 0) sawPartial = true;
      if (filled == 0) break;
    }
    EXPECT_TRUE(sawPartial) << c.name << ": no deadline fell inside the body";
  }
}

TEST_F(LimitsTest, RunLengthDecodeHonoursTheDeadline) {
  // RLE8 2 x 2: rows of one run each, then the end of the bitmap.
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.resize(14 + 40);
  Put32Le(&file, 10, 14 + 40 + 8);
  Put32Le(&file, 14, 40);
  Put32Le(&file, 18, 2);
  Put32Le(&file, 22, 2);
  Put16Le(&file, 26, 1);
  Put16Le(&file, 28, 8);
  Put32Le(&file, 30, 1);
  Put32Le(&file, 46, 2);
  file.insert(file.end(), {10, 20, 30, 0, 40, 50, 60, 0});  // palette
  file.insert(file.end(), {2, 0, 0, 0, 2, 1, 0, 0, 0, 1});  // runs of 0 and 1
  const std::string path = Write(file);
  for (int budget : {0, 1000}) {
    ImageHandle image = 0;
    ASSERT_TRUE(LoadPicture(path, &image));
    ASSERT_NE(image, 0u);
    codec::Limits limits;
    limits.decodeDeadline = std::chrono::milliseconds(budget);
    codec::SetLimitsForTesting(limits);
    codec::SetDeadlineClockForTesting(TickingClock);
    ASSERT_TRUE(ImgTo24Bit(image));
    const ImageRecord* record = ImgDecode(image);
    codec::SetDeadlineClockForTesting(nullptr);
    codec::SetLimitsForTesting(codec::Limits());
    ASSERT_NE(record, nullptr);
    const std::uint8_t want = budget == 0 ? kFillBlue : 10;
    EXPECT_EQ(record->pixels[0], want) << "budget " << budget;
    EXPECT_EQ(record->pixels[RowStride(2, 24)], budget == 0 ? kFillBlue : 40) << budget;
    ImgFree(image);
  }
}

TEST_F(LimitsTest, ResizePastItsDeadlineFillsTheRowsNotDone) {
  const PixelBuffer picture = PositionPicture(30, 30);
  // Each destination row reads the clock once per source row it filters first (three), then
  // once for itself, after the deadline is set: four readings a row.
  struct Case {
    int budget;
    int filledRows;
  } cases[] = {{0, 10}, {3, 10}, {5, 9}, {33, 2}, {1000000, 0}};
  for (const auto [budget, filled] : cases) {
    const ImageHandle image = ImgCreate(picture.header, picture.pixels.data());
    ASSERT_NE(image, 0u);
    codec::Limits limits;
    limits.decodeDeadline = std::chrono::milliseconds(budget);
    codec::SetLimitsForTesting(limits);
    codec::SetDeadlineClockForTesting(TickingClock);
    const bool resized = ImgResize(image, 10, 10);
    codec::SetDeadlineClockForTesting(nullptr);
    codec::SetLimitsForTesting(codec::Limits());
    ASSERT_TRUE(resized) << "budget " << budget;
    const ImageRecord* record = ImgDecode(image);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->header->width, 10);
    int filledRows = 0;
    for (int row = 0; row < 10; ++row) {
      filledRows += IsFillRow(record->pixels + row * RowStride(10, 24), 10, 3);
    }
    EXPECT_EQ(filledRows, filled) << "budget " << budget;
    ImgFree(image);
  }
}

// The deadline counts the decoding thread's CPU time: a thread that is stopped or sleeping (a
// paused process, a machine too busy to run it) keeps its budget, one that works uses it up.
TEST(DeadlineClockTest, CountsTheThreadsCpuTimeNotTheWallClock) {
  codec::Limits limits;
  limits.decodeDeadline = std::chrono::milliseconds(30);
  codec::SetLimitsForTesting(limits);
  const codec::Deadline deadline;
  ::usleep(150'000);
  const bool passedWhileAsleep = deadline.Passed();
  const auto start = std::chrono::steady_clock::now();
  volatile std::uint64_t work = 0;
  while (!deadline.Passed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    for (int i = 0; i < 100000; ++i) work = work + static_cast<std::uint64_t>(i);
  }
  const bool passedAfterWork = deadline.Passed();
  codec::SetLimitsForTesting(codec::Limits());
  EXPECT_FALSE(passedWhileAsleep) << "150 ms asleep used up a 30 ms budget";
  EXPECT_TRUE(passedAfterWork) << "5 s of work left a 30 ms budget unused";
}

}  // namespace
}  // namespace tilora
