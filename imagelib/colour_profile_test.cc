// Tests of colour management: the conversion itself on tiny pictures, and every kind of file with
// an embedded profile that swaps red and green (made here with Little CMS and the encoder tools),
// drawn against the reference decoders where they are installed.

#include "imagelib/colour_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/imagelib.h"
#include "imagelib/limits.h"
#include "imagelib/resample.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

// An ICC profile of |primaries| (white, red, green, blue) with sRGB's curve, or of grey.
Bytes MakeProfile(const double primaries[8], bool grey = false) {
  const cmsFloat64Number curveParameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                               0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, curveParameters);
  const cmsCIExyY white = {primaries[0], primaries[1], 1.0};
  const cmsCIExyYTRIPLE colorants = {{primaries[2], primaries[3], 1.0},
                                     {primaries[4], primaries[5], 1.0},
                                     {primaries[6], primaries[7], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile =
      grey ? cmsCreateGrayProfile(&white, curve) : cmsCreateRGBProfile(&white, &colorants, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(curve);
  return bytes;
}

// sRGB with its red and green primaries swapped: a stored red is drawn green and a green red.
Bytes SwapProfile() {
  const double swapped[8] = {0.3127, 0.3290, 0.300, 0.600, 0.640, 0.330, 0.150, 0.060};
  return MakeProfile(swapped);
}

Bytes SrgbProfile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// The pictures of the tests: red on the left half, green in the third quarter, grey on the right.
constexpr int kWidth = 32, kHeight = 16;
Rgb Stored(int x, int) {
  if (x < 16) return {220, 30, 30};
  if (x < 24) return {30, 220, 30};
  return {128, 128, 128};
}
// The same under the swap profile, drawn in sRGB.
Rgb Swapped(int x, int y) {
  const Rgb c = Stored(x, y);
  return {c[1], c[0], c[2]};
}

// The largest channel difference from want(x, y) over the picture, ignoring a band of |margin|
// pixels around the edges between the halves (where lossy coding bleeds).
int LargestDifference(const PixelBuffer& image, const std::function<Rgb(int, int)>& want,
                      int margin) {
  int largest = 0;
  const double scaleX = static_cast<double>(kWidth) / image.header.width;
  const double scaleY = static_cast<double>(kHeight) / image.header.height;
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      const int u = static_cast<int>((x + 0.5) * scaleX), v = static_cast<int>((y + 0.5) * scaleY);
      if (std::abs(u - 16) < margin || std::abs(u - 24) < margin) continue;
      const Rgb got = testing::ColourAt(image, x, y), expected = want(u, v);
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(got[c] - expected[c]));
    }
  }
  return largest;
}

TEST(ColourProfileTest, ConversionTable) {
  const PixelBuffer stored = MakePicture(kWidth, kHeight, Stored);
  const double kDisplayP3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
  Bytes oversized = SwapProfile();
  oversized.resize(kMaxColourProfileBytes + 1);
  Bytes garbage = SwapProfile();
  for (std::size_t i = 128; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7);
  ColourSpace linear;
  linear.gamma = 1.0;
  struct Case {
    const char* name;
    ColourSpace space;
    bool unchanged;  // byte for byte
  } cases[] = {
      {"no profile", ColourSpace(), true},
      {"sRGB profile", ColourSpace{SrgbProfile()}, true},
      {"swap profile", ColourSpace{SwapProfile()}, false},
      {"swap profile over the size limit", ColourSpace{oversized}, true},
      {"profile garbled past its header", ColourSpace{garbage}, true},
      {"grey profile", ColourSpace{MakeProfile(kDisplayP3, true)}, true},
      {"not a profile", ColourSpace{Bytes(200, 0x41)}, true},
      {"Display P3 profile", ColourSpace{MakeProfile(kDisplayP3)}, false},
      {"linear light", linear, false},
  };
  for (const Case& c : cases) {
    PixelBuffer image = stored;
    EXPECT_EQ(IsSrgb(c.space), c.unchanged) << c.name;
    ConvertToSrgb(c.space, &image);
    EXPECT_EQ(image.pixels == stored.pixels, c.unchanged) << c.name;
  }
  // The swap draws red as green and green as red; grey stays.
  PixelBuffer image = stored;
  ConvertToSrgb(ColourSpace{SwapProfile()}, &image);
  EXPECT_LE(LargestDifference(image, Swapped, 0), 1);
  // Display P3's red is redder than sRGB's: a stored red is drawn redder, and grey stays grey.
  image = stored;
  ConvertToSrgb(ColourSpace{MakeProfile(kDisplayP3)}, &image);
  const Rgb red = testing::ColourAt(image, 0, 0), grey = testing::ColourAt(image, 30, 0);
  EXPECT_GT(red[0], 230) << testing::Show(red);
  EXPECT_LT(red[1], 15) << testing::Show(red);
  EXPECT_LE(std::abs(grey[0] - 128) + std::abs(grey[1] - 128) + std::abs(grey[2] - 128), 2)
      << testing::Show(grey);
  // Linear light: a stored 128 is sRGB's 188 (1.055 * (128 / 255) ^ (1 / 2.4) - 0.055).
  image = stored;
  ConvertToSrgb(linear, &image);
  EXPECT_NEAR(testing::ColourAt(image, 30, 0)[0], 188, 1);
}

