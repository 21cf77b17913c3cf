// Tests of the load-time first-row probe: a picture whose body gives no row at all (a download cut
// short right after its header) fails to load, one cut later loads and shows what it has, and for
// every kind the probe agrees with the decode at every cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/imagelib.h"
#include "testsupport/codec_pictures.h"
#include "testsupport/jpeg_builder.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

Rgb Smooth(int x, int y) { return {60 + x, 80 + y, 200 - (x + y) / 2}; }  // x, y < 100

std::uint32_t Get32Be(const Bytes& file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
         file[at + 3];
}

Bytes Encoded(Status (*encode)(const PixelView&, std::vector<std::uint8_t>*), int width, int height,
              Rgb (*colour)(int, int) = testing::PositionColour) {
  Bytes file;
  EXPECT_TRUE(encode(MakePicture(width, height, colour), &file).ok());
  return file;
}

// A BMP of 24 bits whose body starts at |pixelOffset| (zeros fill the gap after the headers).
Bytes BmpWithBodyAt(int width, int height, std::uint32_t pixelOffset) {
  Bytes file = Encoded(EncodeBmp, width, height);
  Bytes moved(file.begin(), file.begin() + 54);
  moved.resize(pixelOffset, 0);
  moved.insert(moved.end(), file.begin() + 54, file.end());
  Put32Le(&moved, 2, static_cast<std::uint32_t>(moved.size()));
  Put32Le(&moved, 10, pixelOffset);
  return moved;
}

// An RLE8 BMP of 16 x 4: each row one run of its own palette index and an end of line.
Bytes RunLengthBmp() {
  Bytes file(54 + 4 * 4);
  file[0] = 'B', file[1] = 'M';
  Put32Le(&file, 10, static_cast<std::uint32_t>(file.size()));
  Put32Le(&file, 14, 40);
  Put32Le(&file, 18, 16);
  Put32Le(&file, 22, 4);
  Put16Le(&file, 26, 1);
  Put16Le(&file, 28, 8);
  Put32Le(&file, 30, 1);  // RLE8
  Put32Le(&file, 46, 4);  // colours used
  for (int i = 0; i < 4; ++i) file[54 + i * 4] = static_cast<std::uint8_t>(50 + 40 * i);
  for (std::uint8_t row = 0; row < 4; ++row) {
    for (std::uint8_t code : {std::uint8_t{16}, row, std::uint8_t{0}, std::uint8_t{0}}) {
      file.push_back(code);
    }
  }
  file.push_back(0), file.push_back(1);
  Put32Le(&file, 2, static_cast<std::uint32_t>(file.size()));
  return file;
}

// An uncompressed RGB TIFF, its directory first and then one strip of one row per row.
Bytes StripTiff(int width, int height) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const std::uint32_t entries = 9;
  const std::uint32_t directoryEnd = 8 + 2 + entries * 12 + 4;
  const std::uint32_t offsetsAt = directoryEnd, countsAt = offsetsAt + 4 * height;
  const std::uint32_t bitsAt = countsAt + 4 * height, dataAt = bitsAt + 6;
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * 3;
  const Entry table[entries] = {
      {256, 4, 1, static_cast<std::uint32_t>(width)},
      {257, 4, 1, static_cast<std::uint32_t>(height)},
      {258, 3, 3, bitsAt},
      {259, 3, 1, 1},
      {262, 3, 1, 2},
      {273, 4, static_cast<std::uint32_t>(height), offsetsAt},
      {277, 3, 1, 3},
      {278, 4, 1, 1},
      {279, 4, static_cast<std::uint32_t>(height), countsAt},
  };
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  file.resize(dataAt + rowBytes * height);
  Put16Le(&file, 8, entries);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t at = 10 + i * 12;
    Put16Le(&file, at, table[i].tag);
    Put16Le(&file, at + 2, table[i].type);
    Put32Le(&file, at + 4, table[i].count);
    Put32Le(&file, at + 8, table[i].value);
  }
  for (int row = 0; row < height; ++row) {
    Put32Le(&file, offsetsAt + 4 * row, dataAt + rowBytes * row);
    Put32Le(&file, countsAt + 4 * row, rowBytes);
    for (int x = 0; x < width; ++x) {
      const Rgb c = testing::PositionColour(x, row);
      for (int i = 0; i < 3; ++i)
        file[dataAt + rowBytes * row + x * 3 + i] = static_cast<std::uint8_t>(c[i]);
    }
  }
  for (int i = 0; i < 3; ++i) Put16Le(&file, bitsAt + 2 * i, 8);
  return file;
}

// A JPEG of width x height smooth pixels, progressive or baseline, chroma halved both ways.
Bytes Jpeg(int width, int height, bool progressive) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c : Smooth(x, y)) samples.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return CompressJpeg(width, height, JCS_RGB, 3, samples, 90, {}, progressive);
}

// Where the entropy-coded data of a JPEG's first scan begins.
std::size_t FirstScanData(const Bytes& file) {
  const std::size_t sos = FindMarker(file, 0xDA);
  return sos + 2 + (file[sos + 2] << 8 | file[sos + 3]);
}

