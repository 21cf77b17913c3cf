// Pictures carrying an Exif orientation, through the public path as a run meets them: the header
// read at load time gives the size as shown, and the pixels (whole, or resized before the first
// lock through the scaled decode) are turned the way the tag says. The files of the newer kinds,
// whole, cut short, damaged and oversized, load or are refused without a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/imagelib.h"
#include "testsupport/jpeg_builder.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

constexpr int kWidth = 64, kHeight = 32;  // the stored picture
constexpr Rgb kRed = {255, 0, 0}, kBlue = {0, 0, 255}, kWhite = {255, 255, 255};

// The stored picture: left half red, right half blue, its top eight rows white, so that each of
// the eight orientations shows it differently. Every edge lies on an 8x8 block's edge, where
// JPEG coding keeps the colours clean.
Rgb Stored(int x, int y) {
  if (y < 8) return kWhite;
  return x < kWidth / 2 ? kRed : kBlue;
}

// Where the pixel (x, y) of the shown picture comes from in a stored width x height picture.
void StoredPosition(int orientation, int x, int y, int width, int height, int* storedX,
                    int* storedY) {
  switch (orientation) {
    case 2: *storedX = width - 1 - x, *storedY = y; break;
    case 3: *storedX = width - 1 - x, *storedY = height - 1 - y; break;
    case 4: *storedX = x, *storedY = height - 1 - y; break;
    case 5: *storedX = y, *storedY = x; break;
    case 6: *storedX = y, *storedY = height - 1 - x; break;
    case 7: *storedX = width - 1 - y, *storedY = height - 1 - x; break;
    case 8: *storedX = width - 1 - y, *storedY = x; break;
    default: *storedX = x, *storedY = y; break;
  }
}

