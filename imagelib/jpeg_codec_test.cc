// Tests of the JPEG codec: files made here (encode, then decode) and with libjpeg, hand-made
// headers, cut-short and progressive files, scaled decodes, and the public test pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"
#include "imagelib/limits.h"
#include "testsupport/codec_pictures.h"
#include "testsupport/jpeg_builder.h"

namespace tilora::codec {
namespace {

// Top-down RGB samples of a picture made by MakePicture's colour function.
Bytes RgbSamples(int width, int height, const std::function<Rgb(int, int)>& colour) {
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

// Rewrites the height and width of the first SOFn frame header.
Bytes WithJpegSize(Bytes file, std::uint8_t sof, int width, int height) {
  const std::size_t at = FindMarker(file, sof, 1);
  EXPECT_LT(at, file.size());
  file[at + 5] = static_cast<std::uint8_t>(height >> 8);
  file[at + 6] = static_cast<std::uint8_t>(height);
  file[at + 7] = static_cast<std::uint8_t>(width >> 8);
  file[at + 8] = static_cast<std::uint8_t>(width);
  return file;
}

TEST(JpegCodecTest, RoundTripStaysClose) {
  struct Case {
    int width, height;
    std::function<Rgb(int, int)> colour;
    int largest;  // tolerated channel difference
  };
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
  const Ink inks[] = {{0, 255, 255, 0, {255, 0, 0}},
                      {255, 0, 255, 0, {0, 255, 0}},
                      {255, 255, 0, 0, {0, 0, 255}},
                      {0, 0, 0, 128, {127, 127, 127}}};
  for (const bool adobeInverted : {true, false}) {
    const int width = 64, height = 16;
    Bytes samples;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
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
  const Bytes good = EncodeToJpeg(MakePicture(16, 16, SmoothColour));
  // Full-resolution chroma: 6 bytes of coefficients per pixel.
  const Bytes progressive =
      CompressJpeg(16, 16, JCS_RGB, 3, RgbSamples(16, 16, SmoothColour), 90, {}, true, true);
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
  };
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
  ASSERT_TRUE(DecodeJpeg(file, &image).ok());
  ASSERT_EQ(image.header.width, 4000);
  EXPECT_EQ(ColourAt(image, 3999, 2999), kFill);
  EXPECT_EQ(ColourAt(image, 0, 100), kFill);
}

// libjpeg's own decode of |file| at scaleNumerator/8 with its default settings, as its
// command-line decoder gives it (corrupt data repaired, warnings counted in *warnings): 24-bit,
// grey as grey pixels. Width 0 when libjpeg gives up.
PixelBuffer LibjpegDecode(const Bytes& file, int scaleNumerator, int* warnings) {
  struct Decoder {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    int warnings = 0;
    Bytes rows;  // top-down, 3 samples a pixel
  };
  const auto decoder = std::make_unique<Decoder>();
  decoder->cinfo.err = jpeg_std_error(&decoder->errors);
  decoder->cinfo.client_data = decoder.get();
  decoder->errors.error_exit = [](j_common_ptr cinfo) {
    std::longjmp(static_cast<Decoder*>(cinfo->client_data)->jump, 1);
  };
  decoder->errors.emit_message = [](j_common_ptr cinfo, int level) {
    if (level < 0) ++static_cast<Decoder*>(cinfo->client_data)->warnings;
  };
  jpeg_create_decompress(&decoder->cinfo);  // keeps client_data
  PixelBuffer picture;                      // assigned after the last call that may jump back
  if (setjmp(decoder->jump) == 0) {
    j_decompress_ptr cinfo = &decoder->cinfo;
    jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = cinfo->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    cinfo->scale_num = static_cast<unsigned>(scaleNumerator);
    cinfo->scale_denom = 8;
    jpeg_start_decompress(cinfo);
    const std::size_t rowBytes = std::size_t{cinfo->output_width} * cinfo->output_components;
    decoder->rows.resize(rowBytes * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
      JSAMPROW row = decoder->rows.data() + rowBytes * cinfo->output_scanline;
      jpeg_read_scanlines(cinfo, &row, 1);
    }
    const int width = static_cast<int>(cinfo->output_width);
    const int components = cinfo->output_components;
    picture = MakePicture(width, static_cast<int>(cinfo->output_height), [&](int x, int y) {
      const std::uint8_t* p = decoder->rows.data() + rowBytes * y + std::size_t(x) * components;
      return components == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
    });
  }
  *warnings = decoder->warnings;
  jpeg_destroy_decompress(&decoder->cinfo);
  return picture;
}

// |file| with 32 one bits written into its entropy-coded data (four 0xFF bytes, each stuffed with
// its 0x00), as a flaky card leaves them: a code no Huffman table has. libjpeg reads on past it
// and warns only where it notices (its fast path takes such a code silently): the first place
// from |at| on where it warns is taken. Unchanged when there is none within a few hundred bytes.
Bytes WithBadCode(const Bytes& file, std::size_t at) {
  for (const std::size_t end = at + 300; at < end; ++at) {
    if (file[at - 1] == 0xFF) continue;
    Bytes damaged = file;
    for (std::size_t i = 0; i < 8; ++i) damaged[at + i] = i % 2 == 0 ? 0xFF : 0x00;
    int warnings = 0;
    LibjpegDecode(damaged, 8, &warnings);
    if (warnings > 0) return damaged;
  }
  return file;
}

// A fraction |part| of the way through the entropy-coded data of |file|'s scan |scan|.
std::size_t IntoScan(const Bytes& file, int scan, double part) {
  const std::size_t start = FindMarker(file, 0xDA, scan);
  const std::size_t end = std::min(FindMarker(file, 0xDA, scan + 1), file.size() - 2);
  return start + static_cast<std::size_t>(static_cast<double>(end - start) * part);
}

// Expects the pixels of |got| inside |region| (stored rows, bottom-up) to be those of |want|,
// naming the first that is not with its x, y (from the top) and both colours.
void ExpectSamePixelsInside(const PixelBuffer& got, const PixelBuffer& want,
                            const ImageRegion& region, const std::string& name) {
  const int height = want.header.height;
  for (int y = height - region.top; y < height - region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const Rgb g = ColourAt(got, x, y), w = ColourAt(want, x, y);
      if (g != w) {
        ADD_FAILURE() << name << ": pixel x " << x << " y " << y << " is " << Show(g) << ", want "
                      << Show(w);
        return;
      }
    }
  }
}

TEST(JpegCodecTest, DamagedBodiesDecodeAsLibjpegDecodesThem) {
  // Pictures whose pixels encode their place, with one row's data corrupt, cut short, or a stray
  // marker: every pixel of the whole, scaled and part decodes is libjpeg's, and the rows below
  // the damage are the picture's as libjpeg repairs it, not the fill colour.
  const int width = 75, height = 120;
  const Bytes samples = RgbSamples(width, height, PositionColour);
  const Bytes baseline = CompressJpeg(width, height, JCS_RGB, 3, samples, 90);
  const Bytes progressive = CompressJpeg(width, height, JCS_RGB, 3, samples, 90, {}, true);
  Bytes grey(std::size_t{width} * height);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7 / 5);
  const Bytes greyFile = CompressJpeg(width, height, JCS_GRAYSCALE, 1, grey, 90);
  Bytes restarts;  // a restart interval every 16 rows: libjpeg resynchronises at the next one
  {
    VectorSink sink(&restarts);
    ASSERT_TRUE(
        EncodeJpegWithRestarts(MakePicture(width, height, PositionColour), 90, 16, &sink).ok());
  }
  Bytes strayMarker = baseline;
  strayMarker[IntoScan(baseline, 1, 0.5)] = 0xFF;
  strayMarker[IntoScan(baseline, 1, 0.5) + 1] = 0xD0 + 5;
  struct Case {
    std::string name;
    Bytes file;
  };
  const Case cases[] = {
      {"baseline, one row corrupt", WithBadCode(baseline, IntoScan(baseline, 1, 0.4))},
      {"baseline, cut short", Prefix(baseline, IntoScan(baseline, 1, 0.55))},
      {"baseline, end marker missing", Prefix(baseline, baseline.size() - 2)},
      {"baseline, stray marker", strayMarker},
      {"restart intervals, one row corrupt", WithBadCode(restarts, IntoScan(restarts, 1, 0.3))},
      {"grey, one row corrupt", WithBadCode(greyFile, IntoScan(greyFile, 1, 0.85))},
      {"grey, cut short", Prefix(greyFile, IntoScan(greyFile, 1, 0.5))},
      {"progressive, first scan corrupt", WithBadCode(progressive, IntoScan(progressive, 1, 0.5))},
      {"progressive, a later scan corrupt",
       WithBadCode(progressive, IntoScan(progressive, 3, 0.4))},
      {"progressive, cut short in its first scan",
       Prefix(progressive, IntoScan(progressive, 1, 0.6))},
      {"progressive, cut short in a later scan",
       Prefix(progressive, IntoScan(progressive, 5, 0.5))},
  };
  for (const Case& c : cases) {
    for (const int scale : {8, 3}) {
      const std::string name = c.name + " at " + std::to_string(scale) + "/8";
      int warnings = 0;
      const PixelBuffer reference = LibjpegDecode(c.file, scale, &warnings);
      ASSERT_GT(reference.header.width, 0) << name;
      EXPECT_GT(warnings, 0) << name << ": libjpeg saw no damage";
      const int bottom = reference.header.height - 1;
      EXPECT_NE(ColourAt(reference, 0, bottom), kFill) << name << ": libjpeg's bottom row";
      PixelBuffer whole;
      ASSERT_TRUE(DecodeJpegScaled(c.file, scale, &whole).ok()) << name;
      ExpectSamePixels(whole, reference, name + ", whole");

      // The part from a quarter in to near the right edge, from near the bottom to the upper
      // quarter: the damage lies inside it or above it.
      const std::int32_t partWidth = reference.header.width, partHeight = reference.header.height;
      const ImageRegion region{partWidth / 4, partHeight / 8, partWidth * 7 / 8,
                               partHeight * 3 / 4};
      PixelBuffer part;
      ASSERT_TRUE(DecodeJpegCoveringPart(
                      c.file, (width * scale + 7) / 8, (height * scale + 7) / 8,
                      [&](std::int32_t, std::int32_t) { return region; }, &part)
                      .ok())
          << name;
      ASSERT_EQ(part.header.width, partWidth) << name;
      ASSERT_EQ(part.header.height, partHeight) << name;
      ExpectSamePixelsInside(part, reference, region, name + ", part");
    }
  }
}

TEST(JpegCodecTest, ProgressiveCutShortShowsTheScansItHas) {
  const PixelBuffer original = MakePicture(64, 64, SmoothColour);
  const Bytes file =
      CompressJpeg(64, 64, JCS_RGB, 3, RgbSamples(64, 64, SmoothColour), 95, {}, true);
  PixelBuffer whole, cut;
  ASSERT_TRUE(DecodeJpeg(file, &whole).ok());
  EXPECT_LE(Compare(whole, original).largest, 12);
  // Cut inside the fourth scan: the picture is whole, only coarser.
  ASSERT_TRUE(DecodeJpeg(Prefix(file, FindMarker(file, 0xDA, 4) + 40), &cut).ok());
  const Difference d = Compare(cut, original);
  EXPECT_LT(d.mean, 12.0);
  for (int y = 0; y < 64; ++y) EXPECT_NE(ColourAt(cut, 32, y), kFill) << "row " << y;
}

TEST(JpegCodecTest, ShowsAtMostTheFirstHundredScans) {
  // Spectral selection, one coefficient of one component per scan: 1 + 63 * 3 = 190 scans.
  std::vector<jpeg_scan_info> script;
  script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) {
    for (int component = 0; component < 3; ++component) {
      script.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
    }
  }
  const int size = 32;
  const Bytes file = CompressJpeg(size, size, JCS_RGB, 3, RgbSamples(size, size, NoisyColour), 100,
                                  script, false, true);
  PixelBuffer all, hundred;
  ASSERT_TRUE(DecodeJpeg(file, &all).ok());
  // The same file cut just before its 101st scan shows the same picture...
  ASSERT_TRUE(DecodeJpeg(Prefix(file, FindMarker(file, 0xDA, 101)), &hundred).ok());
  ExpectSamePixels(all, hundred, "190 scans vs the first 100");
  // ... which lacks what the later scans carry.
  const PixelBuffer reference = FromReference(DecodeReference(file));
  ASSERT_GT(reference.header.width, 0);
  EXPECT_LT(Compare(reference, MakePicture(size, size, NoisyColour)).mean, 3.0);
  EXPECT_GT(Compare(all, reference).mean, 5.0);
}