// Where the data of a PNG's first IDAT chunk begins.
std::size_t FirstImageData(const Bytes& file) {
  for (std::size_t at = 8; at + 8 <= file.size(); at += 12 + Get32Be(file, at)) {
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) return at + 8;
  }
  return file.size();
}

// Where the LZW data of a GIF's first frame begins (after the descriptor, any local colour table
// and the minimum code size).
std::size_t FirstFrameData(const Bytes& file) {
  std::size_t at = 13;
  if (file[10] & 0x80) at += 3u << ((file[10] & 7) + 1);
  while (file[at] == 0x21) {  // extensions: label, then sub-blocks
    at += 2;
    while (file[at] != 0) at += file[at] + 1;
    ++at;
  }
  std::size_t data = at + 10;
  if (file[at + 9] & 0x80) data += 3u << ((file[at + 9] & 7) + 1);
  return data + 1;
}

// Where the payload of the top-level box |type| of a HEIF file begins.
std::size_t BoxPayload(const Bytes& file, const char* type) {
  for (std::size_t at = 0; at + 8 <= file.size(); at += Get32Be(file, at)) {
    if (std::memcmp(&file[at + 4], type, 4) == 0) return at + 8;
    if (Get32Be(file, at) < 8) break;
  }
  return file.size();
}

// Where |tag| first occurs in |file| from |from| on.
std::size_t Find(const Bytes& file, const char* tag, std::size_t from = 0) {
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(from);
  return static_cast<std::size_t>(std::search(begin, file.end(), tag, tag + 4) - file.begin());
}

// Whether any row of |image| differs from the fill colour: what the decode gave of the body.
bool AnyRowDecoded(const PixelBuffer& image) {
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      if (ColourAt(image, x, y) != kFill) return true;
    }
  }
  return false;
}

// A cut three quarters into the body at |bodyStart|.
std::size_t LaterCut(const Bytes& file, std::size_t bodyStart) {
  return bodyStart + (file.size() - bodyStart) * 3 / 4;
}

// One picture for the table: the whole file, the first byte of its body (a cut there leaves the
// header whole and the body empty), a cut that still leaves the first rows, and its codec.
struct Picture {
  std::string name;
  ImageKind kind;
  Bytes file;
  std::size_t bodyStart;
  std::size_t laterCut;  // 0: every cut of the body gives no row (the kind decodes all or nothing)
};

class FirstRowTest : public ::testing::Test {
 protected:
  std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    const Bytes bmp = Encoded(EncodeBmp, 40, 30);
    pictures.push_back({"BMP 24 bits", kKindBmp, bmp, 54, LaterCut(bmp, 54)});
    const Bytes rle = RunLengthBmp();
    pictures.push_back({"BMP RLE8", kKindBmp, rle, 70, LaterCut(rle, 70)});
    const Bytes baseline = Jpeg(64, 48, false);
    pictures.push_back({"JPEG baseline", kKindJpeg, baseline, FirstScanData(baseline),
                        LaterCut(baseline, FirstScanData(baseline))});
    const Bytes progressive = Jpeg(64, 48, true);
    pictures.push_back({"JPEG progressive", kKindJpeg, progressive, FirstScanData(progressive),
                        FindMarker(progressive, 0xDA, 2)});
    // Noise, large against the pieces libspng reads at once.
    const Bytes png = Encoded(EncodePng, 200, 150, NoisyColour);
    pictures.push_back(
        {"PNG", kKindPng, png, FirstImageData(png), LaterCut(png, FirstImageData(png))});
    const Bytes gif = Encoded(EncodeGif, 40, 30);
    pictures.push_back(
        {"GIF", kKindGif, gif, FirstFrameData(gif), LaterCut(gif, FirstFrameData(gif))});
    const Bytes tiff = StripTiff(20, 10);
    pictures.push_back({"TIFF strips", kKindTiff, tiff, tiff.size() - 600, tiff.size() - 300});
    if (testing::HaveTool("cwebp")) {
      for (const char* options : {"-q 90", "-lossless"}) {
        const std::string png = folder_ / "in.png", webp = folder_ / "out.webp";
        EXPECT_TRUE(testing::WritePng(png, 64, 64, NoisyColour));
        EXPECT_TRUE(
            testing::Run(std::string("cwebp -quiet ") + options + " " + png + " -o " + webp));
        const Bytes file = testing::ReadWholeFile(webp);
        pictures.push_back(
            {std::string("WebP ") + options, kKindWebp, file, 30, LaterCut(file, 30)});
      }
    }
    if (testing::HaveTool("img2webp")) {  // animated: the first frame's rows count
      const std::string first = folder_ / "0.png", second = folder_ / "1.png";
      EXPECT_TRUE(testing::WritePng(first, 64, 64, NoisyColour));
      EXPECT_TRUE(testing::WritePng(second, 64, 64, Smooth));
      EXPECT_TRUE(testing::Run("img2webp -lossless " + first + " " + second + " -o " +
                               folder_ / "animated.webp"));
      const Bytes file = testing::ReadWholeFile(folder_ / "animated.webp");
      // The first frame's lossless data: past its chunk, placement, VP8L chunk and header; the
      // later cut leaves the first frame whole and none of the second.
      const std::size_t frame = Find(file, "ANMF") + 8 + 16 + 8 + 5;
      pictures.push_back({"WebP animated", kKindWebp, file, frame, Find(file, "ANMF", frame)});
    }
    if (testing::HaveTool("heif-enc")) {
      const std::string png = folder_ / "in.png", heic = folder_ / "out.heic";
      EXPECT_TRUE(testing::WritePng(png, 64, 48, Smooth));
      EXPECT_TRUE(testing::Run("heif-enc -q 50 -o " + heic + " " + png));
      const Bytes file = testing::ReadWholeFile(heic);
      pictures.push_back({"HEIC", kKindHeif, file, BoxPayload(file, "mdat"), 0});
    }
    return pictures;
  }

  TempFolder folder_;
};