void Put(Bytes* out, std::uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
    out->push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A TIFF structure whose IFD0 holds a Make entry and the Orientation tag.
Bytes ExifTiff(int orientation, bool bigEndian) {
  Bytes out = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  Put(&out, 8, 4, bigEndian);
  Put(&out, 2, 2, bigEndian);
  for (const std::uint16_t tag : {0x010F, 0x0112}) {
    Put(&out, tag, 2, bigEndian);
    Put(&out, tag == 0x0112 ? 3 : 2, 2, bigEndian);  // SHORT, or ASCII "ab\0"
    Put(&out, tag == 0x0112 ? 1 : 3, 4, bigEndian);
    if (tag == 0x0112) {
      Put(&out, static_cast<std::uint32_t>(orientation), 2, bigEndian);
      Put(&out, 0, 2, bigEndian);
    } else {
      out.insert(out.end(), {'a', 'b', 0, 0});
    }
  }
  Put(&out, 0, 4, bigEndian);
  return out;
}

// |jpeg| with an APP1 Exif segment right after its SOI.
Bytes WithJpegExif(const Bytes& jpeg, const Bytes& tiff) {
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  Bytes segment = {0xFF, 0xE1};
  Put(&segment, static_cast<std::uint32_t>(payload.size() + 2), 2, true);
  segment.insert(segment.end(), payload.begin(), payload.end());
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// |png| with an eXIf chunk right after its IHDR.
Bytes WithPngExif(const Bytes& png, const Bytes& tiff) {
  Bytes chunk;
  Put(&chunk, static_cast<std::uint32_t>(tiff.size()), 4, true);
  chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  Put(&chunk, Crc32(chunk.data() + 4, chunk.size() - 4), 4, true);
  constexpr std::size_t kAfterIhdr = 8 + 8 + 13 + 4;
  Bytes out(png.begin(), png.begin() + kAfterIhdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + kAfterIhdr, png.end());
  return out;
}

// The nearest of the stored picture's three colours, or black when none is within |tolerance|
// on every channel.
Rgb Nearest(const Rgb& c, int tolerance) {
  for (const Rgb& known : {kRed, kBlue, kWhite}) {
    if (std::abs(c[0] - known[0]) <= tolerance && std::abs(c[1] - known[1]) <= tolerance &&
        std::abs(c[2] - known[2]) <= tolerance) {
      return known;
    }
  }
  return {0, 0, 0};
}

// The locked picture of |image| as a PixelBuffer copy.
PixelBuffer Locked(ImageHandle image) {
  PixelBuffer out;
  const ImageRecord* record = ImgDecode(image);
  if (record == nullptr) return out;
  out.header = *record->header;
  out.pixels.assign(record->pixels, record->pixels + record->dataSize);
  return out;
}

// Loads |path| through the public path and expects it shown as |orientation| turns the stored
// picture: the header's size, then the pixels whole and resized to half before the first lock.
// |tolerance| 0 compares exactly (lossless files); otherwise each pixel is first taken to the
// nearest of the three colours within it.
void ExpectShownTurned(const std::string& path, int orientation, int tolerance,
                       const std::string& name) {
  const bool swapped = orientation >= 5;
  const int shownWidth = swapped ? kHeight : kWidth, shownHeight = swapped ? kWidth : kHeight;
  for (const int scale : {1, 2}) {
    const std::string what = name + (scale == 2 ? ", resized to half first" : ", whole");
    ImageHandle image = 0;
    ASSERT_TRUE(LoadPicture(path, &image)) << what;
    ASSERT_NE(image, 0u) << what;
    BitmapInfoHeader header;
    ASSERT_TRUE(ImgGetHeader(image, &header)) << what;
    EXPECT_EQ(header.width, shownWidth) << what;
    EXPECT_EQ(header.height, shownHeight) << what;
    if (scale == 2) {
      ASSERT_TRUE(ImgResize(image, shownWidth / 2, shownHeight / 2)) << what;
    }
    const PixelBuffer shown = Locked(image);
    ImgFree(image);
    ASSERT_EQ(shown.header.width, shownWidth / scale) << what;
    ASSERT_EQ(shown.header.height, shownHeight / scale) << what;
    for (int y = 0; y < shown.header.height; ++y) {
      for (int x = 0; x < shown.header.width; ++x) {
        int storedX = 0, storedY = 0;
        StoredPosition(orientation, x * scale, y * scale, kWidth, kHeight, &storedX, &storedY);
        const Rgb want = Stored(storedX, storedY);
        const Rgb pixel = testing::ColourAt(shown, x, y);
        const Rgb got = tolerance > 0 ? Nearest(pixel, tolerance) : pixel;
        if (got != want) {
          FAIL() << what << ": pixel x " << x << " y " << y << " is " << testing::Show(pixel)
                 << ", want " << testing::Show(want);
        }
      }
    }
  }
}

TEST(OrientationTest, JpegOfEachOrientationIsShownTurned) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (const int c : Stored(x, y)) samples.push_back(static_cast<std::uint8_t>(c));
    }
  }
  const Bytes jpeg = CompressJpeg(kWidth, kHeight, JCS_RGB, 3, samples, 100, {}, false, true);
  TempFolder folder;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const bool bigEndian = orientation % 2 == 0;
    const std::string path = folder / ("o" + std::to_string(orientation) + ".jpg");
    testing::WriteWholeFile(path, WithJpegExif(jpeg, ExifTiff(orientation, bigEndian)));
    ExpectShownTurned(path, orientation, 24,
                      "JPEG orientation " + std::to_string(orientation) +
                          (bigEndian ? " (big-endian)" : " (little-endian)"));
  }
}

TEST(OrientationTest, PngOfEachOrientationIsShownTurned) {
  TempFolder folder;
  ASSERT_TRUE(testing::WritePng(folder / "plain.png", kWidth, kHeight, Stored));
  const Bytes png = testing::ReadWholeFile(folder / "plain.png");
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string path = folder / ("o" + std::to_string(orientation) + ".png");
    testing::WriteWholeFile(path, WithPngExif(png, ExifTiff(orientation, orientation > 4)));
    ExpectShownTurned(path, orientation, 0, "PNG orientation " + std::to_string(orientation));
  }
}