TEST(ColourProfileTest, PaletteAndThirtyTwoBitPictures) {
  PixelBuffer palette;
  ASSERT_TRUE(AllocatePixels(2, 1, 8, &palette).ok());
  palette.palette = {30, 30, 220, 0, 128, 128, 128, 0};  // blue, green, red, 0: red and grey
  palette.header.clrUsed = 2;
  palette.pixels[1] = 1;
  ConvertToSrgb(ColourSpace{SwapProfile()}, &palette);
  EXPECT_EQ(palette.pixels[0], 0);
  EXPECT_NEAR(palette.palette[1], 220, 1);  // green
  EXPECT_NEAR(palette.palette[2], 30, 1);   // red
  EXPECT_EQ(palette.palette[3], 0);
  EXPECT_NEAR(palette.palette[5], 128, 1);
  PixelBuffer four;
  ASSERT_TRUE(AllocatePixels(3, 2, 32, &four).ok());
  for (std::size_t i = 0; i < four.pixels.size(); i += 4) four.pixels[i + 2] = 220;  // red
  ConvertToSrgb(ColourSpace{SwapProfile()}, &four);
  for (std::size_t i = 0; i < four.pixels.size(); i += 4) {
    EXPECT_NEAR(four.pixels[i + 1], 220, 1) << "pixel " << i / 4;
    EXPECT_EQ(four.pixels[i + 3], 0) << "pixel " << i / 4;
  }
}

TEST(ColourProfileTest, CodeTables) {
  double primaries[8];
  ASSERT_TRUE(PrimariesOfCode(12, primaries));  // Display P3
  EXPECT_DOUBLE_EQ(primaries[2], 0.680);
  EXPECT_DOUBLE_EQ(primaries[0], 0.3127);
  EXPECT_FALSE(PrimariesOfCode(2, primaries));  // unspecified
  double gamma = 0;
  EXPECT_TRUE(GammaOfCode(8, &gamma));
  EXPECT_EQ(gamma, 1.0);
  EXPECT_FALSE(GammaOfCode(13, &gamma));  // sRGB
  EXPECT_FALSE(GammaOfCode(16, &gamma));  // PQ: drawn as sRGB
}

// A PNG chunk of |type| and |data| with its CRC.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk(8);
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    chunk[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    chunk[4 + i] = static_cast<std::uint8_t>(type[i]);
  }
  chunk.insert(chunk.end(), data.begin(), data.end());
  const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * i)));
  return chunk;
}

// |png| with |chunk| after its IHDR chunk.
Bytes WithChunk(Bytes png, const Bytes& chunk) {
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

Bytes IccpChunk(const Bytes& profile) {
  uLongf size = compressBound(static_cast<uLong>(profile.size()));
  Bytes data = {'s', 'w', 'a', 'p', 0, 0};
  const std::size_t header = data.size();
  data.resize(header + size);
  compress(data.data() + header, &size, profile.data(), static_cast<uLong>(profile.size()));
  data.resize(header + size);
  return PngChunk("iCCP", data);
}

// |jpeg| with |profile| in APP2 segments of at most |part| bytes after its SOI, the segments in
// reverse order (their sequence numbers tell the order).
Bytes WithIccSegments(Bytes jpeg, const Bytes& profile, std::size_t part) {
  const std::size_t count = (profile.size() + part - 1) / part;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = i * part, end = std::min(profile.size(), begin + part);
    Bytes segment = {0xFF,
                     0xE2,
                     0,
                     0,
                     'I',
                     'C',
                     'C',
                     '_',
                     'P',
                     'R',
                     'O',
                     'F',
                     'I',
                     'L',
                     'E',
                     0,
                     static_cast<std::uint8_t>(i + 1),
                     static_cast<std::uint8_t>(count)};
    segment.insert(segment.end(), profile.begin() + static_cast<std::ptrdiff_t>(begin),
                   profile.begin() + static_cast<std::ptrdiff_t>(end));
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  }
  return jpeg;
}