TEST(JpegCodecTest, ScaledDecode) {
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
  EXPECT_FALSE(DecodeJpegScaled(file, 0, &image).ok());
  EXPECT_FALSE(DecodeJpegScaled(file, 9, &image).ok());
}

TEST(JpegCodecTest, EncoderRefusesOtherDepths) {
  PixelBuffer grey;
  ASSERT_TRUE(AllocatePixels(4, 4, 8, &grey).ok());
  Bytes file;
  EXPECT_FALSE(EncodeJpeg(grey, 100, &file).ok());
  EXPECT_FALSE(EncodeJpeg(PixelBuffer(), 100, &file).ok());
}

TEST(CodecsCorpusTest, JpegTestImagesDecode) {
  const auto labels = CorpusLabels("jpeg-testimages", ".jpg");
  if (labels.empty()) GTEST_SKIP() << "jpeg-testimages not found under " << kCorpora;
  const PixelBuffer rendering =
      FromReference(
          DecodeReference(ReadWholeFile(std::string(kCorpora) + "/jpeg-testimages/testorig.jpg")));
  const int good =
      ReplayCorpus(labels, ReadJpegHeader, DecodeJpeg,
                   [&](const std::string& path, const Bytes&, const PixelBuffer& image) {
                     // The three test pictures are one picture coded three ways (one
                     // arithmetic-coded, which the reference decoder does not read): each is
                     // compared with the reference decode of one.
                     ASSERT_EQ(image.header.width, rendering.header.width) << path;
                     ASSERT_EQ(image.header.height, rendering.header.height) << path;
                     const Difference d = Compare(image, rendering);
                     EXPECT_LT(d.mean, 2.0) << path;
                   });
  EXPECT_EQ(good, 3);
}

TEST(JpegCodecTest, MutatedFilesDecodeSafely) {
  ExpectMutantsDecodeSafely("jpeg-testimages", ".jpg", ReadJpegHeader, DecodeJpeg,
                            [](const PixelView& image, std::vector<std::uint8_t>* out) {
                              return EncodeJpeg(image, 100, out);
                            });
}

TEST(JpegCodecTest, StreamsIntoASinkAndStopsWhenItIsFull) {
  const PixelBuffer image = MakePicture(301, 203, NoisyColour);
  ExpectEncoderStreams(
      "JPEG", [&](ByteSink* s) { return EncodeJpeg(image, 100, s); },
      [&](Bytes* out) { return EncodeJpeg(image, 100, out); });
}

}  // namespace
}  // namespace tilora::codec