TEST_F(FirstRowTest, BodyCutRightAfterTheHeaderFailsToLoad) {
  for (const Picture& picture : Pictures()) {
    struct Cut {
      const char* name;
      std::size_t length;
      bool loads;
    } cuts[] = {{"whole", picture.file.size(), true},
                {"cut right after the header", picture.bodyStart, false},
                {"cut one byte into the body", picture.bodyStart + 1, false},
                {"cut later", picture.laterCut, true}};
    for (const Cut& cut : cuts) {
      if (cut.length == 0) continue;
      const std::string name = picture.name + ", " + cut.name;
      const std::string path = folder_ / "picture";
      testing::WriteWholeFile(path, testing::Prefix(picture.file, cut.length));
      // The header still reads: what refuses the picture is its body. (A BMP with no body at
      // all has a header that points past the file, and libheif reads no header of a file whose
      // boxes run past its end: both are refused already.)
      BitmapInfoHeader header;
      if (cut.length > picture.bodyStart && picture.kind != kKindHeif) {
        ASSERT_TRUE(
            FindCodec(picture.kind)->readHeader(testing::Prefix(picture.file, cut.length), &header))
            << name;
      }
      ImageHandle image = 0;
      EXPECT_TRUE(LoadPicture(path, &image)) << name << ": still identified";
      EXPECT_EQ(image != 0, cut.loads) << name;
      if (image != 0) {  // what loads shows pixels of the file (BMP's first rows are the lowest)
        ASSERT_TRUE(ImgTo24Bit(image)) << name;
        const ImageRecord* record = ImgDecode(image);
        ASSERT_NE(record, nullptr) << name;
        PixelBuffer shown;
        shown.header = *record->header;
        shown.pixels.assign(record->pixels, record->pixels + record->dataSize);
        EXPECT_TRUE(AnyRowDecoded(shown)) << name;
      }
      ImgFree(image);
    }
  }
}

TEST_F(FirstRowTest, ProbeAgreesWithTheDecodeAtEveryCut) {
  for (const Picture& picture : Pictures()) {
    const Codec& codec = *FindCodec(picture.kind);
    // Every byte of the body's start, then some 300 cuts over the rest.
    const std::size_t stride = (picture.file.size() - picture.bodyStart) / 300 + 1;
    for (std::size_t length = picture.bodyStart; length <= picture.file.size();
         length += length < picture.bodyStart + 64 ? 1 : stride) {
      const Bytes prefix = testing::Prefix(picture.file, length);
      BitmapInfoHeader header;
      if (!codec.readHeader(prefix, &header)) continue;  // refused before any probe
      PixelBuffer decoded;
      ASSERT_TRUE(codec.decode(prefix, &decoded).ok()) << picture.name << " cut at " << length;
      const bool probe = codec.firstRowDecodes(prefix, prefix.size());
      ASSERT_EQ(probe, AnyRowDecoded(decoded))
          << picture.name << " cut at " << length << " of " << picture.file.size();
      for (int scale = 1; picture.kind == kKindJpeg && scale < 8; ++scale) {
        // Every scale's first rows need the same first iMCU row.
        ASSERT_TRUE(DecodeJpegScaled(prefix, scale, &decoded).ok());
        ASSERT_EQ(probe, AnyRowDecoded(decoded))
            << picture.name << " at " << scale << "/8, cut at " << length;
      }
    }
  }
}

TEST_F(FirstRowTest, FirstRowPastTheHeadIsReadFromTheWholeFile) {
  // Only the head of a file (256 KiB) is read at load; a body that starts at its last byte has
  // its first pixel checked in the whole file.
  const std::uint32_t bodyAt = (256 << 10) - 1;
  const Bytes file = BmpWithBodyAt(100, 20, bodyAt);
  const std::string path = folder_ / "far.bmp";
  testing::WriteWholeFile(path, file);
  ImageHandle image = 0;
  ASSERT_TRUE(LoadPicture(path, &image));
  EXPECT_NE(image, 0u);
  ImgFree(image);
  testing::WriteWholeFile(path, testing::Prefix(file, bodyAt + 2));
  ASSERT_TRUE(LoadPicture(path, &image));
  EXPECT_EQ(image, 0u) << "two bytes of a three-byte pixel, one of them past the head";
}

}  // namespace
}  // namespace tilora::codec