TEST(OrientationTest, WebpTaggedByExiftoolIsShownTurned) {
  if (!testing::HaveTool("cwebp") || !testing::HaveTool("exiftool")) {
    GTEST_SKIP() << "cwebp or exiftool absent";
  }
  TempFolder folder;
  ASSERT_TRUE(testing::WritePng(folder / "plain.png", kWidth, kHeight, Stored));
  const std::string path = folder / "o6.webp";
  ASSERT_TRUE(testing::Run("cwebp -quiet -lossless " + folder / "plain.png" + " -o " + path));
  ASSERT_TRUE(testing::Run("exiftool -q -overwrite_original -n -Orientation=6 " + path));
  ExpectShownTurned(path, 6, 0, "WebP orientation 6");
}

// The newer kinds made by their tools, then cut short at several lengths, damaged, and loaded
// under a pixel limit smaller than the picture. Each is refused, or loads and gives a picture of
// its header's size, resized or whole; nothing crashes (the sanitized build runs this too).
TEST(OrientationTest, NewerKindsDamagedOrOversizedThroughThePublicPath) {
  TempFolder folder;
  ASSERT_TRUE(testing::WritePng(folder / "in.png", 48, 32, testing::PositionColour));
  struct Maker {
    const char* name;
    const char* tool;
    std::string command;
    ImageKind kind;
  } makers[] = {
      {"WebP", "cwebp", "cwebp -quiet in.png -o out.webp", kKindWebp},
      {"HEIC", "heif-enc", "heif-enc -q 60 -t 16 -o out.heic in.png", kKindHeif},
      {"AVIF", "heif-enc", "heif-enc -A -q 60 -o out.avif in.png", kKindHeif},
      {"TIFF", "convert", "convert in.png -compress lzw out.tiff", kKindTiff},
  };
  for (const Maker& maker : makers) {
    if (!testing::HaveTool(maker.tool)) continue;
    const std::string output = maker.command.substr(maker.command.find("out."));
    const std::string out = folder / output.substr(0, output.find(' '));
    ASSERT_TRUE(testing::Run("cd " + folder.path() + " && " + maker.command)) << maker.name;
    const Bytes file = testing::ReadWholeFile(out);
    ASSERT_EQ(ImgIdentify(out), maker.kind) << maker.name;

    std::vector<std::pair<std::string, Bytes>> variants;
    for (const std::size_t length : {std::size_t{0}, std::size_t{12}, std::size_t{40},
                                     file.size() / 3, file.size() / 2, file.size() - 1}) {
      variants.push_back({"cut at " + std::to_string(length), testing::Prefix(file, length)});
    }
    for (std::size_t at = 0; at < file.size(); at += 1 + file.size() / 24) {
      Bytes damaged = file;
      damaged[at] ^= 0x5A;
      variants.push_back({"byte " + std::to_string(at) + " changed", damaged});
    }
    variants.push_back({"whole", file});
    int loaded = 0;
    for (const auto& [what, bytes] : variants) {
      const std::string name = std::string(maker.name) + " " + what;
      const std::string path = folder / "variant";
      testing::WriteWholeFile(path, bytes);
      for (const bool resizeFirst : {false, true}) {
        ImageHandle image = 0;
        if (!LoadPicture(path, &image) || image == 0) continue;
        ++loaded;
        BitmapInfoHeader header;
        ASSERT_TRUE(ImgGetHeader(image, &header)) << name;
        const int width = resizeFirst ? header.width / 3 + 1 : header.width;
        const int height = resizeFirst ? header.height / 2 + 1 : header.height;
        if (resizeFirst) {
          ASSERT_TRUE(ImgResize(image, width, height)) << name;
        }
        ASSERT_TRUE(ImgTo24Bit(image)) << name;
        const ImageRecord* record = ImgDecode(image);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->header->width, width) << name;
        EXPECT_EQ(record->header->height, height) << name;
        EXPECT_EQ(record->dataSize, RowStride(width, record->header->bitCount) * height) << name;
        ImgFree(image);
      }
    }
    EXPECT_GT(loaded, 0) << maker.name;

    Limits small;
    small.pixels = 48 * 32 - 1;
    SetLimitsForTesting(small);
    ImageHandle image = 0;
    EXPECT_TRUE(LoadPicture(out, &image)) << maker.name << " over the pixel limit";
    EXPECT_EQ(image, 0u) << maker.name << " over the pixel limit";
    ImgFree(image);
    SetLimitsForTesting(Limits());
  }
}

}  // namespace
}  // namespace tilora::codec