bool WriteTiffWithProfile(const std::string& path, const PixelBuffer& picture,
                          const Bytes& profile) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
               profile.data());
  bool ok = true;
  for (int y = 0; y < kHeight && ok; ++y) {
    Bytes row;
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = testing::ColourAt(picture, x, y);
      row.insert(row.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                             static_cast<std::uint8_t>(c[2])});
    }
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

class ColourFileTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ColourFileTest, EveryKindDrawsItsProfilesColours) {
  const Bytes profile = SwapProfile();
  const PixelBuffer picture = MakePicture(kWidth, kHeight, Stored);
  Bytes plainPng;
  ASSERT_TRUE(EncodePng(picture, &plainPng).ok());
  const Bytes png = WithChunk(plainPng, IccpChunk(profile));
  const std::string pngPath = folder_ / "swap.png", iccPath = folder_ / "swap.icc";
  testing::WriteWholeFile(pngPath, png);
  testing::WriteWholeFile(iccPath, profile);
  Bytes jpeg;
  ASSERT_TRUE(EncodeJpeg(picture, 95, &jpeg).ok());
  ASSERT_TRUE(WriteTiffWithProfile(folder_ / "swap.tif", picture, profile));

  struct Case {
    std::string name;
    std::string command;  // makes |file| from swap.png and swap.icc; empty: made above
    std::string tool;
    Bytes file;
    std::string path;
    Status (*decode)(std::span<const std::uint8_t>, PixelBuffer*);
    int tolerance;
  } cases[] = {
      {"JPEG, profile in 7 segments", "", "", WithIccSegments(jpeg, profile, 100), "", DecodeJpeg,
       8},
      {"PNG iCCP", "", "", png, "", DecodePng, 1},
      {"TIFF tag 34675", "", "", {}, folder_ / "swap.tif", DecodeTiff, 1},
      {"WebP ICCP",
       "cwebp -quiet -lossless " + pngPath + " -o " + folder_ / "plain.webp" +
           " && webpmux -set icc " + iccPath + " " + folder_ / "plain.webp" + " -o " +
           folder_ / "swap.webp",
       "webpmux",
       {},
       folder_ / "swap.webp",
       DecodeWebp,
       1},
      {"HEIC colr prof",
       "heif-enc -q 95 -o " + folder_ / "swap.heic" + " " + pngPath,
       "heif-enc",
       {},
       folder_ / "swap.heic",
       DecodeHeif,
       8},
      {"AVIF colr prof",
       "avifenc -s 10 -l " + pngPath + " " + folder_ / "swap.avif",
       "avifenc",
       {},
       folder_ / "swap.avif",
       DecodeHeif,
       2},
  };
  for (Case& c : cases) {
    if (!c.tool.empty() && !testing::HaveTool(c.tool)) {
      std::printf("skipped %s: %s absent\n", c.name.c_str(), c.tool.c_str());
      continue;
    }
    if (!c.command.empty()) ASSERT_TRUE(testing::Run(c.command)) << c.name;
    if (!c.path.empty()) c.file = testing::ReadWholeFile(c.path);
    PixelBuffer image;
    ASSERT_TRUE(c.decode(c.file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.width, kWidth) << c.name;
    EXPECT_LE(LargestDifference(image, Swapped, 3), c.tolerance) << c.name;
  }
  // Shrunk decodes convert what they decode: JPEG at 1/2, HEIF reduced by 2.
  PixelBuffer image;
  ASSERT_TRUE(DecodeJpegScaled(cases[0].file, 4, &image).ok());
  EXPECT_EQ(image.header.width, kWidth / 2);
  EXPECT_LE(LargestDifference(image, Swapped, 4), 10) << "JPEG at 1/2";
  if (testing::HaveTool("avifenc")) {
    ASSERT_TRUE(DecodeHeifScaled(cases[5].file, 16, 8, &image).ok());
    EXPECT_EQ(image.header.width, kWidth / 2);
    EXPECT_LE(LargestDifference(image, Swapped, 4), 2) << "AVIF reduced by 2";
  }
}

TEST_F(ColourFileTest, DrawnAsImageMagickConvertsToSrgb) {
  // ImageMagick with the same sRGB profile as the destination: within 2 levels of each channel.
  if (!testing::HaveTool("convert")) GTEST_SKIP() << "convert absent (imagemagick)";
  const std::string srgb = folder_ / "srgb.icc";
  testing::WriteWholeFile(srgb, SrgbProfile());
  // A smooth picture of many colours under Display P3.
  const double kDisplayP3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
  const auto smooth = [](int x, int y) { return Rgb{x * 8, 255 - y * 8, (x + y) * 4}; };
  const PixelBuffer picture = MakePicture(kWidth, kWidth, smooth);
  Bytes png;
  ASSERT_TRUE(EncodePng(picture, &png).ok());
  const std::string path = folder_ / "p3.png";
  testing::WriteWholeFile(path, WithChunk(png, IccpChunk(MakeProfile(kDisplayP3))));
  ASSERT_TRUE(testing::Run("convert " + path + " -intent perceptual -profile " + srgb + " " +
                           folder_ / "magick.png"));
  PixelBuffer want, got;
  ASSERT_TRUE(DecodePng(testing::ReadWholeFile(folder_ / "magick.png"), &want).ok());
  ASSERT_TRUE(DecodePng(testing::ReadWholeFile(path), &got).ok());
  ASSERT_EQ(got.header.width, want.header.width);
  int largest = 0;
  for (int y = 0; y < kWidth; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb a = testing::ColourAt(got, x, y), b = testing::ColourAt(want, x, y);
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[c] - b[c]));
    }
  }
  EXPECT_LE(largest, 2);
}

