// Every file of the public corpora through the library's public path, as a run meets it:
// ImgIdentify, LoadPicture, ImgDecode, ImgTo24Bit. Good files give their reference pixels; bad ones
// are refused, or (when only their body is broken) give a picture of their header's size; none
// crashes or reads outside a buffer (the sanitized build runs this too). The slowest file is
// printed, for the record. The files of imagelib/testdata/regressions are replayed likewise.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/imagelib.h"
#include "testsupport/codec_pictures.h"
#include "testsupport/corpus.h"

namespace tilora {
namespace {

const std::string kCorporaFolder = kCorpora;

// Bad files whose header is sound and whose body gives at least one row: by the library's rule
// they load, and their broken body gives what it can. Every other file labelled bad must be
// refused (x_image-issue#1075.png, whose one data chunk is empty, among them).
const std::set<std::string> kBadBodies = {
    "bmpsuite/b/badbitssize.bmp",
    "bmpsuite/b/baddens1.bmp",
    "bmpsuite/b/baddens2.bmp",
    "bmpsuite/b/badfilesize.bmp",
    "bmpsuite/b/badrle.bmp",
    "bmpsuite/b/badrle4.bmp",
    "bmpsuite/b/badrle4bis.bmp",
    "bmpsuite/b/badrle4ter.bmp",
    "bmpsuite/b/badrlebis.bmp",
    "bmpsuite/b/badrleter.bmp",
    "bmpsuite/b/pal8badindex.bmp",
    "bmpsuite/b/rgb16-880.bmp",
    "bmpsuite/b/shortfile.bmp",
    "pngsuite/bugfixes/x_consecutive_idat.png",
    "pngsuite/bugfixes/x_interlaced_chck.png",
    "pngsuite/pngsuite/xcsn0g01.png",
};

// GIF pictures whose reference dump shows the first frame as the library draws it: one frame,
// no transparent colour.
const std::set<std::string> kGifDumps = {"gifgrid.gif", "porsche.gif", "solid2.gif", "treescap.gif",
                                         "treescap-interlaced.gif"};

// The labels of MANIFEST.tsv by path.
std::map<std::string, std::string> Labels() { return CorpusLabels(); }

// A picture as top-down RGB rows; empty when there is none.
using Rgb = ReferencePicture;

Rgb FromDump(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  Rgb picture{width, height, {std::istreambuf_iterator<char>(in), {}}};
  if (picture.rgb.size() != static_cast<std::size_t>(width) * height * 3) return Rgb();
  return picture;
}

// The locked 24- or 32-bit record as top-down RGB.
Rgb FromRecord(const ImageRecord& record) {
  Rgb picture{record.header->width, record.header->height, {}};
  const int channels = record.header->bitCount / 8;
  const std::size_t stride = RowStride(picture.width, record.header->bitCount);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* p = record.pixels + (picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x, p += channels) {
      picture.rgb.insert(picture.rgb.end(), {p[2], p[1], p[0]});
    }
  }
  return picture;
}

// Compares |got| with |want|: exactly (tolerance 0, naming the first pixel that differs) or by
// mean channel difference.
void ExpectPixels(const Rgb& got, const Rgb& want, double meanTolerance, const std::string& name) {
  ASSERT_GT(want.width, 0) << name << ": no reference";
  ASSERT_EQ(got.width, want.width) << name;
  ASSERT_EQ(got.height, want.height) << name;
  double sum = 0;
  for (std::size_t i = 0; i < want.rgb.size(); ++i) {
    const int difference = std::abs(got.rgb[i] - want.rgb[i]);
    sum += difference;
    if (meanTolerance == 0 && difference != 0) {
      const std::size_t pixel = i / 3;
      FAIL() << name << ": pixel x " << pixel % want.width << " y " << pixel / want.width
             << " channel " << i % 3 << " is " << int{got.rgb[i]} << ", reference "
             << int{want.rgb[i]};
    }
  }
  EXPECT_LE(sum / static_cast<double>(want.rgb.size()), meanTolerance) << name;
}

// The reference for a good file, or an empty picture when it has none.
Rgb ReferenceFor(const std::string& relative, int width, int height, double* meanTolerance) {
  const std::string path = kCorporaFolder + "/" + relative;
  const std::string name = std::filesystem::path(relative).filename().string();
  const std::string stem = std::filesystem::path(relative).stem().string();
  *meanTolerance = 0;
  if (relative.starts_with("bmpsuite/g/")) {
    return DecodeReferenceFile(kCorporaFolder + "/bmpsuite/ref-g/" + stem + ".png");
  }
  if (relative.starts_with("giflib/")) {
    if (kGifDumps.count(name) == 0) return Rgb();
    return FromDump(kCorporaFolder + "/giflib/tests/" + stem + ".rgb", width, height);
  }
  if (relative.ends_with(".jpg")) {
    // Another decoder's IDCT and upsampling: close, not exact. The arithmetic-coded picture,
    // which it does not read, is compared with the same picture coded another way.
    *meanTolerance = 2.0;
    Rgb reference = DecodeReferenceFile(path);
    return reference.width > 0 ? reference : DecodeReferenceFile(kCorporaFolder + "/jpeg-testimages/testorig.jpg");
  }
  if (relative.ends_with(".png")) {
    // The reference decoder ignores gAMA, cHRM and iCCP: its pixels take the file's colours to
    // sRGB here, as the codec takes its own.
    codec::PixelBuffer reference = codec::FromReference(DecodeReferenceFile(path));
    if (reference.header.width == 0) return Rgb();
    codec::ConvertToSrgb(codec::PngColourSpace(ReadWholeFile(path)), &reference);
    const ImageRecord record{reference.pixels.size(), &reference.header, reference.pixels.data()};
    return FromRecord(record);
  }
  return DecodeReferenceFile(path);  // BMP files
}

TEST(CorpusReplayTest, EveryFileThroughThePublicLoadPath) {
  if (!std::filesystem::is_directory(kCorporaFolder)) {
    GTEST_SKIP() << "the public corpora are not at " << kCorporaFolder;
  }
  const std::map<std::string, std::string> labels = Labels();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorporaFolder)) {
    if (entry.is_regular_file()) {
      files.push_back(std::filesystem::relative(entry.path(), kCorporaFolder).string());
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 300u);

  int good = 0, refused = 0, loaded = 0;
  double slowestMs = 0;
  std::string slowest;
  for (const std::string& relative : files) {
    const auto label = labels.find(relative);
    const std::string kind = label == labels.end() ? "unlisted" : label->second;
    const std::string name = relative + " (" + kind + ")";
    const std::string path = kCorporaFolder + "/" + relative;

    const auto start = std::chrono::steady_clock::now();
    const int identified = ImgIdentify(path);
    ImageHandle image = 0;
    const bool picture = LoadPicture(path, &image);
    EXPECT_EQ(picture, identified >= kKindBmp && identified <= kKindTiff) << name;
    BitmapInfoHeader header;
    const ImageRecord* record = nullptr;
    if (image != 0) {
      ASSERT_TRUE(ImgGetHeader(image, &header)) << name;
      // A loaded picture always gives its pixels, at its header's size: 24 bits, or 32.
      ASSERT_TRUE(ImgTo24Bit(image)) << name;
      record = ImgDecode(image);
      ASSERT_NE(record, nullptr) << name;
      const int bits = record->header->bitCount;
      ASSERT_TRUE(bits == 24 || bits == 32) << name << ": " << bits << " bits";
      ASSERT_EQ(record->header->width, header.width) << name;
      ASSERT_EQ(record->header->height, header.height) << name;
      ASSERT_EQ(record->dataSize, RowStride(header.width, bits) * header.height) << name;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > slowestMs) slowestMs = ms, slowest = relative;

    if (kind == "good") {
      ++good;
      EXPECT_NE(image, 0u) << name;
      if (record != nullptr) {
        double tolerance = 0;
        const Rgb reference = ReferenceFor(relative, header.width, header.height, &tolerance);
        if (reference.width > 0) ExpectPixels(FromRecord(*record), reference, tolerance, name);
      }
    } else if (kind == "bad" || kind == "bomb") {
      EXPECT_EQ(image != 0, kBadBodies.count(relative) != 0) << name;
    }
    (image != 0 ? loaded : refused) += 1;
    ImgFree(image);
  }
  EXPECT_GT(good, 200);
  std::printf("corpus replay: %zu files, %d loaded, %d not; slowest %.1f ms (%s)\n", files.size(),
              loaded, refused, slowestMs, slowest.c_str());
  RecordProperty("slowest_ms", static_cast<int>(slowestMs));
}