// The pixels of a picture of the library, through its public calls.
PixelBuffer Locked(ImageHandle handle) {
  PixelBuffer out;
  const ImageRecord* record = ImgDecode(handle);
  if (record == nullptr) return out;
  out.header = *record->header;
  out.pixels.assign(record->pixels, record->pixels + record->dataSize);
  return out;
}

TEST_F(ColourFileTest, PicturesAreConvertedOnceAtTheSizeTheyAreDrawn) {
  const double kDisplayP3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
  const Bytes p3 = MakeProfile(kDisplayP3);
  // Colours inside sRGB's gamut: out of it the conversion clips, and a mean of clipped colours
  // differs from the clipped mean by more.
  const auto smooth = [](int x, int y) { return Rgb{90 + x * 2, 150 - y, 100 + x / 2 + y}; };
  const auto flat = [](int, int) { return Rgb{250, 20, 40}; };
  struct Case {
    const char* name;
    std::function<Rgb(int, int)> colour;
    Bytes profile;
    int tolerance;  // of the resized picture against the one converted before resampling
  } cases[] = {
      // Resampling the file's values rather than sRGB ones moves a smooth picture by a level.
      {"smooth, Display P3", smooth, p3, 1},
      {"one colour, Display P3", flat, p3, 0},  // converted once, not twice
      {"smooth, no profile", smooth, {}, 0},
      {"smooth, sRGB profile", smooth, SrgbProfile(), 0},
  };
  for (const Case& c : cases) {
    Bytes png;
    ASSERT_TRUE(EncodePng(MakePicture(40, 40, c.colour), &png).ok()) << c.name;
    if (!c.profile.empty()) png = WithChunk(png, IccpChunk(c.profile));
    const std::string path = folder_ / "picture.png";
    testing::WriteWholeFile(path, png);
    PixelBuffer whole;
    ASSERT_TRUE(DecodePng(png, &whole).ok()) << c.name;  // converted at the decoded size
    // Shown at its own size: the codec's conversion, exactly.
    const ImageHandle shown = ImgLoad(kKindPng, path);
    ASSERT_NE(shown, 0u) << c.name;
    EXPECT_EQ(Locked(shown).pixels, whole.pixels) << c.name;
    ImgFree(shown);
    // Shrunk: converted after the resampling.
    const ImageHandle shrunk = ImgLoad(kKindPng, path);
    ASSERT_TRUE(ImgResize(shrunk, 15, 13)) << c.name;
    const PixelBuffer got = Locked(shrunk);
    ImgFree(shrunk);
    PixelBuffer want;
    ASSERT_TRUE(internal::Resample(whole, 15, 13, &want).ok()) << c.name;
    ASSERT_EQ(got.pixels.size(), want.pixels.size()) << c.name;
    int largest = 0;
    for (int y = 0; y < 13; ++y) {
      for (int x = 0; x < 15; ++x) {
        const Rgb a = testing::ColourAt(got, x, y), b = testing::ColourAt(want, x, y);
        for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
      }
    }
    EXPECT_LE(largest, c.tolerance) << c.name;
    if (c.tolerance == 0) EXPECT_EQ(got.pixels, want.pixels) << c.name;
  }
}

}  // namespace
}  // namespace tilora::codec