// Inputs that once broke a reader, each replayed through every codec directly (the header and
// the decode must agree) and through the public path (a loaded picture gives its pixels).
TEST(CorpusReplayTest, RegressionFiles) {
  const std::string folder = "imagelib/testdata/regressions";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "run from the source tree's root";
  using HeaderReader = bool (*)(std::span<const std::uint8_t>, BitmapInfoHeader*);
  using Decoder = Status (*)(std::span<const std::uint8_t>, codec::PixelBuffer*);
  const struct {
    const char* name;
    HeaderReader readHeader;
    Decoder decode;
  } codecs[] = {{"BMP", codec::ReadBmpHeader, codec::DecodeBmp},
                {"JPEG", codec::ReadJpegHeader, codec::DecodeJpeg},
                {"PNG", codec::ReadPngHeader, codec::DecodePng},
                {"GIF", codec::ReadGifHeader, codec::DecodeGif},
                {"WebP", codec::ReadWebpHeader, codec::DecodeWebp},
                {"HEIF", codec::ReadHeifHeader, codec::DecodeHeif},
                {"TIFF", codec::ReadTiffHeader, codec::DecodeTiff}};
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".md") continue;
    const std::string path = entry.path().string();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    for (const auto& c : codecs) {
      const std::string name = path + " as " + c.name;
      BitmapInfoHeader header;
      const bool readable = c.readHeader(file, &header);
      codec::PixelBuffer image;
      const Status status = c.decode(file, &image);
      EXPECT_EQ(status.ok(), readable) << name;
      if (readable && status.ok()) {
        EXPECT_EQ(image.header.width, header.width) << name;
        EXPECT_EQ(image.header.height, header.height) << name;
        EXPECT_EQ(image.pixels.size(),
                  RowStride(image.header.width, image.header.bitCount) * image.header.height)
            << name;
      }
    }
    ImageHandle image = 0;
    if (LoadPicture(path, &image) && image != 0) {
      BitmapInfoHeader header;
      ASSERT_TRUE(ImgGetHeader(image, &header)) << path;
      ASSERT_TRUE(ImgTo24Bit(image)) << path;
      const ImageRecord* record = ImgDecode(image);
      ASSERT_NE(record, nullptr) << path;
      EXPECT_EQ(record->dataSize, RowStride(header.width, record->header->bitCount) * header.height)
          << path;
      EXPECT_TRUE(ImgResize(image, header.width / 2 + 1, header.height / 3 + 1)) << path;
    }
    ImgFree(image);
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tilora
